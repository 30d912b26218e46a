// Defaults of the operator base class, the classifiers and the cost estimate.
#include <gtest/gtest.h>

#include <set>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Types/Token.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/ExpComplexity.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/Calc.h"

using namespace MatrixAST;
using namespace MatrixOperators;

namespace {

// Records the operand types it was given; lowers an operand by wrapping it.
class COpProbe final : public COp {
public:
  // Holds the list from the latest call alone, because the rule assigns it and does not append. A
  // test that wants to show the rule was skipped has to clear it first.
  std::vector<CDataType> Seen;
  // Operand index at which LoopifyChild replaces the node. The default -1 equals no index, so
  // nothing is replaced until a test sets it.
  int ReplaceAt = -1;
  // One entry per LoopifyChild call, so its length tells how many operands were visited and each
  // value how many indices came with that visit.
  std::vector<size_t> IndexCounts;
  std::vector<exp_ptr> IndexSeen; // kept alive, so no address is reused

  // Exempt from the cost check: the tests build nodes of it directly.
  COpProbe() : COp(OpType_NoComplexity) { OpName = "probe"; }
  // Copies the whole probe including its recordings, so a clone starts with whatever its source
  // had seen.
  std::shared_ptr<IOp> cloneOp() const override { return std::make_shared<COpProbe>(*this); }
  using COp::CalcDataType;
  // Answers with the first operand's type, so Int and Float give Int. The empty list is tested
  // first because front() on an empty vector is undefined.
  CDataType CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) override {
    Seen = types;
    return types.empty() ? CDataType() : types.front();
  }
  void CalcSize(COperator *, CalcFormat::ICalcSize &) override {}
  CValRange CalcValRange(COperator *, CalcFormat::ICalcValRange &) override { return {}; }
  void PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) override {}
  // The slot is that of the whole operator node, not of the operand at this index, so writing to
  // it replaces the node itself. The visit is recorded before the replacement, which is why a step
  // that replaces still counts.
  void LoopifyChild(exp_ptr &slot, std::shared_ptr<COperator>, size_t index, exp_list &indices,
                    ILoopifyCallback &) override {
    IndexCounts.push_back(indices.size());
    for (auto &e : indices)
      IndexSeen.push_back(e);
    // The index is unsigned; the cast to int keeps the comparison with the -1 default a signed
    // one.
    if (int(index) == ReplaceAt)
      slot = make_node<CConstantDouble>(CPos(), 0.0);
  }
};

// Inert callback for tests in which the operator under test does not depend on the loop generator:
// expressions come back as they went in, lists are empty and unrolling is refused.
class CNoCallback : public IOp::ILoopifyCallback {
public:
  std::shared_ptr<CFunction> getCurFunction() override { return nullptr; }
  exp_ptr Loopify(const exp_list &, exp_ptr e) override { return e; }
  exp_ptr LoopifySize(exp_ptr e, dim_t) override { return e; }
  exp_list Subscription2Index(exp_ptr, exp_ptr) override { return {}; }
  exp_ptr Index2Subscription(const exp_list &, exp_ptr e) override { return e; }
  bool CanUnroll(int64_t, exp_ptr) override { return false; }
};

// The value is held as a double whatever the kind says: typed(1, DataType_Int) is a
// CConstantDouble whose data type is then overwritten as Int. Tests can thus choose operand types
// without needing another node class.
std::shared_ptr<CExpression> typed(double v, uint32_t kind) {
  auto c = make_node<CConstantDouble>(CPos(), v);
  c->getDT().set(kind, 32, false, false, -1);
  return c;
}

} // namespace

