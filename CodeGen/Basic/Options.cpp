/*
 * Binds each command-line option to a field of SOptions and turns the parsed values into the
 * settings derived from them. add_program_options hands Boost the addresses of the fields,
 * NotifyOptions later has Boost write the values there and run the notifiers, and check then works
 * out the input language and the decision table from the filled fields, so the three have to run
 * in that order. Bad values end the process or throw a Boost validation error. The rest supplies
 * text for generated files and for listing defaults: the command line, the banner and the
 * "name=default" lines.
 */
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Options.h"

#include "CodeGen/Basic/Error.h"
#include "qblib2/Misc/OS.h"
#include "qblib2/Types/QBStringVector.h"

#include <boost/program_options.hpp>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>

namespace po = boost::program_options;

namespace {
// Indexed by the enum value in both directions: printing looks the text up by value, reading casts
// the index found back to the enum. The order must stay that of EBigVarStorage, so "static" at
// index 2 is BigVarStorage_Static.
const char *const BigVarStorageText[] = {"stack", "heap", "static", "global"};
// Used for printing only, in the order of EMakefile. Reading compares the words itself, because
// one value there has two spellings.
const char *const MakefileText[] = {"none", "gmake", "nmake"};

// Skips leading white space and stops at the next one. A stream without a word gives an empty
// string, which matches no option text, so the operators below throw on it.
std::string readWord(std::istream &is) {
  std::string word;
  is >> word;
  return word;
}
} // namespace

std::ostream &operator<<(std::ostream &os, const SOptions::EBigVarStorage &v) {
  // The bounds are those of the text table; a new enumerator needs a new text, a wider check here
  // and a higher loop limit in the reading operator.
  QTV_ASSERT(v >= 0 && v <= 3);
  return os << BigVarStorageText[v];
}

std::ostream &operator<<(std::ostream &os, const SOptions::EMakefile &v) {
  QTV_ASSERT(v >= 0 && v <= 2);
  return os << MakefileText[v];
}

// Boost calls this to convert the option text. The match is exact and case-sensitive, and v keeps
// its old value when the word is unknown and the error is thrown.
std::istream &operator>>(std::istream &is, SOptions::EBigVarStorage &v) {
  const std::string word = readWord(is);
  for (int i = 0; i < 4; ++i) {
    if (word == BigVarStorageText[i]) {
      v = (SOptions::EBigVarStorage)i;
      return is;
    }
  }
  throw po::validation_error(po::validation_error::invalid_option_value);
}

// "gnumake" is an alias of "gmake": both store Makefile_GMake, which prints back as "gmake".
std::istream &operator>>(std::istream &is, SOptions::EMakefile &v) {
  const std::string word = readWord(is);
  if (word == "none")
    v = SOptions::Makefile_None;
  else if (word == "gmake" || word == "gnumake")
    v = SOptions::Makefile_GMake;
  else if (word == "nmake")
    v = SOptions::Makefile_NMake;
  else
    throw po::validation_error(po::validation_error::invalid_option_value);
  return is;
}

// The language object exists from the start because the "outlang" notifier and NotifyOptions use
// it without a null check. It is held by shared_ptr, so a copied SOptions refers to the same
// object as its source.
SOptions::SOptions() : OutLanguage(std::make_shared<COutLanguage>()) {}

