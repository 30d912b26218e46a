// Constants: value accessors, formats, factories; the operator node.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#define SC_INCLUDE_FX
#include <systemc>

#include "CodeGen/Basic/Error.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/tests/StubOp.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;

namespace {

// Checks constant nodes first and the operator node after them. The constant tests build nodes
// directly or through the factories and compare their conversions, types and value ranges,
// including saturation and NaN. The operator tests use stub operations whose type rule runs while
// the node is being constructed, so a stub must be set up before make_node is called. What the
// stubs record, and the type the node ends up with, shows which operands the rule was given.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const int64_t kMax = std::numeric_limits<int64_t>::max();
const int64_t kMin = std::numeric_limits<int64_t>::min();

// The last argument of set is fixed at -1 here; the fixed-point test needs another value and calls
// set itself.
CDataType type(uint32_t kind, int bits, bool isUnsigned = false, bool complex = false) {
  return CDataType().set(kind, bits, isUnsigned, complex, -1);
}

// Gives null for a node that is not a real constant. Callers dereference the result at once, so
// pass only real constants.
std::shared_ptr<CConstantReal> real(std::shared_ptr<CExpression> e) {
  return std::dynamic_pointer_cast<CConstantReal>(e);
}

} // namespace

TEST(Constant, DoubleConversionsTable) {
  struct Row {
    double v;
    int64_t trunc, round;
  };
  // Saturation beyond the int64 range, NaN 0, halves away from zero.
  const Row rows[] = {
      {kInf, kMax, kMax}, {-kInf, kMin, kMin},
      {1e20, kMax, kMax}, {-1e20, kMin, kMin},
      {2.5, 2, 3},        {-2.5, -2, -3},
      {kNaN, 0, 0},       {9.2233720368547758e18, kMax, kMax},
      {-0.4, 0, 0},       {1e15 + 0.5, 1000000000000000, 1000000000000001},
  };
  // Two rows sit on an edge. 9.2233720368547758e18 is 2^63 as a double, one above the largest
  // int64_t, and so saturates. 1e15 + 0.5 is exact in a double, so its half really does round up.
  for (auto &r : rows) {
    auto c = make_node<CConstantDouble>(CPos(), r.v);
    EXPECT_EQ(c->getInt64(), r.trunc) << r.v;
    EXPECT_EQ(c->getInt64Round(), r.round) << r.v;
    // getInt keeps the low 32 bits of the truncated value instead of saturating a second time:
    // infinity gives kMax, whose low half is all ones, and so -1.
    EXPECT_EQ(c->getInt(), int(int32_t(uint32_t(uint64_t(r.trunc))))) << r.v;
  }
}

TEST(Constant, IntegerAndCharacterValues) {
  const CDataType u64 = type(CDataType::DataType_Int, 64, true);
  // The same 64 bits read two ways. As unsigned they are 2^64 - 1, which rounds to 2^64 as a
  // double, while getInt64 hands back the stored -1.
  auto big = make_node<CConstantInt>(CPos(), int64_t(-1), &u64);
  EXPECT_EQ(big->getDouble(), 18446744073709551616.0);
  EXPECT_EQ(big->getInt64(), -1);
  EXPECT_EQ(big->getDT(), u64);

  // Without a type: double.
  auto plain = make_node<CConstantInt>(CPos(), 7);
  EXPECT_EQ(plain->getDT(), type(CDataType::DataType_Float, 64));
  EXPECT_TRUE(plain->getSize().isScalar());
  EXPECT_EQ(plain->SideEffects, SideEffects_No);

  const CDataType i8 = type(CDataType::DataType_Int, 8);
  // 128 and -129 are the first values outside the signed 8-bit range. The constructor asserts,
  // which ends the process, so these are death tests that match the text of the failed condition.
  EXPECT_DEATH(make_node<CConstantInt>(CPos(), 128, &i8), "Val <= max");
  EXPECT_DEATH(make_node<CConstantInt>(CPos(), -129, &i8), "min <= Val");
  const CDataType u8 = type(CDataType::DataType_Int, 8, true);
  // Unsigned types compare the value as uint64_t, so there is only an upper limit, here 255. The
  // parentheses are escaped because the text is a regular expression.
  EXPECT_DEATH(make_node<CConstantInt>(CPos(), 256, &u8), "\\(uint64_t\\)Val <= max");

  auto a = make_node<CConstantChar>('A');
  EXPECT_FALSE(a->Pos.isKnown());
  EXPECT_EQ(a->getDT().Type, CDataType::DataType_Char);
  EXPECT_EQ(a->getDT().Bits, -1);
  EXPECT_EQ(a->getVR().Lower, 65);
  EXPECT_EQ(a->getVR().Upper, 65);
  EXPECT_EQ(a->getVR().Modulo, 65);
  // The sign survives the widening: the result is -3, not 253.
  EXPECT_EQ(make_node<CConstantChar>(char(-3))->getInt64(), -3);
}