TEST(COp, DefaultsOfTheBase) {
  auto op = make_op<COpProbe>();
  // The node is built around the same operator object the test keeps in op, so recordings made
  // through the node can be read from op directly.
  auto node = make_node<COperator>(CPos(), op, typed(1, CDataType::DataType_Int),
                                   typed(2, CDataType::DataType_Float));
  EXPECT_EQ(node->Name, "probe");
  // This overload takes the node, collects the types of its operands and passes them to the
  // probe's list rule. With Int and Float the list has two entries and the result is the first,
  // Int.
  EXPECT_EQ(op->CalcDataType(node.get(), Language_Matlab).Type, CDataType::DataType_Int);
  EXPECT_EQ(op->Seen.size(), 2u);
  // One unknown operand type: unknown result, the list rule is not asked.
  node->Child[1]->getDT() = CDataType();
  // Seen still holds the two types of the previous call; unless it is cleared, the emptiness check
  // would fail even when the rule was not asked.
  op->Seen.clear();
  EXPECT_EQ(op->CalcDataType(node.get(), Language_Matlab).Type, CDataType::DataType_Unknown);
  EXPECT_TRUE(op->Seen.empty());
  // The same through a calculator, which also answers with its own types.
  CalcFormat::ICalcDataType_InPlace_Copy calc(nullptr, node, 0, std::cerr);
  EXPECT_EQ(op->CalcDataType(node.get(), calc).Type, CDataType::DataType_Unknown);
  EXPECT_TRUE(op->Seen.empty());
  // Gives the second operand a known type again. The same calculator then reaches the list rule,
  // which shows that the unknown operand, and not the calculator, had stopped it before.
  node->Child[1]->getDT() = typed(0, CDataType::DataType_Float)->getDT();
  EXPECT_EQ(op->CalcDataType(node.get(), calc).Type, CDataType::DataType_Int);
  EXPECT_EQ(op->Seen.size(), 2u);

  // The probe overrides none of the operations asked from here to the name check, apart from
  // setting the name text, so the answers are those of the base. A changed default shows up here
  // before it alters operators that rely on it.
  EXPECT_TRUE(op->canCalcSize(node.get()));
  EXPECT_FALSE(op->ConstPropagation_IgnoreChild(0));
  EXPECT_TRUE(op->InsertComplexConv(1));
  EXPECT_EQ(op->GetSideEffects(), SideEffects_No);
  EXPECT_EQ(op->Loopify_GetChildExecCount(0), 1);
  EXPECT_EQ(op->Name(), "probe");

  // Cloning a node twice gives three distinct operator objects.
  auto c1 = clone(node), c2 = clone(node);
  EXPECT_NE(c1->Op.get(), node->Op.get());
  EXPECT_NE(c2->Op.get(), c1->Op.get());
  EXPECT_EQ(c2->Op->Name(), "probe");
  // The node and every copy name the operator's kept text, not a copy.
  EXPECT_EQ(&node->Name.str(), &op->Name().str());
  EXPECT_EQ(&c2->Name.str(), &op->Name().str());
  // The name stays when the operator goes.
  c1->SetOp(nullptr);
  EXPECT_EQ(c1->Name, "probe");
}

// Every operator the grammar reads is such a node with its own operator
// object: their sizes decide much of a large parse's memory.
TEST(COp, OperatorNodeAndObjectSizes) {
  // Upper limits checked while compiling: a new field that takes either class past its limit
  // breaks the build. Shrinking a class is fine.
  static_assert(sizeof(COperator) <= 184, "an operator node grew");
  static_assert(sizeof(COp) <= 24, "an operator object's base grew");
}

TEST(COp, DefaultLoopify) {
  CNoCallback cb;
  auto op = make_op<COpProbe>();
  auto node = make_node<COperator>(CPos(), op, typed(1, CDataType::DataType_Int),
                                   typed(2, CDataType::DataType_Int));
  // Loopify takes the slot by reference and may put another expression in it. The separate node
  // pointer keeps the original for the comparison afterwards.
  exp_ptr slot = node;
  exp_list indices = {make_node<CConstantInt>(CPos(), 0)};
  op->Loopify(slot, node, indices, nullptr, cb);
  EXPECT_EQ(slot, node);
  // Two operands, each visited once with the single index in the list, give {1, 1}.
  EXPECT_EQ(op->IndexCounts, (std::vector<size_t>{1, 1}));
  // A parent here would mean that the caller's own index node had been hung into the tree, where a
  // later use of the same list would share it.
  EXPECT_EQ(indices.front()->getParentNode(), nullptr);
  // Each operand got a copy of its own; the caller's list is untouched.
  ASSERT_EQ(op->IndexSeen.size(), 2u);
  EXPECT_NE(op->IndexSeen[0], indices.front());
  EXPECT_NE(op->IndexSeen[1], indices.front());
  EXPECT_NE(op->IndexSeen[0], op->IndexSeen[1]);
  EXPECT_EQ(indices.size(), 1u);

  // A step that replaces the whole node ends the walk.
  op->IndexCounts.clear();
  // With the first visit replacing the node, the second operand must not be visited: it belongs to
  // a node that is no longer in the slot. One recorded count instead of two shows this.
  op->ReplaceAt = 0;
  op->Loopify(slot, node, indices, nullptr, cb);
  EXPECT_NE(slot, node);
  EXPECT_EQ(op->IndexCounts.size(), 1u);

  // Without operands nothing happens.
  auto empty = make_node<COperator>(CPos(), make_op<COpProbe>(),
                                    std::vector<std::shared_ptr<CExpression>>{});
  exp_ptr eslot = empty;
  // The shared index list and callback are passed on unchanged; only the operand list is empty, so
  // the slot must still hold the same node.
  empty->Op->Loopify(eslot, empty, indices, nullptr, cb);
  EXPECT_EQ(eslot, empty);
}

