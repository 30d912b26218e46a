// Indexed reads and assignments, end keywords, structure access.
#include <gtest/gtest.h>

#include <sstream>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Types/Calc.h"
#include "CodeGen/Types/ValRange.h"

using namespace MatrixAST;

namespace {

// Answers sizes from the formats in the tree, for one function.
class CFakeCalcSize : public CalcFormat::ICalcSize {
public:
  std::shared_ptr<CFunction> F;
  CSize Result;
  std::ostringstream Out;

  bool isSCC() override { return false; }
  void SCCRecalcBottom() override {}
  void RaiseError() override {}
  std::shared_ptr<CFunction> getFunction() override { return F; }
  int getDebugLevel() override { return 0; }
  std::ostream &getDebugOut() override { return Out; }
  const CDataType &getDT(plain_ptr<CExpression> e) override { return e->getDT(); }
  bool hasDT(plain_ptr<CExpression>) override { return true; }
  const CSize &getSize(plain_ptr<CExpression> e) override { return e->getSize(); }
  const CSize &getSizeUndef(plain_ptr<CExpression> e) override { return e->getSize(); }
  bool hasSize(plain_ptr<CExpression>) override { return true; }
  dim_t getNDim(plain_ptr<CExpression> e) override {
    return e->getSize().isConst() ? dim_t(e->getSize().Dim.size()) : dim_t(2);
  }
  const CValRange &getValRange(plain_ptr<CExpression> e) override { return e->getVR(); }
  bool hasValRange(plain_ptr<CExpression>) override { return true; }
  std::shared_ptr<CExpression> getValRef(plain_ptr<CExpression>, bool) override { return nullptr; }
  bool hasVal(plain_ptr<CExpression>, bool) override { return false; }
  CSize &ref() override { return Result; }
};

std::shared_ptr<CVariableRef> ref(std::shared_ptr<CVariable> v, EUseDef ud) {
  return make_node<CVariableRef>(CPos(), v, ud);
}

} // namespace

// The references: a=5; a(3)=1; disp(size(a)) prints 1 3 in octave-cli and
// 3 1 in scilab-cli.
TEST(ArrayAccess, LinearGrowingDimension) {
  struct Row {
    ELanguage lang;
    CSizeConstVec shape;
    bool fixed;
    std::optional<int> dim;
  };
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
    use->getSize().setConstDimension(r.shape);
    auto lv = make_node<CArrayAccessLValue>(
        CPos(), CArrayAccessBase::Type_LinearAccess, use, ref(a, UseDef_Def),
        std::vector<std::shared_ptr<CExpression>>{make_constdbl(CPos(), 3)});
    lv->FixedSize = r.fixed;
    EXPECT_EQ(lv->getLinearAccessGrowingDim(calc, false), r.dim)
        << r.lang << " " << r.shape.size() << " " << r.fixed;
  }

  // Nothing known about the extents: no answer.
  CFakeCalcSize calc;
  calc.F = make_node<CFunction>(CPos());
  calc.F->Language = Language_Matlab;
  auto a = make_node<CVariable>(CPos(), "a");
  auto use = ref(a, UseDef_Use);
  use->getSize().setType(CSize::SizeType_NDim);
  use->getSize().NDim = 2;
  auto lv = make_node<CArrayAccessLValue>(CPos(), CArrayAccessBase::Type_LinearAccess, use,
                                          ref(a, UseDef_Def));
  EXPECT_EQ(lv->getLinearAccessGrowingDim(calc, false), std::nullopt);
  auto sub = make_node<CArrayAccessLValue>(CPos(), CArrayAccessBase::Type_SubscriptAccess,
                                           ref(a, UseDef_Use), ref(a, UseDef_Def));
  EXPECT_DEATH(sub->getLinearAccessGrowingDim(calc, false), "Type == Type_LinearAccess");
}

