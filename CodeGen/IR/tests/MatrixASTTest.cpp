/*
 * Checks what the syntax tree of MatrixAST promises to the code built on it: how positions print,
 * how a node finds its parents, how a clone is relinked, what the list visitors collect and how a
 * container numbers functions of equal name. The tests build small trees in place with make_node
 * and compare ids with each other, not with fixed numbers, because ids run on from node to node.
 * In the container tests the order of the inserts is part of what is tested, since each insert may
 * rename functions that are already there.
 */
#include <gtest/gtest.h>

#include <new>
#include <sstream>

#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVisitor.h"

using namespace MatrixAST;

namespace {
std::string text(const CPos &p) {
  std::ostringstream os;
  os << p;
  return os.str();
}
CPos at(const std::string &file, uint64_t l1, int c1, uint64_t l2, int c2) {
  return CPos(std::make_shared<std::string>(file), SLineCol(l1, c1), SLineCol(l2, c2));
}
} // namespace

// Columns are printed only while begin and end share a line and the column is not 0: 12:5 to 12:9
// gives 12:5-9, but 12:5 to 14:2 gives just 12-14.
TEST(MatrixASTPos, TextForms) {
  EXPECT_EQ(text(CPos()), "");
  EXPECT_EQ(text(at("f.m", 12, 5, 12, 9)), "f.m(12:5-9)");
  EXPECT_EQ(text(at("f.m", 12, 0, 12, 0)), "f.m(12)");
  EXPECT_EQ(text(at("f.m", 12, 5, 14, 2)), "f.m(12-14)");
  CPos c = CPos::create("dir/a.m");
  EXPECT_EQ(text(c), "dir/a.m");
  // -1 marks a position that belongs to no clone; the clone test below finds the id of the cloned
  // function here instead.
  EXPECT_EQ(c.Instance, -1);
  EXPECT_FALSE(c.isComplete());
  // An end without line collapses onto the begin.
  CPos e(std::make_shared<std::string>("g.m"), SLineCol(3, 4), SLineCol());
  EXPECT_EQ(text(e), "g.m(3:4-4)");
  // An empty file name is no file: nothing is printed, not even the lines.
  EXPECT_EQ(text(at("", 12, 5, 12, 9)), "");
  EXPECT_FALSE(CPos::create("").isKnown());
  EXPECT_FALSE(at("", 12, 5, 12, 9).isComplete());
}

TEST(MatrixASTPos, ExtensionToLang) {
  struct {
    const char *ext;
    ELanguage lang;
  } cases[] = {{".m", Language_Matlab},   {".slx_m", Language_Matlab}, {".sce", Language_Scilab},
               {".sci", Language_Scilab}, {".M", Language_Unknown},    {"", Language_Unknown},
               {"m", Language_Unknown}};
  // The match is exact: the dot is needed and case counts, so "m" and ".M" are both unknown.
  for (auto &c : cases)
    EXPECT_EQ(ExtensionToLang(c.ext), c.lang) << c.ext;
}

TEST(MatrixASTNode, IdentityParentAndInfo) {
  auto f = make_node<CFunction>(CPos::create("a.m"));
  f->Name = "foo";
  EXPECT_EQ(f->formatId(), "Id" + std::to_string(f->Id));
  EXPECT_EQ(f->getInfo(), "Function<foo>");
  auto var = f->Body->Variables->insert(CPos(), "x");
  EXPECT_EQ(var->getParentNode().get(), f->Body->Variables.get());
  EXPECT_EQ(var->findParent<CFunction>(), f);
  // The search begins above the node, so a function does not find itself.
  EXPECT_EQ(f->findParent<CFunction>(), nullptr);
  f->check();
}

// The node base and the most frequent nodes of a parsed file: each byte
// is one per node of a large tree.
TEST(MatrixASTNode, BaseAndFrequentNodeSizes) {
  // These are upper bounds checked while compiling: a member that makes a node too large breaks
  // the build, not a test run.
  static_assert(sizeof(CNode) <= 80, "the node base grew");
  static_assert(sizeof(CExpression) <= 120, "the expression base grew");
  static_assert(sizeof(CFormat) <= 176, "a format grew");
  static_assert(sizeof(CConstantDouble) <= 136, "a literal grew");
  static_assert(sizeof(CMatrix) <= 144, "a literal's wrapper grew");
  static_assert(sizeof(CVariableRef) <= 168, "a variable reference grew");
}

