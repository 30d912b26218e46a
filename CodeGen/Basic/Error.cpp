/*
 * Keeps a registry of numbered diagnostic descriptions and turns raised diagnostics into console
 * text, report entries, counts and an exit status. Each description enters itself in the registry
 * while it is constructed, and Init checks the ids for duplicates once a run starts. A raised
 * message is either queued or filtered by level, printed with its position and source cut-out, and
 * counted; whatever is queued is printed after it. An error raised directly ends the run after the
 * summary, and an expected diagnostic ends it with status 0 as soon as it is shown. The object
 * needs Init for its options, while the report is optional.
 */
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/QTVPath.h"
#include "CodeGen/Basic/DiagnosticReport.h"
#include "qblib2/Misc/DollarVar.h"
#include "qblib2/Misc/OS.h"

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace QTVError {
namespace {

// Letter goes into the formatted id, Word into the message line and the error list, and Color is
// switched on before a message is printed.
struct STypeInfo {
  const char *Letter;
  const char *Word;
  OS::EConsoleColor Color;
};

// Indexed by the numeric value of EType, so the rows must stay in the order of that enum. The last
// row holds empty texts and serves every value of 3 or more in the two lookup functions below.
const STypeInfo TypeInfo[] = {
    {"E", "Error", (OS::EConsoleColor)9},
    {"W", "Warning", (OS::EConsoleColor)11},
    {"N", "Note", (OS::EConsoleColor)10},
    {"", "", (OS::EConsoleColor)16},
};
// Marks the end of coloured text. OutputFGColor compares against it to choose the closing tag in
// markup mode, so no row for a visible type may use this value.
const OS::EConsoleColor Color_Default = (OS::EConsoleColor)16;

// Built by the first description constructed, so it exists whatever order
// the static initialisers of the source files run in.
struct CDatabase {
  // Pointers to the descriptions in the order their constructors ran. Within one source file that
  // is the order of definition; between source files the language leaves it open, so code that
  // needs an order has to sort.
  std::vector<const CStaticInfo *> Infos;
  size_t Count = 0;
  bool Finished = false;
  // Highest id registered so far. FinishRegistry uses it to suggest a free number when two
  // descriptions collide.
  int32_t MaxId = 0;
};

CDatabase &Database() {
  static CDatabase db;
  return db;
}

// Works character by character into a new string, so the ampersands of entities already written
// are not escaped again. Both quote characters are covered because the result is also used inside
// a quoted attribute.
std::string htmlEscape(const std::string &s) {
  std::string out;
  for (char c : s) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

// Doubles the single quote, which is how MATLAB writes one inside a quoted text: don't becomes
// don''t. The double quote character is left alone.
std::string doubleQuotes(const std::string &s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '\'')
      out += '\'';
  }
  return out;
}

} // namespace

// The index is capped at 3, so a type beyond the three visible ones yields an empty text instead
// of reading past the table.
const char *GetTypeLetter(EType type) { return TypeInfo[std::min<int>(type, 3)].Letter; }
const char *GetTypeWord(EType type) { return TypeInfo[std::min<int>(type, 3)].Word; }

// The stored level is the declared one plus 1, so a declared 0 becomes 1 and a limit of 0 in the
// options hides even the lowest warnings and notes. The registry keeps the address of this object,
// so a description must have static lifetime.
CStaticInfo::CStaticInfo(EType type, int level, int id, const char *text)
    : Type(type), Id(id), Level(level + 1), Text(text) {
  // Fetched before the type test, so even a description of type None makes sure that the registry
  // exists.
  CDatabase &db = Database();
  if (Type == EType_None)
    return;
  // Tested after the None case has left, which is why the None description may carry id 0. Visible
  // descriptions need 1 or more because 0 means "nothing expected" in ExpectedId and "no error
  // yet" in ExitStatusValue.
  QTV_ASSERT(Id >= 1);
  db.Infos.push_back(this);
  db.Count = db.Infos.size();
  if (Id > db.MaxId)
    db.MaxId = Id;
}

// Pads the number to five digits after the type letter: a warning with id 7 gives W00007. The
// width holds for the next output only, so it has to come directly before the id; a longer number
// would not be cut.
std::string CStaticInfo::formatId() const {
  std::ostringstream os;
  os << GetTypeLetter(Type) << std::setw(5) << std::setfill('0') << Id;
  return os.str();
}

// Hands out the live registry, not a copy. Take a copy before sorting, as OutputErrorList does.
const std::vector<const CStaticInfo *> &GetRegisteredInfos() { return Database().Infos; }

