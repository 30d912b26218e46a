#include "CodeGen/IR/MatrixASTCtrl.h"

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/IR/OperatorFactory.h"

namespace MatrixAST {

std::shared_ptr<CStatement> skipBlock(const std::shared_ptr<CStatement> &s) {
  auto b = dyn_pointer_cast<CBlockBase>(s);
  if (!b || dyn_pointer_cast<CBlock>(s))
    return s;
  return b->Statements.empty() ? nullptr : b->Statements.back().ptr();
}

//------------------------------------------------------------- CCondStatement

void CCondStatement::construct(const CPos &pos, std::shared_ptr<CExpression> cond) {
  CStatement::construct(pos);
  SideEffects = SideEffects_Unknown;
  Cond = cond;
}

//---------------------------------------------------------------- CIfStatement

CIfStatement::CCondBody::CCondBody(std::shared_ptr<CStatement> cond, std::shared_ptr<CBlock> body) {
  Cond = cond;
  Body = body;
}

CIfStatement::CCondBody::CCondBody(CNode *owner, const CCondBody &o) {
  changeContainingClass(owner);
  Cond = o.Cond.ptr();
  Body = o.Body.ptr();
}

void CIfStatement::CCondBody::changeContainingClass(CNode *owner) {
  ContainingClass = owner;
  Cond.changeContainingClass(owner);
  Body.changeContainingClass(owner);
}

void CIfStatement::CCondBody::checkContainingClass(CNode *owner) const {
  INodeMember::checkContainingClass(owner);
  Cond.checkContainingClass(owner);
  Body.checkContainingClass(owner);
}

std::shared_ptr<CCondStatement> CIfStatement::CCondBody::getCond() const {
  return dyn_pointer_cast<CCondStatement>(skipBlock(Cond.ptr()));
}

bool CIfStatement::CCondBody::isConst(bool value) const {
  auto c = getCond();
  QTV_ASSERT(c && "CondStmt");
  auto k = get_constant(c->Cond.ptr());
  return k && k->getBool() == value;
}

void CIfStatement::construct(const CPos &pos) {
  CStatement::construct(pos);
  SideEffects = SideEffects_Unknown;
}

void CIfStatement::AddIf(const CPos &pos, std::shared_ptr<CExpression> cond,
                         std::shared_ptr<CBlock> body) {
  if (!cond->getSize().isScalar())
    cond = operatorFactory().ifCond(cond->Pos, cond);
  CondBodies.push_back(CCondBody(make_node<CCondStatement>(pos, cond), body));
}

void CIfStatement::AddElse(const CPos &pos, std::shared_ptr<CBlock> body) {
  // A zero-width position just before the end of `pos`.
  CPos p = pos;
  if (p.End.Col > 1)
    --p.End.Col;
  p.Begin = p.End;
  CondBodies.push_back(CCondBody(make_node<CCondStatement>(p, make_constdbl(pos, 1)), body));
}

void CIfStatement::EraseIf(size_t index) {
  QTV_ASSERT_NODE(index < CondBodies.size(), this);
  // The joins of a condition block still define their variables when the
  // branch goes: each moves into a block of its own before the if statement.
  // Only the first branch's block can be reached from outside the statement.
  if (auto bb = dyn_pointer_cast<CBasicBlock>(CondBodies[index].Cond.ptr())) {
    const size_t No = index;
    for (auto it = bb->Statements.begin(); it != bb->Statements.end();) {
      auto phi = dyn_pointer_cast<CPhiStatement>(it->ptr());
      if (!phi) {
        ++it;
        continue;
      }
      QTV_ASSERT_NODE(No == 0, this);
      it = bb->Statements.erase(it);
      insertBefore(CBasicBlock::make_bb(phi->Pos, phi));
    }
  }
  CondBodies.erase(CondBodies.begin() + long(index));
}

std::shared_ptr<CStatement> CIfStatement::EliminateDeadCode(bool *changed) {
  auto mark = [&] {
    if (changed)
      *changed = true;
  };
  for (size_t i = 0; i < CondBodies.size();) {
    if (CondBodies[i].isConst(false)) {
      EraseIf(i);
      mark();
    } else {
      ++i;
    }
  }
  for (size_t i = 0; i + 1 < CondBodies.size(); ++i) {
    if (!CondBodies[i].isConst(true))
      continue;
    while (CondBodies.size() > i + 1)
      EraseIf(CondBodies.size() - 1);
    mark();
    break;
  }
  while (!CondBodies.empty()) {
    auto &last = CondBodies.back();
    if (!last.Body->Statements.empty() || getSideEffects(last.Cond.get()) != SideEffects_No)
      break;
    EraseIf(CondBodies.size() - 1);
    mark();
  }
  if (CondBodies.empty()) {
    mark();
    return make_node<CEmptyStatement>(Pos, 0);
  }
  if (CondBodies[0].isConst(true)) {
    mark();
    auto body = CondBodies[0].Body.ptr();
    for (auto &a : Annotations)
      body->Annotations.push_back(a);
    return body;
  }
  return shared_from_this<CStatement>();
}

//------------------------------------------------------------ break, continue

template <class Derived>
void TLoopJump<Derived>::setLoopStmt(std::shared_ptr<CLoopStatement> loop) {
  // Selects the registry only: also called from the destructor.
  Derived *const self = nullptr;
  if (auto old = LoopStmt.lock())
    old->registry(self).erase(this->Id);
  LoopStmt.reset();
  LoopStmtId = -1;
  if (!loop)
    return;
  loop->registry(self)[this->Id] = this->template shared_from_this<Derived>();
  LoopStmt = loop;
  LoopStmtId = loop->Id;
}

template <class Derived> void TLoopJump<Derived>::post_clone(CNode *source, SCloneInfo &info) {
  // A copy is registered once its loop is known (post_clone_map).
  if (info.Map)
    info.bPostCloneMap = true;
  CJumpStatement::post_clone(source, info);
}

template <class Derived> void TLoopJump<Derived>::post_clone_map(SCloneInfo &info) {
  CJumpStatement::post_clone_map(info);
  auto loop = LoopStmt.lock();
  if (!loop || !info.Map)
    return;
  auto it = info.Map->find(loop->Id);
  QTV_ASSERT_NODE(it != info.Map->end() && "it != end()", this);
  auto c = dyn_pointer_cast<CLoopStatement>(it->second.lock());
  QTV_ASSERT_NODE(c && "ret", this);
  LoopStmt = c;
  LoopStmtId = c->Id;
}

template class TLoopJump<CBreakStatement>;
template class TLoopJump<CContinueStatement>;

//------------------------------------------------------------------ loops

void CLoopStatement::setWorstCaseTripCount_FromSize(plain_ptr<CExpression> e, dim_t dim) {
  auto iv = e->getSize().getConstInterval(false);
  if (dim < 0 || size_t(dim) >= iv.size())
    return;
  if (iv[size_t(dim)].Max == CSizeInterval::Unbounded)
    return;
  WorstCaseTripCount = iv[size_t(dim)].Max;
}

void CLoopStatement::post_clone(CNode *source, SCloneInfo &info) {
  if (info.Map)
    info.bPostCloneMap = true;
  CCtrlFlowStatement::post_clone(source, info);
}

namespace {
template <class T> void remap(std::map<int32_t, node_weak_ptr<T>> &reg, const CCloneMap &map) {
  std::map<int32_t, node_weak_ptr<T>> out;
  for (auto &e : reg) {
    auto p = e.second.lock();
    if (!p)
      continue;
    auto c = map.getClone(p);
    out[c->Id] = c;
  }
  reg.swap(out);
}
} // namespace

void CLoopStatement::post_clone_map(SCloneInfo &info) {
  CCtrlFlowStatement::post_clone_map(info);
  if (!info.Map)
    return;
  remap(Breaks, *info.Map);
  remap(Continues, *info.Map);
}

void CWhileStatement::construct(const CPos &pos, std::shared_ptr<CExpression> cond,
                                std::shared_ptr<CStatement> body) {
  CStatement::construct(pos);
  SideEffects = SideEffects_Unknown;
  Cond = make_node<CCondStatement>(cond->Pos, operatorFactory().ifCond(cond->Pos, cond));
  Body = body;
}

std::shared_ptr<CCondStatement> CWhileStatement::getCond() const {
  return dyn_pointer_cast<CCondStatement>(skipBlock(Cond.ptr()));
}

//-------------------------------------------------------------- CForReference

void CForReference::construct(const CPos &pos, std::shared_ptr<CForStatement> forStmt,
                              int32_t type) {
  CExpression::construct(pos, SideEffects_No);
  Type = type;
  if (Type == Type_Iterator)
    getDT().setSizeType();
  setForStmt(forStmt);
}

CForReference::~CForReference() { setForStmt(nullptr); }

void CForReference::setForStmt(std::shared_ptr<CForStatement> forStmt) {
  if (auto old = ForStmt.lock())
    old->ForReferences.erase(Id);
  ForStmt.reset();
  ForStmtId = -1;
  if (!forStmt)
    return;
  forStmt->ForReferences[Id] = shared_from_this<CForReference>();
  ForStmt = forStmt;
  ForStmtId = forStmt->Id;
}

std::shared_ptr<CExpression> CForReference::getRefExp() const {
  QTV_ASSERT_NODE(Type != Type_Size && "false", this);
  auto f = ForStmt.lock();
  return f ? f->getRange() : nullptr;
}

std::string CForReference::type2Str(int32_t type) {
  switch (type) {
  case Type_Range:
    return "Range";
  case Type_Size:
    return "Size";
  case Type_Iterator:
    return "Iterator";
  default:
    return "Unknown";
  }
}

std::string CForReference::getInfo() const { return CNode::getInfo() + "<" + type2Str(Type) + ">"; }

void CForReference::check() {
  CTermExpression::check();
  auto f = ForStmt.lock();
  auto forstmt = f ? findParent<CForStatement>() : nullptr;
  while (forstmt && forstmt != f)
    forstmt = forstmt->findParent<CForStatement>();
  QTV_ASSERT_NODE(forstmt && "ForStmt is no ancestor", static_cast<const CNode *>(this));
}

void CForReference::post_clone(CNode *source, SCloneInfo &info) {
  if (info.Map)
    info.bPostCloneMap = true;
  CTermExpression::post_clone(source, info);
}

void CForReference::post_clone_map(SCloneInfo &info) {
  CTermExpression::post_clone_map(info);
  auto f = ForStmt.lock();
  if (!f || !info.Map || info.Map->find(f->Id) == info.Map->end())
    return;
  auto c = info.Map->getClone(f);
  ForStmt = c;
  ForStmtId = c->Id;
}

//-------------------------------------------------------------- CForStatement

void CForStatement::construct(const CPos &pos, const CPos &headerPos,
                              std::shared_ptr<CExpression> variable,
                              std::shared_ptr<CExpression> range,
                              std::shared_ptr<CStatement> body) {
  using namespace MatrixOperators;
  CStatement::construct(pos);
  SideEffects = SideEffects_Unknown;
  auto self = shared_from_this<CForStatement>();
  auto rangeRef = [&] {
    return make_node<CForReference>(range->Pos, self, CForReference::Type_Range);
  };
  auto columns = [&] { return make_node<CDimOf>(rangeRef(), 1); };

  auto rs = make_node<CExpressionStatement>(range->Pos, range, false);
  rs->IsCondition = true;
  Range = rs;

  const CDataType dbl = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
  IOperatorFactory &ops = operatorFactory();
  auto zero = ops.typeCastLike(headerPos, make_node<CMatrixData>(headerPos, dbl), rangeRef());
  AssignZero = make_node<CAssignStatement>(
      headerPos, make_node<CAssignExpression>(headerPos, variable, zero), false);

  CondFirst = make_node<CCondStatement>(headerPos, ops.scalarBinary(headerPos, EScalarOp::Less,
                                                                    make_constsize(CPos(), 0),
                                                                    columns(), Language_Unknown));

  auto column =
      ops.forColumn(range->Pos, rangeRef(),
                    make_node<CForReference>(range->Pos, self, CForReference::Type_Iterator));
  Assign = make_node<CForAssignStatement>(
      headerPos, make_node<CAssignExpression>(headerPos, MatrixAST::clone(variable), column));

  auto iter = ops.scalarizeFirst(
      headerPos, make_node<CForReference>(headerPos, self, CForReference::Type_Iterator));
  auto next = ops.scalarBinary(headerPos, EScalarOp::Add, iter, make_constsize(CPos(), 1),
                               Language_Unknown);
  Cond = make_node<CCondStatement>(
      headerPos, ops.scalarBinary(headerPos, EScalarOp::Less, next, columns(), Language_Unknown));
  Body = body;
}

std::shared_ptr<CExpression> CForStatement::getRange() const {
  auto s = dyn_pointer_cast<CExpressionStatement>(skipBlock(Range.ptr()));
  QTV_ASSERT_NODE(s && "Range", this);
  return s->Exp.ptr();
}

std::shared_ptr<CColonVector> CForStatement::getColonRange() const {
  return dyn_pointer_cast<CColonVector>(getRange());
}

bool CForStatement::useColonVectorAsIterator() const {
  auto cv = getColonRange();
  if (!cv)
    return false;
  auto t = cv->getDT().Type;
  if (t != CDataType::DataType_Int && t != CDataType::DataType_Weak &&
      t != CDataType::DataType_SizeT)
    return false;
  auto d = cv->getDirection();
  return d && *d > 0;
}

std::shared_ptr<CExpression> CForStatement::getVar() const {
  auto a = getAssign();
  QTV_ASSERT_NODE(a && "Assign", this);
  return a->Exp->Left.ptr();
}

std::shared_ptr<CForAssignStatement> CForStatement::getAssign() const {
  return dyn_pointer_cast<CForAssignStatement>(skipBlock(Assign.ptr()));
}

std::shared_ptr<CCondStatement> CForStatement::getCondFirst() const {
  return dyn_pointer_cast<CCondStatement>(skipBlock(CondFirst.ptr()));
}

std::shared_ptr<CCondStatement> CForStatement::getCond() const {
  return dyn_pointer_cast<CCondStatement>(skipBlock(Cond.ptr()));
}

void CForStatement::post_clone_map(SCloneInfo &info) {
  CLoopStatement::post_clone_map(info);
  if (info.Map)
    remap(ForReferences, *info.Map);
}

} // namespace MatrixAST
