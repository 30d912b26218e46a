// matrixcompare: rewrites a console output of MATLAB, Scilab or a generated
// program in a normal form, so that two outputs can be compared line by line.
#include "tools/matrixcompare/MatrixFile.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <type> <infile> <outfile>\n", argv[0] ? argv[0] : "matrixcompare");
    std::fprintf(stderr, "\ttype: matlab, scilab, matlab_qtv, scilab_qtv\n");
    return 1;
  }
  static const char* const types[] = {"matlab", "scilab", "matlab_qtv", "scilab_qtv"};
  CMatrixFile file;
  bool known = false;
  for (int i = 0; i < 4; ++i) {
    if (std::strcmp(argv[1], types[i]) == 0) {
      file.type = CMatrixFile::EType(i);
      known = true;
    }
  }
  if (!known) {
    std::fprintf(stderr, "Invalid type\n");
    return 1;
  }
  const char* in = argv[2];
  const char* out = argv[3];
  if (std::strcmp(in, "-") == 0)
    file.Load(stdin);
  else
    file.Load(in);
  file.Patch();
  if (std::strcmp(out, "-") != 0) {
    file.Store(out);
    return 0;
  }
  if (!file.Store(stdout)) {
    std::fprintf(stderr, "Error: Cannot write file %s\n", out);
    return 1;
  }
  return 0;
}
