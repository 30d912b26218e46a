// Array literals, colon ranges and size queries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;

namespace {
const double kInf = std::numeric_limits<double>::infinity();

CDataType type(uint32_t kind, int bits) { return CDataType().set(kind, bits, false, false, -1); }

// A scalar reference whose value is unknown, so that counts and directions built on it cannot be
// folded as they are for make_constdbl.
std::shared_ptr<CExpression> var(const char *name, const CDataType &dt) {
  auto v = make_node<CVariable>(CPos(), name);
  auto r = make_node<CVariableRef>(CPos(), v, UseDef_Use);
  r->getDT() = dt;
  r->getSize().setType(CSize::SizeType_Scalar);
  return r;
}

// Gives null if the node is not an operator, so assert the result before reading its children.
std::shared_ptr<COperator> asOp(const node_shared_ptr<CExpression> &e) {
  return std::dynamic_pointer_cast<COperator>(e.ptr());
}
} // namespace

// The counts match octave-cli -q --eval
//   'disp([numel(1:0) numel(1:0.1:2) numel(0:0.1:1) numel(0:0.3:1) numel(1:0:5)])'
// which prints 0 11 11 4 0.
TEST(ColonVector, ConstantCounts) {
  struct Row {
    double start, stop, step;
    // Empty means that no constant count can be given, which differs from a count of 0.
    std::optional<int> count;
  };
  const Row rows[] = {
      {1, 0, 1, 0},   {1, 2, 0.1, 11},  {0, 1, 0.1, 11},   {0, 1, 0.3, 4},
      {1, 5, 0, 0},   {1, kInf, 1, {}}, {-kInf, 1, 1, {}}, {1, 5, NAN, {}},
      {10, 0, -2, 6}, {1, 5e9, 1, {}},  {5, 1, 1, 0},      {1, 1, 1, 1},
  };
  // 10:-2:0 runs through 10, 8, 6, 4, 2 and 0, hence 6. A step of 0 gives an empty range, while a
  // NaN step or an infinite bound gives no count. 1:5e9 is finite, but its count does not fit in
  // an int and is refused as well.
  for (auto &r : rows)
    EXPECT_EQ(CColonVector::getConstIterationCount(r.start, r.stop, r.step), r.count)
        << r.start << ":" << r.step << ":" << r.stop;

  EXPECT_EQ(CColonVector::getConstIterationCount(make_constdbl(CPos(), 1), make_constdbl(CPos(), 4),
                                                 make_constdbl(CPos(), 1)),
            4);
  const CDataType dbl = type(CDataType::DataType_Float, 64);
  // A single operand of unknown value is enough to lose the constant count.
  EXPECT_EQ(CColonVector::getConstIterationCount(var("a", dbl), make_constdbl(CPos(), 4),
                                                 make_constdbl(CPos(), 1)),
            std::nullopt);
}

TEST(ColonVector, IterationCountExpressions) {
  const CDataType dbl = type(CDataType::DataType_Float, 64);
  const CDataType i32 = type(CDataType::DataType_Int, 32);

  // A constant count folds to a size constant.
  auto n = CColonVector::getIterationCount(make_constdbl(CPos(), 1), make_constdbl(CPos(), 2),
                                           make_constdbl(CPos(), 0.1));
  auto c = get_constant(n);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->getInt64(), 11);
  EXPECT_EQ(c->getDT(), CDataType().setSizeType());

  // The offsets.
  EXPECT_EQ(CColonVector::getIterationCountOffset(*var("a", i32), *var("b", i32), *var("s", i32)),
            1);
  // The start is the same double variable here and in the next check; only the step differs. The
  // fractional 0.5 gets the slightly larger offset, the whole -1 gets plain 1.
  EXPECT_EQ(CColonVector::getIterationCountOffset(*var("a", dbl), *make_constdbl(CPos(), 9),
                                                  *make_constdbl(CPos(), 0.5)),
            1.00001);
  EXPECT_EQ(CColonVector::getIterationCountOffset(*var("a", dbl), *make_constdbl(CPos(), 9),
                                                  *make_constdbl(CPos(), -1)),
            1);

  // max(((stop - start) DivTrunc step) + c, 0) as size_t.
  auto e = CColonVector::getIterationCount(var("a", dbl), make_constdbl(CPos(), 9),
                                           make_constdbl(CPos(), 0.5));
  auto cast = std::dynamic_pointer_cast<COperator>(e);
  ASSERT_TRUE(cast);
  EXPECT_EQ(cast->getDT(), CDataType().setSizeType());
  // The tree is taken apart from the outside in. With a = 7 it computes (9 - 7) / 0.5 = 4, then
  // 5.00001, and the cast drops the fraction: 5 elements, 7 to 9. With a = 12 the sum is -4.99999;
  // max turns it into 0 before the cast, as a negative number has no size_t value.
  auto mx = asOp(cast->Child[0]);
  ASSERT_TRUE(mx);
  EXPECT_EQ(mx->Name, "max");
  auto plus = asOp(mx->Child[0]);
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->Name, "add");
  EXPECT_EQ(get_constant(plus->Child[1].ptr())->getDouble(), 1.00001);
  EXPECT_EQ(asOp(plus->Child[0])->Name, "divtrunc");
}

