// Report data of one compile run: what the passes record while they run
// (input and output files, functions and their instances, variables,
// lattice results, side effects, custom mappings, pseudo lines, generated
// helpers and diagnostics), the text queries on it, and the position map
// written from it.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CodeGen/Basic/DiagnosticReport.h"
#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Basic/MatrixParserToken.h"
#include "CodeGen/Basic/QTVPath.h"
#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/Report/KeyedRecords.h"
#include "CodeGen/Report/ReportContent.h"
#include "CodeGen/Report/ScriptVariable.h"
#include "CodeGen/Report/TextArena.h"
#include "CodeGen/Types/DataType.h"
#include "CodeGen/Types/Token.h"
#include "qblib2/Types/QBAnyVar.h"

class CCompileContext;
class CHTMLWriter;

// The spans of one annotated code block, consumed while it is printed.
// A block has a span or two per token: the entries lie in flat vectors,
// the class texts in one arena.
struct SFileContentAnnotate {
  struct SStart {
    MatrixAST::SLineCol Pos;
    uint32_t Off = 0, Len = 0; // the class in Classes, or its piece in Shared
    bool Done = false;
    bool InShared = false;
    // The class's own text needs no escape in the attribute (its maker
    // vouched for it); a prefix is checked once by the printer.
    bool Plain = false;
    uint8_t Prefix = 0; // 1 + its index in Prefixes, 0 for none
  };
  struct SEnd {
    MatrixAST::SLineCol Pos;
    bool Done = false;
  };
  // By position once sorted; the starts at one position in order added.
  std::vector<SStart> Starts;
  std::vector<SEnd> Ends;
  std::string Classes;
  // Classes made of a prefix and a piece of a text that outlives the
  // printing (the selectors of a page's tokens), which is not copied.
  std::vector<std::string> Prefixes;
  const std::string *Shared = nullptr;
  // Every piece of Shared is plain (selectors made of letters, digits and
  // '_'), as SStart::Plain.
  bool SharedPlain = false;

  // A span opening at p whose class is the parts joined; plain as
  // SStart::Plain.
  void addStart(const MatrixAST::SLineCol &p, std::initializer_list<std::string_view> parts,
                bool plain = false);
  // One whose class is Prefixes[prefix] and the piece of Shared at off.
  void addStart(const MatrixAST::SLineCol &p, uint8_t prefix, size_t off, size_t len);
  // One whose class is Prefixes[prefix] and the piece of Classes at off,
  // which the caller appended once for all the spans that show it; plain
  // as SStart::Plain.
  void addStartInClasses(const MatrixAST::SLineCol &p, uint8_t prefix, size_t off, size_t len,
                         bool plain);
  void addEnd(const MatrixAST::SLineCol &p);
  // Sorts what was added out of order; the printer calls it.
  void sort();
  // The class as its prefix and the rest.
  std::pair<std::string_view, std::string_view> classOf(const SStart &s) const {
    return {s.Prefix ? std::string_view(Prefixes[s.Prefix - 1u]) : std::string_view(),
            std::string_view(s.InShared ? *Shared : Classes).substr(s.Off, s.Len)};
  }
  // The entries not printed yet.
  size_t pendingStarts() const;
  size_t pendingEnds() const;

private:
  void addPiece(const MatrixAST::SLineCol &p, uint8_t prefix, size_t off, size_t len, bool inShared,
                bool plain);

  bool m_Sorted = true;
};

namespace MatrixAST {
class CFunction;
class CVariable;
} // namespace MatrixAST

class CReport : public IDiagnosticReport {
public:
  using SLineCol = MatrixAST::SLineCol;
  // Line index (line number - 1) and sub-index -> text without line feed.
  using content_t = CReportContent;
  using tokens_t = std::map<SLineCol, SMatrixParserToken>;
  // The scanner's tokens of a file in the order of their starts, one per
  // start: a parse hands its records over without a copy or a node per
  // token.
  using token_list_t = std::deque<SMatrixParserToken>;

