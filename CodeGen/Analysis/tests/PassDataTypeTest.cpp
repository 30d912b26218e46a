// Data-type passes: which casts go, the default data type, recomputation of
// one expression and the conversion to C types.
#include "CodeGen/Ops/tests/OpTestUtil.h"

#include <sstream>

#include "CodeGen/Analysis/PassDataType.h"
#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/IR/Visitor_PrintExpression.h"

using namespace OpTestUtil;
using namespace MatrixOperators;
namespace SO = ScalarOperators;

namespace {

// The 32-bit float stands for single precision in these tests. With it as the default type, a
// result that was double is expected to compare equal to S.
const CDataType S = type(CDataType::DataType_Float, 32);
const CDataType Z = CDataType().setSizeType();

// Takes the type by value, so setting the flag leaves shared constants such as D untouched.
CDataType withC(CDataType dt) {
  dt.CLanguage = true;
  return dt;
}

// A read of a fresh variable of the type with the range [lo, hi].
std::shared_ptr<CVariableRef> operand(flowtest::CTree &t, const CDataType &dt, double lo, double hi,
                                      bool integral) {
  // The name is built from the tree's current line number, so reads made at different lines get
  // different variables.
  auto v = t.var("o" + std::to_string(t.Line), true);
  v->getDT() = dt;
  auto r = t.use(v);
  // The range goes on this one reference, not on the variable, so another read of the same
  // variable doesn't get it from here.
  r->getVR().setInterval(lo, hi);
  // An interval alone also admits fractions. With modulo 1 the range [0, 10] stands for the whole
  // numbers 0, 1, ..., 10, which is what separates the two "narrowing ... as an argument" rows
  // below.
  if (integral)
    r->getVR().setModulo(1);
  return r;
}

// Looks through the whole subtree, so a cast nested in another cast is counted too:
// double(double(x)) gives 2.
size_t countCasts(CNode *root) {
  size_t n = 0;
  CVisitor_List<COperator> ops(root, Recursion_All);
  for (auto &o : ops.List)
    n += isop_typecast(o.get()) ? 1 : 0;
  return n;
}

// Prints one line group per outermost statement. The text serves as a snapshot that can be
// compared before and after a second run of a visitor.
std::string print(CNode *root) {
  std::ostringstream os;
  CVisitor_List<CStatement> stmts(root, Recursion_StopAtMatch);
  for (auto &s : stmts.List) {
    CVisitor_PrintExpression p(os, 0, false);
    p.visit_any(s.get(), "");
    os << "\n";
  }
  return os.str();
}

// v = e without the construction check of equal types, as after a change
// of e's type.
std::shared_ptr<CStatement> assignAny(flowtest::CTree &t, const std::shared_ptr<CVariable> &v,
                                      exp_ptr e) {
  // The reference, the expression and the statement share one position, so the assignment counts
  // as a single place in the source.
  auto p = t.pos();
  auto a = make_node<CAssignExpression>(p, make_node<CVariableRef>(p, v, UseDef_Def), e);
  return make_node<CAssignStatement>(p, a, false);
}

// Where the cast is placed: directly on the right of an assignment to a variable or to one of its
// elements, as a call argument, or as the left operand of an operator whose other operand is 3.
enum EParent { Assign, Indexed, Argument, Compare, Sum };

// One row of the table below. From, Lo, Hi and Integral describe the operand, To and Round the
// cast around it, and Kept says whether that cast must survive the visitor.
struct SCastCase {
  const char *Name;
  CDataType From;
  double Lo, Hi;
  bool Integral;
  CDataType To;
  SO::ECastRound Round;
  ELanguage Lang;
  EParent Parent;
  // Assign only: the type of the assigned variable.
  CDataType VarType;
  bool Kept;
};

} // namespace

