/*
 * Answers questions about an expression's value, language and dimensions, and gives size
 * expressions their data type. Values and dimension formulas are handed out as clones, so the
 * caller can put them into another tree without touching the one they came from. A separate
 * visitor walks a size expression and gives the size type to nodes that have no type yet.
 */
#include "CodeGen/Types/Calc.h"

#include <cassert>

#include "CodeGen/Analysis/PassMisc.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Format.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/MatrixOperators.h"

using namespace MatrixAST;

namespace CalcFormat {

exp_ptr ICalcFormat::getVal(plain_ptr<CExpression> e, bool allowBottom) {
  auto ref = getValRef(e, allowBottom);
  return ref ? MatrixAST::clone(ref) : nullptr;
}

ELanguage ICalcFormat::getLang() {
  auto f = getFunction();
  return f ? f->Language : Language_Unknown;
}

exp_ptr ICalcFormat::getDimFormula(plain_ptr<CExpression> e, dim_t dim) {
  auto &size = getSize(e);
  if (auto d = size.getDim(dim, false))
    return MatrixAST::clone(d);
  // Without a formula or a size expression, the dimension is asked of the value itself through a
  // CDimOf node.
  if (size.Type != CSize::SizeType_Exp)
    return make_node<CDimOf>(getVal(e, false), dim);
  auto exp = size.getExp();
  // Both indices count from 0: dimension 2 is read as element (0, 2) of the size expression.
  std::vector<exp_ptr> idx = {make_constsize(CPos(), 0), make_constsize(CPos(), dim)};
  return make_node<CArrayAccess>(exp->Pos, CArrayAccessBase::Type_CArrayAccess,
                                 MatrixAST::clone(exp), idx);
}

void ICalcSize::copy(plain_ptr<CExpression> e) {
  dim_t dim = getNDim(e);
  assert((int(dim) < 128) && "dim < 128");
  ref().NDim = dim;
  ref() = MatrixAST::clone(getSizeUndef(e));
}

namespace {

class CVisitor_UnknownDataType2Size : public CNodeVisitor {
public:
  void visit(CNode *node, const char *) override {
    auto *e = dynamic_cast<CExpression *>(node);
    if (!e)
      return;
    auto &dt = e->getDT();
    // A typed node ends the descent: it must already be of size type, and its children are not
    // visited.
    if (dt.Type > CDataType::DataType_Invalid) {
      assert(get_format(node)->DataType == CDataType().setSizeType() &&
             "get_format(node2)->DataType == CDataType().setSizeType()");
      return;
    }
    dt.setSizeType();
    if (MatrixOperators::isop_inlineif(e)) {
      // The condition keeps its own type; only the alternatives are sizes.
      auto *op = static_cast<COperator *>(e);
      for (size_t i = 1; i < 3 && i < op->Child.size(); ++i)
        visit_any(op->Child[i].get(), "");
      return;
    }
    node->accept(this);
  }
};

} // namespace

void CalcDataTypeRecursive_Unknown2Size(CNode *root) {
  if (!root)
    return;
  CVisitor_UnknownDataType2Size v;
  v.visit_any(root, "");
}

} // namespace CalcFormat
