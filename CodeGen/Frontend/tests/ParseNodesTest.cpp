// Parse-tree node classes: construction, visiting order and what a clone
// shares with its source.
#include <gtest/gtest.h>

#include "CodeGen/Frontend/ParseNodes.h"

using namespace MatrixAST;

namespace {

// Builds small parse trees by hand, without running a parser, and checks their fields, parent
// links, ids and pointers. The recording visitor notes the member name for each child that accept
// hands it and does not descend, so its string shows one level in visiting order. The clone tests
// rest on the same split: visited children are copied, while a function header's parameter names,
// which are not visited, stay shared. Ids are compared only relative to one another, never as
// fixed numbers.
class CMembers : public CNodeVisitor {
public:
  std::string Seen;
  void visit(CNode *node, const char *member) override { Seen += std::string(member) + " "; }
};

// Makes a new node on each call, so two uses of one name are still separate nodes, each free to
// have its own parent and id.
std::shared_ptr<CExpressionIdentifier> id(const std::string &name) {
  return make_node<CExpressionIdentifier>(CPos::create("t.m"), name, false);
}

TEST(ParseNodes, ConstructionFields) {
  auto i = id("a");
  EXPECT_FALSE(i->IsLValue);
  EXPECT_FALSE(i->IsConstant);
  EXPECT_TRUE(isParseNode(i.get()));
  auto h = make_node<CFunctionHandle>(CPos::create("t.m"), "sin");
  // The handle's type carries the node's own id in Bits, so two handles to the same function still
  // differ in type.
  EXPECT_EQ(h->Format->DataType.Bits, h->Id);
  EXPECT_TRUE(h->Format->DataType.isFunctionHandle());
  EXPECT_FALSE(isParseNode(h.get()));
  auto m = make_node<CMultiResult>(CPos::create("t.m"), i);
  EXPECT_EQ(m->Format->Size.Type, CSize::SizeType_MultiResult);
  EXPECT_EQ(m->Results.size(), 1u);
  // Building the multi-result from i also makes it the parent of i; no separate call sets the
  // link.
  EXPECT_EQ(i->getParentNode().get(), m.get());
  EXPECT_EQ(m->getInfo(), "MultiResult");
  // Leaving out the first parameter gives an empty list, not a list with one null entry.
  auto empty = make_node<CArrayFuncExpression>(CPos());
  EXPECT_TRUE(empty->Parameter.empty());
  EXPECT_FALSE(empty->IsCell);
}

TEST(ParseNodes, VisitingOrder) {
  auto a = make_node<CArrayFuncExpression>(CPos::create("t.m"), id("x"));
  // Exp is set after the first parameter is in place, yet it is visited before it: the order comes
  // from the node class, not from the order of assignment.
  a->Exp = id("f");
  a->Parameter.push_back(id("y"));
  CMembers v;
  a->accept(&v);
  EXPECT_EQ(v.Seen, "Format Exp Parameter Parameter ");

  auto s = make_node<CSwitchStatement>(CPos::create("t.m"), id("x"));
  s->addCase(id("c"), make_node<CBlock>(CPos::create("t.m")));
  s->Otherwise = make_node<CBlock>(CPos::create("t.m"));
  CMembers w;
  s->accept(&w);
  EXPECT_EQ(w.Seen, "SwitchExp CaseExps CaseStmts ");
  // With two cases the visit is not pairwise: both case expressions come first, then both bodies.
  // Code that matches a body to its expression can't rely on them being adjacent.
  s->addCase(id("d"), make_node<CBlock>(CPos::create("t.m")));
  CMembers w2;
  s->accept(&w2);
  EXPECT_EQ(w2.Seen, "SwitchExp CaseExps CaseExps CaseStmts CaseStmts ");

  // The header's names are owned but never visited, also not deeper down.
  auto fs = make_node<CFunctionStatement>(Language_Matlab, CPos::create("t.m"), "f");
  fs->InParams.push_back(id("a"));
  fs->OutParams.push_back(id("r"));
  // Unlike CMembers, this visitor calls accept on every node it receives, so the zero count covers
  // the whole tree below the header.
  struct CAll : CNodeVisitor {
    int Identifiers = 0;
    void visit(CNode *n, const char *) override {
      Identifiers += dynamic_cast<CExpressionIdentifier *>(n) != nullptr;
      n->accept(this);
    }
  } all;
  fs->accept(&all);
  EXPECT_EQ(all.Identifiers, 0);
  CMembers w3;
  fs->accept(&w3);
  EXPECT_EQ(w3.Seen, "Function ");
  // The otherwise block is held, not owned: no parent link.
  EXPECT_FALSE(s->Otherwise->getParentNode());
}

TEST(ParseNodes, StringsBecomeCharacterRows) {
  auto abc = CExpressionString::makeCharVector(CPos::create("t.m"), "abc");
  EXPECT_EQ(abc->getShape(), (CSizeConstVec{1, 3}));
  EXPECT_EQ(abc->getDT().Type, CDataType::DataType_Char);
  std::vector<double> codes;
  for (auto &e : abc->Data)
    codes.push_back(std::dynamic_pointer_cast<CConstantChar>(e.ptr())->getDouble());
  EXPECT_EQ(codes, (std::vector<double>{97, 98, 99}));
  auto empty = CExpressionString::makeCharVector(CPos(), "");
  EXPECT_EQ(empty->getShape(), (CSizeConstVec{1, 0}));
  // The third argument changes only the shape of empty text here: 0x0 instead of the 1x0 above.
  // The type stays char even with no element to take it from.
  auto square = CExpressionString::makeCharVector(CPos(), "", true);
  EXPECT_EQ(square->getShape(), (CSizeConstVec{0, 0}));
  EXPECT_EQ(square->getDT().Type, CDataType::DataType_Char);
  EXPECT_EQ(make_node<CExpressionString>(CPos(), "x")->SideEffects, SideEffects_No);
  EXPECT_EQ(id("a")->SideEffects, SideEffects_No);
}

// The parse-only expressions share one format, yet every node keeps the id
// it had with a format of its own (the report names nodes by id); a clone
// gets a format of its own.
TEST(ParseNodes, ParseOnlyExpressionsShareTheirFormat) {
  const CPos pos = CPos::create("t.m");
  auto a = id("a");
  auto b = id("b");
  auto v = make_node<CExpressionVector>(pos, CExpressionVector::Type_Row,
                                        std::vector<std::shared_ptr<CExpression>>{a, b});
  auto f = make_node<CArrayFuncExpression>(pos, id("x"));
  auto r = make_node<CRangeExpression>(pos, id("c"), id("d"));
  auto str = make_node<CExpressionString>(pos, "s");
  const std::vector<CExpression *> made = {b.get(), v.get(), f.get(), r.get(), str.get()};
  for (CExpression *e : made)
    EXPECT_EQ(e->Format.get(), a->Format.get());
  // Each name uses up two ids although the format is shared: if a has id 10, b has 12, and 11 is
  // the one a format of its own would have taken.
  EXPECT_EQ(b->Id, a->Id + 2);
  auto handle = make_node<CFunctionHandle>(pos, "sin");
  // Must directly follow the handle, since any node made in between would shift the ids. A handle
  // with id 20 has its own format at 21, so this name gets 22.
  auto after = id("e");
  EXPECT_EQ(handle->Format->Id, handle->Id + 1);
  EXPECT_EQ(after->Id, handle->Id + 2);
  auto copy = clone(a);
  EXPECT_NE(copy->Format.get(), a->Format.get());
}

TEST(ParseNodes, CloneSharesUnvisitedChildren) {
  auto fs = make_node<CFunctionStatement>(Language_Matlab, CPos::create("t.m"), "f");
  EXPECT_EQ(fs->Function->Name, "f");
  EXPECT_FALSE(fs->Function->ScriptFlag);
  fs->InParams.push_back(id("a"));
  fs->OutParams.push_back(id("r"));
  auto copy = clone(fs);
  // Source and copy point to the same name nodes, so changing a parameter node through one shows
  // in the other.
  EXPECT_EQ(copy->InParams[0].get(), fs->InParams[0].get());
  EXPECT_EQ(copy->OutParams[0].get(), fs->OutParams[0].get());
  EXPECT_NE(copy->Function.get(), fs->Function.get());

  auto s = make_node<CSwitchStatement>(CPos::create("t.m"), id("x"));
  s->Otherwise = make_node<CBlock>(CPos::create("t.m"));
  auto sc = clone(s);
  // The otherwise block is no slot, yet each copy gets its own: the parser
  // converts each copy on its own (a function file's program is a copy).
  ASSERT_TRUE(sc->Otherwise);
  EXPECT_NE(sc->Otherwise.get(), s->Otherwise.get());
  // The copied block is held the same way as in the source, without a parent link, so walking up
  // from it does not reach the switch.
  EXPECT_FALSE(sc->Otherwise->getParentNode());
  EXPECT_NE(sc->SwitchExp.get(), s->SwitchExp.get());

  auto r = make_node<CRangeExpression>(CPos::create("t.m"), id("a"), id("b"));
  auto rc = clone(r);
  EXPECT_NE(rc->First.get(), r->First.get());
  EXPECT_EQ(std::static_pointer_cast<CExpressionIdentifier>(rc->First.ptr())->Name, "a");
  rc->check();
}

} // namespace
