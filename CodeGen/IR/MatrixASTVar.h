// Variables, their containers and initialisers, references to them and
// parameter expressions.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "CodeGen/Basic/OutOfLine.h"
#include "CodeGen/IR/MatrixAST_Format.h"

class CValRange;

namespace MatrixAST {

class CVariableRef;
class CParameterExpression;
class CParameterStatement;
class CFuncCallSpecial;
class CFunction;
class CFuncCall;
class CMatrixData;
class CStructAccess;
class CPhiStatement;
class CPiStatement;
enum ESpecialFuncType : int32_t;

struct compare_node_by_id_less {
  bool operator()(const CNode *a, const CNode *b) const { return a->Id < b->Id; }
};

// A variable's references in id order. The entries come from node memory:
// every reference made enters one of these sets and leaves it when it goes,
// hundreds of thousands of times in the name resolution of a large file.
using node_ref_set_t =
    std::set<CVariableRef *, compare_node_by_id_less, SNodeAllocator<CVariableRef *>>;

// A set that nearly every holder leaves empty: eight bytes in the node, the
// set itself made on the first insert and kept until the holder goes. The
// reading side of std::set, in the same order; copies copy the elements.
template <class S> class rare_set {
  TOutOfLine<S> P;

public:
  using key_type = typename S::key_type;
  using value_type = typename S::value_type;
  using size_type = typename S::size_type;
  using const_iterator = typename S::const_iterator;
  using iterator = const_iterator;

  const_iterator begin() const { return P->begin(); }
  const_iterator end() const { return P->end(); }
  bool empty() const { return P.empty(); }
  size_type size() const { return P->size(); }
  size_type count(const key_type &k) const { return P->count(k); }
  std::pair<const_iterator, bool> insert(const value_type &v) { return P.edit().insert(v); }
  size_type erase(const key_type &k) { return P.get() ? P.get()->erase(k) : 0; }
  void clear() { P.reset(); }

  friend bool operator==(const rare_set &a, const S &b) { return *a.P == b; }
  friend bool operator==(const rare_set &a, const rare_set &b) { return *a.P == *b.P; }
};

// Options of the no-propagation pragmas.
struct SNoPropagation {
  bool NoConstPropagation = false;
  bool NoRangePropagation = false;

  // Reads the option words of the pragma call from argument `first` on.
  void parseParam(int first, std::shared_ptr<CFuncCallSpecial> call);
  void filter(CValRange &vr) const;
};

class CVariable : public TNode<CVariable, CNode> {
public:
  using ref_set_t = node_ref_set_t;

  struct SLayout {
    struct SSplit {
      dim_t Dim = 0;
      int32_t Parts = 1;
      int32_t BorderBefore = 0;
      int32_t BorderAfter = 0;
      std::string format() const;
    };
    // Which value of a split request was refused.
    enum ESplitFault {
      SplitFault_None,
      SplitFault_Dim,
      SplitFault_Parts,
      SplitFault_BorderBefore,
      SplitFault_BorderAfter
    };

    std::vector<int32_t> DimOrder;
    std::vector<SSplit> Split;
    // Shared between copies of a variable.
    std::shared_ptr<CDataType> SizeVarDataType;

    std::string formatDimOrder() const;
    std::string formatSplit() const;
    // Appends the split of 0-based dimension `dim` into `parts` pieces of a
    // variable with `nDims` dimensions (negative: not known). The values come
    // from source text: a dimension outside the variable or above 127, fewer
    // than one part and a negative border are refused and nothing is
    // recorded; one part needs no entry.
    ESplitFault addSplit(int64_t dim, int64_t parts, int64_t before, int64_t after, int64_t nDims);
    bool isSizeVarDataTypeEqual(const SLayout &other) const;
  };