// The rows follow from what the value would be without the cast. Under the sum, double(o) + 3 is
// double but o + 3 is int32, so the cast stays; a comparison gives the same type either way. For
// the assignments, storing 7.5 in an int truncates to 7, which equals the truncating cast, while
// rounding would give 8. Stored in a double, 7.5 would stay 7.5, so there the truncation is
// needed. As an argument, 0 to 100 fits int8 (at most 127), but 0 to 300 does not.
TEST(RemoveCast, KeepRules) {
  const SCastCase cases[] = {
      // Under an operator: the cast goes when the operator's type stays.
      {"int to double under a comparison", I32, 0, 10, true, D, SO::CastRound_Default,
       Language_Matlab, Compare, D, false},
      {"int to double under a sum (int wins)", I32, 0, 10, true, D, SO::CastRound_Default,
       Language_Matlab, Sum, D, true},
      // Under an assignment to a variable of the cast's type.
      {"int to double assigned to a double", I32, 0, 10, true, D, SO::CastRound_Default,
       Language_Matlab, Assign, D, false},
      {"truncation assigned to an int", D, 0.5, 7.5, false, I32, SO::CastRound_Trunc,
       Language_Matlab, Assign, I32, false},
      {"truncation assigned to a double", D, 0.5, 7.5, false, I32, SO::CastRound_Trunc,
       Language_Matlab, Assign, D, true},
      {"truncation assigned into an int by index", D, 0.5, 7.5, false, I32, SO::CastRound_Trunc,
       Language_Matlab, Indexed, I32, false},
      {"rounding mode round", D, 0.5, 7.5, false, I32, SO::CastRound_Round, Language_Scilab, Assign,
       I32, true},
      {"MATLAB default rounds", D, 0.5, 7.5, false, I32, SO::CastRound_Default, Language_Matlab,
       Assign, I32, true},
      {"Scilab default truncates", D, 0.5, 7.5, false, I32, SO::CastRound_Default, Language_Scilab,
       Assign, I32, false},
      {"int to size_t", I32, 0, 10, true, Z, SO::CastRound_Trunc, Language_Matlab, Assign, Z, true},
      {"C flags differ", withC(D), 0, 10, true, D, SO::CastRound_Default, Language_Matlab, Assign,
       D, true},
      // Elsewhere only a cast that cannot change the value goes.
      {"truncation as an argument", D, 0.5, 7.5, false, I32, SO::CastRound_Trunc, Language_Matlab,
       Argument, D, true},
      {"narrowing fractions as an argument", D, 0.5, 1.5, false, S, SO::CastRound_Default,
       Language_Matlab, Argument, D, true},
      {"narrowing whole numbers as an argument", D, 0, 10, true, S, SO::CastRound_Default,
       Language_Matlab, Argument, D, false},
      {"int narrowing that fits", I32, 0, 100, true, I8, SO::CastRound_Trunc, Language_Matlab,
       Argument, D, false},
      {"int narrowing that does not fit", I32, 0, 300, true, I8, SO::CastRound_Trunc,
       Language_Matlab, Argument, D, true},
  };
  for (const auto &c : cases) {
    // A fresh tree for each row, so that no statement or type is carried over from the row before.
    flowtest::CTree t;
    // The language decides what CastRound_Default means: the same double to int32 cast is kept for
    // MATLAB and dropped for Scilab.
    t.Fn->Language = c.Lang;
    auto o = operand(t, c.From, c.Lo, c.Hi, c.Integral);
    exp_ptr cast = makeop_typecast(o, c.To, c.Round);
    auto target = t.var("y", true);
    // Set for every parent kind. Only under Argument does it play no part, because the call is not
    // assigned to the variable.
    target->getDT() = c.VarType;
    switch (c.Parent) {
    case Assign:
      t.body({assignAny(t, target, cast)});
      break;
    case Indexed: {
      auto p = t.pos();
      // Writing one element leaves the others as they were, so the access holds the variable
      // twice: as a use for the old contents and as a definition for the new.
      auto lv = make_node<CArrayAccessLValue>(
          p, CArrayAccessBase::Type_LinearAccess, make_node<CVariableRef>(p, target, UseDef_Use),
          make_node<CVariableRef>(p, target, UseDef_Def), std::vector<exp_ptr>{num(1)});
      t.body({make_node<CAssignStatement>(p, make_node<CAssignExpression>(p, lv, cast), false)});
      break;
    }
    case Argument: {
      // A call argument has no assigned variable whose type could repeat the conversion, so only
      // the operand's range and type can justify dropping the cast.
      auto call = make_node<CFuncCallLibrary>(t.pos(), std::string("f"),
                                              CQTVPath(EQTVDirectory::cwd, ""), SideEffects_Yes);
      call->addParamIn(cast);
      t.body({make_node<CExpressionStatement>(t.pos(), call, false)});
      break;
    }
    case Compare:
    case Sum:
      // The unoptimised builder keeps the operator with the cast as its operand, so that the
      // visitor has this exact shape to decide on.
      t.body({assignAny(t, target,
                        makeop_scalar_binary_noopt(
                            t.pos(), c.Parent == Compare ? SO::Less : SO::Add, cast, num(3)))});
      break;
    }
    CVisitor_DataType_RemoveCast v;
    std::shared_ptr<CNode> root = t.Fn;
    v.visit(root, "");
    // Each tree is built with a single cast, so the count is 1 or 0. The name is added because all
    // rows fail at this same line.
    EXPECT_EQ(countCasts(t.Fn.get()), c.Kept ? 1u : 0u) << c.Name;
  }
}

