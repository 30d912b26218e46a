/*
 * Runs the statistics pass and its helpers on small function trees built by hand and compares the
 * results with worked figures. The first test starts the whole pass on a compile context and looks
 * at the report records it leaves. The others call the memory sum, the operator table and the file
 * encoder directly. Their trees come from three helpers: one makes a function, one gives it a
 * variable of known byte size, one links two functions by a call statement.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Report/PassStats.h"
#include "CodeGen/Report/Report.h"
#include "CodeGen/Ops/MatrixOperatorsFactories.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "qblib2/Types/QBAnyVar.h"

using namespace MatrixAST;

TEST(PassStats, RefreshesInstancesAndRecordsEveryVariable) {
  SOptions o;
  o.In = "t.m";
  CCompileContext ctx(o, ZQV_STAGE_DIR);
  ctx.Init();
  auto tu = ctx.getTranslationUnit();
  auto report = ctx.getReport();

  auto tmpl = make_node<CFunction>(CPos::create("t.m"));
  report->AddAvailFunc(tmpl);
  auto main = clone(tmpl);
  main->Template = tmpl;
  tu->InstFunc->insertFunc(main);
  // Only main gets a report record, while both functions go into the translation unit. The pass
  // therefore meets one function with a record and one without.
  report->AddInstFunc(main, CPos(), nullptr);
  // An exlined function has no record; it must not be asked for one.
  auto exlined = make_node<CFunction>(CPos());
  exlined->Name = "ex";
  exlined->Exlined = true;
  tu->InstFunc->insertFunc(exlined);

  CDataType d = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
  std::vector<std::shared_ptr<CVariable>> vars;
  for (auto &f : {main, exlined}) {
    // The name comes from the count so far, so main holds v0 and the exlined function v1. The
    // checks on vars[0] and vars[1] rely on this order.
    auto v = f->Body->Variables->insert(CPos(), "v" + std::to_string(vars.size()));
    v->getDT() = d;
    v->getSize().setType(CSize::SizeType_Scalar);
    vars.push_back(v);
  }

  CPassStats(ctx).start(tu);
  auto rec = report->GetInstFunc(main->Id);
  ASSERT_TRUE(rec);
  EXPECT_TRUE(rec->Instantiated);
  EXPECT_EQ(rec->OutFile, ctx.getMainOutFile());
  EXPECT_FALSE(report->GetInstFunc(exlined->Id));
  ASSERT_EQ(report->getCVariables().size(), 2u);
  // The test gives this function no name, yet its variable is listed under "main".
  EXPECT_EQ(report->getCVariables().at(vars[0]->Id)->Func, "main");
  EXPECT_EQ(report->getCVariables().at(vars[1]->Id)->Func, ""); // no record of its function
}

namespace {

const CDataType Double = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);

// A local of n doubles in f's body.
std::shared_ptr<CVariable> local(const std::shared_ptr<CFunction> &f, const std::string &name,
                                 int64_t n) {
  auto v = f->Body->Variables->insert(CPos(), name);
  v->getDT() = Double;
  // The shape is 1 x n with 8 bytes an element, so n = 10 takes 80 bytes.
  v->getSize().setConstDimension(CSizeConstVec{1, n});
  return v;
}

std::shared_ptr<CFunction> function(const std::string &name) {
  auto f = make_node<CFunction>(CPos());
  f->Name = name;
  return f;
}

// Each use appends a statement of its own, so linking the same pair twice leaves two call nodes in
// the caller.
void call(const std::shared_ptr<CFunction> &from, const std::shared_ptr<CFunction> &to) {
  auto c = make_node<CFuncCallUser>(CPos(), to->Name);
  c->setFunction(to);
  from->Body->Statements.push_back(make_node<CExpressionStatement>(CPos(), c, false));
}

} // namespace

// A function's figure is its own bytes plus the largest figure among its callees, not their sum.
// For main that is 8 + max(80, 40 + 160) = 208.
TEST(PassStats, MemoryOfTheDeepestCallChain) {
  auto main = function(""), a = function("a"), b = function("b"), leaf = function("leaf");
  local(main, "m", 1);  // 8 bytes
  local(a, "x", 10);    // 80
  local(b, "y", 5);     // 40
  local(leaf, "z", 20); // 160
  // An input parameter lives in the caller: it adds nothing.
  b->addParam(CPos(), local(b, "p", 100), InOut_In);
  call(main, a);
  call(main, a); // called twice, counted once
  call(main, b);
  call(b, leaf);
  EXPECT_EQ(CalcFuncMemoryRecursive(a, false), 80);
  EXPECT_EQ(CalcFuncMemoryRecursive(b, false), 40 + 160);
  EXPECT_EQ(CalcFuncMemoryRecursive(main, false), 8 + 200);
  EXPECT_EQ(CalcFuncMemoryRecursive(main, true), 0);

  // A cycle ends: an instance already on the path counts nothing.
  call(leaf, b);
  call(a, a);
  // The path main, b, leaf reaches b again; that second b adds 0, so the sum stays 8 + 40 + 160.
  EXPECT_EQ(CalcFuncMemoryRecursive(main, false), 8 + 200);
  EXPECT_EQ(CalcFuncMemoryRecursive(a, false), 80);
}

TEST(PassStats, MemoryWalkStaysLinearInCallDepth) {
  // Every level calls the next twice: without reuse 2^40 walks.
  std::vector<std::shared_ptr<CFunction>> chain;
  for (int i = 0; i < 40; ++i) {
    chain.push_back(function("f" + std::to_string(i)));
    local(chain.back(), "v", 1);
  }
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    call(chain[i], chain[i + 1]);
    call(chain[i], chain[i + 1]);
  }
  // Each of the 40 levels adds its 8 bytes once, although it is called twice: 320 in all.
  EXPECT_EQ(CalcFuncMemoryRecursive(chain.front(), false), 40 * 8);
}

TEST(PassStats, OperatorTableMostFrequentFirst) {
  using namespace MatrixOperators;
  auto c = [] { return make_constdbl(CPos(), 1); };
  // The operands are constants, and the expected count holds only if 1 * 1 stays an operator node
  // instead of being folded.
  auto mul = [&] { return makeop_scalar_binary_noopt(CPos(), ScalarOperators::Mul, c(), c()); };
  auto sum = makeop_scalar_binary_noopt(CPos(), ScalarOperators::Add, mul(), mul());
  auto cast = makeop_typecastlike(CPos(), sum, c());
  auto root = make_node<CExpressionStatement>(CPos(), cast, false);
  std::ostringstream out;
  CPassStats::showOperatorStats(root, out);
  // Rows stand for node classes, not operators: two Mul and one Add make the 3. The constants get
  // no row.
  EXPECT_EQ(out.str(), "\nOperator stats:\n\tMatrixOperators::COpScalarBinary: 3\n"
                       "\tMatrixOperators::COpTypeCastLike: 1\n\n");
  std::ostringstream none;
  CPassStats::showOperatorStats(make_constdbl(CPos(), 1), none);
  EXPECT_EQ(none.str(), "\nOperator stats:\n\n");
}

TEST(PassStats, FileIsUtf32WithMarkAndCrLf) {
  CQBAnyVar doc;
  doc.setHash();
  doc("A").setInt64(1);
  doc("").setInt32(2);
  const std::string bytes = CPassStats::encodeStatsFile(doc);
  // The explicit length 4 is needed because the mark contains zero bytes; without it the string
  // would end after the second byte.
  std::string expected("\xFF\xFE\0\0", 4);
  for (char ch : std::string("{\r\n\t\"A\":\t1,\r\n\t\"<empty>\":\t2\r\n}")) {
    expected += ch;
    expected.append(3, '\0');
  }
  EXPECT_EQ(bytes, expected);

  // A member created without a value (no operator, no data type) is left out.
  CQBAnyVar ops;
  ops.setHash();
  ops("Count").setInt64(0);
  // Naming the key is enough to create the member; it stays without a value.
  ops("DataType");
  const std::string text = CPassStats::encodeStatsFile(ops);
  std::string narrow;
  // Starts behind the four-byte mark and keeps the low byte of each unit, which is enough for
  // ASCII text.
  for (size_t i = 4; i + 3 < text.size(); i += 4)
    narrow += text[i];
  EXPECT_EQ(narrow, "{\r\n\t\"Count\":\t0\r\n}");
}