// Must run after the static initialisers, since only descriptions registered by then are compared.
// Running it again for a further Init is harmless: it compares the same entries with a fresh map.
void FinishRegistry() {
  CDatabase &db = Database();
  db.Finished = true;
  std::map<int32_t, const CStaticInfo *> ids;
  for (const CStaticInfo *info : db.Infos) {
    auto it = ids.find(info->Id);
    if (it != ids.end()) {
      // The highest id plus 1 is free by definition, so it can be given to one of the two
      // colliding descriptions. With 116 as the highest id this prints 117.
      std::cerr << "NextId: " << db.MaxId + 1 << std::endl;
      std::cerr << "Id: " << info->Id << std::endl;
      std::cerr << "Text1: " << info->Text << std::endl;
      std::cerr << "Text2: " << it->second->Text << std::endl;
      QTV_ASSERT(false && "Error id already registered");
    }
    ids[info->Id] = info;
  }
}

int32_t BreakOnDebugCalls = 0;
void BreakOnDebug() { ++BreakOnDebugCalls; }

CError Error;

// Copies the output mode and the two levels, so later changes to the options do not reach them.
// The context itself is only pointed to and must outlive its use here. The report is not set by
// this call.
void CError::Init(CCompileContext &ctx) {
  Context = &ctx;
  const SOptions &o = ctx.getOptions();
  MarkupMode = o.MatlabOutput;
  WarningLevel = o.WarningLevel;
  NoteLevel = o.NoteLevel;
  FinishRegistry();
}

// Replaces the whole object by a default one, which drops counts, queue, expected id, context and
// report alike. The termination mode is carried across, so a caller that relies on the exception
// instead of a process exit keeps it for the next run. Init is needed again afterwards.
void CError::Reset() {
  const bool throwMode = ThrowOnTerminate;
  *this = CError();
  ThrowOnTerminate = throwMode;
}

// Entry point for all diagnostics. A deferred one is only queued: it is filtered, printed and
// counted when the queue is next emptied, and even a deferred error does not end the run by
// itself. A direct error does not return to the caller; it exits the process or throws
// STerminated.
void CError::Raise(const MatrixAST::CPos &pos, const CStaticInfo &info, const SAttr &attr,
                   bool deferred) {
  SInfo si{pos, &info, attr};
  if (deferred) {
    // The queue holds a pointer to the description, which is fine for static descriptions but not
    // for a temporary one.
    Deferred.push_back(std::move(si));
    return;
  }
  // Limited to errors and warnings, so notes get no chain of their own. The chain entries are
  // raised as deferred and leave this method before reaching this point, so the loop cannot
  // recurse.
  if (Report && (info.Type == EType_Error || info.Type == EType_Warning)) {
    // The chain of instantiations, innermost first.
    for (const auto &[callPos, cName] : Report->GetInstantiationChain(pos.Instance))
      Raise(callPos, ErrorInfo_InstantiatedBy, SAttr().add("func", cName), true);
  }
  // The message goes out first and the queue second, so the "instantiated here" notes follow the
  // message they explain. Entries queued earlier by other callers come out in the same pass, ahead
  // of those notes.
  RaiseIntern(std::cerr, si);
  PrintDeferred(std::cerr);
  // The summary comes before the report is written and the run ends. PrintStatus may already end
  // it with status 1 if another diagnostic was expected, in which case the lines below are not
  // reached.
  if (info.Type == EType_Error) {
    PrintStatus();
    if (Report)
      Report->Output();
    Terminate(ExitStatusValue);
  }
}

void CError::PrintDeferred(std::ostream &os) {
  // Printing may queue nothing new, but take the queue first all the same.
  std::vector<SInfo> queue;
  // Leaves the member empty before the first entry is printed. Printing can end the run by
  // exception when an entry is the expected one; the entries after it are then dropped and not
  // shown a second time.
  queue.swap(Deferred);
  for (const SInfo &si : queue)
    RaiseIntern(os, si);
}

// Starts from a copy of the description's text and fills in one attribute after another. The
// attribute names have to match the names after the dollar signs in the text. A null text counts
// as empty, since a std::string must not be built from a null pointer.
std::string CError::FormatMessage(const CStaticInfo &info, const SAttr &attr) {
  std::string text = info.Text ? info.Text : "";
  for (const auto &a : attr)
    DollarVar::ReplaceDollarKeyword(text, a.first, a.second);
  return text;
}

