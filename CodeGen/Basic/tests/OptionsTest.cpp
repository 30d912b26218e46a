/*
 * Drives the program options through the Boost parser and checks the values that reach the options
 * object. A test parses the command line first, then any config texts, and calls notify() last,
 * before it reads the fields. check() is a later step that works out the input language and the
 * decision map; its failures end the process, so they run as death tests. The last test covers the
 * command line kept as one joined text.
 */
#include "CodeGen/Basic/Options.h"

#include "CodeGen/Basic/Error.h"

#include <boost/program_options.hpp>
#include <gtest/gtest.h>

#include <sstream>

namespace po = boost::program_options;

namespace {

// The option set as the program entry builds it, without the entry's own
// options, parsed from one argument list.
struct SParsed {
  SOptions Options;
  po::options_description General{"General options"}, Output{"Output options"},
      Optimization{"Optimization options"}, Debug{"Debug options"}, Hidden{"Hidden options"};
  po::options_description Full;
  po::variables_map VM;

  SParsed() {
    // The last argument false includes the in and lang options; SourceLevelSetHasNoInOrLang covers
    // true, which leaves them out.
    Options.add_program_options(General, Output, Optimization, Debug, Hidden, false);
    Full.add(General).add(Output).add(Optimization).add(Debug).add(Hidden);
  }
  void parse(std::vector<std::string> args) {
    // The parser skips the first element of an argv array as the program name, so without this the
    // first real argument would be lost.
    args.insert(args.begin(), "zqv-codegen");
    // Holds pointers into args, so args must not change once this is filled.
    std::vector<const char *> argv;
    for (const auto &a : args)
      argv.push_back(a.c_str());
    po::positional_options_description pos;
    // One bare argument is taken as in; a second one is an error, as LibraryRejects checks with
    // "a.m" "b.m".
    pos.add("in", 1);
    po::store(po::command_line_parser((int)argv.size(), argv.data())
                  .options(Full)
                  .positional(pos)
                  .extra_parser(decision_extra_parser)
                  .run(),
              VM);
  }
  // May be called several times. A value stored by an earlier call to parse or parseConfig is not
  // replaced, so the order of calls sets the precedence.
  void parseConfig(const std::string &text) {
    std::istringstream in(text);
    po::store(po::parse_config_file(in, Full), VM);
  }
  void notify() { NotifyOptions(VM, Options); }
};

TEST(Options, EnumTextForms) {
  for (int i = 0; i < 4; ++i) {
    std::ostringstream os;
    os << (SOptions::EBigVarStorage)i;
    std::istringstream is(os.str());
    SOptions::EBigVarStorage back;
    is >> back;
    EXPECT_EQ(back, i);
  }
  const char *storage[] = {"stack", "heap", "static", "global"};
  for (int i = 0; i < 4; ++i) {
    std::ostringstream os;
    os << (SOptions::EBigVarStorage)i;
    EXPECT_EQ(os.str(), storage[i]);
  }
  std::istringstream gnumake("gnumake");
  SOptions::EMakefile mk;
  gnumake >> mk;
  EXPECT_EQ(mk, SOptions::Makefile_GMake);
  std::ostringstream os;
  os << mk;
  EXPECT_EQ(os.str(), "gmake");
  // Names are matched with their case: "heap" is a value, "Heap" is not.
  std::istringstream bad("Heap");
  SOptions::EBigVarStorage st;
  EXPECT_THROW(bad >> st, po::validation_error);
}

TEST(Options, DefaultsAfterNotify) {
  SParsed p;
  p.parse({"prog.m"});
  p.notify();
  const SOptions &o = p.Options;
  EXPECT_EQ(o.In, "prog.m");
  // Still the word as given; only check() turns auto into a language from the file extension.
  EXPECT_EQ(o.Lang.get(), "auto");
  EXPECT_EQ(o.CacheDir, "<out>/.");
  EXPECT_EQ(o.NoteLevel, 2);
  EXPECT_EQ(o.OutLanguage->Lang, 2); // c99
  EXPECT_TRUE(o.Simplify.get());
  EXPECT_EQ(o.OptimizeForIfCount, -1);
  EXPECT_EQ(o.BigVarStorage.get(), SOptions::BigVarStorage_Static);
  EXPECT_EQ(o.Makefile.get(), SOptions::Makefile_None);
  EXPECT_EQ(o.MakefileFile.get(), "Makefile.gen");
  EXPECT_EQ(o.RestrictKeyword.get(), "restrict");
  EXPECT_TRUE(o.VarKillPragmas.get());
}

TEST(Options, HelpShowsDefaultTexts) {
  SParsed p;
  std::ostringstream help;
  help << p.Full;
  const std::string h = help.str();
  // Defaults appear as a user would type them: the bool as 1, the storage as static and not as its
  // number.
  for (const char *s :
       {"--simplify arg (=1)", "--bigvar-storage arg (=static)", "--cachedir arg (=<out>/.)",
        "--optimize-forif-count arg (=-1)", "--outlang arg (=c99)", "--makefile arg (=none)",
        "Debug options:", "Hidden options:"}) {
    EXPECT_NE(h.find(s), std::string::npos) << s << "\n" << h;
  }
}

TEST(Options, LastOccurrenceWinsWithinOneSource) {
  SParsed p;
  // Repeating is allowed per option and is not a rule of the parser: LibraryRejects shows --outdir
  // given twice to be an error.
  p.parse({"--outlang=c90", "--outlang=c++11", "--note-level=1", "--note-level=4", "--simplify=0",
           "--simplify=true", "--makefile=nmake", "--makefile=gnumake", "a.m"});
  p.notify();
  EXPECT_EQ(p.Options.OutLanguage->Lang, 6);
  EXPECT_EQ(p.Options.NoteLevel, 4);
  EXPECT_TRUE(p.Options.Simplify.get());
  EXPECT_EQ(p.Options.Makefile.get(), SOptions::Makefile_GMake);

  SParsed c;
  c.parse({"a.m"});
  c.parseConfig("outlang=c90\noutlang=c++11\n");
  c.notify();
  EXPECT_EQ(c.Options.OutLanguage->Lang, 6);
}

TEST(Options, CommandLineBeatsConfigAndEarlierFileBeatsLater) {
  SParsed p;
  // The input file comes before --searchpath, which takes several values and would swallow a bare
  // name after it.
  p.parse({"a.m", "--outlang=c90", "--searchpath", "x"});
  p.parseConfig("outlang=c++11\nnote-level=3\nsearchpath=ignored\n");
  p.parseConfig("note-level=5\nwarning-level=0\n");
  p.notify();
  EXPECT_EQ(p.Options.OutLanguage->Lang, 1);
  // The first file set 3, so the 5 of the second is ignored. warning-level appears in the second
  // file alone and still gets through.
  EXPECT_EQ(p.Options.NoteLevel, 3);
  EXPECT_EQ(p.Options.WarningLevel, 0);
  // Lists are not merged across sources either: the config entry is dropped, not appended.
  EXPECT_EQ(p.Options.SearchPath, std::vector<std::string>{"x"});
}

TEST(Options, ListsAndDecisions) {
  SParsed p;
  // Both spellings of a decision land in one list in the order given. The second --searchpath has
  // no value and adds nothing, and the input must be named with --in because a bare name would
  // join the search path.
  p.parse({"--decision-foo=2.5", "--decision", "bar=1", "--searchpath", "a", "b", "--searchpath",
           "--in=z.m"});
  p.notify();
  EXPECT_EQ(p.Options.Decision, (std::vector<std::string>{"foo=2.5", "bar=1"}));
  EXPECT_EQ(p.Options.SearchPath, (std::vector<std::string>{"a", "b"}));
  // These skip the parser to reach the splitting in check(). The name may be empty, the number is
  // read as far as it goes (" 7x" gives 7, "abc" gives 0), and the later foo replaces 2.5.
  p.Options.Decision.push_back("=3");
  p.Options.Decision.push_back("baz=abc");
  p.Options.Decision.push_back("foo= 7x");
  p.Options.check();
  EXPECT_EQ(p.Options.Decisions.at("foo"), 7.0);
  EXPECT_EQ(p.Options.Decisions.at("bar"), 1.0);
  EXPECT_EQ(p.Options.Decisions.at(""), 3.0);
  EXPECT_EQ(p.Options.Decisions.at("baz"), 0.0);
  EXPECT_EQ(decision_extra_parser("--decision-x=1"),
            std::make_pair(std::string("decision"), std::string("x=1")));
  // A pair of empty strings tells the parser that the argument was not handled here; a single dash
  // is not enough.
  EXPECT_EQ(decision_extra_parser("-decision-x=1"), std::make_pair(std::string(), std::string()));
}

TEST(Options, LibraryRejects) {
  const std::vector<std::vector<std::string>> bad = {
      {"--bigvar-storage=Heap", "a.m"},    {"--simplify", "a.m"},
      {"--outdir=a", "--outdir=b", "a.m"}, {"--debug=abc", "a.m"},
      {"--simplify=maybe", "a.m"},         {"a.m", "b.m"},
      {"--no-such-option", "a.m"},         {"--makefile=GMAKE", "a.m"},
  };
  for (const auto &args : bad) {
    // A new set for each case, since values stored by one would carry over into the next.
    SParsed p;
    EXPECT_THROW(p.parse(args), po::error) << args[0];
  }
  SParsed missing;
  // Parsing succeeds without an input file; the required option is missed only at notify.
  missing.parse({"--debug=1"});
  EXPECT_THROW(missing.notify(), po::required_option);
  SParsed cfg;
  cfg.parse({"a.m"});
  EXPECT_THROW(cfg.parseConfig("nosuch=1\n"), po::error);
}

TEST(Options, RestrictKeywordFollowsLanguageUnlessGiven) {
  SParsed p;
  p.parse({"--outlang=gnu90", "a.m"});
  p.notify();
  EXPECT_EQ(p.Options.RestrictKeyword.get(), "__restrict__");

  SParsed q;
  q.parse({"--outlang=gnu90", "--restrict-keyword=__restrict", "a.m"});
  q.notify();
  EXPECT_EQ(q.Options.RestrictKeyword.get(), "__restrict");

  SParsed r;
  r.parse({"--outlang=c++11", "a.m"});
  r.notify();
  EXPECT_EQ(r.Options.RestrictKeyword.get(), "restrict");
}

TEST(Options, CopiesShareTheOutputLanguage) {
  SOptions a;
  SOptions b = a;
  EXPECT_EQ(a.OutLanguage, b.OutLanguage);
  // Copying the options copies the pointer and not the language behind it, so a change through b
  // is seen through a.
  b.Notify_OutLanguageStr("c11");
  EXPECT_EQ(a.OutLanguage->Lang, 3);
  EXPECT_EQ(a.OutLanguage->Lang, 3);
}

TEST(Options, ExpectErrNotifier) {
  SParsed p;
  p.parse({"--expecterr=53", "a.m"});
  p.notify();
  EXPECT_EQ(QTVError::Error.ExpectedId, 53);
  // ExpectedId is global state; left at 53 it would reach the tests that run later in this
  // process.
  QTVError::Error.ExpectedId = 0;
}

TEST(Options, SourceLevelSetHasNoInOrLang) {
  SOptions o;
  po::options_description one;
  // One description serves as all five groups, so a single lookup covers the whole set.
  o.add_program_options(one, one, one, one, one, true);
  EXPECT_EQ(one.find_nothrow("in", false), nullptr);
  EXPECT_EQ(one.find_nothrow("lang", false), nullptr);
  EXPECT_NE(one.find_nothrow("simplify", false), nullptr);
}

TEST(OptionsDeathTest, CheckFailures) {
  struct {
    const char *In;
    const char *Lang;
    const char *Decision;
    const char *Message;
  } cases[] = {
      {"prog.M", "auto", nullptr,
       "^Error: Cannot detect language from file extension \\(\\.M\\)\n$"},
      {"prog", "auto", nullptr, "^Error: Cannot detect language from file extension \\(\\)\n$"},
      {"prog.m", "Matlab", nullptr, "^Error: Invalid language specified\n$"},
      {"prog.m", "auto", "foo", "^Invalid decision string 'foo'\n$"},
      {"prog.m", "auto", "", "^Invalid decision string ''\n$"},
  };
  for (const auto &c : cases) {
    SOptions o;
    o.In = c.In;
    o.Lang = std::string(c.Lang);
    // A null Decision adds none, while "" adds an empty one, which is rejected because it has no
    // equals sign.
    if (c.Decision)
      o.Decision.push_back(c.Decision);
    // The call runs in a child process, so the exit does not end the test run. The anchors in the
    // message allow no other output on stderr.
    EXPECT_EXIT(o.check(), testing::ExitedWithCode(1), c.Message) << c.In;
  }
  SOptions ok;
  ok.In = "prog.m";
  // A named language wins over the extension: prog.m would be Matlab under auto.
  ok.Lang = std::string("scilab");
  ok.check();
  EXPECT_EQ(ok.InputLanguage, MatrixAST::Language_Scilab);
  ok.Lang = std::string("auto");
  ok.In = "a.slx_m";
  ok.check();
  EXPECT_EQ(ok.InputLanguage, MatrixAST::Language_Matlab);
  SOptions lang;
  EXPECT_EXIT(lang.Notify_OutLanguageStr("c17"), testing::ExitedWithCode(1),
              "^Error: Invalid output language specified\n$");
}

} // namespace

// The joined command line goes into the comment head of generated files.
TEST(Options, CommandLineNeverClosesAComment) {
  const char *argv[] = {"zqv-codegen", "--outdir=a*/b", "x*//y.m", "*/"};
  QTV_SetCommandLine(4, argv);
  const std::string &line = QTV_GetCommandLine();
  EXPECT_EQ(line.find("*/"), std::string::npos) << line;
  EXPECT_NE(line.find("--outdir=a* /b"), std::string::npos) << line;
  EXPECT_NE(line.find("x* //y.m"), std::string::npos) << line;
  const char *plain[] = {"zqv-codegen", "a b", "c.m"};
  QTV_SetCommandLine(3, plain);
  // The program name is dropped and an argument with a blank is quoted. The new line replaces the
  // earlier one.
  EXPECT_EQ(QTV_GetCommandLine(), "\"a b\" c.m");
  QTV_SetCommandLine(1, plain);
  EXPECT_EQ(QTV_GetCommandLine(), "");
}