TEST(Constant, ValueRanges) {
  auto zero = make_constdbl(CPos(), 0);
  EXPECT_TRUE(zero->getVR().Computed);
  EXPECT_EQ(zero->getVR().Modulo, 0);
  auto neg = make_constdbl(CPos(), -6);
  EXPECT_EQ(neg->getVR().Lower, -6);
  // The modulo is the magnitude of the value, without its sign.
  EXPECT_EQ(neg->getVR().Modulo, 6);

  // No interval describes NaN, so its range is unbounded with an unknown modulo, yet it is marked
  // as computed. As a condition it counts as true, since it is not equal to zero.
  auto nan = make_node<CConstantDouble>(CPos(), kNaN);
  EXPECT_TRUE(nan->getBool());
  EXPECT_TRUE(nan->getVR().Computed);
  EXPECT_EQ(nan->getVR().Lower, -kInf);
  EXPECT_EQ(nan->getVR().Upper, kInf);
  EXPECT_TRUE(std::isnan(nan->getVR().Modulo));
  EXPECT_NO_THROW(nan->getInt64Round());
  EXPECT_FALSE(make_constdbl(CPos(), 0)->getDT().isComplex());
}

TEST(Constant, Factories) {
  const CDataType cd = type(CDataType::DataType_Float, 64, false, true);
  auto pos = CPos::create("t.m");
  // A complex type turns the plain integer 3 into a pair with real part 3 and imaginary part 0.
  auto c = std::dynamic_pointer_cast<CComplexConstant>(make_const(pos, 3, cd));
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->getDT().isComplex());
  EXPECT_EQ(c->getReal()->getDouble(), 3);
  EXPECT_EQ(c->getImag()->getDouble(), 0);
  // Both parts carry the complex type itself, not its real counterpart, so the type of a part does
  // not tell that it is real.
  EXPECT_EQ(c->Real->getDT(), cd);
  EXPECT_EQ(c->Imag->getDT(), cd);
  EXPECT_EQ(c->getDoubleComplex(), std::complex<double>(3, 0));
  // The imaginary part is made first.
  EXPECT_LT(c->Imag->Id, c->Real->Id);

  // Modifying walks name the imaginary part "Img".
  struct CNames : CNodeModVisitor {
    std::vector<std::string> Seen;
    // The visitor is handed the child pointer by reference and could replace it; this one only
    // notes the name.
    void visit(std::shared_ptr<CNode> &, const char *m) override { Seen.push_back(m); }
  } names;
  c->accept(&names);
  EXPECT_EQ(names.Seen, (std::vector<std::string>{"Format", "Real", "Img"}));

  const CDataType i16 = type(CDataType::DataType_Int, 16);
  // The C++ type of the value picks the node class, and the data type argument does not: 5.0 with
  // a 16-bit integer type still makes a CConstantDouble.
  EXPECT_TRUE(std::dynamic_pointer_cast<CConstantInt>(make_const(pos, int64_t(5), i16)));
  EXPECT_TRUE(std::dynamic_pointer_cast<CConstantDouble>(make_const(pos, 5.0, i16)));
  EXPECT_TRUE(std::dynamic_pointer_cast<CConstantInt>(make_constreal(pos, 5, i16)));
  auto ci = make_cconst_int(4);
  EXPECT_EQ(ci->getDT(), type(CDataType::DataType_Int, 32));
  EXPECT_EQ(real(ci)->getInt64(), 4);

  // A real constant is its own real part.
  auto r = real(make_constdbl(pos, 2));
  // getReal returns the node itself, not a copy, and getImag returns null, so callers must test
  // the imaginary part before using it.
  EXPECT_EQ(r->getReal().get(), r.get());
  EXPECT_EQ(r->getImag().get(), nullptr);
}