  // A region of the source that a mapping annotation marked.
  struct SMappingInfo {
    MatrixAST::CPos Pos;
    std::string File;
    std::string Map;
  };

  struct SInFile {
    SInFile();
    // Tokens refers to the record's own block.
    SInFile(const SInFile &) = delete;
    SInFile &operator=(const SInFile &) = delete;

    uint64_t Id = 0;
    std::string Name;
    std::filesystem::path Path;
    content_t Content;
    // The scanner's tokens by their start, in a block that the instances
    // of the file's functions share; it outlives a record replaced by a
    // second file of the same name.
    std::shared_ptr<token_list_t> TokenBlock;
    token_list_t &Tokens;
    // Filed once per instance of the file's functions.
    TKeyedRecords<STokenPos, MatrixAST::ESideEffects> SideEffects;
    // Start of a variable use -> start of the definition reaching it.
    TKeyedRecords<SLineCol, SLineCol> PhiDep;
    // By the start of the mapped extent; always holds an entry at {0, 0, 0}
    // without a file, so every lookup finds a predecessor.
    std::map<SLineCol, SMappingInfo> CustomMapping;

    // The mapping that starts last at or before pos, when it encloses pos
    // and names the very file string pos names; null otherwise.
    const SMappingInfo *getCustomMapping(const MatrixAST::CPos &pos) const;
  };

  // One generated file: its text and the tree it was written from, with
  // the output positions set.
  struct SOutFile {
    std::filesystem::path Path;
    content_t Content;
    std::shared_ptr<SOutToken> Token;
  };

  struct SInstFunc;

  struct SAvailFunc {
    MatrixAST::CPos Pos;
    std::vector<MatrixAST::CPos> Ranges;
    std::string Name;
    std::weak_ptr<SInFile> InFile;
    std::list<std::weak_ptr<SInstFunc>> Instances;
  };

  // The lattice result of one expression, as the propagation recorded it:
  // the record its tokens show on the page, kept as that record's JSON
  // text in the form the page's script holds it (one text, written as it
  // is however often the page is, without a scan), and the states that
  // choose the page's vectors.
  struct SSCCInfo {
    int Id = 0;
    // Empty until setRecord: the page then shows Id and empty texts. The
    // text lies in an arena that lives as long as the record (the
    // report's SCCTexts): a record per expression, each made once.
    std::string_view Record;
    int ConstValState = 0;
    int ConstSizeState = 0;
    int ValRangeState = 0; // finite bounds: 0, 1 or 2
    int ModuloState = 0;   // 2 integer modulo, 1 other finite, 0 none

    // Record from Id and the texts of the value, data type, expression
    // class, value range, size and debug notes (left out when empty),
    // made in texts.
    void setRecord(CTextArena &texts, std::string_view val, std::string_view dt,
                   std::string_view cls, std::string_view valRange, std::string_view size,
                   std::string_view debug);
    // The text setRecord makes, appended to out.
    static void appendRecord(std::string &out, int id, std::string_view val, std::string_view dt,
                             std::string_view cls, std::string_view valRange, std::string_view size,
                             std::string_view debug);
    // The same text from the fields' quoted forms of appendQuoted (debug
    // empty to leave it out), laid out in its place: a record per expression.
    void setQuotedRecord(CTextArena &texts, std::string_view val, std::string_view dt,
                         std::string_view cls, std::string_view valRange, std::string_view size,
                         std::string_view debug);
    // setQuotedRecord's text up to the quoted debug notes, which the caller
    // writes at the place returned, in at most debugRoom bytes, and ends
    // with finishQuotedRecord: notes made in place are not copied.
    char *startQuotedRecord(CTextArena &texts, std::string_view val, std::string_view dt,
                            std::string_view cls, std::string_view valRange, std::string_view size,
                            size_t debugRoom);
    // The record's end after its notes, which end at end.
    void finishQuotedRecord(CTextArena &texts, char *end);
    // The quoted JSON form of a text in the script's form, appended to out.
    static void appendQuoted(std::string &out, std::string_view text);
    // Literal texts: the pages name a vector by them for every token.
    std::string_view formatConstVal() const;
    std::string_view formatConstValRange() const;
    std::string_view formatConstModulo() const;
  };

