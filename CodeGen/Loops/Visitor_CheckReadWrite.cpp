#include "CodeGen/Loops/Visitor_CheckReadWrite.h"

#include <iostream>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Format.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/Visitor_ConstPropagation.h"

using namespace MatrixAST;
namespace SO = ScalarOperators;

int CVisitor_CheckReadWrite::breakpoint = 0;

namespace {

// An index as Scale * Term + Offset; the term is null for a constant.
// Conversions between the index types are seen through: the values of loop
// indices fit every one of them.
struct SOffsetForm {
  CExpression *Term = nullptr;
  int64_t Scale = 1;
  int64_t Offset = 0;
  bool Valid = true;
};

bool integerConstant(const std::shared_ptr<CExpression> &e, int64_t &v) {
  auto c = e ? get_constant(e) : nullptr;
  if (!c || double(c->getInt64()) != c->getDouble())
    return false;
  v = c->getInt64();
  return true;
}

// The value of an index variable that loop generation assigned once, right
// before the access that reads it.
CExpression *heldIndex(CExpression *e) {
  auto *ref = dyn_cast<CVariableRef>(e);
  auto var = ref ? ref->getVar() : nullptr;
  if (!var || var->Defs.size() != 1)
    return nullptr;
  CVariableRef *def = *var->Defs.begin();
  auto as = dyn_pointer_cast<CAssignExpression>(def->getParentNode());
  if (!as || as->Left.get() != def || !def->findParent<CLambdaExpr>())
    return nullptr;
  return as->Right.get();
}

SOffsetForm offsetForm(CExpression *e, int depth = 0) {
  SOffsetForm f;
  if (!e || depth > 16) {
    f.Valid = false;
    return f;
  }
  if (auto c = get_constant(e->shared_from_this<CExpression>())) {
    f.Valid = integerConstant(c, f.Offset);
    return f;
  }
  auto *op = dyn_cast<COperator>(e);
  if (op && op->Child.size() == 1) {
    if (MatrixOperators::isop_typecast(e))
      return offsetForm(op->Child[0].get(), depth + 1);
    if (MatrixOperators::isop_scalar_unary(e) == SO::Negate) {
      f = offsetForm(op->Child[0].get(), depth + 1);
      f.Scale = -f.Scale;
      f.Offset = -f.Offset;
      return f;
    }
  }
  if (op && op->Child.size() == 2) {
    SO::CBinaryOp *bin = MatrixOperators::isop_scalar_binary(e);
    int64_t c = 0;
    const bool c0 = integerConstant(op->Child[0].ptr(), c);
    const bool c1 = !c0 && integerConstant(op->Child[1].ptr(), c);
    if ((bin == SO::Add || bin == SO::Sub || bin == SO::Mul) && (c0 || c1)) {
      f = offsetForm(op->Child[c0 ? 1 : 0].get(), depth + 1);
      if (bin == SO::Mul) {
        f.Scale *= c;
        f.Offset *= c;
      } else if (bin == SO::Add || c1) {
        f.Offset += bin == SO::Add ? c : -c;
      } else {
        f.Scale = -f.Scale;
        f.Offset = c - f.Offset;
      }
      return f;
    }
  }
  if (CExpression *held = heldIndex(e))
    return offsetForm(held, depth + 1);
  f.Term = e;
  return f;
}

// The write index does not run backwards while the loops count upwards:
// a constant, or a variable times a positive factor plus a constant.
bool isUpward(const SOffsetForm &f) {
  return f.Valid && (!f.Term || (dyn_cast<CVariableRef>(f.Term) && f.Scale > 0));
}

} // namespace

void CVisitor_CheckReadWrite::visit(CNode *node, const char *) {
  if (!node || dyn_cast<CFormat>(node))
    return;
  if (auto *a = dyn_cast<CAssignExpression>(node)) {
    // Only an assignment adds a write, seen by its own subtree alone; every
    // other node leaves the map as it found it, so only here is it restored.
    auto *lv = dyn_cast<CArrayAccessLValue>(a->Left.get());
    if (!lv || !lv->VarDef || !lv->VarDef->getVar()) {
      node->accept(this);
      return;
    }
    auto saved = WriteMap;
    WriteMap[{lv->VarDef->getVar().get(), int(lv->VarDef->Element)}] = lv;
    node->accept(this);
    WriteMap = std::move(saved);
    return;
  }
  // Without a write above, a read has nothing to conflict with.
  if (auto *acc = WriteMap.empty() ? nullptr : dyn_cast<CArrayAccess>(node)) {
    auto *ref = dyn_cast<CVariableRef>(acc->Exp.get());
    auto var = ref ? ref->getVar() : nullptr;
    auto it = var ? WriteMap.find({var.get(), int(ref->Element)}) : WriteMap.end();
    if (it != WriteMap.end()) {
      exp_list w, r;
      for (auto &e : it->second->Access)
        w.push_back(e.ptr());
      for (auto &e : acc->Access)
        r.push_back(e.ptr());
      Conflict = checkAccessConflict(w, r) || Conflict;
    }
  }
  node->accept(this);
}

bool CVisitor_CheckReadWrite::checkAccessConflict(const exp_list &w, const exp_list &r) {
  if (w.size() != r.size())
    return true;
  for (size_t k = 0; k < w.size(); ++k) {
    if (is_equal(w[k].get(), r[k].get()))
      continue;
    if (is_constant(w[k].get(), true) && is_constant(r[k].get(), true))
      continue;
    // Read index >= written index is only safe for a write that moves
    // forward with the loops.
    const SOffsetForm fw = offsetForm(w[k].get());
    if (!isUpward(fw))
      return true;
    ++breakpoint;
    std::shared_ptr<CNode> cond = MatrixOperators::makeop_scalar_binary(
        CPos(), SO::LessEqual, MatrixAST::clone(w[k]), MatrixAST::clone(r[k]), Language_Unknown);
    CVisitor_ConstPropagation cp(Function, std::cerr);
    cp.start(cond);
    auto c = get_constant(dyn_pointer_cast<CExpression>(cond));
    if (c && c->getBool())
      continue;
    // The same term on both sides: the offsets decide.
    const SOffsetForm fr = offsetForm(r[k].get());
    if (fr.Valid && fw.Term && fr.Term && fw.Scale == fr.Scale && is_equal(fw.Term, fr.Term) &&
        fw.Offset <= fr.Offset)
      continue;
    return true;
  }
  return false;
}
