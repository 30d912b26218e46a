/*
 * Wraps array indices of the C-level program in calls that compare them with the extent at run
 * time. For a function with a body and a positive Assert level, a visitor walks the tree from the
 * leaves up, finds the variable behind each C array access and hands its indices to addAssertIdx.
 * That method replaces an index in its slot by a ZQV_assertidx call, which takes the index as an
 * argument and returns the value used in its place.
 */
#include "CodeGen/Loops/PassAssert.h"

#include "CodeGen/Basic/Options.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/Size.h"
#include "CodeGen/Ops/OpTypeCast.h"

using namespace MatrixAST;

namespace {

bool isIndexType(const CDataType &dt) {
  return dt.Type == CDataType::DataType_Int || dt.Type == CDataType::DataType_Weak ||
         dt.Type == CDataType::DataType_SizeT;
}

CDataType sizeType() {
  CDataType dt;
  dt.setSizeType();
  dt.CLanguage = true;
  return dt;
}

} // namespace

void CPassAssert::startFunction(std::shared_ptr<CFunction> func) {
  const int32_t level = func->getOptions().Assert.get();
  if (level <= 0 || !func->Body)
    return;
  CVisitor_Assert v(level);
  v.visit_any(func->Body.get(), "Body");
}

void CVisitor_Assert::visit(CNode *node, const char *) {
  if (!node)
    return;
  // Children first: an access inside an index is checked before the index
  // that holds it is wrapped.
  node->accept(this);
  auto *acc = dyn_cast<CArrayAccessBase>(node);
  if (!acc || acc->Type != CArrayAccessBase::Type_CArrayAccess)
    return;
  // A read finds its variable through the expression it indexes; a write names it directly, by its
  // definition or, lacking that, its use.
  std::shared_ptr<CVariableRef> ref;
  if (auto *read = dyn_cast<CArrayAccess>(node))
    ref = getAccessInnerVref(read->Exp.get());
  else if (auto *write = dyn_cast<CArrayAccessLValue>(node))
    ref = write->VarDef ? write->VarDef.ptr() : write->VarUse.ptr();
  if (auto var = ref ? ref->getVar() : nullptr)
    addAssertIdx(acc->Access, var);
}

void CVisitor_Assert::addAssertIdx(node_vector_shared_ptr<CExpression> &indices,
                                   std::shared_ptr<CVariable> var) {
  // Without constant extents there is no bound to pass to the call.
  if (!var->Format || !var->getSize().hasConst())
    return;
  // The C extents: for a variable-size array its capacity.
  const CSizeConstVec dims = var->getSize().getConstDimension();
  for (size_t i = 0; i < indices.size() && i < dims.size(); ++i) {
    std::shared_ptr<CExpression> index = indices[i].ptr();
    if (!index || is_constant(index.get(), true))
      continue;
    const double dim = double(dims[i]);
    // With extent 10, a range of 0 to 9 needs no check, while 0 to 10 does. An index without a
    // format has no range and is checked.
    if (m_Level == 1 && index->Format) {
      const CValRange &vr = index->getVR();
      if (vr.Lower >= 0 && vr.Upper < dim)
        continue;
    }
    // Emptied first: replacing the slot later must not unhang the index
    // from the call that now holds it.
    indices[i] = std::shared_ptr<CExpression>();
    // The call takes an integer index, so other types are rounded to size_t first.
    if (!index->Format || !isIndexType(index->getDT()))
      index = MatrixOperators::makeop_typecast(index->Pos, index, sizeType(),
                                               ScalarOperators::CastRound_Default);
    // Marked as having side effects because the call can stop the program, so it must not be
    // treated as a pure value.
    auto call = make_node<CFuncCallLibrary>(index->Pos, "ZQV_assertidx",
                                            CMatrixFuncContainer::BuildIncludeFile("Assert"),
                                            SideEffects_Yes);
    // The node id of the call goes along as its first argument and tells the checks apart.
    call->addParamIn(make_constsize(CPos(), call->Id));
    call->addParamIn(index);
    call->addParamIn(make_constsize(CPos(), dims[i]));
    CSize scalar;
    scalar.setType(CSize::SizeType_Scalar);
    // The scalar return value lets the call stand where the index stood.
    call->addParamOut(sizeType(), scalar, ParamFormat_Return);
    indices[i] = call;
  }
}