// Shows one diagnostic and does the bookkeeping for it. The filters come first, so a hidden
// warning or note is neither counted nor recorded in the report, and it cannot satisfy ExpectedId
// either. Errors have no level filter.
void CError::RaiseIntern(std::ostream &os, const SInfo &si) {
  const CStaticInfo &info = *si.Info;
  if (info.Type == EType_None)
    return;
  // Shown when the limit is at least the stored level. A warning declared with level 1 is stored
  // as 2, so a limit of 1 hides it and a limit of 2 shows it.
  if (info.Type == EType_Warning && WarningLevel < info.Level)
    return;
  if (info.Type == EType_Note && NoteLevel < info.Level)
    return;
  // Each diagnostic that gets here also raises exactly one of the three counters below, so this
  // stays equal to their sum.
  ++ShownCount;

  // Every switch to a colour needs the matching switch back to Color_Default further down; in
  // markup mode the pair forms the opening and the closing tag.
  OutputFGColor(os, TypeInfo[info.Type].Color);
  if (si.Pos.isKnown()) {
    OutputPos(os, si.Pos);
    os << ": ";
  }
  // Kept apart from the message because the report takes both separately. For the error with id 69
  // the printed line reads "E00069 Error: Cannot open file", preceded by the position if that is
  // known.
  const std::string idText = info.formatId() + " " + GetTypeWord(info.Type);
  const std::string message = FormatMessage(info, si.Attr);
  os << idText << ": " << message;
  OutputFGColor(os, Color_Default);
  os << "\n" << std::flush;

  if (Report) {
    OutputLine(os, si.Pos);
    Report->AddError(si.Pos, idText, message);
  }

  if (info.Type == EType_Error) {
    // Keeps the id of the first error as exit status, so later deferred errors do not replace it.
    // On POSIX systems a parent process sees only the low 8 bits of a status, which is a reason to
    // keep error ids below 256.
    if (ExitStatusValue == 0)
      ExitStatusValue = info.Id;
    ++ErrorCount;
  } else if (info.Type == EType_Warning) {
    ++WarningCount;
  } else {
    ++NoteCount;
  }

  if (ExpectedId != 0 && ExpectedId == info.Id) {
    // Met: a failure while writing what is left behind must end the run
    // with its own error, not with "not occured".
    ExpectedId = 0;
    // Without a context there are no options to ask, so the makefile step is left out while the
    // run still ends as expected.
    if (Context) {
      const SOptions::EMakefile kind = Context->getOptions().Makefile;
      if (kind != SOptions::Makefile_None)
        CreateDummyOutfiles(kind);
    }
    // The report is part of what an expected failure leaves behind.
    if (Report)
      Report->Output();
    // Status 0 applies even if the expected diagnostic is an error, and the summary of PrintStatus
    // is not printed on this path.
    Terminate(0);
  }
}

// Prints the summary and, if a diagnostic was expected but never shown, turns the run into a
// failure. It can therefore end the run, also when it is called for a successful build.
void CError::PrintStatus() {
  // Whatever is still queued is shown and counted before the summary.
  PrintDeferred(std::cerr);
  std::cerr << "\n" << std::flush;
  // The colour follows the worst outcome, with errors ahead of warnings. The values are those of
  // the rows in TypeInfo; notes alone keep the colour of a success.
  OS::EConsoleColor color = (OS::EConsoleColor)10;
  if (ErrorCount)
    color = (OS::EConsoleColor)9;
  else if (WarningCount)
    color = (OS::EConsoleColor)11;
  OutputFGColor(std::cerr, color);
  std::cerr << (ErrorCount ? "Build FAILED" : "Build succeeded") << " ... " << ErrorCount
            << " error(s), " << WarningCount << " warning(s), " << NoteCount << " note(s)";
  OutputFGColor(std::cerr, Color_Default);
  std::cerr << "\n" << std::flush;
  // RaiseIntern clears the id when the diagnostic is met, so a value other than 0 means that it
  // did not appear. Emptying the queue at the top matters here: a queued entry may still be the
  // expected one.
  if (ExpectedId != 0) {
    std::cerr << "Error: Expect error/warning/note " << ExpectedId << " not occured\n"
              << std::flush;
    if (Report)
      Report->Output();
    Terminate(1);
  }
}

