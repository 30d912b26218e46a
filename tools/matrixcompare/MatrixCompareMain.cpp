// matrixcompare: rewrites a console output of MATLAB, Scilab or a generated
// program in a normal form, so that two outputs can be compared line by line.
#include "tools/matrixcompare/MatrixFile.h"
#include "tools/matrixcompare/MatrixLexer.h"

#include "qblib2/Misc/TempOutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
  const bool fromStdin = std::strcmp(in, "-") == 0;
  FILE *input = fromStdin ? stdin : std::fopen(in, "r");
  // A directory, or a standard input that is closed, cannot be read as a
  // text: the same failure as a missing file.
  struct stat st;
  if (!input || fstat(fileno(input), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "Error: Cannot open file %s\n", in);
    return 1;
  }

  // A file appears only complete, under its name at once: two runs writing
  // one file never mix their results, and a failed run leaves none. The
  // text goes into the temporary file as it is made. Standard output, a
  // pipe or a device gets the whole text once the input is read, so a
  // failed read writes nothing there and echoed bytes come first.
  const bool toStdout = std::strcmp(out, "-") == 0;
  std::unique_ptr<CTempOutputFile> temp;
  FILE *output = stdout;
  if (!toStdout) {
    temp = std::make_unique<CTempOutputFile>(out);
    output = temp->writable() ? std::fopen(temp->tempPath().c_str(), "w") : nullptr;
  }
  if (!output) {
    std::fprintf(stderr, "Error: Cannot open file %s\n", out);
    return 1;
  }
  const bool streamed = temp && temp->tempPath() != temp->target();
  bool ok = true;
  auto write = [&](const char *data, size_t size) {
    ok = std::fwrite(data, 1, size, output) == size && ok;
  };
  // The text held for standard output: pieces in order, a long word among
  // them as it was read, without a copy.
  std::vector<std::string> held(1);
  if (!streamed && S_ISREG(st.st_mode))
    held[0].reserve(size_t(st.st_size) + size_t(st.st_size) / 8);
  auto hold = [&](const char *data, size_t size) { held.back().append(data, size); };
  auto take = [&](std::string &piece) {
    held.emplace_back().swap(piece);
    held.emplace_back();
  };
  {
    std::string unused;
    CMatrixLexer lexer(input);
    CMatrixFile::Normalise(file.type, lexer, unused, 512,
                           streamed ? CMatrixFile::writer_t(write) : CMatrixFile::writer_t(hold),
                           streamed ? nullptr : CMatrixFile::taker_t(take));
  }
  if (!fromStdin)
    std::fclose(input);
  for (const std::string &piece : held)
    write(piece.data(), piece.size());
  ok = (toStdout ? std::fflush(output) : std::fclose(output)) == 0 && ok;
  // A truncated result must not be taken for a normalised text: the
  // temporary file goes unless it is complete.
  if (ok && (toStdout || temp->commit()))
    return 0;
  std::fprintf(stderr, "Error: Cannot write file %s\n", out);
  return 1;
}
