// C simplification after loop generation: unused variables go, every array
// dimension of extent 1 disappears, and statements nobody needs go until
// nothing changes; restrict marks parameters of storage of their own.
#include <gtest/gtest.h>

#include <filesystem>

#include "CodeGen/Analysis/PassCSimplify.h"
#include "CodeGen/Analysis/Visitor_CSimplify_Restrict.h"
#include "CodeGen/Analysis/Visitor_CSimplify_Stmts.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;
namespace fs = std::filesystem;

namespace {

// Builds small syntax trees by hand, lets the C simplification run over them and compares what is
// left with what C code needs. SUnit owns one translation unit whose entry function G receives the
// variables and statements of most tests. A test must finish its tree before the run, since the
// result is read straight after it. The tests hold shared pointers to nodes they made, so they can
// inspect those nodes afterwards, while removal is checked through the name tables and statement
// lists. Two tests also go round the full pass and call the restrict visitor or the list-to-string
// conversion directly.
const CDataType D = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);

// Opt comes first among the members, so it is destroyed last, after the context and the unit that
// were built from it.
struct SUnit {
  SOptions Opt;
  std::unique_ptr<CCompileContext> Ctx;
  std::shared_ptr<CTranslationUnit> TU;
  std::shared_ptr<CFunction> G;

  SUnit() {
    // The data directory is a sibling of the test directory: a/tests gives a/data. A trailing
    // slash in the macro would change that, because the parent path of a/tests/ is a/tests.
    Ctx = std::make_unique<CCompileContext>(Opt,
                                            fs::path(ZQV_TEST_SOURCE_DIR).parent_path() / "data");
    TU = make_node<CTranslationUnit>(Opt);
    // The entry function: kept although nobody calls it.
    G = function("");
  }
  // Registers the function with the unit, so findFunc can tell later whether it survived. A
  // function other than the entry needs a call to stay, as the "lonely" case shows.
  std::shared_ptr<CFunction> function(const std::string &name) {
    auto f = make_node<CFunction>(CPos());
    f->Name = name;
    f->OrigName = name;
    TU->InstFunc->insertFunc(f);
    return f;
  }
  // An empty dims list gives a variable that is scalar from the start, while {1, 1} gives one that
  // the pass itself has to reduce to a scalar.
  static std::shared_ptr<CVariable> var(const std::shared_ptr<CFunction> &f,
                                        const std::string &name, CSizeConstVec dims) {
    auto v = f->Body->Variables->insert(CPos(), name);
    v->getDT() = D;
    v->Fixed = true;
    v->Scalar = true;
    v->getSize().setConstDimension(dims);
    return v;
  }
  // Each call makes a new node, so that two places in the tree do not share one. The reference
  // gets scalar size whatever the extents of v are, even where it stands for a whole array.
  static std::shared_ptr<CVariableRef> ref(const std::shared_ptr<CVariable> &v, EUseDef ud) {
    auto r = make_node<CVariableRef>(CPos(), v, ud, CVariableRef::Element_Scalar);
    r->getSize().setType(CSize::SizeType_Scalar);
    return r;
  }
  static std::shared_ptr<CExpression> idx(int64_t i) {
    return make_const(CPos(), i, CDataType().setSizeType());
  }
  static std::shared_ptr<CArrayAccess> read(const std::shared_ptr<CVariable> &v,
                                            std::vector<std::shared_ptr<CExpression>> at) {
    return make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_CArrayAccess, ref(v, UseDef_Use),
                                   at);
  }
  // The target holds two references to v, one that uses it and one that defines it. An element
  // store therefore puts a use of v into the tree, which a whole store through ref(v, UseDef_Def)
  // does not; the tests on unused and unread variables depend on this difference.
  static std::shared_ptr<CArrayAccessLValue> write(const std::shared_ptr<CVariable> &v,
                                                   std::vector<std::shared_ptr<CExpression>> at) {
    return make_node<CArrayAccessLValue>(CPos(), CArrayAccessBase::Type_CArrayAccess,
                                         ref(v, UseDef_Use), ref(v, UseDef_Def), at);
  }
  // Appends to the body of f, so the order of the calls is the order of the program. The returned
  // statement stays valid for the test even if the pass takes it out of the body.
  std::shared_ptr<CAssignStatement> assign(const std::shared_ptr<CFunction> &f,
                                           std::shared_ptr<CExpression> l,
                                           std::shared_ptr<CExpression> r) {
    auto s = make_assignstatement(CPos(), l, r, false);
    f->Body->Statements.push_back(s);
    return s;
  }
  // Mode 0 is the one that simplifies here; the test with mode 3 expects an unchanged unit.
  void run() { CPassCSimplify(*Ctx, 0).start(TU); }
};