TEST(MatrixASTNode, RareWeakLinkCopiesAndForgetsItsEntry) {
  auto n = make_node<CFunction>(CPos::create("a.m"));
  node_rare_weak_ptr<CNode> a;
  EXPECT_TRUE(a.expired());
  EXPECT_EQ(a.lock(), nullptr);
  a = n;
  node_rare_weak_ptr<CNode> copy(a);
  EXPECT_EQ(copy.lock(), n);
  // Each link stands for itself: clearing one must leave its copy intact.
  a.reset();
  EXPECT_EQ(a.lock(), nullptr);
  EXPECT_EQ(copy.lock(), n);
  a = copy;
  EXPECT_EQ(a.lock(), n);
  a = std::shared_ptr<CNode>();
  EXPECT_TRUE(a.expired());
  copy = a;
  EXPECT_EQ(copy.lock(), nullptr);

  // A slot made where a linked one was destroyed starts empty.
  using Slot = node_rare_weak_ptr<CNode>;
  // Both slots are built at the same address, so anything kept under the address of the first and
  // not removed by its destructor would show up in the second.
  alignas(Slot) unsigned char place[sizeof(Slot)];
  auto *slot = new (place) Slot();
  *slot = n;
  EXPECT_EQ(slot->lock(), n);
  slot->~Slot();
  slot = new (place) Slot();
  EXPECT_EQ(slot->lock(), nullptr);

  // The link is weak.
  *slot = n;
  // n is the last owner, as the links add no count, so this destroys the node.
  n.reset();
  EXPECT_TRUE(slot->expired());
  EXPECT_EQ(slot->lock(), nullptr);
  slot->~Slot();
}

TEST(MatrixASTNode, CloneRetargetsInnerReferences) {
  auto f = make_node<CFunction>(CPos::create("a.m"));
  auto x = f->Body->Variables->insert(CPos(), "x");
  auto ref = make_node<CVariableRef>(CPos(), x, UseDef_Def);
  f->Body->Statements.push_back(make_node<CExpressionStatement>(CPos(), ref, false));
  EXPECT_EQ(x->Defs.size(), 1u);

  auto g = clone(f);
  EXPECT_NE(g->Id, f->Id);
  EXPECT_EQ(g->OriginId, f->Id);
  EXPECT_EQ(g->getParentNode(), nullptr);
  auto gx = g->Body->Variables->find("x");
  ASSERT_TRUE(gx);
  EXPECT_NE(gx, x);
  // One entry on each side shows that the cloned reference registered with the cloned variable.
  // Had it kept pointing to x, x would have two and gx none.
  EXPECT_EQ(gx->Defs.size(), 1u);
  EXPECT_EQ(x->Defs.size(), 1u);
  auto refs = CVisitor_List<CVariableRef>(g.get(), Recursion_All).List;
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs.front()->getVar(), gx);
  EXPECT_EQ(refs.front()->Pos.Instance, g->Id);
  g->check();
}

TEST(MatrixASTNode, UndefValueKinds) {
  auto u = make_node<CUndefValue>(CPos(), CUndefValue::Type_Undef);
  auto w = make_node<CUndefValue>(CPos(), CUndefValue::Type_MissingParam, 3);
  EXPECT_EQ(u->getSize().format(), "undef");
  EXPECT_EQ(w->getSize().format(), "undef<weak>");
  EXPECT_EQ(w->Index, 3);
  EXPECT_EQ(u->getInfo(), "UndefValue<undef>");
  EXPECT_EQ(w->getInfo(), "UndefValue<weak-undef>");
}

