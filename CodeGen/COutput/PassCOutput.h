// C output: every output file is written as a header part and an
// implementation part, each one token tree built by the C writer.
#pragma once

#include <deque>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CodeGen/IR/Pass.h"
#include "CodeGen/Types/Token.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Basic/QTVPath.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/NodeLookAhead.h"

namespace ScalarOperators {
struct SGenerateFuncDep;
} // namespace ScalarOperators

class CPassCOutput {
public:
  // Per-part settings of one written file.
  struct SLocalOptions {
    // File name of the part: names the include guard; an include of it is
    // left out.
    std::string FileName;
    // "<default>" for the main file, a function-file name otherwise; empty
    // means every function.
    std::string OutputFile;
    bool bIncludeCFiles = false;
    bool bImplementation = true;
    bool bHeader = true;
    bool bGenFuncDefinitions = true;
    std::list<std::string> HeaderFiles;
    // Not owned: receives every run-time library header included.
    std::set<CQTVPath> *usedLibIncludes = nullptr;
  };

  // Typed path -> include group (1 system, 2 library base, 3 other headers,
  // 10 own and generated files).
  using include_list_t = std::map<CQTVPath, int>;
  using include_files_t = std::map<CQTVPath, ECFileType>;

  class CVisitor_COutput;

  // Collects the helper functions one file part needs (their texts from the
  // operators' templates), each once and after the helpers it calls.
  class CVisitor_COutput_GenerateFunction : public MatrixAST::CNodeVisitor {
  public:
    CVisitor_COutput_GenerateFunction(CCompileContext &ctx, const SLocalOptions *local,
                                      ECFileType type);
    void visit(MatrixAST::CNode *node, const char *member) override;
    void handleDeps(const std::list<ScalarOperators::SGenerateFuncDep> &deps);
    // Appends the helpers an operation or a format asks for itself (not its
    // operands'); those the operators write inline are left out.
    static void nodeDeps(MatrixAST::CNode *node,
                         std::list<ScalarOperators::SGenerateFuncDep> &deps);

    std::shared_ptr<SOutToken> Functions;
    std::shared_ptr<SOutToken> Prototypes;

  private:
    CCompileContext &m_Context;
    const SLocalOptions *m_Local;
    ECFileType m_Type;
    std::set<std::string> m_Names;
    // The operations handled, by operator and types (their bytes).
    std::set<std::string> m_Seen;
  };

  // Finds the functions, include files and standard headers of one part.
  class CVisitor_Collect : public MatrixAST::CNodeVisitor {
  public:
    std::string OutputFile;
    bool bIncludeCFiles = false;
    bool bImplementation = true;
    CCompileContext *Context = nullptr;
    include_list_t IncludeList;
    std::set<MatrixAST::CFunction *> Functions;
    bool bUsesBool = false;
    bool bUsesIntTypes = false;
    bool bUsesMath = false;
    // Functions whose visited body reads the command line (ZQV_argc, ZQV_argv).
    std::set<MatrixAST::CFunction *> ArgReaders;
    // Not owned; when set, every statement of a function body is handed to
    // the writer as soon as it has been collected, while its nodes are
    // still in the cache.
    CVisitor_COutput *Writer = nullptr;
    // Not owned; when set, the helper needs of the collected operations and
    // formats are appended in the order the helper walk meets them, which
    // spares that walk for a part whose bodies are collected.
    std::list<ScalarOperators::SGenerateFuncDep> *HelperDeps = nullptr;

    void visit(MatrixAST::CNode *node, const char *member) override;

  private:
    void addHeaders(const include_files_t &files);
    MatrixAST::CFunction *m_Current = nullptr;
    bool m_InBody = false;
    // Formats entered: the helper walk does not look inside them.
    int m_FormatDepth = 0;
    MatrixAST::CNodeLookAhead m_Ahead;
  };