  std::string Name;
  std::string MatrixName;
  std::string BaseName;
  node_shared_ptr<CFormat> Format;
  node_shared_ptr<CFormat> OrgFormat;
  bool Scalar = false;
  bool Const = false;
  bool Static = false;
  bool ConstPtr = false;
  std::vector<std::string> TypeModifiers;
  node_weak_ptr<CParameterExpression> ParamInExp;
  node_weak_ptr<CParameterExpression> ParamOutExp;
  bool Ptr = false;
  // The C declaration carries "restrict".
  bool Restrict = false;
  bool bGlobal = false;
  bool Fixed = false;
  bool Heap = false;
  // "zqv_var_noinit": the C layout gives the data no zero initialiser.
  bool NoInit = false;
  SNoPropagation NoPropagation;
  node_shared_ptr<CExpression> Init;
  SLayout Layout;
  int32_t SubElementIndex = -1;
  node_map_shared_ptr<std::string, CVariable> SubElements;
  ref_set_t Uses;
  ref_set_t Defs;
  ref_set_t PseudoUses;
  bool NoWarnUnused = false;
  std::vector<node_weak_ptr<CExpression>> Annotations;
  // The variable whose storage this one shares.
  node_weak_ptr<CVariable> Reference;
  std::map<int32_t, node_weak_ptr<CVariable>> ReferencedBy;

  explicit CVariable(use_make_node t) : TNode(t) {}
  ~CVariable() override;
  void construct(const CPos &pos, std::string name);

  template <class V> void members(V &v) {
    v(Format, "Format");
    v(OrgFormat, "OrgFormat", Member_Optional);
    v(Init, "Init", Member_Optional);
    v(SubElements, "SubElements", Member_Optional);
  }

  CDataType &getDT() { return Format->DataType; }
  CSize &getSize() { return Format->Size; }
  CValRange &getVR() { return Format->ValRange; }
  const CDataType &getDT() const { return Format->DataType; }
  const CSize &getSize() const { return Format->Size; }

  bool isUnused(bool ignorePseudo) const;
  bool isStruct() const { return Format->DataType.isStruct(); }
  bool isReferenced() const { return !Reference.expired(); }
  int getNumParentVars() const;
  std::shared_ptr<CVariable> getMemVar();

  std::shared_ptr<CFuncCallSpecial> getAnnotation(ESpecialFuncType kind) const;
  std::vector<std::shared_ptr<CFuncCallSpecial>> getAnnotations(ESpecialFuncType kind) const;

  // MatrixName when set, else Name.
  const std::string &getDisplayBase() const { return MatrixName.empty() ? Name : MatrixName; }
  // The display base, with " (global)" for a global variable.
  std::string getDisplayName() const;
  std::string getInfo() const override;

  CSize getSizeInterval() const;
  int64_t getMemConsumption() const;

  std::shared_ptr<CVariable> getSubElement(const std::string &name) const;
  std::shared_ptr<CVariable> getSubElementCreate(const std::string &name, const CPos &pos);
  std::vector<std::shared_ptr<CVariable>> getSubElementsSorted() const;

  void setReferenceTo(std::shared_ptr<CVariable> ref);
  void getAlias(std::set<CVariable *> &result);

  void setZeroInit();
  bool isZeroInit() const;
  void setInit(std::shared_ptr<CMatrixData> data);

  void post_clone(CNode *source, SCloneInfo &info) override;
  void post_clone_map(SCloneInfo &info) override;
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
  // Inserts, renaming the variable first when its name is taken.
  void insertRename(std::shared_ptr<CVariable> var);
  void remove(std::shared_ptr<CVariable> var);
  size_t removeNull();
  size_t removeUnused(bool ignorePseudo);
  // Bytes of the non-parameter variables of one storage class.
  int64_t getMemConsumption(bool bHeap, bool bStatic) const;

  template <class V> void members(V &v) { v(Variable, "Variable"); }
};

// A C brace initialiser list.
class CCVarInit : public TNode<CCVarInit, CExpression> {
public:
  node_vector_shared_ptr<CExpression> Initializers;

  explicit CCVarInit(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, const std::vector<std::shared_ptr<CExpression>> &init,
                 const CDataType &dt);
  void construct(const CPos &pos) { construct(pos, {}, CDataType()); }