void CError::OutputFGColor(std::ostream &os, OS::EConsoleColor color) const {
  // In markup mode the colour becomes part of the text and goes to the given stream. The console
  // is not touched, so the escape sequences cannot end up between the tags.
  if (MarkupMode) {
    if (color == Color_Default)
      os << "</font>";
    else
      os << "<font color=\"" << OS::GetConoleColorHTMLName(color) << "\">";
    return;
  }
  // Colour sequences go to standard output (and only to a terminal); keep
  // the order of the text on the diagnostic's stream.
  os.flush();
  OS::SetConsoleFGColor(color);
}

void CError::OutputPos(std::ostream &os, const MatrixAST::CPos &pos) const {
  // The position is formatted into a string first because markup mode has to escape it, while
  // plain mode prints the same text unchanged.
  std::ostringstream plain;
  plain << pos;
  if (!MarkupMode) {
    os << plain.str();
    return;
  }
  // The file name sits inside a quoted MATLAB text inside an HTML attribute.
  os << "<a href=\"matlab: ZQVCodegen_opentoline(''" << htmlEscape(doubleQuotes(pos.getFileName()))
     << "''," << pos.Begin.Line << ")\">" << htmlEscape(plain.str()) << "</a>";
}

void CError::OutputLine(std::ostream &os, const MatrixAST::CPos &pos) const {
  if (!Report)
    return;
  os << Report->FormatInFileCutout(pos, "  ", nullptr, nullptr) << std::flush;
}

// Writes one LaTeX macro per registered description, in ascending order of id. Macro names may
// contain letters only, so the id is spelled as a roman numeral: id 69 gives a name ending in
// LXIX, and its body starts with E00069.
void CError::OutputErrorList(std::ostream &out) const {
  // A copy, so that sorting leaves the registration order in the registry untouched.
  std::vector<const CStaticInfo *> infos = GetRegisteredInfos();
  std::stable_sort(infos.begin(), infos.end(),
                   [](const CStaticInfo *a, const CStaticInfo *b) { return a->Id < b->Id; });
  for (const CStaticInfo *info : infos) {
    out << "\\newcommand{\\ZQVERRn" << to_roman((unsigned)info->Id) << "}[0]{" << info->formatId()
        << " -- " << GetTypeWord(info->Type) << " -- " << EscapeLatexCode(info->Text);
    // The level printed is the stored one, which is the value the option needs for the message to
    // appear: a warning declared with 1 is listed as Warning Level 2.
    if (info->Type == EType_Warning)
      out << " (Warning Level " << info->Level << ")";
    else if (info->Type == EType_Note)
      out << " (Note Level " << info->Level << ")";
    out << "}\n";
  }
  out.flush();
}

void CError::CreateDummyOutfiles(SOptions::EMakefile kind) {
  if (!Context)
    return;
  std::ostringstream name;
  name << "Makefile_ExpectError." << kind;
  const std::string text = Context->readFile(EQTVDirectory::outputtemplate, name.str());
  // The expected diagnostic can come before the output folder is made.
  std::error_code ec;
  // The overload with an error code does not throw if the folder cannot be made. An existing
  // folder is no error.
  std::filesystem::create_directories(Context->getDirectory(EQTVDirectory::out), ec);
  Context->writeFile(EQTVDirectory::out, Context->getOptions().MakefileFile.get(), text);
}

// Does not return. The exception lets callers catch the status and go on in the same process;
// std::exit runs static destructors but does not unwind the stack, so local objects of the callers
// are not destroyed.
void CError::Terminate(int status) {
  std::cout.flush();
  std::cerr.flush();
  // A null argument flushes all open C output streams. std::exit would do that as well, but the
  // path that throws would not.
  std::fflush(nullptr);
  if (ThrowOnTerminate)
    throw STerminated{status};
  std::exit(status);
}

} // namespace QTVError

// One pass does both replacements: neither inserts the other's character.
std::string EscapeLatexCode(std::string s) {
  // Only the dollar sign and the underscore get a backslash, so $var becomes \$var. Other
  // characters with a meaning in LaTeX, such as % or #, pass through unchanged; description texts
  // have to do without them.
  std::string out;
  for (char c : s) {
    if (c == '$' || c == '_')
      out += '\\';
    out += c;
  }
  return out;
}

