/*
 * Moves a statement of a function into a new function and puts a call in its place. The statement
 * is cloned into the new function's body first, so for a while the clone's references still name
 * the old function's variables. From those references the parameters are worked out: each
 * non-global variable gets a copy in the new function, and those also used elsewhere are passed
 * through the call. Only then are the references redirected to the copies, and last the call
 * replaces the original statement.
 */
#include "CodeGen/Analysis/PassExlining.h"
#include "CodeGen/IR/NodeCollect.h"

#include <map>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

namespace {

// A scalar in C: one element, known at compile time.
bool oneElement(const CVariable &v) {
  const CSize &size = v.getSize();
  if (size.Type == CSize::SizeType_Scalar)
    return true;
  if (size.Type != CSize::SizeType_Const)
    return false;
  // A constant 1x1 passes, 1x3 does not.
  for (auto d : size.getConstDimension())
    if (d != 1)
      return false;
  return true;
}

// The outermost structure holding a variable (the variable itself when it
// is no field) and the field names down from it.
std::shared_ptr<CVariable> outermost(std::shared_ptr<CVariable> v, std::vector<std::string> &path) {
  path.clear();
  while (auto p = v->getParent<CVariable>()) {
    // The walk goes from the field upwards, so each name is put in front: for s.a.b it meets b,
    // then a, and leaves {a, b}, the order needed to descend again.
    path.insert(path.begin(), v->Name);
    v = p;
  }
  return v;
}

} // namespace

// Climbs from the reference through its parents. Both the clone under g and the original under s
// count as inside, because a variable's use lists hold references from both until the redirection.
// The test for g has to come before the stop at a function, as g is one itself.
bool isLocalVref(plain_ptr<CVariableRef> r, plain_ptr<CFunction> g, plain_ptr<CStatement> s) {
  std::shared_ptr<CNode> n = r->shared_from_this();
  for (; n; n = n->Parent.lock()) {
    if (n.get() == static_cast<CNode *>(g.get()) || n.get() == static_cast<CNode *>(s.get()))
      return true;
    if (dyn_cast<CFunction>(n.get()))
      return false;
  }
  return false;
}

// Leaves s where it is; the caller has to replace it. A block becomes the whole body, while a
// single statement is appended to the body the new function already has.
std::shared_ptr<CFunction> CPassExliningTrans::createFunction(std::shared_ptr<CFunction> f,
                                                              std::shared_ptr<CStatement> s,
                                                              const std::string &name) {
  auto g = make_node<CFunction>(s->Pos);
  g->Name = name;
  g->Language = f->Language;
  g->Mode = f->Mode;
  g->Exlined = true;
  if (auto blk = dyn_pointer_cast<CBlock>(s))
    g->Body = MatrixAST::clone(blk);
  else
    g->Body->Statements.push_back(MatrixAST::clone(s));
  auto container = f->getParent<CFunctionContainer>();
  QTV_ASSERT_NODE(container && "function container", f);
  container->insertFuncRename(g);
  container->moveFuncTo(g, f.get(), false);
  return g;
}

std::shared_ptr<CFuncCallUser> CPassExliningTrans::exliningExp(std::shared_ptr<CFunction> f,
                                                               std::shared_ptr<CStatement> s,
                                                               const std::string &name) {
  auto g = createFunction(f, s, name);
  // The name is read back from g, so that a change made on insertion into the container reaches
  // the call.
  auto call = make_node<CFuncCallUser>(s->Pos, g->Name);
  call->setFunction(g);
  call->getSize() = CSize();
  call->getSize().setType(CSize::SizeType_Scalar);
  addFuncParameters(g, call, s);
  return call;
}