TEST(RemoveCast, OperandThatTookTheCastsPlaceIsNotExamined) {
  flowtest::CTree t;
  auto o = operand(t, I32, 0, 10, true);
  // double(double(o)) assigned to a double: the outer cast goes, the inner
  // one now in its place stays.
  exp_ptr inner = makeop_typecast(o, D, SO::CastRound_Default);
  // Both casts would qualify on their own: the inner one is the "int to double assigned to a
  // double" case above, which is removed. A remaining count of 1 therefore shows that the visitor
  // doesn't go on to the operand it has just moved up, not that the inner cast is needed.
  exp_ptr outer = makeop_typecast(inner, D, SO::CastRound_Default);
  auto y = t.var("y", true);
  t.body({t.assign("", y, outer)});
  CPassDataType_RemoveCast pass;
  SOptions opts;
  auto tu = make_node<CTranslationUnit>(opts);
  // The pass is started with the translation unit alone, so the function must be inserted there to
  // be reached.
  tu->InstFunc->insertFunc(t.Fn);
  pass.start(tu);
  EXPECT_EQ(countCasts(t.Fn.get()), 1u);
}

namespace {

// Opts must be declared before TU, since members are initialised in this order and TU's
// initialiser uses it. Every test gets its own fixture object and thus its own tree and unit.
struct DefaultType : ::testing::Test {
  flowtest::CTree T;
  SOptions Opts;
  std::shared_ptr<CTranslationUnit> TU = make_node<CTranslationUnit>(Opts);

  // Runs before the test body. The unit shares the function with T, so statements a test adds
  // later are seen by the pass as well.
  void SetUp() override { TU->InstFunc->insertFunc(T.Fn); }
  // With used set, the call gets a double return value that an assignment can take; otherwise it
  // stands as a statement of its own. The type is double in both cases.
  std::shared_ptr<CFuncCallLibrary> libCall(bool used) {
    auto call = make_node<CFuncCallLibrary>(T.pos(), std::string("rand"),
                                            CQTVPath(EQTVDirectory::cwd, ""), SideEffects_Yes);
    if (used)
      call->addParamOut(D, CSize(), ParamFormat_Return);
    call->getDT() = D;
    return call;
  }
};

using DefaultTypeDeathTest = DefaultType;

} // namespace

