// The variables phase: merged formats per variable, its diagnostics, casts
// at assignments, reference links, layout pragmas and the report records.
#include <gtest/gtest.h>

#include "CodeGen/Analysis/PassVariables.h"
#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Report/Report.h"

using namespace MatrixAST;
using flowtest::CTree;

namespace {

// Drives CPassVariables on hand-built functions. SUnit puts one function, marked as propagated,
// into a translation unit; a test adds definitions that carry sizes and types, runs the phase and
// reads the format merged into the variable. User errors end the process with the error number as
// exit code, so they are checked in death tests. Reference links, dimension order, splits and
// struct types are tested through their separate steps. Order matters there: a split reaches a
// referencing variable only when the links have been calculated first.
CDataType dbl() { return CDataType().set(CDataType::DataType_Float, 64, false, false, -1); }
CDataType boolean() { return CDataType().set(CDataType::DataType_Bool, 8, true, false, -1); }

CSize dims(CSizeConstVec v) {
  CSize s;
  s.setConstDimension(v);
  return s;
}

struct SUnit {
  SOptions Options;
  std::shared_ptr<CTranslationUnit> TU = make_node<CTranslationUnit>(Options);
  CTree T;
  std::shared_ptr<CReport> Report = std::make_shared<CReport>(nullptr);

  SUnit() {
    T.Fn->Name = "g";
    T.Fn->OrigName = "g";
    TU->InstFunc->insertFunc(T.Fn);
    // The phase asserts this mode, as FunctionNotPropagated shows, so the unit states that
    // propagation is done without running it.
    T.Fn->Mode = CFunction::Propagated;
    TU->SCCDone = true;
  }
  // A variable whose format the phase has still to settle.
  std::shared_ptr<CVariable> var(const std::string &name) {
    auto v = T.Fn->Body->Variables->insert(CPos(), name);
    // Type and size are cleared because the phase leaves a variable alone that already has them;
    // see SettledVariableKeepsItsFormat.
    v->getDT() = CDataType();
    v->getSize() = CSize();
    return v;
  }
  // v = rhs, the definition carrying size and type.
  std::shared_ptr<CAssignStatement> def(const std::shared_ptr<CVariable> &v, const CSize &size,
                                        const CDataType &dt,
                                        std::shared_ptr<CExpression> rhs = nullptr) {
    if (!rhs) {
      rhs = make_constdbl(T.pos(), 1.0);
      // The default value takes the definition's type, so that no cast is inserted unless a test
      // passes a value of another type.
      rhs->getDT() = dt;
    }
    auto s = std::static_pointer_cast<CAssignStatement>(T.assign("", v, rhs));
    // The statement goes to the end of the body at once, so the order of the def calls is the
    // order of the program.
    T.Fn->Body->Statements.push_back(s);
    auto ref = s->Exp->getLeftVar();
    // The format is put on the defining reference, not on the variable: the phase has to carry it
    // over.
    ref->getSize() = size;
    ref->getDT() = dt;
    return s;
  }
  void run() { CPassVariables(Report).start(TU); }
};

} // namespace

TEST(PassVariables, MergedSizeOfTheDefinitions) {
  // Max is the expected extent per dimension over the definitions. Fixed tells whether these leave
  // exactly one possible size.
  struct SCase {
    const char *Name;
    std::vector<std::function<void(CSize &)>> Defs;
    CSizeConstVec Max;
    bool Fixed;
  };
  // The cases hold functions that fill a size, so that each can use a different setter.
  auto konst = [](CSizeConstVec v) { return [v](CSize &s) { s.setConstDimension(v); }; };
  auto interval = [](CSizeIntervalVec v) { return [v](CSize &s) { s.setConstRangeDimension(v); }; };
  CSizeInterval one, upTo10;
  one.set(1, 1);
  upTo10.set(1, 10);
  // Each dimension is merged on its own: 2x3 and 4x1 give 4x3, a size neither definition has, so
  // the variable is not fixed. An interval 1..10 enters with its upper bound 10 and also leaves
  // the size open.
  const std::vector<SCase> cases = {
      {"2x3 and 4x1", {konst({2, 3}), konst({4, 1})}, {4, 3}, false},
      {"2x3 twice", {konst({2, 3}), konst({2, 3})}, {2, 3}, true},
      {"interval 1..10 alone", {interval({one, upTo10})}, {1, 10}, false},
      {"scalar", {[](CSize &s) { s.setType(CSize::SizeType_Scalar); }}, {1, 1}, true},
      // An undefined size says nothing of the extents.
      {"undef beside 2x2",
       {[](CSize &s) { s.setType(CSize::SizeType_Undef); }, konst({2, 2})},
       {2, 2},
       true},
  };
  for (auto &c : cases) {
    // Each case needs a fresh unit, because a run settles the variable and moves the function on
    // to another mode.
    SUnit u;
    auto x = u.var("x");
    for (auto &d : c.Defs) {
      CSize s;
      d(s);
      u.def(x, s, dbl());
    }
    u.run();
    EXPECT_EQ(x->getSize().Type, CSize::SizeType_Const) << c.Name;
    EXPECT_EQ(x->getSize().getConstDimension(), c.Max) << c.Name;
    EXPECT_EQ(x->Fixed, c.Fixed) << c.Name;
    EXPECT_EQ(x->getDT(), dbl()) << c.Name;
  }
}

