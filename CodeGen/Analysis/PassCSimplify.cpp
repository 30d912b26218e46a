/*
 * Simplifies the C-level tree of a translation unit in one of three stages, chosen by the mode
 * given at construction. Stage 0 removes unused variables and dimensions of extent 1, then
 * rewrites statements until nothing changes; stage 1 handles dead code and reductions; stage 2
 * propagates constants, cleans up again and may add restrict. The dimension removal works on
 * accesses before variables, because an access finds its superfluous indices through the
 * variable's still complete dimensions.
 */
#include "CodeGen/Analysis/PassCSimplify.h"

#include <iostream>

#include "CodeGen/Analysis/PassConstPropagation.h"
#include "CodeGen/Analysis/PassCSimplify_UnusedVar.h"
#include "CodeGen/Analysis/PassOptimize_DeadCode.h"
#include "CodeGen/Analysis/PassVariables.h"
#include "CodeGen/Analysis/Visitor_CSimplify_Reduction.h"
#include "CodeGen/Analysis/Visitor_CSimplify_Restrict.h"
#include "CodeGen/Analysis/Visitor_CSimplify_Stmts.h"
#include "CodeGen/Analysis/Visitor_OptimizeStatementList.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Basic/OutLanguage.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

namespace {

// The variable a C-level access reads or writes through its plain reference.
CVariable *accessedVariable(CExpression *e) {
  // Null for anything but a plain reference and for a reference without variable. The result is a
  // bare pointer, so the tree must keep the variable alive.
  auto ref = dyn_cast<CVariableRef>(e);
  if (!ref)
    return nullptr;
  auto v = ref->getVar();
  return v ? v.get() : nullptr;
}

// Drops every index of an extent-1 dimension; true when none is left.
bool dropSingletonIndices(CArrayAccessBase &acc, CVariable &var) {
  // Needs the untrimmed dimensions, one per index. With dimensions {4, 1, 3} the indices [i, 0, k]
  // become [i, k] and the result is false; with {1, 1} no index is left and it is true.
  const CSizeConstVec dims = var.getSize().getConstDimension();
  QTV_ASSERT_NODE(acc.Access.size() == dims.size(), &acc);
  // Runs from the back so that an erase does not shift the positions still to come.
  // FullWidthAccess may be shorter than Access, hence its own check.
  for (size_t i = dims.size(); i-- > 0;) {
    if (dims[i] != 1)
      continue;
    acc.Access.erase(acc.Access.begin() + (std::ptrdiff_t)i);
    if (i < acc.FullWidthAccess.size())
      acc.FullWidthAccess.erase(acc.FullWidthAccess.begin() + (std::ptrdiff_t)i);
  }
  return acc.Access.empty();
}

bool isInsideStructAccess(CNode *n) {
  // Starts at the parent, so a struct access does not count as being inside itself.
  for (auto p = n->getParent<CNode>(); p; p = p->getParent<CNode>())
    if (dyn_cast<CStructAccess>(p.get()))
      return true;
  return false;
}

class CVisitor_CSimplify_RemoveDim : public CNodeModVisitor {
public:
  // Formats end its walk: one without size expression is not even visited.
  CVisitor_CSimplify_RemoveDim() { SkipBareFormats = true; }
  // `node` is the slot in the parent: assigning to it replaces the node in the tree. An ignored
  // statement is left alone with all it contains.
  void visit(std::shared_ptr<CNode> &node, const char *) override {
    if (!node || dyn_cast<CFormat>(node.get()))
      return;
    if (auto st = dyn_cast<CStatement>(node.get()))
      if (st->Ignore)
        return;
    if (auto tu = dyn_pointer_cast<CTranslationUnit>(node)) {
      // Functions first: their accesses see the globals' full dimensions.
      visit_any(tu->InstFunc, "InstFunc");
      visit_any(tu->GlobalVars, "GlobalVars");
      return;
    }
    // Statements come before variables for the same reason as functions before globals.
    if (auto blk = dyn_pointer_cast<CBlock>(node)) {
      for (auto &s : blk->Statements)
        visit_any(s, "Statements");
      visit_any(blk->Variables, "Variables");
      return;
    }
    if (auto acc = dyn_pointer_cast<CArrayAccess>(node)) {
      // Children first: an index may itself hold an access, and this node may be replaced below.
      node->accept(this);
      if (acc->Type != CArrayAccessBase::Type_CArrayAccess)
        return;
      CVariable *var = accessedVariable(acc->Exp.get());
      if (var && dropSingletonIndices(*acc, *var))
        node = acc->Exp.ptr();
      return;
    }
    if (auto lv = dyn_pointer_cast<CArrayAccessLValue>(node)) {
      node->accept(this);
      if (lv->Type != CArrayAccessBase::Type_CArrayAccess || !lv->VarDef)
        return;
      // With no index left the target is the variable itself. Inside a struct access just a member
      // is written and the rest of the value survives, so the reference counts as an update, not
      // as a full definition. This is tested while the access is still in its slot.
      CVariable *var = accessedVariable(lv->VarDef.get());
      if (!var || !dropSingletonIndices(*lv, *var))
        return;
      std::shared_ptr<CVariableRef> def = lv->VarDef.ptr();
      if (isInsideStructAccess(lv.get()))
        def->setUseDef(UseDef_Update);
      node = def;
      return;
    }
    if (auto var = dyn_pointer_cast<CVariable>(node)) {
      node->accept(this);
      removeVariableDims(*var);
      return;
    }
    node->accept(this);
    if (auto f = dyn_pointer_cast<CFunction>(node))
      passScalarInputsByValue(*f);
  }

private:
  static void removeVariableDims(CVariable &var) {
    CSize &size = var.getSize();
    if (size.Type != CSize::SizeType_Const && size.Type != CSize::SizeType_Scalar)
      return;
    if (size.Type == CSize::SizeType_Const) {
      // The variable gets a format of its own before its size changes, so others that share the
      // old one are not affected. The size is then fetched anew instead of through the reference
      // taken above.
      var.Format = MatrixAST::clone(var.Format.ptr());
      CSizeConstVec dims = var.getSize().getConstDimension();
      for (size_t i = 0; i < dims.size();) {
        if (dims[i] != 1) {
          ++i;
          continue;
        }
        // Initializer lists nest with the last dimension outermost. For {4, 1, 3} the extent at i
        // = 1 is level 3 - 1 - 1 = 1: three lists of one list of four values become three lists of
        // four. Shrinking `dims` at once keeps later levels right.
        CPassCSimplify::remove_initializer_dimension(var.Init, (int)(dims.size() - 1 - i));
        dims.erase(dims.begin() + (std::ptrdiff_t)i);
      }
      var.getSize().setConstDimension(dims);
    }
    // From here on the variable is a local or parameter without any dimension.
    if (var.bGlobal || !var.getSize().getConstDimension().empty())
      return;
    if (var.ParamOutExp.lock())
      var.Ptr = true;
    // A scalar input in the pointer or descriptor format is read through
    // its address.
    if (auto in = var.ParamInExp.lock())
      if (in->ParamFormat == ParamFormat_Pointer || in->ParamFormat == ParamFormat_Dynamic)
        var.Ptr = true;
    if (!var.isStruct())
      return;
    const bool input = (bool)var.ParamInExp.lock();
    if (input)
      var.Ptr = true;
    // A struct that is neither input nor reached by pointer needs no change of its references.
    if (!input && !var.Ptr)
      return;
    // Member accesses through these references must go through the pointer, both where the struct
    // is read and where it is written.
    std::vector<CVariableRef *> refs(var.Uses.begin(), var.Uses.end());
    refs.insert(refs.end(), var.Defs.begin(), var.Defs.end());
    for (CVariableRef *r : refs)
      if (isInsideStructAccess(r))
        r->Ptr = true;
  }

