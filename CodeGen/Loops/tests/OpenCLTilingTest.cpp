// Tiling of OpenCL kernels on hand-built nests: the variables a tile gives
// one element per position, the tile loops around each statement, their
// place inside inner loops, the unrolled copies and their end tests.
#include <gtest/gtest.h>

#include <sstream>

#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/Loops/tests/OpenCLTestMarks.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Loops/PassOpenCL.h"
#include "CodeGen/Loops/Visitor_OpenCLTiling.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
using flowtest::CTree;

namespace {

// One-deep nests, as loop generation makes them from a for statement:
// for (j = 0; j < n; j++) body, over vectors of 6 elements.
struct SNest {
  SOptions Options;
  std::shared_ptr<CTranslationUnit> TU = make_node<CTranslationUnit>(Options);
  CTree T;
  std::shared_ptr<CVariable> A, B, S, J;
  SNest() {
    T.Fn->Name = "";
    TU->InstFunc->insertFunc(T.Fn);
    A = vec("A");
    B = vec("B");
    S = T.var("s");
    J = index("j");
  }
  std::shared_ptr<CVariable> vec(const std::string &name) {
    return fixedMatrix(T, name, CSizeConstVec{6});
  }
  std::shared_ptr<CVariable> index(const std::string &name) { return sizeIndex(T, name); }
  std::shared_ptr<CExpression> size(int64_t n) { return make_constsize(T.pos(), n); }
  std::shared_ptr<CVariableRef> ref(const std::shared_ptr<CVariable> &v, EUseDef ud) {
    auto r = make_node<CVariableRef>(T.pos(), v, ud, CVariableRef::Element_Scalar);
    r->getSize().setType(CSize::SizeType_Scalar);
    return r;
  }
  // v[index], read or written.
  std::shared_ptr<CExpression> at(const std::shared_ptr<CVariable> &v,
                                  std::shared_ptr<CExpression> index) {
    return make_node<CArrayAccess>(T.pos(), CArrayAccessBase::Type_CArrayAccess, ref(v, UseDef_Use),
                                   std::vector<std::shared_ptr<CExpression>>{index});
  }
  std::shared_ptr<CStatement> set(const std::shared_ptr<CVariable> &v,
                                  std::shared_ptr<CExpression> index,
                                  std::shared_ptr<CExpression> e) {
    auto lv = make_node<CArrayAccessLValue>(T.pos(), CArrayAccessBase::Type_CArrayAccess,
                                            ref(v, UseDef_Use), ref(v, UseDef_Def),
                                            std::vector<std::shared_ptr<CExpression>>{index});
    return make_assignstatement(T.pos(), lv, e, false);
  }
  std::shared_ptr<CStatement> set(const std::shared_ptr<CVariable> &v,
                                  std::shared_ptr<CExpression> e) {
    return make_assignstatement(T.pos(), ref(v, UseDef_Def), e, false);
  }
  std::shared_ptr<CExpression> add(std::shared_ptr<CExpression> a, std::shared_ptr<CExpression> b) {
    return MatrixOperators::COpScalarBinary::makeop_scalar_binary(T.pos(), ScalarOperators::Add, a,
                                                                  b, Language_Unknown);
  }
  std::shared_ptr<CExpression> j() { return ref(J, UseDef_Use); }
  std::shared_ptr<CCRangeLoop> loop(const std::shared_ptr<CVariable> &v, int64_t end,
                                    std::initializer_list<std::shared_ptr<CStatement>> body) {
    return T.rangeLoop(v->Name, v, size(0), size(end), body);
  }
  // The nest over j, marked and tiled by `tile`, then the given host
  // statements, which read A.
  std::shared_ptr<CCRangeLoop> nest(int64_t count, int tile,
                                    std::initializer_list<std::shared_ptr<CStatement>> body) {
    auto l = loop(J, count, body);
    mark(l, SpecialFunc_OpenCL, {});
    mark(l, SpecialFunc_OpenCLRegisterTiling, {tile});
    T.Fn->Body->Statements.push_back(l);
    T.body({set(S, at(A, size(0)))});
    return l;
  }
  void mark(const std::shared_ptr<CStatement> &s, ESpecialFuncType kind,
            const std::vector<int> &args) {
    markStatement(T, s, kind, args);
  }
  std::shared_ptr<CFunction> run() {
    CPassOpenCL().start(TU);
    for (auto &f : TU->InstFunc->Function)
      if (f->Name == "main_cl0")
        return f.ptr();
    return nullptr;
  }
  std::string runCall() const {
    CVisitor_List<CFuncCallLibrary> calls(T.Fn.get(), Recursion_All);
    for (auto &c : calls.List)
      if (c->Name == "ZQV_OpenCL_RunKernel")
        return text(c->ParamIn[1]->Exp.get());
    return "none";
  }

