// Function calls: user calls bound to a function instance, special calls
// (pragmas and compiler-known functions), library calls, and the C terminal.
#pragma once

#include <map>

#include "CodeGen/Basic/QTVPath.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"

class CCompileContext;

// Kind of a file in the file maps of functions and calls (0 header, 1 source).
enum ECFileType : int32_t;

namespace MatrixAST {

class CFunction;
class CFunctionHandle;
class CConstantReal;

class CFuncCall : public TNodeBase<CFuncCall, CExpression> {
public:
  std::string Name;
  node_vector_shared_ptr<CParameterExpression> ParamIn;
  node_vector_shared_ptr<CParameterExpression> ParamOut;
  ESideEffects CalleeSideEffects = SideEffects_Unknown;
  // Files the call needs, e.g. the one that defines a library function.
  std::map<CQTVPath, ECFileType> Files;

  explicit CFuncCall(use_make_node t) : TNodeBase(t) {}
  void construct(const CPos &pos, std::string name);

  size_t getRealParamCount(EInOut io) const;
  // Inserted before the global arguments; `flag` goes into the argument's
  // format.
  std::shared_ptr<CParameterExpression> addParamIn(std::shared_ptr<CExpression> e,
                                                   bool flag = false,
                                                   EParamFormat f = ParamFormat_Default);
  void addParamIn(const std::vector<std::shared_ptr<CExpression>> &v, bool flag = false,
                  EParamFormat f = ParamFormat_Default);
  // The first ordinary output also gives the call its format.
  std::shared_ptr<CParameterExpression> addParamOut(std::shared_ptr<CExpression> e,
                                                    EParamFormat f = ParamFormat_Default);
  void addParamOut(const std::vector<std::shared_ptr<CExpression>> &v);
  // An ignored output of that type and size.
  std::shared_ptr<CParameterExpression> addParamOut(const CDataType &dt, const CSize &size,
                                                    EParamFormat f = ParamFormat_Default);
  std::shared_ptr<CParameterExpression> addParamOut(const CDataType &dt,
                                                    std::vector<std::shared_ptr<CExpression>> dims,
                                                    EParamFormat f = ParamFormat_Default);
  // An index past the end is ignored: the call never passed that argument.
  void remParamIn(size_t i);
  void remParamOut(size_t i);

  // The call's value is used: it stands inside an expression, or it returns
  // its first output.
  bool useReturn() const;
  // One of the outputs writes the memory that ref names.
  bool aliasToParamOut(std::shared_ptr<CVariableRef> ref) const;

  template <class V> void members(V &v) {
    v(ParamIn, "ParamIn");
    v(ParamOut, "ParamOut");
  }
  std::string getInfo() const override { return getClassName() + "<" + Name + ">"; }

protected:
  void setVoid();
};

// A call of a user function, bound to a function instance.
class CFuncCallUser : public TNode<CFuncCallUser, CFuncCall> {
public:
  node_weak_ptr<CFunction> Function;
  // The number of results the caller asks for (nargout of the instance).
  int32_t NumOut = 0;

  explicit CFuncCallUser(use_make_node t) : TNode(t) {}
  ~CFuncCallUser() override;

  std::shared_ptr<CFunction> getFunction() const { return Function.lock(); }
  // Binds the call to f and moves it from the old function's callers.
  void setFunction(std::shared_ptr<CFunction> f);
  bool isFuncLoaded() const;

