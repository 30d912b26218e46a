// Variables: sizes and memory, sub-elements, aliases, layout texts, cloning;
// containers and initialiser lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

namespace {

CDataType type(uint32_t kind, int bits, bool isUnsigned = false) {
  CDataType dt;
  dt.set(kind, bits, isUnsigned, false, -1);
  return dt;
}
const CDataType Double = type(CDataType::DataType_Float, 64);

// The variable belongs to no container and no parent until a test inserts it.
std::shared_ptr<CVariable> var(const std::string &name, const CDataType &dt, CSizeConstVec dims) {
  auto v = make_node<CVariable>(CPos(), name);
  v->getDT() = dt;
  v->getSize().setConstDimension(dims);
  return v;
}

TEST(Variable, MemoryConsumption) {
  // 3 * 4 elements of 4 bytes each.
  EXPECT_EQ(var("a", type(CDataType::DataType_Int, 32), {3, 4})->getMemConsumption(), 48);

  CDataType st;
  st.Type = CDataType::DataType_Struct;
  auto s = var("s", st, {1, 1});
  s->getSubElementCreate("d", CPos())->getDT() = Double;
  s->getSubElement("d")->getSize().setConstDimension(CSizeConstVec{1, 1});
  auto i8 = s->getSubElementCreate("i", CPos());
  i8->getDT() = type(CDataType::DataType_Int, 8);
  i8->getSize().setConstDimension(CSizeConstVec{1, 5});
  // The plain sum of the fields, 8 + 5 * 1, without the padding a C compiler would add to align
  // the double.
  EXPECT_EQ(s->getMemConsumption(), 13);
  s->getSize().setConstDimension(CSizeConstVec{2, 1});
  EXPECT_EQ(s->getMemConsumption(), 26);

  // Without any dimensions the variable counts as one element.
  auto noDims = make_node<CVariable>(CPos(), "n");
  noDims->getDT() = Double;
  EXPECT_EQ(noDims->getMemConsumption(), 8);
}

TEST(Variable, SubElements) {
  auto s = make_node<CVariable>(CPos(), "s");
  // Looking up a field must not create it, which the next line confirms.
  EXPECT_EQ(s->getSubElement("x"), nullptr);
  EXPECT_TRUE(s->SubElements.empty());
  auto x = s->getSubElementCreate("x", CPos());
  EXPECT_EQ(s->getSubElementCreate("x", CPos()), x);
  EXPECT_EQ(x->MatrixName, "s.x");
  // The parent link leads from the field to its variable; MatrixName spells out the same path.
  EXPECT_EQ(x->getParent<CVariable>(), s);
  auto y = x->getSubElementCreate("y", CPos());
  EXPECT_EQ(y->MatrixName, "s.x.y");
  EXPECT_EQ(y->getNumParentVars(), 2);
  EXPECT_EQ(y->getInfo(), "Variable<s.x.y>");

  // Index order, then name; a new field (-1) first.
  for (auto [name, idx] : std::vector<std::pair<const char *, int>>{
           {"one", 1}, {"zero", 0}, {"fresh", -1}, {"b", 1}, {"a", 1}})
    s->getSubElementCreate(name, CPos())->SubElementIndex = idx;
  // Index 0 is now shared by x and zero, and index 1 by a, b and one, so the name decides within
  // each group. y is missing from the result because it belongs to x.
  x->SubElementIndex = 0;
  std::string order;
  for (auto &e : s->getSubElementsSorted())
    order += e->Name + " ";
  EXPECT_EQ(order, "fresh x zero a b one ");
}

TEST(Variable, ReferenceBookkeeping) {
  auto a = make_node<CVariable>(CPos(), "a");
  auto b = make_node<CVariable>(CPos(), "b");
  auto c = make_node<CVariable>(CPos(), "c");
  // A reference is recorded at both ends: a points to b, and b lists a under its Id.
  a->setReferenceTo(b);
  EXPECT_EQ(b->ReferencedBy.count(a->Id), 1u);
  EXPECT_TRUE(a->isReferenced());
  // Redirecting has to take the entry out of b before or while adding it to c, or b would go on
  // listing a variable that no longer refers to it.
  a->setReferenceTo(c);
  EXPECT_EQ(b->ReferencedBy.count(a->Id), 0u);
  EXPECT_EQ(c->ReferencedBy.at(a->Id).lock(), a);
  EXPECT_EQ(a->getMemVar(), c);
  a->setReferenceTo(nullptr);
  EXPECT_TRUE(c->ReferencedBy.empty());
  EXPECT_FALSE(a->isReferenced());

  a->setReferenceTo(c);
  // The chain is now b to a to c, and getMemVar follows it to the end, where the memory is.
  b->setReferenceTo(a);
  EXPECT_EQ(b->getMemVar(), c);
  // The Id is saved because a is gone after the reset. b still refers to a, so the entry at c
  // vanishes only if that reference does not keep a alive and its destruction removes it from the
  // map.
  int idA = a->Id;
  a.reset();
  EXPECT_EQ(c->ReferencedBy.count(idA), 0u);
  EXPECT_DEATH(c->setReferenceTo(c), "this != Ref.get\\(\\)");
}

TEST(Variable, AliasOfAFieldIsTheSameFieldOfEveryAlias) {
  auto a = make_node<CVariable>(CPos(), "A");
  auto b = make_node<CVariable>(CPos(), "B");
  auto fa = a->getSubElementCreate("f", CPos());
  auto fb = b->getSubElementCreate("f", CPos());
  // A.g and C.g must both stay out of the result: g is a different field, and C is linked to
  // nothing.
  a->getSubElementCreate("g", CPos());
  auto other = make_node<CVariable>(CPos(), "C");
  other->getSubElementCreate("g", CPos());
  a->setReferenceTo(b);
  std::set<CVariable *> alias;
  // fa has no reference of its own. The alias is found through its parent, A referring to B, and
  // the equal field name; the set includes fa itself.
  fa->getAlias(alias);
  EXPECT_EQ(alias, (std::set<CVariable *>{fa.get(), fb.get()}));

  // Cycles end.
  b->setReferenceTo(a);
  // The set belongs to the caller, so the field pointers of the first query are cleared before the
  // next comparison.
  alias.clear();
  a->getAlias(alias);
  EXPECT_EQ(alias, (std::set<CVariable *>{a.get(), b.get()}));
}

TEST(Variable, SizeIntervalAndLayoutTexts) {
  auto v = var("v", Double, {2, 5});
  // The declared size is an upper limit for a variable that is not Fixed: each dimension runs from
  // 0 to its declared extent. Once Fixed is set, the interval is the exact size.
  CSize iv = v->getSizeInterval();
  EXPECT_EQ(iv.Type, CSize::SizeType_ConstInterval);
  EXPECT_EQ(iv.format(), "[0,2] x [0,5]");
  v->Fixed = true;
  EXPECT_EQ(v->getSizeInterval().format(), v->getSize().format());

  CVariable::SLayout l;
  // The four numbers are dimension, parts, border before and border after. The text leaves the
  // borders out when both are 0.
  l.Split = {{1, 4, 0, 0}, {0, 2, 1, 3}};
  EXPECT_EQ(l.Split[0].format(), "dim1:4");
  EXPECT_EQ(l.Split[1].format(), "dim0:2:1:3");
  // One border other than 0 is enough to print both; otherwise the 2 could be taken for the border
  // before.
  EXPECT_EQ((CVariable::SLayout::SSplit{1, 3, 0, 2}.format()), "dim1:3:0:2");
  EXPECT_EQ(l.formatSplit(), "dim1:4 dim0:2:1:3");
  l.DimOrder = {1, 0};
  EXPECT_EQ(l.formatDimOrder(), "1 0");
  EXPECT_EQ(CVariable::SLayout().formatDimOrder(), "");

  CVariable::SLayout m;
  // Two missing types are equal, and a missing one differs from a present one. Below, two separate
  // objects with the same content are equal, so the types are compared and not the pointers.
  EXPECT_TRUE(l.isSizeVarDataTypeEqual(m));
  l.SizeVarDataType = std::make_shared<CDataType>(type(CDataType::DataType_Int, 32));
  EXPECT_FALSE(l.isSizeVarDataTypeEqual(m));
  m.SizeVarDataType = std::make_shared<CDataType>(type(CDataType::DataType_Int, 32));
  EXPECT_TRUE(l.isSizeVarDataTypeEqual(m));
  m.SizeVarDataType->Unsigned = true;
  EXPECT_FALSE(l.isSizeVarDataTypeEqual(m));
}

// Split requests come from pragma arguments: every value a later pass would
// divide by or index with is checked before an entry is made.
TEST(Variable, SplitEntriesRefuseValuesOutOfRange) {
  using L = CVariable::SLayout;
  // The cast comes before the addition, so the sum 2147483648 is formed in 64 bits and does not
  // overflow.
  const int64_t big = int64_t(std::numeric_limits<int32_t>::max()) + 1;
  struct SCase {
    int64_t Dim, Parts, Before, After, NDims;
    L::ESplitFault Fault;
    const char *Text; // the entries afterwards
  } cases[] = {
      {1, 4, 0, 0, 2, L::SplitFault_None, "dim1:4"},
      {0, 2, 1, 3, 3, L::SplitFault_None, "dim0:2:1:3"},
      {2, 3, 0, 0, 3, L::SplitFault_None, "dim2:3"},
      // One part is no split, wherever it points.
      {5, 1, 0, 0, 2, L::SplitFault_None, ""},
      {200, 1, -1, -1, 2, L::SplitFault_None, ""},
      {2, 3, 0, 0, 2, L::SplitFault_Dim, ""},
      {-1, 3, 0, 0, 2, L::SplitFault_Dim, ""},
      {128, 2, 0, 0, 200, L::SplitFault_Dim, ""},
      {127, 2, 0, 0, 200, L::SplitFault_None, "dim127:2"},
      {127, 2, 0, 0, -1, L::SplitFault_None, "dim127:2"}, // dimensions not known
      {128, 2, 0, 0, -1, L::SplitFault_Dim, ""},
      {0, 0, 0, 0, 2, L::SplitFault_Parts, ""},
      {0, -2, 0, 0, 2, L::SplitFault_Parts, ""},
      {0, big, 0, 0, 2, L::SplitFault_Parts, ""},
      {0, 2, -1, 0, 2, L::SplitFault_BorderBefore, ""},
      {0, 2, big, 0, 2, L::SplitFault_BorderBefore, ""},
      {0, 2, 0, -1, 2, L::SplitFault_BorderAfter, ""},
  };
  // Two limits apply to the dimension: it must be below NDims, and it may not exceed 127 even
  // where NDims is 200. With NDims -1 only the second limit is left.
  for (const SCase &c : cases) {
    L l;
    const std::string what = "dim " + std::to_string(c.Dim) + " parts " + std::to_string(c.Parts) +
                             " of " + std::to_string(c.NDims);
    EXPECT_EQ(l.addSplit(c.Dim, c.Parts, c.Before, c.After, c.NDims), c.Fault) << what;
    // For a refused request the expected text is empty, so a fault that still left an entry behind
    // would show here.
    EXPECT_EQ(l.formatSplit(), c.Text) << what;
  }
  // Entries accumulate in request order; a refused one leaves the others.
  L l;
  EXPECT_EQ(l.addSplit(1, 2, 0, 0, 2), L::SplitFault_None);
  EXPECT_EQ(l.addSplit(0, 0, 0, 0, 2), L::SplitFault_Parts);
  EXPECT_EQ(l.addSplit(0, 3, 1, 1, 2), L::SplitFault_None);
  EXPECT_EQ(l.formatSplit(), "dim1:2 dim0:3:1:1");
}

TEST(Variable, CloneFollowsItsParameterOnlyWhenClonedWithIt) {
  auto f = make_node<CFunction>(CPos());
  auto p = f->addParam(CPos(), "x", InOut_In);
  auto x = f->Body->Variables->find("x");
  // addParam also made the variable x in the body; the link from it to the parameter is weak and
  // does not keep the parameter alive.
  ASSERT_EQ(x->ParamInExp.lock(), p);
  // ref lies outside the function and so is not cloned with it.
  auto ref = make_node<CVariable>(CPos(), "r");
  x->setReferenceTo(ref);

  CCloneMap map;
  auto f2 = clone(f, &map);
  auto x2 = f2->Body->Variables->find("x");
  ASSERT_TRUE(x2);
  EXPECT_NE(x2, x);
  // The copy has to point to the parameter of f2. Pointing to p would tie the two functions
  // together, and later changes to one would reach the other.
  EXPECT_EQ(x2->ParamInExp.lock(), f2->getParam(InOut_In).at(0).ptr());
  EXPECT_FALSE(x2->isReferenced());
  // Only x is still registered with ref; the copy neither kept the reference nor added itself to
  // the list.
  EXPECT_EQ(ref->ReferencedBy.size(), 1u);
  // The parameter's reference registered with the cloned variable.
  EXPECT_EQ(x2->Defs.size(), 1u);
  // A count of 2 would mean that the cloned parameter had registered with the original variable.
  EXPECT_EQ(x->Defs.size(), 1u);

  // Here the parameter is not cloned along, so the copy drops the link instead of sharing the
  // parameter with x, and it starts without definitions.
  auto alone = clone(x);
  EXPECT_TRUE(alone->ParamInExp.expired());
  EXPECT_TRUE(alone->Defs.empty());
}

//--------------------------------------------------------------- containers

TEST(VariableContainer, InsertRenameAndRemove) {
  auto c = make_node<CVariableContainer>();
  auto a = c->insert(CPos(), "a");
  // Inserting by name returns the existing variable if there is one. Inserting a finished node
  // under a taken name is an assertion failure instead, as tested further down.
  EXPECT_EQ(c->insert(CPos(), "a"), a);
  EXPECT_EQ(c->Variable.size(), 1u);

  auto x = make_node<CVariable>(CPos(), "x");
  auto x2 = make_node<CVariable>(CPos(), "x");
  auto x3 = make_node<CVariable>(CPos(), "x");
  c->insertRename(x);
  // The name x is taken, so numbering starts at 2; the next one finds x2 taken as well and becomes
  // x3.
  c->insertRename(x2);
  c->insertRename(x3);
  EXPECT_EQ(x->Name, "x");
  EXPECT_EQ(x2->Name, "x2");
  EXPECT_EQ(x3->Name, "x3");

  c->insert(make_node<CVariable>(CPos(), "t5"));
  auto t = make_node<CVariable>(CPos(), "t5");
  // Once t5 turns out to be taken, the new name is built from BaseName, not from Name: t with the
  // first free number gives t2, not t52 or t6.
  t->BaseName = "t";
  c->insertRename(t);
  EXPECT_EQ(t->Name, "t2");
  EXPECT_EQ(t->BaseName, "t");
  EXPECT_EQ(t->getParent<CVariableContainer>(), c);

  EXPECT_DEATH(c->insert(make_node<CVariable>(CPos(), "a")), "!find\\(var->Name\\)");
  // The temporary container is gone after this statement, while the returned pointer keeps q
  // alive. Removing a variable that the container does not hold ends in an assertion.
  auto elsewhere = make_node<CVariableContainer>()->insert(CPos(), "q");
  EXPECT_DEATH(c->remove(elsewhere), "false");
  c->remove(a);
  EXPECT_EQ(c->find("a"), nullptr);
}

TEST(VariableContainer, RemoveUnusedHonoursPseudoReferences) {
  auto c = make_node<CVariableContainer>();
  auto used = c->insert(CPos(), "used");
  auto pseudo = c->insert(CPos(), "pseudo");
  c->insert(CPos(), "none");
  // u and p are not read again; they are held so that the references exist while the container
  // looks for unused variables.
  auto u = make_node<CVariableRef>(CPos(), used, UseDef_Use);
  auto p = make_node<CVariableRef>(CPos(), pseudo, UseDef_Pseudo);
  // With true, pseudo references do not count as a use; with false they do.
  EXPECT_TRUE(pseudo->isUnused(true));
  EXPECT_FALSE(pseudo->isUnused(false));

  // Only none goes in this pass. pseudo follows once pseudo references are ignored, and used
  // survives both.
  EXPECT_EQ(c->removeUnused(false), 1u);
  EXPECT_NE(c->find("pseudo"), nullptr);
  EXPECT_EQ(c->removeUnused(true), 1u);
  EXPECT_EQ(c->find("pseudo"), nullptr);
  ASSERT_EQ(c->Variable.size(), 1u);
  EXPECT_EQ(c->Variable[0].ptr(), used);
}

TEST(VariableContainer, MemoryPerStorageClass) {
  auto f = make_node<CFunction>(CPos());
  auto &vars = *f->Body->Variables;
  vars.insert(var("local", Double, {10, 10}));
  auto heap = var("heap", Double, {100, 100});
  heap->Heap = true;
  vars.insert(heap);
  auto st = var("st", Double, {2, 2});
  st->Static = true;
  vars.insert(st);
  f->addParam(CPos(), "in", InOut_In);
  // addParam created this variable, so it is fetched by name to receive its type and size.
  vars.find("in")->getDT() = Double;
  vars.find("in")->getSize().setConstDimension(CSizeConstVec{50, 50});
  // The flags select heap and static memory, and both false means ordinary locals: 10 * 10 * 8 =
  // 800, 100 * 100 * 8 = 80000 and 2 * 2 * 8 = 32. The parameter, 50 * 50 * 8 = 20000 bytes,
  // appears in none of the sums.
  EXPECT_EQ(vars.getMemConsumption(false, false), 800);
  EXPECT_EQ(vars.getMemConsumption(true, false), 80000);
  EXPECT_EQ(vars.getMemConsumption(false, true), 32);
}

//------------------------------------------------------------- initialisers

// {..} text of an initialiser, elements by their double value.
std::string show(const std::shared_ptr<CExpression> &e) {
  // Nested lists are shown by recursion, so the braces mirror the nesting of the nodes.
  if (auto l = std::dynamic_pointer_cast<CCVarInit>(e)) {
    std::string s = "{";
    for (size_t i = 0; i < l->Initializers.size(); ++i)
      s += (i ? "," : "") + show(l->Initializers[i].ptr());
    return s + "}";
  }
  auto c = std::dynamic_pointer_cast<CConstantReal>(e);
  // The value is cut to an int, so the tests use whole numbers. A null pointer or any expression
  // that is not a real constant shows as a question mark.
  return c ? std::to_string(int(c->getDouble())) : "?";
}

TEST(Initialiser, FromMatrixDataLastDimensionOutermost) {
  struct SCase {
    CSizeConstVec Shape;
    const char *Expected;
  };
  // Element (r, c) holds 10 r + c, one-based.
  const SCase cases[] = {
      {{2, 3}, "{{11,21},{12,22},{13,23}}"},
      {{1, 3}, "{{11},{12},{13}}"},
      {{0, 3}, "{{},{},{}}"},
      {{1, 1}, "{{11}}"},
  };
  for (auto &c : cases) {
    auto data = make_node<CMatrixData>(CPos(), c.Shape, Double);
    for (int64_t r = 0; r < c.Shape[0]; ++r)
      for (int64_t k = 0; k < c.Shape[1]; ++k)
        data->set({r, k}, make_const(CPos(), double(10 * (r + 1) + k + 1), Double));
    auto v = make_node<CVariable>(CPos(), "v");
    // setInit turns the matrix into nested lists, one inner list per column: in the 2x3 case the
    // first column holds 11 and 21, so {11,21} comes first. With 0 rows the three columns remain
    // as empty lists.
    v->setInit(data);
    EXPECT_EQ(show(v->Init.ptr()), c.Expected);
    EXPECT_EQ(v->Init->getParent<CVariable>(), v);
  }
}

TEST(Initialiser, ZeroInitAndZeroTest) {
  auto m = var("m", Double, {2, 3});
  // A single 0, nested once per dimension, is enough for all six elements, since C fills the rest
  // of a partly initialised aggregate with zeros.
  m->setZeroInit();
  EXPECT_EQ(show(m->Init.ptr()), "{{0}}");
  EXPECT_EQ(m->Init->getDT(), Double);
  EXPECT_TRUE(m->isZeroInit());

  CDataType st;
  st.Type = CDataType::DataType_Struct;
  auto s = make_node<CVariable>(CPos(), "s");
  s->getDT() = st;
  s->getSize().setType(CSize::SizeType_Scalar);
  s->setZeroInit();
  EXPECT_EQ(show(s->Init.ptr()), "{{{0}}}");
  // Two levels are unwrapped to reach the innermost list, which stands for the struct itself; its
  // 0 is an int, whatever fields the struct has.
  auto innermost = std::dynamic_pointer_cast<CCVarInit>(
      std::dynamic_pointer_cast<CCVarInit>(
          std::dynamic_pointer_cast<CCVarInit>(s->Init.ptr())->Initializers[0].ptr())
          ->Initializers[0]
          .ptr());
  ASSERT_TRUE(innermost);
  EXPECT_EQ(innermost->getDT().Type, CDataType::DataType_Struct);
  EXPECT_EQ(innermost->Initializers[0]->getDT().Type, CDataType::DataType_Int);

  auto list = [](std::vector<std::shared_ptr<CExpression>> l) {
    return make_node<CCVarInit>(CPos(), l, Double);
  };
  // Negative zero equals zero and counts, while NaN does not. A complex constant needs both parts
  // to be zero.
  EXPECT_TRUE(isZeroInit(make_constdbl(CPos(), -0.0)));
  EXPECT_FALSE(isZeroInit(make_constdbl(CPos(), std::nan(""))));
  CDataType cplx = Double;
  cplx.Complex = true;
  EXPECT_TRUE(isZeroInit(make_constcomplex(CPos(), 0.0, -0.0, cplx)));
  EXPECT_FALSE(isZeroInit(make_constcomplex(CPos(), 0.0, 1.0, cplx)));
  EXPECT_FALSE(isZeroInit(make_constcomplex(CPos(), 2.0, 0.0, cplx)));
  EXPECT_FALSE(isZeroInit(make_constcomplex(CPos(), std::nan(""), 0.0, cplx)));
  EXPECT_TRUE(isZeroInit(list({list({make_constdbl(CPos(), 0)})})));
  // Only the form with one element per level is accepted, so two zeros are refused although all
  // values are zero; an empty list and a null pointer are refused too.
  EXPECT_FALSE(isZeroInit(list({make_constdbl(CPos(), 0), make_constdbl(CPos(), 0)})));
  EXPECT_FALSE(isZeroInit(list({})));
  EXPECT_FALSE(isZeroInit(nullptr));
  EXPECT_FALSE(make_node<CVariable>(CPos(), "e")->isZeroInit());

  // list() passes only the elements and the type, so the C language flag, the scalar size and the
  // computed range checked here come from the node itself.
  auto ci = list({});
  EXPECT_TRUE(ci->getDT().CLanguage);
  EXPECT_TRUE(ci->getSize().isScalar());
  EXPECT_TRUE(ci->getVR().Computed);
}

} // namespace
