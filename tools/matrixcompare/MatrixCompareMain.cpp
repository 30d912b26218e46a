// matrixcompare: rewrites a console output of MATLAB, Scilab or a generated
// program in a normal form, so that two outputs can be compared line by line.
#include "tools/matrixcompare/MatrixFile.h"
#include "tools/matrixcompare/MatrixLexer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <type> <infile> <outfile>\n",
                 argv[0] ? argv[0] : "matrixcompare");
    std::fprintf(stderr, "\ttype: matlab, scilab, matlab_qtv, scilab_qtv\n");
    return 1;
  }
  static const char *const types[] = {"matlab", "scilab", "matlab_qtv", "scilab_qtv"};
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
  const char *in = argv[2];
  const char *out = argv[3];
  // The whole input is read before anything is written, so a failed read
  // leaves no output file behind and echoed bytes come first.
  std::string text;
  if (std::strcmp(in, "-") == 0) {
    CMatrixLexer lexer(stdin);
    CMatrixFile::Normalise(file.type, lexer, text);
  } else {
    FILE *input = std::fopen(in, "r");
    if (!input) {
      std::fprintf(stderr, "Error: Cannot open file %s\n", in);
      return 1;
    }
    struct stat st;
    if (fstat(fileno(input), &st) == 0 && S_ISREG(st.st_mode))
      text.reserve(size_t(st.st_size) + size_t(st.st_size) / 8);
    {
      CMatrixLexer lexer(input);
      CMatrixFile::Normalise(file.type, lexer, text);
    }
    std::fclose(input);
  }
  bool toStdout = std::strcmp(out, "-") == 0;
  FILE *output = toStdout ? stdout : std::fopen(out, "w");
  if (!output) {
    std::fprintf(stderr, "Error: Cannot open file %s\n", out);
    return 1;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), output) == text.size();
  ok = (toStdout ? std::fflush(output) : std::fclose(output)) == 0 && ok;
  if (ok)
    return 0;
  std::fprintf(stderr, "Error: Cannot write file %s\n", out);
  // A truncated result must not be taken for a normalised text.
  struct stat st;
  if (!toStdout && stat(out, &st) == 0 && S_ISREG(st.st_mode))
    unlink(out);
  return 1;
}