TEST(COpDeathTest, SlotsOfLaterWorkNameThemselves) {
  CNoCallback cb;
  auto op = make_op<COpProbe>();
  auto node = make_node<COperator>(CPos(), op, typed(1, CDataType::DataType_Int));
  exp_ptr slot = node;
  exp_list idx;
  // The qualified name calls the base version, since a plain call would reach the probe's
  // override. Each death test runs its statement in a child process, so op and node stay usable
  // for the next one.
  EXPECT_DEATH(op->COp::LoopifyChild(slot, node, 0, idx, cb), "LoopifyChild not implemented");
  EXPECT_DEATH(op->LoopifySize(slot, node, 0, cb), "LoopifySize not implemented");
  EXPECT_DEATH(op->LoopifyExpComplexityOp(node.get()), "LoopifyExpComplexityOp not implemented");
}

namespace {

// Lowers an operand to a marked copy and reports extents as variables.
class CFakeCallback : public IOp::ILoopifyCallback {
public:
  // The variables in the order they were requested, so a test can match each reference in the
  // resulting tree to the request that produced it.
  std::vector<std::shared_ptr<CVariable>> Vars;
  std::vector<dim_t> SizeDims;
  std::shared_ptr<CFunction> getCurFunction() override { return nullptr; }
  exp_ptr Loopify(const exp_list &, exp_ptr e) override { return e; }
  // The expression is ignored and only the dimension counts: requests for 0 and then 1 give
  // references to new variables n0 and n1. Each is marked as a scalar of the size type, so it can
  // stand as an extent in a scalar comparison.
  exp_ptr LoopifySize(exp_ptr, dim_t dim) override {
    SizeDims.push_back(dim);
    Vars.push_back(make_node<CVariable>(CPos(), "n" + std::to_string(dim)));
    auto r = make_node<CVariableRef>(CPos(), Vars.back(), UseDef_Use);
    r->getDT().setSizeType();
    r->getSize().setType(CSize::SizeType_Scalar);
    return r;
  }
  exp_list Subscription2Index(exp_ptr, exp_ptr) override { return {}; }
  exp_ptr Index2Subscription(const exp_list &, exp_ptr e) override { return e; }
  bool CanUnroll(int64_t, exp_ptr) override { return false; }
};

// Provides only the cost of the operation.
class COpWithCost : public COp {
public:
  // The default kind is not exempt from the completeness check, so Init accepts this class only
  // because it overrides LoopifyExpComplexityOp.
  explicit COpWithCost(EOpType kind = OpType_2) : COp(kind) { OpName = "cost"; }
  // Goes through make_op so that the copy's class is known to the completeness check; an object
  // from plain make_shared is stopped in Init.
  std::shared_ptr<IOp> cloneOp() const override { return make_op<COpWithCost>(*this); }
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &t, COperator *, ELanguage) override {
    return t.empty() ? CDataType() : t.front();
  }
  void CalcSize(COperator *, CalcFormat::ICalcSize &) override {}
  CValRange CalcValRange(COperator *, CalcFormat::ICalcValRange &) override { return {}; }
  void PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) override {}
  // Differs from the costs of a variable (1) and a constant (0), so the operator's own share can
  // be read off a total: 5 + 1 + 0 = 6.
  unsigned LoopifyExpComplexityOp(COperator *) override { return 5; }
};

// Overrides neither complexity operation, so it gets through Init only with the exempt kind, which
// the caller must pass explicitly.
class COpNoCost final : public COp {
public:
  explicit COpNoCost(EOpType kind) : COp(kind) { OpName = "nocost"; }
  std::shared_ptr<IOp> cloneOp() const override { return make_op<COpNoCost>(*this); }
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &t, COperator *, ELanguage) override {
    return t.empty() ? CDataType() : t.front();
  }
  void CalcSize(COperator *, CalcFormat::ICalcSize &) override {}
  CValRange CalcValRange(COperator *, CalcFormat::ICalcValRange &) override { return {}; }
  void PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) override {}
};

CDataType dbl64() { return CDataType().set(CDataType::DataType_Float, 64, false, false, -1); }

// Sets the size on the expression itself and returns the same pointer, not a copy. Callers that
// need two different sizes must pass two separate nodes.
std::shared_ptr<CExpression> sized(std::shared_ptr<CExpression> e, CSizeConstVec dims) {
  e->getSize().setConstDimension(dims);
  return e;
}

} // namespace

