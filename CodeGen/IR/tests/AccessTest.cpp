// Indexed reads and assignments, end keywords, structure access.
#include <gtest/gtest.h>

#include <sstream>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/Ops/Calc_Size.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;

namespace {

// Answers sizes from the formats in the tree, for one function.
class CFakeCalcSize : public CalcFormat::ICalcSize {
public:
  // Must be set before a size question that depends on the language, since getFunction hands it
  // out.
  std::shared_ptr<CFunction> F;
  CSize Result;
  std::ostringstream Out;

  bool isSCC() override { return false; }
  void SCCRecalcBottom() override {}
  void RaiseError() override {}
  std::shared_ptr<CFunction> getFunction() override { return F; }
  int getDebugLevel() override { return 0; }
  std::ostream &getDebugOut() override { return Out; }
  // Types, sizes and ranges are read straight off the node, so a test sets up its case by changing
  // the formats of the nodes it built.
  const CDataType &getDT(plain_ptr<CExpression> e) override { return e->getDT(); }
  bool hasDT(plain_ptr<CExpression>) override { return true; }
  const CSize &getSize(plain_ptr<CExpression> e) override { return e->getSize(); }
  const CSize &getSizeUndef(plain_ptr<CExpression> e) override { return e->getSize(); }
  bool hasSize(plain_ptr<CExpression>) override { return true; }
  dim_t getNDim(plain_ptr<CExpression> e) override {
    // A constant shape answers with its number of extents, so {1, 1, 2} gives 3; any other size
    // counts as two-dimensional.
    return e->getSize().isConst() ? dim_t(e->getSize().Dim.size()) : dim_t(2);
  }
  const CValRange &getValRange(plain_ptr<CExpression> e) override { return e->getVR(); }
  bool hasValRange(plain_ptr<CExpression>) override { return true; }
  // No expression has a known value here, so answers have to come from the formats.
  std::shared_ptr<CExpression> getValRef(plain_ptr<CExpression>, bool) override { return nullptr; }
  bool hasVal(plain_ptr<CExpression>, bool) override { return false; }
  CSize &ref() override { return Result; }
};

// Makes a new node on every call; a test that compares identities has to keep the result.
std::shared_ptr<CVariableRef> ref(std::shared_ptr<CVariable> v, EUseDef ud) {
  return make_node<CVariableRef>(CPos(), v, ud);
}

} // namespace

// The references: a=5; a(3)=1; disp(size(a)) prints 1 3 in octave-cli and
// 3 1 in scilab-cli.
TEST(ArrayAccess, LinearGrowingDimension) {
  // One case: the shape before the write and the dimension expected to grow, counted from 0. A
  // Matlab scalar becomes 1x3, hence 1; a Scilab scalar becomes 3x1, hence 0. The value -1 stands
  // for shapes where no single dimension is picked, such as 2x3 or 1x1x2, and for a fixed size.
  struct Row {
    ELanguage lang;
    CSizeConstVec shape;
    bool fixed;
    std::optional<int> dim;
  };
  // The languages part ways on scalars and empty arrays; a 1x4 row grows along its columns in
  // both.
  const Row rows[] = {
      {Language_Matlab, {1, 1}, false, 1},  {Language_Matlab, {3, 1}, false, 0},
      {Language_Matlab, {2, 3}, false, -1}, {Language_Matlab, {0, 0}, false, 1},
      {Language_Matlab, {1, 4}, false, 1},  {Language_Scilab, {1, 1}, false, 0},
      {Language_Scilab, {0, 0}, false, 0},  {Language_Scilab, {1, 4}, false, 1},
      {Language_Matlab, {1, 1}, true, -1},  {Language_Matlab, {1, 1, 2}, false, -1},
  };
  for (auto &r : rows) {
    CFakeCalcSize calc;
    calc.F = make_node<CFunction>(CPos());
    calc.F->Language = r.lang;
    auto a = make_node<CVariable>(CPos(), "a");
    auto use = ref(a, UseDef_Use);
    // The shape goes on the use reference, which stands for the array before the write; the
    // defining reference is left as made.
    use->getSize().setConstDimension(r.shape);
    auto lv = make_node<CArrayAccessLValue>(
        CPos(), CArrayAccessBase::Type_LinearAccess, use, ref(a, UseDef_Def),
        std::vector<std::shared_ptr<CExpression>>{make_constdbl(CPos(), 3)});
    lv->FixedSize = r.fixed;
    // The streamed values tell which row failed, as the loop shares one expectation.
    EXPECT_EQ(CalcFormat::getLinearAccessGrowingDim(*lv, calc, false), r.dim)
        << r.lang << " " << r.shape.size() << " " << r.fixed;
  }

  // Nothing known about the extents: no answer.
  CFakeCalcSize calc;
  calc.F = make_node<CFunction>(CPos());
  calc.F->Language = Language_Matlab;
  auto a = make_node<CVariable>(CPos(), "a");
  auto use = ref(a, UseDef_Use);
  // The number of dimensions is known but not their extents, so the array could be a row, a column
  // or neither. The answer is then nullopt, which is distinct from the definite -1.
  use->getSize().setType(CSize::SizeType_NDim);
  use->getSize().NDim = 2;
  auto lv = make_node<CArrayAccessLValue>(CPos(), CArrayAccessBase::Type_LinearAccess, use,
                                          ref(a, UseDef_Def));
  EXPECT_EQ(CalcFormat::getLinearAccessGrowingDim(*lv, calc, false), std::nullopt);
  auto sub = make_node<CArrayAccessLValue>(CPos(), CArrayAccessBase::Type_SubscriptAccess,
                                           ref(a, UseDef_Use), ref(a, UseDef_Def));
  // The question makes sense for one linear index only. A death test runs the statement in a child
  // process and matches the pattern against its error output.
  EXPECT_DEATH(CalcFormat::getLinearAccessGrowingDim(*sub, calc, false),
               "Type == Type_LinearAccess");
}