TEST(ColonVector, Construction) {
  auto file = std::make_shared<std::string>("t.m");
  CPos startPos(file, SLineCol(2, 5), SLineCol(2, 9));
  auto start = make_constdbl(startPos, 1);
  auto r = make_node<CColonVector>(CPos(), start, make_constdbl(CPos(), 3));
  auto step = get_constant(r->Step.ptr());
  ASSERT_TRUE(step);
  EXPECT_EQ(step->getDouble(), 1.0);
  // The implied step has no source text of its own. It gets a single column, one before the end of
  // the start operand: 9 - 1 = 8.
  EXPECT_EQ(step->Pos.Begin, SLineCol(2, 8));
  EXPECT_EQ(step->Pos.End, SLineCol(2, 8));

  // Visiting order.
  struct CNames : CNodeVisitor {
    std::vector<std::string> Seen;
    void visit(CNode *, const char *m) override { Seen.push_back(m); }
  } names;
  // Step is reported last although it stands in the middle in the source. Visitors see the
  // operands in this order and under these member names.
  r->accept(&names);
  EXPECT_EQ(names.Seen, (std::vector<std::string>{"Format", "Start", "Stop", "Step"}));

  // A 1x3 start becomes its first element.
  auto row = make_node<CMatrixData>(
      CPos(),
      std::vector<std::shared_ptr<CExpression>>{make_constdbl(CPos(), 4), make_constdbl(CPos(), 5),
                                                make_constdbl(CPos(), 6)},
      type(CDataType::DataType_Float, 64));
  auto r2 = make_node<CColonVector>(CPos(), row, make_constdbl(CPos(), 9));
  auto first = asOp(r2->Start);
  ASSERT_TRUE(first);
  // The row is not replaced by its constant 4: it stays in the tree as the child of an operator
  // that picks the first element.
  EXPECT_EQ(first->Name, "Scalarize<1st>");
  EXPECT_EQ(first->Child[0].get(), row.get());
}

TEST(ColonVector, Direction) {
  auto withStep = [](std::shared_ptr<CExpression> s) {
    return make_node<CColonVector>(CPos(), make_constdbl(CPos(), 1), make_constdbl(CPos(), 5), s);
  };
  EXPECT_EQ(withStep(make_constdbl(CPos(), 2))->getDirection(), 1);
  // For a constant step only a positive value counts as upward; zero and NaN both fall to -1.
  EXPECT_EQ(withStep(make_constdbl(CPos(), 0))->getDirection(), -1);
  EXPECT_EQ(withStep(make_constdbl(CPos(), NAN))->getDirection(), -1);
  const CDataType dbl = type(CDataType::DataType_Float, 64);
  // Without a constant the value range of the step decides. [-3, -1] and [0.5, 2] lie on one side
  // of zero and give a direction; [-1, 1] spans it and gives none.
  auto stepVar = [&](double lo, double hi) {
    auto v = var("s", dbl);
    v->getVR().setInterval(lo, hi);
    return withStep(v)->getDirection();
  };
  EXPECT_EQ(stepVar(-3, -1), -1);
  EXPECT_EQ(stepVar(0.5, 2), 1);
  EXPECT_EQ(stepVar(-1, 1), std::nullopt);
}

