// Size descriptions, formats and the expression base.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/NodeCollect.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/Ops/MatrixOperators.h"

using namespace MatrixAST;

namespace {

CDataType sizeType() {
  CDataType dt;
  dt.setSizeType();
  return dt;
}

std::shared_ptr<CExpression> sz(int64_t n) { return make_constsize(CPos(), n); }

// A scalar variable reference of the size type whose value is unknown.
std::shared_ptr<CExpression> unknownExtent() {
  auto v = make_node<CVariable>(CPos(), "n");
  auto r = make_node<CVariableRef>(CPos(), v, UseDef_Use);
  r->getSize().setType(CSize::SizeType_Scalar);
  r->getDT() = sizeType();
  static std::vector<std::shared_ptr<CVariable>> keep;
  keep.push_back(v);
  return r;
}

CSizeInterval iv(int64_t lo, int64_t up) {
  CSizeInterval i;
  i.set(lo, up);
  return i;
}

} // namespace

TEST(CSize, DimensionCounts) {
  struct {
    CSizeConstVec dims;
    int ndim, ignoringTrailing;
  } cases[] = {
      {{3, 1, 1}, 3, 2}, {{3, 4, 1, 1}, 4, 2}, {{1, 1}, 2, 2}, {{2, 1, 5}, 3, 3}, {{}, 0, 0}};
  for (auto &c : cases) {
    CSize s;
    s.setConstDimension(c.dims);
    EXPECT_EQ(s.getConstNDim(), c.ndim) << c.dims.format("x");
    EXPECT_EQ(s.getConstNDim_IgnoreTrailingSingleton(), c.ignoringTrailing) << c.dims.format("x");
  }
  CSize s;
  s.setConstRangeDimension({iv(3, 3), iv(1, 1), iv(1, 1)});
  EXPECT_EQ(s.getConstNDim_IgnoreTrailingSingleton(), 2);
  s.setType(CSize::SizeType_Scalar);
  EXPECT_EQ(s.getConstNDim(), 0);
  s.setType(CSize::SizeType_Undef);
  EXPECT_EQ(s.getConstNDim(), 2);
  EXPECT_EQ(s.getConstDimension(), (CSizeConstVec{0, 0}));
}