TEST(Constant, SpecialUndefStringAndHandles) {
  const CDataType i32 = type(CDataType::DataType_Int, 32);
  auto mx = make_node<CSpecialConstant>(CSpecialConstant::Type_MaxVal, i32);
  EXPECT_TRUE(mx->Format->FixedDataType);
  EXPECT_FALSE(mx->Pos.isKnown());
  EXPECT_EQ(mx->formatType(), "MaxVal");
  EXPECT_EQ(make_node<CSpecialConstant>(CSpecialConstant::Type_MinVal, i32)->formatType(),
            "MinVal");
  // formatType knows only the two kinds above and asserts on another value such as 2.
  EXPECT_DEATH(make_node<CSpecialConstant>(2, i32)->formatType(), "false");

  struct Row {
    int32_t kind;
    CSize::EType size;
    int bits;
  };
  // A missing parameter looks just like the weak kind, in size and in bits. Only Type_Undef gets
  // the size SizeType_Undef and 0 bits.
  for (auto r : {Row{CUndefValue::Type_Weak, CSize::SizeType_UndefWeak, 1},
                 Row{CUndefValue::Type_Undef, CSize::SizeType_Undef, 0},
                 Row{CUndefValue::Type_MissingParam, CSize::SizeType_UndefWeak, 1}}) {
    auto u = make_node<CUndefValue>(CPos(), r.kind, 2);
    EXPECT_EQ(u->getSize().Type, r.size) << r.kind;
    EXPECT_EQ(u->getDT().Type, CDataType::DataType_Undef) << r.kind;
    EXPECT_EQ(u->getDT().Bits, r.bits) << r.kind;
    EXPECT_TRUE(u->getVR().Computed);
  }

  auto s = make_node<CString>(CPos(), "%d\\n", false);
  EXPECT_FALSE(s->Quoted);
  EXPECT_EQ(s->getDT().Type, CDataType::DataType_String);
  EXPECT_TRUE(make_node<CString>(CPos(), "x")->Quoted);

  auto h1 = make_node<CFunctionHandle>(CPos(), "sin");
  auto h2 = make_node<CFunctionHandle>(CPos(), "sin");
  EXPECT_TRUE(h1->getDT().isFunctionHandle());
  // For a handle, Bits holds the id of the node instead of a width. Two handles to the same
  // function therefore have different types, and comparing types does not tell whether the names
  // match.
  EXPECT_EQ(h1->getDT().Bits, h1->Id);
  EXPECT_NE(h1->getDT(), h2->getDT());
  EXPECT_EQ(h1->getSize().Dim, (CSizeConstVec{1, 1}));
}

