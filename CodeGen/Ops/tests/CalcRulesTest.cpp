// Data-type and value-range rules over small trees, in place and through a
// calculator that answers as the lattice does.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>

#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Ops/Calc_DataType.h"
#include "CodeGen/Ops/Calc_ValRange.h"

using namespace MatrixAST;
using namespace CalcFormat;

namespace {

CDataType dtOf(uint32_t kind, int bits, bool isUnsigned = false) {
  return CDataType().set(kind, bits, isUnsigned, false, -1);
}
const CDataType Dbl = dtOf(CDataType::DataType_Float, 64);
const CDataType Int8 = dtOf(CDataType::DataType_Int, 8);
const CDataType Int32 = dtOf(CDataType::DataType_Int, 32);
const CDataType UInt32 = dtOf(CDataType::DataType_Int, 32, true);
const CDataType Weak = dtOf(CDataType::DataType_Weak, 64);

// Answers from the tree as in place, but says it is the lattice.
class CLatticeDataType : public ICalcDataType_InPlace {
public:
  using ICalcDataType_InPlace::ICalcDataType_InPlace;
  // Takes the rules down their lattice branches without running a propagation, since types and
  // sizes are still read from the nodes.
  bool isSCC() override { return true; }
};

// The reference does not own the variable, so callers must hold v for as long as they use the
// result.
std::shared_ptr<CVariableRef> ref(std::shared_ptr<CVariable> v, EUseDef ud = UseDef_Use) {
  return make_node<CVariableRef>(CPos(), v, ud);
}

std::shared_ptr<CVariable> var(const char *name, const CDataType &dt) {
  auto v = make_node<CVariable>(CPos(), name);
  v->getDT() = dt;
  return v;
}

// The calculator writes into the node's own range, which is then returned by value. Only this node
// is computed, so a test whose rule reads operand ranges has to compute those first.
CValRange vrOf(std::shared_ptr<CExpression> e) {
  ICalcValRange_InPlace calc(nullptr, e, 0, std::cerr);
  CalcValRange(e, calc);
  return e->getVR();
}

// The interval goes on the variable and the type on the reference. Computing the reference's range
// therefore has to fetch the one and fit it to the other.
std::shared_ptr<CExpression> withRange(const CDataType &dt, double lo, double up) {
  // References hold their variable weakly.
  static std::vector<std::shared_ptr<CVariable>> keep;
  keep.push_back(make_node<CVariable>(CPos(), "t"));
  auto r = ref(keep.back());
  r->getVar()->getVR().setInterval(lo, up);
  r->getDT() = dt;
  return r;
}

} // namespace

TEST(CalcDataType, WeakArrayTakesDoubleOnlyFromANonIntegerValue) {
  for (auto [value, kind] :
       {std::pair{0.5, CDataType::DataType_Float}, std::pair{2.0, CDataType::DataType_Weak}}) {
    auto a = var("a", CDataType());
    auto use = ref(a);
    use->getDT() = Weak;
    auto lv = make_node<CArrayAccessLValue>(
        CPos(), CArrayAccessBase::Type_LinearAccess, use, ref(a, UseDef_Def),
        std::vector<std::shared_ptr<CExpression>>{make_constdbl(CPos(), 3)});
    // The value 2 is built as a weakly typed integer constant, 0.5 as a plain double. With 0.5 the
    // assignment is double and the weak array follows it; with 2 both sides are weak and the
    // element stays weak.
    auto rhs = value == 2.0 ? make_const(CPos(), int64_t(2), Weak) : make_constdbl(CPos(), value);
    auto assign = make_node<CAssignExpression>(CPos(), lv, rhs);
    CalcDataTypeInPlace(assign, nullptr);
    CLatticeDataType calc(nullptr, lv, 0, std::cerr);
    CalcDataType(lv, calc);
    EXPECT_EQ(lv->getDT().Type, kind) << value;
    if (kind == CDataType::DataType_Float)
      EXPECT_EQ(lv->getDT().Bits, 64);
  }
}