  // Compact text: operators by name, accesses as v[i], the work-item index
  // as id0; statements end in ";", nested blocks are spelt out inline.
  static std::string text(const CNode *n) {
    std::ostringstream out;
    print(out, n);
    return out.str();
  }
  static void print(std::ostream &out, const CNode *n) {
    if (!n)
      return;
    auto *node = const_cast<CNode *>(n);
    if (auto *r = dyn_cast<CVariableRef>(node)) {
      out << r->getVar()->Name;
    } else if (auto *c = dyn_cast<CConstantReal>(node)) {
      out << c->getInt64();
    } else if (auto *a = dyn_cast<CArrayAccess>(node)) {
      print(out, a->Exp.get());
      printIndex(out, *a);
    } else if (auto *lv = dyn_cast<CArrayAccessLValue>(node)) {
      print(out, lv->VarDef.get());
      printIndex(out, *lv);
    } else if (auto *call = dyn_cast<CFuncCallLibrary>(node)) {
      out << (call->Name == "get_global_id" ? "id" : call->Name);
      print(out, call->ParamIn[0]->Exp.get());
    } else if (auto *op = dyn_cast<COperator>(node)) {
      // The copies' positions read as numbers: 0 + 1 is 1, j + 0 is j.
      if (op->Name == "add" && op->Child.size() == 2) {
        auto a = get_constant(op->Child[0].ptr()), b = get_constant(op->Child[1].ptr());
        if (a && b) {
          out << a->getInt64() + b->getInt64();
          return;
        }
        if (b && b->getInt64() == 0)
          return print(out, op->Child[0].get());
        if (a && a->getInt64() == 0)
          return print(out, op->Child[1].get());
      }
      out << op->Name << "(";
      for (size_t k = 0; k < op->Child.size(); ++k) {
        out << (k ? ", " : "");
        print(out, op->Child[k].get());
      }
      out << ")";
    } else if (auto *as = dyn_cast<CAssignStatement>(node)) {
      print(out, as->Exp->Left.get());
      out << " = ";
      print(out, as->Exp->Right.get());
      out << "; ";
    } else if (auto *ifs = dyn_cast<CIfStatement>(node)) {
      out << "if (";
      print(out, ifs->CondBodies.front().Cond.get());
      out << ") { ";
      print(out, ifs->CondBodies.front().Body.get());
      out << "} ";
    } else if (auto *cond = dyn_cast<CCondStatement>(node)) {
      print(out, cond->Cond.get());
    } else if (auto *l = dyn_cast<CCRangeLoop>(node)) {
      out << "for " << l->getVar()->Name << " < ";
      print(out, l->getEnd().get());
      out << " { ";
      print(out, l->getBody().get());
      out << "} ";
    } else if (auto *b = dyn_cast<CBlockBase>(node)) {
      for (auto &s : b->Statements)
        print(out, s.get());
    } else if (!dyn_cast<CEmptyStatement>(node) && !dyn_cast<CExpressionStatement>(node)) {
      out << node->getClassName() << "; ";
    }
  }
  static void printIndex(std::ostream &out, const CArrayAccessBase &a) {
    out << "[";
    for (size_t k = 0; k < a.Access.size(); ++k) {
      out << (k ? "," : "");
      print(out, a.Access[k].get());
    }
    out << "]";
  }
};

CSizeConstVec dims(const std::shared_ptr<CFunction> &f, const std::string &name) {
  auto v = f->Body->Variables->find(name);
  return v && v->getSize().isConst() ? v->getSize().getConstDimension() : CSizeConstVec();
}

} // namespace