TEST(PassVariables, AlternativeSizesOfAnAllExpression) {
  SUnit u;
  auto x = u.var("x");
  auto s = u.def(x, CSize(), dbl());
  const CDataType st = CDataType().setSizeType();
  auto row = [&](double a, double b) {
    return make_node<CMatrixData>(u.T.pos(),
                                  std::vector<std::shared_ptr<CExpression>>{
                                      make_const(u.T.pos(), a, st), make_const(u.T.pos(), b, st)},
                                  st);
  };
  auto all = make_node<COperator>(u.T.pos(), nullptr, row(2, 3), row(4, 1));
  all->Name = "all";
  all->getDT() = st;
  // The size is an expression with two alternatives, [2 3] and [4 1]. They merge like two
  // definitions: max(2, 4) = 4 and max(3, 1) = 3, and the size stays open although there is only
  // one assignment.
  s->Exp->getLeftVar()->getSize().setExp(all);
  u.run();
  EXPECT_EQ(x->getSize().getConstDimension(), (CSizeConstVec{4, 3}));
  EXPECT_FALSE(x->Fixed);
}

TEST(PassVariables, VariableWithoutDefinition) {
  SUnit u;
  auto x = u.var("x");
  // The size and the flag are set to values the phase must replace; otherwise the checks below
  // could pass on what was there before.
  x->getSize().setConstDimension(CSizeConstVec{2, 2});
  x->Fixed = false;
  u.run();
  // With no definition to merge, the variable ends with the weak type and a constant size without
  // dimensions, and it counts as fixed.
  EXPECT_EQ(x->getDT(), CDataType().set(CDataType::DataType_Weak, 32, false, false, -1));
  EXPECT_TRUE(x->Fixed);
  EXPECT_TRUE(x->getSize().getConstDimension().empty());
  EXPECT_EQ(x->getSize().Type, CSize::SizeType_Const);
  // The mode changes once the variables are done, so the same function cannot go through the phase
  // again.
  EXPECT_EQ(u.T.Fn->Mode, CFunction::VariablesDone);
}

TEST(PassVariables, SettledVariableKeepsItsFormat) {
  SUnit u;
  auto x = u.var("x");
  x->getDT() = boolean();
  x->getSize().setConstDimension(CSizeConstVec{7, 7});
  u.def(x, dims({2, 3}), boolean());
  u.run();
  // The type was set before the run, so the 2x3 definition does not change the 7x7.
  EXPECT_EQ(x->getSize().getConstDimension(), (CSizeConstVec{7, 7}));
}

TEST(PassVariables, UndefTypeAddsOnlySizeAndRange) {
  SUnit u;
  auto x = u.var("x");
  CDataType undef;
  undef.set(CDataType::DataType_Undef, 0, false, false, -1);
  auto a = u.def(x, dims({1, 4}), undef);
  // The range is marked as computed together with its bounds, so that it takes part in the merge.
  a->Exp->getLeftVar()->getVR().Computed = true;
  a->Exp->getLeftVar()->getVR().setInterval(-3, 3);
  u.def(x, dims({1, 2}), boolean());
  u.run();
  // The two definitions complete each other: the boolean one gives the type, the undefined one
  // gives the wider size, 1x4 against 1x2, and the range -3..3.
  EXPECT_EQ(x->getDT(), boolean());
  EXPECT_EQ(x->getSize().getConstDimension(), (CSizeConstVec{1, 4}));
  EXPECT_EQ(x->getVR().Lower, -3);
  EXPECT_EQ(x->getVR().Upper, 3);
}

TEST(PassVariables, PhiAndGlobalParameterDefinitionsDoNotCount) {
  SUnit u;
  auto x = u.var("x");
  u.def(x, dims({1, 2}), dbl());
  auto phiDef = make_node<CVariableRef>(u.T.pos(), x, UseDef_Def);
  phiDef->getSize().setConstDimension(CSizeConstVec{9, 9});
  // Counting this definition would stop the run: boolean beside double is the error that
  // DifferentDataTypesWithNotesAfterTheError expects. The same holds for the call output below.
  phiDef->getDT() = boolean();
  u.T.Fn->Body->Statements.push_back(make_node<CPhiStatement>(u.T.pos(), phiDef));
  auto call = make_node<CFuncCallUser>(u.T.pos(), std::string("h"));
  auto globalDef = make_node<CVariableRef>(u.T.pos(), x, UseDef_Def);
  // The flag sits on the parameter, so whether this definition counts is known from the parent and
  // not from the reference.
  call->addParamOut(globalDef)->GlobalParameter = true;
  globalDef->getSize().setConstDimension(CSizeConstVec{8, 8});
  globalDef->getDT() = boolean();
  u.T.Fn->Body->Statements.push_back(make_node<CExpressionStatement>(u.T.pos(), call, false));
  // All three definitions are registered with x before the run, which shows that the phase skips
  // two of them rather than never seeing them.
  ASSERT_EQ(x->Defs.size(), 3u);
  u.run();
  EXPECT_EQ(x->getSize().getConstDimension(), (CSizeConstVec{1, 2}));
  EXPECT_TRUE(x->Fixed);
  EXPECT_EQ(x->getDT(), dbl());
}