  // The records of one instance by source extent, in one vector: the
  // propagation files one per expression, about in order, and the pages
  // read them all in order. Filed out of order or twice, they are sorted
  // on the next read, the last record of an extent kept.
  using CSCCRecords = TKeyedRecords<STokenPos, SSCCInfo>;

  struct SInstFunc {
    int Id = 0;
    std::string CName;
    std::weak_ptr<SAvailFunc> AvailFunc;
    MatrixAST::CPos Pos;
    std::weak_ptr<SInstFunc> Caller;
    std::string OutFile;
    CSCCRecords SCCInfo;
    bool Instantiated = false;
    // The input file's lines (a shared copy) plus the pseudo lines.
    content_t Content;
    // The input file's tokens, shared with its record, and the tokens this
    // instance added (pseudo lines); an added token replaces the file's
    // token of the same start.
    std::shared_ptr<const token_list_t> FileTokens;
    tokens_t Tokens;
    // Cache of the class names of positions in the annotated view, looked
    // up several times for each token.
    struct SPosHash {
      size_t operator()(const SLineCol &p) const {
        return size_t(p.Line * 0x9E3779B97F4A7C15ull ^ (uint64_t(uint32_t(p.Col)) << 7) ^
                      (uint64_t(uint32_t(p.LineSubIdx)) << 40));
      }
    };
    std::unordered_map<SLineCol, std::string, SPosHash> PosClass;
    // A token as the instance's section shows it: its selector (its class
    // after a dot) lies in a text beside, the rest is what the section puts
    // on it. One per token of the largest instance: kept small.
    struct SShownToken {
      SLineCol Start;
      uint32_t Off = 0;
      uint32_t SCC = 0; // 1 + the index of its record in SCCInfo, 0 for none
      int32_t Effect = -1;
      uint8_t Len = 0;
      bool Comment = false;
    };
    // The text inside the instance's code block as a page showed it, and
    // what it was made of: the pages are written after the propagation and
    // again at the end, and the block (megabytes for a long script) stays
    // the same unless a pseudo line is added, which drops it. A block made
    // is kept for the next write only.
    struct SShownBlock {
      bool Set = false;
      const SAvailFunc *Avail = nullptr;
      const token_list_t *FileTokens = nullptr;
      size_t FileTokenCount = 0;
      size_t AddedTokens = 0;
      std::vector<std::string> Text; // in the pieces it was written in
      // The tokens' selectors, one after another, and the tokens as they
      // were before the section put anything on them, Off counted from
      // the start of Selectors: the same for as long as the block.
      std::string Selectors;
      std::vector<SShownToken> Tokens;
    };
    SShownBlock ShownBlock;
    // Whether ShownBlock holds this instance's block as shown from avail.
    bool hasShownBlock(const SAvailFunc *avail) const;

    std::string formatCallStack() const;
    // Calls fn(start, token) for every token, the file's and the added
    // ones, in the order of their starts.
    template <class Fn> void forEachToken(Fn &&fn) const;
    size_t tokenCount() const;
    // The starts of this instance's tokens that extent p covers, comments
    // left out; none unless a token starts exactly at p's start.
    std::vector<SLineCol> getTokenFromPos(const STokenPos &p) const;
  };

  struct SError {
    MatrixAST::CPos Pos;
    std::string Kind;
    std::string Message;
  };

  // One Matrix-level or C-level variable as the report shows it.
  struct SVariable {
    std::weak_ptr<SInstFunc> InstFunc;
    std::string Func;
    std::string Name;
    std::string Format;
    std::string CType;
    std::string MatrixType;
    bool Fixed = false;
    uint64_t Uses = 0;
    uint64_t Defs = 0;
    uint64_t Memory = 0;
    std::string ValRange;
    bool IsParameter = false;
    // The linked variables of the other level (filled by Process).
    std::vector<std::weak_ptr<SVariable>> Reference;
  };