TEST(COpDeathTest, DefaultsStopWithTheirTexts) {
  CNoCallback cb;
  auto op = make_op<COpProbe>();
  auto node = make_node<COperator>(CPos(), op, typed(1, CDataType::DataType_Int));
  exp_ptr slot = node;
  std::vector<std::shared_ptr<SOutToken>> tokens;
  exp_list idx;
  // The pattern contains the asserted condition as well as its message, so rewriting the assertion
  // in the base class means changing this text too.
  EXPECT_DEATH(op->LoopifySize(slot, node, 0, cb), "false && \"LoopifySize not implemented\"");
  EXPECT_DEATH(op->COp::LoopifyChild(slot, node, 0, idx, cb),
               "false && \"LoopifyChild not implemented\"");
  EXPECT_DEATH(op->LoopifyExpComplexityOp(node.get()),
               "false && \"LoopifyExpComplexityOp not implemented\"");
  SOptions opt;
  CCompileContext ctx(opt, "/base");
  EXPECT_DEATH(op->COutput(ctx, node.get(), tokens), "false");
  // Kind 3 without either complexity operation fails the completeness check;
  // the probe is exempt only so that nodes of it can be built.
  op->Kind = COp::OpType_3;
  // The kind is changed only after the node exists, so the stop comes from this explicit Init
  // call. Parentheses and bars are escaped because in a regular expression they would group and
  // alternate instead of matching themselves.
  EXPECT_DEATH(op->Init(node.get()),
               "CHECK_OVERLOAD\\(this, COp, COp::LoopifyExpComplexity\\) \\|\\| "
               "CHECK_OVERLOAD\\(this, COp, COp::LoopifyExpComplexityOp\\)");
  // So does an object made without make_op: its class is unknown.
  auto bare = std::make_shared<COpWithCost>();
  // COpWithCost does provide its cost, and passes Init when made by make_op, so the stop here is
  // due to how the object was created and not to what the class overrides.
  EXPECT_DEATH(bare->Init(node.get()), "CHECK_OVERLOAD");
}

TEST(COp, CompletenessCheckAndCost) {
  // The result says which of the two complexity operations a class overrides and is not a count:
  // COpWithCost overrides just LoopifyExpComplexityOp and yields 2, while the probe overrides
  // neither and yields 0.
  static_assert(complexityOverloads<COpProbe>() == 0);
  static_assert(complexityOverloads<COpWithCost>() == 2);
  static_assert(complexityOverloads<COpComponentBinary>() == 1);
  static_assert(complexityOverloads<COpScalarBinary>() == 2);
  auto x = make_node<CVariable>(CPos(), "x");
  auto ref = make_node<CVariableRef>(CPos(), x, UseDef_Use);
  auto node = make_node<COperator>(CPos(), make_op<COpWithCost>(), ref, typed(2, 10));
  // There is nothing to compare: a failed completeness check would end the process, so returning
  // is the pass.
  node->Op->Init(node.get());
  // Kind 4 is exempt.
  auto any = make_op<COpNoCost>(COp::OpType_NoComplexity);
  any->Init(node.get());
  // Own cost plus the operands': a variable 1, a constant 0.
  EXPECT_EQ(node->Op->LoopifyExpComplexity(node.get()), 6u);
  // The general cost function must agree with the operator's own total when the expression is an
  // operator node.
  EXPECT_EQ(getExpComplexity(node.get()), 6);
  auto empty = make_node<COperator>(CPos(), make_op<COpWithCost>(),
                                    std::vector<std::shared_ptr<CExpression>>{});
  EXPECT_EQ(empty->Op->LoopifyExpComplexity(empty.get()), 5u);

  // Three distinct operator objects of equal content.
  auto s = makeop_scalar_binary_noopt(CPos(), ScalarOperators::Add, ref, ref);
  auto c1 = clone(s), c2 = clone(s);
  // A set of addresses drops duplicates, so a size of three means that no two nodes share an
  // operator object. The nodes stay alive meanwhile, so no address can be reused.
  std::set<IOp *> objects = {s->Op.get(), c1->Op.get(), c2->Op.get()};
  EXPECT_EQ(objects.size(), 3u);
  for (auto &c : {c1, c2}) {
    EXPECT_EQ(isop_scalar_binary(c.get()), ScalarOperators::Add);
    EXPECT_EQ(std::static_pointer_cast<COp>(c->Op)->Kind, COp::OpType_3);
    EXPECT_EQ(c->Name, "add");
    c->Op->Init(c.get()); // the recorded overloads travel with the copy
  }
}