TEST(PassVariablesDeathTest, DifferentDimensionCounts) {
  SUnit u;
  auto x = u.var("x");
  u.def(x, dims({1, 3}), dbl());
  // The first definition has two dimensions, this one three. Sizes merge per dimension, so the
  // counts must agree; a trailing extent is not filled in.
  u.def(x, dims({1, 3, 2}), dbl());
  EXPECT_EXIT(u.run(), testing::ExitedWithCode(22),
              "E00022 Error: Variable x: Cannot assign different number of dimensions\\.");
}

TEST(PassVariablesDeathTest, DifferentDataTypesWithNotesAfterTheError) {
  SUnit u;
  auto x = u.var("x");
  auto b = u.var("b");
  u.def(x, dims({1, 1}), dbl());
  auto use = make_node<CVariableRef>(u.T.pos(), b, UseDef_Use);
  // The value read from b brings the second type. The error names x, and a note after it names b
  // as the source.
  use->getDT() = boolean();
  u.def(x, dims({1, 1}), boolean(), use);
  EXPECT_EXIT(u.run(), testing::ExitedWithCode(35),
              "E00035 Error: Different data types for variable 'x' \\(previous '.*' vs\\. "
              "calculated '.*'\\).*N00063 Note: Variable 'b' has data type");
}

TEST(PassVariablesDeathTest, CellArraysAreAUserError) {
  SUnit u;
  auto x = u.var("x");
  CDataType cell;
  cell.set(CDataType::DataType_Cell, 0, false, false, -1);
  u.def(x, dims({1, 2}), cell);
  EXPECT_EXIT(u.run(), testing::ExitedWithCode(114), "E00114 Error: Cell arrays are not supported");
}

TEST(PassVariablesDeathTest, FunctionNotPropagated) {
  SUnit u;
  u.T.Fn->Mode = CFunction::Instantiated;
  EXPECT_DEATH(u.run(), "Assertion failed");
}

TEST(PassVariables, CastWhereTheValueHasAnotherType) {
  SUnit u;
  auto x = u.var("x");
  u.def(x, dims({1, 1}), dbl());
  auto i32 = CDataType().set(CDataType::DataType_Int, 32, false, false, -1);
  auto rhs = make_constdbl(u.T.pos(), 3.0);
  // The target is a double and the value is given a 32-bit integer type, so the assignment needs a
  // conversion.
  rhs->getDT() = i32;
  auto s = u.def(x, dims({1, 1}), dbl(), rhs);
  u.run();
  auto cast = std::dynamic_pointer_cast<COperator>(s->Exp->Right.ptr());
  ASSERT_TRUE(cast);
  ASSERT_EQ(cast->Child.size(), 1u);
  // The old value becomes the cast's only child and the cast takes its place on the right. Both
  // parent links must follow, because later walks go up the tree through them.
  EXPECT_EQ(cast->Child[0].ptr(), rhs);
  EXPECT_EQ(rhs->getParentNode(), cast);
  EXPECT_EQ(cast->getParentNode(), s->Exp.ptr());
  EXPECT_EQ(cast->getDT(), dbl());
  EXPECT_EQ(x->getDT(), dbl());
  // The first assignment already had the variable's type.
  auto first = std::static_pointer_cast<CAssignStatement>(u.T.Fn->Body->Statements.front().ptr());
  EXPECT_FALSE(std::dynamic_pointer_cast<COperator>(first->Exp->Right.ptr()));
}

TEST(PassVariablesDeathTest, ComplexValueIntoRealVariable) {
  SUnit u;
  auto x = u.var("x");
  u.def(x, dims({1, 1}), dbl());
  auto rhs = make_constdbl(u.T.pos(), 3.0);
  // A cast would have to drop the imaginary part, so a complex value for a variable that is real
  // is refused instead of converted.
  rhs->getDT() = CDataType().set(CDataType::DataType_Float, 64, false, true, -1);
  u.def(x, dims({1, 1}), dbl(), rhs);
  EXPECT_EXIT(u.run(), testing::ExitedWithCode(71),
              "E00071 Error: Cannot change variable complexity after first assignment\\.");
}

// [v(2)] = f(): f's output is a double, v holds int8. The output is an
// assignment into v too: the call writes a temporary, converted into v(2)
// after the call; a complex output into a real v is refused as at an
// assignment.
struct SOutputUnit : SUnit {
  std::shared_ptr<CVariable> V;
  std::shared_ptr<CArrayAccessLValue> Elem;
  std::shared_ptr<CFuncCallUser> Call;