  // A scalar input is read by value: no call site passes its address.
  static void passScalarInputsByValue(CFunction &f) {
    // Called after the function's children were visited, so an input of extent 1 already shows no
    // dimension. Pointer and descriptor formats are left out, as removeVariableDims makes those
    // read through their address.
    auto &params = f.getParam(InOut_In);
    for (size_t k = 0; k < params.size(); ++k) {
      auto p = params[k].ptr();
      auto ref = p ? dyn_pointer_cast<CVariableRef>(p->Exp.ptr()) : nullptr;
      auto v = ref ? ref->getVar() : nullptr;
      if (!v || v->isStruct() || v->getSize().Type != CSize::SizeType_Const ||
          !v->getSize().getConstDimension().empty() || p->ParamFormat == ParamFormat_Pointer ||
          p->ParamFormat == ParamFormat_Dynamic)
        continue;
      // Arguments match parameters by position; callers that are gone and missing arguments are
      // skipped.
      for (auto &c : f.Caller) {
        auto call = c.second.lock();
        if (!call || k >= call->ParamIn.size() || !call->ParamIn[k])
          continue;
        if (auto inner = call->ParamIn[k]->getExpInnerVref())
          inner->Ptr = false;
      }
    }
  }
};

} // namespace

CPassCSimplify::CPassCSimplify(CCompileContext &ctx, int mode) : m_Context(ctx), Mode(mode) {}

