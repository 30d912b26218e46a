/*
 * Answers what folding and similar rewrites ask about an expression tree: is a node constant, is
 * it written to, does it equal another, may it be inserted, removed or replaced. The predicates
 * first turn the node's class into a bit mask with classify and kindOf and then cast by the bits
 * they find. get_constant unwraps one-element matrices, and get_idxvalue0 picks single elements,
 * which exp_to_constvector joins into a vector. canReplaceExp combines is_constant, canInsertExp
 * and getSideEffects. The side-effect class is computed on first demand and then taken from the
 * node.
 */
#include "CodeGen/IR/PassMisc.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>
#include <sstream>
#include <vector>

#define SC_INCLUDE_FX
#include <systemc>

#include "CodeGen/IR/NodeClassCache.h"
#include "CodeGen/IR/Visitor_UpdateSideEffects.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/IR/MatrixAST_Return.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/OpInterface.h"

namespace MatrixAST {

namespace {

// The class tests of the predicates that every fold asks.
enum : uint32_t {
  // Each test has its own bit, so one mask can ask for several classes at once. A new class needs
  // a free bit here and a line in classify; without that line its test is false for all nodes.
  K_CallUser = 1u << 0,
  K_CallSpecial = 1u << 1,
  K_Assign = 1u << 2,
  K_Param = 1u << 3,
  K_AccessLValue = 1u << 4,
  K_Struct = 1u << 5,
  K_VarRef = 1u << 6,
  K_LValueKind = 1u << 7,
  K_Matrix = 1u << 8,
  K_MatrixData = 1u << 9,
  K_ConstForm = 1u << 10,
  K_Format = 1u << 11,
  K_Interval = 1u << 12,
  K_Colon = 1u << 13,
  K_Access = 1u << 14,
  K_Phi = 1u << 15,
  K_ConstReal = 1u << 16,
};

// The result must depend on the dynamic class alone and on no field of the node, because kindOf
// looks it up through a class cache. dynamic_cast also accepts derived classes, so one node can
// carry several bits: a CConstantReal gets K_ConstForm and K_ConstReal, 1024 + 65536 = 66560.
uint32_t classify(const CNode *n) {
  uint32_t f = 0;
  // The null pointer passed in carries only the type to test for; it is not dereferenced.
  auto is = [n](auto *tag) { return dynamic_cast<decltype(tag)>(n) != nullptr; };
  f |= is((const CFuncCallUser *)nullptr) ? K_CallUser : 0;
  f |= is((const CFuncCallSpecial *)nullptr) ? K_CallSpecial : 0;
  f |= is((const CAssignExpression *)nullptr) ? K_Assign : 0;
  f |= is((const CParameterExpression *)nullptr) ? K_Param : 0;
  f |= is((const CArrayAccessLValue *)nullptr) ? K_AccessLValue : 0;
  f |= is((const CStructAccess *)nullptr) ? K_Struct : 0;
  f |= is((const CVariableRef *)nullptr) ? K_VarRef : 0;
  f |= is((const CMultiResult *)nullptr) || is((const CEmptyLValue *)nullptr) ? K_LValueKind : 0;
  f |= is((const CMatrix *)nullptr) ? K_Matrix : 0;
  f |= is((const CMatrixData *)nullptr) ? K_MatrixData : 0;
  f |=
      is((const CConstantReal *)nullptr) || is((const CComplexConstant *)nullptr) ? K_ConstForm : 0;
  f |= is((const CFormat *)nullptr) ? K_Format : 0;
  f |= is((const CAllInterval *)nullptr) ? K_Interval : 0;
  f |= is((const CColonVector *)nullptr) ? K_Colon : 0;
  f |= is((const CArrayAccess *)nullptr) ? K_Access : 0;
  f |= is((const CPhiExpression *)nullptr) ? K_Phi : 0;
  f |= is((const CConstantReal *)nullptr) ? K_ConstReal : 0;
  return f;
}

// A null node has no bits, so mask tests on it fail and the callers need no null check of their
// own before them.
uint32_t kindOf(const CNode *n) { return n ? TNodeClassCache<classify>::get(n) : 0; }

} // namespace

// Expressions and variables carry a format; for other nodes the answer is null, which the caller
// has to expect.
std::shared_ptr<CFormat> get_format(plain_ptr<CNode> node) {
  if (auto *e = dyn_cast<CExpression>(node.get()))
    return e->Format.ptr();
  if (auto *v = dyn_cast<CVariable>(node.get()))
    return v->Format.ptr();
  return nullptr;
}

// Tells whether the node stands for a place that is written. Some classes are so by nature, while
// struct accesses, variable references and parameters depend on their own fields. A null node
// gives false.
bool isLValue(plain_ptr<CNode> node) {
  CNode *n = node.get();
  const uint32_t k = kindOf(n);
  if (k & (K_AccessLValue | K_LValueKind))
    return true;
  if (k & K_Struct)
    return static_cast<CStructAccess *>(n)->IsLValue;
  if (k & K_VarRef) {
    auto *r = static_cast<CVariableRef *>(n);
    return r->UseDef == UseDef_Def || r->UseDef == UseDef_Update;
  }
  if (k & K_Param) {
    auto *p = static_cast<CParameterExpression *>(n);
    // The direction turns around with the place: in a call the output argument receives the value,
    // inside the function it is the input parameter that is given one on entry.
    if (p->InFuncCall())
      return p->IO == InOut_Out;
    if (p->InFunction())
      return p->IO == InOut_In;
    QTV_ASSERT_NODE(false && "parameter neither in a call nor in a function",
                    static_cast<const CNode *>(n));
  }
  return false;
}

bool is_constant(const CSize &size, bool interval) {
  // Sizes without an expression to evaluate, such as undefined, scalar and void ones, count as
  // constant too. An expression size is as constant as its expression, and the remaining kinds are
  // not constant.
  if (size.hasConst())
    return true;
  switch (size.Type) {
  case CSize::SizeType_Undef:
  case CSize::SizeType_UndefWeak:
  case CSize::SizeType_Scalar:
  case CSize::SizeType_Void:
    return true;
  case CSize::SizeType_Exp:
    return is_constant(size.Exp.get(), interval);
  default:
    return false;
  }
}

// With `interval` set, a value known only as a range with constant bounds also passes; without it,
// a range anywhere below makes the whole node not constant. A null node is not constant.
bool is_constant(plain_ptr<CNode> node, bool interval) {
  CNode *n = node.get();
  const uint32_t k = kindOf(n);
  // Most nodes leave here after one mask test. Each bit in this mask needs its own branch below,
  // because whatever reaches the end is cast to CColonVector without a further check.
  if (!(k & (K_Matrix | K_MatrixData | K_ConstForm | K_Format | K_Interval | K_Colon)))
    return false;
  if (k & K_Matrix) {
    auto *m = static_cast<CMatrix *>(n);
    // A promised format is left promised: a literal's has a type and 1x1
    // extents, any other no type yet.
    if (m->Format.promised())
      return m->Format.promisedLiteral() && is_constant(m->Data.get(), interval);
    return is_constant(m->Data.get(), interval) && is_constant(m->Format.get(), interval);
  }
  if (k & K_MatrixData) {
    // All elements must be constant; an empty list therefore passes.
    for (auto &e : static_cast<CMatrixData *>(n)->Data)
      if (!is_constant(e.get(), interval))
        return false;
    return true;
  }
  if (k & K_ConstForm)
    return true;
  if (k & K_Format) {
    auto *f = static_cast<CFormat *>(n);
    // This relies on the order of the enumerators: the types up to and including DataType_Invalid
    // are not usable ones, so a format with one of them is not yet constant.
    if (f->DataType.Type <= CDataType::DataType_Invalid)
      return false;
    return is_constant(f->Size, interval);
  }
  if (k & K_Interval) {
    auto *ai = static_cast<CAllInterval *>(n);
    // The bounds are tested with `interval` true, since that flag has already been required here.
    return interval && is_constant(ai->Start.get(), true) && is_constant(ai->Stop.get(), true);
  }
  auto *cv = static_cast<CColonVector *>(n);
  return is_constant(cv->Format.get(), interval) && is_constant(cv->Start.get(), interval) &&
         is_constant(cv->Step.get(), interval) && is_constant(cv->Stop.get(), interval);
}

// Peels one-element wrappers until the real constant is reached, so a 5 inside a CMatrixData of
// one element inside a 1x1 CMatrix gives the node of the 5 itself, not a copy. Larger matrices,
// complex constants and null give null.
std::shared_ptr<CConstantReal> get_constant(std::shared_ptr<CExpression> e) {
  const uint32_t k = kindOf(e.get());
  if (k & K_ConstReal)
    return std::static_pointer_cast<CConstantReal>(e);
  if (k & K_Matrix) {
    auto *m = static_cast<CMatrix *>(e.get());
    return m->getSize().isMatrixScalar(true) ? get_constant(m->Data.ptr()) : nullptr;
  }
  if (k & K_MatrixData) {
    auto *md = static_cast<CMatrixData *>(e.get());
    return md->Data.size() == 1 ? get_constant(md->Data[0].ptr()) : nullptr;
  }
  return nullptr;
}

// Like get_constant, but the result is complex. A real constant 3 becomes 3 + 0i, the zero having
// the data type of the real part.
std::shared_ptr<CComplexConstant> get_complexconstant(std::shared_ptr<CExpression> e) {
  if (auto c = dyn_pointer_cast<CComplexConstant>(e))
    return c;
  if (auto r = dyn_pointer_cast<CConstantReal>(e)) {
    auto zero = dyn_pointer_cast<CConstantReal>(make_constreal(CPos(), 0, r->getDT()));
    // The real part is cloned, so the new constant does not share a node with the tree that `e`
    // belongs to.
    return make_node<CComplexConstant>(CPos(), MatrixAST::clone(r), zero);
  }
  if (auto m = dyn_pointer_cast<CMatrix>(e))
    return m->getSize().isMatrixScalar(true) ? get_complexconstant(m->Data.ptr()) : nullptr;
  if (auto md = dyn_pointer_cast<CMatrixData>(e))
    return md->Data.size() == 1 ? get_complexconstant(md->Data[0].ptr()) : nullptr;
  return nullptr;
}

namespace {

// Writes the constant as MATLAB-like text by recursion. A 1x1 matrix holding 5 gives [5], and a
// 2x4 matrix filled with 3 gives repmat(3, 2, 4). Null or a node of no constant form fails the
// internal check.
void formatConstant(std::ostream &os, CNode *n) {
  QTV_ASSERT_NODE(n && "format_constant of null", static_cast<const CNode *>(n));
  if (auto *m = dyn_cast<CMatrix>(n)) {
    if (m->getSize().isMatrixScalar(true)) {
      os << "[";
      formatConstant(os, m->Data.get());
      os << "]";
      return;
    }
    os << "repmat(";
    formatConstant(os, m->Data.get());
    for (auto d : m->getSize().getConstDimension())
      os << ", " << d;
    os << ")";
    return;
  }
  if (auto *md = dyn_cast<CMatrixData>(n)) {
    // Long lists are cut: the text serves messages and traces.
    const size_t shown = 25;
    os << "[";
    for (size_t i = 0; i < md->Data.size() && i < shown; ++i) {
      if (i)
        os << ", ";
      formatConstant(os, md->Data[i].get());
    }
    if (md->Data.size() > shown)
      os << ", ...";
    os << "]";
    return;
  }
  // Characters are tested ahead of the general real constants, so that they come out as a quoted
  // letter and not as a number.
  if (auto *c = dyn_cast<CConstantChar>(n)) {
    os << "'" << char(c->Value) << "'";
    return;
  }
  if (auto *r = dyn_cast<CConstantReal>(n)) {
    // The stream's default precision of six digits applies: 0.1234567 is written as 0.123457. Two
    // different constants can thus have the same text, so the text is no substitute for is_equal.
    os << r->getDouble();
    return;
  }
  if (auto *c = dyn_cast<CComplexConstant>(n)) {
    formatConstant(os, c->Real.get());
    os << " + ";
    formatConstant(os, c->Imag.get());
    os << "i";
    return;
  }
  if (auto *cv = dyn_cast<CColonVector>(n)) {
    formatConstant(os, cv->Start.get());
    os << ":";
    // The step goes to a stream of its own because it is left out when it reads 1: 1:10, but
    // 1:2:10. A step wrapped in a 1x1 matrix reads [1] and is written.
    std::ostringstream step;
    formatConstant(step, cv->Step.get());
    if (step.str() != "1")
      os << step.str() << ":";
    formatConstant(os, cv->Stop.get());
    return;
  }
  if (auto *ai = dyn_cast<CAllInterval>(n)) {
    os << "Interval[";
    formatConstant(os, ai->Start.get());
    os << ", ";
    formatConstant(os, ai->Stop.get());
    os << "]";
    return;
  }
  if (auto *u = dyn_cast<CUndefValue>(n)) {
    os << (u->Type == CUndefValue::Type_Undef ? "<undef>" : "<weak-undef>");
    return;
  }
  QTV_ASSERT_NODE(false && "format_constant of no constant form", static_cast<const CNode *>(n));
}

} // namespace

std::string format_constant(plain_ptr<CNode> node) {
  std::ostringstream os;
  formatConstant(os, node.get());
  return os.str();
}

// Takes the extents from the size when they are constant. Otherwise a colon vector with a known
// count is a row: 0:5:20 has the elements 0, 5, 10, 15 and 20 and gives {1, 5}. The caller must
// know that the shape is constant, as anything else fails the check.
CSizeConstVec constant_get_size(plain_ptr<CExpression> e) {
  QTV_ASSERT_NODE(e && "constant_get_size of null", static_cast<const CNode *>(e.get()));
  auto v = e->getSize().getConstDimension();
  if (!v.empty())
    return v;
  if (auto *cv = dyn_cast<CColonVector>(e.get())) {
    // The count takes Stop before Step, unlike the order in which a colon expression is written.
    auto n = CColonVector::getConstIterationCount(cv->Start.ptr(), cv->Stop.ptr(), cv->Step.ptr());
    if (n)
      return CSizeConstVec{1, int64_t(int32_t(*n))};
  }
  QTV_ASSERT_NODE(false && "constant_get_size without constant shape",
                  static_cast<const CNode *>(e.get()));
  return {};
}

// Gives the element at a zero-based index, or null when it can't be told. Only a variable
// reference yields a new access node in place of a value, and only if `allowVariables` permits it,
// so callers that need a constant must still test the result.
std::shared_ptr<CExpression> get_idxvalue0(plain_ptr<CNode> node, const CSizeConstVec &idx,
                                           bool allowVariables) {
  if (!node)
    return nullptr;
  if (auto *m = dyn_cast<CMatrix>(node.get())) {
    // The index may have more places than the matrix has extents, but the extra ones must be 0.
    // With extents 2x3, {1, 2} and {1, 2, 0} are accepted, while {1, 3} and {1, 2, 1} give null.
    // The same Data is returned for each accepted index.
    auto d = m->getSize().getConstDimension();
    if (idx.size() < d.size())
      return nullptr;
    for (size_t i = 0; i < idx.size(); ++i)
      if (idx[i] >= (i < d.size() ? d[i] : 1))
        return nullptr;
    return m->Data.ptr();
  }
  if (auto *r = dyn_cast<CVariableRef>(node.get())) {
    if (!allowVariables)
      return nullptr;
    return make_node<CArrayAccess>(r->Pos, CArrayAccessBase::Type_CArrayAccess,
                                   MatrixAST::clone(r->shared_from_this<CVariableRef>()),
                                   idx.toExpVec());
  }
  if (auto *md = dyn_cast<CMatrixData>(node.get())) {
    if (idx.size() < md->getShape().size() || !md->in(idx))
      return nullptr;
    return md->Data[size_t(md->getLinearIndex(idx))].ptr();
  }
  if (auto *cv = dyn_cast<CColonVector>(node.get())) {
    // A colon vector is one row, so the index must be {0, i} with i not negative.
    if (idx.size() != 2 || idx[0] != 0 || idx[1] < 0)
      return nullptr;
    auto start = get_constant(cv->Start.ptr());
    auto step = get_constant(cv->Step.ptr());
    if (!start || !step)
      return nullptr;
    // An element past the last one does not exist; with an unknown end the
    // count is unknown and nothing is given.
    auto count =
        CColonVector::getConstIterationCount(cv->Start.ptr(), cv->Stop.ptr(), cv->Step.ptr());
    if (!count || idx[1] >= int64_t(*count))
      return nullptr;
    // The element is computed from start and step, not by repeated adding. For 2:3:11 the count is
    // 4, index 3 gives 2 + 3 * 3 = 11, and index 4 has been turned away above.
    return make_const(cv->Pos, start->getDouble() + step->getDouble() * double(idx[1]),
                      cv->getDT());
  }
  return nullptr;
}

// The same with indices counted from 1: {1, 3} is looked up as {0, 2}. The caller's index is
// copied and stays as it was.
std::shared_ptr<CExpression> get_idxvalue1(plain_ptr<CNode> node, const CSizeConstVec &idx,
                                           bool allowVariables) {
  CSizeConstVec zero = idx;
  for (auto &i : zero)
    --i;
  return get_idxvalue0(node, zero, allowVariables);
}

// Reads the elements {0, 0} to {0, d[1] - 1} of a constant expression as integers. An empty result
// stands both for failure and for a vector without elements, so the caller can't tell the two
// apart.
CSizeConstVec exp_to_constvector(plain_ptr<CExpression> e) {
  if (!e)
    return {};
  auto d = e->getSize().getConstDimension();
  // A single extent has no column count: no vector.
  if (d.size() < 2 || !(d.size() == 2 || d[0] == 1))
    return {};
  // Variables are ruled out here, before any element is fetched.
  if (!is_constant(e.get(), false))
    return {};
  CSizeConstVec out;
  for (int64_t i = 0; i < d[1]; ++i) {
    auto c = get_constant(get_idxvalue0(e.get(), CSizeConstVec{0, i}, true));
    // A constant form without addressable elements gives no vector.
    if (!c)
      return {};
    out.push_back(c->getInt64());
  }
  return out;
}

namespace {

bool samePos(const CPos &a, const CPos &b) {
  return a.File == b.File && a.Begin == b.Begin && a.End == b.End;
}

// An update both reads and writes, so it counts here as well as in isLValue.
bool readsVar(const CVariableRef *r) {
  return r->UseDef == UseDef_Use || r->UseDef == UseDef_UseDef || r->UseDef == UseDef_Update;
}

// Calls with the same name and arguments are equal only if calling has no side effects, since
// otherwise two calls can't stand for each other. Structurally, a call with side effects also
// equals one from the same source position.
bool equalCalls(CFuncCall *x, CFuncCall *y, bool structural) {
  if (x->Name != y->Name || !is_equal(x->ParamIn, y->ParamIn, structural) ||
      !is_equal(x->ParamOut, y->ParamOut, structural))
    return false;
  if (getSideEffects(x) == SideEffects_No)
    return true;
  return structural && samePos(x->Pos, y->Pos);
}

} // namespace

// Compares two trees node by node. The plain form asks whether both have the same value, the
// structural form whether both are the same tree, which differs for NaN, ranges and calls with
// side effects. Two nulls are equal. After the class check both nodes have the same dynamic class,
// which is what allows the static_casts of `b` below.
bool is_equal(plain_ptr<CNode> pa, plain_ptr<CNode> pb, bool structural) {
  CNode *a = pa.get(), *b = pb.get();
  if (!a)
    return !b;
  if (!b)
    return false;
  if (typeid(*a) != typeid(*b)) {
    auto *ca = dyn_cast<CConstantReal>(a);
    auto *cb = dyn_cast<CConstantReal>(b);
    // Constants of different classes can still be equal, as an integer 3 and a double 3.0. The
    // integer comparison is needed as well because large values can round to the same double, such
    // as 9007199254740992 and 9007199254740993.
    return ca && cb && ca->getDouble() == cb->getDouble() && ca->getInt64() == cb->getInt64();
  }
  if (auto *x = dyn_cast<CMatrixData>(a))
    return is_equal(x->Data, static_cast<CMatrixData *>(b)->Data, structural);
  if (auto *x = dyn_cast<CMatrix>(a)) {
    auto *y = static_cast<CMatrix *>(b);
    return is_equal(x->Data.get(), y->Data.get(), structural) &&
           is_equal(x->Format.get(), y->Format.get(), structural);
  }
  if (auto *x = dyn_cast<CConstantDouble>(a)) {
    const double u = x->Value, v = static_cast<CConstantDouble *>(b)->Value;
    // Two NaN are the same tree, though not the same value: a fold that
    // finds its own NaN again has nothing new to put in.
    return u == v || (structural && std::isnan(u) && std::isnan(v));
  }
  if (auto *x = dyn_cast<CConstantInt>(a))
    return x->Value == static_cast<CConstantInt *>(b)->Value;
  if (auto *x = dyn_cast<CConstantChar>(a))
    return x->Value == static_cast<CConstantChar *>(b)->Value;
  if (auto *x = dyn_cast<CConstantFix>(a)) {
    auto *y = static_cast<CConstantFix *>(b);
    // When a Fix is absent, both must be absent and the Cached values decide; only when both are
    // present are the values behind them compared.
    if (!x->Fix || !y->Fix)
      return x->Fix == y->Fix && x->Cached == y->Cached;
    return *x->Fix == *y->Fix;
  }
  if (auto *x = dyn_cast<CArrayAccess>(a)) {
    auto *y = static_cast<CArrayAccess *>(b);
    // Indices always compare plainly.
    return x->Type == y->Type && is_equal(x->Access, y->Access, false) &&
           is_equal(x->Exp.get(), y->Exp.get(), structural);
  }
  if (auto *x = dyn_cast<CArrayAccessLValue>(a)) {
    auto *y = static_cast<CArrayAccessLValue *>(b);
    return x->Type == y->Type && is_equal(x->Access, y->Access, false) &&
           is_equal(x->VarDef.get(), y->VarDef.get(), structural);
  }
  if (auto *x = dyn_cast<CArrayAccessEndKeyword>(a))
    return x->Dim == static_cast<CArrayAccessEndKeyword *>(b)->Dim;
  if (auto *x = dyn_cast<CDimensionRef>(a))
    return x->Dim == static_cast<CDimensionRef *>(b)->Dim;
  if (auto *x = dyn_cast<CStructAccess>(a)) {
    auto *y = static_cast<CStructAccess *>(b);
    return x->FieldName == y->FieldName && is_equal(x->Exp.get(), y->Exp.get(), structural) &&
           is_equal(x->StructVar.get(), y->StructVar.get(), structural);
  }
  if (auto *x = dyn_cast<CVariableRef>(a)) {
    auto *y = static_cast<CVariableRef *>(b);
    // Only the variable and whether it is read matter, so a use and an update of one variable are
    // equal, but a pure definition and a use are not.
    return readsVar(x) == readsVar(y) && x->getVar() == y->getVar();
  }
  if (auto *x = dyn_cast<COperator>(a)) {
    auto *y = static_cast<COperator *>(b);
    return x->Name == y->Name && is_equal(x->Child, y->Child, structural) &&
           is_equal(x->OpParam.get(), y->OpParam.get(), structural);
  }
  if (auto *x = dyn_cast<CFormat>(a)) {
    auto *y = static_cast<CFormat *>(b);
    return x->Size.Type == y->Size.Type && x->DataType == y->DataType &&
           is_equal(x->Size.Exp.get(), y->Size.Exp.get(), structural) && x->Size.Dim == y->Size.Dim;
  }
  if (auto *x = dyn_cast<CAllInterval>(a)) {
    auto *y = static_cast<CAllInterval *>(b);
    // Two unknown values from the same range need not be the same value, so ranges are equal only
    // structurally.
    return structural && is_equal(x->Start.get(), y->Start.get(), true) &&
           is_equal(x->Stop.get(), y->Stop.get(), true);
  }
  if (auto *x = dyn_cast<CFuncCall>(a))
    return equalCalls(x, static_cast<CFuncCall *>(b), structural);
  if (auto *x = dyn_cast<CDimOf>(a)) {
    auto *y = static_cast<CDimOf *>(b);
    return x->Dim == y->Dim && is_equal(x->Exp.get(), y->Exp.get(), structural);
  }
  if (auto *x = dyn_cast<CSizeOf>(a))
    return is_equal(x->Exp.get(), static_cast<CSizeOf *>(b)->Exp.get(), structural);
  if (auto *x = dyn_cast<CNDimOf>(a))
    return is_equal(x->Exp.get(), static_cast<CNDimOf *>(b)->Exp.get(), structural);
  if (auto *x = dyn_cast<CColonVector>(a)) {
    auto *y = static_cast<CColonVector *>(b);
    return is_equal(x->Start.get(), y->Start.get(), structural) &&
           is_equal(x->Step.get(), y->Step.get(), structural) &&
           is_equal(x->Stop.get(), y->Stop.get(), structural);
  }
  if (auto *x = dyn_cast<CParameterExpression>(a)) {
    auto *y = static_cast<CParameterExpression *>(b);
    return x->IO == y->IO && is_equal(x->Exp.get(), y->Exp.get(), structural);
  }
  if (auto *x = dyn_cast<CComplexConstant>(a)) {
    auto *y = static_cast<CComplexConstant *>(b);
    return is_equal(x->Real.get(), y->Real.get(), structural) &&
           is_equal(x->Imag.get(), y->Imag.get(), structural);
  }
  // These carry nothing to compare: the class alone decides, and the Type of an undefined value is
  // ignored.
  if (dyn_cast<CUndefValue>(a) || dyn_cast<CEmptyLValue>(a))
    return true;
  if (auto *x = dyn_cast<CForReference>(a)) {
    auto *y = static_cast<CForReference *>(b);
    return x->Type == y->Type && x->ForStmt.lock() == y->ForStmt.lock();
  }
  // A lambda is not even equal to itself, so no caller may count on a node always matching itself.
  if (dyn_cast<CLambdaExpr>(a))
    return false;
  // A node class without a branch above ends here, so a new class that can be compared needs one.
  std::cerr << "Internal error: is_equal for " << a->getClassName() << " not implemented\n";
  QTV_ASSERT_NODE(false && "is_equal not implemented", static_cast<const CNode *>(a));
  return false;
}

bool is_equal(plain_ptr<CNode> a, plain_ptr<CNode> b) { return is_equal(a, b, false); }
bool is_structural_equal(plain_ptr<CNode> a, plain_ptr<CNode> b) { return is_equal(a, b, true); }

// Compares sizes by the most exact form both share: constant extents first, then extents as
// intervals, then the size expressions. Without such a form the kind alone decides, so two
// undefined sizes are equal.
bool is_equal(const CSize &a, const CSize &b, bool structural) {
  if (a.Type == CSize::SizeType_Const && b.Type == CSize::SizeType_Const)
    return a.Dim == b.Dim;
  if (a.hasConstPartialInterval() && b.hasConstPartialInterval()) {
    auto ia = a.getConstInterval(false), ib = b.getConstInterval(false);
    if (ia.size() != ib.size())
      return false;
    for (size_t i = 0; i < ia.size(); ++i) {
      if (structural) {
        if (!ia[i].isstructuralequal(ib[i]))
          return false;
      } else {
        auto eq = ia[i].isequal(ib[i]);
        // Undecided counts as unequal.
        if (!eq.has_value() || !*eq)
          return false;
      }
    }
    return true;
  }
  auto expLike = [](const CSize &s) {
    return s.Type == CSize::SizeType_Exp || s.Type == CSize::SizeType_Const ||
           s.Type == CSize::SizeType_ConstInterval;
  };
  // Constant and interval sizes are turned into expressions here, so that a constant size can
  // equal one given by an expression.
  if (expLike(a) && expLike(b))
    return is_equal(a.getExp().get(), b.getExp().get(), structural);
  return a.Type == b.Type;
}

bool is_equal(const CSize &a, const CSize &b) { return is_equal(a, b, false); }
bool is_structural_equal(const CSize &a, const CSize &b) { return is_equal(a, b, true); }

// Steps down through nested struct accesses only and stops at the first variable or array access
// beneath them. Anything else there fails the check.
std::shared_ptr<CExpression> getStructInnerAccess(plain_ptr<CNode> node) {
  CNode *n = node.get();
  while (auto *s = dyn_cast<CStructAccess>(n))
    n = s->Exp.get();
  if (dyn_cast<CVariableRef>(n) || dyn_cast<CArrayAccessBase>(n))
    return n->shared_from_this<CExpression>();
  QTV_ASSERT_NODE(false && "getStructInnerAccess outside an access chain",
                  static_cast<const CNode *>(node.get()));
  return nullptr;
}

namespace {
// The next link of an access chain, or null at its end.
CNode *chainNext(CNode *n) {
  if (auto *l = dyn_cast<CArrayAccessLValue>(n))
    return l->VarDef.get();
  if (auto *a = dyn_cast<CArrayAccess>(n))
    return a->Exp.get();
  if (auto *s = dyn_cast<CStructAccess>(n))
    return s->Exp.get();
  return nullptr;
}
} // namespace

// Follows the whole chain to the variable at its root, which for s.a(3) is s. A chain that ends in
// something else, such as a call, gives null instead of failing.
std::shared_ptr<CVariableRef> getAccessInnerVref(plain_ptr<CNode> node) {
  for (CNode *n = node.get(); n; n = chainNext(n))
    if (auto *r = dyn_cast<CVariableRef>(n))
      return r->shared_from_this<CVariableRef>();
  return nullptr;
}

// Stops at the first struct access from the outside and gives its inner reference, so s.a(3) leads
// to the member and not to s. Without a struct access it is the plain variable.
std::shared_ptr<CVariableRef> getLValueStructVref(plain_ptr<CNode> node) {
  for (CNode *n = node.get(); n; n = chainNext(n)) {
    if (auto *r = dyn_cast<CVariableRef>(n))
      return r->shared_from_this<CVariableRef>();
    if (auto *s = dyn_cast<CStructAccess>(n))
      return s->getStructInnerVref();
  }
  QTV_ASSERT_NODE(false && "getLValueStructVref outside an access chain",
                  static_cast<const CNode *>(node.get()));
  return nullptr;
}

// Collects the references from the root outwards: array accesses add nothing, and each struct
// access adds one entry. For s.a.b(3) that makes three, s first, then the one for a, then the one
// for b.
std::vector<std::shared_ptr<CVariableRef>> getAccessVrefs(plain_ptr<CNode> node) {
  CNode *n = node.get();
  if (auto *r = dyn_cast<CVariableRef>(n))
    return {r->shared_from_this<CVariableRef>()};
  if (dyn_cast<CArrayAccessLValue>(n) || dyn_cast<CArrayAccess>(n))
    return getAccessVrefs(chainNext(n));
  if (auto *s = dyn_cast<CStructAccess>(n)) {
    auto out = getAccessVrefs(s->Exp.get());
    out.push_back(s->getStructInnerVref());
    return out;
  }
  QTV_ASSERT_NODE(false && "getAccessVrefs outside an access chain", static_cast<const CNode *>(n));
  return {};
}

namespace {
// Finds the member name under which the parent holds a node.
class CVisitor_FieldName : public CNodeVisitor {
public:
  CNode *Target;
  std::string Result;
  explicit CVisitor_FieldName(CNode *target) : Target(target) {}
  // Does not descend into the child, so only nodes the parent itself hands over are compared.
  void visit(CNode *child, const char *member) override {
    if (child == Target)
      Result = member ? member : "";
  }
};
} // namespace

// A node without parent gives "[noparent]"; an empty string means that the parent named no member
// for it.
std::string get_parent_fieldname(plain_ptr<CNode> node) {
  auto parent = node ? node->getParentNode() : nullptr;
  if (!parent)
    return "[noparent]";
  CVisitor_FieldName v(node.get());
  parent->accept(&v);
  return v.Result;
}

// Tells whether another expression may be put where `e` stands now. This is a question of the
// place and of the kind of `e`, not of its value, and side effects are not looked at. A place
// without a parent is free.
bool canInsertExp(plain_ptr<CExpression> e, bool allowArray) {
  CExpression *x = e.get();
  const uint32_t k = kindOf(x);
  // A call whose return value is not used is there for its effect, so there is no value to put
  // something else in for.
  if ((k & K_CallUser) && !static_cast<CFuncCallUser *>(x)->useReturn())
    return false;
  if (k & K_CallSpecial) {
    auto *s = static_cast<CFuncCallSpecial *>(x);
    // A decision stays for its pragma, whatever prefix named it.
    if (s->getDT().isVoid() || s->Kind == ESpecialFuncType(43))
      return false;
  }
  if (k & (K_Assign | K_Param))
    return false;
  auto parent = x->getParentNode();
  const uint32_t pk = kindOf(parent.get());
  if (pk & K_Param) {
    auto *p = static_cast<CParameterExpression *>(parent.get());
    // What hangs below a parameter of the function itself or below a global parameter belongs to
    // the declaration and has to stay.
    if (p->InFunction() || p->isGlobalParameter())
      return false;
  }
  if (isLValue(x))
    return false;
  // In a(i) the index i may be replaced, but the array a only if the caller allows it.
  if (pk & K_Access)
    return !(static_cast<CArrayAccess *>(parent.get())->Exp.get() == x && !allowArray);
  if (pk & K_AccessLValue) {
    auto *l = static_cast<CArrayAccessLValue *>(parent.get());
    // On the written side only the indices are free, because VarDef and VarUse must go on naming
    // the variable.
    return !(l->VarDef.get() == x || l->VarUse.get() == x);
  }
  if (pk & (K_Struct | K_Phi))
    return false;
  return true;
}

// Returns the class stored with the node and visits the tree only while that is still unknown. A
// stored class is not checked again, so whoever changes a node in a way that matters here must set
// it back to unknown.
ESideEffects getSideEffects(plain_ptr<CNode> node) {
  const auto var = CVisitor_UpdateSideEffects::getSideEffectsVar(node);
  QTV_ASSERT_NODE(var && "node without side-effect class", static_cast<const CNode *>(node.get()));
  if (var.get() != SideEffects_Unknown)
    return var.get();
  CVisitor_UpdateSideEffects v(nullptr);
  v.visit_any(node.get(), "");
  // The visitor has filled in the stored class by now, so the same handle is read a second time.
  return var.get();
}

// Tells whether `e` may vanish without a replacement. Beyond having no side effects, it must not
// be something that others still depend on, such as an output argument, a return parameter or a
// condition.
bool canRemoveExp(plain_ptr<CExpression> e) {
  if (getSideEffects(e.get()) != SideEffects_No)
    return false;
  if (auto *u = dyn_cast<CFuncCallUser>(e.get()))
    if (!u->ParamOut.empty())
      return false;
  if (dyn_cast<CFuncCallSpecial>(e.get()))
    return false;
  if (auto *p = dyn_cast<CParameterExpression>(e.get())) {
    if (p->ParamFormat == ParamFormat_Return)
      return false;
    // The propagation locks of the parameter and of its function are honoured only for parameters
    // that are not global.
    if (!p->isGlobalParameter()) {
      if (p->NoPropagation.NoConstPropagation)
        return false;
      auto f = p->findParent<CFunction>();
      if (f && f->NoPropagation.NoConstPropagation)
        return false;
    }
  }
  // The statement that holds `e` matters too: a printed value, a condition and a returned value
  // are needed even when computing them has no effect.
  auto stmt = e->Statement.lock();
  if (auto *es = dyn_cast<CExpressionStatement>(stmt.get()))
    return !es->Print && !es->IsCondition;
  if (dyn_cast<CCondStatement>(stmt.get()) || dyn_cast<CReturnStatement>(stmt.get()))
    return false;
  return true;
}

// A constant, including a range with constant bounds, is already in its final form and is not
// replaced. Side effects come last because finding them may visit the whole subtree.
bool canReplaceExp(plain_ptr<CExpression> e, bool allowArray) {
  // The constant test first: it tells most of the folding walk's leaves by
  // their class, where the placement test would climb to the parent.
  return !is_constant(e.get(), true) && canInsertExp(e, allowArray) &&
         getSideEffects(e.get()) == SideEffects_No;
}

} // namespace MatrixAST