  void build(const CDataType &output) {
    const CDataType i8 = CDataType().set(CDataType::DataType_Int, 8, false, false, -1);
    V = var("v");
    // An ordinary assignment settles v as a 1x3 int8 variable first, so the call's output meets a
    // type that is already decided.
    def(V, dims({1, 3}), i8);
    auto p = T.pos();
    auto use = make_node<CVariableRef>(p, V, UseDef_Use);
    // From here on def is this local reference and hides the method of SUnit, so the assignment
    // above has to come first.
    auto def = make_node<CVariableRef>(p, V, UseDef_Def);
    for (auto &r : {use, def}) {
      r->getDT() = i8;
      r->getSize() = dims({1, 3});
    }
    auto two = make_constdbl(p, 2.0);
    Elem = make_node<CArrayAccessLValue>(p, CArrayAccessBase::Type_LinearAccess, use, def,
                                         std::vector<std::shared_ptr<CExpression>>{two});
    // The element and the parameter around it carry the output's type, while the references to v
    // keep int8. This difference is what the phase has to resolve.
    Elem->getDT() = output;
    Elem->getSize().setType(CSize::SizeType_Scalar);
    Call = make_node<CFuncCallUser>(p, std::string("f"));
    Call->addParamOut(Elem)->getDT() = output;
    T.Fn->Body->Statements.push_back(make_node<CExpressionStatement>(p, Call, false));
  }
};

TEST(PassVariables, OutputIntoAnElementOfAnotherTypeGoesThroughATemporary) {
  SOutputUnit u;
  u.build(dbl());
  // The function is entered in the report before the run, so that the records of its variables
  // have a place to go.
  u.Report->AddInstFunc(u.T.Fn, CPos(), nullptr);
  u.run();
  // The call now defines a new variable of its own output type, double, and no longer writes v
  // directly.
  auto tmp = std::dynamic_pointer_cast<CVariableRef>(u.Call->ParamOut[0]->Exp.ptr());
  ASSERT_TRUE(tmp && tmp->isDef());
  EXPECT_NE(tmp->getVar(), u.V);
  EXPECT_EQ(tmp->getVar()->getDT(), dbl());
  // Made after the variables were found, the temporary is still finished
  // and reported with them.
  auto &recs = u.Report->getMatrixVariables();
  EXPECT_EQ(recs.count(u.V->Id), 1u);
  EXPECT_EQ(recs.count(tmp->getVar()->Id), 1u);
  // The statement added behind the call is the last in the body, so the temporary is filled before
  // it is read.
  auto after = std::dynamic_pointer_cast<CAssignStatement>(u.T.Fn->Body->Statements.back().ptr());
  ASSERT_TRUE(after);
  // The original element node is moved to the left of the new assignment, not copied. Its type
  // changes from the output's double to the int8 of v, and the cast on the right delivers that
  // type.
  EXPECT_EQ(after->Exp->Left.get(), u.Elem.get());
  EXPECT_EQ(u.Elem->getDT(), u.V->getDT());
  auto cast = std::dynamic_pointer_cast<COperator>(after->Exp->Right.ptr());
  ASSERT_TRUE(cast && cast->Child.size() == 1u);
  EXPECT_EQ(cast->getDT(), u.V->getDT());
}

TEST(PassVariablesDeathTest, ComplexOutputIntoRealElement) {
  SOutputUnit u;
  u.build(CDataType().set(CDataType::DataType_Float, 64, false, true, -1));
  EXPECT_EXIT(u.run(), testing::ExitedWithCode(71),
              "E00071 Error: Cannot change variable complexity after first assignment\\.");
}

TEST(PassVariables, ReportRecords) {
  SUnit u;
  auto x = u.var("x");
  u.def(x, dims({2, 3}), dbl());
  // With 2x3 before it, this gives two definitions of different size, so the record must show Defs
  // 2 and Fixed false.
  u.def(x, dims({4, 1}), dbl());
  auto gv = u.TU->GlobalVars->insert(CPos(), "gv");
  // A global belongs to the translation unit and not to a function, hence the placeholder for the
  // function and the suffix on the name in its record.
  gv->bGlobal = true;
  u.Report->AddInstFunc(u.T.Fn, CPos(), nullptr);
  u.run();
  auto &recs = u.Report->getMatrixVariables();
  ASSERT_EQ(recs.count(x->Id), 1u);
  const auto &r = *recs.at(x->Id);
  EXPECT_EQ(r.Name, "x");
  EXPECT_EQ(r.Func, u.T.Fn->getCName());
  EXPECT_FALSE(r.InstFunc.expired());
  EXPECT_EQ(r.Defs, 2u);
  EXPECT_EQ(r.Uses, 0u);
  EXPECT_FALSE(r.Fixed);
  // The record holds the merged 4x3 size as text, so it must be made after the merge.
  EXPECT_EQ(r.Format, x->getSize().format());
  EXPECT_EQ(r.CType, dbl().formatShow(CDataType::ShowOpt_C));
  EXPECT_FALSE(r.IsParameter);
  ASSERT_EQ(recs.count(gv->Id), 1u);
  EXPECT_EQ(recs.at(gv->Id)->Func, "<GLOBAL>");
  EXPECT_EQ(recs.at(gv->Id)->Name, "gv (global)");
}

// --- reference links ---

