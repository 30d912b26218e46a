// The bridge's command line: its options, the settled values of a run and
// the help text.
#pragma once

#include <boost/program_options.hpp>

#include <iosfwd>
#include <string>

struct SBridgeOptions {
  std::string infile;
  std::string outfile; // empty: standard output
  bool simulink = false;
  std::string workspace; // the model's workspace script when it exists
  std::string matlabdir;
};

class CBridgeCommandLine {
public:
  CBridgeCommandLine();

  // Parses and stores the arguments; throws the options library's errors.
  void Parse(int argc, const char *const *argv);
  bool Has(const char *name) const { return m_Values.count(name) != 0; }
  // Checks the stored values (a missing input file throws) and moves them
  // into opts; opts.matlabdir changes only when "matlabdir" is given.
  void Apply(SBridgeOptions &opts);

  void PrintHelp(std::ostream &out, const std::string &programStem) const;

  // Argument 0 without folder and extension.
  static std::string ProgramStem(const char *argv0);
  // <model folder>/<model stem>_workspace.m when that is a regular file,
  // else empty.
  static std::string WorkspaceScript(const std::string &model);

private:
  boost::program_options::options_description m_General;
  boost::program_options::options_description m_Hidden;
  boost::program_options::positional_options_description m_Positional;
  boost::program_options::variables_map m_Values;
};