// Lists nest for more than one dimension, with the last dimension outermost: extents {3, 1} need
// an outer list of one entry that holds an inner list of three.
std::shared_ptr<CCVarInit> list(std::vector<std::shared_ptr<CExpression>> e) {
  return make_node<CCVarInit>(CPos(), e, D);
}

} // namespace

TEST(CSimplify, SingletonDimensionsLeaveVariablesInitialisersAndAccesses) {
  SUnit u;
  auto a = SUnit::var(u.G, "a", {1, 1});
  a->Init = list({list({make_const(CPos(), 5.0, D)})});
  auto b = SUnit::var(u.G, "b", {3, 1});
  b->Init = list(
      {list({make_const(CPos(), 1.0, D), make_const(CPos(), 2.0, D), make_const(CPos(), 3.0, D)})});
  // Has no dimension of extent 1, so it shows that real extents and their indices are left alone.
  auto m = SUnit::var(u.G, "m", {2, 3});
  // b(3) = a(1); m(2, 3) = b(2), as zero-based indices by dimension
  auto s1 = u.assign(u.G, SUnit::write(b, {SUnit::idx(2), SUnit::idx(0)}),
                     SUnit::read(a, {SUnit::idx(0), SUnit::idx(0)}));
  auto s2 = u.assign(u.G, SUnit::write(m, {SUnit::idx(1), SUnit::idx(2)}),
                     SUnit::read(b, {SUnit::idx(1), SUnit::idx(0)}));
  u.run();

  // a is a scalar with the plain initialiser 5; b keeps its one real extent.
  EXPECT_TRUE(a->getSize().getConstDimension().empty());
  auto aInit = std::dynamic_pointer_cast<CConstantReal>(a->Init.ptr());
  ASSERT_TRUE(aInit);
  EXPECT_EQ(aInit->getDouble(), 5.0);
  EXPECT_EQ(b->getSize().getConstDimension(), (CSizeConstVec{3}));
  auto bInit = std::dynamic_pointer_cast<CCVarInit>(b->Init.ptr());
  ASSERT_TRUE(bInit);
  // Three entries mean that the outer list of one entry went and the inner one took its place. The
  // next check makes sure that the entries are numbers and not lists again.
  ASSERT_EQ(bInit->Initializers.size(), 3u);
  EXPECT_TRUE(std::dynamic_pointer_cast<CConstantReal>(bInit->Initializers[0].ptr()));
  EXPECT_EQ(m->getSize().getConstDimension(), (CSizeConstVec{2, 3}));

  // The read of a is the plain reference; the accesses of b keep the index
  // of its extent-3 dimension only; m is untouched.
  auto r1 = std::dynamic_pointer_cast<CVariableRef>(s1->Exp->Right.ptr());
  ASSERT_TRUE(r1);
  EXPECT_EQ(r1->getVar(), a);
  auto l1 = std::dynamic_pointer_cast<CArrayAccessLValue>(s1->Exp->Left.ptr());
  ASSERT_TRUE(l1);
  ASSERT_EQ(l1->Access.size(), 1u);
  // The access was built as {2, 0}. A remaining 2 proves that the index of the extent-1 dimension
  // was dropped; a 0 would mean that the wrong one went.
  EXPECT_EQ(std::dynamic_pointer_cast<CConstantReal>(l1->Access[0].ptr())->getInt64(), 2);
  auto r2 = std::dynamic_pointer_cast<CArrayAccess>(s2->Exp->Right.ptr());
  ASSERT_TRUE(r2);
  ASSERT_EQ(r2->Access.size(), 1u);
  EXPECT_EQ(std::dynamic_pointer_cast<CConstantReal>(r2->Access[0].ptr())->getInt64(), 1);
  auto l2 = std::dynamic_pointer_cast<CArrayAccessLValue>(s2->Exp->Left.ptr());
  ASSERT_TRUE(l2);
  EXPECT_EQ(l2->Access.size(), 2u);
}

