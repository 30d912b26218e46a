/*
 * Parses the command line and the configuration files, prints the banner or the help, and runs one
 * conversion. MdlMain prepares the streams and turns standard exceptions into exit status 1, while
 * run does the work and returns 0 for help or a successful conversion. Errors from the option
 * library end in run itself, before a context exists.
 */
#include "ModelGen/Passes/MainMdl.h"

#include "ModelGen/Passes/MdlContext.h"
#include "ModelGen/Reader/MdlError.h"
#include "ModelGen/Reader/MdlOptions.h"

#include <boost/program_options.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace po = boost::program_options;

namespace {

int run(int argc, char **argv) {
  SMdlOptions options;
  options.writeDependsContinuous = true;

  po::options_description general("General options", 80, 40);
  po::options_description hidden("Hidden options", 80, 40);
  general.add_options()                             //
      ("help", "Show common command line options")  //
      ("help-all", "Show all command line options") //
      ("config", po::value<std::vector<std::string>>(), "Use configuration file");
  options.add_program_options(general, hidden);
  po::options_description visible;
  visible.add(general);
  po::options_description all;
  all.add(general).add(hidden);

  po::positional_options_description positional;
  positional.add("infile", 1).add("outfile", 1).add("outputfilter", 1);

  po::variables_map vm;
  try {
    // The first stored value of an option wins, so the command line goes before the configuration
    // files, and an earlier file beats a later one. Options declared as composing collect their
    // values instead.
    po::store(po::command_line_parser(argc, argv).options(all).positional(positional).run(), vm);
    if (vm.count("config")) {
      for (const std::string &name : vm["config"].as<std::vector<std::string>>()) {
        std::ifstream in(name);
        if (!in)
          MdlError::Error.Raise(CMdlPos(name, ""), MdlError::ErrorInfo_FileNotFound);
        // With false, an unregistered name in the file throws and ends the run with status 1.
        po::store(po::parse_config_file(in, all, false), vm);
      }
    }

    std::cerr << MDL_GetIdString() << "\n\n";

    if (vm.count("help") || vm.count("help-all")) {
      const std::string self =
          argc > 0 ? std::filesystem::path(argv[0]).stem().string() : "zqv-mdlcodegen";
      std::cout << "usage: " << self << " [options] <input-file> <ouput-file>\n";
      std::cout << "usage: " << self
                << " [options] --infile <input-files> --outfile <output-file>\n";
      if (vm.count("help"))
        std::cout << visible;
      else
        std::cout << all;
      std::cout << "\n";
      return 0;
    }

    // Comes after the help branch, because notify throws when a required option is missing; a
    // request for help ends before these tests.
    po::notify(vm);
    options.check();
  } catch (const po::error &e) {
    std::cerr << "Error: " << e.what() << "\n";
    return 1;
  }

  CMdlContext context(options);
  return context.process() ? 0 : 1;
}

} // namespace

int MdlMain(int argc, char **argv) {
  // setvbuf has to come before any other operation on the stream.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  std::cout.setf(std::ios::unitbuf);
  try {
    return run(argc, argv);
  } catch (const MdlError::SExitRequest &) {
    throw; // a test's exit handler ends the run this way
  } catch (const std::exception &e) {
    std::cerr << "Error: " << e.what() << "\n";
    return 1;
  }
}