void CPassExliningTrans::addFuncParameters(std::shared_ptr<CFunction> g,
                                           std::shared_ptr<CFuncCallUser> call,
                                           std::shared_ptr<CStatement> s) {
  auto refs = collectNodes<CVariableRef>(g->Body.get());
  struct SAccess {
    bool Read = false;
    bool Written = false;
  };
  struct SById {
    // Ordering by Id instead of by address keeps the parameter order independent of where the
    // nodes lie in memory.
    bool operator()(const std::shared_ptr<CVariable> &a,
                    const std::shared_ptr<CVariable> &b) const {
      return a->Id < b->Id;
    }
  };
  // A field goes with its structure: the structure is the parameter, and
  // reading or writing a field reads or writes it.
  std::map<std::shared_ptr<CVariable>, SAccess, SById> vars;
  std::vector<std::string> path;
  for (auto &r : refs) {
    auto v = r->getVar();
    if (!v)
      continue;
    auto &a = vars[outermost(v, path)];
    a.Read = a.Read || r->isUse();
    a.Written = a.Written || r->isDef();
  }
  std::map<CVariable *, std::shared_ptr<CVariable>> copies;
  for (auto &entry : vars) {
    auto &v = entry.first;
    // A global stays the program's one variable: the new function reads
    // and writes it where its callers do.
    if (v->bGlobal)
      continue;
    auto copy = MatrixAST::clone(v);
    copy->Name = v->Name;
    g->Body->Variables->insert(copy);
    // Recorded before the test for locals: the redirection below looks up every non-global
    // variable with at, which throws for a missing entry.
    copies[v.get()] = copy;

    // Local when nothing outside names it, nor any of its fields.
    std::vector<CVariable *> held = {v.get()};
    bool local = true;
    // Fields have use lists of their own, so the search goes down through nested structures; one
    // outside reference to a deep field makes the entire structure a parameter.
    while (local && !held.empty()) {
      CVariable *h = held.back();
      held.pop_back();
      for (auto *set : {&h->Uses, &h->Defs})
        for (auto *r : *set)
          local = local && isLocalVref(r, g, s);
      for (auto &sub : h->SubElements)
        if (auto f = sub.second.ptr())
          held.push_back(f.get());
    }
    if (local)
      continue;

    const EParamFormat format = v->Scalar ? ParamFormat_Value : ParamFormat_Default;
    if (!entry.second.Written) {
      auto arg = make_node<CVariableRef>(CPos(), v, UseDef_Use);
      arg->Format = MatrixAST::clone(v->Format);
      call->addParamIn(arg, v->Fixed, format);
      auto pe = g->addParam(CPos(), copy, InOut_In);
      pe->ParamFormat = format;
    } else {
      // A scalar result goes back through its address: passed by value it
      // would be lost.
      const bool byAddress = v->Scalar && oneElement(*v);
      const EParamFormat out = byAddress ? ParamFormat_Pointer : format;
      auto arg = make_node<CVariableRef>(CPos(), v, UseDef_Def);
      arg->Format = MatrixAST::clone(v->Format);
      arg->Ptr = byAddress;
      call->addParamOut(arg, out);
      auto pe = g->addParam(CPos(), copy, InOut_Out);
      pe->ParamFormat = out;
      copy->Ptr = copy->Ptr || byAddress;
    }
  }
  for (auto &r : refs) {
    auto v = r->getVar();
    if (!v)
      continue;
    auto root = outermost(v, path);
    if (root->bGlobal)
      continue;
    auto copy = copies.at(root.get());
    for (auto &name : path) {
      auto field = copy->getSubElement(name);
      QTV_ASSERT_NODE(field && "the copied structure has the field", r);
      copy = field;
    }
    r->setVar(copy);
  }
  g->connectParam();
}

std::shared_ptr<CFunction> CPassExliningTrans::exlining(std::shared_ptr<CFunction> f,
                                                        std::shared_ptr<CStatement> s,
                                                        const std::string &name) {
  auto call = exliningExp(f, s, name);
  auto e = make_node<CExpressionStatement>(s->Pos, call, false);
  // A block is replaced by a block, so a place that held one still does.
  if (dyn_pointer_cast<CBlock>(s))
    replace_at_parent(s.get(), make_node<CBlock>(s->Pos, e));
  else
    replace_at_parent(s.get(), e);
  return call->getFunction();
}