TEST(ArrayAccess, IndicesAndOrigins) {
  auto x = make_node<CVariable>(CPos(), "x");
  auto read =
      make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_SubscriptAccess, ref(x, UseDef_Use),
                              std::vector<std::shared_ptr<CExpression>>{make_constdbl(CPos(), 1),
                                                                        make_constdbl(CPos(), 2)});
  // Subscripts count from 1, while the C access further down counts from 0.
  EXPECT_EQ(read->getIndexOrigin(), 1);
  // Making the access computes no size.
  EXPECT_FALSE(read->getSize().isValid());
  read->FullWidthAccess = {true, true};
  auto e = make_constdbl(CPos(), 9);
  // Inserting at 0 shifts the existing indices and their flags together: {true, true} becomes
  // {false, true, true}.
  read->addAccess(e, 0, false);
  EXPECT_EQ(read->Access[0].get(), e.get());
  EXPECT_EQ(read->FullWidthAccess, (std::vector<bool>{false, true, true}));
  EXPECT_FALSE(read->isFullArrayAccess());
  // Full access needs the flag of every index, so the one inserted index had been enough to deny
  // it.
  read->FullWidthAccess[0] = true;
  EXPECT_TRUE(read->isFullArrayAccess());
  // Position -1 appends: two indices at the start, one put in front and one at the end make four.
  read->addAccess(make_constdbl(CPos(), 4), -1, false);
  EXPECT_EQ(read->Access.size(), 4u);
  EXPECT_FALSE(read->FullWidthAccess.back());
  // Leaves three flags for four indices, and the mismatch must be caught rather than answered. The
  // backslashes in the pattern keep the parentheses from acting as a regular expression group.
  read->FullWidthAccess.pop_back();
  EXPECT_DEATH(read->isFullArrayAccess(), "FullWidthAccess.size\\(\\) == Access.size\\(\\)");

  auto scalarUse = ref(x, UseDef_Use);
  scalarUse->getSize().setType(CSize::SizeType_Scalar);
  auto c = make_node<CArrayAccessLValue>(CPos(), CArrayAccessBase::Type_CArrayAccess, scalarUse,
                                         ref(x, UseDef_Def));
  EXPECT_EQ(c->getIndexOrigin(), 0);
  // The l-value takes its size from the use reference, which was made scalar before the access was
  // built.
  EXPECT_TRUE(c->getSize().isScalar());
  EXPECT_EQ(c->getUseExp().get(), scalarUse.get());

  // Does not descend, so it records the names of the direct children in the order accept hands
  // them out.
  struct CNames : CNodeVisitor {
    std::vector<std::string> Seen;
    void visit(CNode *, const char *m) override { Seen.push_back(m); }
  } names;
  auto lv = make_node<CArrayAccessLValue>(
      CPos(), CArrayAccessBase::Type_LinearAccess, ref(x, UseDef_Use), ref(x, UseDef_Def),
      std::vector<std::shared_ptr<CExpression>>{make_constdbl(CPos(), 1)});
  lv->accept(&names);
  // Pins the order too: a visitor meets the indices first, then the old value, then the new
  // definition.
  EXPECT_EQ(names.Seen, (std::vector<std::string>{"Format", "Access", "VarUse", "VarDef"}));
}