TEST(Constant, FixedPoint) {
  // The capture starts before the first fixed-point value is made, so that output from the library
  // on first use or from the rejected word length would be noticed.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto f = std::dynamic_pointer_cast<CConstantFix>(
      make_node<CConstantFix>(CPos(), sc_dt::sc_fix(1.5, 16, 4)));
  auto zero = make_node<CConstantFix>(CPos(), sc_dt::sc_fix(0.0, 8, 4));
  // A bad word length is a catchable report.
  EXPECT_ANY_THROW(sc_dt::sc_fix(1.0, 0, 0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // Checked only after both captures have ended: a failing ASSERT returns from the test and would
  // otherwise leave the streams captured.
  ASSERT_TRUE(f);
  EXPECT_EQ(f->getDouble(), 1.5);
  EXPECT_EQ(f->getInt64(), 1);
  EXPECT_EQ(f->getInt64Round(), 2);
  EXPECT_TRUE(f->getBool());
  EXPECT_FALSE(zero->getBool());
  EXPECT_EQ(f->getDT().Type, CDataType::DataType_Fixed);
  EXPECT_EQ(f->getDT().Bits, 16);
  // A word of 16 bits with 4 integer bits leaves 16 - 4 = 12 for the fraction.
  EXPECT_EQ(f->getDT().FracBits, 12);
  EXPECT_FALSE(f->getDT().Unsigned);
  EXPECT_EQ(f->getVR().Lower, 1.5);
  auto c = clone(f);
  // The copy shares the value object with its source, so changing the value through one node would
  // change both.
  EXPECT_EQ(c->Fix.get(), f->Fix.get());
  EXPECT_EQ(c->getDouble(), 1.5);

  // The factory replaces the type by the given one.
  const CDataType fx = CDataType().set(CDataType::DataType_Fixed, 20, false, false, 8);
  EXPECT_EQ(make_constreal(CPos(), sc_dt::sc_fix(2.0, 16, 8), fx)->getDT(), fx);
  // Saturation like the double form.
  auto huge = make_node<CConstantFix>(CPos(), sc_dt::sc_fix(1e30, 128, 110));
  EXPECT_EQ(huge->getInt64Round(), kMax);
}

namespace {
using namespace MatrixOperators;

// A concrete exception of the type that operator construction catches, with nothing to report.
class CThrowing : public exception_qtv {
public:
  void raise() override {}
};

// Counts Init calls; may throw a diagnostic from the type rule.
class COpProbe final : public OpTestUtil::CStubOp {
public:
  bool Throw = false;
  int Inits = 0;
  COpProbe() : CStubOp("probe") {}
  // The copy takes over Throw and the count in Inits as they stand.
  std::shared_ptr<IOp> cloneOp() const override { return std::make_shared<COpProbe>(*this); }
  void Init(COperator *) override { ++Inits; }
  using COp::CalcDataType;
  // Returning the first operand's type makes the operand order visible in the type of the node.
  CDataType CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) override {
    if (Throw)
      throw CThrowing();
    return types.empty() ? CDataType() : types.front();
  }
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                        const SConstPropagationOptions &) override {
    // Folds to the first operand.
    slot = node->Child[0].ptr();
    return true;
  }
};
} // namespace

