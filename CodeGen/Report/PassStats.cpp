#include "CodeGen/Report/PassStats.h"

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Report/Report.h"

using namespace MatrixAST;

void CPassStats::start(std::shared_ptr<CTranslationUnit> tu) {
  auto report = m_Context.getReport();
  if (!report || !tu)
    return;
  // The functions that exlining made have no record of their own.
  if (tu->InstFunc)
    for (auto &f : tu->InstFunc->Function)
      if (f && !f->Exlined)
        report->UpdateInstFunc(f);
  CVisitor_List<CVariable> vars(tu.get(), Recursion_All);
  for (auto &v : vars.List)
    report->AddCVariable(v.get());
}
