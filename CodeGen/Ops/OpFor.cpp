#include "CodeGen/Ops/OpFor.h"

#include <utility>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpAdapters.h"
#include "CodeGen/Ops/Calc.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;
namespace SO = ScalarOperators;

namespace MatrixOperators {

namespace {} // namespace

//--------------------------------------------------------- CEnumArrayElements

CEnumArrayElements::CEnumArrayElements(const CSizeConstVec &shape)
    : ConstFormat(shape.begin(), shape.end()), Index(shape.size(), 0) {
  QTV_ASSERT(ConstFormat.size() >= 1 && "ConstFormat.size() >= 1");
  if (shape.getNumElements() == 0)
    for (auto &e : ConstFormat)
      e = 0;
}

void CEnumArrayElements::next() {
  size_t p = Index.size() - 1;
  ++Index[p];
  for (; p > 0 && Index[p] >= ConstFormat[p]; --p) {
    Index[p] = 0;
    ++Index[p - 1];
  }
}

//-------------------------------------------------------------------- COp_For

COp_For::COp_For() : COp(OpType_3) { OpName = "For"; }

std::shared_ptr<IOp> COp_For::cloneOp() const { return make_op<COp_For>(*this); }

CDataType COp_For::CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) {
  return types[0];
}

void COp_For::CalcSize(COperator *node, CalcFormat::ICalcSize &calc) {
  // Only the rows matter: a range of unknown length still gives 1 x 1.
  const CSize &range = calc.getSize(node->Child[0].get());
  CSizeIntervalVec iv = range.getConstInterval(false);
  CSize &r = calc.ref();
  if (iv.empty() || range.Type == CSize::SizeType_NDim) {
    r.setType(CSize::SizeType_NDim);
    r.NDim = 2;
    return;
  }
  CSizeInterval one;
  one.set(1, 1);
  // A range's column is one element: a Scilab range that may be empty has
  // no row only where the loop does not run.
  exp_ptr x = node->Child[0].ptr();
  if (auto fr = dyn_pointer_cast<CForReference>(x); fr && fr->Type == CForReference::Type_Range)
    x = fr->getRefExp();
  if (dyn_cast<CColonVector>(x.get()))
    iv[0] = one;
  CSizeIntervalVec out{iv[0], one};
  r.setConstRangeDimension(out);
  if (out.getConstVec().size() == 2)
    r.setConstDimension(out.getConstVec());
}

CValRange COp_For::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  return CalcFormat::knownValRange(calc, node->Child[0].get());
}

bool COp_For::CalcVal(COperator *node, CalcFormat::ICalcVal &calc) {
  exp_ptr r = calc.getValRef(node->Child[0].get(), false);
  exp_ptr c = calc.getValRef(node->Child[1].get(), false);
  auto cc = c ? get_constant(c) : nullptr;
  if (!r || !cc)
    return true;
  CSizeConstVec shape = r->getSize().getConstDimension();
  if (shape.size() < 2)
    return true;
  int64_t col = cc->getInt64();
  std::vector<exp_ptr> elements;
  for (int64_t i = 0; i < shape[0]; ++i) {
    auto e = get_idxvalue0(r.get(), CSizeConstVec{i, col}, false);
    if (!e)
      return true;
    elements.push_back(MatrixAST::clone(e));
  }
  calc.ref() = make_node<CMatrixData>(r->Pos, elements, r->getDT(), true);
  return true;
}

bool COp_For::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                               const SConstPropagationOptions &options) {
  return COp::ConstPropagation(slot, node, options);
}

void COp_For::PostCalcSize(std::shared_ptr<CFunction>, exp_ptr &, COperator *) {}