TEST(CSize, ExtentsAndTextForms) {
  CSize s;
  s.setConstDimension(2, 3);
  auto d = get_constant(s.getDim(5, false));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->getDouble(), 1);
  EXPECT_EQ(s.getConstDim(1), 3);
  EXPECT_EQ(s.getDim(1)->getDT(), sizeType());
  EXPECT_EQ(s.format(), "2 x 3");
  EXPECT_TRUE(s.hasConst());

  s.setConstDimension(-1, 5);
  EXPECT_EQ(s.Dim, (CSizeConstVec{5}));
  s.setConstDimension(-1, -1);
  EXPECT_EQ(s.Type, CSize::SizeType_Const);
  EXPECT_TRUE(s.Dim.empty());
  EXPECT_EQ(s.format(), "");

  s.setConstRangeDimension({iv(2, 2), CSizeInterval()});
  EXPECT_EQ(s.format(), "2 x [0,inf]");
  EXPECT_FALSE(s.hasConst());
  EXPECT_FALSE(s.hasConstFullInterval());
  EXPECT_TRUE(s.hasConstPartialInterval());
  auto e = std::dynamic_pointer_cast<CMatrixData>(s.getExp());
  ASSERT_TRUE(e);
  ASSERT_EQ(e->Data.size(), 2u);
  EXPECT_EQ(get_constant(e->Data[0].ptr())->getDouble(), 2);
  auto ai = dynamic_pointer_cast<CAllInterval>(e->Data[1]);
  ASSERT_TRUE(ai);
  EXPECT_EQ(get_constant(ai->Start.ptr())->getDouble(), 0);
  EXPECT_EQ(get_constant(ai->Stop.ptr())->getDouble(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(e->getDT(), sizeType());

  struct {
    CSize::EType type;
    const char *text, *kind;
  } kinds[] = {{CSize::SizeType_Scalar, "scalar", "Scalar"},
               {CSize::SizeType_Undef, "undef", "Undef"},
               {CSize::SizeType_UndefWeak, "undef<weak>", "Undef"},
               {CSize::SizeType_Void, "", "Void"},
               {CSize::SizeType_MultiResult, "", "MultiResult"}};
  for (auto &k : kinds) {
    CSize t;
    t.setType(k.type);
    EXPECT_EQ(t.format(), k.text);
    EXPECT_EQ(t.getTypeStr(), k.kind);
  }
  CSize n;
  n.setConstNDim(3);
  EXPECT_EQ(n.format(), "3 dims");
  EXPECT_EQ(n.getConstInterval(false).size(), 3u);
  EXPECT_TRUE(n.getConstInterval(true).empty());
}

TEST(CSize, ExpressionSizesAndOptimize) {
  auto fmt = make_node<CFormat>();
  fmt->Size.NDim = 2;
  fmt->Size.setDimension(sz(3), unknownExtent());
  EXPECT_EQ(fmt->Size.Type, CSize::SizeType_Exp);
  EXPECT_EQ(fmt->Size.Exp->getParentNode(), fmt);
  EXPECT_EQ(fmt->Size.getConstNDim(), 2);
  EXPECT_FALSE(fmt->Size.hasConst());
  EXPECT_EQ(fmt->Size.format(), "3 x [0,inf]");
  // The second extent is the tree's own node.
  EXPECT_TRUE(std::dynamic_pointer_cast<CVariableRef>(fmt->Size.getDim(1)));
  EXPECT_EQ(fmt->Size.getDimension().size(), 2u);

  CSize bounded = clone(fmt->Size);
  bounded.optimize(true);
  EXPECT_EQ(bounded.Type, CSize::SizeType_Exp);
  CSize open = clone(fmt->Size);
  open.optimize(false);
  EXPECT_EQ(open.Type, CSize::SizeType_ConstInterval);
  EXPECT_EQ(open.format(), "3 x [0,inf]");
  EXPECT_FALSE(open.Exp);

  // Constant extents turn into a constant size.
  CSize c;
  c.setExp(make_node<CMatrixData>(CPos(), std::vector<std::shared_ptr<CExpression>>{sz(2), sz(4)},
                                  sizeType()));
  EXPECT_EQ(c.getConstDimension(), (CSizeConstVec{2, 4}));
  c.optimize(true);
  EXPECT_EQ(c.Type, CSize::SizeType_Const);
  EXPECT_EQ(c.Dim, (CSizeConstVec{2, 4}));
}

// The intervals live apart from the size: copies and assignments must still
// behave as values, and a size without them reads as having none.
TEST(CSize, IntervalSizesCopyAsValues) {
  CSize a;
  a.setConstRangeDimension({iv(2, 2), iv(1, 9)});
  CSize b = a;
  for (CSizeInterval &i : b.Intervals)
    i.Max = 5;
  EXPECT_EQ(a.format(), "2 x [1,9]");
  EXPECT_EQ(b.Intervals[1].Max, 5);

  b.setConstDimension(3, 4);
  EXPECT_TRUE(b.Intervals.empty());
  EXPECT_EQ(b.getConstInterval(true).size(), 2u);
  b = a;
  a.Intervals[0].Min = 0;
  EXPECT_EQ(b.Intervals[0].Min, 2);
  EXPECT_EQ(b.getConstInterval(true)[1].Max, 9);

  auto f = make_node<CFormat>();
  f->Size = a;
  auto g = clone(f);
  a.setType(CSize::SizeType_Scalar);
  EXPECT_EQ(g->Size.format(), "[0,2] x [1,9]");

  const CSize none;
  EXPECT_EQ(none.Intervals.size(), 0u);
  EXPECT_EQ(none.Intervals.begin(), none.Intervals.end());
  EXPECT_TRUE(none.Intervals.get().empty());
}

TEST(CSize, SetExpGivesOpenTypesTheSizeType) {
  // Constants carry their type from the start; the product's follows from
  // theirs.
  const CDataType st = sizeType();
  auto a = make_node<CConstantInt>(CPos(), 2, &st);
  auto b = make_node<CConstantInt>(CPos(), 3, &st);
  auto prod = MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Mul, a, b);
  EXPECT_EQ(prod->getDT(), sizeType());
  a->getSize().setType(CSize::SizeType_Scalar);
  auto fmt = make_node<CFormat>();
  fmt->Size.setExp(prod);
  EXPECT_EQ(prod->getDT(), sizeType());
  EXPECT_EQ(a->getDT(), sizeType());
  EXPECT_EQ(b->getDT(), sizeType());
}