  void check() override;
  void post_clone(CNode *source, SCloneInfo &info) override;
};

enum ESpecialFuncType : int32_t {
  SpecialFunc_None = 0,
  // "zqv_setoption" (also the kind no pragma has).
  SpecialFunc_SetOption = 0,
  SpecialFunc_FixedSize = 1,
  SpecialFunc_Size = 2,
  SpecialFunc_SizeDecl = 2,
  SpecialFunc_Dynamic = 3,
  SpecialFunc_VarNoPropagation = 4,
  SpecialFunc_VarNoInit = 5,
  // Layout pragmas, attached to the variable of their first argument.
  SpecialFunc_VarSplit = 6,
  SpecialFunc_VarSplitDim = 7,
  SpecialFunc_VarDimOrder = 8,
  SpecialFunc_VarStructName = 9,
  SpecialFunc_BarrierNoPropagation = 10,
  SpecialFunc_BarrierLowPriority = 11,
  SpecialFunc_LoopMaxTripCount = 12,
  // Decisions and performance information made by the passes.
  SpecialFunc_PragmaInfo = 13,
  // "zqv_pragma": a statement pragma; it stays a statement of its own.
  SpecialFunc_Pragma = 14,
  SpecialFunc_PragmaVar = 15,
  // A function pragma ("zqv_pragma_func", `CFunction::addPragma`).
  SpecialFunc_PragmaFunc = 16,
  SpecialFunc_Assert = 17,
  SpecialFunc_ParamFormat = 18,
  // "zqv_func_paramcanmerge": an output and an input may share a variable.
  SpecialFunc_ParamCanMerge = 19,
  SpecialFunc_ParamUnset = 20,
  SpecialFunc_FuncFile = 21,
  SpecialFunc_FuncCName = 22,
  SpecialFunc_FuncInclude = 23,
  SpecialFunc_FuncCopyFiles = 24,
  SpecialFunc_FuncExecShellCommand = 25,
  SpecialFunc_FuncImplementation = 26,
  SpecialFunc_FuncNoPropagation = 27,
  SpecialFunc_FuncSideEffects = 28,
  SpecialFunc_FuncGenGateway = 29,
  SpecialFunc_FuncSetOption = 30,
  SpecialFunc_FuncCustomMapping = 31,
  SpecialFunc_FuncMatlabCoder = 32,
  SpecialFunc_DefaultDataType = 33,
  SpecialFunc_LoopUnroll = 34,
  SpecialFunc_LoopFission = 35,
  SpecialFunc_StmtNoAssign = 36,
  SpecialFunc_StmtFuse = 37,
  SpecialFunc_StmtInline = 38,
  SpecialFunc_StmtCustomMapping = 39,
  SpecialFunc_InitCode = 40,
  SpecialFunc_OpenCL = 41,
  SpecialFunc_OpenCLRegisterTiling = 42,
  SpecialFunc_Decision = 43,
  SpecialFunc_SetDecision = 44,
  SpecialFunc_GetModulo = 45,
  SpecialFunc_GetMin = 46,
  SpecialFunc_GetMax = 47,
  SpecialFunc_IsConst = 48,
  SpecialFunc_PreExecute = 49,
  // Queries answered from the instance's caller.
  SpecialFunc_NArgIn = 50,
  SpecialFunc_NArgOut = 51,
  SpecialFunc_ParseInputParam = 52,
  SpecialFunc_HasInputParam = 53,
  SpecialFunc_COutput = 54,
  SpecialFunc_LoadStatic = 55,
  SpecialFunc_Internal = 56,
};

// The function settings read once the propagation has made their arguments
// constant: the files, includes and commands of the function.
inline bool isFileSetting(ESpecialFuncType kind) {
  return kind == SpecialFunc_FuncFile || kind == SpecialFunc_FuncInclude ||
         kind == SpecialFunc_FuncImplementation || kind == SpecialFunc_FuncCopyFiles ||
         kind == SpecialFunc_FuncExecShellCommand;
}

class CFuncCallSpecial : public TNode<CFuncCallSpecial, CFuncCall> {
public:
  ESpecialFuncType Kind = SpecialFunc_None;
  // Named settings of the call (e.g. "paramname", "file", "map").
  std::map<std::string, std::string> Attributes;
  // An assignment of the result is rewritten like that of a user call.
  bool ValueFlag = false;
  // The statement the call belongs to or annotates.
  node_weak_ptr<CStatement> Stmt;

  explicit CFuncCallSpecial(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::string name, ESpecialFuncType kind, ESideEffects effects);

  // Readers of input argument i; a wrong argument is a diagnostic naming
  // the call and the argument (counted from 1).
  std::shared_ptr<CConstantReal> GetParameterConst(size_t i) const;
  std::string GetParameterString(size_t i) const;
  bool IsParameterString(size_t i) const;
  [[noreturn]] void RaiseError_ParamInvalid(size_t i) const;
};

// A call of a run-time library function.
class CFuncCallLibrary : public TNode<CFuncCallLibrary, CFuncCall> {
public:
  explicit CFuncCallLibrary(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::string name, const CQTVPath &file, ESideEffects effects);
};

// A call whose callee the built-in library resolves.
class CFuncCallGeneric : public TNode<CFuncCallGeneric, CFuncCall> {
public:
  explicit CFuncCallGeneric(use_make_node t) : TNode(t) {}
};

// A call through a function handle.
class CFuncCallHandle : public TNode<CFuncCallHandle, CFuncCall> {
public:
  node_shared_ptr<CExpression> HandleExp;
  node_vector_shared_ptr<CStatement> Calls;
  // Parallel to Calls: the handle literal that selects each call.
  std::vector<std::shared_ptr<CFunctionHandle>> CallHandles;
  // Receives the call's value when the value is used.
  std::weak_ptr<CVariable> ResultVar;
  // Kept for the propagation; -1 until it gives one.
  int32_t PropagationTag = -1;

  explicit CFuncCallHandle(use_make_node t) : TNode(t) {}
  using CFuncCall::construct;
  // A call through the handle that `callee` yields (a variable or a field).
  void construct(const CPos &pos, std::shared_ptr<CExpression> callee);

  template <class V> void members(V &v) {
    v(HandleExp, "HandleExp", Member_Optional);
    v(Calls, "Calls", Member_Optional);
  }
};

// Passes data with its size and run-time type to generated code.
class CFuncCallRTTIParameter : public TNode<CFuncCallRTTIParameter, CExpression> {
public:
  node_shared_ptr<CExpression> Data;
  node_shared_ptr<CExpression> Size;
  node_shared_ptr<CExpression> RTTI;

  explicit CFuncCallRTTIParameter(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos) { CExpression::construct(pos); }

  template <class V> void members(V &v) {
    v(Data, "Data", Member_Optional);
    v(Size, "Size", Member_Optional);
    v(RTTI, "RTTI", Member_Optional);
  }
};

// A literal piece of C text with a data type.
class CCTerminator : public TNode<CCTerminator, CTermExpression> {
public:
  std::string Name;
  // The file that defines the text.
  CQTVPath File;

  explicit CCTerminator(use_make_node t) : TNode(t) {}
  void construct(std::string name, const CDataType &dt, const CQTVPath &file = CQTVPath());

  std::string getInfo() const override { return getClassName() + "<" + Name + ">"; }
};

} // namespace MatrixAST