// An element target carries both a use and a definition of a. The reference that replaces it has
// to be the defining one, or the store would look like a read of a.
TEST(CSimplify, AOneByOneTargetBecomesItsReference) {
  SUnit u;
  auto a = SUnit::var(u.G, "a", {1, 1});
  auto s =
      u.assign(u.G, SUnit::write(a, {SUnit::idx(0), SUnit::idx(0)}), make_const(CPos(), 3.0, D));
  u.run();
  auto l = std::dynamic_pointer_cast<CVariableRef>(s->Exp->Left.ptr());
  ASSERT_TRUE(l);
  EXPECT_EQ(l->getVar(), a);
  EXPECT_EQ(l->getUseDef(), UseDef_Def);
}

TEST(CSimplify, UnusedAndPseudoOnlyVariablesAreRemoved) {
  SUnit u;
  auto used = SUnit::var(u.G, "used", {2});
  auto unused = SUnit::var(u.G, "unused", {2});
  auto pseudo = SUnit::var(u.G, "pseudo", {2});
  auto holder = SUnit::var(u.G, "holder", {});
  // The sole reference to "pseudo" neither reads nor writes it, so it must not keep the variable.
  // Nothing refers to "holder", so it goes together with its initialiser.
  holder->Init = SUnit::ref(pseudo, UseDef_Pseudo);
  u.assign(u.G, SUnit::write(used, {SUnit::idx(1)}), make_const(CPos(), 1.0, D));
  u.run();
  // Asks the table by name, because the local pointers keep the nodes alive and so say nothing
  // about removal. "used" is stored to by element and not read elsewhere, yet it stays.
  auto &vars = *u.G->Body->Variables;
  EXPECT_TRUE(vars.find("used"));
  EXPECT_FALSE(vars.find("unused"));
  EXPECT_FALSE(vars.find("pseudo"));
  EXPECT_FALSE(vars.find("holder"));
}

TEST(CSimplify, ScalarOutputsGoThroughAPointerAndScalarInputsByValue) {
  SUnit u;
  auto f = u.function("f");
  auto x = SUnit::var(f, "x", {1, 1});
  auto r = SUnit::var(f, "r", {1, 1});
  f->addParam(CPos(), x, InOut_In);
  f->addParam(CPos(), r, InOut_Out);
  u.assign(f, SUnit::write(r, {SUnit::idx(0), SUnit::idx(0)}),
           SUnit::read(x, {SUnit::idx(0), SUnit::idx(0)}));
  auto gx = SUnit::var(u.G, "gx", {1, 1});
  auto gr = SUnit::var(u.G, "gr", {1, 1});
  auto call = make_node<CFuncCallUser>(CPos(), f->Name);
  call->setFunction(f);
  auto in = SUnit::ref(gx, UseDef_Use);
  auto out = SUnit::ref(gr, UseDef_Def);
  // Both arguments start out as pointers. The pass has to clear the flag for the input, which
  // becomes a value, and keep it for the output, which the callee writes through.
  in->Ptr = true;
  out->Ptr = true;
  call->addParamIn(in);
  call->addParamOut(out);
  // Comes after f has its parameters and the call has its function and both arguments, so the two
  // sides are complete.
  f->connectParam();
  u.G->Body->Statements.push_back(make_node<CExpressionStatement>(CPos(), call, false));
  u.run();

  EXPECT_TRUE(r->Ptr);
  EXPECT_FALSE(x->Ptr);
  EXPECT_FALSE(in->Ptr);
  EXPECT_TRUE(out->Ptr);
}