void COp_For::Loopify(exp_ptr &slot, std::shared_ptr<COperator> node, exp_list &indices,
                      std::shared_ptr<CFunction>, ILoopifyCallback &callback) {
  auto ref = dyn_pointer_cast<CForReference>(node->Child[1].ptr());
  QTV_ASSERT_NODE(ref && "the counter is a for reference", node);
  // The loop generator answers the counter with its index list of the loop.
  exp_ptr list = callback.Loopify(indices, node->Child[1].ptr());
  auto m = dyn_pointer_cast<CMatrixData>(list);
  QTV_ASSERT_NODE(m && "the loop index list", node);
  auto stmt = ref->ForStmt.lock();
  if (stmt && stmt->useColonVectorAsIterator() && m->Data.size() > 1) {
    slot = MatrixAST::clone(m->Data[1].ptr());
    return;
  }
  exp_list idx;
  idx.push_back(indices.empty() ? make_constsize(CPos(), 0) : indices[0]);
  for (size_t k = 1; k < m->Data.size(); ++k)
    idx.push_back(MatrixAST::clone(m->Data[k].ptr()));
  slot = callback.Loopify(idx, node->Child[0].ptr());
}

unsigned COp_For::LoopifyExpComplexityOp(COperator *) { return 0; }

std::shared_ptr<SOutToken> COp_For::COutput(CCompileContext &, COperator *,
                                            std::vector<std::shared_ptr<SOutToken>> &ops) {
  return ops[0];
}

//-------------------------------------------------------------- COp_Scalarize

COp_Scalarize::COp_Scalarize(int32_t mode) : COpScalar(OpType_2), Mode(mode) {
  // Kept once: every short-circuit operand the grammar reads makes one.
  static const CInternedText check("Scalarize<check>"), first("Scalarize<1st>");
  OpName = mode ? check : first;
}

void COp_Scalarize::Init(COperator *node) {
  COpScalar::Init(node);
  node->setScalarSize();
  // A child of no type yet leaves a promised format promised.
  const CDataType &dt = std::as_const(*node->Child[0]).getDT();
  if (!node->Format.promised() || !(dt == CDataType()))
    node->getDT() = dt;
}

std::shared_ptr<IOp> COp_Scalarize::cloneOp() const { return make_op<COp_Scalarize>(*this); }

CDataType COp_Scalarize::CalcDataType(std::vector<CDataType> &types, COperator *, ELanguage) {
  return types[0];
}

CValRange COp_Scalarize::CalcValRange(COperator *node, CalcFormat::ICalcValRange &calc) {
  return CalcFormat::knownValRange(calc, node->Child[0].get());
}

bool COp_Scalarize::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                     const SConstPropagationOptions &) {
  exp_ptr x = node->Child[0].ptr();
  // A rewrite of the operand (an index range over an undefined start, made
  // relative to it) can leave a scalar here: its first element is itself.
  if (x->getSize().isScalar()) {
    slot = x;
    return true;
  }
  if (auto m = dyn_pointer_cast<CMatrix>(x)) {
    slot = m->Data.ptr();
    return true;
  }
  if (auto cv = dyn_pointer_cast<CColonVector>(x)) {
    slot = cv->Start.ptr();
    return true;
  }
  if (auto md = dyn_pointer_cast<CMatrixData>(x)) {
    if (md->Data.empty() || !md->Data[0])
      return false;
    slot = md->Data[0].ptr();
    return true;
  }
  return false;
}

void COp_Scalarize::PostSCC(std::shared_ptr<CFunction>, COperator *node) {
  if (Mode == 1 && node->Child[0]->getSize().isMatrixScalarTri(true) == 0)
    QTVError::Error.Raise(node->Pos, ErrorInfo_ExpectingScalar);
}

unsigned COp_Scalarize::LoopifyExpComplexityOp(COperator *) { return 0; }

void COp_Scalarize::LoopifyChild(exp_ptr &slot, std::shared_ptr<COperator> node, size_t index,
                                 exp_list &indices, ILoopifyCallback &callback) {
  indices = {make_constsize(CPos(), 0), make_constsize(CPos(), 0)};
  node->Child[index] = callback.Loopify(indices, node->Child[index].ptr());
  slot = node->Child[index].ptr();
}

//--------------------------------------------------------------- COp_IsScalar

COp_IsScalar::COp_IsScalar() : COpScalar(OpType_1) { OpName = "IsScalar"; }

