/*
 * Binds the command line to the fields of SMdlOptions and derives the installation directories
 * from the path of the running executable. The constructor's values double as the option defaults,
 * because add_program_options hands the current field values to default_value. The path functions
 * build on one another: the library directories hang below GetBasePath, which starts from
 * GetExePath.
 */
#include "ModelGen/Reader/MdlOptions.h"

#include "qblib2/Misc/OS.h"

#include <boost/program_options.hpp>

namespace po = boost::program_options;

SMdlOptions::SMdlOptions()
    : separatefiles(false), expandall(false), writeDependsContinuous(false), debug(0),
      warningLevel(2), noteLevel(2) {}

// The descriptions keep pointers to the fields, so this object must stay in place until the parsed
// values have been stored by notify. Since infile is marked required, notify throws when it is
// missing.
void SMdlOptions::add_program_options(po::options_description &general,
                                      po::options_description &hidden) {
  general.add_options()                                                                    //
      ("infile", po::value<std::string>(&infile)->required(), "Input SLX file")            //
      ("outfile", po::value<std::string>(&outfile), "Output file")                         //
      ("outputfilter", po::value<std::string>(&outputfilter), "Output specific subsystem") //
      ("separatefiles", po::value<bool>(&separatefiles)->default_value(separatefiles),
       "Output each function into separate file") //
      ("expandall", po::value<bool>(&expandall)->default_value(expandall),
       "Expand all subsystems") //
      ("note-level", po::value<int32_t>(&noteLevel)->default_value(noteLevel),
       "Specify the level for displaying notes") //
      ("warning-level", po::value<int32_t>(&warningLevel)->default_value(warningLevel),
       "Specify the level for displaying warning");
  hidden.add_options() //
      ("breakid", po::value<acceptmultiparam<int32_t>>(&breakid)->default_value(0, "0"),
       "Debugging: Break at id") //
      ("debug", po::value<int32_t>(&debug)->default_value(debug), "Debug level");
}

const char *MDL_GetIdString() { return "Tolvane Model Code Generator (" __DATE__ " " __TIME__ ")"; }

namespace {
// An empty left side gets no slash, so join("", "..") stays the relative path "..".
std::string join(std::string left, const char *right) {
  if (!left.empty() && left.back() != '/')
    left += '/';
  return left + right;
}
} // namespace

// Keeps the final slash: "/opt/t/bin/gen" gives "/opt/t/bin/". A path without a slash gives an
// empty string.
std::string GetExePath() {
  std::string p = getexepath();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

// Goes two levels up without resolving the dots: "/opt/t/bin/" gives "/opt/t/bin/../..".
std::string GetBasePath() { return join(join(GetExePath(), ".."), ".."); }

std::string GetModulesPath() { return join(join(GetBasePath(), "CodeGenData"), "Modules"); }

std::string GetMatrixLibDirPath() {
  return join(join(GetBasePath(), "CodeGenData"), "MatrixMdlLib");
}

std::string GetExecFileName() {
  const std::string p = getexepath();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}
