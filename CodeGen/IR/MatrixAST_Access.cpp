/*
 * Builds the nodes for indexed reads, indexed assignments, end markers and structure field
 * accesses. Both array forms go through the base construct, which fills two parallel lists, the
 * index expressions and their full-width flags; addAccess extends both together and
 * isFullArrayAccess asserts equal lengths. An end marker is tied to its access by setAccess and
 * retied after cloning in a second step. Field accesses can nest, and getStructInnerVref walks
 * down through them to the variable.
 */
#include "CodeGen/IR/MatrixAST_Access.h"

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTVar.h"

namespace MatrixAST {

void CArrayAccessBase::construct(const CPos &pos, EType type,
                                 const std::vector<std::shared_ptr<CExpression>> &indices) {
  CExpression::construct(pos, SideEffects_Unknown);
  Type = type;
  for (auto &i : indices) {
    Access.push_back(i);
    // Indices given here start as not full width; addAccess can add one with the flag set.
    FullWidthAccess.push_back(false);
  }
  // A C-level access names a single element, so its size is settled here; the other kinds leave it
  // open.
  if (Type == Type_CArrayAccess)
    getSize().setType(CSize::SizeType_Scalar);
}

void CArrayAccess::construct(const CPos &pos, EType type, std::shared_ptr<CExpression> exp,
                             const std::vector<std::shared_ptr<CExpression>> &indices) {
  CArrayAccessBase::construct(pos, type, indices);
  Exp = exp;
  getDT() = exp->getDT();
}

void CArrayAccessBase::addAccess(std::shared_ptr<CExpression> e, int index, bool fullWidth) {
  // With two indices present, 1 inserts before the second, while -1 and 2 both append.
  if (index < 0 || size_t(index) >= Access.size()) {
    Access.push_back(e);
    FullWidthAccess.push_back(fullWidth);
    return;
  }
  insert_at(Access, size_t(index), e);
  FullWidthAccess.insert(FullWidthAccess.begin() + index, fullWidth);
}

// With no indices the loop finds nothing to reject, so the result is true.
bool CArrayAccessBase::isFullArrayAccess() const {
  QTV_ASSERT_NODE(
      FullWidthAccess.size() == Access.size() && "FullWidthAccess.size() == Access.size()", this);
  for (bool b : FullWidthAccess)
    if (!b)
      return false;
  return true;
}

//--------------------------------------------------------- CArrayAccessLValue

void CArrayAccessLValue::construct(const CPos &pos, EType type, std::shared_ptr<CVariableRef> use,
                                   std::shared_ptr<CVariableRef> def,
                                   const std::vector<std::shared_ptr<CExpression>> &indices) {
  CArrayAccessBase::construct(pos, type, indices);
  VarUse = use;
  VarDef = def;
  FixedSize = false;
  getDT() = use->getDT();
  if (type == Type_CArrayAccess)
    QTV_ASSERT_NODE(use->getSize().isScalar() && "VarUse->Format->Size.isScalar()", this);
}

std::shared_ptr<CExpression> CArrayAccessLValue::getUseExp() { return VarUse.ptr(); }

//----------------------------------------------------- CArrayAccessEndKeyword

void CArrayAccessEndKeyword::construct(const CPos &pos) {
  CExpression::construct(pos, SideEffects_No);
  getSize().setConstDimension(CSizeConstVec{1, 1});
  getDT().set(CDataType::DataType_Float, 64, false, false, -1);
}

void CArrayAccessEndKeyword::setAccess(std::shared_ptr<CArrayAccessBase> access, int32_t dim) {
  Access = access;
  AccessId = access ? access->Id : -1;
  Dim = dim;
}

void CArrayAccessEndKeyword::post_clone(CNode *source, SCloneInfo &info) {
  CTermExpression::post_clone(source, info);
  // Retying needs the clone of the enclosing access, so it is put off to post_clone_map; without a
  // map there is nothing to look it up in.
  if (info.Map)
    info.bPostCloneMap = true;
}

void CArrayAccessEndKeyword::post_clone_map(SCloneInfo &info) {
  auto a = Access.lock();
  // An access outside the cloned tree is absent from the map, so the marker keeps the tie it has.
  if (!a || !info.Map || info.Map->find(a->Id) == info.Map->end())
    return;
  auto c = info.Map->getClone(a);
  Access = c;
  AccessId = c->Id;
}

//-------------------------------------------------------------- CStructAccess

void CStructAccess::construct(const CPos &pos, std::shared_ptr<CExpression> structVar,
                              std::shared_ptr<CExpression> exp, std::string fieldName) {
  CExpression::construct(pos, SideEffects_Unknown);
  IsLValue = exp && isLValue(exp.get());
  StructVar = structVar;
  Exp = exp;
  FieldName = std::move(fieldName);
  // A nested structure access is allowed too: getStructInnerVref walks it.
  QTV_ASSERT_NODE(
      dyn_pointer_cast<CVariableRef>(structVar) || dyn_pointer_cast<CArrayAccessBase>(structVar) ||
          dyn_cast<CParseNodeFlag>(structVar.get()) || dyn_pointer_cast<CStructAccess>(structVar),
      static_cast<const CNode *>(this));
}

std::shared_ptr<CArrayAccessBase> CStructAccess::getArrayAccess() const {
  return dyn_pointer_cast<CArrayAccessBase>(StructVar.ptr());
}

// For s(2).a.b the outer StructVar is the node of s(2).a, so the call recurses; there StructVar is
// the array read, whose Exp gives s. A read that indexes something other than a variable gives
// null.
std::shared_ptr<CVariableRef> CStructAccess::getStructInnerVref() const {
  auto s = StructVar.ptr();
  if (auto a = dyn_pointer_cast<CArrayAccess>(s))
    return dyn_pointer_cast<CVariableRef>(a->Exp.ptr());
  // An assignment answers with the variable it defines, not the one it reads.
  if (auto l = dyn_pointer_cast<CArrayAccessLValue>(s))
    return l->VarDef.ptr();
  if (auto v = dyn_pointer_cast<CVariableRef>(s))
    return v;
  if (auto n = dyn_pointer_cast<CStructAccess>(s))
    return n->getStructInnerVref();
  QTV_ASSERT_NODE(false, this);
  return nullptr;
}

} // namespace MatrixAST
