/*
 * Splits functions with several callers until each keeps at most one: every surplus call is bound
 * to a fresh clone, and the clones are then placed beside their original.
 */
#include "CodeGen/Driver/PassDuplicateFunctions.h"

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Report/Report.h"

using namespace MatrixAST;

void CPassDuplicateFunctions::start(std::shared_ptr<CTranslationUnit> tu) {
  auto &container = *tu->InstFunc;
  // A snapshot, because the container changes during the loop.
  std::vector<std::shared_ptr<CFunction>> funcs;
  for (auto &f : container.Function)
    funcs.push_back(f.ptr());

  for (auto &f : funcs) {
    std::vector<std::shared_ptr<CFunction>> clones;
    // Three live callers give two clones; the last keeps f. Progress relies on setFunction taking
    // the call off f's Caller.
    while (f->Caller.size() > 1) {
      auto call = f->Caller.begin()->second.lock();
      if (!call) {
        f->Caller.erase(f->Caller.begin());
        continue;
      }
      auto copy = clone(f);
      call->setFunction(copy);
      container.insertFuncRename(copy);
      if (auto report = m_Context.getReport())
        report->DuplicateInstFunc(f, copy);
      clones.push_back(copy);
    }
    // Each clone moves directly before f, in creation order.
    for (auto &c : clones) {
      container.eraseFunc(c);
      auto it = container.Function.begin();
      while (it != container.Function.end() && it->get() != f.get())
        ++it;
      container.Function.insert(it, c);
    }
  }
}