TEST(CSize, DimFormulas) {
  auto e = make_node<CConstantDouble>(CPos(), 1.0);
  e->getSize().setConstDimension(4, 5);
  auto f = get_constant(CSize::getDimFormula(e, 1));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->getDouble(), 5);

  // No extent known: the size query node.
  auto u = make_node<CConstantDouble>(CPos(), 1.0);
  u->getSize().setType(CSize::SizeType_NDim);
  auto dimof = std::dynamic_pointer_cast<CDimOf>(CSize::getDimFormula(u, 0));
  ASSERT_TRUE(dimof);
  EXPECT_EQ(dimof->Dim, 0);
  EXPECT_EQ(dimof->getDT(), sizeType());

  // An extent expression that is no vector literal: element (0, d) of it.
  auto v = make_node<CConstantDouble>(CPos(), 1.0);
  v->getSize().setExp(unknownExtent());
  auto acc = std::dynamic_pointer_cast<CArrayAccess>(CSize::getDimFormula(v, 1));
  ASSERT_TRUE(acc);
  EXPECT_EQ(acc->Type, CArrayAccessBase::Type_CArrayAccess);
  ASSERT_EQ(acc->Access.size(), 2u);
  EXPECT_EQ(get_constant(acc->Access[1].ptr())->getDouble(), 1);
}

TEST(CSize, CloneLeavesTheCopyUnparented) {
  auto fmt = make_node<CFormat>();
  fmt->Size.NDim = 1;
  fmt->Size.setDimension({sz(7)});
  auto original = fmt->Size.Exp.ptr();
  CSize copy = clone(fmt->Size);
  EXPECT_EQ(fmt->Size.Exp.get(), original.get());
  EXPECT_EQ(original->getParentNode(), fmt);
  ASSERT_TRUE(copy.Exp);
  EXPECT_NE(copy.Exp.get(), original.get());
  EXPECT_EQ(copy.Exp->getParentNode(), nullptr);
  EXPECT_EQ(copy.Exp.ContainingClass, nullptr);

  auto other = make_node<CFormat>();
  other->Size = copy;
  EXPECT_EQ(other->Size.Exp->getParentNode(), other);
  other->check();
}