TEST(ExpComplexity, CostRule) {
  auto x = make_node<CVariable>(CPos(), "x");
  auto ref = [&] { return make_node<CVariableRef>(CPos(), x, UseDef_Use); };
  // A null expression is accepted and gets the same high cost as an unknown class.
  EXPECT_EQ(getExpComplexity(nullptr), 10000);
  EXPECT_EQ(getExpComplexity(ref().get()), 1);
  EXPECT_EQ(getExpComplexity(typed(3, 10).get()), 0);
  // Plain variables as indices cost nothing beyond the array.
  auto acc = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_SubscriptAccess, ref(),
                                     std::vector<std::shared_ptr<CExpression>>{ref(), ref()});
  EXPECT_EQ(getExpComplexity(acc.get()), 1);
  // begin:step:end with a constant begin and step 1: only the step itself.
  auto cv = make_node<CColonVector>(CPos(), typed(1, 10), ref(), typed(1, 10));
  EXPECT_EQ(getExpComplexity(cv.get()), 1);
  auto scalar = ref();
  scalar->getSize().setType(CSize::SizeType_Scalar);
  // A matrix around a single scalar adds nothing, leaving the 1 of the variable. The reference is
  // marked scalar beforehand because its size is not otherwise set here.
  EXPECT_EQ(getExpComplexity(make_node<CMatrix>(scalar).get()), 1);
  // Unknown classes count 10000 each; the sum is not capped.
  auto u = make_node<CUndefValue>(CPos());
  auto sum =
      make_node<COperator>(CPos(), make_op<COpWithCost>(), u, make_node<CUndefValue>(CPos()));
  EXPECT_EQ(getExpComplexity(u.get()), 10000);
  // 5 for the operation plus 10000 for each of the two operands.
  EXPECT_EQ(getExpComplexity(sum.get()), 20005);
}

TEST(OperatorClassifiers, EveryClassifierOnEveryClass) {
  using namespace ScalarOperators;
  using MatrixOperators::COp;
  auto x = make_node<CVariable>(CPos(), "x");
  // Makes a new reference on each call, typed and marked scalar, so that the rows do not share
  // operand nodes.
  auto v = [&] {
    auto r = make_node<CVariableRef>(CPos(), x, UseDef_Use);
    r->getDT() = dbl64();
    r->getSize().setType(CSize::SizeType_Scalar);
    return r;
  };
  auto sAdd = makeop_scalar_binary_noopt(CPos(), Add, v(), v());
  auto sAnd = makeop_scalar_binary_noopt(CPos(), LogicalAndSC, v(), v());
  auto sOr = makeop_scalar_binary_noopt(CPos(), LogicalOrSC, v(), v());
  auto sStrict = makeop_scalar_binary_noopt(CPos(), LogicalAndStrict, v(), v());
  auto cAdd = makeop_comp_binary(CPos(), Add, v(), v());
  auto cOr = makeop_comp_binary(CPos(), LogicalOrSC, v(), v());
  auto un = makeop_scalar_unary_noopt(CPos(), Floor, v());
  auto iif = makeop_scalar_inlineif(CPos(), v(), v(), v());
  auto alt = makeop_scalar_alternativerange(CPos(), v(), v());
  auto any = makeop_scalar_any(CPos(), v(), v());
  auto cast = makeop_typecast(v(), dbl64(), CastRound_Trunc);
  // An operator node whose operator object is null: the classifiers have to test the object before
  // asking for its class.
  auto noOp = make_node<COperator>(CPos(), nullptr, std::vector<std::shared_ptr<CExpression>>{});

  struct SRow {
    const char *Name;
    std::shared_ptr<CExpression> E;
    // Expected answers; nullptr means the classifier must not recognise the expression. Binary
    // covers scalar and element-wise forms alike, while the next two columns split them.
    // ShortCircuit is set for && and || in either form but not for the strict &.
    CBinaryOp *Binary, *ScalarBinary, *CompBinary, *ShortCircuit;
    CUnaryOp *Unary;
    bool InlineIf, Alt, Cast;
  };
  // The initialisers are positional and follow the field order of SRow, so a new column has to be
  // added to every row.
  const std::vector<SRow> rows = {
      {"scalar add", sAdd, Add, Add, nullptr, nullptr, nullptr, false, false, false},
      {"scalar &&", sAnd, LogicalAndSC, LogicalAndSC, nullptr, LogicalAndSC, nullptr, false, false,
       false},
      {"scalar ||", sOr, LogicalOrSC, LogicalOrSC, nullptr, LogicalOrSC, nullptr, false, false,
       false},
      {"scalar &", sStrict, LogicalAndStrict, LogicalAndStrict, nullptr, nullptr, nullptr, false,
       false, false},
      {"element-wise add", cAdd, Add, nullptr, Add, nullptr, nullptr, false, false, false},
      {"element-wise ||", cOr, LogicalOrSC, nullptr, LogicalOrSC, LogicalOrSC, nullptr, false,
       false, false},
      {"scalar floor", un, nullptr, nullptr, nullptr, nullptr, Floor, false, false, false},
      {"inline-if", iif, nullptr, nullptr, nullptr, nullptr, nullptr, true, false, false},
      {"alternative range", alt, nullptr, nullptr, nullptr, nullptr, nullptr, false, true, false},
      {"any", any, nullptr, nullptr, nullptr, nullptr, nullptr, false, false, false},
      {"type cast", cast, nullptr, nullptr, nullptr, nullptr, nullptr, false, false, true},
      {"variable", v(), nullptr, nullptr, nullptr, nullptr, nullptr, false, false, false},
      {"operator without object", noOp, nullptr, nullptr, nullptr, nullptr, nullptr, false, false,
       false},
      {"null", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, false, false},
  };
  for (const SRow &r : rows) {
    SCOPED_TRACE(r.Name);
    // For the last row this is a null pointer, so each classifier is also called with null.
    const CExpression *e = r.E.get();
    EXPECT_EQ(isop_binary(e), r.Binary);
    EXPECT_EQ(isop_scalar_binary(e), r.ScalarBinary);
    EXPECT_EQ(isop_comp_binary(e), r.CompBinary);
    EXPECT_EQ(isop_binary_shortcircuit(e), r.ShortCircuit);
    EXPECT_EQ(isop_unary(e), r.Unary);
    // Shares the Unary column because the only unary row is a scalar one; the element-wise
    // classifier must therefore answer null throughout.
    EXPECT_EQ(isop_scalar_unary(e), r.Unary);
    EXPECT_EQ(isop_comp_unary(e), nullptr);
    EXPECT_EQ(isop_inlineif(e), r.InlineIf);
    EXPECT_EQ(isop_alternativerange(e), r.Alt);
    EXPECT_EQ(isop_typecast(e).has_value(), r.Cast);
    // No row holds an expression of these last three kinds, so only their negative answers are
    // covered.
    EXPECT_FALSE(isop_for(e));
    EXPECT_FALSE(isop_scalarize(e));
    EXPECT_EQ(isop_reduce(e), nullptr);
  }
  // The table checks only that a cast was recognised. Here the answer's two parts, target type and
  // rounding, must be the ones given to makeop_typecast.
  EXPECT_EQ(isop_typecast(cast.get())->first, dbl64());
  EXPECT_EQ(isop_typecast(cast.get())->second, CastRound_Trunc);

  const std::set<CBinaryOp *> compares = {Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual};
  // Membership in the set is the expected answer, so operators outside it must be refused as well.
  // The name is streamed because a failure would otherwise not tell which operator it was.
  for (CBinaryOp *op : {Add, Sub, Mul, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual,
                        LogicalAndSC, Min, Max, BitAnd})
    EXPECT_EQ(IsCompare(op), compares.count(op) == 1) << op->Name;
}