namespace {

// main calls g(a, 5) with y = g(...): g's parameters p and q, output r.
struct SCallUnit : SUnit {
  std::shared_ptr<CFunction> G = make_node<CFunction>(CPos());
  std::shared_ptr<CVariable> A, Y;
  std::shared_ptr<CFuncCallUser> Call;

  SCallUnit() {
    G->Name = "g2";
    G->addParam(CPos(), "p", InOut_In);
    G->addParam(CPos(), "q", InOut_In);
    G->addParam(CPos(), "r", InOut_Out);
    G->Mode = CFunction::Propagated;
    TU->InstFunc->insertFunc(G);
    A = var("a");
    Y = var("y");
    Call = make_node<CFuncCallUser>(T.pos(), std::string("g2"));
    Call->addParamIn(make_node<CVariableRef>(T.pos(), A, UseDef_Use));
    Call->addParamIn(make_constdbl(T.pos(), 5.0));
    Call->addParamOut(make_node<CVariableRef>(T.pos(), Y, UseDef_Def));
    T.Fn->Body->Statements.push_back(make_node<CExpressionStatement>(T.pos(), Call, false));
    // The call gets its arguments and its function before connectParam runs, so that the
    // parameters of G can find the caller.
    Call->setFunction(G);
    G->connectParam();
  }
  std::shared_ptr<CVariable> param(const char *name, EInOut io) {
    // The kind is part of the lookup, so an input and an output may share a name. A parameter that
    // does not exist gives null.
    auto p = G->findParam(name, io);
    return p ? p->getExpInnerVref()->getVar() : nullptr;
  }
};

} // namespace

TEST(PassVariables, ReferenceLinksOfParameters) {
  SCallUnit u;
  // Lists the names of the variables that p, q and r refer to, with a dash for no link, so that
  // one comparison covers all three.
  auto links = [&] {
    std::vector<std::string> out;
    for (auto *n : {"p", "q"})
      out.push_back(u.param(n, InOut_In)->Reference.lock()
                        ? u.param(n, InOut_In)->Reference.lock()->Name
                        : "-");
    auto r = u.param("r", InOut_Out)->Reference.lock();
    out.push_back(r ? r->Name : "-");
    return out;
  };
  CPassVariables::calcVariableReferences(u.TU);
  // p receives the variable a and r is stored into y, so both are linked. q receives the constant
  // 5, which has no variable behind it.
  const std::vector<std::string> expected = {"a", "-", "y"};
  EXPECT_EQ(links(), expected);
  EXPECT_EQ(u.A->ReferencedBy.size(), 1u);
  // Calculating again must give the same links and not enter p a second time in the list of a.
  CPassVariables::calcVariableReferences(u.TU);
  EXPECT_EQ(links(), expected);
  EXPECT_EQ(u.A->ReferencedBy.size(), 1u);
  // The link leads p to the variable whose memory it uses.
  EXPECT_EQ(u.param("p", InOut_In)->getMemVar(), u.A);
}

// --- layout pragmas ---

namespace {

std::shared_ptr<CFuncCallSpecial> pragma(SUnit &u, const std::shared_ptr<CVariable> &v,
                                         const char *name, ESpecialFuncType kind,
                                         std::vector<std::shared_ptr<CExpression>> args) {
  auto c = make_node<CFuncCallSpecial>(u.T.pos(), std::string(name), kind, SideEffects_No);
  // The variable is always parameter 1, so the first value in args is parameter 2 in the error
  // messages.
  c->addParamIn(make_node<CVariableRef>(u.T.pos(), v, UseDef_Pseudo));
  for (auto &a : args)
    c->addParamIn(a);
  u.T.Fn->Body->Statements.push_back(make_node<CExpressionStatement>(u.T.pos(), c, false));
  v->Annotations.push_back(std::static_pointer_cast<CExpression>(c));
  return c;
}

std::shared_ptr<CExpression> row(SUnit &u, std::vector<double> values) {
  std::vector<std::shared_ptr<CExpression>> el;
  for (double d : values)
    el.push_back(make_constdbl(u.T.pos(), d));
  return make_node<CMatrixData>(u.T.pos(), el, dbl());
}

std::vector<std::shared_ptr<CExpression>> consts(SUnit &u, std::vector<double> values) {
  std::vector<std::shared_ptr<CExpression>> out;
  for (double d : values)
    out.push_back(make_constdbl(u.T.pos(), d));
  return out;
}

// Writes each entry as {dimension, parts, border before, border after}, with the dimension counted
// from zero. No entry gives the empty string.
std::string splits(const CVariable &v) {
  std::string s;
  for (auto &e : v.Layout.Split)
    s += "{" + std::to_string(e.Dim) + "," + std::to_string(e.Parts) + "," +
         std::to_string(e.BorderBefore) + "," + std::to_string(e.BorderAfter) + "}";
  return s;
}

} // namespace