  struct SGeneratedFunc {
    CDataType ReturnType;
    std::vector<CDataType> ParamTypes;
  };

  using variables_t = std::map<int, std::shared_ptr<SVariable>>;

  // What the page writers hand down: which page is written and where
  // every instance's section lies.
  struct SXMLOutput {
    std::string CurrentPage;
    std::string MainPage;
    std::map<const SInstFunc *, std::string> PageOfInstance;
    // The propagation's variables of this page are those the write before
    // made: the sections leave them alone.
    bool KeptScripts = false;
  };

  explicit CReport(CCompileContext *context) : m_Context(context) {}

  static void SetContentFromString(content_t &content, const std::string &text);

  // ---- collection ----
  // Registers the text of a source file under its name; a second file of
  // one name replaces the first.
  void AddInFile(const std::string &name, const std::filesystem::path &filePath,
                 const std::string &text);
  // The same with the scanner's tokens, which colour the shown source.
  // `oneEachInOrder`: they come one per start, in the order of their starts
  // already; otherwise they are put in order and of two at one start the
  // later stays.
  void AddInFile(const std::string &name, const std::filesystem::path &filePath,
                 const std::string &text, token_list_t tokens, bool oneEachInOrder = false);
  // Registers a written file under the text form of its typed path.
  void AddOutFile(const CQTVPath &typedPath, const std::filesystem::path &filePath,
                  const std::string &text, std::shared_ptr<SOutToken> tree);
  void AddAvailFunc(const std::shared_ptr<MatrixAST::CFunction> &f);
  void AddInstFunc(const std::shared_ptr<MatrixAST::CFunction> &f, const MatrixAST::CPos &pos,
                   const std::shared_ptr<MatrixAST::CFunction> &caller);
  void DuplicateInstFunc(const std::shared_ptr<MatrixAST::CFunction> &oldFunc,
                         const std::shared_ptr<MatrixAST::CFunction> &newFunc);
  // The final C name and output file of an instance that survived.
  void UpdateInstFunc(const std::shared_ptr<MatrixAST::CFunction> &Func);
  void AddMatrixVariable(MatrixAST::plain_ptr<MatrixAST::CVariable> var);
  void AddCVariable(MatrixAST::plain_ptr<MatrixAST::CVariable> var);
  void SetVariable(SVariable *record, MatrixAST::CVariable *var) const;
  // A variable made by splitting `from`.
  void LinkVariables(MatrixAST::plain_ptr<MatrixAST::CVariable> newVar,
                     MatrixAST::plain_ptr<MatrixAST::CVariable> from);
  void UpdateSideEffects(MatrixAST::CNode *node, MatrixAST::ESideEffects cls);
  void AddPhiDependency(MatrixAST::CNode *def, MatrixAST::CNode *use);
  void UpdateSCCInfo(MatrixAST::plain_ptr<MatrixAST::CNode> func,
                     MatrixAST::plain_ptr<MatrixAST::CNode> node, const SSCCInfo &info);
  // The same into an instance's record already looked up.
  static void UpdateSCCInfo(SInstFunc &inst, const MatrixAST::CNode &node, SSCCInfo &&info);
  // Where the records' texts lie, for the life of the report.
  CTextArena &SCCTexts() { return m_SCCTexts; }
  void AddGeneratedFunc(const std::string &name, const CDataType &ret,
                        const std::vector<CDataType> &params);
  void AddError(const MatrixAST::CPos &pos, std::string kind, std::string message) override;
  void AddCustomMapping(const MatrixAST::CPos &pos, const std::string &file,
                        const std::string &map);
  // A pseudo line of an instance's annotated source.
  void AddSpecialLine(const std::shared_ptr<MatrixAST::CFunction> &f, const std::string &fileName,
                      size_t Line, int LineSubIdx, const std::string &text,
                      const std::vector<SMatrixParserToken> &tokens);
  // The first free sub-index at or beyond idx, moving away from 0.
  int GetSpecialLineIdx(const std::shared_ptr<MatrixAST::CFunction> &f, size_t line, int idx);

