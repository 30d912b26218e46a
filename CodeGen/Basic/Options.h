// All settings of one zqv-codegen run: one field per option plus the input
// language, the shared output-language object and the decision table.
#pragma once

#include "Shared/AcceptMultiParam.h"

#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Basic/OutLanguage.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace boost {
namespace program_options {
class options_description;
class variables_map;
} // namespace program_options
} // namespace boost

struct SOptions {
  enum EBigVarStorage : int32_t {
    BigVarStorage_Stack = 0,
    BigVarStorage_Heap = 1,
    BigVarStorage_Static = 2,
    BigVarStorage_Global = 3,
  };
  enum EMakefile : int32_t {
    Makefile_None = 0,
    Makefile_GMake = 1,
    Makefile_NMake = 2,
  };

  // General options
  std::string In;
  acceptmultiparam<std::string> Lang{"auto"};
  std::string OutDir;
  std::string OutFile;
  std::vector<std::string> SearchPath;
  std::string CacheDir{"<out>/."};
  acceptmultiparam<int> NoteLevel{2};
  acceptmultiparam<int> WarningLevel{2};
  std::vector<std::string> Decision;

  // Output options
  acceptmultiparam<std::string> OutLang{"c99"};
  acceptmultiparam<bool> Single{false};
  acceptmultiparam<bool> Disp{true};
  acceptmultiparam<int> Assert{0};
  acceptmultiparam<int> BigVarThreshold{256};
  acceptmultiparam<EBigVarStorage> BigVarStorage{BigVarStorage_Static};
  acceptmultiparam<bool> GlobalToLocal{false};
  acceptmultiparam<bool> Restrict{false};
  acceptmultiparam<std::string> RestrictKeyword{"restrict"};
  acceptmultiparam<bool> PerfInfo{false};
  acceptmultiparam<int> WCPerfInfo{0};
  acceptmultiparam<std::string> ProfileInstrument;
  acceptmultiparam<std::string> ProfileAnnotate;
  acceptmultiparam<bool> ProfileCache{false};
  acceptmultiparam<bool> ReportIncludeFiles{true};
  acceptmultiparam<bool> ReportSplit{false};
  acceptmultiparam<bool> CopyLibFiles{true};
  acceptmultiparam<EMakefile> Makefile{Makefile_None};
  acceptmultiparam<std::string> MakefileFile{"Makefile.gen"};
  acceptmultiparam<int> RecursionLimit{10};
  acceptmultiparam<bool> Simulink{false};

  // Optimization options
  acceptmultiparam<bool> Simplify{true};
  acceptmultiparam<bool> OptimizeDCE{true};
  acceptmultiparam<bool> OptimizeForIf{true};
  acceptmultiparam<int> OptimizeForIfCount{-1};
  acceptmultiparam<bool> OptimizeTmpVar1{true};
  acceptmultiparam<bool> OptimizeIntConv{true};
  acceptmultiparam<int> UnrollThreshold{25};

  // Debug options
  acceptmultiparam<int> Debug{0};
  acceptmultiparam<bool> DebugParse{false};
  acceptmultiparam<int> DebugSize{0};
  acceptmultiparam<bool> DebugDataType{false};
  acceptmultiparam<bool> DebugCOut{false};
  acceptmultiparam<bool> DebugCP{false};
  acceptmultiparam<int> DebugSCC{0};
  acceptmultiparam<int> BreakId{0};
  acceptmultiparam<int> BreakAssign{0};
  acceptmultiparam<int> BreakCP{0};
  acceptmultiparam<int> BreakDT{0};
  acceptmultiparam<std::string> BreakSCC;
  acceptmultiparam<int> ExpectErr{0};

  // Hidden options
  acceptmultiparam<std::string> Stats;
  acceptmultiparam<bool> IncludeCFiles{false};
  acceptmultiparam<bool> GenFuncInHeader{false};
  acceptmultiparam<bool> InOutPragmas{false};
  acceptmultiparam<bool> VarKillPragmas{true};
  acceptmultiparam<bool> MatlabOutput{false};
  acceptmultiparam<bool> ExtractVars{false};

  // Derived from the options.
  MatrixAST::ELanguage InputLanguage = MatrixAST::Language_Matlab;
  std::shared_ptr<COutLanguage> OutLanguage;
  std::map<std::string, double> Decisions;

  SOptions();

  // Registers every option of the table into the five groups. With
  // `sourceLevel` set, "in" and "lang" are left out (settings made from the
  // compiled source cannot change them).
  void add_program_options(boost::program_options::options_description &general,
                           boost::program_options::options_description &output,
                           boost::program_options::options_description &optimization,
                           boost::program_options::options_description &debug,
                           boost::program_options::options_description &hidden, bool sourceLevel);

  // Input language and decision table; ends the process on a bad value.
  void check();

  void Notify_OutLanguageStr(const std::string &value);
  void Notify_ExpectErr(int value);
};

std::ostream &operator<<(std::ostream &os, const SOptions::EBigVarStorage &v);
std::ostream &operator<<(std::ostream &os, const SOptions::EMakefile &v);
std::istream &operator>>(std::istream &is, SOptions::EBigVarStorage &v);
std::istream &operator>>(std::istream &is, SOptions::EMakefile &v);

// Notifies the stored options into their fields. The restrict keyword that
// the output language chose is kept unless "restrict-keyword" was given.
void NotifyOptions(boost::program_options::variables_map &vm, SOptions &options);

// Extra command-line rule: "--decision-NAME=VALUE" is "--decision NAME=VALUE".
std::pair<std::string, std::string> decision_extra_parser(const std::string &token);

// Writes "name=default" for every option of `desc` that has a default.
// Any type other than "init" ends the process with status 1.
void OutputOptions(std::ostream &os, const boost::program_options::options_description &desc,
                   const std::string &type);

// Installation base: the executable's directory joined with "../..".
std::string GetBasePath();

// The joined command line and the banner, for the heads of generated files.
void QTV_SetCommandLine(int argc, const char *const *argv);
const std::string &QTV_GetCommandLine();
const std::string &QTV_GetIdString();