TEST(CFormat, CopiedBareFormatBelongsToItsCopy) {
  // Copied alone and below an expression whose copy retargets a variable
  // reference: the copy's format is bound to the copy, never to its source.
  auto v = make_node<CVariable>(CPos(), "v");
  auto ref = make_node<CVariableRef>(CPos(), v, UseDef_Use);
  auto call = make_node<CFuncCallSpecial>(CPos(), "p", SpecialFunc_Pragma, SideEffects_No);
  auto e = make_node<CConstantDouble>(CPos(), 1.0);
  e->Format->SizePragma = call;
  auto op = make_node<COperator>(CPos(), nullptr, ref, e);
  auto w = make_node<CVariable>(CPos(), "w");
  CCloneMap map;
  map[v->Id] = w;
  for (bool free : {true, false}) {
    SCOPED_TRACE(free ? "free clone" : "clone with a map");
    auto copy = std::static_pointer_cast<COperator>(clone(op, free ? nullptr : &map));
    // The reference beside the formats is still retargeted.
    auto *r = static_cast<CVariableRef *>(copy->Child[0].get());
    EXPECT_EQ(r->getVar(), free ? v : w);
    auto *c = static_cast<CExpression *>(copy->Child[1].get());
    ASSERT_TRUE(c->FormatBare);
    EXPECT_EQ(c->Format->getParentNode().get(), c);
    EXPECT_TRUE(c->Format->SizePragma.expired());
    EXPECT_FALSE(e->Format->SizePragma.expired());
    copy->check();
    // A size expression given to the copy's format is the copy's alone.
    c->getSize().Exp = unknownExtent();
    EXPECT_FALSE(c->FormatBare);
    EXPECT_EQ(c->getSize().Exp->getParentNode(), c->Format.ptr());
    EXPECT_TRUE(e->FormatBare);
    EXPECT_FALSE(e->getSize().Exp);
  }
  auto bare = make_node<CFormat>();
  auto alone = clone(bare);
  alone->Size.Exp = unknownExtent();
  EXPECT_EQ(alone->Size.Exp->getParentNode(), alone);
  EXPECT_FALSE(bare->Size.Exp);
}

TEST(CFormat, FreshFormatAndBreakOnDataTypeChange) {
  auto e = make_node<CConstantDouble>(CPos(), 1.0);
  EXPECT_EQ(e->Format->Id, e->Id + 1);
  // A constant without a given type is a double with its value range.
  EXPECT_EQ(e->Format->DataType.Type, CDataType::DataType_Float);
  EXPECT_EQ(e->Format->SourceDataType.FracBits, -1);
  EXPECT_TRUE(e->getVR().Computed);
  EXPECT_FALSE(e->Format->FixedDataType);

  // "breakdt" naming the expression or its format fires on each change.
  for (int byFormat = 0; byFormat < 2; ++byFormat) {
    CFormat::BreakDataTypeId = CNode::NextId + 1 + byFormat;
    auto w = make_node<CConstantDouble>(CPos(), 2.0);
    int calls = QTVError::BreakOnDebugCalls;
    w->getDT().set(CDataType::DataType_Int, 16, false, false, -1);
    EXPECT_GT(QTVError::BreakOnDebugCalls, calls) << byFormat;
    calls = QTVError::BreakOnDebugCalls;
    w->getDT() = sizeType();
    EXPECT_GT(QTVError::BreakOnDebugCalls, calls) << byFormat;
    g_DataTypeDatabase.Watched = nullptr;
  }
  CFormat::BreakDataTypeId = 0;

  // A given format is cloned, never shared.
  auto given = make_node<CFormat>();
  given->DataType = sizeType();
  auto g = make_node<CUndefValue>(CPos());
  auto h = make_node<CAllInterval>(CPos(), make_constsize(CPos(), 1), make_constsize(CPos(), 2));
  EXPECT_EQ(h->getDT(), sizeType());
  EXPECT_TRUE(h->getSize().isScalar());
  (void)g;
}

