// Functions, the function container and the translation unit.
#pragma once

#include <set>
#include <string_view>

#include "CodeGen/Types/StructInfo.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/Basic/OutLanguage.h"
#include "CodeGen/Basic/QTVPath.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"

struct SOptions;

namespace MatrixAST {

class CBasicBlock;

class CFunction : public TNode<CFunction, CNodeWithOrigin> {
public:
  enum EMode : int32_t {
    Created = 0,
    Parsed = 1,
    Instantiated = 2,
    Propagated = 3,
    VariablesDone = 4,
    Loopified = 5,
  };
  enum class ERepresentation : int32_t {
    Normal = 0,
    CFG = 1,
    SSA = 2,
  };

  std::map<std::string, int32_t> NewVarCounter;
  std::shared_ptr<SOptions> OwnOptions;
  std::string Name;
  std::vector<CPos> DeclPos;
  int32_t Kernel = 0;
  EMode Mode = Created;
  ERepresentation Representation = ERepresentation::Normal;
  ELanguage Language = Language_Unknown;
  bool ScriptFlag = true;
  // A function of a MATLAB file other than the file's own: its registry key
  // names the file.
  bool Local = false;
  bool Exlined = false;
  std::vector<std::string> Strings;
  node_weak_ptr<CFunction> Template;
  std::string OrigName;
  node_shared_ptr<CBlock> InBlk;
  node_shared_ptr<CBlock> Body;
  node_shared_ptr<CBlock> OutBlk;
  std::vector<node_weak_ptr<CExpression>> Annotations;
  std::string OutputFile = "<default>";
  // C qualifiers written before the function head (e.g. "__kernel").
  std::vector<std::string> Qualifiers;
  SNoPropagation NoPropagation;
  int32_t FuncKind = 0;
  ESideEffects SideEffects = SideEffects_Unknown;
  ESideEffects SideEffectsPragma = SideEffects_Unknown;
  bool VarArgIn = false;
  CPos VarArgInPos;
  bool VarArgOut = false;
  CPos VarArgOutPos;
  // Source or header files to include or build with the function.
  std::map<CQTVPath, ECFileType> Files;
  // Copy directives (source, destination).
  std::set<std::pair<CQTVPath, CQTVPath>> CopyFiles;
  // Shell commands to run once the output is written.
  std::set<std::string> ShellDirectives;
  std::set<std::string> StringSet;
  // 1: declared as implemented in Scilab, under ForeignName.
  int32_t ForeignKind = 0;
  std::string ForeignName;
  std::map<int32_t, node_weak_ptr<CFuncCallUser>> Caller;
  node_weak_ptr<CParameterStatement> ParamInStmt;
  node_weak_ptr<CParameterStatement> ParamOutStmt;

  explicit CFunction(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos);

  std::string getCName() const;
  std::shared_ptr<class CTranslationUnit> getTU() const;
  const SOptions &getOptions() const;
  // Options to read: its own, or its translation unit's. A function built
  // outside any program has neither.
  bool hasOptions() const { return OwnOptions || getTU(); }
  SOptions &getOptionsRef(const SOptions &base);
  // Typed path of the source file; default kind "in".
  CQTVPath getFileName() const;

  node_shared_ptr<CBlock> &getInOutBlock(EInOut io) { return io == InOut_In ? InBlk : OutBlk; }
  const node_shared_ptr<CBlock> &getInOutBlock(EInOut io) const {
    return io == InOut_In ? InBlk : OutBlk;
  }
  // The first statement of the input or output block when it is a basic
  // block, else null; the block must exist.
  std::shared_ptr<CBasicBlock> getInOutBB(EInOut io) const;
  std::shared_ptr<CParameterStatement> getParamStmtIntern(EInOut io) const;
  node_vector_shared_ptr<CParameterExpression> &getParam(EInOut io);
  size_t getRealParamCount(EInOut io);
  // The first parameter that refers to the variable; InOut searches the
  // inputs first.
  std::shared_ptr<CParameterExpression> findParam(std::string_view name, EInOut io);
  std::shared_ptr<CParameterExpression> findParam(std::shared_ptr<CVariable> var, EInOut io);
  // Null without callers; more than one caller is an internal error.
  std::shared_ptr<CFuncCallUser> getSingleCaller() const;
  std::shared_ptr<CFuncCallSpecial> getAnnotation(ESpecialFuncType kind) const;
  std::vector<std::shared_ptr<CFuncCallSpecial>> getAnnotations(ESpecialFuncType kind) const;