  // The C writer of one part.
  class CVisitor_COutput {
  public:
    CVisitor_COutput(CCompileContext &ctx, const SLocalOptions &local,
                     std::set<MatrixAST::CFunction *> functions);

    std::shared_ptr<SOutToken> start(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
    std::shared_ptr<SOutToken> outTranslationUnit(MatrixAST::CTranslationUnit *tu);
    std::shared_ptr<SOutToken> outFunctionContainer(MatrixAST::CFunctionContainer *container);
    std::shared_ptr<SOutToken> outFunction(MatrixAST::plain_ptr<MatrixAST::CFunction> fn);

    // Expressions.
    std::shared_ptr<SOutToken> outExp(MatrixAST::plain_ptr<MatrixAST::CExpression> e);
    template <class T> std::shared_ptr<SOutToken> outExp(const MatrixAST::node_shared_ptr<T> &e) {
      return outExp(MatrixAST::plain_ptr<MatrixAST::CExpression>(e.get()));
    }
    template <class T> std::shared_ptr<SOutToken> outExp(const std::shared_ptr<T> &e) {
      return outExp(MatrixAST::plain_ptr<MatrixAST::CExpression>(e.get()));
    }
    std::string getVrefPtr(MatrixAST::CVariableRef *vref);
    static std::shared_ptr<SOutToken> outDouble(double value, bool single);
    static std::shared_ptr<SOutToken> outIntConst(int64_t value, const CDataType &dt);
    // A C cast of an expression's tokens to a format.
    std::shared_ptr<SOutToken> outCast(const MatrixAST::CPos &pos,
                                       MatrixAST::plain_ptr<MatrixAST::CFormat> format,
                                       bool explicitCast, std::shared_ptr<SOutToken> operand);

    // Statements.
    std::shared_ptr<SOutToken> outStmt(MatrixAST::plain_ptr<MatrixAST::CStatement> s);
    template <class T> std::shared_ptr<SOutToken> outStmt(const MatrixAST::node_shared_ptr<T> &s) {
      return outStmt(MatrixAST::plain_ptr<MatrixAST::CStatement>(s.get()));
    }
    // The C loop over [begin, end) by the increment; a negative increment
    // counts down while the variable is greater than the end (a constant one
    // is written "-= 2"), an increment of unknown sign tests by its sign.
    // `incSign` is 1, -1 or 0 (unknown); `oneIncrement` writes "++".
    std::shared_ptr<SOutToken> outRangeLoop(const MatrixAST::CPos &pos,
                                            MatrixAST::plain_ptr<MatrixAST::CExpression> var,
                                            MatrixAST::plain_ptr<MatrixAST::CExpression> begin,
                                            MatrixAST::plain_ptr<MatrixAST::CExpression> end,
                                            MatrixAST::plain_ptr<MatrixAST::CExpression> increment,
                                            int incSign, bool oneIncrement,
                                            MatrixAST::plain_ptr<MatrixAST::CStatement> body);

    // Types and declarators.
    std::shared_ptr<SOutToken> outTypeSize(const MatrixAST::CSize &size, const std::string &name,
                                           bool pointer, bool restrict_);
    std::shared_ptr<SOutToken> outType(MatrixAST::plain_ptr<MatrixAST::CFormat> format,
                                       const std::string &name, bool pointer, bool restrict_);
    std::shared_ptr<SOutToken> outVariableType(MatrixAST::plain_ptr<MatrixAST::CVariable> var);

    // Declarations.
    std::shared_ptr<SOutToken> outVariable(const std::list<MatrixAST::CVariable *> &vars,
                                           bool withNames);
    std::shared_ptr<SOutToken> outVariable(MatrixAST::plain_ptr<MatrixAST::CVariable> var,
                                           bool withNames);
    bool canMergeVariable(MatrixAST::CVariable *a, MatrixAST::CVariable *b);
    std::shared_ptr<SOutToken> outVariableContainer(MatrixAST::CVariableContainer *container);
    std::shared_ptr<SOutToken> outStructs(MatrixAST::CTranslationUnit *tu);
    std::shared_ptr<SOutToken> outFunctionDeclare(MatrixAST::CFunction *fn, bool isExtern);

    bool bSuppressVrefPtr = false;
    // What the collection found out about the bodies, so the function heads
    // need no walk of their own; null makes them walk.
    const std::set<MatrixAST::CFunction *> *ArgReaders = nullptr;

    // The functions the header part declares, once the collection knows them.
    void setFunctions(std::set<MatrixAST::CFunction *> functions) {
      m_Functions = std::move(functions);
    }
    // Writes a statement of a block ahead of its turn; outStmt hands the
    // tokens out when it gets there. A statement whose writing fails is left
    // to its turn, so that failures keep their order.
    void prepareStatement(MatrixAST::CStatement *s);

  private:
    std::shared_ptr<SOutToken> outExpInner(MatrixAST::plain_ptr<MatrixAST::CExpression> e);
    std::shared_ptr<SOutToken> outStmtInner(MatrixAST::plain_ptr<MatrixAST::CStatement> s);
    // A comment line; kind 1 echoes the first source line of its position.
    std::shared_ptr<SOutToken> outComment(const MatrixAST::CCommentStatement &c);
    std::shared_ptr<SOutToken> outCall(MatrixAST::CFuncCall *call);
    std::shared_ptr<SOutToken> outSpecialCall(MatrixAST::CFuncCallSpecial *call);
    // The special-call kinds that stand for C text of their own.
    static bool writesSpecialCall(const MatrixAST::CFuncCallSpecial &call);
    std::shared_ptr<SOutToken> outVarPragmas(MatrixAST::CVariable *var);

    CCompileContext &m_Context;
    // Statements written ahead of their turn (prepareStatement).
    using ready_map_t = std::unordered_map<
        const MatrixAST::CStatement *, std::shared_ptr<SOutToken>,
        std::hash<const MatrixAST::CStatement *>, std::equal_to<const MatrixAST::CStatement *>,
        MatrixAST::SNodeAllocator<
            std::pair<const MatrixAST::CStatement *const, std::shared_ptr<SOutToken>>>>;
    ready_map_t m_Ready;
    // Operand lists of the operators being written, one per nesting level
    // and kept for the next operator there (a deque keeps them in place
    // while deeper levels are added).
    std::deque<std::vector<std::shared_ptr<SOutToken>>> m_Operands;
    size_t m_OperandLevel = 0;
    std::set<MatrixAST::CFunction *> m_Functions;
    std::string FileName;
    std::string OutputFile;
    bool bIncludeCFiles;
    bool bImplementation;
    bool bHeader;
    bool bGenFuncDefinitions;
    std::list<std::string> HeaderFiles;
    std::set<CQTVPath> *usedLibIncludes;
  };

  CPassCOutput(CCompileContext &ctx, const SLocalOptions &local);

  // The token tree of one part.
  std::shared_ptr<SOutToken> output(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  void outputStrm(std::shared_ptr<MatrixAST::CTranslationUnit> tu, std::ostream &os);
  // Writes one part to its file and hands it to the report.
  void outputFile(std::shared_ptr<MatrixAST::CTranslationUnit> tu, const CQTVPath &file);

  include_files_t getAllIncludeFiles();
  void copyIncludeFiles();
  std::set<std::pair<CQTVPath, CQTVPath>> getAllCopyFileDirectives();
  void executeCopyFileDirectives();
  std::set<std::string> getAllShellDirectives();
  void executeShellDirectives();
  void genMakefile(SOptions::EMakefile kind);
  void genDFile(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  // With "debug" 1 or more: the message and a line end on standard error.
  void logDebug(std::string_view message);

  const SLocalOptions &getLocalOptions() const { return m_Local; }

private:
  CCompileContext &m_Context;
  SLocalOptions m_Local;
};