void COp_IsScalar::Init(COperator *node) {
  COpScalar::Init(node);
  node->getDT() = boolType();
}

std::shared_ptr<IOp> COp_IsScalar::cloneOp() const { return make_op<COp_IsScalar>(*this); }

CDataType COp_IsScalar::CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) {
  return boolType();
}

CValRange COp_IsScalar::CalcValRange(COperator *, CalcFormat::ICalcValRange &) {
  CValRange r;
  r.setInterval(0, 1);
  r.setModulo(1);
  return r;
}

bool COp_IsScalar::ConstPropagation(exp_ptr &slot, std::shared_ptr<COperator> node,
                                    const SConstPropagationOptions &) {
  exp_ptr v = node->Child[0].ptr();
  auto boolConst = [&](bool b) { slot = make_const(node->Pos, b ? 1 : 0, boolType()); };
  if (auto md = dyn_pointer_cast<CMatrixData>(v)) {
    QTV_ASSERT_NODE(md->isVector() && "node2->isVector()", node);
    bool all = true;
    for (auto &d : md->Data) {
      exp_ptr e = d.ptr();
      // 1: extent 1, 0: not 1, -1: undecided.
      int cls = -1;
      if (is_const(e)) {
        cls = get_value(e) == 1 ? 1 : 0;
      } else if (auto iv = dyn_pointer_cast<CAllInterval>(e)) {
        bool cl = is_const(iv->Start), ch = is_const(iv->Stop);
        double lo = cl ? get_value(iv->Start) : 0, hi = ch ? get_value(iv->Stop) : 0;
        if ((cl && lo > 1) || (ch && hi < 1))
          cls = 0;
        else if (cl && ch && lo == 1 && hi == 1)
          cls = 1;
        else if (iv->Flag)
          cls = 0;
      }
      if (cls == 0) {
        boolConst(false);
        return true;
      }
      all = all && cls == 1;
    }
    if (!all)
      return false;
    boolConst(true);
    return true;
  }
  if (auto m = dyn_pointer_cast<CMatrix>(v)) {
    if (is_const(m->Data)) {
      boolConst(get_value(m->Data) == 1);
      return true;
    }
  }
  return false;
}

unsigned COp_IsScalar::LoopifyExpComplexityOp(COperator *) { return 0; }

void COp_IsScalar::LoopifyChild(exp_ptr &, std::shared_ptr<COperator> node, size_t, exp_list &,
                                ILoopifyCallback &) {
  QTV_ASSERT_NODE(false && "size formulas are resolved before loop generation", node);
}

//------------------------------------------------------------------ factories

std::shared_ptr<COperator> makeop_for(const CPos &pos, exp_ptr range, exp_ptr counter) {
  return make_node<COperator>(pos, make_op<COp_For>(), range, counter);
}

std::shared_ptr<COperator> makeop_scalarize_1st(const CPos &pos, exp_ptr e) {
  return make_node<COperator>(pos, make_op<COp_Scalarize>(0), e);
}

std::shared_ptr<COperator> makeop_scalarize_check(exp_ptr a) {
  return make_node<COperator>(a->Pos, make_op<COp_Scalarize>(1), std::move(a));
}

std::shared_ptr<COperator> makeop_isscalar(const CPos &pos, exp_ptr v) {
  return make_node<COperator>(pos, make_op<COp_IsScalar>(), v);
}

exp_ptr makeop_size(CalcFormat::ICalcSize &calc, const CPos &, exp_ptr e) {
  if (calc.hasSize(e.get())) {
    if (exp_ptr v = calc.getSize(e.get()).getExp())
      return MatrixAST::clone(v);
  }
  return make_node<CSizeOf>(MatrixAST::clone(e));
}

exp_ptr make_scalar_compare_formula(CalcFormat::ICalcSize &calc, exp_ptr e, bool negate) {
  exp_ptr f = makeop_isscalar(e->Pos, makeop_size(calc, e->Pos, e));
  if (negate)
    f = makeop_scalar_unary(e->Pos, SO::LogicalNot, f);
  return f;
}

} // namespace MatrixOperators