TEST(CExpression, StatementLinksAndPositions) {
  auto pos = CPos(std::make_shared<std::string>("p.m"), SLineCol(4, 2), SLineCol(4, 9));
  auto a = make_node<CConstantDouble>(CPos(), 1.0);
  auto b = make_node<CConstantDouble>(CPos(), 2.0);
  auto inner = MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Add, a, b);
  auto c = make_node<CConstantDouble>(CPos(), 3.0);
  auto d = make_node<CConstantDouble>(CPos(), 4.0);
  auto outer = MatrixOperators::makeop_comp_binary(pos, ScalarOperators::Add, c, d);
  replace_child(outer, outer->Child[1].get(), inner);
  // Positions flow down through operator chains.
  EXPECT_EQ(inner->Pos.getFileName(), "p.m");
  EXPECT_EQ(a->Pos.Begin.Line, 4u);

  auto st = make_node<CExpressionStatement>(CPos(), outer, false);
  EXPECT_EQ(a->Statement.lock(), st);
  EXPECT_EQ(a->Format->statement(), st);
  EXPECT_EQ(outer->Statement.lock(), st);

  // Moved under another statement, the subtree takes the new link at once.
  auto st2 = make_node<CExpressionStatement>(CPos(), make_node<CUndefValue>(CPos()), false);
  st2->Exp = inner;
  EXPECT_EQ(b->Statement.lock(), st2);
  EXPECT_EQ(b->Format->statement(), st2);

  // A clone starts without a statement link, and so do the copies below it,
  // whose sources are linked.
  auto copy = clone(inner);
  EXPECT_EQ(copy->Statement.lock(), nullptr);
  EXPECT_EQ(copy->Format->statement(), nullptr);
  for (auto &c : copy->Child) {
    EXPECT_EQ(c->Statement.lock(), nullptr);
    EXPECT_EQ(c->Format->statement(), nullptr);
  }
  // Hung into a statement, the whole copy takes its link.
  auto st3 = make_node<CExpressionStatement>(CPos(), copy, false);
  EXPECT_EQ(copy->Child[1]->Statement.lock(), st3);
}

// Every expression made hangs a format of its own, bound to it as a child
// set later would be: the parent walks and the tree check rely on it.
TEST(CExpression, FormatsMadeWithTheirExpression) {
  auto a = make_node<CConstantDouble>(CPos(), 1.0);
  ASSERT_TRUE(a->Format);
  EXPECT_EQ(a->Format->getParentNode(), a);
  EXPECT_EQ(a->Format->ParentId, a->Id);
  EXPECT_EQ(a->Format->statement(), nullptr);
  EXPECT_GT(a->Format->Id, a->Id);

  // A format handed over is copied and bound the same way.
  a->getDT() = CDataType::makeDouble();
  auto b = make_node<CEmptyLValue>(CPos(), a->Format.get());
  EXPECT_NE(b->Format.get(), a->Format.get());
  EXPECT_EQ(b->Format->getParentNode(), b);
  EXPECT_EQ(b->getDT(), a->getDT());

  // The debug hook for a node's hanging sees formats too (a value that is
  // not whole: its format is made at once).
  const int32_t calls = QTVError::BreakOnDebugCalls;
  const int32_t saved = CNode::BreakAssignId;
  CNode::BreakAssignId = CNode::NextId + 2;
  auto c = make_node<CConstantDouble>(CPos(), 3.5);
  CNode::BreakAssignId = saved;
  EXPECT_EQ(c->Format->Id, CNode::NextId);
  EXPECT_EQ(QTVError::BreakOnDebugCalls, calls + 1);
}