  std::shared_ptr<CParameterExpression> addParam(const CPos &pos, std::shared_ptr<CVariable> var,
                                                 EInOut io);
  std::shared_ptr<CParameterExpression> addParam(const CPos &pos, std::string name, EInOut io);
  // Passes a global variable; false when it is passed already. Every caller
  // gets the matching argument.
  bool addGlobalParam(std::shared_ptr<CVariable> var, EInOut io);
  void remParam(EInOut io, size_t index);
  // `to` counts positions before the move; the callers follow.
  void moveParam(EInOut io, size_t from, size_t to);
  // With one caller, parameters and arguments are linked both ways.
  void connectParam();
  // The output becomes the C return value "@return".
  void changeParamToReturn(std::shared_ptr<CParameterExpression> pe);
  void addStatements(std::shared_ptr<CBlock> block);
  // An ignored pragma statement at the front of the body, linked as annotation.
  std::shared_ptr<CFuncCallSpecial> addPragma(const CPos &pos, std::string text);
  // A new body variable named prefix followed by the next free number.
  std::shared_ptr<CVariable> getNewLocalVariable(const CPos &pos, std::string prefix,
                                                 std::shared_ptr<CFormat> format = nullptr);
  std::shared_ptr<CVariable> getNewLocalVariableScalar(const CPos &pos, std::string prefix,
                                                       CDataType dt, CSizeConstVec dims);
  std::shared_ptr<CVariable> getNewLocalVariableLike(const CPos &pos, std::string prefix,
                                                     std::shared_ptr<CVariable> like);
  void renameFunc(std::string name);
  void removeFromParent();

  void changeMode(EMode from, EMode to);
  void changeRepresentation(ERepresentation from, ERepresentation to);

  std::string getInfo() const override { return getClassName() + "<" + Name + ">"; }
  template <class V> void members(V &v) {
    v(InBlk, "InBlk", Member_Optional);
    v(Body, "Body", Member_Optional);
    v(OutBlk, "OutBlk", Member_Optional);
  }
  void post_clone(CNode *source, SCloneInfo &info) override;
  void post_clone_map(SCloneInfo &info) override;
};

std::string FormatRenamedFunc(std::shared_ptr<CFunction> f, int n);
void RenameFunc(std::shared_ptr<CFunction> f, int n);

// Marks every node of an instance with the instance's id.
class CVisitor_UpdateInstFuncPos : public CNodeVisitor {
public:
  int32_t InstId;
  explicit CVisitor_UpdateInstFuncPos(int32_t id) : InstId(id) {}
  void visit(CNode *node, const char *) override;
};

class CFunctionContainer : public TNode<CFunctionContainer, CNode> {
public:
  node_list_shared_ptr<CFunction> Function;
  std::map<std::string, int32_t> RenameCounter;

  explicit CFunctionContainer(use_make_node t) : TNode(t) {}
  void construct() { CNode::construct(); }

  std::shared_ptr<CFunction> findFunc(const std::string &name) const;
  std::shared_ptr<CFunction> getDefault() const { return findFunc(""); }
  void insertFunc(std::shared_ptr<CFunction> f);
  // Inserts f under a unique name, renaming earlier instances of its base
  // name as needed.
  void insertFuncRename(std::shared_ptr<CFunction> f);
  void eraseFunc(std::shared_ptr<CFunction> f);
  void moveFuncTo(std::shared_ptr<CFunction> f, plain_ptr<CFunction> anchor, bool after);

  template <class V> void members(V &v) { v(Function, "Function"); }
};

class CTranslationUnit : public TNode<CTranslationUnit, CNode>, public CStructInfoTable {
public:
  const SOptions *Options = nullptr;
  bool SCCDone = false;
  bool LoopifyDone = false;
  node_shared_ptr<CVariableContainer> GlobalVars;
  node_shared_ptr<CFunctionContainer> InstFunc;
  std::string Target;

  explicit CTranslationUnit(use_make_node t) : TNode(t) {}
  // Keeps a pointer to the options, which must outlive the unit.
  void construct(const SOptions &options);

  const SOptions &getOptions() const { return *Options; }
  // Output files named by the functions: file name -> (file name, language).
  std::map<std::string, std::pair<std::string, COutLanguage>> getAdditionalOutputFiles() const;

  template <class V> void members(V &v) {
    v(GlobalVars, "GlobalVars");
    v(InstFunc, "InstFunc");
  }
};

} // namespace MatrixAST