TEST(PassVariables, DimensionOrderStoredZeroBasedAndReversed) {
  for (auto &c : std::vector<std::pair<std::vector<double>, std::vector<int32_t>>>{
           {{1, 2}, {1, 0}}, {{2, 1}, {0, 1}}, {{3, 1, 2}, {1, 0, 2}}}) {
    SUnit u;
    auto x = u.var("x");
    // The variable gets as many dimensions as the order has entries, since a different length is
    // an error.
    x->getSize().setConstDimension(CSizeConstVec(c.first.size(), 4));
    pragma(u, x, "zqv_var_dimorder", SpecialFunc_VarDimOrder, {row(u, c.first)});
    CPassVariables::calcVariableDimOrder(u.TU);
    EXPECT_EQ(x->Layout.DimOrder, c.second);
  }
}

TEST(PassVariablesDeathTest, DimensionOrderErrors) {
  auto check = [](std::vector<double> order, int code, const char *text) {
    SUnit u;
    auto x = u.var("x");
    x->getSize().setConstDimension(CSizeConstVec{3, 5});
    pragma(u, x, "zqv_var_dimorder", SpecialFunc_VarDimOrder, {row(u, order)});
    EXPECT_EXIT(CPassVariables::calcVariableDimOrder(u.TU), testing::ExitedWithCode(code), text);
  };
  // For the 3x5 variable the order must name 1 and 2 once each: {1, 1} repeats one, {1, 3} names a
  // dimension that does not exist, and {1, 2, 3} is too long.
  check({1, 1}, 28, "E00028 Error: zqv_var_dimorder function: Invalid parameter 2");
  check({1, 3}, 28, "E00028 Error: zqv_var_dimorder function: Invalid parameter 2");
  check({1, 2, 3}, 28, "E00028");

  SUnit u;
  auto x = u.var("x");
  x->getSize().setConstDimension(CSizeConstVec{3, 5});
  // An order read from a variable cannot be evaluated here and gets its own error, 27, apart from
  // 28 for a constant with wrong contents.
  pragma(u, x, "zqv_var_dimorder", SpecialFunc_VarDimOrder,
         {make_node<CVariableRef>(u.T.pos(), u.var("o"), UseDef_Use)});
  EXPECT_EXIT(CPassVariables::calcVariableDimOrder(u.TU), testing::ExitedWithCode(27),
              "E00027 Error: zqv_var_dimorder function: Expecting parameter 2 to be constant");
}

TEST(PassVariables, SplitEntries) {
  struct SCase {
    const char *Name;
    ESpecialFuncType Kind;
    std::vector<double> Args;
    const char *Expected;
  };
  // The split form has one factor per dimension: {2, 1} splits dimension 0 in two, and the factor
  // 1 makes no entry. The splitdim form names a one-based dimension, then the parts, then the
  // borders. A single border counts for both sides, so {2, 4, 1} gives {1,4,1,1}. One part makes
  // no entry even with a border.
  const std::vector<SCase> cases = {
      {"zqv_var_split", SpecialFunc_VarSplit, {2, 1}, "{0,2,0,0}"},
      {"zqv_var_splitdim", SpecialFunc_VarSplitDim, {2, 4}, "{1,4,0,0}"},
      {"zqv_var_splitdim", SpecialFunc_VarSplitDim, {2, 4, 1}, "{1,4,1,1}"},
      {"zqv_var_splitdim", SpecialFunc_VarSplitDim, {2, 4, 1, 2}, "{1,4,1,2}"},
      {"zqv_var_splitdim", SpecialFunc_VarSplitDim, {2, 1, 1}, ""},
  };
  for (auto &c : cases) {
    SUnit u;
    auto x = u.var("x");
    pragma(u, x, c.Name, c.Kind, consts(u, c.Args));
    CPassVariables::calcVariableSplit(u.TU);
    EXPECT_EQ(splits(*x), c.Expected) << c.Name << " " << c.Args.size();
  }
}

// Split values that would index past the variable or divide by zero are the
// user's error, at the argument that holds them.
TEST(PassVariablesDeathTest, SplitValuesOutOfRange) {
  struct SCase {
    const char *Name;
    ESpecialFuncType Kind;
    std::vector<double> Args;
    const char *Message;
  };
  // For the 4x6 variable, the dimension must be 1 or 2, the parts at least 1 and the borders not
  // negative. Parameter numbers include the variable: in {2, 1, 3} the third factor is parameter
  // 4, and it would split a third dimension that x does not have.
  const std::vector<SCase> cases = {
      {"zqv_var_splitdim", SpecialFunc_VarSplitDim, {3, 2}, "function: Invalid parameter 2"},
      {"zqv_var_splitdim", SpecialFunc_VarSplitDim, {0, 2}, "function: Invalid parameter 2"},
      {"zqv_var_splitdim", SpecialFunc_VarSplitDim, {200, 2}, "function: Invalid parameter 2"},
      {"zqv_var_splitdim", SpecialFunc_VarSplitDim, {1, 0}, "function: Invalid parameter 3"},
      {"zqv_var_splitdim", SpecialFunc_VarSplitDim, {1, -4}, "function: Invalid parameter 3"},
      {"zqv_var_splitdim", SpecialFunc_VarSplitDim, {1, 2, -1}, "function: Invalid parameter 4"},
      {"zqv_var_splitdim", SpecialFunc_VarSplitDim, {1, 2, 0, -1}, "function: Invalid parameter 5"},
      {"zqv_var_split", SpecialFunc_VarSplit, {2, 0}, "function: Invalid parameter 3"},
      {"zqv_var_split", SpecialFunc_VarSplit, {2, 1, 3}, "function: Invalid parameter 4"},
  };
  for (auto &c : cases) {
    SUnit u;
    auto x = u.var("x");
    // The size is set here because a dimension can only be found too large against a known count.
    x->getSize().setConstDimension(CSizeConstVec{4, 6});
    pragma(u, x, c.Name, c.Kind, consts(u, c.Args));
    EXPECT_EXIT(CPassVariables::calcVariableSplit(u.TU), testing::ExitedWithCode(28),
                std::string("E00028 Error: ") + c.Name + " " + c.Message)
        << c.Name << " " << c.Args.size();
  }
  // A factor of 1 beyond the variable's dimensions splits nothing.
  SUnit u;
  auto x = u.var("x");
  x->getSize().setConstDimension(CSizeConstVec{4, 6});
  pragma(u, x, "zqv_var_split", SpecialFunc_VarSplit, consts(u, {2, 1, 1}));
  CPassVariables::calcVariableSplit(u.TU);
  EXPECT_EQ(splits(*x), "{0,2,0,0}");
}