TEST(Operator, Construction) {
  auto op = make_op<COpProbe>();
  auto a = make_constdbl(CPos(), 1);
  // The constant 2 after the null is dropped as well, even though it is a valid operand.
  auto n = make_node<COperator>(CPos(), op, a, nullptr, make_constdbl(CPos(), 2));
  // A null operand ends the list.
  EXPECT_EQ(n->Child.size(), 1u);
  EXPECT_EQ(n->Name, "probe");
  EXPECT_EQ(n->getInfo(), "Operator<probe>");
  EXPECT_EQ(op->Inits, 1);
  EXPECT_EQ(n->getDT(), a->getDT());
  EXPECT_EQ(n->GetChildDataType(), std::vector<CDataType>{a->getDT()});
  EXPECT_EQ(n->SideEffects, SideEffects_Unknown);

  auto c = clone(n);
  // Cloning a node also clones its operation, so state kept in the operation is not shared between
  // the two.
  EXPECT_NE(c->Op.get(), n->Op.get());
  EXPECT_EQ(c->Name, "probe");

  // Folding through the operator object.
  EXPECT_EQ(n->ConstPropagation(Language_Matlab), a);

  // A diagnostic from the type rule is swallowed.
  auto t = make_op<COpProbe>();
  t->Throw = true;
  auto u = make_node<COperator>(CPos(), t, make_constdbl(CPos(), 1));
  EXPECT_FALSE(u->getDT().isValid());

  // No operator: empty name, unknown type; setting one later runs Init.
  auto bare = make_node<COperator>(CPos(), nullptr, make_constdbl(CPos(), 1));
  EXPECT_EQ(bare->Name, "");
  EXPECT_FALSE(bare->getDT().isValid());
  auto later = make_op<COpProbe>();
  bare->SetOp(later);
  EXPECT_EQ(later->Inits, 1);
  EXPECT_EQ(bare->Name, "probe");

  // Unlike the argument list above, where a null ends the operands, a null inside a vector is an
  // error that ends the process.
  EXPECT_DEATH(make_node<COperator>(CPos(), make_op<COpProbe>(),
                                    std::vector<std::shared_ptr<CExpression>>{a, nullptr}),
               "Error: Empty child");
}

namespace {
// A type rule that builds operators of its own before it reads its operand
// types: the inner rules must leave the outer operand list as it was.
class COpNesting final : public OpTestUtil::CStubOp {
public:
  int Depth = 0;
  std::vector<size_t> Seen;
  explicit COpNesting(int depth) : CStubOp("nest"), Depth(depth) {}
  std::shared_ptr<IOp> cloneOp() const override { return std::make_shared<COpNesting>(*this); }
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) override {
    // types is a reference, so this copy is needed to see whether the operators built below
    // changed it.
    const std::vector<CDataType> before = types;
    if (Depth > 0) {
      std::vector<std::shared_ptr<CExpression>> operands;
      // Eight operands are more than the two of the outer operator. If the levels shared one list,
      // it would grow, and the size or contents seen afterwards would differ.
      for (int i = 0; i < 8; ++i)
        operands.push_back(make_constsize(CPos(), Depth));
      // The node is thrown away; making it is enough to run the next rule down. Starting from
      // depth 6, the rules nest seven deep, from 6 to 0.
      make_node<COperator>(CPos(), make_op<COpNesting>(Depth - 1), operands);
    }
    Seen.push_back(types.size());
    EXPECT_EQ(types, before);
    return types.back();
  }
};
} // namespace

TEST(Operator, TypeRulesThatBuildOperators) {
  auto op = make_op<COpNesting>(6);
  auto a = make_constdbl(CPos(), 1);
  auto b = make_constsize(CPos(), 2);
  // If both types were equal, a rule that read the wrong operand would go unnoticed.
  ASSERT_NE(a->getDT(), b->getDT());
  auto n = make_node<COperator>(CPos(), op, a, b);
  // Each nested operator has its own Seen, so one entry of 2 means the outer rule ran once and
  // still saw its two operands.
  EXPECT_EQ(op->Seen, std::vector<size_t>{2});
  EXPECT_EQ(n->getDT(), b->getDT());

  // After a rule that threw, the next operator reads its own operands.
  auto t = make_op<COpProbe>();
  t->Throw = true;
  make_node<COperator>(CPos(), t, a, b);
  auto probe = make_op<COpProbe>();
  // The operands are swapped compared with the failed node. Had its list been left behind, a would
  // come first and m would get the wrong type.
  auto m = make_node<COperator>(CPos(), probe, b, a);
  EXPECT_EQ(m->getDT(), b->getDT());
  // An operand without a type: no rule runs.
  auto untyped = make_node<COperator>(CPos(), nullptr, a);
  auto outer = make_op<COpNesting>(0);
  auto none = make_node<COperator>(CPos(), outer, a, untyped);
  EXPECT_TRUE(outer->Seen.empty());
  EXPECT_FALSE(none->getDT().isValid());
}