// Covers in one function the places where a double can occur: a constant, a library result, a
// matrix literal and a read of a variable whose type changes.
TEST_F(DefaultType, SinglePrecisionReplacesDouble) {
  auto y = T.var("y", true);
  auto z = T.var("z", false);
  auto w = T.var("w", true);
  auto used = libCall(true);
  auto unused = libCall(false);
  auto colon = make_node<CColonVector>(T.pos(), num(1), num(3));
  colon->getDT() = D;
  // Stands in the literal as one element; only its class matters here.
  colon->getSize().setType(CSize::SizeType_Scalar);
  auto sum = makeop_scalar_binary_noopt(T.pos(), SO::Add, num(1), num(2));
  auto lit = make_node<CMatrixData>(T.pos(), std::vector<exp_ptr>{colon, sum}, D);
  // This read comes after the definition of y and must follow y to single precision.
  auto reread = T.use(y);
  T.body({T.assign("", y, num(2.5)), T.assign("", w, used),
          make_node<CExpressionStatement>(T.pos(), unused, false), T.assign("", z, lit),
          T.assign("", w, reread)});

  CPassDefaultDataType(S).start(TU);
  EXPECT_EQ(y->getDT(), S);
  EXPECT_EQ(z->getDT(), S);
  // The constant is folded into a single constant at once.
  auto first = std::static_pointer_cast<CAssignStatement>(T.Fn->Body->Statements.front().ptr());
  // The dynamic cast yields null if a typecast were still wrapped around the constant, so this
  // also checks the folding.
  auto c = std::dynamic_pointer_cast<CConstantReal>(first->Exp->Right.ptr());
  ASSERT_TRUE(c) << first->Exp->Right->getInfo();
  EXPECT_EQ(c->getDT(), S);
  // 2.5 is exact in 32 bits, so the conversion loses nothing and exact comparison is valid.
  EXPECT_EQ(c->getDouble(), 2.5);
  // A used library result is converted, an unused one keeps its type.
  auto second =
      std::static_pointer_cast<CAssignStatement>(std::next(T.Fn->Body->Statements.begin())->ptr());
  auto wrapped = isop_typecast(second->Exp->Right.get());
  ASSERT_TRUE(wrapped);
  // The first part of the result is the cast's target type, the second its rounding mode.
  EXPECT_EQ(wrapped->first, S);
  EXPECT_EQ(unused->getDT(), D);
  // Inside the literal the colon vector keeps double, the sum is converted.
  EXPECT_EQ(colon->getDT(), D);
  EXPECT_EQ(sum->getDT(), S);
  EXPECT_EQ(lit->getDT(), S);
  EXPECT_EQ(reread->getDT(), S);
}

TEST_F(DefaultType, SinglePrecisionConvertsComplexConstantInPlace) {
  auto y = T.var("y", true);
  y->getDT().Complex = true;
  auto re = std::dynamic_pointer_cast<CConstantReal>(num(1));
  auto im = std::dynamic_pointer_cast<CConstantReal>(num(2));
  auto c = make_node<CComplexConstant>(T.pos(), re, im);
  T.body({T.assign("", y, c)});

  CPassDefaultDataType(S).start(TU);
  auto first = std::static_pointer_cast<CAssignStatement>(T.Fn->Body->Statements.front().ptr());
  // Pointer comparison: the very same node must still be in the assignment, neither wrapped in a
  // cast nor replaced by a copy. The two parts are checked in the same way.
  ASSERT_EQ(first->Exp->Right.get(), c.get());
  EXPECT_EQ(c->Real.get(), re.get());
  EXPECT_EQ(c->Imag.get(), im.get());
  EXPECT_EQ(re->getDT(), S);
  EXPECT_EQ(im->getDT(), S);
  // Type and width are compared apart from the complex flag, because only those two are to come
  // from the default type while the flag must survive.
  EXPECT_EQ(c->getDT().Type, S.Type);
  EXPECT_EQ(c->getDT().Bits, S.Bits);
  EXPECT_TRUE(c->getDT().Complex);
  EXPECT_EQ(y->getDT(), c->getDT());
}

