/*
 * Declares the accepted options, parses the arguments into a value map and turns that map into an
 * SBridgeOptions. The work is split in two: Parse only stores, so Has can answer for help or
 * listdirs before Apply insists on an input file. Hidden options are parsed like the general ones
 * but stay out of the printed help.
 */
#include "tools/simbridge/BridgeOptions.h"

#include <boost/filesystem.hpp>

#include <ostream>

namespace po = boost::program_options;
namespace fs = boost::filesystem;

CBridgeCommandLine::CBridgeCommandLine()
    : m_General("General options", 80, 40), m_Hidden("Hidden options") {
  m_General.add_options()("help", "Show common command line options")(
      "quiet", "Don't show program information at startup")("listdirs",
                                                            "List MATLAB installation directories");
  m_Hidden.add_options()("infile", po::value<std::string>()->required(), "Input .m or .slx file")(
      "outfile", po::value<std::string>(), "Output log file")("simulink", po::bool_switch(),
                                                              "Input file is a simulink model")(
      "matlabdir", po::value<std::string>(),
      "Set MATLAB installation directory (MATLAB_ROOT environment variable)");
  // The first bare argument becomes infile and the second outfile; a third makes Parse throw.
  m_Positional.add("infile", 1).add("outfile", 1);
}

void CBridgeCommandLine::Parse(int argc, const char *const *argv) {
  po::options_description all;
  all.add(m_General).add(m_Hidden);
  po::store(po::command_line_parser(argc, argv).options(all).positional(m_Positional).run(),
            m_Values);
}

void CBridgeCommandLine::Apply(SBridgeOptions &opts) {
  // The required check on infile fires here and not in Parse, which lets a call with only --help
  // succeed.
  po::notify(m_Values);
  opts.infile = m_Values["infile"].as<std::string>();
  if (m_Values.count("outfile"))
    opts.outfile = m_Values["outfile"].as<std::string>();
  // A bool_switch carries a default of false, so the value exists even when the option is absent
  // and needs no count test.
  opts.simulink = m_Values["simulink"].as<bool>();
  if (m_Values.count("matlabdir"))
    opts.matlabdir = m_Values["matlabdir"].as<std::string>();
  opts.workspace = opts.simulink ? WorkspaceScript(opts.infile) : std::string();
}

void CBridgeCommandLine::PrintHelp(std::ostream &out, const std::string &programStem) const {
  out << "usage: " << programStem << " [options] <input-file> <ouput-file>\n";
  out << "usage: " << programStem << " [options] --infile <input-file> --outfile <output-file>\n";
  out << m_General << "\n";
}

std::string CBridgeCommandLine::ProgramStem(const char *argv0) {
  return argv0 ? fs::path(argv0).stem().string() : std::string();
}

std::string CBridgeCommandLine::WorkspaceScript(const std::string &model) {
  const fs::path m(model);
  // For example, models/pump.slx gives models/pump_workspace.m.
  const fs::path script = m.parent_path() / (m.stem().string() + "_workspace.m");
  // With an error code passed in, a path that cannot be examined counts as no script instead of
  // throwing.
  boost::system::error_code ec;
  return fs::is_regular_file(script, ec) ? script.string() : std::string();
}
