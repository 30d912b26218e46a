// The whole compiler on arbitrary source text: every phase up to the written
// C, with the options the program has by default. A user error is a normal
// end; an internal check that fails aborts (a crash), as do a sanitizer
// report and a hang.
//
// One input is one or more source files: the text up to the first line
// "#--- <name>.m" is "main.m", each such line starts another file (the
// lit tests' split-file form, so their programs are seeds as they are). A
// marker on the first line names the main file itself (a function file).
// Names may have folders, as the lit tests' programs do.
//
// The pipeline reads its sources from and writes its output into folders,
// partly past the compile context's file gateway (the C writer and the
// debug printer open their files themselves), so each input gets a private
// temporary folder that is removed afterwards.
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/IR/MatrixAST_Format.h"
#include "CodeGen/Report/Report.h"

#include <boost/program_options.hpp>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
namespace po = boost::program_options;

namespace {

std::ostringstream Discard; // the diagnostics of every input
fs::path TempRoot;

// A marker line "#--- <name>" and its name.
bool markerLine(const std::string &line, std::string &name) {
  static const std::string mark = "#--- ";
  if (line.compare(0, mark.size(), mark) != 0)
    return false;
  name = line.substr(mark.size());
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' '))
    name.pop_back();
  return true;
}

// A source file name: folders and a stem of letters, digits and '_', ".m".
bool sourceName(const std::string &name) {
  if (name.size() < 3 || name.size() > 64 || name.compare(name.size() - 2, 2, ".m") != 0)
    return false;
  bool empty = true;
  for (size_t i = 0; i + 2 < name.size(); ++i) {
    const char c = name[i];
    if (c == '/') {
      if (empty)
        return false;
      empty = true;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      empty = false;
    } else {
      return false;
    }
  }
  return !empty;
}

// The source files of an input, the main file first; a section of another
// name (an expected output of a lit test) is left out.
std::vector<std::pair<std::string, std::string>> splitFiles(const std::string &text) {
  std::vector<std::pair<std::string, std::string>> files{{"main.m", ""}};
  std::string *into = &files.front().second;
  size_t at = 0;
  bool first = true;
  std::string skipped;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(at, end - at);
    std::string name;
    if (!markerLine(line, name)) {
      into->append(line);
    } else if (!sourceName(name)) {
      into = &skipped;
    } else if (first) {
      files.front().first = name;
    } else {
      files.emplace_back(name, "");
      into = &files.back().second;
    }
    first = false;
    at = end;
  }
  return files;
}

// The options of `zqv-codegen <main> --outdir <dir>`, as the program reads them.
void readOptions(SOptions &options, const fs::path &main, const fs::path &dir) {
  po::options_description general, output, optimization, debug, hidden, full;
  options.add_program_options(general, output, optimization, debug, hidden, false);
  full.add(general).add(output).add(optimization).add(debug).add(hidden);
  const std::string in = main.string(), out = dir.string();
  const char *argv[] = {"zqv-codegen", in.c_str(), "--outdir", out.c_str()};
  po::positional_options_description positional;
  positional.add("in", 1);
  po::variables_map vm;
  po::store(po::command_line_parser(4, argv).options(full).positional(positional).run(), vm);
  NotifyOptions(vm, options);
  options.check();
}

void compile(const fs::path &main, const fs::path &dir) {
  SOptions options;
  readOptions(options, main, dir);
  CCompileContext ctx(options, ZQV_STAGE_DIR);
  QTVError::Error.Init(ctx);
  ctx.Init();
  QTVError::Error.setReport(ctx.getReport());
  ctx.Run();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The compiler's diagnostics and summaries go nowhere; a failed internal
  // check still prints through the C stream.
  std::cout.rdbuf(Discard.rdbuf());
  std::cerr.rdbuf(Discard.rdbuf());
  QTVError::Error.ThrowOnTerminate = true;
  const char *tmp = std::getenv("TMPDIR");
  TempRoot = tmp && *tmp ? fs::path(tmp) : fs::temp_directory_path();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // State that outlives one compilation in the process.
  QTVError::Error.Reset();
  QTVError::BreakOnDebugCalls = 0;
  MatrixAST::CNode::NextId = 0;
  MatrixAST::CNode::BreakCreateId = 0;
  MatrixAST::CNode::BreakAssignId = 0;
  MatrixAST::CFormat::BreakDataTypeId = 0;
  Discard.str(std::string());

  std::string pattern = (TempRoot / "zqv-fuzz-XXXXXX").string();
  if (!mkdtemp(&pattern[0]))
    std::abort();
  const fs::path dir = pattern;
  const auto files = splitFiles(std::string(reinterpret_cast<const char *>(data), size));
  std::error_code ec;
  for (const auto &[name, text] : files) {
    fs::create_directories((dir / name).parent_path(), ec);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out << text;
  }
  try {
    compile(dir / files.front().first, dir);
  } catch (const QTVError::STerminated &) {
    // A user error or an expected diagnostic ended the compilation.
  } catch (const std::exception &) {
    // What the program reports as "Error: ..." and ends with status 1.
  }
  fs::remove_all(dir, ec);
  return 0;
}
