/*
 * Walks the call graph from a given function and dissolves functions that have no output file into
 * library calls. checkDelete settles callees before their caller, so a caller whose user calls
 * have all been rewritten can be dissolved in the same walk. deleteFunction rewrites the calls
 * first and erases the function last.
 */
#include "CodeGen/Loops/Visitor_DeleteHiddenFunctions.h"

#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

void CVisitor_DeleteHiddenFunctions::checkDelete(std::shared_ptr<CFunction> f) {
  // Marking before the recursion ends call cycles: if A calls B and B calls A, the second visit of
  // A returns at once.
  if (!f || !m_Examined.insert(f).second)
    return;
  CVisitor_List<CFuncCallUser> calls(f.get(), Recursion_All);
  for (auto &c : calls.List)
    checkDelete(c->getFunction());
  if (!f->OutputFile.empty() || !TU || !TU->InstFunc || f == TU->InstFunc->findFunc(""))
    return;
  CVisitor_Contains<CFuncCallUser> contains;
  for (auto *blk : {f->InBlk.get(), f->Body.get(), f->OutBlk.get()})
    if (blk)
      contains.visit_any(blk, "");
  // A hidden function that still calls user functions stays.
  if (!contains.Found)
    deleteFunction(f);
}

void CVisitor_DeleteHiddenFunctions::deleteFunction(std::shared_ptr<CFunction> f) {
  auto callers = f->Caller;
  for (auto &entry : callers) {
    auto c = entry.second.lock();
    if (!c)
      continue;
    auto lib = make_node<CFuncCallLibrary>(c->Pos, c->Name, CQTVPath(EQTVDirectory::cwd, ""),
                                           SideEffects_Maybe);
    if (c->Format)
      lib->Format = MatrixAST::clone(c->Format.ptr());
    if (auto g = c->findParent<CFunction>()) {
      for (auto &file : f->Files)
        g->Files.insert(file);
      for (auto &copy : f->CopyFiles)
        g->CopyFiles.insert(copy);
    }
    // Held here while the old lists are cleared, so that each parameter has left the old call
    // before the new one takes it over.
    std::vector<std::shared_ptr<CParameterExpression>> in, out;
    for (auto &p : c->ParamIn)
      in.push_back(p.ptr());
    for (auto &p : c->ParamOut)
      out.push_back(p.ptr());
    c->ParamIn.clear();
    c->ParamOut.clear();
    for (auto &p : in)
      lib->ParamIn.push_back(p);
    for (auto &p : out)
      lib->ParamOut.push_back(p);
    replace_at_parent(c.get(), lib);
  }
  TU->InstFunc->eraseFunc(f);
}