// The tree offers something for each kind of change: extents of 1, a variable without references
// and a store that nobody reads. Each of the three checks would fail if one of them were
// simplified.
TEST(CSimplify, AnUnknownModeLeavesTheUnitAlone) {
  SUnit u;
  auto a = SUnit::var(u.G, "a", {1, 1});
  auto unused = SUnit::var(u.G, "unused", {2});
  u.assign(u.G, SUnit::write(a, {SUnit::idx(0), SUnit::idx(0)}), make_const(CPos(), 3.0, D));
  CPassCSimplify(*u.Ctx, 3).start(u.TU);
  EXPECT_EQ(a->getSize().getConstDimension(), (CSizeConstVec{1, 1}));
  EXPECT_TRUE(u.G->Body->Variables->find("unused"));
  EXPECT_EQ(u.G->Body->Statements.size(), 1u);
}

TEST(CSimplify, KillsOfRemovedUnreadAndScalarVariablesGo) {
  SUnit u;
  auto read = SUnit::var(u.G, "read", {3});
  auto unread = SUnit::var(u.G, "unread", {3});
  auto scalar = SUnit::var(u.G, "scalar", {1, 1});
  // Has no reference but its kill, and that one is a pseudo reference. The variable is removed, so
  // its kill must go too.
  auto gone = SUnit::var(u.G, "gone", {3});
  auto target = SUnit::var(u.G, "target", {3});
  // Its stores stay, and with them the reads that keep "read" alive.
  target->bGlobal = true;
  for (auto &v : {read, unread, scalar, gone})
    u.G->Body->Statements.push_back(
        make_node<CVarKillStatement>(CPos(), SUnit::ref(v, UseDef_Pseudo)));
  u.assign(u.G, SUnit::write(read, {SUnit::idx(0)}), make_const(CPos(), 1.0, D));
  // Written as a whole only: no reading reference.
  u.assign(u.G, SUnit::ref(unread, UseDef_Def), make_const(CPos(), 1.0, D));
  u.assign(u.G, SUnit::write(scalar, {SUnit::idx(0), SUnit::idx(0)}), make_const(CPos(), 1.0, D));
  u.assign(u.G, SUnit::write(target, {SUnit::idx(0)}), SUnit::read(read, {SUnit::idx(1)}));
  // Reads "scalar" into a global, so its kill goes because the variable ends up scalar and not
  // because it is unread.
  u.assign(u.G, SUnit::write(target, {SUnit::idx(1)}),
           SUnit::read(scalar, {SUnit::idx(0), SUnit::idx(0)}));
  u.run();
  std::vector<std::string> kept;
  for (auto &s : u.G->Body->Statements)
    if (auto *k = dyn_cast<CVarKillStatement>(s.get()))
      kept.push_back(k->Vref->getVar() ? k->Vref->getVar()->Name : "?");
  EXPECT_EQ(kept, std::vector<std::string>{"read"});
}

namespace {

// A call of a function that has effects, such as output.
std::shared_ptr<CFuncCallUser> effectCall(SUnit &u) {
  // Looks the function up first, so that repeated calls in one unit share a single "effect".
  auto f = u.TU->InstFunc->findFunc("effect");
  if (!f) {
    f = u.function("effect");
    f->SideEffects = SideEffects_Yes;
  }
  auto call = make_node<CFuncCallUser>(CPos(), f->Name);
  call->setFunction(f);
  // The call node has a flag of its own, set here besides the one of the function.
  call->SideEffects = SideEffects_Yes;
  return call;
}

std::vector<std::string> statementClasses(const CBlockBase &b) {
  std::vector<std::string> out;
  for (auto &s : b.Statements)
    out.push_back(s->getClassName());
  return out;
}

} // namespace

