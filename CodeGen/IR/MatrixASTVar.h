// Variables, their containers, references to them and parameter expressions.
#pragma once

#include <set>

#include "CodeGen/IR/MatrixAST_Format.h"

namespace MatrixAST {

class CVariableRef;
class CParameterExpression;

struct compare_node_by_id_less {
  bool operator()(const CNode *a, const CNode *b) const { return a->Id < b->Id; }
};

struct SNoPropagation {
  bool NoConstPropagation = false;
  bool NoRangePropagation = false;
};

class CVariable : public TNode<CVariable, CNode> {
public:
  using ref_set_t = std::set<CVariableRef *, compare_node_by_id_less>;

  std::string Name;
  std::string MatrixName;
  std::string BaseName;
  node_shared_ptr<CFormat> Format;
  bool Scalar = false;
  node_weak_ptr<CParameterExpression> ParamInExp;
  node_weak_ptr<CParameterExpression> ParamOutExp;
  bool bGlobal = false;
  bool Fixed = false;
  SNoPropagation NoPropagation;
  node_shared_ptr<CExpression> Init;
  ref_set_t Uses;
  ref_set_t Defs;
  ref_set_t PseudoUses;
  // Set by the front end on variables it handles itself; never warned about
  // as unused.
  bool NoWarnUnused = false;
  // The variable this one was derived from (split or renamed copies).
  node_weak_ptr<CVariable> Reference;

  explicit CVariable(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::string name);

  // The name, with " (global)" for a global variable.
  std::string getDisplayName() const;

  template <class V> void members(V &v) {
    v(Format, "Format");
    v(Init, "Init", Member_Optional);
  }
  std::string getInfo() const override;
  void post_clone(CNode *source, SCloneInfo &info) override;
};

class CVariableContainer : public TNode<CVariableContainer, CNode> {
public:
  node_vector_shared_ptr<CVariable> Variable;

  explicit CVariableContainer(use_make_node t) : TNode(t) {}
  void construct() { CNode::construct(); }

  std::shared_ptr<CVariable> find(const std::string &name) const;
  void insert(std::shared_ptr<CVariable> var);
  // Find or create.
  std::shared_ptr<CVariable> insert(const CPos &pos, std::string name);
  void remove(std::shared_ptr<CVariable> var);

  template <class V> void members(V &v) { v(Variable, "Variable"); }
};

class CVariableRef : public TNode<CVariableRef, CTermExpression> {
public:
  enum EElement : int32_t {
    Element_Auto = 0,
    Element_Data = 1,
    Element_Size = 2,
    Element_NDim = 3,
    Element_Scalar = 4,
  };

  EUseDef UseDef = UseDef_Unknown;
  node_weak_ptr<CVariable> Var;
  EElement Element = Element_Auto;
  bool Ptr = false;

  explicit CVariableRef(use_make_node t) : TNode(t) {}
  ~CVariableRef() override;
  void construct(const CPos &pos, std::shared_ptr<CVariable> var, EUseDef useDef,
                 EElement element = Element_Auto);

  std::shared_ptr<CVariable> getVar() const { return Var.lock(); }
  EUseDef getUseDef() const { return UseDef; }
  bool isUse() const {
    return UseDef == UseDef_Use || UseDef == UseDef_UseDef || UseDef == UseDef_Update;
  }
  bool isDef() const {
    return UseDef == UseDef_Def || UseDef == UseDef_UseDef || UseDef == UseDef_Update;
  }

  // Re-points the reference, moving its registration.
  void setVar(std::shared_ptr<CVariable> var);
  void setUseDef(EUseDef useDef);

  std::string getInfo() const override;
  void post_clone(CNode *source, SCloneInfo &info) override;
  void post_clone_map(SCloneInfo &info) override;

private:
  void registerRef();
  void unregisterRef();
};

enum EParamFormat : int32_t {
  ParamFormat_Default = 0,
  ParamFormat_Return = 5,
};

class CParameterExpression : public TNode<CParameterExpression, CExpression> {
public:
  EInOut IO = InOut_In;
  node_shared_ptr<CExpression> Exp;
  node_weak_ptr<CParameterExpression> Connected;
  EParamFormat ParamFormat = ParamFormat_Default;
  std::string ParamLabel;
  int32_t Order = 0;
  SNoPropagation NoPropagation;
  bool GlobalParameter = false;

  explicit CParameterExpression(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> exp, EInOut io);

  bool isGlobalParameter() const { return GlobalParameter; }

  template <class V> void members(V &v) { v(Exp, "Exp"); }
  std::string getInfo() const override;
  void post_clone(CNode *source, SCloneInfo &info) override;
  void post_clone_map(SCloneInfo &info) override;
};

} // namespace MatrixAST