TEST(ArrayAccess, EndKeywordFollowsClonedAccess) {
  auto x = make_node<CVariable>(CPos(), "x");
  auto end = make_node<CArrayAccessEndKeyword>(CPos());
  // A new keyword belongs to no dimension yet, but its own value is already known to be a 1x1
  // number.
  EXPECT_EQ(end->Dim, CArrayAccessEndKeyword::Unresolved);
  EXPECT_EQ(end->getSize().Dim, (CSizeConstVec{1, 1}));
  auto acc =
      make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_LinearAccess, ref(x, UseDef_Use),
                              std::vector<std::shared_ptr<CExpression>>{end});
  // Access and keyword refer to each other, so the link back can be set only after the access
  // exists. The second argument is what Dim holds afterwards.
  end->setAccess(acc, -1);

  auto copy = clone(acc);
  auto copyEnd = std::dynamic_pointer_cast<CArrayAccessEndKeyword>(copy->Access[0].ptr());
  ASSERT_TRUE(copyEnd);
  // Cloning the access must move the copied keyword over to the copy; a link to the old access
  // would resolve the end against the wrong array.
  EXPECT_EQ(copyEnd->Access.lock(), copy);
  EXPECT_EQ(copyEnd->AccessId, copy->Id);
  EXPECT_EQ(copyEnd->Dim, -1);

  // Cloned alone, the keyword keeps its access.
  auto lone = clone(end);
  EXPECT_EQ(lone->Access.lock(), acc);
}

TEST(StructAccess, InnerReference) {
  auto s = make_node<CVariable>(CPos(), "s");
  // Every call makes a new variable and a new reference, so no two accesses share a field node.
  auto field = [] {
    return make_node<CVariableRef>(CPos(), make_node<CVariable>(CPos(), "f"), UseDef_Use);
  };

  auto def = ref(s, UseDef_Def);
  auto lvAcc = make_node<CArrayAccessLValue>(CPos(), CArrayAccessBase::Type_LinearAccess,
                                             ref(s, UseDef_Use), def);
  auto a1 = make_node<CStructAccess>(CPos(), lvAcc, field(), "f");
  // For an indexed assignment the inner reference is the defining one, not the use that stands
  // beside it.
  EXPECT_EQ(a1->getStructInnerVref(), def);
  EXPECT_EQ(a1->getArrayAccess(), lvAcc);

  auto use = ref(s, UseDef_Use);
  auto rAcc = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_LinearAccess, use);
  auto a2 = make_node<CStructAccess>(CPos(), rAcc, field(), "f");
  // A read has a single reference, the array of the access.
  EXPECT_EQ(a2->getStructInnerVref(), use);

  auto inner = ref(s, UseDef_Use);
  auto nested = make_node<CStructAccess>(CPos(), inner, field(), "g");
  auto rAcc2 =
      make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_LinearAccess, ref(s, UseDef_Use));
  auto a3 = make_node<CStructAccess>(CPos(), nested, rAcc2, "f");
  // The search goes down through the nested structure access to the reference at its bottom.
  EXPECT_EQ(a3->getStructInnerVref(), inner);
  // An index on the field side does not count: the structure side of a3 is another structure
  // access, so there is no array access to return.
  EXPECT_EQ(a3->getArrayAccess(), nullptr);
  EXPECT_EQ(a3->FieldName, "f");

  struct CNames : CNodeVisitor {
    std::vector<std::string> Seen;
    void visit(CNode *, const char *m) override { Seen.push_back(m); }
  } names;
  a1->accept(&names);
  EXPECT_EQ(names.Seen, (std::vector<std::string>{"Format", "StructVar", "Exp"}));

  // A structure access must lead down to a variable; a constant is refused while the node is being
  // made.
  EXPECT_DEATH(make_node<CStructAccess>(CPos(), make_constdbl(CPos(), 1), field(), "f"),
               "CVariableRef");
}