TEST(OpenCLTiling, ATemporaryGetsATileDimensionAWriteAtTheTilePositionDoesNot) {
  // tmp = B[j] + s; M[j] = B[j]; A[j] = M[j] + tmp. tmp, written whole,
  // would keep only the last position's value once each statement has a
  // tile loop of its own; M is written at element j, which the tile turns
  // into j + t, so each position already has its own element.
  SNest u;
  auto tmp = u.T.var("tmp");
  auto m = u.vec("M");
  auto l = u.loop(u.J, 6,
                  {u.set(tmp, u.add(u.at(u.B, u.j()), u.ref(u.S, UseDef_Use))),
                   u.set(m, u.j(), u.at(u.B, u.j())),
                   u.set(u.A, u.j(), u.add(u.at(m, u.j()), u.ref(tmp, UseDef_Use)))});
  u.T.body({l, u.set(u.S, u.at(u.A, u.size(0)))});
  CVisitor_OpenCLTiling tiling(u.T.Fn, l->getBody(), {l});
  auto tile = tiling.performLoopTiling(0, 2);
  ASSERT_TRUE(tile);
  const std::string t = tile->getVar()->Name;
  tiling.performLoopSplitting_AddVarDimension(tile);

  EXPECT_EQ(tmp->getSize().getConstDimension(), (CSizeConstVec{2}));
  EXPECT_EQ(m->getSize().getConstDimension(), (CSizeConstVec{6}));
  EXPECT_EQ(u.A->getSize().getConstDimension(), (CSizeConstVec{6}));
  // The loop's step spans the tile; j becomes j + t.
  EXPECT_EQ(SNest::text(l->getIncrement().get()), "2");
  EXPECT_EQ(SNest::text(l->getBody().get()), "for " + t + " < 2 { tmp[" + t + "] = add(B[add(j, " +
                                                 t + ")], s); M[add(j, " + t + ")] = B[add(j, " +
                                                 t + ")]; A[add(j, " + t + ")] = add(M[add(j, " +
                                                 t + ")], tmp[" + t + "]); } ");
}

TEST(OpenCLTiling, TiledKernelsUnrollTheTileAndTestTheEnd) {
  // Six iterations: a tile of 2 or 3 divides them, one of 4 leaves a second
  // work item with two positions past the end. Each statement had a tile
  // loop of its own, now one copy per position; the copies test their
  // position when the tile does not divide the count.
  for (int tile : {2, 3, 4}) {
    SNest u;
    auto tmp = u.T.var("tmp");
    u.nest(6, tile, {u.set(tmp, u.at(u.B, u.j())), u.set(u.A, u.j(), u.ref(tmp, UseDef_Use))});
    auto k = u.run();
    ASSERT_TRUE(k) << tile;
    EXPECT_EQ(u.runCall(), tile == 2 ? "3" : "2");
    EXPECT_EQ(dims(k, "tmp"), (CSizeConstVec{int64_t(tile)}));
    const std::string n = std::to_string(tile);
    std::string want = "j = add(size_t(0), mul(size_t(id0), size_t(" + n + "))); ";
    if (tile == 4)
      want += "idx1 = mul(id0, 4); ";
    auto copy = [&](int p, const std::string &stmt) {
      if (tile != 4)
        return stmt;
      return "if (less(" + (p ? "add(idx1, " + std::to_string(p) + ")" : std::string("idx1")) +
             ", 6)) { " + stmt + "} ";
    };
    auto jp = [](int p) { return p ? "add(j, " + std::to_string(p) + ")" : std::string("j"); };
    for (int p = 0; p < tile; ++p)
      want += copy(p, "tmp[" + std::to_string(p) + "] = B[" + jp(p) + "]; ");
    for (int p = 0; p < tile; ++p)
      want += copy(p, "A[" + jp(p) + "] = tmp[" + std::to_string(p) + "]; ");
    EXPECT_EQ(SNest::text(k->Body.get()), want);
  }
}

