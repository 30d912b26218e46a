// Process entry of zqv-codegen: options from the command line and the
// configuration files, the informational options, banner and help, the
// option checks, then one compilation.
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Report/Report.h"
#include "qblib2/Misc/TextFile.h"

#include <boost/program_options.hpp>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

namespace po = boost::program_options;

#if defined(ZQV_WITH_JEMALLOC)
// The tree of a large unit spans hundreds of megabytes that every phase
// walks: huge pages for the heap and its metadata spare most of the page
// faults and TLB misses (about a tenth of the CPU time of a large compile,
// for a few per cent more peak memory). Read by jemalloc at its start; the
// MALLOC_CONF environment variable still overrides it.
extern "C" {
extern const char *malloc_conf;
const char *malloc_conf = "thp:always,metadata_thp:always";
}
#endif

namespace {

// The tree and the report of the compilation stay until the process ends:
// freed node by node at exit they cost a large unit about a per cent of its
// time, for memory the system takes back at once. Held from a static
// pointer, so that a leak checker still finds them reachable.
void keepUntilExit(const CCompileContext &ctx) {
  static auto *kept = new std::vector<std::shared_ptr<const void>>();
  kept->push_back(ctx.getTranslationUnit());
  kept->push_back(ctx.getReport());
}

int runCompilation(SOptions &options) {
  CCompileContext ctx(options, GetBasePath());
  QTVError::Error.Init(ctx);
  ctx.Init();
  QTVError::Error.setReport(ctx.getReport());
  const int rc = ctx.Run();
  keepUntilExit(ctx);
  return rc;
}

// The informational outputs are files for their callers (a configuration
// template, the LaTeX list): one that was not written completely is a
// failure, never a success.
int finishStdout() {
  std::cout.flush();
  if (std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout))
    return 0;
  std::cerr << "Error: Cannot write standard output" << std::endl;
  return 1;
}

} // namespace

int main(int argc, char **argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);

  QTV_SetCommandLine(argc, argv);

  SOptions options;

  po::options_description general("General options");
  po::options_description output("Output options");
  po::options_description optimization("Optimization options");
  po::options_description debug("Debug options");
  po::options_description hidden("Hidden options");

  general.add_options()("help", "Show common command line options")(
      "help-all", "Show all command line options")("codegenlibpath", "Output codegenlib path")(
      "config", po::value<std::vector<std::string>>(), "Use configuration file");
  hidden.add_options()("outputerrorlist", "Output error list")(
      "outputoptions", po::value<std::string>(), "Output options file");
  options.add_program_options(general, output, optimization, debug, hidden, false);

  po::options_description common;
  common.add(general).add(output).add(optimization);
  po::options_description full;
  full.add(common).add(debug).add(hidden);

  po::variables_map vm;
  try {
    po::positional_options_description positional;
    positional.add("in", 1);
    po::store(po::command_line_parser(argc, argv)
                  .options(full)
                  .positional(positional)
                  .extra_parser(decision_extra_parser)
                  .run(),
              vm);

    if (vm.count("config")) {
      // Only the files named on the command line are read; an earlier file
      // wins over a later one because stored values are final.
      const auto files = vm["config"].as<std::vector<std::string>>();
      for (const std::string &name : files) {
        // Through the text-file reader, which detects the encoding: a file
        // with a byte-order mark, or in UTF-16, reads as its text. A folder
        // is no file.
        CQBTextFile file;
        if (!file.Load(name.c_str()))
          QTVError::Error.Raise(MatrixAST::CPos::create(name), ErrorInfo_FileNotFound);
        std::istringstream in(std::string(file.GetTextA()));
        po::store(po::parse_config_file(in, full), vm);
      }
    }

    if (vm.count("codegenlibpath")) {
      CCompileContext ctx(options, GetBasePath());
      // The path's own bytes: a wide conversion would fail on a non-ASCII
      // installation path in the C locale.
      std::cout << ctx.getDirectory(EQTVDirectory::cglib).string() << std::flush;
      return finishStdout();
    }
    if (vm.count("outputerrorlist")) {
      QTVError::Error.OutputErrorList(std::cout);
      return finishStdout();
    }
    if (vm.count("outputoptions")) {
      OutputOptions(std::cout, full, vm["outputoptions"].as<std::string>());
      return finishStdout();
    }

    std::cerr << QTV_GetIdString() << "\n\n" << std::flush;

    if (vm.count("help") || vm.count("help-all")) {
      const std::string stem = std::filesystem::path(argv[0]).stem().string();
      std::cout << "usage: " << stem << " [options] <input-file>\n";
      std::cout << "usage: " << stem << " [options] --in <input-files>\n";
      if (vm.count("help"))
        std::cout << common << "\n";
      else
        std::cout << full << "\n";
      return finishStdout();
    }

    NotifyOptions(vm, options);
    options.check();
  } catch (const std::exception &e) {
    std::cerr << "Error: " << e.what() << std::endl;
    return 1;
  }

  try {
    return runCompilation(options);
  } catch (const QTVError::CUnsupportedAt &e) {
    if (e.Pos.isKnown())
      std::cerr << e.Pos << ": ";
    std::cerr << "Error: " << e.what() << std::endl;
    return 1;
  } catch (const std::exception &e) {
    std::cerr << "Error: " << e.what() << std::endl;
    return 1;
  }
}