TEST(MatrixASTNode, ListVisitorModes) {
  auto a = make_node<CConstantDouble>(CPos(), 1.0);
  auto b = make_node<CConstantDouble>(CPos(), 2.0);
  auto r = make_node<CColonVector>(CPos(), a, b);
  // The range itself matches, so its operands are not reached.
  EXPECT_EQ(CVisitor_List<CExpression>(r.get(), Recursion_StopAtMatch).List.size(), 1u);
  // Start, stop and the implied step.
  EXPECT_EQ(CVisitor_List<CExpression>(r.get(), Recursion_All).List.size(), 4u);
  auto post = CVisitor_List<CExpression>(r.get(), Recursion_ChildrenFirst).List;
  EXPECT_EQ(post.back(), r);
  // Only the root is tested, without descending.
  EXPECT_EQ(CVisitor_List<CExpression>(r.get(), Recursion_None).List.size(), 1u);
  // Each of the four expressions has a format node of its own.
  EXPECT_EQ(CVisitor_List<CFormat>(r.get(), Recursion_All).List.size(), 4u);
}

namespace {
std::shared_ptr<CFunction> makeFunc(const std::string &name) {
  auto f = make_node<CFunction>(CPos::create("f.m"));
  f->Name = name;
  return f;
}
} // namespace

TEST(MatrixASTFunctionContainer, InsertFuncRename) {
  auto c = make_node<CFunctionContainer>();
  auto a = makeFunc("foo"), b = makeFunc("foo"), d = makeFunc("foo");
  c->insertFuncRename(a);
  EXPECT_EQ(a->Name, "foo");
  // The first clash renames both functions: the one already there takes _1 and the new one _2.
  c->insertFuncRename(b);
  EXPECT_EQ(a->Name, "foo_1");
  EXPECT_EQ(b->Name, "foo_2");
  // No plain foo is left by now; the counter alone tells that the name needs a number.
  c->insertFuncRename(d);
  EXPECT_EQ(d->Name, "foo_3");
  EXPECT_EQ(a->OrigName, "foo");
  // A numbered name taken after the counter moved on is skipped too; a
  // function of the plain name, inserted as it is, gets a number as well.
  c->insertFunc(makeFunc("foo_4"));
  auto g = makeFunc("foo");
  c->insertFuncRename(g);
  EXPECT_EQ(g->Name, "foo_5");
  auto plain = makeFunc("foo");
  plain->OrigName = "foo";
  c->insertFunc(plain);
  auto h = makeFunc("foo");
  c->insertFuncRename(h);
  EXPECT_EQ(plain->Name, "foo_6");
  EXPECT_EQ(h->Name, "foo_7");
  // The counter holds how many numbers were given out, not the last one: 1, 2, 3, 5, 6 and 7 make
  // six, and the skipped foo_4 does not count.
  EXPECT_EQ(c->RenameCounter["foo"], 6);

  // A user function already named bar_2 is skipped.
  auto c2 = make_node<CFunctionContainer>();
  c2->insertFuncRename(makeFunc("bar_2"));
  auto x = makeFunc("bar"), y = makeFunc("bar");
  c2->insertFuncRename(x);
  c2->insertFuncRename(y);
  EXPECT_EQ(x->Name, "bar_1");
  EXPECT_EQ(y->Name, "bar_3");
  EXPECT_EQ(c2->RenameCounter["bar"], 2);
  // bar_1 present but no bar and no counter: keeps its name.
  auto c3 = make_node<CFunctionContainer>();
  c3->insertFuncRename(makeFunc("baz_1"));
  auto z = makeFunc("baz");
  c3->insertFuncRename(z);
  EXPECT_EQ(z->Name, "baz");
}

TEST(MatrixASTFunctionContainer, RenameUpdatesCallNames) {
  auto c = make_node<CFunctionContainer>();
  auto a = makeFunc("foo");
  c->insertFuncRename(a);
  auto call = make_node<CFuncCallUser>(CPos(), "foo");
  call->setFunction(a);
  // This clash turns a into foo_1. A call bound by setFunction must follow, or it would name a
  // function that c no longer has.
  c->insertFuncRename(makeFunc("foo"));
  EXPECT_EQ(call->Name, "foo_1");
}

TEST(MatrixASTFunction, CNameRules) {
  auto f = makeFunc("");
  EXPECT_EQ(f->getCName(), "main");
  f->Name = "foo_2";
  f->OrigName = "foo";
  EXPECT_EQ(f->getCName(), "foo_2");
  // Assigning OutputFile switches the C name from the numbered Name to OrigName.
  f->OutputFile = "";
  EXPECT_EQ(f->getCName(), "foo");
}