TEST(ArrayAccess, IndicesAndOrigins) {
  auto x = make_node<CVariable>(CPos(), "x");
  auto read =
      make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_SubscriptAccess, ref(x, UseDef_Use),
                              std::vector<std::shared_ptr<CExpression>>{make_constdbl(CPos(), 1),
                                                                        make_constdbl(CPos(), 2)});
  EXPECT_EQ(read->getIndexOrigin(), 1);
  EXPECT_FALSE(read->getSize().isValid());
  read->FullWidthAccess = {true, true};
  auto e = make_constdbl(CPos(), 9);
  read->addAccess(e, 0, false);
  EXPECT_EQ(read->Access[0].get(), e.get());
  EXPECT_EQ(read->FullWidthAccess, (std::vector<bool>{false, true, true}));
  EXPECT_FALSE(read->isFullArrayAccess());
  read->FullWidthAccess[0] = true;
  EXPECT_TRUE(read->isFullArrayAccess());
  read->addAccess(make_constdbl(CPos(), 4), -1, false);
  EXPECT_EQ(read->Access.size(), 4u);
  EXPECT_FALSE(read->FullWidthAccess.back());
  read->FullWidthAccess.pop_back();
  EXPECT_DEATH(read->isFullArrayAccess(), "FullWidthAccess.size\\(\\) == Access.size\\(\\)");

  auto scalarUse = ref(x, UseDef_Use);
  scalarUse->getSize().setType(CSize::SizeType_Scalar);
  auto c = make_node<CArrayAccessLValue>(CPos(), CArrayAccessBase::Type_CArrayAccess, scalarUse,
                                         ref(x, UseDef_Def));
  EXPECT_EQ(c->getIndexOrigin(), 0);
  EXPECT_TRUE(c->getSize().isScalar());
  EXPECT_EQ(c->getUseExp().get(), scalarUse.get());

  struct CNames : CNodeVisitor {
    std::vector<std::string> Seen;
    void visit(CNode *, const char *m) override { Seen.push_back(m); }
  } names;
  auto lv = make_node<CArrayAccessLValue>(
      CPos(), CArrayAccessBase::Type_LinearAccess, ref(x, UseDef_Use), ref(x, UseDef_Def),
      std::vector<std::shared_ptr<CExpression>>{make_constdbl(CPos(), 1)});
  lv->accept(&names);
  EXPECT_EQ(names.Seen, (std::vector<std::string>{"Format", "Access", "VarUse", "VarDef"}));
}

TEST(ArrayAccess, EndKeywordFollowsClonedAccess) {
  auto x = make_node<CVariable>(CPos(), "x");
  auto end = make_node<CArrayAccessEndKeyword>(CPos());
  EXPECT_EQ(end->Dim, CArrayAccessEndKeyword::Unresolved);
  EXPECT_EQ(end->getSize().Dim, (CSizeConstVec{1, 1}));
  auto acc =
      make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_LinearAccess, ref(x, UseDef_Use),
                              std::vector<std::shared_ptr<CExpression>>{end});
  end->setAccess(acc, -1);

  auto copy = clone(acc);
  auto copyEnd = std::dynamic_pointer_cast<CArrayAccessEndKeyword>(copy->Access[0].ptr());
  ASSERT_TRUE(copyEnd);
  EXPECT_EQ(copyEnd->Access.lock(), copy);
  EXPECT_EQ(copyEnd->AccessId, copy->Id);
  EXPECT_EQ(copyEnd->Dim, -1);

  // Cloned alone, the keyword keeps its access.
  auto lone = clone(end);
  EXPECT_EQ(lone->Access.lock(), acc);
}

TEST(StructAccess, InnerReference) {
  auto s = make_node<CVariable>(CPos(), "s");
  auto field = [] {
    return make_node<CVariableRef>(CPos(), make_node<CVariable>(CPos(), "f"), UseDef_Use);
  };

  auto def = ref(s, UseDef_Def);
  auto lvAcc = make_node<CArrayAccessLValue>(CPos(), CArrayAccessBase::Type_LinearAccess,
                                             ref(s, UseDef_Use), def);
  auto a1 = make_node<CStructAccess>(CPos(), lvAcc, field(), "f");
  EXPECT_EQ(a1->getStructInnerVref(), def);
  EXPECT_EQ(a1->getArrayAccess(), lvAcc);

  auto use = ref(s, UseDef_Use);
  auto rAcc = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_LinearAccess, use);
  auto a2 = make_node<CStructAccess>(CPos(), rAcc, field(), "f");
  EXPECT_EQ(a2->getStructInnerVref(), use);

  auto inner = ref(s, UseDef_Use);
  auto nested = make_node<CStructAccess>(CPos(), inner, field(), "g");
  auto rAcc2 =
      make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_LinearAccess, ref(s, UseDef_Use));
  auto a3 = make_node<CStructAccess>(CPos(), nested, rAcc2, "f");
  EXPECT_EQ(a3->getStructInnerVref(), inner);
  EXPECT_EQ(a3->getArrayAccess(), nullptr);
  EXPECT_EQ(a3->FieldName, "f");

  struct CNames : CNodeVisitor {
    std::vector<std::string> Seen;
    void visit(CNode *, const char *m) override { Seen.push_back(m); }
  } names;
  a1->accept(&names);
  EXPECT_EQ(names.Seen, (std::vector<std::string>{"Format", "StructVar", "Exp"}));

  EXPECT_DEATH(make_node<CStructAccess>(CPos(), make_constdbl(CPos(), 1), field(), "f"),
               "CVariableRef");
}