TEST(CalcDataType, RValueRules) {
  // An int8 start wins over double step and stop.
  auto cv = make_node<CColonVector>(CPos(), make_const(CPos(), int64_t(1), Int8),
                                    make_constdbl(CPos(), 5), make_constdbl(CPos(), 1));
  // The arguments are start, stop and step, so this is 1:1:5 with only the start typed int8.
  CalcDataTypeInPlace(cv, nullptr);
  EXPECT_EQ(cv->getDT(), Int8);

  // An undefined path yields to int32.
  auto phi = make_node<CPiPhi>(CPos());
  phi->Use.push_back(make_node<CUndefValue>(CPos()));
  phi->Use.push_back(make_const(CPos(), int64_t(4), Int32));
  // The type is reset before it is marked Undef, so no bits or flags of the constructor's type
  // remain to take part in the merge.
  phi->Use[0]->getDT() = CDataType();
  phi->Use[0]->getDT().Type = CDataType::DataType_Undef;
  CalcDataTypeInPlace(phi, nullptr);
  EXPECT_EQ(phi->getDT(), Int32);

  // A call whose value nobody uses is void.
  auto call = make_node<CFuncCallUser>(CPos(), std::string("f"));
  call->addParamOut(Dbl, CSize());
  // stmt is not read again, but it has to exist: it puts the call directly under an expression
  // statement, which is what makes its value unused. The call is then void although it has a
  // double output.
  auto stmt = make_node<CExpressionStatement>(CPos(), call, false);
  CalcDataTypeInPlace(call, nullptr);
  EXPECT_EQ(call->getDT().Type, CDataType::DataType_Void);
  EXPECT_EQ(call->getDT().Bits, -1);

  // The sizes of a variable are of the size type.
  auto x = var("x", Dbl);
  auto sz = make_node<CVariableRef>(CPos(), x, UseDef_Use, CVariableRef::Element_Size);
  // The variable is double, yet the reference is not: Element_Size selects its dimensions instead
  // of its values.
  CalcDataTypeInPlace(sz, nullptr);
  EXPECT_EQ(sz->getDT(), CDataType().setSizeType());
}

TEST(CalcDataType, StructUsesAreReKeyedByUseInTheLattice) {
  auto s = var("s", CDataType());
  auto def = ref(s, UseDef_Def);
  def->getDT().Type = CDataType::DataType_Struct;
  // For a struct type Bits holds a key, not a width; 7 is an arbitrary one that the checks below
  // can recognise.
  def->getDT().Bits = 7;
  auto u1 = ref(s), u2 = ref(s);
  u1->setSSADef(def.get());
  u2->setSSADef(def.get());
  for (auto &u : {u1, u2}) {
    CLatticeDataType calc(nullptr, u, 0, std::cerr);
    CalcDataType(u, calc);
    EXPECT_EQ(u->getDT().Type, CDataType::DataType_Struct);
    EXPECT_EQ(u->getDT().Bits, u->Id);
  }
  // Both uses share one definition, but each is keyed by its own Id, so the lattice can tell them
  // apart.
  EXPECT_NE(u1->getDT().Bits, u2->getDT().Bits);
  // In place the definition's type is taken as it is.
  CalcDataTypeInPlace(u1, nullptr);
  EXPECT_EQ(u1->getDT().Bits, 7);
}

TEST(CalcDataTypeDeathTest, ChecksTheAssignedVariable) {
  auto x = var("x", Int32);
  auto d = ref(x, UseDef_Def);
  auto assign = make_node<CAssignExpression>(CPos(), d, make_constdbl(CPos(), 1));
  // Typing the assignment as double passes even though x is int32. The check sits in the rule for
  // the assigned-to reference, so only the next call aborts.
  CalcDataTypeInPlace(assign, nullptr);
  EXPECT_DEATH(CalcDataTypeInPlace(d, nullptr), "dtVar: int32_t");
  // Only the C flag differs: fine.
  auto y = var("y", CDataType().setSizeType());
  auto dy = ref(y, UseDef_Def);
  auto sizeNoC = CDataType().setSizeType();
  sizeNoC.CLanguage = false;
  auto a2 = make_node<CAssignExpression>(CPos(), dy, make_const(CPos(), int64_t(1), sizeNoC));
  // Gives the assignment the size type without the C flag; the following call compares that with
  // y's type and must accept it.
  CalcDataTypeInPlace(a2, nullptr);
  CalcDataTypeInPlace(dy, nullptr);
  EXPECT_TRUE(dy->getDT().equalNoCLang(y->getDT()));
}

