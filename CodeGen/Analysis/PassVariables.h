// Whole-program variable formats: one size bound, data type and value range
// per variable and its aliases, reference links between parameters and the
// caller's variables, layout pragmas, casts at assignments and the report's
// variable records.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CodeGen/IR/MatrixAST_Format.h"

class CReport;

namespace MatrixAST {
class CTranslationUnit;
class CVariable;
class CVariableRef;
class CFuncCallSpecial;
class CFunction;
class CParameterExpression;
} // namespace MatrixAST

// The place of an event in the flow of the whole program: the calls that
// lead to the instance, outermost first, then the position itself.
struct SCallStack {
  std::vector<MatrixAST::CPos> Stack;

  SCallStack() = default;
  SCallStack(MatrixAST::plain_ptr<MatrixAST::CFunction> func, MatrixAST::CPos pos);
  // Earlier in the flow; a deeper stack at an equal prefix counts as earlier.
  bool operator<(const SCallStack &o) const;
};

class CPassVariables {
public:
  // Merge state of one variable.
  struct SVarData {
    CDataType DataType;
    std::vector<long> MaxSize;
    CValRange ValRange;
    bool Fixed = true;
    SVarData();
  };

  // Rounds of the fixed point after which the pass gives up: every round
  // that changes something settles at least one more variable format, so a
  // program that needs more is a fault of the pass, not of the input.
  static constexpr int MaxRounds = 1000;

  explicit CPassVariables(std::shared_ptr<CReport> report);
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu);

  bool calcVariable(std::shared_ptr<MatrixAST::CVariable> var);
  void mergeExp(SVarData &data, MatrixAST::plain_ptr<MatrixAST::CExpression> exp,
                MatrixAST::plain_ptr<MatrixAST::CVariable> var);
  void mergeVar(SVarData &data, MatrixAST::plain_ptr<MatrixAST::CVariable> src,
                MatrixAST::plain_ptr<MatrixAST::CVariableRef> where);
  static void mergeVarDataType(CDataType &acc, CDataType &dt,
                               MatrixAST::plain_ptr<MatrixAST::CVariable> var,
                               MatrixAST::plain_ptr<MatrixAST::CExpression> where);
  // Folds the size of one format into a running maximal size; loop
  // generation uses it for temporaries.
  static void getConstMaxFormat(MatrixAST::CFormat *format, std::vector<long> &maxSize, bool &fixed,
                                MatrixAST::CExpression *where);
  // True when a converted call output left a temporary behind.
  static bool insertCast(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  static void recalcParameterDataType(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  // As above, over the unit's parameters in walking order.
  static void recalcParameterDataType(
      const std::vector<std::shared_ptr<MatrixAST::CParameterExpression>> &params);

  // Reference links, layouts.
  static void calcVariableReferences(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  static void calcVariableDimOrder(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  static void calcVariableSplit(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  using var_list_t = std::vector<std::shared_ptr<MatrixAST::CVariable>>;
  static void applyVariableSplit(std::shared_ptr<MatrixAST::CVariable> var,
                                 std::shared_ptr<MatrixAST::CFuncCallSpecial> pragma);

  // Struct types. Programs without structs need none of these; they keep
  // their place in the phase order.
  void collectStructInfo(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  void collectStructInfo2(std::shared_ptr<MatrixAST::CVariable> var,
                          std::shared_ptr<MatrixAST::CExpression> value);
  bool calcVariableSubElements(std::shared_ptr<MatrixAST::CVariable> var);
  void calcVariableSubElements_Collect(MatrixAST::plain_ptr<MatrixAST::CNode> node,
                                       std::map<std::vector<std::string>, SCallStack> &firstUse,
                                       const std::vector<std::string> &prefix);
  void createStructVariableTypes(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  void updateStructExpressionIds(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  void calcStructTypeName(std::shared_ptr<MatrixAST::CTranslationUnit> tu);

private:
  class CVisitor_VariablesScan;

  // The same steps on a list of the unit's variables in walking order;
  // outer marks those that no variable encloses.
  static void calcVariableReferences(const var_list_t &vars, const std::vector<char> &outer);
  static void calcVariableDimOrder(const var_list_t &vars);
  static void calcVariableSplit(const var_list_t &vars);
  bool calcUnsettledVariables(const var_list_t &vars);
  void calcStructTypeName(const std::shared_ptr<MatrixAST::CTranslationUnit> &tu,
                          const var_list_t &vars);
  void startWithStructs(const std::shared_ptr<MatrixAST::CTranslationUnit> &tu);
  void finish(const std::shared_ptr<MatrixAST::CTranslationUnit> &tu, const var_list_t &vars);

  std::shared_ptr<CReport> m_Report;
  std::map<MatrixAST::CVariable *, std::set<std::shared_ptr<MatrixAST::CExpression>>> StructExps;
  std::map<MatrixAST::CVariable *, SCallStack> VarCallStack;
};

// Links every parameter variable of a function instance to the caller's
// variable that its call passes.
class CVisitor_Variables_References : public MatrixAST::CNodeModVisitor {
public:
  // It looks at variables only.
  CVisitor_Variables_References() { SkipBareFormats = true; }
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
};

// The constant vector of an expression with every element narrowed.
template <class T>
std::vector<T> exp_to_constvector(MatrixAST::plain_ptr<MatrixAST::CExpression> e);
template <>
std::vector<int> exp_to_constvector<int>(MatrixAST::plain_ptr<MatrixAST::CExpression> e);