TEST(NDArray, IndexMappings) {
  const CDataType dbl = type(CDataType::DataType_Float, 64);
  auto a = make_node<CMatrixData>(CPos(), CSizeConstVec{2, 3}, dbl);
  EXPECT_EQ(a->Data.size(), 6u);
  // Zero-filled and each element its own node.
  EXPECT_EQ(get_constant(a->Data[5].ptr())->getDouble(), 0);
  EXPECT_NE(a->Data[0].get(), a->Data[1].get());
  // Elements are stored row by row: in a 2x3 array, index (1,2) lies at 1 * 3 + 2 = 5, and
  // position 4 is (1,1).
  EXPECT_EQ(a->getLinearIndex(CSizeConstVec{1, 2}), 5);
  // The index beyond the second dimension is ignored here, whereas in() below accepts such an
  // extra index only if it is 0.
  EXPECT_EQ(a->idx2no({1, 2, 7}), 5);
  EXPECT_EQ(a->no2idx(4), (CSizeConstVec{1, 1}));
  EXPECT_TRUE(a->in(CSizeConstVec{1, 2, 0}));
  EXPECT_FALSE(a->in(CSizeConstVec{1, 2, 1}));
  EXPECT_FALSE(a->in(CSizeConstVec{2, 0}));
  // in() answers false for a bad index, but getLinearIndex stops the program, so test an index of
  // unknown origin first.
  EXPECT_DEATH(a->getLinearIndex(CSizeConstVec{0, 3}), "idx\\[i\\] < s\\[i\\]");

  // A = [1 2; 3 4]: MATLAB's A(2) (zero-based 1) is element (2,1) = 3.
  auto m = make_node<CMatrixData>(CPos(), CSizeConstVec{2, 2}, dbl);
  // linearSet counts in storage order, so row by row the data reads 1, 2, 3, 4.
  for (int i = 0; i < 4; ++i)
    m->linearSet(i, make_constdbl(CPos(), i + 1));
  // Linear subscripts run down the columns, unlike the storage. Subscript 1 is index (1,0), which
  // is stored at 1 * 2 + 0 = 2, where the 3 lies. Mixing up the two numberings would read the 2
  // instead.
  auto idx = m->linearSubscript2idx(1);
  EXPECT_EQ(idx, (CSizeConstVec{1, 0}));
  EXPECT_EQ(get_constant(m->Data[size_t(m->getLinearIndex(idx))].ptr())->getDouble(), 3);
  EXPECT_EQ(m->idx2linearSubscript(CSizeConstVec{0, 1}), 2);
  // The two conversions must undo each other for all six elements, also in an array that is not
  // square.
  for (int64_t k = 0; k < 6; ++k)
    EXPECT_EQ(a->idx2linearSubscript(a->linearSubscript2idx(k)), k);
}

TEST(NDArray, VectorsAndStrings) {
  const CDataType dbl = type(CDataType::DataType_Float, 64);
  struct Row {
    CSizeConstVec shape;
    bool vector;
  };
  // Only a row of two dimensions or the 0x0 array counts as a vector: a 5x1 column does not, nor
  // does 0x3, though it is empty too.
  for (auto &r : {Row{{1, 5}, true}, Row{{1, 0}, true}, Row{{0, 0}, true}, Row{{5, 1}, false},
                  Row{{0, 3}, false}, Row{{1, 2, 2}, false}}) {
    auto a = make_node<CMatrixData>(CPos(), r.shape, dbl);
    EXPECT_EQ(a->isVector(), r.vector) << r.shape.size();
  }

  const CDataType chr = CDataType().set(CDataType::DataType_Char, -1, false, false, -1);
  std::vector<std::shared_ptr<CExpression>> abc;
  for (char c : std::string("abc"))
    abc.push_back(make_node<CConstantChar>(c));
  auto s = make_node<CMatrixData>(CPos(), abc, chr);
  // toString appends to the text it is given, so a caller that wants only the array must clear the
  // string first.
  std::string out = ">";
  EXPECT_TRUE(s->toString(out));
  EXPECT_EQ(out, ">abc");
  EXPECT_EQ(s->vectorSize(), 3);
  s->vectorPush(make_node<CConstantChar>('d'));
  EXPECT_EQ(s->getShape(), (CSizeConstVec{1, 4}));
  // A pushed element must have exactly the array's type; unlike setCast, vectorPush does not
  // convert.
  EXPECT_DEATH(s->vectorPush(make_constdbl(CPos(), 1)), "getDT");

  auto sq = make_node<CMatrixData>(CPos(), CSizeConstVec{2, 2}, make_node<CConstantChar>('x'));
  out.clear();
  // A 2x2 array is no single row, so it is refused and the output stays untouched.
  EXPECT_FALSE(sq->toString(out));
  EXPECT_EQ(out, "");

  auto col = make_node<CMatrixData>(
      CPos(),
      std::vector<std::shared_ptr<CExpression>>{make_constdbl(CPos(), 1), make_constdbl(CPos(), 2)},
      dbl, true);
  EXPECT_EQ(col->getShape(), (CSizeConstVec{2, 1}));
  // The elements stay as they are; only the shape turns from 2x1 to 1x2.
  col->updateVectorSize(false);
  EXPECT_EQ(col->getShape(), (CSizeConstVec{1, 2}));

  // setCast converts to the array's type; a value of that type stays.
  auto i32 = type(CDataType::DataType_Int, 32);
  auto ints = make_node<CMatrixData>(CPos(), CSizeConstVec{1, 2}, i32);
  ints->setCast(CSizeConstVec{0, 1}, make_constdbl(CPos(), 2.5), Language_Matlab);
  EXPECT_EQ(ints->Data[1]->getDT(), i32);
  auto keep = make_cconst_int(7);
  ints->setCast(CSizeConstVec{0, 0}, keep, Language_Matlab);
  // Comparing addresses shows that no cast node was wrapped around a value that already fits.
  EXPECT_EQ(ints->Data[0].get(), keep.get());
}