void CPassCSimplify::start(std::shared_ptr<CTranslationUnit> tu) {
  const SOptions &o = m_Context.getOptions();
  std::shared_ptr<CNode> root = tu;
  switch (Mode) {
  case 0: {
    CPassVariables::calcVariableReferences(tu);
    CPassCSimplify_UnusedVar().start(tu);
    CVisitor_CSimplify_RemoveDim removeDim;
    removeDim.visit_any(root, "");
    CVisitor_CSimplify_Stmts stmts;
    // One rewrite can open the way for another, so the walk repeats until a full round reports no
    // change.
    do {
      stmts.Changed = false;
      stmts.visit_any(root, "");
    } while (stmts.Changed);
    return;
  }
  case 1: {
    if (o.OptimizeDCE.get())
      CPassOptimize_DeadCode_MarkSweep().start(tu);
    CVisitor_CSimplify_Reduction reduction;
    reduction.visit_any(root, "");
    return;
  }
  case 2: {
    CPassVariables::calcVariableReferences(tu);
    CPassConstPropagation(std::cerr, o.DebugCP.get()).start(tu);
    CPassCSimplify_UnusedVar().start(tu);
    CVisitor_OptimizeStatementList flatten;
    flatten.visit_any(root, "");
    // A dialect without restrict takes only a keyword of its own, such as
    // a compiler's "__restrict": plain "restrict" would not build there.
    const bool keywordBuilds =
        !o.OutLanguage || o.OutLanguage->hasRestrict() || o.RestrictKeyword.get() != "restrict";
    // An empty keyword turns the step off in any dialect. Without an output language set, any
    // other keyword is accepted.
    if (o.Restrict.get() && keywordBuilds && !o.RestrictKeyword.get().empty()) {
      CVisitor_CSimplify_Restrict restrict;
      restrict.visit_any(root, "");
    }
    return;
  }
  default:
    return;
  }
}

// The work needs the whole unit and is done in `start`; a single function is left unchanged.
void CPassCSimplify::startFunction(std::shared_ptr<MatrixAST::CFunction>) {}

// Level 0 is the outermost list: {{7, 8}} at level 0 becomes {7, 8}, and {{7}, {8}} at level 1
// becomes {7, 8}. A slot that is empty or holds no list stays as it is.
void CPassCSimplify::remove_initializer_dimension(node_shared_ptr<CExpression> &slot, int level) {
  auto list = dyn_pointer_cast<CCVarInit>(slot.ptr());
  if (!list)
    return;
  if (level > 0) {
    for (auto &e : list->Initializers)
      remove_initializer_dimension(e, level - 1);
    return;
  }
  QTV_ASSERT(list->Initializers.size() == 1 && "one element where a level is removed");
  // `list` keeps the old list alive while its one element takes over the slot.
  slot = list->Initializers[0].ptr();
}
