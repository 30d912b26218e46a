/*
 * Declares the option fields that the command-line parser fills and the functions that locate data
 * relative to the executable.
 */
#pragma once
// The settings of one zqv-mdlcodegen run, the banner and the installation
// paths.

#include "Shared/AcceptMultiParam.h"

#include <cstdint>
#include <string>

namespace boost {
namespace program_options {
class options_description;
}
} // namespace boost

struct SMdlOptions {
  SMdlOptions();

  void add_program_options(boost::program_options::options_description &general,
                           boost::program_options::options_description &hidden);
  void check() {}

  std::string infile;
  std::string outfile;
  std::string outputfilter;
  bool separatefiles;
  bool expandall;
  bool writeDependsContinuous;
  int32_t debug;
  int32_t warningLevel;
  int32_t noteLevel;
  // Defaults to the single value 0, given to the parser together with its display text.
  acceptmultiparam<int32_t> breakid;
};

const char *MDL_GetIdString();

// This path ends in a slash or is empty, while the directory functions below return theirs without
// a final slash.
std::string GetExePath();
std::string GetBasePath();
std::string GetModulesPath();
std::string GetMatrixLibDirPath();
std::string GetExecFileName();