TEST(CSimplifyStmts, DeadStoresAndSelfAssignmentsGoAndEffectsStay) {
  SUnit u;
  auto x = SUnit::var(u.G, "x", {});
  auto dead = SUnit::var(u.G, "dead", {});
  auto sink = SUnit::var(u.G, "sink", {});
  auto out = SUnit::var(u.G, "out", {});
  out->bGlobal = true;
  // x = x; dead = 4; sink = effect(); out = x
  u.assign(u.G, SUnit::ref(x, UseDef_Def), SUnit::ref(x, UseDef_Use));
  u.assign(u.G, SUnit::ref(dead, UseDef_Def), make_const(CPos(), 4.0, D));
  auto call = effectCall(u);
  u.assign(u.G, SUnit::ref(sink, UseDef_Def), call);
  auto keep = u.assign(u.G, SUnit::ref(out, UseDef_Def), SUnit::ref(x, UseDef_Use));
  u.run();

  // The empty statements at the front went; the call stands alone; the
  // store to the global stays.
  auto &stmts = u.G->Body->Statements;
  ASSERT_EQ(stmts.size(), 2u);
  auto es = dyn_cast<CExpressionStatement>(stmts.front().get());
  ASSERT_TRUE(es);
  // Compares addresses: the new statement holds the very call node that was assigned to sink, not
  // a copy.
  EXPECT_EQ(es->Exp.get(), call.get());
  EXPECT_EQ(stmts.back().get(), keep.get());
  EXPECT_TRUE(u.TU->InstFunc->findFunc("effect"));
}

TEST(CSimplifyStmts, KillsOfScalarsAndEmptyBlocksAndUncalledFunctionsGo) {
  SUnit u;
  auto sc = SUnit::var(u.G, "sc", {});
  auto out = SUnit::var(u.G, "out", {});
  out->bGlobal = true;
  u.G->Body->Statements.push_back(
      make_node<CVarKillStatement>(CPos(), SUnit::ref(sc, UseDef_Pseudo)));
  u.assign(u.G, SUnit::ref(sc, UseDef_Def), make_const(CPos(), 1.0, D));
  // The store to a global reads sc, which keeps both assignments. Just the kill in front of them
  // is to go.
  u.assign(u.G, SUnit::ref(out, UseDef_Def), SUnit::ref(sc, UseDef_Use));
  auto inner = make_node<CBlock>(CPos());
  inner->Statements.push_back(make_node<CEmptyStatement>(CPos(), 0));
  inner->Statements.push_back(make_node<CEmptyStatement>(CPos(), 0));
  u.G->Body->Statements.push_back(inner);
  auto lonely = u.function("lonely");
  u.assign(lonely, SUnit::ref(SUnit::var(lonely, "v", {}), UseDef_Def), make_const(CPos(), 1.0, D));
  u.run();

  EXPECT_EQ(statementClasses(*u.G->Body),
            (std::vector<std::string>{"AssignStatement", "AssignStatement", "Block"}));
  // The two empty statements are gone, but the block that held them is still listed in the body
  // above.
  EXPECT_TRUE(inner->Statements.empty());
  EXPECT_FALSE(u.TU->InstFunc->findFunc("lonely"));
  EXPECT_TRUE(u.TU->InstFunc->getDefault());
}

