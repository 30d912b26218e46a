// Function calls.
#pragma once

#include "CodeGen/IR/MatrixASTVar.h"

namespace MatrixAST {

class CFunction;

class CFuncCall : public TNodeBase<CFuncCall, CExpression> {
public:
  std::string Name;
  node_vector_shared_ptr<CParameterExpression> ParamIn;
  node_vector_shared_ptr<CParameterExpression> ParamOut;
  ESideEffects CalleeSideEffects = SideEffects_Unknown;

  explicit CFuncCall(use_make_node t) : TNodeBase(t) {}
  void construct(const CPos &pos, std::string name);

  size_t getRealParamCount(EInOut io) const;
  std::shared_ptr<CParameterExpression> addParamIn(std::shared_ptr<CExpression> e,
                                                   bool flag = false,
                                                   EParamFormat f = ParamFormat_Default);
  std::shared_ptr<CParameterExpression> addParamOut(std::shared_ptr<CExpression> e,
                                                    EParamFormat f = ParamFormat_Default);
  // An index past the end is ignored: the call never passed that argument.
  void remParamIn(size_t i);
  void remParamOut(size_t i);

  template <class V> void members(V &v) {
    v(ParamIn, "ParamIn");
    v(ParamOut, "ParamOut");
  }
  std::string getInfo() const override { return getClassName() + "<" + Name + ">"; }
};

// A call of a user function, bound to a function instance.
class CFuncCallUser : public TNode<CFuncCallUser, CFuncCall> {
public:
  node_weak_ptr<CFunction> Function;

  explicit CFuncCallUser(use_make_node t) : TNode(t) {}

  std::shared_ptr<CFunction> getFunction() const { return Function.lock(); }
  // Binds the call to f and moves it from the old function's callers.
  void setFunction(std::shared_ptr<CFunction> f);
  bool isFuncLoaded() const;

  void post_clone(CNode *source, SCloneInfo &info) override;
};

enum ESpecialFuncType : int32_t {
  SpecialFunc_None = 0,
  SpecialFunc_Pragma = 16,
};

class CFuncCallSpecial : public TNode<CFuncCallSpecial, CFuncCall> {
public:
  ESpecialFuncType Kind = SpecialFunc_None;

  explicit CFuncCallSpecial(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::string name, ESpecialFuncType kind, ESideEffects effects);

  // The text of constant string argument i.
  std::string GetParameterString(size_t i) const;
  // Raises the invalid-parameter diagnostic at argument i.
  void RaiseError_ParamInvalid(size_t i) const;
};

} // namespace MatrixAST