// The form whose elements its maker writes takes the ids the zero-filled
// form takes, so the nodes made after it are numbered alike either way:
// for the first array of a type, which makes its zero, and for the later
// ones, which only count (the rows repeat types, an empty one first).
TEST(NDArray, WrittenElementsTakeTheFilledFormsIds) {
  const CDataType chr = CDataType().set(CDataType::DataType_Char, -1, false, false, -1);
  struct Row {
    CSizeConstVec shape;
    CDataType dt;
  };
  // The order of the rows matters: the 0x0 array of 8-bit integers has to come before the 3x1 one,
  // or no type would start with an empty array.
  for (auto &r : {Row{{2, 2}, type(CDataType::DataType_Float, 64)},
                  Row{{1, 3}, type(CDataType::DataType_Int, 32)}, Row{{2, 1, 2}, chr},
                  Row{{1, 1}, type(CDataType::DataType_Float, 64)},
                  Row{{0, 0}, type(CDataType::DataType_Float, 64)},
                  Row{{0, 0}, type(CDataType::DataType_Int, 8)},
                  Row{{3, 1}, type(CDataType::DataType_Int, 8)},
                  Row{{2, 3}, type(CDataType::DataType_Int, 32)}, Row{{1, 2}, chr}}) {
    // Ids come from one counter shared by all nodes, so only differences are compared. Nothing
    // else may make a node between the two readings.
    const int32_t start = CNode::NextId;
    auto filled = make_node<CMatrixData>(CPos(), r.shape, r.dt);
    const int32_t filledIds = CNode::NextId - start;
    auto written = make_node<CMatrixData>(CPos(), r.shape, r.dt, CMatrixData::SElementsWritten());
    // The difference from start covers both arrays; taking off the share of the filled one leaves
    // that of the written one.
    EXPECT_EQ(CNode::NextId - start - filledIds, filledIds) << r.shape.format("x");
    EXPECT_EQ(written->getShape(), filled->getShape());
    EXPECT_EQ(written->getDT(), filled->getDT());
    ASSERT_EQ(written->Data.size(), filled->Data.size());
    // Written element by element, the array is whole.
    for (size_t i = 0; i < written->Data.size(); ++i)
      written->setCast(written->no2idx(int64_t(i)), make_constdbl(CPos(), double(i) + 1),
                       Language_Matlab);
    // With this form the maker has to write every element, and afterwards no null may be left.
    for (auto &e : written->Data)
      EXPECT_TRUE(e) << r.shape.format("x");
  }
}