TEST(OpenCLTiling, ATileLoopAroundALoopGoesInsideUnlessTheRangeNeedsIt) {
  // for i < 3 { A[j] = A[j] + tmp }: the tile moves inside the i loop, so
  // that the loop runs once per work item. With i < j + 1 the range depends
  // on the position and the i loop runs in each copy.
  for (bool dependent : {false, true}) {
    SNest u;
    auto tmp = u.T.var("tmp");
    auto i = u.index("i");
    auto inner =
        u.T.rangeLoop("i", i, u.size(0), dependent ? u.add(u.j(), u.size(1)) : u.size(3),
                      {u.set(u.A, u.j(), u.add(u.at(u.A, u.j()), u.ref(tmp, UseDef_Use)))});
    u.nest(6, 2, {u.set(tmp, u.at(u.B, u.j())), inner});
    auto k = u.run();
    ASSERT_TRUE(k);
    const std::string head = "j = add(size_t(0), mul(size_t(id0), size_t(2))); "
                             "tmp[0] = B[j]; tmp[1] = B[add(j, 1)]; ";
    const std::string sum0 = "A[j] = add(A[j], tmp[0]); ";
    const std::string sum1 = "A[add(j, 1)] = add(A[add(j, 1)], tmp[1]); ";
    EXPECT_EQ(SNest::text(k->Body.get()), dependent
                                              ? head + "for i < add(j, 1) { " + sum0 +
                                                    "} for i < add(add(j, 1), 1) { " + sum1 + "} "
                                              : head + "for i < 3 { " + sum0 + sum1 + "} ");
  }
}

TEST(OpenCLTiling, AScalarTheHostAlsoUsesGetsACopyStartingFromItsValue) {
  // acc = acc + B[j]; A[j] = acc, with acc set by the host before: each
  // position has its own acc, starting from the host's value, which the
  // kernel receives; the host's acc keeps its shape.
  SNest u;
  auto acc = u.T.var("acc");
  u.T.body({u.set(acc, make_constdbl(CPos(), 0))});
  u.nest(6, 2,
         {u.set(acc, u.add(u.ref(acc, UseDef_Use), u.at(u.B, u.j()))),
          u.set(u.A, u.j(), u.ref(acc, UseDef_Use))});
  auto k = u.run();
  ASSERT_TRUE(k);
  EXPECT_TRUE(acc->getSize().isScalar());
  std::string inputs;
  for (auto &p : k->getParam(InOut_In))
    inputs += p->getExpInnerVref()->getVar()->Name + " ";
  EXPECT_EQ(inputs, "acc ");
  EXPECT_EQ(dims(k, "acc2"), (CSizeConstVec{2}));
  EXPECT_EQ(SNest::text(k->Body.get()),
            "j = add(size_t(0), mul(size_t(id0), size_t(2))); acc2[0] = acc; acc2[1] = acc; "
            "acc2[0] = add(acc2[0], B[j]); acc2[1] = add(acc2[1], B[add(j, 1)]); "
            "A[j] = acc2[0]; A[add(j, 1)] = acc2[1]; ");
}

TEST(OpenCLTiling, ABodyTheTileCannotSplitStaysUntiled) {
  // An inner loop's counter read after that loop, and a local matrix
  // written as a whole, have no element per position: the work items keep
  // one iteration each.
  for (int which : {0, 1}) {
    SNest u;
    auto i = u.index("i");
    auto w = u.vec("W");
    std::shared_ptr<CStatement> first, second;
    if (which == 0) {
      first = u.T.rangeLoop("i", i, u.size(0), u.size(3),
                            {u.set(u.A, u.ref(i, UseDef_Use), u.at(u.B, u.j()))});
      second = u.set(u.A, u.j(), u.at(u.B, u.ref(i, UseDef_Use)));
    } else {
      first = u.set(w, u.ref(u.B, UseDef_Use));
      second = u.set(u.A, u.j(), u.at(w, u.j()));
    }
    u.nest(6, 2, {first, second});
    auto k = u.run();
    ASSERT_TRUE(k) << which;
    EXPECT_EQ(u.runCall(), "6") << which;
    CVisitor_List<CIfStatement> ifs(k->Body.get(), Recursion_All);
    EXPECT_TRUE(ifs.List.empty());
    EXPECT_EQ(SNest::text(k->Body.get()),
              "j = add(size_t(0), mul(size_t(id0), size_t(1))); " +
                  std::string(which == 0 ? "for i < 3 { A[i] = B[j]; } A[j] = B[i]; "
                                         : "W = B; A[j] = W[j]; "));
  }
}

