#include "CodeGen/COutput/PerfInfoContainer.h"
#include "CodeGen/IR/NodeCollect.h"

#include <map>
#include <set>

#include "CodeGen/Basic/Error.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

namespace {

CBlock *bodyOf(CLoopStatement *loop) {
  return loop->Body ? dyn_cast<CBlock>(loop->Body.get()) : nullptr;
}

// The calls of each function that the program still holds; a call that was
// folded away but is still referenced elsewhere does not count.
std::map<CFunction *, size_t> countCallers(CTranslationUnit &tu) {
  std::map<CFunction *, size_t> n;
  auto calls = collectNodes<CFuncCallUser>(&tu);
  for (auto &c : calls)
    if (auto f = c->getFunction())
      ++n[f.get()];
  return n;
}

// A loop whose body always ends by leaving it, with no continue to start it
// again, runs its body at most once (the loop that inlining puts around a
// body with returns).
bool runsAtMostOnce(CLoopStatement &loop, CBlock &body) {
  for (auto &[id, c] : loop.Continues)
    if (c.lock())
      return false;
  for (auto it = body.Statements.rbegin(); it != body.Statements.rend(); ++it) {
    if (!*it || dyn_cast<CEmptyStatement>(it->get()))
      continue;
    auto *leave = dyn_cast<CBreakStatement>(it->get());
    return leave && leave->LoopStmt.lock().get() == &loop;
  }
  return false;
}

// Walks from the script body; Current describes the innermost enclosing
// block. A function with one caller is walked at its call, so its counts
// follow the caller's.
class CVisitor_CalcPerfInfo : public CNodeVisitor {
public:
  CVisitor_CalcPerfInfo(CPerfInfoContainer &info, std::map<CFunction *, size_t> callers)
      : PerfInfo(info), Callers(std::move(callers)) {
    SkipBareFormats = true;
  }

  CPerfInfoContainer &PerfInfo;
  CPerfInfoContainer::SPerfInfo Current;

  void visit(CNode *node, const char *) override {
    const CPerfInfoContainer::SPerfInfo saved = Current;
    if (auto *b = dyn_cast<CBlock>(node))
      enterBlock(b);
    if (auto *call = dyn_cast<CFuncCallUser>(node))
      enterCallee(*call);
    node->accept(this);
    Current = saved;
  }

private:
  std::map<CFunction *, size_t> Callers;
  // Guards against a call cycle among single-caller functions.
  std::set<CFunction *> OnPath;

  void enterBlock(CBlock *b) {
    auto it = PerfInfo.Info.find(b);
    if (it == PerfInfo.Info.end()) {
      if (dyn_cast<CBlock>(b->getParentNode().get()))
        PerfInfo.Info[b] = Current;
      else
        Current = CPerfInfoContainer::SPerfInfo();
      return;
    }
    auto &e = it->second;
    if (e.Absolute < 0) {
      if (e.Relative >= 0 && Current.Absolute >= 0)
        e.Absolute = e.Relative * Current.Absolute;
    } else if (e.Relative < 0 && Current.Absolute >= 0) {
      e.Relative = e.Absolute == 0 ? 0 : e.Absolute / Current.Absolute;
    }
    Current = e;
  }

  void enterCallee(CFuncCallUser &call) {
    auto f = call.getFunction();
    if (!f || Callers[f.get()] != 1 || !OnPath.insert(f.get()).second)
      return;
    for (auto *slot : {&f->InBlk, &f->Body, &f->OutBlk})
      if (*slot)
        visit(slot->get(), "");
    OnPath.erase(f.get());
  }
};

} // namespace

const CPerfInfoContainer::SPerfInfo &CPerfInfoContainer::lookup(CBlock *block) {
  auto it = Info.find(block);
  if (it != Info.end())
    return it->second;
  Unknown = SPerfInfo();
  return Unknown;
}

void CPerfInfoContainer::FillStaticInfo(std::shared_ptr<CTranslationUnit> tu) {
  if (auto main = tu->InstFunc->getDefault(); main && main->Body)
    Info[main->Body.get()].Absolute = 1;
  auto main = tu->InstFunc->getDefault();
  auto callers = countCallers(*tu);
  for (auto &f : tu->InstFunc->Function) {
    if (!f || !f->Body)
      continue;
    Info[f->Body.get()].Relative = 1;
    // A function that nothing calls any more (its calls were folded away)
    // never runs in the program.
    if (f.get() != main.get() && callers[f.get()] == 0)
      Info[f->Body.get()].Absolute = 0;
  }
}

void CPerfInfoContainer::FillStaticInfo_Average(std::shared_ptr<CTranslationUnit> tu) {
  FillStaticInfo(tu);
  auto loops = collectNodes<CCRangeLoop>(tu.get());
  for (auto &l : loops) {
    auto *body = bodyOf(l.get());
    if (!body)
      continue;
    if (auto n = l->getConstIterationCount())
      Info[body].Relative = double(*n);
  }
}

void CPerfInfoContainer::FillStaticInfo_WorstCase(std::shared_ptr<CTranslationUnit> tu) {
  FillStaticInfo(tu);
  auto loops = collectNodes<CLoopStatement>(tu.get());
  for (auto &l : loops) {
    auto *body = bodyOf(l.get());
    if (!body)
      continue;
    if (l->WorstCaseTripCount != -1) {
      Info[body].Relative = double(l->WorstCaseTripCount);
      continue;
    }
    // A loop the compiler made over a known extent: its constant count is
    // its worst case as well.
    if (auto *range = dyn_cast<CCRangeLoop>(l.get()))
      if (auto n = range->getConstIterationCount()) {
        Info[body].Relative = double(*n);
        continue;
      }
    if (runsAtMostOnce(*l, *body))
      Info[body].Relative = 1;
  }
  auto ifs = collectNodes<CIfStatement>(tu.get());
  for (auto &i : ifs)
    for (auto &cb : i->CondBodies)
      if (cb.Body)
        Info[cb.Body.get()].Relative = 1;
}

void CPerfInfoContainer::CalcInfo(std::shared_ptr<CTranslationUnit> tu) {
  auto main = tu->InstFunc->getDefault();
  if (!main)
    return;
  auto callers = countCallers(*tu);
  CVisitor_CalcPerfInfo v(*this, callers);
  v.visit(main.get(), "");
  // Functions that nothing calls run 0 times; their blocks follow.
  for (auto &f : tu->InstFunc->Function) {
    if (!f || f.get() == main.get() || callers[f.get()] != 0)
      continue;
    v.visit(f.get(), "");
  }
}

void CPerfInfoContainer::CheckComplete(std::shared_ptr<CNode> root,
                                       const QTVError::CStaticInfo &info) {
  auto blocks = collectNodes<CBlock>(root.get());
  for (auto &b : blocks) {
    if (!dyn_cast<CCtrlFlowStatement>(b->getParentNode().get()))
      continue;
    auto it = Info.find(b.get());
    if (it == Info.end() || it->second.Absolute < 0)
      QTVError::Error.Raise(b->Pos, info);
  }
}