TEST_F(DefaultType, NodesBelowARecastCastAreConverted) {
  // y = double(int8(3 * x)): the outer cast is cast again; the nodes below
  // the inner one are visited while the new cast is not yet in its slot.
  auto x = T.var("x", true), y = T.var("y", true);
  auto three = make_matrix(num(3));
  auto product = makeop_scalar_binary_noopt(T.pos(), SO::Mul, three, T.use(x));
  auto inner = makeop_typecast(T.pos(), product, I8, SO::CastRound_Default);
  auto outer = makeop_typecast(T.pos(), inner, D, SO::CastRound_Default);
  T.body({T.assign("", y, outer)});

  CPassDefaultDataType(S).start(TU);
  EXPECT_EQ(three->getDT(), S);
  EXPECT_EQ(product->getDT(), S);
  // The link back to the statement must be right for a deep node too, although a new cast was put
  // in above it during the visit.
  EXPECT_EQ(three->Statement.lock(), T.Fn->Body->Statements.front().ptr());
  EXPECT_EQ(y->getDT(), S);
}

TEST_F(DefaultType, DoubleDefaultLeavesTheTreeAlone) {
  auto y = T.var("y", true);
  auto c = num(2.5);
  T.body({T.assign("", y, c)});
  CPassDefaultDataType(D).start(TU);
  auto first = std::static_pointer_cast<CAssignStatement>(T.Fn->Body->Statements.front().ptr());
  // With double as the default there is nothing to change, so the constant must be the same object
  // with its parent link intact, and no cast may appear.
  EXPECT_EQ(first->Exp->Right.get(), c.get());
  EXPECT_EQ(c->getParentNode().get(), first->Exp.get());
  EXPECT_EQ(countCasts(T.Fn.get()), 0u);
}

TEST_F(DefaultType, VariablesALibraryCallWritesKeepTheirType) {
  // zqv_load(..., 'double', ...) into y, then w = y + 1.
  auto y = T.var("y", true), w = T.var("w", true);
  auto load = make_node<CFuncCallLibrary>(T.pos(), std::string("ZQV_load"),
                                          CQTVPath(EQTVDirectory::cwd, ""), SideEffects_Yes);
  load->addParamOut(make_node<CVariableRef>(T.pos(), y, UseDef_Def), ParamFormat_Dynamic);
  // y stays double because the call writes it, but the constant 1 becomes single. MATLAB gives
  // single for a sum of double and single, so the sum and w are expected to be single.
  auto sum = makeop_scalar_binary_noopt(T.pos(), SO::Add, T.use(y), num(1));
  T.body({make_node<CExpressionStatement>(T.pos(), load, false), T.assign("", w, sum)});

  CPassDefaultDataType(S).start(TU);
  EXPECT_EQ(y->getDT(), D);
  EXPECT_EQ(load->ParamOut.front()->getDT(), D);
  EXPECT_EQ(w->getDT(), S);
  EXPECT_EQ(sum->getDT(), S);
}

TEST_F(DefaultTypeDeathTest, FixedPointIsBounded) {
  auto y = T.var("y", true);
  T.body({T.assign("", y, T.use(T.var("x", true)))});
  // The definition takes its variable's new type only in the first round,
  // so one round is too few.
  CVisitor_DefaultDataType v(S);
  v.MaxRounds = 1;
  // The death test runs the call in a child process. The tree here is untouched by the aborted
  // run, so the second visitor below starts from the same state.
  EXPECT_DEATH(v.start(TU), "CPassDefaultDataType: no fixed point");
  CVisitor_DefaultDataType ok(S);
  ok.start(TU);
  EXPECT_EQ(y->getDT(), S);
}

// Contrasts two ways to compute types: startExp fills in only what is open, while the visitor
// starts again from the operands.
TEST(DataType, SingleExpressionKeepsKnownSubtrees) {
  auto inner = makeop_scalar_binary_noopt(CPos(), SO::Add, num(1, I8), num(2, I8));
  auto outer = makeop_scalar_binary_noopt(CPos(), SO::Mul, inner, num(2));
  // Pretend the inner type was settled as uint8 and the outer is open.
  inner->getDT() = U8;
  // A default-constructed type marks the expression as open, so this one is recomputed.
  outer->getDT() = CDataType();
  CPassDataType().startExp(nullptr, outer);
  EXPECT_EQ(inner->getDT(), U8);
  // An integer type wins over double in a product, so uint8 times the double 2 gives uint8. The
  // result shows that the settled type of the inner sum was used, not one derived again from its
  // int8 operands.
  EXPECT_EQ(outer->getDT(), U8);

  // The whole-tree visitor recomputes everything, tracing changes.
  CVisitor_DataType v;
  v.Debug = true;
  // The capture must start before the visit and be ended afterwards, as the trace is written to
  // stderr.
  testing::internal::CaptureStderr();
  std::shared_ptr<CNode> slot = outer;
  v.visit(slot, "");
  std::string trace = testing::internal::GetCapturedStderr();
  // int8 + int8 is int8 again, which overwrites the uint8 set by hand, and the outer product
  // follows.
  EXPECT_EQ(inner->getDT(), I8);
  EXPECT_EQ(outer->getDT(), I8);
  EXPECT_NE(
      trace.find(": Id: " + std::to_string(inner->Id) + " " + inner->getInfo() + " Type: int8_t "),
      std::string::npos)
      << trace;
}