TEST(Matrix, MakeMatrixCollapsesThePosition) {
  auto file = std::make_shared<std::string>("t.m");
  auto c = make_constdbl(CPos(file, SLineCol(1, 5), SLineCol(1, 7)), 2);
  auto m = std::dynamic_pointer_cast<CMatrix>(make_matrix(c));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Pos.Begin, SLineCol(1, 5));
  EXPECT_EQ(m->Pos.End, SLineCol(1, 7));
  // The wrapper takes over the full span 5 to 7, and the constant passed in is itself changed: its
  // position shrinks to column 6.
  EXPECT_EQ(c->Pos.Begin, SLineCol(1, 6));
  EXPECT_EQ(c->Pos.End, SLineCol(1, 6));
  EXPECT_EQ(m->getSize().Dim, (CSizeConstVec{1, 1}));
  // The wrapper also carries the value range of its constant.
  EXPECT_EQ(m->getVR().Lower, 2);
}

TEST(SizeExpressions, Formats) {
  auto st = CDataType().setSizeType();
  auto e = make_constdbl(CPos::create("t.m"), 1);
  auto d = make_node<CDimOf>(e, dim_t(1));
  EXPECT_EQ(d->Dim, 1);
  EXPECT_EQ(d->getDT(), st);
  // No position is passed to CDimOf; it takes the one of its operand.
  EXPECT_EQ(d->Pos.getFileName(), "t.m");
  auto nd = make_node<CNDimOf>(make_constdbl(CPos(), 1));
  EXPECT_TRUE(nd->getSize().isScalar());
  auto so = make_node<CSizeOf>(make_constdbl(CPos(), 1));
  // Unlike CNDimOf, this node is made without a valid size, so check isValid before using its
  // dimensions.
  EXPECT_FALSE(so->getSize().isValid());
  EXPECT_EQ(so->getDT(), st);
  auto dr = make_node<CDimensionRef>(1);
  EXPECT_EQ(dr->SideEffects, SideEffects_No);
  EXPECT_EQ(dr->getDT(), st);

  auto cell = make_node<CCellData>(CPos(), CSizeConstVec{1, 2}, nullptr);
  EXPECT_TRUE(cell->getDT().isCell());
  // Both slots exist although no element was given.
  EXPECT_EQ(cell->Data.size(), 2u);
  auto sd = make_node<CStructData>(CPos());
  EXPECT_TRUE(sd->getDT().isStruct());
  EXPECT_EQ(sd->getSize().Dim, (CSizeConstVec{1, 1}));
}

TEST(LambdaExpr, ConstructionAndVisiting) {
  struct CNames : CNodeVisitor {
    std::vector<std::string> Seen;
    void visit(CNode *, const char *m) override { Seen.push_back(m); }
  };
  auto bare = make_node<CLambdaExpr>(CPos());
  EXPECT_TRUE(bare->getSize().isScalar());
  EXPECT_EQ(bare->Placement, CLambdaExpr::Placement_BeforeLate);
  CNames a;
  bare->accept(&a);
  // A missing expression is not reported at all, so a visitor cannot count on seeing Exp.
  EXPECT_EQ(a.Seen, (std::vector<std::string>{"Format", "Stmts"}));

  auto r = make_node<CVariableRef>(CPos(), make_node<CVariable>(CPos(), "x"), UseDef_Use);
  // The size has to be set before the lambda is made: the constructor takes it over and, as the
  // check on unsized shows, stops the program without one.
  r->getSize().setConstDimension(CSizeConstVec{2, 3});
  auto l = make_node<CLambdaExpr>(CPos(), r);
  EXPECT_EQ(l->Exp.get(), r.get());
  EXPECT_EQ(l->getSize().Dim, (CSizeConstVec{2, 3}));
  // The sizes are equal but the format nodes are separate, so a later change to one does not reach
  // the other.
  EXPECT_NE(l->Format.get(), r->Format.get());
  CNames b;
  l->accept(&b);
  EXPECT_EQ(b.Seen, (std::vector<std::string>{"Format", "Exp", "Stmts"}));
  auto other = make_constdbl(CPos(), 1);
  l->setExp(other);
  // setExp also makes the lambda the parent of the new expression.
  EXPECT_EQ(other->getParentNode(), l);

  auto unsized = make_node<CVariableRef>(CPos(), make_node<CVariable>(CPos(), "y"), UseDef_Use);
  EXPECT_DEATH(make_node<CLambdaExpr>(CPos(), unsized), "Size.isValid");
  auto blk = make_node<CLambdaOutLoopBlock>(CPos());
  EXPECT_TRUE(std::dynamic_pointer_cast<CBlock>(blk));
}
