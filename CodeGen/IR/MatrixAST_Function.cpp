#include "CodeGen/IR/MatrixAST_Function.h"

#include "CodeGen/Driver/Assert.h"

#include <cstdio>

#include "CodeGen/Driver/Options.h"

namespace MatrixAST {

//------------------------------------------------------------------ CFunction

void CFunction::construct(const CPos &pos) {
  CNode::construct();
  Pos = pos;
  InBlk = make_node<CBlock>(pos, make_node<CParameterStatement>(pos, InOut_In));
  OutBlk = make_node<CBlock>(pos, make_node<CParameterStatement>(pos, InOut_Out));
  Body = make_node<CBlock>(pos);
  ParamInStmt = getParamStmtIntern(InOut_In);
  ParamOutStmt = getParamStmtIntern(InOut_Out);
}

std::string CFunction::getCName() const {
  if (Name.empty())
    return "main";
  if (!OutputFile.empty())
    return Name;
  return OrigName;
}

std::shared_ptr<CTranslationUnit> CFunction::getTU() const {
  return findParent<CTranslationUnit>();
}

const SOptions &CFunction::getOptions() const {
  if (OwnOptions)
    return *OwnOptions;
  auto tu = getTU();
  assert(tu && "tu");
  return *tu->Options;
}

SOptions &CFunction::getOptionsRef(const SOptions &base) {
  if (!OwnOptions)
    OwnOptions = std::make_shared<SOptions>(base);
  return *OwnOptions;
}

CQTVPath CFunction::getFileName() const {
  CQTVPath p;
  p.setParse(Pos.getFileName(), EQTVDirectory::in);
  return p;
}

std::shared_ptr<CParameterStatement> CFunction::getParamStmtIntern(EInOut io) const {
  auto &blk = io == InOut_In ? InBlk : OutBlk;
  if (!blk || blk->Statements.empty())
    return nullptr;
  return std::dynamic_pointer_cast<CParameterStatement>(blk->Statements.front().ptr());
}

node_vector_shared_ptr<CParameterExpression> &CFunction::getParam(EInOut io) {
  auto s = (io == InOut_In ? ParamInStmt : ParamOutStmt).lock();
  assert(s && "ParamStmt");
  return s->Param;
}

size_t CFunction::getRealParamCount(EInOut io) {
  size_t n = 0;
  for (auto &p : getParam(io))
    if (!p->GlobalParameter)
      ++n;
  return n;
}

std::shared_ptr<CParameterExpression>
CFunction::addParam(const CPos &pos, std::shared_ptr<CVariable> var, EInOut io) {
  auto ref = make_node<CVariableRef>(pos, var, io == InOut_In ? UseDef_Def : UseDef_Use,
                                     CVariableRef::Element_Data);
  auto pe = make_node<CParameterExpression>(ref->Pos, ref, io);
  if (io == InOut_In)
    var->ParamInExp = pe;
  else
    var->ParamOutExp = pe;
  pe->NoPropagation = NoPropagation;
  insert_at(getParam(io), getRealParamCount(io), pe);
  return pe;
}

std::shared_ptr<CParameterExpression> CFunction::addParam(const CPos &pos, std::string name,
                                                          EInOut io) {
  return addParam(pos, Body->Variables->insert(pos, std::move(name)), io);
}

void CFunction::remParam(EInOut io, size_t index) {
  auto &l = getParam(io);
  if (index < l.size())
    l.erase(l.begin() + index);
  for (auto &c : Caller) {
    auto call = c.second.lock();
    if (!call)
      continue;
    if (io == InOut_Out)
      call->remParamOut(index);
    else
      call->remParamIn(index);
  }
}

void CFunction::connectParam() {
  for (EInOut io : {InOut_Out, InOut_In}) {
    auto &params = getParam(io);
    for (auto &c : Caller) {
      auto call = c.second.lock();
      if (!call)
        continue;
      auto &args = io == InOut_In ? call->ParamIn : call->ParamOut;
      assert(args.size() == params.size() && "Parameter count mismatch");
      for (size_t i = 0; i < params.size(); ++i) {
        args[i]->ParamFormat = params[i]->ParamFormat;
        if (Caller.size() == 1) {
          args[i]->Connected = params[i].ptr();
          params[i]->Connected = args[i].ptr();
        } else {
          args[i]->Connected.reset();
          params[i]->Connected.reset();
        }
      }
    }
    for (auto &p : params) {
      auto ref = std::dynamic_pointer_cast<CVariableRef>(p->Exp.ptr());
      auto var = ref ? ref->getVar() : nullptr;
      if (!var)
        continue;
      if (io == InOut_In)
        var->ParamInExp = p.ptr();
      else
        var->ParamOutExp = p.ptr();
    }
  }
}

void CFunction::renameFunc(std::string name) {
  Name = std::move(name);
  for (auto &c : Caller)
    if (auto call = c.second.lock())
      call->Name = getCName();
}

void CFunction::removeFromParent() {
  auto parent = getParent<CFunctionContainer>();
  assert(parent && "parent");
  parent->eraseFunc(std::static_pointer_cast<CFunction>(shared_from_this()));
}

void CFunction::changeMode(EMode from, EMode to) {
  QTV_ASSERT_NODE(Mode == from, this);
  Mode = to;
}

void CFunction::changeRepresentation(ERepresentation from, ERepresentation to) {
  assert(Representation == from && "Representation == from");
  Representation = to;
}

namespace {
// Marks every node of an instance with the instance's id.
class CVisitor_UpdateInstFuncPos : public CNodeVisitor {
public:
  int32_t InstId;
  explicit CVisitor_UpdateInstFuncPos(int32_t id) : InstId(id) {}
  void visit(CNode *node, const char *) override {
    node->Pos.Instance = InstId;
    node->accept(this);
  }
};
} // namespace

void CFunction::post_clone(CNode *source, SCloneInfo &info) {
  CNode::post_clone(source, info);
  Caller.clear();
  ParamInStmt = getParamStmtIntern(InOut_In);
  ParamOutStmt = getParamStmtIntern(InOut_Out);
  info.bPostCloneMap = true;
}

void CFunction::post_clone_map(SCloneInfo &info) {
  if (info.Map)
    for (auto &a : Annotations)
      if (auto p = a.lock())
        if (info.Map->count(p->Id))
          info.Map->updateWeak(a);
  Pos.Instance = Id;
  CVisitor_UpdateInstFuncPos v(Id);
  if (InBlk)
    v.visit_any(InBlk.get(), "InBlk");
  if (Body)
    v.visit_any(Body.get(), "Body");
  if (OutBlk)
    v.visit_any(OutBlk.get(), "OutBlk");
}

std::string FormatRenamedFunc(std::shared_ptr<CFunction> f, int n) {
  return f->OrigName + "_" + std::to_string(n + 1);
}

void RenameFunc(std::shared_ptr<CFunction> f, int n) {
  f->Name = FormatRenamedFunc(f, n);
  for (auto &c : f->Caller)
    if (auto call = c.second.lock())
      call->Name = f->getCName();
}

//--------------------------------------------------------- CFunctionContainer

std::shared_ptr<CFunction> CFunctionContainer::findFunc(const std::string &name) const {
  for (auto &f : Function)
    if (f && f->Name == name)
      return f.ptr();
  return nullptr;
}

void CFunctionContainer::insertFunc(std::shared_ptr<CFunction> f) {
  assert(!findFunc(f->Name) && "Function already inserted");
  Function.push_back(f);
}

void CFunctionContainer::insertFuncRename(std::shared_ptr<CFunction> f) {
  if (f->OrigName.empty())
    f->OrigName = f->Name;
  auto e = findFunc(f->Name);
  if (!e && !RenameCounter.count(f->OrigName)) {
    insertFunc(f);
    return;
  }
  if (e && e->Name == e->OrigName)
    RenameFunc(e, 0);
  int32_t &counter = RenameCounter[f->OrigName];
  int n = ++counter;
  while (findFunc(FormatRenamedFunc(f, n)))
    n = ++counter;
  RenameFunc(f, n);
  insertFunc(f);
}

void CFunctionContainer::eraseFunc(std::shared_ptr<CFunction> f) {
  for (auto it = Function.begin(); it != Function.end(); ++it)
    if (it->get() == f.get()) {
      Function.erase(it);
      return;
    }
}

void CFunctionContainer::moveFuncTo(std::shared_ptr<CFunction> f, plain_ptr<CFunction> anchor,
                                    bool after) {
  auto fi = Function.end(), ai = Function.end();
  for (auto it = Function.begin(); it != Function.end(); ++it) {
    if (it->get() == f.get() && fi == Function.end())
      fi = it;
    if (it->get() == anchor.get() && ai == Function.end())
      ai = it;
  }
  if (fi == Function.end() || ai == Function.end() || fi == ai)
    return;
  Function.erase(fi);
  if (after)
    ++ai;
  Function.insert(ai, f);
}

//----------------------------------------------------------- CTranslationUnit

void CTranslationUnit::construct(const SOptions &options) {
  CNode::construct();
  Options = &options;
  GlobalVars = make_node<CVariableContainer>();
  InstFunc = make_node<CFunctionContainer>();
}

std::map<std::string, std::pair<std::string, COutLanguage>>
CTranslationUnit::getAdditionalOutputFiles() const {
  std::map<std::string, std::pair<std::string, COutLanguage>> out;
  for (auto &f : InstFunc->Function)
    if (!f->OutputFile.empty())
      out[f->OutputFile] = {f->OutputFile, COutLanguage(f->Kernel == 1 ? 7 : 0, 0)};
  return out;
}

} // namespace MatrixAST