TEST(PassVariables, SplitPragmaWinsAndReachesReferencingVariables) {
  SCallUnit u;
  // The links must exist before the splits are calculated, or p would not receive the layout of a.
  CPassVariables::calcVariableReferences(u.TU);
  pragma(u, u.A, "zqv_var_splitdim", SpecialFunc_VarSplitDim, consts(u, {1, 8}));
  pragma(u, u.A, "zqv_var_split", SpecialFunc_VarSplit, consts(u, {3, 2}));
  CPassVariables::calcVariableSplit(u.TU);
  EXPECT_EQ(splits(*u.A), "{0,3,0,0}{1,2,0,0}");
  // g's parameter p shares a's storage and has no pragma of its own.
  EXPECT_EQ(splits(*u.param("p", InOut_In)), "{0,3,0,0}{1,2,0,0}");
  // q was passed a constant and has no link, so it stays without a split.
  EXPECT_EQ(splits(*u.param("q", InOut_In)), "");
}

TEST(PassVariables, StructAndHandleTypesMergeWithoutTheirIds) {
  for (auto kind : {CDataType::DataType_Struct, CDataType::DataType_FunctionHandle}) {
    CDataType acc, dt;
    // The ids 1 and 2 differ, which must not count as different data types. The merged type has id
    // -1, which leaves the number open until one is given per storage.
    acc.set(kind, 1, false, false, -1);
    dt.set(kind, 2, false, false, -1);
    CPassVariables::mergeVarDataType(acc, dt, nullptr, nullptr);
    EXPECT_EQ(acc, CDataType().set(kind, -1, false, false, -1));
  }
}

TEST(PassVariables, CallStackOrder) {
  auto at = [](uint64_t line) {
    return CPos(std::make_shared<std::string>("a.m"), SLineCol(line, 1), SLineCol(line, 5));
  };
  SCallStack outer, deeper, later, empty;
  outer.Stack = {at(5)};
  deeper.Stack = {at(5), at(2)};
  later.Stack = {at(10)};
  EXPECT_TRUE(deeper < outer); // goes further into the call made at line 5
  EXPECT_FALSE(outer < deeper);
  EXPECT_TRUE(deeper < later);
  EXPECT_TRUE(outer < empty);
  EXPECT_FALSE(empty < outer);
  EXPECT_FALSE(outer < outer);
}

TEST(PassVariables, PositionOrders) {
  auto file = [](const char *n) { return std::make_shared<std::string>(n); };
  struct SCase {
    CPos A, B;
    bool Less;
  } cases[] = {
      // line, then the sub-line index, then the column
      {CPos(file("a.m"), SLineCol(1, 9), SLineCol()), CPos(file("a.m"), SLineCol(2, 1), SLineCol()),
       true},
      {CPos(file("a.m"), SLineCol(2, -1, 5), SLineCol()),
       CPos(file("a.m"), SLineCol(2, 0, 1), SLineCol()), true},
      {CPos(file("a.m"), SLineCol(2, 3), SLineCol()), CPos(file("a.m"), SLineCol(2, 4), SLineCol()),
       true},
      // the file first; a missing name is the empty one
      {CPos(file("b.m"), SLineCol(1, 1), SLineCol()), CPos(file("a.m"), SLineCol(9, 1), SLineCol()),
       false},
      {CPos(nullptr, SLineCol(9, 1), SLineCol()), CPos(file("a.m"), SLineCol(1, 1), SLineCol()),
       true},
      // equal begins: the end decides; equal positions are not less
      {CPos(file("a.m"), SLineCol(1, 1), SLineCol(1, 3)),
       CPos(file("a.m"), SLineCol(1, 1), SLineCol(1, 4)), true},
      {CPos(file("a.m"), SLineCol(1, 1), SLineCol(1, 3)),
       CPos(file("a.m"), SLineCol(1, 1), SLineCol(1, 3)), false},
  };
  // Each pair is compared as bare positions and again as stacks with one entry, so both orders
  // must give the same answer.
  for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
    SCallStack a, b;
    a.Stack = {cases[k].A};
    b.Stack = {cases[k].B};
    EXPECT_EQ(cases[k].A < cases[k].B, cases[k].Less) << k;
    EXPECT_EQ(a < b, cases[k].Less) << k;
  }
  // The same order holds without a file. With three arguments the middle one is the sub-line
  // index: (2, -1, 5) comes before (2, 0, 1) because -1 is less than 0, although its column is
  // larger.
  struct SLineCase {
    SLineCol A, B;
    bool Less;
  } lines[] = {
      {SLineCol(1, 9), SLineCol(2, 1), true},        {SLineCol(2, -1, 5), SLineCol(2, 0, 1), true},
      {SLineCol(2, 3), SLineCol(2, 4), true},        {SLineCol(2, 4), SLineCol(2, 3), false},
      {SLineCol(3, 1, 1), SLineCol(3, 1, 1), false},
  };
  for (size_t k = 0; k < sizeof lines / sizeof lines[0]; ++k)
    EXPECT_EQ(lines[k].A < lines[k].B, lines[k].Less) << k;
}

