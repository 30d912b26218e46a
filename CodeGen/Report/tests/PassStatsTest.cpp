#include <gtest/gtest.h>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Report/PassStats.h"
#include "CodeGen/Report/Report.h"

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
  report->AddInstFunc(main, CPos(), nullptr);
  // An exlined function has no record; it must not be asked for one.
  auto exlined = make_node<CFunction>(CPos());
  exlined->Name = "ex";
  exlined->Exlined = true;
  tu->InstFunc->insertFunc(exlined);

  CDataType d = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
  std::vector<std::shared_ptr<CVariable>> vars;
  for (auto &f : {main, exlined}) {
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
  EXPECT_EQ(report->getCVariables().at(vars[0]->Id)->Func, "main");
  EXPECT_EQ(report->getCVariables().at(vars[1]->Id)->Func, ""); // no record of its function
}