  // ---- queries ----
  std::shared_ptr<const SInFile> GetInFile(const std::string &name) const;
  std::shared_ptr<const SOutFile> GetOutFile(const std::string &name) const;
  std::shared_ptr<SAvailFunc> GetAvailFunc(int id) const;
  std::shared_ptr<SInstFunc> GetInstFunc(int id) const;
  std::vector<std::pair<MatrixAST::CPos, std::string>>
  GetInstantiationChain(int instance) const override;
  std::shared_ptr<SInstFunc> FindInstrFunc(const std::string &cName) const;
  const std::list<SError> &getErrors() const { return m_Error; }
  const variables_t &getMatrixVariables() const { return m_MatrixVar; }
  const variables_t &getCVariables() const { return m_CVar; }
  const std::map<int, int> &getVariableLinks() const { return m_VarLink; }
  const std::map<std::string, SGeneratedFunc> &getGeneratedFuncs() const { return m_GeneratedFunc; }
  // Name -> {"Return", "Param"} with the types' C texts.
  CQBAnyVar GetGeneratedFuncStats() const;

  // ---- text of files and tokens ----
  std::string GetInFileLine(const std::string &file, size_t line, int lineSubIdx) const;
  std::string GetInFileIntent(const std::string &file, size_t line, int col, int lineSubIdx) const;
  bool isEndOfLine(const std::string &file, SLineCol p) const;
  // The text of a one-line extent followed by a line feed.
  static std::string GetContentSubstr(const content_t &content, const STokenPos &p);
  // The scanner's tokens whose start lies in the extent (sub-index 0).
  std::vector<SMatrixParserToken> GetInputToken(const MatrixAST::CPos &pos) const;
  // Those tokens as one group of output tokens, spaced as in the source.
  std::shared_ptr<SOutToken> GetInputTokenOut(const MatrixAST::CPos &pos) const;
  std::string FormatInFileCutout(const MatrixAST::CPos &pos, std::string prefix,
                                 const char *markStart, const char *markEnd) const override;

  // ---- output ----
  // Links the C-level and Matrix-level variable records both ways.
  void Process();
  // Writes the report files: the pages and the position map.
  void Output() override;
  // The position map document of every file.
  CQBAnyVar BuildMap() const;
  // Writes "<target>.map" into the output directory; false when it could
  // not be written (no file is left then).
  bool WriteMap() const;
  // The text of that document, as the JSON writer lays it out, written
  // without building it.
  std::string FormatMap() const;
  // The map of one output file: "MMap" and "CustomMap".
  CQBAnyVar OutputMap(const std::shared_ptr<const SOutFile> &f) const;
  // Adds the output start of every leaf whose source position differs
  // from the one before it.
  static void GenC2MMap(std::map<SLineCol, const MatrixAST::CPos *> &m, const SOutToken *t,
                        MatrixAST::CPos &last);

  // ---- pages ----
  // Decides the page set and writes every page; false when a page could
  // not be written (the name of the first such page in failedPath).
  bool OutputXML(std::string *failedPath = nullptr);
  void OutputXML(SXMLOutput &out, CHTMLWriter &w);
  void OutputErrors(CHTMLWriter &w) const;
  void OutputAvailFuncTable(CHTMLWriter &w) const;
  void OutputInstFuncTable(CHTMLWriter &w) const;
  // A table of the variables of one function (parameters only, others
  // only, or all), or the text "None".
  void OutputVariableTable(CHTMLWriter &w, const variables_t &vars, const std::string &func,
                           std::optional<bool> parameter) const;
  bool HasVariableTable(const variables_t &vars, const std::string &func,
                        std::optional<bool> parameter) const;
  std::vector<const SVariable *> selectVariables(const variables_t &vars, const std::string &func,
                                                 std::optional<bool> parameter) const;
  void OutputXML_OutFiles(SXMLOutput &out, CHTMLWriter &w);
  void OutputXML_InstFunc(SXMLOutput &out, CHTMLWriter &w);
  void OutputXML_InstFunc(SXMLOutput &out, CHTMLWriter &w, const std::shared_ptr<SInstFunc> &f);
  void OutputXML_SourceFieldset(CHTMLWriter &w, const std::string &name) const;