TEST(OperatorClassifiers, OperandTests) {
  using namespace ScalarOperators;
  using MatrixOperators::COp;
  auto x = make_node<CVariable>(CPos(), "x");
  auto v = make_node<CVariableRef>(CPos(), x, UseDef_Use);
  auto effect = make_node<CVariableRef>(CPos(), x, UseDef_Use);
  // The flag belongs to this one reference; v refers to the same variable and stays without side
  // effects.
  effect->SideEffects = SideEffects_Yes;
  // The right operand of a short-circuit operator may go even with side
  // effects; any other operand only without.
  std::vector<exp_ptr> ops = {effect, effect};
  // In a && b the right side is not evaluated when a is false, so its effects were never certain
  // to happen. The left side is evaluated in every case, which is why index 0 is refused.
  EXPECT_TRUE(IOp::canRemoveChild(ops, 1, LogicalAndSC));
  EXPECT_FALSE(IOp::canRemoveChild(ops, 0, LogicalAndSC));
  EXPECT_FALSE(IOp::canRemoveChild(ops, 1, Add));
  EXPECT_FALSE(IOp::canRemoveChild(ops, 1, nullptr));
  std::vector<exp_ptr> pure = {v, typed(1, 10)};
  EXPECT_TRUE(IOp::canRemoveChild(pure, 0, Add));

  auto c = typed(2, 10);
  EXPECT_TRUE(COp::is_const(c));
  EXPECT_FALSE(COp::is_const(v));
  EXPECT_EQ(COp::get_value(c), 2);
  // A plain constant qualifies by itself; an alternative range qualifies only if both of its
  // alternatives are constant, so 1 or 2 does and 1 or x does not.
  EXPECT_TRUE(COp::is_constalternative(c));
  EXPECT_TRUE(COp::is_constalternative(makeop_scalar_alternativerange(CPos(), typed(1, 10), c)));
  EXPECT_FALSE(COp::is_constalternative(makeop_scalar_alternativerange(CPos(), typed(1, 10), v)));
  EXPECT_TRUE((COp::is<CAllInterval>(make_node<CAllInterval>(CPos(), typed(1, 10), c))));
  EXPECT_FALSE(COp::is<CAllInterval>(c));

  auto a23 = sized(make_node<CVariableRef>(CPos(), x, UseDef_Use), {2, 3});
  auto b23 = sized(make_node<CVariableRef>(CPos(), x, UseDef_Use), {2, 3});
  auto a32 = sized(make_node<CVariableRef>(CPos(), x, UseDef_Use), {3, 2});
  auto a234 = sized(make_node<CVariableRef>(CPos(), x, UseDef_Use), {2, 3, 4});
  auto open = make_node<CVariableRef>(CPos(), x, UseDef_Use);
  // Fixes the number of dimensions but not their extents. Such a size does not equal even itself,
  // because equality here requires extents known as constants.
  open->getSize().setConstNDim(2);
  EXPECT_TRUE(is_constformat_equal(a23.get(), b23.get()));
  // 2x3 and 3x2 have six elements each, so the comparison must go by the extents in order and not
  // by the element count.
  EXPECT_FALSE(is_constformat_equal(a23.get(), a32.get()));
  EXPECT_FALSE(is_constformat_equal(a23.get(), a234.get()));
  EXPECT_FALSE(is_constformat_equal(open.get(), open.get()));
  EXPECT_FALSE(is_constformat_equal(open.get(), a23.get()));
}

