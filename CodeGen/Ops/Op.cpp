/*
 * Supplies the default behaviour that operator classes inherit, and a few helpers shared by them.
 * Type deduction collects the operand types and passes them to the class's own list-based rule,
 * and constant folding asks CalcVal for a value and puts it in the node's slot. Loop generation
 * goes operand by operand through LoopifyChild. Defaults that have no sensible general answer
 * assert, so a class must override those it can reach; Init checks this early for the cost
 * estimate.
 */
#include "CodeGen/Ops/Op.h"

#include <iostream>
#include <string_view>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/NodeCast.h"
#include "CodeGen/Ops/Calc_Size.h"
#include "CodeGen/Ops/ExpComplexity.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpAdapters.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Ops/Calc.h"

using namespace MatrixAST;

namespace MatrixOperators {

namespace {
bool hasType(const CDataType &dt) { return dt.Type > CDataType::DataType_Invalid; }

// One list per thread; Taken marks it as lent out, so that a nested rule cannot clear the types an
// outer rule is still collecting.
struct SKeptTypes {
  std::vector<CDataType> List;
  bool Taken = false;
};

SKeptTypes &keptTypes() {
  static thread_local SKeptTypes kept;
  return kept;
}
} // namespace

// The first user on a thread binds List to the kept vector, and users nested inside it bind to
// their own. clear() drops the old entries but not the capacity.
CKeptTypes::CKeptTypes() : List(keptTypes().Taken ? Own : keptTypes().List) {
  if (&List == &Own)
    return;
  keptTypes().Taken = true;
  List.clear();
}

// Only the object that borrowed the kept vector may release it; a nested one leaves Taken set for
// the outer.
CKeptTypes::~CKeptTypes() {
  if (&List != &Own)
    keptTypes().Taken = false;
}

// One operand without a defined type makes the result undefined at once, so the list-based rule
// runs only on complete lists, in operand order.
CDataType COp::CalcDataType(COperator *node, CalcFormat::ICalcDataType &calc) {
  CKeptTypes kept;
  std::vector<CDataType> &types = kept.List;
  types.reserve(node->Child.size());
  for (auto &c : node->Child) {
    const CDataType *dt = calc.tryDT(c.get());
    if (!dt)
      return CDataType();
    types.push_back(*dt);
    if (!hasType(types.back()))
      return CDataType();
  }
  return CalcDataType(types, node, calc.getLang());
}

// On success the slot holds the constant instead of the node; on failure it is left alone. node is
// held by value, so it outlives its replacement in the slot.
bool COp::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                           const SConstPropagationOptions &options) {
  CalcFormat::ICalcVal_InPlace calc(options.Function, slot, options.DebugLevel, std::cerr);
  // "Handled" alone is no constant: only a written result is one.
  if (!CalcVal(node.get(), calc) || !calc.Result)
    return false;
  slot = calc.Result;
  return true;
}

// Relies on Overloads, which make_op fills in after construction, so Init must run later than
// that. Overriding either cost method is enough, because the default LoopifyExpComplexity calls
// LoopifyExpComplexityOp.
void COp::Init(COperator *node) {
  // Every class that reaches the loop generator must be able to estimate its
  // cost; kind 4 never gets there.
  if (Kind == OpType_NoComplexity)
    return;
  // The bits that the check below names, tested without comparing the names
  // for each of the operators the grammar makes.
  if (Overloads & 3u)
    return;
  QTV_ASSERT_NODE(CHECK_OVERLOAD(this, COp, COp::LoopifyExpComplexity) ||
                      CHECK_OVERLOAD(this, COp, COp::LoopifyExpComplexityOp),
                  node);
}

// The names must match the text CHECK_OVERLOAD makes from its argument, character for character;
// any other name answers false.
bool COp::isOverloaded(const char *fn) const {
  std::string_view f(fn);
  if (f == "COp::LoopifyExpComplexity")
    return (Overloads & 1) != 0;
  if (f == "COp::LoopifyExpComplexityOp")
    return (Overloads & 2) != 0;
  return false;
}

bool COp::isConstReal(const CExpression *e) { return isa<CConstantReal>(e); }