namespace {
// A position with just a line number, enough to see whether a new node took over the position of
// its source.
CPos at(uint64_t line) {
  CPos p;
  p.Begin.Line = line;
  return p;
}

// Returns -1 for an expression that is no real constant. The indices in use are positive, so a
// copy that lost its value cannot pass for the original.
double indexValue(const std::shared_ptr<CExpression> &e) {
  auto c = std::dynamic_pointer_cast<CConstantReal>(e);
  return c ? c->getDouble() : -1;
}
} // namespace

TEST(AccessLValue, ReadingCounterpart) {
  auto x = make_node<CVariable>(CPos(), "x");
  std::vector<std::shared_ptr<CExpression>> idx{make_constdbl(CPos(), 2), make_constdbl(CPos(), 3)};
  auto lv = make_node<CArrayAccessLValue>(at(7), CArrayAccessBase::Type_SubscriptAccess,
                                          ref(x, UseDef_Use), ref(x, UseDef_Def), idx);
  auto rv = std::dynamic_pointer_cast<CArrayAccess>(CAssignExpression::lvalue2rvalue(lv));
  ASSERT_TRUE(rv);
  EXPECT_EQ(rv->Pos.Begin.Line, 7u);
  EXPECT_EQ(rv->Type, CArrayAccessBase::Type_SubscriptAccess);
  auto read = std::dynamic_pointer_cast<CVariableRef>(rv->Exp.ptr());
  ASSERT_TRUE(read);
  // The read gets a reference of its own; sharing VarUse would place one node in two trees.
  EXPECT_NE(read, lv->VarUse.ptr());
  EXPECT_EQ(read->getVar(), x);
  EXPECT_EQ(read->getUseDef(), UseDef_Use);
  // The new reference must also be entered among the uses of x, where it is looked up by its raw
  // pointer.
  EXPECT_EQ(x->Uses.count(read.get()), 1u);
  ASSERT_EQ(rv->Access.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NE(rv->Access[i].ptr(), lv->Access[i].ptr()); // copies, the l-value keeps its own
    EXPECT_EQ(indexValue(rv->Access[i].ptr()), indexValue(lv->Access[i].ptr()));
  }
  // The conversion copies the indices out and must not empty the l-value.
  EXPECT_EQ(lv->Access.size(), 2u);

  // s(1).f = ...: both sides of the field access turn into reads.
  auto s = make_node<CVariable>(CPos(), "s");
  auto f = make_node<CVariable>(CPos(), "s.f");
  auto slv = make_node<CArrayAccessLValue>(
      CPos(), CArrayAccessBase::Type_LinearAccess, ref(s, UseDef_Use), ref(s, UseDef_Def),
      std::vector<std::shared_ptr<CExpression>>{make_constdbl(CPos(), 1)});
  auto sa = make_node<CStructAccess>(at(9), slv, ref(f, UseDef_Def), "f");
  // Set by hand so that the result's cleared flag below proves something.
  sa->IsLValue = true;
  auto rs = std::dynamic_pointer_cast<CStructAccess>(CAssignExpression::lvalue2rvalue(sa));
  ASSERT_TRUE(rs);
  EXPECT_FALSE(rs->IsLValue);
  EXPECT_EQ(rs->FieldName, "f");
  EXPECT_EQ(rs->Pos.Begin.Line, 9u);
  auto inner = std::dynamic_pointer_cast<CArrayAccess>(rs->StructVar.ptr());
  ASSERT_TRUE(inner);
  EXPECT_EQ(rs->getStructInnerVref()->getVar(), s);
  // In the l-value the inner reference is a definition, so the conversion has to reach below the
  // field access as well.
  EXPECT_EQ(rs->getStructInnerVref()->getUseDef(), UseDef_Use);
  auto field = std::dynamic_pointer_cast<CVariableRef>(rs->Exp.ptr());
  ASSERT_TRUE(field);
  EXPECT_EQ(field->getVar(), f);
  EXPECT_EQ(field->getUseDef(), UseDef_Use);
  // The source node keeps its flag, since the conversion builds a new node.
  EXPECT_TRUE(sa->IsLValue);
}