  // ---- code annotation ----
  // The class of a position in f's source view; one string per position.
  const std::string &formatInPosClass(const std::shared_ptr<SInstFunc> &f, const SLineCol &p);
  // The class of a source extent; its tooltip goes into w's "Pos".
  std::string formatOutPosClass(CHTMLWriter &w, const MatrixAST::CPos &pos) const;
  // The spans of a token tree and the lines at which its functions begin.
  void AnnotateOutToken(CHTMLWriter &w, SFileContentAnnotate &a,
                        std::map<uint64_t, std::string> &funcStart,
                        const std::shared_ptr<SOutToken> &t) const;
  // A code block of the given lines (0-based) with the spans of a.
  // inner, when given, receives the text between the block's tags in
  // pieces.
  static void OutfileFileContent(CHTMLWriter &w, const content_t &content, SFileContentAnnotate &a,
                                 const std::vector<size_t> &lines,
                                 std::vector<std::string> *inner = nullptr);
  // A code block of the text inside it that OutfileFileContent made.
  static void OutputCodeBlock(CHTMLWriter &w, const std::vector<std::string> &inner);

  // "<target>.html", or "<target>-<name>.html" for a named page.
  std::string getReportFileName(const std::string &name) const;
  // The output directory joined with name.
  std::string getReportFile(const std::string &name) const;

private:
  // The entries of one output file's map: the output start of each run of
  // one source extent ("MMap"), and where the custom mapping changes
  // ("CustomMap", null for none).
  struct SMapEntries {
    std::vector<std::pair<SLineCol, const MatrixAST::CPos *>> Source;
    std::vector<std::pair<SLineCol, const SMappingInfo *>> Custom;
  };
  SMapEntries collectMap(const SOutFile &f) const;
  // What the leaves of one written file share while they are annotated:
  // the page's "Pos" variable once a leaf needs it, and the file record
  // of the position file string seen last (leaves of one file follow one
  // another).
  struct SLeafContext {
    CHTMLWriter *Writer = nullptr;
    CScriptVariable *Tips = nullptr;
    const std::string *FileName = nullptr;
    const SInFile *File = nullptr;
    // That file's name quoted, its closing quote left out.
    std::string QuotedName;
    // The extent whose class was made last, and that class (LastLen 0 for
    // none): the leaves of one source expression mostly come in a row.
    const std::string *LastFile = nullptr;
    SLineCol LastBegin, LastEnd;
    size_t LastLen = 0;
    char LastClass[128];
    // Where that class lies in the block's Classes (ClassLen 0 until it is
    // put there): the leaves of one extent show one copy of it.
    size_t ClassOff = 0, ClassLen = 0;
    // 1 + the index in the block's Prefixes of each leaf kind's class,
    // without and with a position's class after it; 0 until made.
    uint8_t KindPrefix[2][12] = {};
  };
  std::string_view formatOutPosClass(SLeafContext &ctx, const MatrixAST::CPos &pos,
                                     char (&buf)[128]) const;
  void annotateLeaves(SLeafContext &ctx, SFileContentAnnotate &a,
                      std::map<uint64_t, std::string> &funcStart, const SOutToken &t) const;
  std::shared_ptr<SInFile> findInFile(const MatrixAST::CPos &pos) const;
  // GetContentSubstr's text of an extent on that line.
  static std::string lineSubstr(std::string_view line, const STokenPos &p);
  // The same without a reference count, the file found last kept: the
  // passes file many records of one file in a row.
  SInFile *inFileOf(const MatrixAST::CPos &pos);
  // Writes a whole file beside its target and renames it: a failure
  // leaves nothing of it.
  static bool writeWholeFile(const std::filesystem::path &path, const char *data, size_t size);
  // An anchor link, naming the anchor's page when it is not this one.
  static void anchorLink(const SXMLOutput &out, CHTMLWriter &w, const std::string &page,
                         const std::string &id, const std::string &text);
  // The page variables made of the propagation's results (the records,
  // the constant vectors and the phi dependencies) as a page's write made
  // them, and what they were made of: a run writes its pages after the
  // propagation and again at the end, and these (megabytes for a long
  // script) stay the same in between unless their data change. Kept for
  // the next write only.
  struct SPageScripts {
    // A fingerprint of every datum the sections read to make them.
    uint64_t Inputs[2] = {0, 0};
    // Set once the page's script element is written whole.
    bool Complete = false;
    // The records' pieces refer to their texts in m_SCCTexts.
    std::map<std::string, CScriptVariable::SPieces> Texts;
  };
  // That fingerprint for the page out writes.
  void scriptInputs(const SXMLOutput &out, uint64_t (&inputs)[2]) const;
  // The code block of the instances of one function that show its file's
  // lines and tokens as they are, while the function pages are written:
  // the blocks of such instances differ in the instance's id in the
  // classes only, so the block is made once and the id put in. Pieces
  // holds the block's text cut where the id goes.
  struct SBlockTemplate {
    const token_list_t *FileTokens = nullptr;
    size_t FileTokenCount = 0;
    content_t Content;
    std::vector<std::string> Pieces; // empty: the blocks are made one by one
  };
  std::unordered_map<const SAvailFunc *, SBlockTemplate> m_BlockTemplates;
  // The template of a block made for the instance of that id with the
  // spans of a; left without pieces when the block names it elsewhere.
  static void makeBlockTemplate(SBlockTemplate &t, const std::vector<std::string> &block,
                                const SFileContentAnnotate &a, const std::string &id);