// An expression's fresh format is only promised until something asks for
// it: then it is made with the id it took with its expression and bound to
// it, so that ids, parents and copies are as if it had been made at once.
TEST(CExpression, PromisedFormatIsMadeWhenAskedFor) {
  // Operators without operator object: nothing sets their formats.
  auto leaf = [] {
    return make_node<COperator>(CPos(), nullptr, std::vector<std::shared_ptr<CExpression>>());
  };
  auto a = leaf();
  auto b = make_node<COperator>(CPos(), nullptr, a);
  const int32_t next = CNode::NextId;
  ASSERT_TRUE(a->Format.promised());
  EXPECT_TRUE(b->Format.promised());
  EXPECT_TRUE(a->FormatBare);
  EXPECT_TRUE(a->Format);
  // Read as constants, a promise reads as a fresh format and stays one.
  const CExpression &ca = *a;
  EXPECT_FALSE(ca.getDT().isValid());
  EXPECT_FALSE(ca.getSize().isValid());
  EXPECT_FALSE(ca.getVR().Computed);
  EXPECT_TRUE(a->Format.promised());
  // A walk that passes bare formats by leaves it promised too.
  struct SCount : CNodeVisitor {
    int Formats = 0;
    void visit(CNode *n, const char *) override {
      Formats += n->NodeKind == NodeKind_Format;
      n->accept(this);
    }
  } skipping;
  skipping.SkipBareFormats = true;
  skipping.visit_any(b.get(), "b");
  EXPECT_EQ(skipping.Formats, 0);
  EXPECT_TRUE(a->Format.promised());

  // Asked for, it takes the id after its expression's; no id is taken anew.
  CFormat *f = a->Format.get();
  EXPECT_FALSE(a->Format.promised());
  EXPECT_EQ(f->Id, a->Id + 1);
  EXPECT_EQ(f->ParentId, a->Id);
  EXPECT_EQ(f->getParentNode(), a);
  EXPECT_EQ(CNode::NextId, next);
  EXPECT_EQ(make_node<CFormat>()->Id, next + 1);
  // A full walk makes the formats it reaches.
  SCount all;
  all.visit_any(b.get(), "b");
  EXPECT_EQ(all.Formats, 2);
  EXPECT_FALSE(b->Format.promised());
  EXPECT_EQ(b->Format->Id, b->Id + 1);
  b->check();

  // A scalar size set on a promise comes with the format.
  auto s = leaf();
  s->setScalarSize();
  EXPECT_TRUE(s->Format.promised());
  EXPECT_TRUE(std::as_const(*s).getSize().isScalar());
  EXPECT_TRUE(s->Format->Size.isScalar());
  EXPECT_FALSE(s->Format->DataType.isValid());

  // A copy copies the format its source is given first.
  auto c = leaf();
  auto copy = clone(c);
  EXPECT_EQ(c->Format->Id, c->Id + 1);
  EXPECT_NE(copy->Format.get(), c->Format.get());
  EXPECT_EQ(copy->Format->Id, copy->Id + 1);
  EXPECT_EQ(copy->Format->getParentNode(), copy);
  EXPECT_TRUE(copy->FormatBare);

  // Replaced before it is made, a promise leaves nothing behind.
  auto d = leaf();
  auto given = make_node<CFormat>();
  d->Format = given;
  EXPECT_EQ(d->Format.get(), given.get());
  EXPECT_EQ(given->ParentId, d->Id);
  d->check();
}