TEST(CalcDataTypeDeathTest, Unknown2SizeStopsAtADoubleOperand) {
  auto sum = MatrixOperators::makeop_scalar_binary_noopt(
      CPos(), ScalarOperators::Add, make_constsize(CPos(), 1), make_constsize(CPos(), 2));
  // Clears the sum's type so that there is an unknown one to fill in. Both operands already have
  // the size type, so the sum receives it too.
  sum->getDT() = CDataType();
  CalcDataTypeRecursive_Unknown2Size(sum.get());
  EXPECT_EQ(sum->getDT(), CDataType().setSizeType());
  auto bad = MatrixOperators::makeop_scalar_binary_noopt(
      CPos(), ScalarOperators::Add, make_constsize(CPos(), 1), make_constdbl(CPos(), 2));
  bad->getDT() = CDataType();
  // The double is the second operand, the one the assertion names node2. The pattern is a regular
  // expression, hence the escaped parentheses.
  EXPECT_DEATH(CalcDataTypeRecursive_Unknown2Size(bad.get()),
               "get_format\\(node2\\)->DataType == CDataType\\(\\).setSizeType\\(\\)");
}

TEST(CalcDataType, SetLValueDataTypeSetsEveryPart) {
  auto a = var("a", CDataType());
  auto lv = make_node<CArrayAccessLValue>(
      CPos(), CArrayAccessBase::Type_LinearAccess, ref(a), ref(a, UseDef_Def),
      std::vector<std::shared_ptr<CExpression>>{make_constdbl(CPos(), 1)});
  auto assign = make_node<CAssignExpression>(CPos(), lv, make_constdbl(CPos(), 1));
  SetLValueDataType(assign, Int32);
  // An indexed target holds its variable twice, as the old array read and the new array written.
  // Both references, the access and the assignment must end up with the same type.
  for (auto *e : std::initializer_list<CExpression *>{assign.get(), lv.get(), lv->VarUse.get(),
                                                      lv->VarDef.get()})
    EXPECT_EQ(e->getDT(), Int32);
}

// The array holds 1 to 2 and 3 is stored at index 5. If the array may grow, skipped elements
// become zero and the range is 0 to 3; with a fixed size no gap can appear and it is 1 to 3.
TEST(CalcValRange, ArrayAssignmentGrowsWithZeros) {
  for (bool fixed : {false, true}) {
    auto x = var("x", Dbl);
    auto use = ref(x);
    use->getVR().setInterval(1, 2);
    auto lv = make_node<CArrayAccessLValue>(
        CPos(), CArrayAccessBase::Type_LinearAccess, use, ref(x, UseDef_Def),
        std::vector<std::shared_ptr<CExpression>>{make_constdbl(CPos(), 5)});
    lv->FixedSize = fixed;
    lv->getDT() = Dbl;
    auto assign = make_node<CAssignExpression>(CPos(), lv, make_constdbl(CPos(), 3));
    // The assignment comes first because the target joins its range with that of the old array.
    vrOf(assign);
    auto r = vrOf(lv);
    EXPECT_EQ(r.Lower, fixed ? 1 : 0);
    EXPECT_EQ(r.Upper, 3);
  }
}

TEST(CalcValRange, EndKeywordAndForIterator) {
  auto x = var("x", Dbl);
  auto xr = ref(x);
  xr->getSize().setConstDimension(3, 4);
  auto end = make_node<CArrayAccessEndKeyword>(CPos());
  auto acc = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_LinearAccess, xr,
                                     std::vector<std::shared_ptr<CExpression>>{end});
  // The access needs the keyword as its index and the keyword needs the access, so the link back
  // is set once both exist. Position -1 means a single linear index: 3 * 4 = 12 elements.
  end->setAccess(acc, -1);
  end->getDT() = Dbl;
  auto r = vrOf(end);
  EXPECT_EQ(r.Lower, 12);
  EXPECT_EQ(r.Upper, 12);
  // Position 1, counted from zero, is the second dimension, so the answer is 4 columns.
  end->setAccess(acc, 1);
  r = vrOf(end);
  EXPECT_EQ(r.Lower, 4);
  EXPECT_EQ(r.Upper, 4);

  auto rv = var("r", Dbl);
  auto range = ref(rv);
  CSizeIntervalVec iv(2);
  // One row and 0 to 10 columns. The iterator below takes the bounds of the column count as they
  // are, so its upper end is 10, not 9.
  iv[0].set(1, 1);
  iv[1].set(0, 10);
  range->getSize().setConstRangeDimension(iv);
  auto iv2 = var("i", Dbl);
  auto loopVar = ref(iv2, UseDef_Def);
  auto fs = make_node<CForStatement>(CPos(), CPos(), loopVar, range, make_node<CBlock>(CPos()));
  auto it = make_node<CForReference>(CPos(), fs, CForReference::Type_Iterator);
  r = vrOf(it);
  EXPECT_EQ(r.Lower, 0);
  EXPECT_EQ(r.Upper, 10);
}