  CCompileContext *m_Context;
  std::map<int, std::shared_ptr<SAvailFunc>> m_AvailFunc;
  std::map<int, std::shared_ptr<SInstFunc>> m_InstFunc;
  CTextArena m_SCCTexts;
  // By page name.
  std::map<std::string, SPageScripts> m_PageScripts;
  std::map<std::string, std::shared_ptr<SInFile>> m_InFile;
  std::map<std::string, std::shared_ptr<SOutFile>> m_OutFile;
  std::map<std::string, SGeneratedFunc> m_GeneratedFunc;
  // C-level variable id -> id of the Matrix-level variable it came from.
  std::map<int, int> m_VarLink;
  variables_t m_MatrixVar;
  variables_t m_CVar;
  // While the function pages are written: the variables of each function,
  // in id order, so that a page does not scan the variables of all others.
  std::map<const variables_t *, std::map<std::string, std::vector<const SVariable *>>> m_VarsByFunc;
  std::list<SError> m_Error;
  bool m_Writing = false;
  // inFileOf's last file: its name (names stay for the run) and record.
  const std::string *m_LastInName = nullptr;
  SInFile *m_LastInFile = nullptr;
};

template <class Fn> void CReport::SInstFunc::forEachToken(Fn &&fn) const {
  auto added = Tokens.begin();
  if (FileTokens)
    for (const SMatrixParserToken &t : *FileTokens) {
      for (; added != Tokens.end() && added->first < t.begin; ++added)
        fn(added->first, added->second);
      if (added != Tokens.end() && !(t.begin < added->first))
        continue; // replaced: the added token comes next
      fn(t.begin, t);
    }
  for (; added != Tokens.end(); ++added)
    fn(added->first, added->second);
}

// Text form of a position, as writing it to a stream gives.
std::string FormatPos(const MatrixAST::CPos &pos);
// The same, appended to out.
void AppendPos(std::string &out, const MatrixAST::CPos &pos);
// The part of that text after the file name, appended to out.
void AppendPosLines(std::string &out, const MatrixAST::CPos &pos);