TEST(StructAccess, AccessesAboveAReference) {
  auto s = make_node<CVariable>(CPos(), "s");
  auto a = make_node<CVariable>(CPos(), "s.a");
  auto b = make_node<CVariable>(CPos(), "s.a.b");
  // s.a(k).b: the field a is read through an index.
  auto base = ref(s, UseDef_Use);
  auto k = ref(make_node<CVariable>(CPos(), "k"), UseDef_Use);
  auto aRef = ref(a, UseDef_Use);
  auto aAcc = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_LinearAccess, aRef,
                                      std::vector<std::shared_ptr<CExpression>>{k});
  auto sa = make_node<CStructAccess>(CPos(), base, aAcc, "a");
  auto bRef = ref(b, UseDef_Use);
  auto sab = make_node<CStructAccess>(CPos(), sa, bRef, "b");

  using list = std::vector<std::shared_ptr<CStructAccess>>;
  // The field b hangs on the field side of the outer access alone; the inner access sits on its
  // structure side and is not listed.
  EXPECT_EQ(bRef->getVrefStructAccess(), list{sab});
  // The index on a does not break the chain: from aRef the way leads through the array access to
  // sa, and from there to sab, whose structure side sa is.
  EXPECT_EQ(aRef->getVrefStructAccess(), (list{sab, sa})); // outermost first
  EXPECT_EQ(base->getVrefStructAccess(), list{});          // the structure itself
  EXPECT_EQ(k->getVrefStructAccess(), list{});             // an index is no field
  EXPECT_EQ(ref(s, UseDef_Use)->getVrefStructAccess(), list{});

  // An assigned field: both references of the indexed assignment start there.
  auto use = ref(s, UseDef_Use), def = ref(s, UseDef_Def);
  auto lv = make_node<CArrayAccessLValue>(
      CPos(), CArrayAccessBase::Type_LinearAccess, use, def,
      std::vector<std::shared_ptr<CExpression>>{make_constdbl(CPos(), 1)});
  auto fRef = ref(make_node<CVariable>(CPos(), "s.f"), UseDef_Def);
  auto sf = make_node<CStructAccess>(CPos(), lv, fRef, "f");
  // A defined field is answered like one that is read.
  EXPECT_EQ(fRef->getVrefStructAccess(), list{sf});
  EXPECT_EQ(def->getVrefStructAccess(), list{});
  EXPECT_EQ(use->getVrefStructAccess(), list{});
}

TEST(ParameterExpression, StructureFieldsAndPlaceholders) {
  auto s = make_node<CVariable>(CPos(), "s");
  auto f = make_node<CVariable>(CPos(), "s.f");
  auto base = ref(s, UseDef_Use), field = ref(f, UseDef_Use);
  auto p = make_node<CParameterExpression>(
      CPos(), make_node<CStructAccess>(CPos(), base, field, "f"), InOut_In);
  // In s.f the outer reference is the structure s and the inner one the field f; for a plain
  // number both are null.
  EXPECT_EQ(p->getExpOuterVref(), base);
  EXPECT_EQ(p->getExpInnerVref(), field);
  EXPECT_FALSE(p->isEmpty());

  auto noField = make_node<CParameterExpression>(
      CPos(), make_node<CStructAccess>(CPos(), ref(s, UseDef_Use), nullptr, "f"), InOut_In);
  // A structure access may lack its field expression, and the question then answers null.
  EXPECT_EQ(noField->getExpInnerVref(), nullptr);
  auto number = make_node<CParameterExpression>(CPos(), make_constdbl(CPos(), 1), InOut_In);
  EXPECT_EQ(number->getExpOuterVref(), nullptr);
  EXPECT_EQ(number->getExpInnerVref(), nullptr);

  auto out = make_node<CParameterExpression>(CPos(), make_node<CEmptyLValue>(CPos()), InOut_Out);
  EXPECT_TRUE(out->isEmpty());
  // Emptiness means the placeholder node for an ignored output. A missing expression is something
  // else and does not count as empty.
  EXPECT_FALSE(make_node<CParameterExpression>(CPos(), nullptr, InOut_Out)->isEmpty());
}