TEST(CConversion, EveryTypeBecomesCAndASecondRunChangesNothing) {
  flowtest::CTree t;
  auto a = t.var("a", true);
  auto b = t.var("b", true);
  a->getDT() = B;
  b->getDT() = B;
  auto y = t.var("y", true);
  // bool + bool is double in MATLAB, int in C: computed in C, converted back.
  auto sum = makeop_scalar_binary_noopt(t.pos(), SO::Add, t.use(a), t.use(b));
  auto cast = makeop_typecast(t.use(y), I16, SO::CastRound_Round);
  auto z = t.var("z", true);
  auto ignored = t.assign("", z, t.use(y));
  // The flag is set on the statement, and it is expected to keep the conversion out of the
  // expressions below it.
  ignored->Ignore = true;
  t.body({t.assign("", y, sum), assignAny(t, z, cast), ignored});

  CVisitor_DataType_CConversion v;
  std::shared_ptr<CNode> root = t.Fn;
  v.visit(root, "");

  auto stmts = t.Fn->Body->Statements.begin();
  auto first = std::static_pointer_cast<CAssignStatement>(stmts->ptr());
  auto back = isop_typecast(first->Exp->Right.get());
  ASSERT_TRUE(back);
  // The sum is now a C int, yet y still expects a double, so a cast to the C double must stand
  // between them. Truncation does no harm here, as an int has no fraction.
  EXPECT_EQ(back->first, withC(D));
  EXPECT_EQ(back->second, SO::CastRound_Trunc);
  EXPECT_EQ(sum->getDT().Type, CDataType::DataType_Int);
  EXPECT_TRUE(sum->getDT().isCLanguage());
  // The cast is rebuilt with a C target and the same rounding.
  auto second = std::static_pointer_cast<CAssignStatement>(std::next(stmts)->ptr());
  auto rebuilt = isop_typecast(second->Exp->Right.get());
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->first, withC(I16));
  EXPECT_EQ(rebuilt->second, SO::CastRound_Round);

  auto ignoredExp = std::static_pointer_cast<CAssignStatement>(ignored)->Exp;
  CVisitor_List<CExpression> exps(t.Fn.get(), Recursion_All);
  for (auto &e : exps.List) {
    // The expressions are listed after the conversion, so the casts it inserted are checked as
    // well.
    if (e->Statement.lock() != ignored) {
      EXPECT_TRUE(e->getDT().isCLanguage()) << e->getInfo();
    }
  }
  EXPECT_FALSE(ignoredExp->getDT().isCLanguage());
  // z is converted although one of its two assignments is ignored.
  for (auto &var : {a, b, y, z})
    EXPECT_TRUE(var->getDT().isCLanguage());

  const std::string once = print(t.Fn.get());
  const size_t nodes = exps.List.size();
  // The same visitor runs again on the converted tree. Equal text and an equal number of
  // expressions show that no further casts are stacked on the first ones; the count also notices
  // nodes that would not show in the printed text.
  v.visit(root, "");
  EXPECT_EQ(print(t.Fn.get()), once);
  EXPECT_EQ(CVisitor_List<CExpression>(t.Fn.get(), Recursion_All).List.size(), nodes);
}