// A numeric literal of a small whole value and its 1x1 wrapper keep their
// formats promised with the value; made, each is the format that setting
// it at once gives, with the id taken then. Other values are set at once.
TEST(CExpression, LiteralFormatsArePromisedWithTheirValue) {
  using slot = node_shared_ptr<CFormat>;
  const double big = double(slot::PromiseLiteralMax);
  struct SCase {
    double Value;
    bool Promised;
  } cases[] = {{5, true},      {-7, true},           {0, true},    {big, true},
               {-big, true},   {big + 1, false},     {2.5, false}, {-0.0, false},
               {1e300, false}, {std::nan(""), false}};
  CDataType dbl;
  dbl.set(CDataType::DataType_Float, 64, false, false, -1);
  auto same = [](const CExpression &made, const CExpression &eager) {
    const CFormat &a = *made.Format, &b = *eager.Format;
    EXPECT_EQ(a.Size.Type, b.Size.Type);
    EXPECT_EQ(a.Size.NDim, b.Size.NDim);
    EXPECT_EQ(a.Size.format(), b.Size.format());
    EXPECT_EQ(a.DataType, b.DataType);
    EXPECT_EQ(a.ValRange.format(), b.ValRange.format());
    EXPECT_EQ(a.ValRange.Computed, b.ValRange.Computed);
    EXPECT_EQ(a.Id, made.Id + 1);
    EXPECT_EQ(a.ParentId, made.Id);
    EXPECT_EQ(a.getParentNode().get(), &made);
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Value);
    auto lit = make_constdbl(CPos(), c.Value);
    auto wrap = make_node<CMatrix>(lit);
    EXPECT_EQ(lit->Format.promised(), c.Promised);
    EXPECT_EQ(wrap->Format.promised(), c.Promised);
    EXPECT_TRUE(lit->FormatBare);
    EXPECT_TRUE(wrap->FormatBare);
    // Size and type read as constants, and the constant test, leave the
    // promise as it is.
    EXPECT_TRUE(std::as_const(*lit).getSize().isScalar());
    EXPECT_EQ(std::as_const(*wrap).getSize().getConstDimension(), (CSizeConstVec{1, 1}));
    EXPECT_EQ(std::as_const(*lit).getDT(), dbl);
    EXPECT_EQ(std::as_const(*wrap).getDT(), dbl);
    EXPECT_TRUE(is_constant(wrap.get()));
    EXPECT_EQ(lit->Format.promised(), c.Promised);
    EXPECT_EQ(wrap->Format.promised(), c.Promised);

    auto eager = make_node<CConstantDouble>(CPos(), c.Value, &dbl);
    auto eagerWrap = make_node<CMatrix>(eager);
    ASSERT_FALSE(eager->Format.promised());
    ASSERT_FALSE(eagerWrap->Format.promised());
    const int32_t next = CNode::NextId;
    same(*wrap, *eagerWrap);
    same(*lit, *eager);
    EXPECT_EQ(CNode::NextId, next);
    EXPECT_TRUE(wrap->Format->Size.isConst());
    wrap->check();
  }
  // An integer literal of no given type is a double too.
  auto i = make_node<CConstantInt>(CPos(), int64_t(-3));
  EXPECT_TRUE(i->Format.promised());
  auto eager = make_node<CConstantInt>(CPos(), int64_t(-3), &dbl);
  same(*i, *eager);
  // A wrapper set a scalar size makes its format for it.
  auto wrap = make_node<CMatrix>(make_constdbl(CPos(), 1));
  wrap->setScalarSize();
  EXPECT_FALSE(wrap->Format.promised());
  EXPECT_TRUE(wrap->Format->Size.isScalar());

  // The wrapper of a value of no type yet promises 1x1 extents alone.
  auto op = make_node<COperator>(CPos(), nullptr, std::vector<std::shared_ptr<CExpression>>());
  op->setScalarSize();
  auto opWrap = make_node<CMatrix>(op);
  EXPECT_TRUE(opWrap->Format.promised());
  EXPECT_FALSE(is_constant(opWrap.get()));
  EXPECT_FALSE(std::as_const(*opWrap).getDT().isValid());
  EXPECT_FALSE(std::as_const(*opWrap).getVR().Computed);
  EXPECT_TRUE(opWrap->Format.promised());
  auto eagerOp = make_node<COperator>(CPos(), nullptr, std::vector<std::shared_ptr<CExpression>>());
  eagerOp->getSize().setType(CSize::SizeType_Scalar);
  auto eagerOpWrap = make_node<CMatrix>(eagerOp);
  ASSERT_FALSE(eagerOpWrap->Format.promised());
  same(*opWrap, *eagerOpWrap);
  EXPECT_TRUE(op->Format.promised());
}