// Takes the largest value that still fits and repeats until nothing is left: 94 takes 90 (XC),
// then 4 (IV), giving XCIV. Zero gives an empty string, and from 4000 on the M is simply repeated.
std::string to_roman(unsigned n) {
  // Must stay in descending order, with the subtractive pairs between the plain letters. If 5 came
  // before 9, the number 9 would turn into VIIII.
  static const struct {
    unsigned Value;
    const char *Text;
  } table[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
               {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
  std::string s;
  for (const auto &e : table) {
    while (n >= e.Value) {
      s += e.Text;
      n -= e.Value;
    }
  }
  return s;
}

// The descriptions. Declared levels count from 0; the stored level is one
// higher. The constructor of the first one builds the registry.
const QTVError::CStaticInfo ErrorInfo_None(QTVError::EType_None, 0, 0, "");
// The names after the dollar signs are the keys a caller passes in its attributes, so renaming one
// here means changing the callers too. The same holds for the descriptions below.
const QTVError::CStaticInfo
    ErrorInfo_IncompatibleDataType(QTVError::EType_Error, 0, 1,
                                   "Incompatible data types '$dt1' and '$dt2'");
const QTVError::CStaticInfo
    ErrorInfo_DivScalar(QTVError::EType_Error, 0, 5,
                        "Matrix division: Cannot determine if right matrix is scalar");
const QTVError::CStaticInfo ErrorInfo_InvalidParamCount(
    QTVError::EType_Error, 0, 6,
    "function $funcname: Function with $paracount parameters not supported");
const QTVError::CStaticInfo
    ErrorInfo_MulConsCheck(QTVError::EType_Warning, 0, 7,
                           "Cannot check matrix multiplication consistency");
const QTVError::CStaticInfo ErrorInfo_MulInconsMatrix(QTVError::EType_Error, 0, 8,
                                                      "Inconsistent matrix multiplication");
const QTVError::CStaticInfo
    ErrorInfo_MulHypermatrix(QTVError::EType_Error, 0, 9,
                             "Matrix multiplication not defined for hypermatrices");
const QTVError::CStaticInfo ErrorInfo_TransHyper(QTVError::EType_Error, 0, 10,
                                                 "Transpose is not defined for hypermatrices");
const QTVError::CStaticInfo ErrorInfo_MulRef(QTVError::EType_Warning, 0, 13,
                                             "$object has multiple references.");
const QTVError::CStaticInfo ErrorInfo_VarFuncNotDef(QTVError::EType_Error, 0, 14,
                                                    "Variable or function '$var' is not defined.");
const QTVError::CStaticInfo ErrorInfo_UnknownConstant(QTVError::EType_Error, 0, 15,
                                                      "Unknown constant '$name'");
const QTVError::CStaticInfo ErrorInfo_InvalidLValue(QTVError::EType_Error, 0, 16,
                                                    "Invalid lvalue element");
const QTVError::CStaticInfo
    ErrorInfo_MultiLValue(QTVError::EType_Error, 0, 18,
                          "Multiple values on the left side of the assignment is not supported.");
// Declared level 2 is stored as 3, so this note needs a note level of 3 or more.
const QTVError::CStaticInfo
    ErrorInfo_VarFixedSize(QTVError::EType_Note, 2, 21,
                           "Setting variable access to fixed size for variable: '$var'.");
const QTVError::CStaticInfo
    ErrorInfo_VarDimMismatch(QTVError::EType_Error, 0, 22,
                             "Variable $var: Cannot assign different number of dimensions.");
const QTVError::CStaticInfo ErrorInfo_MatrixOpScalar(
    QTVError::EType_Warning, 0, 24,
    "Matrix operator $op: Cannot determine if left or right matrix is scalar");
const QTVError::CStaticInfo
    ErrorInfo_ParamConst(QTVError::EType_Error, 0, 27,
                         "$funcname function: Expecting parameter $paramno to be constant");
const QTVError::CStaticInfo
    ErrorInfo_ParamInvalid(QTVError::EType_Error, 0, 28,
                           "$funcname function: Invalid parameter $paramno");
const QTVError::CStaticInfo ErrorInfo_InvalidChar(QTVError::EType_Error, 0, 29,
                                                  "Lexer error: Invalid character '$char'");
const QTVError::CStaticInfo ErrorInfo_GlobalTwice(QTVError::EType_Error, 0, 30,
                                                  "Variable '$var' is already global.");
const QTVError::CStaticInfo
    ErrorInfo_GlobalAmbiguous(QTVError::EType_Error, 0, 31,
                              "Global state of variable '$var' is ambiguous.");
const QTVError::CStaticInfo
    ErrorInfo_VarSize(QTVError::EType_Note, 2, 32,
                      "Setting variable access to interval/constant size for variable: '$var'.");
const QTVError::CStaticInfo ErrorInfo_DiffDataType(
    QTVError::EType_Error, 0, 35,
    "Different data types for variable '$var' (previous '$dt1' vs. calculated '$dt2')");
const QTVError::CStaticInfo
    ErrorInfo_BreakContinueOutsideLoop(QTVError::EType_Error, 0, 36,
                                       "break/continue statement only possible within a loop");
const QTVError::CStaticInfo ErrorInfo_UnexpetedEnd(QTVError::EType_Error, 0, 39,
                                                   "Syntax: Unexpected end or $");
const QTVError::CStaticInfo
    ErrorInfo_ParamVar(QTVError::EType_Error, 0, 41,
                       "$funcname function: Expecting parameter $paramno to be a variable");
const QTVError::CStaticInfo
    ErrorInfo_ParamStr(QTVError::EType_Error, 0, 42,
                       "$funcname function: Expecting parameter $paramno to be a string");
const QTVError::CStaticInfo ErrorInfo_InvalidParamOutCount(
    QTVError::EType_Error, 0, 43,
    "Number of output parameters does not match to function declaration");
const QTVError::CStaticInfo ErrorInfo_InvalidParamInCount(
    QTVError::EType_Error, 0, 44,
    "Number of input parameters does not match to function declaration");
const QTVError::CStaticInfo ErrorInfo_BinScalar(
    QTVError::EType_Warning, 0, 45,
    "Operator $op: Cannot determine if left or right element could be scalar ... assuming not");
const QTVError::CStaticInfo
    ErrorInfo_NoteDebug(QTVError::EType_Note, 0, 46,
                        "Program is built in debug mode ... performance could be slow!");
const QTVError::CStaticInfo
    ErrorInfo_ParamSize(QTVError::EType_Error, 0, 47,
                        "$funcname function: Expecting parameter $paramno to be a constant range");
const QTVError::CStaticInfo
    ErrorInfo_ArrayAccessEqual(QTVError::EType_Error, 0, 48,
                               "Array access must match the number of dimensions of the variable.");
const QTVError::CStaticInfo
    ErrorInfo_FuncDeprecated(QTVError::EType_Warning, 0, 49,
                             "$funcname function: Function call is deprecated");
// Stored as level 2, unlike most warnings here, so it stays hidden at warning level 1.
const QTVError::CStaticInfo ErrorInfo_VarUnused(QTVError::EType_Warning, 1, 53,
                                                "Variable $var not used.");
const QTVError::CStaticInfo ErrorInfo_VarReadWrite(
    QTVError::EType_Warning, 0, 54,
    "Reading and writing the same variable in one statement could result in wrong behavior");
const QTVError::CStaticInfo ErrorInfo_FuncAlreadyDeclared(QTVError::EType_Error, 0, 55,
                                                          "Function $funcname already declared");
const QTVError::CStaticInfo ErrorInfo_AssignLeftDimScalar(
    QTVError::EType_Warning, 0, 58,
    "Assign: Cannot detect if subscript $dim of the left expression is scalar, assuming not");
const QTVError::CStaticInfo ErrorInfo_AssignRightDimScalar(
    QTVError::EType_Warning, 0, 59,
    "Assign: Cannot detect if subscript $dim of the right expression is scalar, assuming not");
const QTVError::CStaticInfo
    ErrorInfo_AssignDimCheck(QTVError::EType_Warning, 0, 60,
                             "Assign: Cannot decide if the size of subscript $dimr of the right "
                             "expression and subscript $diml of the left expression match");
const QTVError::CStaticInfo
    ErrorInfo_AssignDimNotEqual(QTVError::EType_Error, 0, 61,
                                "Assign: Size of subscript $dimr of the right expression and "
                                "subscript $diml of the left expression do not match");
const QTVError::CStaticInfo
    ErrorInfo_AssignDimNoMatch(QTVError::EType_Error, 0, 62,
                               "Assign: Number of nonscalar subscripts do not match");
const QTVError::CStaticInfo ErrorInfo_DataTypeInfo(QTVError::EType_Note, 0, 63,
                                                   "Variable '$var' has data type '$dt'");
const QTVError::CStaticInfo
    ErrorInfo_ParamDataType(QTVError::EType_Error, 0, 64,
                            "$funcname function: Expecting parameter $paramno to be a data type");
const QTVError::CStaticInfo ErrorInfo_InvalidProfileData(QTVError::EType_Warning, 0, 65,
                                                         "Profile data not found or invalid");
const QTVError::CStaticInfo ErrorInfo_StmtOutsideFunc(
    QTVError::EType_Warning, 0, 67,
    "MATLAB forbids statements outside any function (if another function exists)");
const QTVError::CStaticInfo ErrorInfo_Syntax(QTVError::EType_Error, 0, 68, "Syntax: $err");
const QTVError::CStaticInfo ErrorInfo_FileNotFound(QTVError::EType_Error, 0, 69,
                                                   "Cannot open file");
const QTVError::CStaticInfo ErrorInfo_ParamDataTypeStr(
    QTVError::EType_Error, 0, 70,
    "$funcname function: Expecting parameter $paramno to be a data type string, e.g. 'uint32'");
const QTVError::CStaticInfo
    ErrorInfo_FuncAssignComplexity(QTVError::EType_Error, 0, 71,
                                   "Cannot change variable complexity after first assignment.");
const QTVError::CStaticInfo ErrorInfo_ExpectingScalar(QTVError::EType_Error, 0, 73,
                                                      "Expecting scalar operand");
const QTVError::CStaticInfo
    ErrorInfo_SameResult(QTVError::EType_Error, 0, 74,
                         "It is not supported to output multiple results to the same variable.");
const QTVError::CStaticInfo
    ErrorInfo_FPCpp(QTVError::EType_Error, 0, 75,
                    "Using fixed-point data types requires C++ as output language");
const QTVError::CStaticInfo
    ErrorInfo_Recursion(QTVError::EType_Error, 0, 76,
                        "Reached maximum limit of recursive function calls [--recursion-limit]");
const QTVError::CStaticInfo ErrorInfo_SizeSideEffects(
    QTVError::EType_Error, 0, 77,
    "Size calculation formula has side effects. Please insert a temporary variable.");
const QTVError::CStaticInfo ErrorInfo_InvalidFuncCall(QTVError::EType_Error, 0, 78,
                                                      "Invalid function call");
const QTVError::CStaticInfo
    ErrorInfo_MainParam(QTVError::EType_Error, 0, 79,
                        "Input and output parameters of main function are not supported.");
const QTVError::CStaticInfo
    ErrorInfo_BinNumDimMismatch(QTVError::EType_Error, 0, 80,
                                "Operator $op: Number of dimension mismatch");
const QTVError::CStaticInfo ErrorInfo_BinDimMismatch(QTVError::EType_Error, 0, 82,
                                                     "Operator $op: Dimension $dim mismatch");
const QTVError::CStaticInfo
    ErrorInfo_BinDimMismatchWarn(QTVError::EType_Warning, 0, 83,
                                 "Operator $op: Cannot detect if dimension $dim match");
const QTVError::CStaticInfo
    ErrorInfo_ForLoopVar(QTVError::EType_Error, 0, 84,
                         "for loop: Index variable '$var' may not be used within value range. "
                         "Please rename index variable.");
const QTVError::CStaticInfo ErrorInfo_AssertNotConst(QTVError::EType_Error, 0, 85,
                                                     "Value of static assertion is not constant");
const QTVError::CStaticInfo
    ErrorInfo_LibSideEffects(QTVError::EType_Warning, 0, 86,
                             "Calling multiple side effect library functions (i.e. rand) in one "
                             "statement could result in wrong behavior.");
const QTVError::CStaticInfo ErrorInfo_DecisionNotUsed(QTVError::EType_Error, 0, 89,
                                                      "Decision '$name' set but not used.");
const QTVError::CStaticInfo ErrorInfo_StructCopy(QTVError::EType_Error, 0, 90,
                                                 "Structs copy construct not supported");
const QTVError::CStaticInfo ErrorInfo_FuncMissingInFile(QTVError::EType_Error, 0, 92,
                                                        "Function $funcname missing in file");
const QTVError::CStaticInfo ErrorInfo_Permute(QTVError::EType_Error, 0, 93,
                                              "Function permute: Invalid permutation");
const QTVError::CStaticInfo ErrorInfo_Assert(QTVError::EType_Error, 0, 96,
                                             "Static assertion failed");
const QTVError::CStaticInfo ErrorInfo_SeeReport(QTVError::EType_Note, 0, 97,
                                                "Analyze mouse over information for more details");
const QTVError::CStaticInfo ErrorInfo_WorstCase(QTVError::EType_Warning, 0, 99,
                                                "Cannot determine worst-case trip count");
const QTVError::CStaticInfo ErrorInfo_MissingWorstCase(QTVError::EType_Error, 0, 100,
                                                       "Worst-case information missing");
const QTVError::CStaticInfo ErrorInfo_NotEnoughInParam(QTVError::EType_Error, 0, 101,
                                                       "Not enough input parameters");
const QTVError::CStaticInfo ErrorInfo_ArrayAccessLogical(QTVError::EType_Error, 0, 102,
                                                         "Logical indexing not supported.");
const QTVError::CStaticInfo
    ErrorInfo_PreExecutionLimit(QTVError::EType_Note, 0, 103,
                                "Pre Execution: Iteration limit ($limit) exceeded");
// The declared level has no effect on whether this is shown, since errors are not filtered by
// level.
const QTVError::CStaticInfo ErrorInfo_CommandFailed(QTVError::EType_Error, 1, 104,
                                                    "Command failed: $cmd");
const QTVError::CStaticInfo ErrorInfo_ExpSizeNote(QTVError::EType_Note, 0, 105,
                                                  "Size of expression is $size.");
// Raised by CError::Raise for each call in the instantiation chain, with the key func. As a note
// of stored level 1 it disappears when the note level is 0.
const QTVError::CStaticInfo ErrorInfo_InstantiatedBy(QTVError::EType_Note, 0, 106,
                                                     "Function $func instantiated here");
const QTVError::CStaticInfo ErrorInfo_FuncNotDef(QTVError::EType_Error, 0, 107,
                                                 "Function '$func' is not defined.");
const QTVError::CStaticInfo ErrorInfo_FileCannotWrite(QTVError::EType_Error, 0, 108,
                                                      "Cannot write file");
const QTVError::CStaticInfo ErrorInfo_DirNotFound(QTVError::EType_Error, 0, 109,
                                                  "Cannot find directory");
const QTVError::CStaticInfo ErrorInfo_MatlabCoderDataType(
    QTVError::EType_Error, 0, 110,
    "MATLAB Coder data type mismatch for parameter $param: $dt1 (Matlab) != $dt2 (qTV)");
const QTVError::CStaticInfo
    ErrorInfo_VarStructNameAlreadySet(QTVError::EType_Warning, 0, 111,
                                      "Variable $var: Struct name already set");
const QTVError::CStaticInfo ErrorInfo_VarStructNameMultipleUse(QTVError::EType_Error, 0, 112,
                                                               "Struct name used multiple times");
const QTVError::CStaticInfo ErrorInfo_MatlabCoderFailure(
    QTVError::EType_Error, 0, 113,
    "MATLAB Coder subprocess failed to generate code for function $functionName.");
const QTVError::CStaticInfo ErrorInfo_CellNotSupported(QTVError::EType_Error, 0, 114,
                                                       "Cell arrays are not supported");
const QTVError::CStaticInfo ErrorInfo_NotSupportedYet(QTVError::EType_Error, 0, 115,
                                                      "$construct is not supported yet");
// A new description needs an id that is used nowhere else. Gaps in the numbering are allowed, but
// changing an existing id also changes the exit status of an error and the number an expected
// diagnostic is matched against.
const QTVError::CStaticInfo
    ErrorInfo_IndexExceedsBounds(QTVError::EType_Error, 0, 116,
                                 "Index in position $dim exceeds the bounds of variable '$var'.");

namespace CalcFormat {
// The namespace separates only the C++ names. The ids share one number range with the descriptions
// above, so 12 here must not be used there.
const QTVError::CStaticInfo
    ErrorInfo_FirstNonSingleton(QTVError::EType_Error, 0, 12,
                                "Cannot detect first non-singleton dimension");
const QTVError::CStaticInfo ErrorInfo_ArrayAccessDimEqual1(
    QTVError::EType_Warning, 0, 19,
    "Array access: Cannot detect if dimension $dim is 1, assuming not");
const QTVError::CStaticInfo ErrorInfo_InferShape(QTVError::EType_Error, 0, 20,
                                                 "Could not infer shape.");
const QTVError::CStaticInfo ErrorInfo_DimInconsistent(QTVError::EType_Error, 0, 66,
                                                      "Dimensions are not consistent.");
const QTVError::CStaticInfo
    ErrorInfo_SingleSingleton(QTVError::EType_Warning, 0, 87,
                              "Cannot detect if exactly one dimension is singleton, assuming not");
const QTVError::CStaticInfo
    ErrorInfo_WarnDetectSingleton(QTVError::EType_Warning, 0, 94,
                                  "Cannot detect if dimension $dim is singleton, assuming not");
const QTVError::CStaticInfo ErrorInfo_InferDataType(QTVError::EType_Error, 0, 95,
                                                    "Could not infer data type.");
} // namespace CalcFormat