// The descriptions keep raw pointers to the fields, and two notifiers capture `this`. The SOptions
// object must therefore stay alive and at the same address until the last notify made with these
// groups.
void SOptions::add_program_options(po::options_description &general,
                                   po::options_description &output,
                                   po::options_description &optimization,
                                   po::options_description &debug, po::options_description &hidden,
                                   bool sourceLevel) {
  using BV = acceptmultiparam<bool>;
  using IV = acceptmultiparam<int>;
  using SV = acceptmultiparam<std::string>;

  // "in" is required, so po::notify throws when it is missing. Leaving it out for source-level
  // settings also lifts that demand, as those have no input file to name.
  if (!sourceLevel) {
    general.add_options()("in", po::value<std::string>(&In)->required(),
                          "Input MATLAB/Scilab file name")(
        "lang", po::value<SV>(&Lang)->default_value(SV("auto"), "auto"),
        "Specify input language (matlab, scilab, auto)");
  }
  // An option without a default, such as "outdir", leaves its field untouched when not given. For
  // those with one, the second argument of default_value is the text that the help shows and that
  // OutputOptions extracts, so it has to be kept in step with the value before it.
  general.add_options()("outdir", po::value<std::string>(&OutDir), "Output directory")(
      "outfile", po::value<std::string>(&OutFile), "Output main file")(
      "searchpath", po::value<std::vector<std::string>>(&SearchPath)->multitoken()->zero_tokens(),
      "Add search path for MATLAB and Scilab files")(
      "cachedir", po::value<std::string>(&CacheDir)->default_value("<out>/.", "<out>/."),
      "Specify caching directory")("note-level", po::value<IV>(&NoteLevel)->default_value(2, "2"),
                                   "Specify the level for displaying notes")(
      "warning-level", po::value<IV>(&WarningLevel)->default_value(2, "2"),
      "Specify the level for displaying warning")("decision",
                                                  po::value<std::vector<std::string>>(&Decision),
                                                  "Specify decisions for algorithm selection");

  output.add_options()(
      "outlang",
      po::value<SV>(&OutLang)->default_value(SV("c99"), "c99")->notifier([this](const SV &v) {
        // Runs during po::notify for the default "c99" as well, so the language object is set up
        // even when the option is not given.
        Notify_OutLanguageStr(v.Value);
      }),
      "Specify C output language standard (c90, c99, c++98, c++11)")(
      "single", po::value<BV>(&Single)->default_value(false, "0"),
      "Use single precision as default data type")(
      "disp", po::value<BV>(&Disp)->default_value(true, "1"),
      "Display results of statements without semicolon")(
      "assert", po::value<IV>(&Assert)->default_value(0, "0"),
      "Generate additional run-time checks")(
      "bigvar-threshold", po::value<IV>(&BigVarThreshold)->default_value(256, "256"),
      "Threshold in bytes when a variable is handled as big variable")(
      "bigvar-storage",
      po::value<acceptmultiparam<EBigVarStorage>>(&BigVarStorage)
          ->default_value(BigVarStorage_Static, "static"),
      "Storage location for big variables (static, stack, global, heap)")(
      "global-to-local", po::value<BV>(&GlobalToLocal)->default_value(false, "0"),
      "Convert global to local variables")("restrict",
                                           po::value<BV>(&Restrict)->default_value(false, "0"),
                                           "Enable generation of C99 restrict keyword")(
      "restrict-keyword",
      po::value<SV>(&RestrictKeyword)->default_value(SV("restrict"), "restrict"),
      "Set restrict keyword")("perfinfo", po::value<BV>(&PerfInfo)->default_value(false, "0"),
                              "Generate performance info pragmas")(
      "wcperfinfo", po::value<IV>(&WCPerfInfo)->default_value(0, "0"),
      "Generate worst-case performance info pragmas")(
      "profile-instrument", po::value<SV>(&ProfileInstrument),
      "Instruments the program to collect profiling information")(
      "profile-annotate", po::value<SV>(&ProfileAnnotate),
      "Annotate profiling information from a previous instrumentation run")(
      "profilecache", po::value<BV>(&ProfileCache)->default_value(false, "0"),
      "Enables cache profiling")("report-includefiles",
                                 po::value<BV>(&ReportIncludeFiles)->default_value(true, "1"),
                                 "Include js and css into HTML report file")(
      "report-split", po::value<BV>(&ReportSplit)->default_value(false, "0"),
      "Split HTML report into multiple files")(
      "copylibfiles", po::value<BV>(&CopyLibFiles)->default_value(true, "1"),
      "Copy code generator library files")(
      "makefile",
      po::value<acceptmultiparam<EMakefile>>(&Makefile)->default_value(Makefile_None, "none"),
      "Automatically generate makefile Makefile.gen (none, gmake, nmake)")(
      "makefile-file",
      po::value<SV>(&MakefileFile)->default_value(SV("Makefile.gen"), "Makefile.gen"),
      "File name of makefile)")("recursion-limit",
                                po::value<IV>(&RecursionLimit)->default_value(10, "10"),
                                "Limit for recursive function calls")(
      "simulink", po::value<BV>(&Simulink)->default_value(false, "0"), "Activate simulink mode");

  optimization.add_options()("simplify", po::value<BV>(&Simplify)->default_value(true, "1"),
                             "Enable simplify pass")(
      "optimize-dce", po::value<BV>(&OptimizeDCE)->default_value(true, "1"),
      "Enable dead code elimination")("optimize-forif",
                                      po::value<BV>(&OptimizeForIf)->default_value(true, "1"),
                                      "Enable for/if optimization")(
      "optimize-forif-count", po::value<IV>(&OptimizeForIfCount)->default_value(-1, "-1"),
      "Maximum number of for/if optimizations")(
      "optimize-tmpvar1", po::value<BV>(&OptimizeTmpVar1)->default_value(true, "1"),
      "Enable temporary variable elimination")(
      "optimize-intconv", po::value<BV>(&OptimizeIntConv)->default_value(true, "1"),
      "Enable float to int conversion")("unroll-threshold",
                                        po::value<IV>(&UnrollThreshold)->default_value(25, "25"),
                                        "Threshold for various unroll operations");

  debug.add_options()("debug", po::value<IV>(&Debug)->default_value(0, "0"), "General debug level")(
      "debug-parse", po::value<BV>(&DebugParse)->default_value(false, "0"),
      "Enable debug for parser pass")(
      "debug-size", po::value<IV>(&DebugSize)->default_value(0, "0"), "Enable debug for size pass")(
      "debug-datatype", po::value<BV>(&DebugDataType)->default_value(false, "0"),
      "Enable debug for data type pass")(
      "debug-cout", po::value<BV>(&DebugCOut)->default_value(false, "0"),
      "Display C output at the end")("debug-cp", po::value<BV>(&DebugCP)->default_value(false, "0"),
                                     "Enable debug for const propagation pass")(
      "debug-scc", po::value<IV>(&DebugSCC)->default_value(0, "0"), "Enable debug for SCC pass")(
      "breakid", po::value<IV>(&BreakId)->default_value(0, "0"),
      "Debugging: Break at id")("breakassign", po::value<IV>(&BreakAssign)->default_value(0, "0"),
                                "Debugging: Break at id assignment")(
      "breakcp", po::value<IV>(&BreakCP)->default_value(0, "0"),
      "Debugging: Break at const propagation id")("breakdt",
                                                  po::value<IV>(&BreakDT)->default_value(0, "0"),
                                                  "Debugging: Break on data type change")(
      "breakscc", po::value<SV>(&BreakSCC)->default_value(SV(""), ""),
      "Debugging: Break at sparse conditional constant propagation")(
      "expecterr", po::value<IV>(&ExpectErr)->default_value(0, "0")->notifier([this](const IV &v) {
        // Also runs for the default, so a notify without "expecterr" sets the expected number to
        // 0.
        Notify_ExpectErr(v.Value);
      }),
      "Debugging: Expect error, warning or note number. Program exists with return code 0 if "
      "number appears.");

  hidden.add_options()("stats", po::value<SV>(&Stats), "Generate stats file (in json format)")(
      "includecfiles", po::value<BV>(&IncludeCFiles)->default_value(false, "0"),
      "Include all generated C files from main C file")(
      "gen-func-in-header", po::value<BV>(&GenFuncInHeader)->default_value(false, "0"),
      "Generate helper functions in header file")(
      "inout-pragmas", po::value<BV>(&InOutPragmas)->default_value(false, "0"),
      "Generate in/out pragmas for function parameters")(
      "varkill-pragmas", po::value<BV>(&VarKillPragmas)->default_value(true, "1"),
      "Generate variable kill pragmas")("matlaboutput",
                                        po::value<BV>(&MatlabOutput)->default_value(false, "0"),
                                        "Enable MATLAB console output")(
      "extract-vars", po::value<BV>(&ExtractVars)->default_value(false, "0"),
      "Extract and display global and local vars");
}