TEST(OpenCLTiling, ALargeTileKeepsItsLoops) {
  // Unrolled, a tile of 100 would copy the body 100 times: the tile loops
  // stay, with their end test.
  SNest u;
  auto tmp = u.T.var("tmp");
  u.nest(6, 100, {u.set(tmp, u.at(u.B, u.j())), u.set(u.A, u.j(), u.ref(tmp, UseDef_Use))});
  auto k = u.run();
  ASSERT_TRUE(k);
  EXPECT_EQ(u.runCall(), "1");
  CVisitor_List<CCRangeLoop> loops(k->Body.get(), Recursion_All);
  ASSERT_EQ(loops.List.size(), 2u);
  for (auto &l : loops.List) {
    EXPECT_EQ(l->getConstIterationCount(), 100);
    ASSERT_EQ(l->getBody()->Statements.size(), 1u);
    EXPECT_TRUE(dyn_pointer_cast<CIfStatement>(l->getBody()->Statements.front().ptr()));
  }
}

TEST(OpenCLTiling, TwoTiledLoopsGiveEveryPairOfPositions) {
  // for j < 6 { for i < 4 { M[i,j] = B2[i,j] } }, tiled 2 x 2: the second
  // tiling distributes the copies of the first.
  SNest u;
  auto mat = [&](const std::string &name) {
    auto v = u.T.var(name, false);
    v->getSize().setConstDimension(CSizeConstVec{4, 6});
    v->Fixed = true;
    return v;
  };
  auto m = mat("M"), b = mat("B2");
  auto i = u.index("i");
  auto ij = [&]() {
    return std::vector<std::shared_ptr<CExpression>>{u.ref(i, UseDef_Use), u.j()};
  };
  auto read = make_node<CArrayAccess>(u.T.pos(), CArrayAccessBase::Type_CArrayAccess,
                                      u.ref(b, UseDef_Use), ij());
  auto write = make_node<CArrayAccessLValue>(u.T.pos(), CArrayAccessBase::Type_CArrayAccess,
                                             u.ref(m, UseDef_Use), u.ref(m, UseDef_Def), ij());
  auto inner = u.loop(i, 4, {make_assignstatement(u.T.pos(), write, read, false)});
  auto outer = u.loop(u.J, 6, {inner});
  u.mark(outer, SpecialFunc_OpenCL, {});
  u.mark(outer, SpecialFunc_OpenCLRegisterTiling, {2, 2});
  u.T.body(
      {outer, u.set(u.S, make_node<CArrayAccess>(u.T.pos(), CArrayAccessBase::Type_CArrayAccess,
                                                 u.ref(m, UseDef_Use), ij()))});
  auto k = u.run();
  ASSERT_TRUE(k);
  CVisitor_List<CFuncCallLibrary> calls(u.T.Fn.get(), Recursion_All);
  std::string run;
  for (auto &c : calls.List)
    if (c->Name == "ZQV_OpenCL_RunKernel")
      run = SNest::text(c->ParamIn[1]->Exp.get()) + " " + SNest::text(c->ParamIn[2]->Exp.get());
  EXPECT_EQ(run, "3 2");
  EXPECT_EQ(SNest::text(k->Body.get()),
            "j = add(size_t(0), mul(size_t(id0), size_t(2))); "
            "i = add(size_t(0), mul(size_t(id1), size_t(2))); "
            "M[i,j] = B2[i,j]; M[add(i, 1),j] = B2[add(i, 1),j]; "
            "M[i,add(j, 1)] = B2[i,add(j, 1)]; M[add(i, 1),add(j, 1)] = B2[add(i, 1),add(j, 1)]; ");
}