// Walks that pass bare formats over take the expression's word for it that
// its format has no size expression: every way of giving a format one must
// reach the expressions holding it, or the walk misses the nodes inside.
TEST(CExpression, WalksSeeSizeExpressionsHowEverTheFormatGetsOne) {
  auto sizeWithRef = [] {
    CSize s;
    s.NDim = 2;
    s.setDimension(sz(2), unknownExtent());
    return s;
  };
  auto refsBelow = [](const std::shared_ptr<CExpression> &e) {
    return collectNodes<CVariableRef>(e).size();
  };
  struct SCase {
    const char *Name;
    std::function<void(CExpression &)> Give;
  };
  const SCase cases[] = {
      {"setDimension on the format",
       [](CExpression &e) {
         e.getSize().NDim = 2;
         e.getSize().setDimension(sz(2), unknownExtent());
       }},
      {"the slot assigned", [](CExpression &e) { e.getSize().Exp = unknownExtent(); }},
      {"a size assigned", [&](CExpression &e) { e.getSize() = sizeWithRef(); }},
      {"a copy of its own size changed and assigned back",
       [](CExpression &e) {
         CSize own = e.getSize();
         own.NDim = 2;
         own.setDimension(sz(2), unknownExtent());
         e.getSize() = own;
       }},
      {"another format's size assigned",
       [&](CExpression &e) {
         auto other = make_node<CFormat>();
         other->Size = sizeWithRef();
         e.getSize() = other->Size;
       }},
      {"a format with one put in",
       [&](CExpression &e) {
         auto f = make_node<CFormat>();
         f->Size = sizeWithRef();
         e.Format = f;
       }},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Name);
    auto e = make_node<CConstantDouble>(CPos(), 1.0);
    auto st = make_node<CExpressionStatement>(CPos(), e, false);
    EXPECT_EQ(refsBelow(e), 0u);
    c.Give(*e);
    EXPECT_EQ(refsBelow(e), 1u);
    // The size expression takes the statement its format's expression has.
    EXPECT_EQ(e->Format->statement(), st);
    for (auto &r : collectNodes<CVariableRef>(e))
      EXPECT_EQ(r->Statement.lock(), st);
    // A copy sees it too, and loses it with the size expression.
    auto copy = clone(e);
    EXPECT_EQ(refsBelow(copy), 1u);
    copy->getSize().setType(CSize::SizeType_Scalar);
    EXPECT_EQ(refsBelow(copy), 0u);
    EXPECT_TRUE(copy->FormatBare);
    EXPECT_EQ(refsBelow(e), 1u);
  }

  // One format in two expressions: a size expression given through either
  // is seen from both.
  auto a = make_node<CConstantDouble>(CPos(), 1.0);
  auto b = make_node<CConstantDouble>(CPos(), 2.0);
  b->Format = a->Format;
  a->getSize().NDim = 2;
  a->getSize().setDimension(sz(2), unknownExtent());
  EXPECT_EQ(refsBelow(a), 1u);
  EXPECT_EQ(refsBelow(b), 1u);
  auto v = make_node<CVariable>(CPos(), "v");
  auto c = make_node<CConstantDouble>(CPos(), 3.0);
  c->Format = v->Format;
  v->Format->Size = sizeWithRef();
  EXPECT_EQ(refsBelow(c), 1u);
}

TEST(CMatrixData, ShapesAndElements) {
  auto dt = sizeType();
  auto row =
      make_node<CMatrixData>(CPos(), std::vector<std::shared_ptr<CExpression>>{sz(1), sz(2)}, dt);
  EXPECT_EQ(row->getShape(), (CSizeConstVec{1, 2}));
  EXPECT_TRUE(row->isVector());
  auto col = make_node<CMatrixData>(CPos(), std::vector<std::shared_ptr<CExpression>>{sz(1), sz(2)},
                                    dt, true);
  EXPECT_EQ(col->getShape(), (CSizeConstVec{2, 1}));
  EXPECT_FALSE(col->isVector());
  EXPECT_TRUE(make_node<CMatrixData>(CPos(), dt)->isVector());

  auto m = make_node<CMatrixData>(CPos(), CSizeConstVec{2, 3}, dt);
  ASSERT_EQ(m->Data.size(), 6u);
  EXPECT_EQ(m->getLinearIndex({1, 2}), 5);
  EXPECT_EQ(get_constant(m->Data[4].ptr())->getDouble(), 0);
  EXPECT_NE(m->Data[0].get(), m->Data[1].get());
  m->set({1, 1}, sz(9));
  EXPECT_EQ(get_constant(m->Data[4].ptr())->getDouble(), 9);
  EXPECT_TRUE(m->in({1, 2, 0}));
  EXPECT_FALSE(m->in({1, 2, 1}));
  EXPECT_FALSE(make_node<CMatrixData>(CPos(), CSizeConstVec{0, 3}, dt)->isVector());

  auto wrap = make_node<CMatrix>(sz(4));
  EXPECT_EQ(wrap->getSize().Dim, (CSizeConstVec{1, 1}));
  EXPECT_EQ(wrap->getDT(), dt);
}