// Sets the keyword along with the language: "c99" gives "restrict", "gnu++98" gives
// "__restrict__". An unknown name ends the process here, in the middle of po::notify.
void SOptions::Notify_OutLanguageStr(const std::string &value) {
  if (!OutLanguage->set(value)) {
    std::cerr << "Error: Invalid output language specified" << std::endl;
    std::exit(1);
  }
  RestrictKeyword = OutLanguage->getRestrictKeyword();
}

// The expected number lives in the global error object rather than in the options, so it holds for
// the whole process and the last notify wins.
void SOptions::Notify_ExpectErr(int value) { QTVError::Error.ExpectedId = value; }

// Reads In, Lang and Decision, which are filled by po::notify. An explicit "matlab" or "scilab" is
// taken as it is, without a look at the file name.
void SOptions::check() {
  const std::string &lang = Lang.get();
  if (lang == "auto") {
    // The extension includes its dot and is the last one only: "dir/a.b.m" gives ".m". A name
    // without one gives an empty string.
    const std::string ext = std::filesystem::path(In).extension().string();
    const MatrixAST::ELanguage l = MatrixAST::ExtensionToLang(ext);
    if (l == MatrixAST::Language_Unknown) {
      std::cerr << "Error: Cannot detect language from file extension (" << ext << ")" << std::endl;
      std::exit(1);
    }
    InputLanguage = l;
  } else if (lang == "matlab") {
    InputLanguage = MatrixAST::Language_Matlab;
  } else if (lang == "scilab") {
    InputLanguage = MatrixAST::Language_Scilab;
  } else {
    std::cerr << "Error: Invalid language specified" << std::endl;
    std::exit(1);
  }

  for (const std::string &d : Decision) {
    // Splits at the first '=', so "NAME=1.5" stores 1.5 under "NAME". The value may not contain
    // the name's end again: anything after that first '=' belongs to the number.
    const size_t eq = d.find('=');
    if (d.empty() || eq == std::string::npos) {
      std::cerr << "Invalid decision string '" << d << "'" << std::endl;
      std::exit(1);
    }
    const std::string value = d.substr(eq + 1);
    // A name given twice keeps its last value. strtod reads the leading number and yields 0 when
    // there is none. Entries from an earlier call stay in the table.
    Decisions[d.substr(0, eq)] = std::strtod(value.c_str(), nullptr);
  }
}