TEST(OperatorClassifiers, CompareEmptyMatrix) {
  using namespace ScalarOperators;
  using MatrixOperators::COp;
  CFakeCallback cb;
  auto x = make_node<CVariable>(CPos(), "x");
  // The extents 4 and 5 are constants, yet the test expects references to the callback's
  // variables: the function asks the loop generator and does not fold from the known size.
  auto m = sized(make_node<CVariableRef>(CPos(), x, UseDef_Use), {4, 5});
  exp_ptr t = IOp::Loopify_CompareEmptyMatrix(m, cb);
  // (rows == 0) || (columns == 0), the extents from the loop generator.
  ASSERT_EQ(isop_scalar_binary(t.get()), LogicalOrSC);
  EXPECT_EQ(cb.SizeDims, (std::vector<dim_t>{0, 1}));
  // The cast is unchecked and relies on the preceding assertion, which ends the test if the result
  // is not a scalar binary operator.
  auto top = std::static_pointer_cast<COperator>(t);
  // Round d checks the comparison for dimension d: the left operand refers to the variable made
  // for that request and the right one is 0, giving (n0 == 0) || (n1 == 0).
  for (size_t d = 0; d < 2; ++d) {
    auto *cmp = static_cast<COperator *>(top->Child[d].get());
    ASSERT_EQ(isop_scalar_binary(cmp), Equal);
    auto *ref = dynamic_cast<CVariableRef *>(cmp->Child[0].get());
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->getVar(), cb.Vars[d]);
    EXPECT_EQ(COp::get_value(cmp->Child[1]), 0);
  }
  // A scalar is never empty.
  auto s = make_node<CVariableRef>(CPos(), x, UseDef_Use);
  s->getSize().setType(CSize::SizeType_Scalar);
  // The result is the constant false of type Bool rather than a comparison, so callers can drop
  // the empty case without evaluating anything.
  exp_ptr f = IOp::Loopify_CompareEmptyMatrix(s, cb);
  ASSERT_TRUE(COp::is_const(f));
  EXPECT_EQ(COp::get_value(f), 0);
  EXPECT_EQ(f->getDT().Type, CDataType::DataType_Bool);
}

TEST(COp, DeletedThroughTheInterface) {
  // Operator objects are owned and deleted through IOp pointers: the
  // concrete destructor must run.
  static bool destroyed = false;
  struct COpCounted final : COpWithCost {
    std::vector<int> Payload = std::vector<int>(64);
    // A local class can use only static variables of the enclosing function, so the flag it sets
    // has to be static.
    ~COpCounted() override { destroyed = true; }
  };
  static_assert(std::has_virtual_destructor_v<IOp>);
  // A unique_ptr<IOp> deletes through the interface pointer. A shared_ptr made from the concrete
  // type would remember that type and run its destructor even without a virtual one, so it would
  // prove nothing here.
  std::unique_ptr<IOp> op(new COpCounted);
  op.reset();
  EXPECT_TRUE(destroyed);
}

namespace {

// Answers CalcVal as told and records what the calculator it got knows.
class COpValue final : public COp {
public:
  bool Handled = true;
  // When null, CalcVal leaves the calculator's result untouched; together with Handled this allows
  // every combination of answer and result.
  exp_ptr Value;
  // Plain pointers: the node owns this object, so owning links would leak.
  CFunction *SeenFunction = nullptr;
  CExpression *SeenTarget = nullptr;
  // Starts at -1 so that a call which never happened cannot be mistaken for one with the expected
  // level.
  int SeenLevel = -1;