bool COp::isConstAlternative(const CExpression *e) {
  if (isop_alternativerange(e)) {
    auto *n = static_cast<const COperator *>(e);
    return isConstReal(n->Child[0].get()) && isConstReal(n->Child[1].get());
  }
  return isConstReal(e);
}

double COp::constValue(const CExpression *e) {
  auto *c = dyn_cast<const CConstantReal>(e);
  QTV_ASSERT_NODE(c && "a real constant operand", static_cast<const CNode *>(e));
  return c->getDouble();
}

// The second operand of a conditional short-circuit operator might not be evaluated anyway, so it
// may go even with side effects. Without an op, side effects alone decide.
bool IOp::canRemoveChild(const std::vector<exp_ptr> &operands, size_t index,
                         const ScalarOperators::CBinaryOp *op) {
  if (index == 1 && op && op->ShortCircuit == ScalarOperators::EShortCircuit::Conditional)
    return true;
  return getSideEffects(operands[index].get()) == SideEffects_No;
}

exp_ptr IOp::ResolveFormula(std::shared_ptr<CFunction> f, const CPos &pos, exp_ptr formula,
                            const QTVError::CStaticInfo &info, const QTVError::SAttr &attr) {
  CalcFormat::ICalcSize_InPlace calc(std::move(f), nullptr, 0, std::cerr);
  return CalcFormat::ResolveFormula(calc, pos, std::move(formula), info, attr);
}

// Builds "extent 0 == 0 or extent 1 == 0 ..." over the dimensions, since one zero extent empties
// the matrix: 3x0 gives false or true, hence true.
exp_ptr IOp::Loopify_CompareEmptyMatrix(exp_ptr e, ILoopifyCallback &callback) {
  const CSize &size = e->getSize();
  // A scalar size is never empty.
  if (size.isScalar())
    return make_const(e->Pos, 0.0, boolType());
  dim_t n = size.getConstNDim(true);
  exp_list cmp;
  for (dim_t d = 0; d < n; ++d)
    cmp.push_back(makeop_scalar_binary(e->Pos, ScalarOperators::Equal, callback.LoopifySize(e, d),
                                       make_constsize(e->Pos, 0), Language_Unknown));
  return makeop_scalar_reducevec(e->Pos, ScalarOperators::LogicalOrSC, cmp);
}

void COp::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &indices,
                  std::shared_ptr<CFunction>, ILoopifyCallback &callback) {
  for (size_t i = 0; i < node->Child.size(); ++i) {
    // Every operand gets index expressions that no other part of the tree owns.
    exp_list copy;
    for (auto &e : indices)
      copy.push_back(MatrixAST::clone(e));
    LoopifyChild(slot, node, i, copy, callback);
    // LoopifyChild may put another expression in the slot; the remaining operands then belong to a
    // node that is no longer there.
    if (slot.get() != node.get())
      return;
  }
}

exp_ptr COp::LoopifySize(exp_ptr &, std::shared_ptr<COperator> node, dim_t, ILoopifyCallback &) {
  QTV_ASSERT_NODE(false && "LoopifySize not implemented", node);
  return nullptr;
}

// Total cost is the operator's own share plus that of each operand.
unsigned COp::LoopifyExpComplexity(COperator *node) {
  unsigned cost = LoopifyExpComplexityOp(node);
  for (auto &c : node->Child)
    cost += unsigned(getExpComplexity(c.get()));
  return cost;
}

unsigned COp::LoopifyExpComplexityOp(COperator *node) {
  QTV_ASSERT_NODE(false && "LoopifyExpComplexityOp not implemented", node);
  return 0;
}

std::shared_ptr<SOutToken> COp::COutput(CCompileContext &, COperator *,
                                        std::vector<std::shared_ptr<SOutToken>> &) {
  QTV_ASSERT(false);
  return nullptr;
}

void COp::LoopifyChild(exp_ptr &, std::shared_ptr<COperator> node, size_t, exp_list &,
                       ILoopifyCallback &) {
  QTV_ASSERT_NODE(false && "LoopifyChild not implemented", node);
}

} // namespace MatrixOperators