TEST(CalcValRange, FitToTheDataType) {
  const double inf = std::numeric_limits<double>::infinity();
  struct SCase {
    CDataType dt;
    double lo, up, wantLo, wantUp, wantMod;
  };
  // For int8, -1000.5 is clamped to -128 and 3.7 rounds down to 3. An infinite lower bound stays
  // infinite for int32 but becomes 0 for uint32, which has no negative values. Integer types give
  // modulo 1; a double known to be one whole number gives its magnitude, so -2 yields 2 and 7
  // yields 7.
  for (const SCase &c : {SCase{Int8, -1000.5, 3.7, -128, 3, 1}, SCase{Int32, -inf, 5, -inf, 5, 1},
                         SCase{UInt32, -inf, 5, 0, 5, 1}, SCase{Dbl, -2, -2, -2, -2, 2},
                         SCase{Dbl, 7, 7, 7, 7, 7}}) {
    auto e = withRange(c.dt, c.lo, c.up);
    auto r = vrOf(e);
    EXPECT_EQ(r.Lower, c.wantLo) << c.dt.formatShow(CDataType::ShowOpt_User);
    EXPECT_EQ(r.Upper, c.wantUp);
    EXPECT_EQ(r.Modulo, c.wantMod);
    EXPECT_TRUE(r.Computed);
  }
}

TEST(CalcValRange, ColonVectorAndElementCount) {
  auto cv = make_node<CColonVector>(CPos(), make_constdbl(CPos(), 1), make_constdbl(CPos(), 10),
                                    make_constdbl(CPos(), 2));
  auto r = vrOf(cv);
  EXPECT_EQ(r.Lower, 1);
  // 1:2:10 ends at 9, but the range keeps the stop value 10 as its bound. Start 1 and step 2 leave
  // 1 as the common divisor.
  EXPECT_EQ(r.Upper, 10);
  EXPECT_EQ(r.Modulo, 1);

  auto xv = var("x", Dbl);
  auto x = ref(xv);
  CSizeIntervalVec iv(2);
  iv[0].set(1, 1);
  iv[1].set(0, CSizeInterval::Unbounded);
  x->getSize().setConstRangeDimension(iv);
  auto target = withRange(Dbl, 0, 0);
  ICalcValRange_InPlace calc(nullptr, target, 0, std::cerr);
  // Multiplies the dimensions into an element count: 1 times an unbounded number of columns.
  CalcValRange_ReduceSize(x, ScalarOperators::Mul, calc);
  // This is 2^63, the double that the largest signed 64-bit integer rounds to. The bound is a huge
  // finite number, not infinity.
  EXPECT_EQ(target->getVR().Upper, 9223372036854775808.0);
}

TEST(CalcValRange, RandiCall) {
  auto call =
      make_node<CFuncCallLibrary>(CPos(), std::string("ZQV_randi_mt"), CQTVPath(), SideEffects_Yes);
  auto arg = withRange(Dbl, 1, 6);
  call->addParamIn(arg);
  call->getDT() = Dbl;
  // Operands first, as the passes do.
  vrOf(arg);
  // The call wraps its argument in a parameter node with a range of its own. Since vrOf does not
  // descend, argument, wrapper and call are computed in that order.
  vrOf(call->ParamIn[0].ptr());
  auto r = vrOf(call);
  EXPECT_EQ(r.Lower, 1);
  EXPECT_EQ(r.Upper, 6);
  // The call is typed double, so the whole-number property comes from the rule for this function,
  // not from the data type.
  EXPECT_EQ(r.Modulo, 1);
}