  COpValue() : COp(OpType_NoComplexity) { OpName = "value"; }
  std::shared_ptr<IOp> cloneOp() const override { return make_op<COpValue>(*this); }
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &t, COperator *, ELanguage) override {
    return t.empty() ? CDataType() : t.front();
  }
  void CalcSize(COperator *, CalcFormat::ICalcSize &) override {}
  CValRange CalcValRange(COperator *, CalcFormat::ICalcValRange &) override { return {}; }
  void PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) override {}
  // The result is written whatever Handled says, so a test can offer a value while the return
  // denies it. The target is recorded only for calculators that work in place, as others have
  // none.
  bool CalcVal(COperator *, CalcFormat::ICalcVal &calc) override {
    SeenFunction = calc.getFunction().get();
    SeenLevel = calc.getDebugLevel();
    if (auto *in = dynamic_cast<CalcFormat::ICalcFormat_InPlace *>(&calc))
      SeenTarget = in->Target.get();
    if (Value)
      calc.ref() = Value;
    return Handled;
  }
};

} // namespace

TEST(COp, DefaultConstPropagationStoresTheCalculatedConstant) {
  auto f = make_node<CFunction>(CPos::create("f.m"));
  auto op = make_op<COpValue>();
  auto node = make_node<COperator>(CPos(), op, typed(1, CDataType::DataType_Int));
  SConstPropagationOptions options(f);
  options.DebugLevel = 3;

  // Handled with a result: the slot takes it.
  op->Value = typed(7, CDataType::DataType_Int);
  exp_ptr slot = node;
  EXPECT_TRUE(op->ConstPropagation(slot, node, options));
  // Compares pointers: the slot must take the very expression the calculator was given.
  EXPECT_EQ(slot, op->Value);
  // The calculator works in place on the slot's expression in the options' function.
  EXPECT_EQ(op->SeenFunction, f.get());
  EXPECT_EQ(op->SeenTarget, node.get());
  EXPECT_EQ(op->SeenLevel, 3);

  // "Handled" without a result, and a result the class did not vouch for,
  // are no constant.
  struct SCase {
    bool Handled;
    bool WithValue;
  };
  // The three combinations left after the successful one; a constant is taken only when the class
  // both handles the operation and supplies a value.
  for (SCase c : {SCase{true, false}, SCase{false, true}, SCase{false, false}}) {
    op->Handled = c.Handled;
    op->Value = c.WithValue ? typed(7, CDataType::DataType_Int) : nullptr;
    // Each round starts from the original node, so a wrong replacement in one case does not carry
    // over into the next.
    slot = node;
    EXPECT_FALSE(op->ConstPropagation(slot, node, options)) << c.Handled << c.WithValue;
    EXPECT_EQ(slot, node);
  }

  // A class without a value rule leaves the node as it is, also through the
  // node's own propagation.
  auto plain = make_node<COperator>(CPos(), make_op<COpWithCost>(), typed(1, 10));
  // Returns the same node, not an equal copy.
  EXPECT_EQ(plain->ConstPropagation(Language_Matlab), plain);
}

TEST(COp, ResolveFormula) {
  using namespace ScalarOperators;
  auto f = make_node<CFunction>(CPos::create("f.m"));
  auto x = make_node<CVariable>(CPos(), "x");
  // A reference to a variable without a known value, which keeps any formula containing it from
  // being decided at compile time.
  auto n = make_node<CVariableRef>(CPos(), x, UseDef_Use);
  n->getDT().setSizeType();
  n->getSize().setType(CSize::SizeType_Scalar);
  auto sz = [](int64_t v) { return make_constsize(CPos(), v); };

  // (2 * 3) == 6, built without folding: resolved to the constant true.
  auto formula = makeop_scalar_binary_noopt(
      CPos(), Equal, makeop_scalar_binary_noopt(CPos(), Mul, sz(2), sz(3)), sz(6));
  // The counter is global and other tests in the same process may have raised it, so the checks
  // compare against its value at this point and not against zero.
  const int warnings = QTVError::Error.WarningCount;
  exp_ptr r = IOp::ResolveFormula(f, CPos(), formula, ErrorInfo_BinScalar, QTVError::SAttr());
  ASSERT_TRUE(MatrixOperators::COp::is_const(r));
  EXPECT_TRUE(get_constant(r)->getBool());
  EXPECT_EQ(QTVError::Error.WarningCount, warnings);

  // n == 1 stays open: no expression, and the caller's diagnostic.
  auto open = makeop_scalar_binary_noopt(CPos(), Equal, n, sz(1));
  // An undecided formula is reported by a null result, so callers must test for it before using
  // the expression. The attributes are passed along with the diagnostic.
  EXPECT_EQ(
      IOp::ResolveFormula(f, CPos(), open, ErrorInfo_BinScalar, QTVError::SAttr().add("op", "+")),
      nullptr);
  EXPECT_EQ(QTVError::Error.WarningCount, warnings + 1);
  // A diagnostic of type none is not raised.
  EXPECT_EQ(IOp::ResolveFormula(f, CPos(), open, ErrorInfo_None, QTVError::SAttr()), nullptr);
  // Still one more than at the start: the second undecided call returned null without adding to
  // the count.
  EXPECT_EQ(QTVError::Error.WarningCount, warnings + 1);
}
