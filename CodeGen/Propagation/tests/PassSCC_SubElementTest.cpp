// The element lattice: which node holds each field of a structure value.
#include <gtest/gtest.h>

#include <iostream>

#include "CodeGen/Analysis/MakeSSA.h"
#include "CodeGen/Analysis/PassBuildBB.h"
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/Propagation/tests/SCCPassTest.h"

using namespace MatrixAST;
using flowtest::CTree;

namespace {

// Trees are built by hand: write() and read() append statements in call order, and run() then
// takes the function through the passes. Every statement must be in place before run(), since the
// lists are read from the records it leaves behind.
struct SubElement : SCCPassTest {
  CTree T;
  std::shared_ptr<CVariable> S = T.var("s");
  std::shared_ptr<CVariable> Y = T.var("y");

  // s.f = c, or s(index).f = c; returns the field's defining reference.
  std::shared_ptr<CVariableRef> write(const std::string &f, double c, double index = 0) {
    auto p = T.pos();
    auto field = S->getSubElementCreate(f, CPos());
    // The whole of s is marked as an update rather than a definition, because storing one field
    // leaves the others as they were. An index of 0 keeps the plain s.f form; a positive one puts
    // the subscripted access in its place, with one reference reading s and one updating it.
    std::shared_ptr<CExpression> side = make_node<CVariableRef>(p, S, UseDef_Update);
    if (index > 0)
      side = make_node<CArrayAccessLValue>(
          p, CArrayAccessBase::Type_SubscriptAccess, make_node<CVariableRef>(p, S, UseDef_Use),
          make_node<CVariableRef>(p, S, UseDef_Update),
          std::vector<std::shared_ptr<CExpression>>{make_constdbl(p, index)});
    auto def = make_node<CVariableRef>(p, field, UseDef_Def);
    auto left = make_node<CStructAccess>(p, side, def, f);
    left->IsLValue = true;
    T.body({make_assignstatement(p, left, make_constdbl(p, c), false)});
    return def;
  }
  // y = s.f; returns the reading reference of s.
  std::shared_ptr<CVariableRef> read(const std::string &f) {
    // Kept apart from the field reference because the list belongs to the record of s as a whole.
    // The field is looked up here, not created, so the tests write a field before they read it.
    auto whole = T.use(S);
    auto sa = make_node<CStructAccess>(T.pos(), whole, T.use(S->getSubElement(f)), f);
    T.body({T.assign("r", Y, sa)});
    return whole;
  }
  void run() {
    for (auto &v : {S})
      v->getDT().set(CDataType::DataType_Struct, -1, false, false, -1);
    std::shared_ptr<CNode> n = T.Fn;
    // The order matters: the flow graph is built over the basic blocks, the SSA form over the
    // graph, and the records are made from the finished tree before the pass runs.
    CVisitor_BuildBB().visit(n, "");
    CPassBuildCFG().startFunction(T.Fn);
    CMakeSSA(std::cerr).processFunction(T.Fn);
    Pass->InsertFunc(&root(), T.Fn);
    Pass->Run();
  }
  // Returns a reference into the record, so the result is valid only while the pass holds that
  // record. The static empty list gives a missing record something that outlives the call.
  const CPassSCC::SSubElementList &list(const std::shared_ptr<CVariableRef> &r) {
    auto *info = root().getExpInfo(r.get());
    EXPECT_TRUE(info && info->LatticeSubElement.isConst());
    static const CPassSCC::SSubElementList empty;
    return info ? info->LatticeSubElement.Const : empty;
  }
  // The entry names its holder through a weak link, so a record that is gone yields null and the
  // comparison in the test fails.
  CNode *holder(const CPassSCC::SSubElement &e) {
    auto i = e.ExpInfo.lock();
    return i ? i->Node.get() : nullptr;
  }
};

} // namespace

TEST_F(SubElement, FieldWritesListTheirStores) {
  auto a = write("a", 1);
  auto b = write("b", 2);
  auto s = read("a");
  run();
  // Only s.a is read, yet the list belongs to the whole of s at that point, so both earlier stores
  // are in it, one entry per field.
  const auto &l = list(s);
  ASSERT_EQ(l.Data->size(), 2u);
  ASSERT_EQ(l.Data->at("a").size(), 1u);
  EXPECT_EQ(holder(l.Data->at("a").front()), a.get());
  EXPECT_EQ(holder(l.Data->at("b").front()), b.get());
}

// The stores are s(1).a = 1, s(2).a = 2 and s(2).a = 3. The third has the same constant index as
// the second and takes over its entry, so two entries are left, the last of them held by the third
// store.
TEST_F(SubElement, ConstantIndexReplacesItsEntry) {
  write("a", 1, 1);
  write("a", 2, 2);
  auto last = write("a", 3, 2);
  auto s = read("a");
  run();
  const auto &l = list(s);
  ASSERT_EQ(l.Data->at("a").size(), 2u);
  EXPECT_EQ(holder(l.Data->at("a").back()), last.get());
}

TEST_F(SubElement, LiteralListsItsFields) {
  auto lit = make_node<CStructData>(T.pos());
  lit->Data.set("x", make_constdbl(lit->Pos, 1));
  lit->Data.set("y", make_constdbl(lit->Pos, 2));
  lit->getDT().set(CDataType::DataType_Struct, 5, false, false, -1);
  auto def = make_node<CVariableRef>(lit->Pos, S, UseDef_Def);
  // The type is set on the reference by hand so that both sides of the assignment agree; run()
  // sets only the type of the variable.
  def->getDT() = lit->getDT();
  T.body({make_assignstatement(lit->Pos, def, lit, false)});
  run();
  const auto &l = list(def);
  ASSERT_EQ(l.Data->size(), 2u);
  EXPECT_EQ(l.Data->begin()->first, "x");
  // With a literal there is no field store to point at, so the holder of y is the value expression
  // inside the literal itself.
  EXPECT_EQ(holder(l.Data->at("y").front()), lit->Data.find("y")->second.get());
}