namespace {

CDataType structType(int32_t id) {
  return CDataType().set(CDataType::DataType_Struct, id, false, false, -1);
}

} // namespace

// Storage shared through a reference gives one struct type; types without a
// pragma are named by their id.
TEST(PassVariables, StructIdsPerStorageAndDefaultNames) {
  SOptions o;
  auto tu = make_node<CTranslationUnit>(o);
  CTree t;
  tu->InstFunc->insertFunc(t.Fn);
  auto p = t.var("p"), q = t.var("q"), r = t.var("r");
  for (auto &v : {p, q, r})
    v->getDT() = structType(-1);
  // The link is set by hand here, so the test does not depend on the step that calculates
  // references.
  q->Reference = p;
  CPassVariables pass(nullptr);
  pass.createStructVariableTypes(tu);
  // p and q share one storage and get one id, r gets its own, so three variables give two struct
  // entries.
  EXPECT_EQ(p->getDT().getStructId(), q->getDT().getStructId());
  EXPECT_NE(p->getDT().getStructId(), r->getDT().getStructId());
  ASSERT_EQ(tu->StructInfo.size(), 2u);
  EXPECT_EQ(tu->StructInfo[0].OutputFile, "<default>");
  // Names are given after the types exist, since the default name is made from the id: id 0 gives
  // struct_0_t.
  pass.calcStructTypeName(tu);
  EXPECT_EQ(tu->StructInfo[0].TypeName, "struct_0_t");
  EXPECT_EQ(tu->StructInfo[1].TypeName, "struct_1_t");
}

// Fields are numbered by their first use, not by name; a field that only a
// literal stored into the struct names is created at the literal.
TEST(PassVariables, FieldsByFirstUseAndFromLiterals) {
  SOptions o;
  auto tu = make_node<CTranslationUnit>(o);
  CTree t;
  tu->InstFunc->insertFunc(t.Fn);
  auto s = t.var("s"), y = t.var("y");
  s->getDT() = structType(-1);
  // a is created before b and also comes first by name. If b still gets the lower index, only the
  // first use can have decided it.
  auto a = s->getSubElementCreate("a", CPos()), b = s->getSubElementCreate("b", CPos());
  auto fieldRead = [&](const std::shared_ptr<CVariable> &f, const char *name) {
    auto whole = t.use(s);
    whole->getDT() = structType(3);
    auto sa = make_node<CStructAccess>(t.pos(), whole, t.use(f), std::string(name));
    return t.assign(name, y, sa);
  };
  // b is read first, a later.
  t.body({fieldRead(b, "b"), fieldRead(a, "a")});
  auto lit = make_node<CStructData>(t.pos());
  // No access in the tree reads c; the literal is the only place that names it.
  lit->Data.set("c", make_constdbl(lit->Pos, 1));
  lit->getDT() = structType(7);
  auto def = make_node<CVariableRef>(t.pos(), s, UseDef_Def);
  def->getDT() = structType(7);
  t.body({make_assignstatement(lit->Pos, def, lit, false)});

  CPassVariables pass(nullptr);
  // The accesses and literals are collected first; the fields of s are then worked out from what
  // was found.
  pass.collectStructInfo(tu);
  // True reports that something changed, here at least the new field c.
  EXPECT_TRUE(pass.calcVariableSubElements(s));
  auto c = s->getSubElement("c");
  ASSERT_TRUE(c);
  // Since c has no earlier mention, it takes the position of the literal, and its index follows
  // those of b and a.
  EXPECT_EQ(c->Pos.Begin, lit->Pos.Begin);
  EXPECT_LT(b->SubElementIndex, a->SubElementIndex);
  EXPECT_LT(a->SubElementIndex, c->SubElementIndex);
  // A second round finds nothing new.
  EXPECT_FALSE(pass.calcVariableSubElements(s));
}