  template <class V> void members(V &v) { v(Initializers, "Initializers"); }
};

// Nested initialiser lists of constant matrix data: the outermost list runs
// over the last dimension, as the C declaration with reversed extents wants.
std::shared_ptr<CExpression> MatrixData2CVarInit(std::shared_ptr<CMatrixData> data, CPos pos,
                                                 const CSizeConstVec &dims, unsigned long level,
                                                 CSizeConstVec idx);
// A constant zero, or lists that hold exactly one such element.
bool isZeroInit(std::shared_ptr<CExpression> init);

// No subclass: the reference slots of phis and accesses copy it typed.
class CVariableRef final : public TNode<CVariableRef, CTermExpression> {
public:
  enum EElement : int32_t {
    Element_Auto = 0,
    Element_Data = 1,
    Element_Size = 2,
    Element_NDim = 3,
    Element_Scalar = 4,
  };
  using ref_set_t = node_ref_set_t;

  // The three small fields in one word: a reference per name of a parsed
  // file. Both enumerations hold values below 8.
  bool Ptr = false;
  EUseDef UseDef : 8;
  EElement Element : 8;
  plain_ptr<CVariableRef> SSADef;
  // Only definitions in SSA form have uses.
  rare_set<ref_set_t> SSAUse;
  node_weak_ptr<CVariable> Var;

  explicit CVariableRef(use_make_node t)
      : TNode(t), UseDef(UseDef_Unknown), Element(Element_Auto) {}
  ~CVariableRef() override;
  void construct(const CPos &pos, std::shared_ptr<CVariable> var, EUseDef useDef,
                 EElement element = Element_Auto, std::shared_ptr<CFormat> format = nullptr);

  std::shared_ptr<CVariable> getVar() const { return Var.lock(); }
  EUseDef getUseDef() const { return UseDef; }
  plain_ptr<CVariableRef> getSSADef() const { return SSADef; }
  const rare_set<ref_set_t> &getSSAUse() const { return SSAUse; }
  EElement getElement() const { return Element; }
  bool isUse() const {
    return UseDef == UseDef_Use || UseDef == UseDef_UseDef || UseDef == UseDef_Update;
  }
  bool isDef() const {
    return UseDef == UseDef_Def || UseDef == UseDef_UseDef || UseDef == UseDef_Update;
  }

  void setUseDef(EUseDef useDef);
  // Re-points the reference, moving its registration.
  void setVar(std::shared_ptr<CVariable> var);
  void setSSADef(plain_ptr<CVariableRef> def);
  void changeElement(EElement el);
  std::string getElementStr() const;

  void getAllDefs(ref_set_t &result);
  void getAllUses(ref_set_t &result);
  std::shared_ptr<CPhiStatement> getPhiStatement() const;
  std::shared_ptr<CPiStatement> getPiStatement() const;
  std::vector<std::shared_ptr<CStructAccess>> getVrefStructAccess();

  // "x<17>": the variable's display base and this reference's id.
  std::string formatNameId() const;
  std::string getInfo() const override;
  void post_clone(CNode *source, SCloneInfo &info) override;
  void post_clone_map(SCloneInfo &info) override;
};

enum EParamFormat : int32_t {
  ParamFormat_Default = 0,
  // By address, without a size argument.
  ParamFormat_Pointer = 1,
  // With type, dimension count, size and capacity arguments before it.
  ParamFormat_Dynamic = 2,
  // As one run-time typed descriptor.
  ParamFormat_RTTI = 3,
  // A scalar passed by value.
  ParamFormat_Value = 4,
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
  bool hasIO(EInOut io) const;
  bool InFunction() const;
  bool InFuncCall() const;
  std::shared_ptr<CFunction> getFunction() const;
  std::shared_ptr<CFuncCall> getFuncCall() const;
  size_t getParamIdx() const;
  bool isEmpty() const;
  std::shared_ptr<CVariableRef> getExpOuterVref() const;
  std::shared_ptr<CVariableRef> getExpInnerVref() const;
  std::shared_ptr<CVariableRef> getConnectedVref() const;

  template <class V> void members(V &v) { v(Exp, "Exp"); }
  std::string getInfo() const override;
  void post_clone(CNode *source, SCloneInfo &info) override;
  void post_clone_map(SCloneInfo &info) override;
};

} // namespace MatrixAST