TEST(CSimplifyStmts, ZeroEndedCharacterListsBecomeStrings) {
  const CDataType ch = CDataType().set(CDataType::DataType_Char, 8, false, false, -1);
  auto chars = [&](bool zero) {
    std::vector<std::shared_ptr<CExpression>> e{make_node<CConstantChar>('a'),
                                                make_node<CConstantChar>('b')};
    if (zero)
      e.push_back(make_const(CPos(), int64_t(0), ch));
    return make_node<CCVarInit>(CPos(), e, ch);
  };
  // The closing zero ends the string and is not part of its text: 'a', 'b', 0 gives "ab". A list
  // that does not qualify gives null, as the next checks expect.
  auto str = dyn_pointer_cast<CString>(CVisitor_CSimplify_Stmts::VarInit2String(*chars(true)));
  ASSERT_TRUE(str);
  EXPECT_EQ(str->Text, "ab");
  EXPECT_FALSE(CVisitor_CSimplify_Stmts::VarInit2String(*chars(false)));
  // A lone zero is no string of characters.
  auto zero = make_node<CCVarInit>(
      CPos(), std::vector<std::shared_ptr<CExpression>>{make_const(CPos(), int64_t(0), ch)}, ch);
  EXPECT_FALSE(CVisitor_CSimplify_Stmts::VarInit2String(*zero));

  // In a variable's initialiser the run replaces the list.
  SUnit u;
  auto text = SUnit::var(u.G, "text", {3});
  text->Init = chars(true);
  auto out = SUnit::var(u.G, "out", {});
  out->bGlobal = true;
  // Reading text into a global keeps the variable, and with it the initialiser to be checked.
  u.assign(u.G, SUnit::ref(out, UseDef_Def), SUnit::read(text, {SUnit::idx(0)}));
  u.run();
  auto init = dyn_pointer_cast<CString>(text->Init.ptr());
  ASSERT_TRUE(init);
  EXPECT_EQ(init->Text, "ab");
}

TEST(CSimplifyRestrict, ParametersSharingStorageGetNone) {
  SUnit u;
  auto f = u.function("f");
  auto a = SUnit::var(f, "a", {3});
  auto b = SUnit::var(f, "b", {3});
  auto c = SUnit::var(f, "c", {3});
  auto y = SUnit::var(f, "y", {3});
  // b is a view of a's storage.
  b->Reference = a;
  for (auto &v : {a, b, c})
    f->addParam(CPos(), v, InOut_In);
  f->addParam(CPos(), y, InOut_Out);
  // Runs the visitor alone: nobody calls f and its body has no statements, so the full pass would
  // remove it as an uncalled function.
  CVisitor_CSimplify_Restrict restrict;
  std::shared_ptr<CNode> root = u.TU;
  restrict.visit_any(root, "");
  // The link is set on b alone, yet a loses the mark as well, since restrict on either would deny
  // the sharing.
  EXPECT_FALSE(a->Restrict);
  EXPECT_FALSE(b->Restrict);
  EXPECT_TRUE(c->Restrict);
  EXPECT_TRUE(y->Restrict);
}

TEST(CSimplify, AStructElementOnlyIgnoredStatementsUseGoes) {
  SUnit u;
  auto st = SUnit::var(u.G, "st", {});
  auto used = st->getSubElementCreate("used", CPos());
  auto ignored = st->getSubElementCreate("ignored", CPos());
  for (auto &e : {used, ignored})
    e->Format = MatrixAST::clone(st->Format);
  auto out = SUnit::var(u.G, "out", {});
  out->bGlobal = true;
  u.assign(u.G, SUnit::ref(out, UseDef_Def), SUnit::ref(used, UseDef_Use));
  auto skipped = u.assign(u.G, SUnit::ref(out, UseDef_Def), SUnit::ref(ignored, UseDef_Use));
  // The reference stays in the tree, but a read in an ignored statement does not count as a use,
  // so the element goes.
  skipped->Ignore = true;
  u.run();
  EXPECT_TRUE(st->getSubElement("used"));
  EXPECT_FALSE(st->getSubElement("ignored"));
}