void NotifyOptions(po::variables_map &vm, SOptions &options) {
  po::notify(vm);
  // The keyword that the output language chose stays unless the user named
  // one explicitly.
  auto it = vm.find("restrict-keyword");
  // po::notify goes through the map in name order, so "outlang" comes before "restrict-keyword"
  // and the default of the latter overwrites what the language notifier chose. With "gnu++98" the
  // field goes from "__restrict__" to "restrict" and is put back here. The end() case covers a map
  // that holds no such option.
  if (it == vm.end() || it->second.defaulted())
    options.RestrictKeyword = options.OutLanguage->getRestrictKeyword();
}

// An extra parser for Boost: a pair with an empty name tells it that the token is not handled here
// and goes through the normal rules. "--decision-foo=2" becomes "decision" with the value "foo=2",
// which check splits later.
std::pair<std::string, std::string> decision_extra_parser(const std::string &token) {
  static const std::string prefix = "--decision-";
  if (token.compare(0, prefix.size(), prefix) == 0)
    return {"decision", token.substr(prefix.size())};
  return {};
}

void OutputOptions(std::ostream &os, const po::options_description &desc, const std::string &type) {
  if (type != "init") {
    std::cerr << "Invalid output option type" << std::endl;
    std::exit(1);
  }
  // Boost formats a parameter with a default as "arg (=256)"; the group captures "256". The match
  // is greedy up to the last parenthesis, so a default that contains one is kept whole.
  static const std::regex defaultText("\\(=(.*)\\)");
  for (const auto &opt : desc.options()) {
    // Options that take no argument have no value to list.
    if (opt->semantic()->max_tokens() == 0)
      continue;
    const std::string param = opt->format_parameter();
    std::smatch m;
    if (std::regex_search(param, m, defaultText))
      os << opt->long_name() << "=" << m[1].str() << "\n";
  }
}

std::string GetBasePath() {
  // The path is joined but not normalised: "/opt/x/bin/linux/tool" gives "/opt/x/bin/linux/../..",
  // which names "/opt/x".
  return (std::filesystem::path(getexepath()).parent_path() / ".." / "..").string();
}

namespace {
std::string s_CommandLine;
} // namespace

// Starts at index 1 to leave out the program name. Call it before the text is wanted; until then
// QTV_GetCommandLine returns an empty string.
void QTV_SetCommandLine(int argc, const char *const *argv) {
  TQBStringVector<char> args;
  for (int i = 1; i < argc; ++i)
    args.push_back(TQBString<char>(argv[i]));
  TQBString<char> line = args.GetParameter(true, ' ');
  // The text goes into the comment head of generated files: it must never
  // close that comment.
  line.ReplaceStr("*/", "* /");
  s_CommandLine = std::move(line);
}

// Refers to the stored string itself, so a reference kept by a caller shows the text of a later
// QTV_SetCommandLine.
const std::string &QTV_GetCommandLine() { return s_CommandLine; }

// Built once, on the first call, and the same string from then on.
const std::string &QTV_GetIdString() {
  static const std::string banner = [] {
#ifdef ZQV_BUILD_STAMP
    std::string stamp = ZQV_BUILD_STAMP;
#else
    std::string stamp;
#endif
    // Without a stamp, the time at which this source was compiled takes its place, so the banner
    // then changes whenever it is recompiled.
    if (stamp.empty())
      stamp = __DATE__ " " __TIME__;
    return "Tolvane Code Generator (" + stamp + ")";
  }();
  return banner;
}
