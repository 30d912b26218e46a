#include "CodeGen/Loops/Visitor_OpenCL.h"

#include <filesystem>
#include <set>

#include "CodeGen/Analysis/PassExlining.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/Size.h"
#include "CodeGen/Loops/KernelCode.h"
#include "CodeGen/Loops/Visitor_OpenCLTiling.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/OpTypeCast.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;

namespace {

using KernelCode::elementCount;
using KernelCode::sizeType;

CDataType intType() {
  CDataType dt;
  dt.set(CDataType::DataType_Int, 32, false, false, -1);
  dt.CLanguage = true;
  return dt;
}

std::shared_ptr<CExpression> intConst(int64_t v) { return make_const(CPos(), v, intType()); }

std::shared_ptr<CExpression> binary(ScalarOperators::CBinaryOp *op, std::shared_ptr<CExpression> a,
                                    std::shared_ptr<CExpression> b) {
  return MatrixOperators::COpScalarBinary::makeop_scalar_binary(CPos(), op, std::move(a),
                                                                std::move(b), Language_Unknown);
}

std::shared_ptr<CExpression> copyOf(const std::shared_ptr<CExpression> &e) {
  return e ? MatrixAST::clone(e) : nullptr;
}

std::shared_ptr<CExpressionStatement> callStatement(std::shared_ptr<CFuncCall> call) {
  return make_node<CExpressionStatement>(CPos(), call, false);
}

std::shared_ptr<CFuncCallLibrary> hostCall(const char *name) {
  auto call = make_node<CFuncCallLibrary>(
      CPos(), std::string(name), CMatrixFuncContainer::BuildIncludeFile("OpenCL"), SideEffects_Yes);
  call->getSize().setType(CSize::SizeType_Scalar);
  return call;
}

std::shared_ptr<CExpression> stringConst(const std::string &text) {
  auto s = make_node<CString>(CPos(), text);
  return s;
}

// Variables of the loops' own headers, which the nest list replaces.
std::set<const CVariable *> loopVars(const CVisitor_OpenCL::loop_list_t &list) {
  std::set<const CVariable *> vars;
  for (auto &l : list)
    if (auto v = l->getVar())
      vars.insert(v.get());
  return vars;
}

bool refersTo(CNode *n, const std::set<const CVariable *> &vars) {
  CVisitor_List<CVariableRef> refs(n, Recursion_All);
  for (auto &r : refs.List)
    if (r->getVar() && vars.count(r->getVar().get()))
      return true;
  return false;
}

// Whether the program may read v after the statement before writing it
// again; in doubt it may.
bool readAfter(CStatement *nest, const CVariable *v) {
  if (v->bGlobal || v->ParamOutExp.lock())
    return true;
  std::shared_ptr<CNode> cur = nest->shared_from_this();
  for (std::shared_ptr<CNode> parent = cur->getParentNode(); parent;
       cur = parent, parent = parent->getParentNode()) {
    if (dyn_cast<CFunction>(parent.get()))
      return false;
    if (dyn_cast<CLoopStatement>(parent.get())) {
      // The next iteration may read it before the nest writes it.
      CVisitor_List<CVariableRef> refs(parent.get(), Recursion_All);
      for (auto &r : refs.List)
        if (r->getVar().get() == v && !isLocalVref(r.get(), nullptr, nest))
          return true;
      continue;
    }
    auto *blk = dyn_cast<CBlockBase>(parent.get());
    if (!blk)
      continue;
    bool after = false;
    for (auto &s : blk->Statements) {
      if (s.get() == cur.get()) {
        after = true;
        continue;
      }
      if (!after || !s)
        continue;
      switch (KernelCode::accessOf(s.get(), v)) {
      case KernelCode::Access_Write:
        return false;
      case KernelCode::Access_Other:
        return true;
      default:
        break;
      }
    }
  }
  return false;
}

// Loop generation left every expression one element in size; the new
// parameters and arguments are too.
void scalarFormats(node_vector_shared_ptr<CParameterExpression> &params) {
  for (auto &p : params) {
    CVisitor_List<CExpression> exps(p.get(), Recursion_All);
    exps.List.push_back(p.ptr());
    for (auto &e : exps.List) {
      if (!e->Format || e->getSize().Type == CSize::SizeType_Scalar)
        continue;
      e->Format = MatrixAST::clone(e->Format);
      e->getSize() = CSize();
      e->getSize().setType(CSize::SizeType_Scalar);
    }
  }
}

// The loop's iteration count in the size type.
std::shared_ptr<CExpression> countOf(const CCRangeLoop &l) {
  return MatrixOperators::makeop_typecast(CPos(), l.getIterationCount(), sizeType(),
                                          ScalarOperators::CastRound_Default);
}

// The tile size of each nest loop, from "zqv_opencl_registertiling"; sizes
// past the nest's loops are never read.
std::vector<int> tileSizes(const CStatement &s) {
  std::vector<int> tiles;
  auto tiling = s.getAnnotation(SpecialFunc_OpenCLRegisterTiling);
  if (!tiling)
    return tiles;
  for (auto &p : tiling->ParamIn) {
    auto c = p && p->Exp ? dyn_pointer_cast<CConstantReal>(p->Exp.ptr()) : nullptr;
    const double t = c ? c->getDouble() : 1;
    tiles.push_back(t >= 2 && t <= 1 << 20 ? int(t) : 1);
  }
  return tiles;
}

// Whether the function's body reads v other than as the variable of an
// element that it writes.
bool readsBesideWrites(const CVariable &v, const std::shared_ptr<CFunction> &f) {
  for (auto *u : v.Uses) {
    if (!isLocalVref(u, f, nullptr))
      continue;
    auto parent = u->getParentNode();
    if (dyn_cast<CParameterExpression>(parent.get()))
      continue;
    auto *lv = dyn_cast<CArrayAccessLValue>(parent.get());
    if (!lv || lv->VarUse.get() != u)
      return true;
  }
  return false;
}

bool kernelType(const CDataType &dt) {
  switch (dt.Type) {
  case CDataType::DataType_Float:
  case CDataType::DataType_Int:
  case CDataType::DataType_Weak:
  case CDataType::DataType_SizeT:
  case CDataType::DataType_Char:
    return !dt.isComplex();
  default:
    return false;
  }
}

} // namespace

void CVisitor_OpenCL::getLoopList(std::shared_ptr<CStatement> s, loop_list_t &list,
                                  size_t maximum) {
  while (s && list.size() < maximum) {
    auto loop = dyn_pointer_cast<CCRangeLoop>(s);
    if (!loop)
      return;
    list.push_back(loop);
    auto body = loop->getBody();
    if (!body || body->Statements.size() != 1)
      return;
    s = body->Statements.front().ptr();
  }
}

bool CVisitor_OpenCL::canExtract(std::shared_ptr<CFunction> func, const loop_list_t &list) {
  if (list.empty() || func->Kernel != 0)
    return false;
  const auto vars = loopVars(list);
  if (vars.size() != list.size())
    return false;
  // A range that depends on an outer loop is no rectangle of work items.
  for (auto &l : list) {
    if (!l->getBegin() || !l->getEnd() || !l->getIncrement())
      return false;
    for (auto *blk : {&l->BeginBlk, &l->EndBlk, &l->IncrementBlk})
      if (refersTo(blk->get(), vars))
        return false;
  }
  auto body = list.back()->getBody();
  // A kernel calls nothing the host defines.
  CVisitor_List<CFuncCall> calls(body.get(), Recursion_All);
  if (!calls.List.empty())
    return false;
  CVisitor_List<CVariableRef> refs(body.get(), Recursion_All);
  std::set<const CVariable *> written;
  for (auto &r : refs.List) {
    auto v = r->getVar();
    if (!v || !v->Format || !kernelType(v->getDT()) || v->Ptr)
      return false;
    if (r->Element == CVariableRef::Element_Size || r->Element == CVariableRef::Element_NDim)
      return false;
    const int64_t count = elementCount(*v);
    if (count < 0)
      return false;
    if (r->isDef() && count == 1 && !vars.count(v.get()))
      written.insert(v.get());
  }
  // Each work item has its own copy of a written scalar: the host never
  // sees its value.
  for (auto *v : written)
    if (readAfter(list.front().get(), v))
      return false;
  return true;
}

void CVisitor_OpenCL::start(std::shared_ptr<CTranslationUnit> tu) {
  TU = tu;
  std::vector<std::shared_ptr<CFunction>> funcs;
  for (auto &f : tu->InstFunc->Function)
    funcs.push_back(f.ptr());
  for (auto &f : funcs) {
    if (f->Kernel != 0)
      continue;
    // Most functions mark no loop: then no list of their loops is made.
    bool marked = false;
    CVisitor_Callback<CCRangeLoop>(
        f.get(),
        [&](CCRangeLoop *l) {
          marked = l->getAnnotation(SpecialFunc_OpenCL) != nullptr;
          return !marked;
        },
        Recursion_All);
    if (!marked)
      continue;
    Function = f;
    CVisitor_List<CCRangeLoop> loops(f.get(), Recursion_All);
    for (auto &l : loops.List) {
      // An earlier kernel took it with its nest.
      bool taken = false;
      for (std::shared_ptr<CNode> n = l; n && !taken; n = n->getParentNode())
        taken = Extracted.count(n.get()) != 0;
      if (taken)
        continue;
      if (!l->getAnnotation(SpecialFunc_OpenCL))
        continue;
      extract(l);
    }
  }
  Function = nullptr;
  if (KernelCount == 0)
    return;
  auto main = tu->InstFunc->findFunc("");
  if (!main)
    return;
  auto init = hostCall("ZQV_OpenCL_Init");
  init->addParamIn(intConst(KernelCount));
  main->Body->InsertStmts(EInsertPos::Begin, 1, callStatement(init), nullptr);
}

void CVisitor_OpenCL::extract(std::shared_ptr<CCRangeLoop> loop) {
  loop_list_t list;
  getLoopList(loop, list, 3);
  if (!canExtract(Function, list))
    return;
  const int32_t n = KernelCount;
  const std::string name = Function->getCName() + "_cl" + std::to_string(n);

  // A tile size above 1 lets one work item run that many consecutive
  // iterations of its loop, those past the loop's end excluded; the loop's
  // increment then spans the tile.
  auto body = list.back()->getBody();
  CVisitor_OpenCLTiling(Function, body, list).start(tileSizes(*loop));

  // The work item's index in each dimension: begin + id * increment, in the
  // loop variable's type.
  for (size_t j = list.size(); j-- > 0;) {
    auto &l = list[j];
    auto var = l->getVar();
    // Integer indices in the size type, whose wrap-around arithmetic needs
    // no saturation helper (the kernel file has none).
    const CDataType dt = var->getDT().Type == CDataType::DataType_Float ? var->getDT() : sizeType();
    auto as = [&](std::shared_ptr<CExpression> e) -> std::shared_ptr<CExpression> {
      return MatrixOperators::makeop_typecast(CPos(), e, dt, ScalarOperators::CastRound_Default);
    };
    auto index = binary(ScalarOperators::Add, as(copyOf(l->getBegin())),
                        binary(ScalarOperators::Mul, as(KernelCode::globalId(int64_t(j))),
                               as(copyOf(l->getIncrement()))));
    if (!(index->getDT() == var->getDT()))
      index = MatrixOperators::makeop_typecast(CPos(), index, var->getDT(),
                                               ScalarOperators::CastRound_Default);
    auto assign = make_assignstatement(CPos(), make_node<CVariableRef>(CPos(), var, UseDef_Def),
                                       index, false);
    body->InsertStmts(EInsertPos::Begin, 0, assign, nullptr);
  }

  auto kernel = CPassExliningTrans::exlining(Function, body, name);
  auto call = kernel->getSingleCaller();
  // The loop variables are the work items' own.
  const auto vars = loopVars(list);
  for (EInOut io : {InOut_Out, InOut_In}) {
    auto &params = kernel->getParam(io);
    for (size_t k = 0; k < params.size();) {
      auto ref = params[k]->getExpInnerVref();
      auto arg = io == InOut_Out ? call->ParamOut[k]->getExpInnerVref()
                                 : call->ParamIn[k]->getExpInnerVref();
      if (!ref || !arg || !vars.count(arg->getVar().get())) {
        ++k;
        continue;
      }
      ref->getVar()->ParamOutExp.reset();
      ref->getVar()->ParamInExp.reset();
      ref->getVar()->Ptr = false;
      kernel->remParam(io, k);
    }
  }
  // A written scalar is private to each work item; one that the body reads
  // starts from the host's value.
  auto &outs = kernel->getParam(InOut_Out);
  for (size_t k = 0; k < outs.size();) {
    auto ref = outs[k]->getExpInnerVref();
    auto v = ref ? ref->getVar() : nullptr;
    if (!v || elementCount(*v) != 1) {
      ++k;
      continue;
    }
    auto host = call->ParamOut[k]->getExpInnerVref()->getVar();
    v->ParamOutExp.reset();
    v->Ptr = false;
    kernel->remParam(InOut_Out, k);
    bool read = false;
    for (auto *u : v->Uses)
      read = read || isLocalVref(u, kernel, nullptr);
    if (!read)
      continue;
    auto in = make_node<CVariableRef>(CPos(), host, UseDef_Use);
    in->Format = MatrixAST::clone(host->Format);
    call->addParamIn(in, host->Fixed, ParamFormat_Value);
    auto pe = kernel->addParam(CPos(), v, InOut_In);
    pe->ParamFormat = ParamFormat_Value;
    v->ParamInExp = pe;
  }
  // A matrix that the kernel only writes and the host does not read
  // afterwards (a size companion of a loop variable) is private as well:
  // shared, every work item would write the same elements.
  for (size_t k = 0; k < outs.size();) {
    auto v = outs[k]->getExpInnerVref()->getVar();
    auto host = call->ParamOut[k]->getExpInnerVref()->getVar();
    if (readsBesideWrites(*v, kernel) || readAfter(loop.get(), host.get())) {
      ++k;
      continue;
    }
    v->ParamOutExp.reset();
    kernel->remParam(InOut_Out, k);
  }
  kernel->connectParam();
  for (EInOut io : {InOut_Out, InOut_In}) {
    scalarFormats(kernel->getParam(io));
    scalarFormats(io == InOut_Out ? call->ParamOut : call->ParamIn);
  }

  auto stem = loop->Pos.File ? std::filesystem::path(*loop->Pos.File).stem().string()
                             : Function->getCName();
  kernel->Kernel = 1;
  kernel->OutputFile = stem + "_" + kernel->Name + ".gen.cl";
  kernel->Qualifiers.push_back("__kernel");
  for (EInOut io : {InOut_Out, InOut_In})
    for (auto &p : kernel->getParam(io))
      if (auto ref = p->getExpInnerVref())
        if (elementCount(*ref->getVar()) != 1)
          ref->getVar()->TypeModifiers.push_back("__global");

  insertRegisterKernel(kernel, n);
  replace_at_parent(loop.get(), insertRunKernel(list, kernel, n));
  Extracted.insert(loop.get());
  ++KernelCount;
}

void CVisitor_OpenCL::insertRegisterKernel(std::shared_ptr<CFunction> kernel, int32_t n) {
  auto main = TU->InstFunc->findFunc("");
  if (!main)
    return;
  auto reg = hostCall("ZQV_OpenCL_RegisterKernel");
  reg->addParamIn(intConst(n));
  reg->addParamIn(stringConst(kernel->Name));
  reg->addParamIn(stringConst(kernel->OutputFile));
  reg->addParamIn(
      intConst(int64_t(kernel->getParam(InOut_In).size() + kernel->getParam(InOut_Out).size())));
  main->Body->InsertStmts(EInsertPos::Begin, 1, callStatement(reg), nullptr);
}

std::shared_ptr<CBlock> CVisitor_OpenCL::insertRunKernel(const loop_list_t &list,
                                                         std::shared_ptr<CFunction> kernel,
                                                         int32_t n) {
  auto block = make_node<CBlock>(CPos());
  auto call = kernel->getSingleCaller();
  int64_t a = 0;
  for (EInOut io : {InOut_Out, InOut_In})
    for (auto &p : io == InOut_Out ? call->ParamOut : call->ParamIn) {
      auto ref = p->getExpInnerVref();
      auto v = ref ? ref->getVar() : nullptr;
      if (!v)
        continue;
      auto set = hostCall("ZQV_OpenCL_SetKernelArg");
      set->addParamIn(intConst(n));
      set->addParamIn(intConst(a++));
      auto use = make_node<CVariableRef>(CPos(), v, UseDef_Use);
      use->Ptr = true;
      set->addParamIn(use);
      // The bytes of the whole matrix: the variable may later live on the
      // heap, where sizeof would give a pointer's.
      auto elem = MatrixAST::clone(v->Format);
      elem->Size = CSize();
      elem->Size.setType(CSize::SizeType_Scalar);
      std::shared_ptr<CExpression> bytes = make_node<CCSizeOf>(make_node<CCType>(elem));
      const int64_t count = elementCount(*v);
      if (count != 1) {
        bytes = binary(ScalarOperators::Mul, bytes, make_constsize(CPos(), count));
      }
      set->addParamIn(bytes);
      set->addParamIn(intConst(io == InOut_In ? 1 : 0));
      set->addParamIn(intConst(io == InOut_Out ? 1 : 0));
      block->Statements.push_back(callStatement(set));
    }
  auto run = hostCall("ZQV_OpenCL_RunKernel");
  run->addParamIn(intConst(n));
  for (size_t d = 0; d < 3; ++d)
    run->addParamIn(d < list.size() ? list[d]->getIterationCount() : make_constsize(CPos(), 0));
  // The run call reads a size of 0 as a dimension the nest does not have:
  // an inner loop that runs no time at run time empties the whole range.
  for (size_t d = 1; d < list.size(); ++d) {
    auto c = list[d]->getConstIterationCount();
    if (c && *c > 0)
      continue;
    auto &g0 = run->ParamIn[1]->Exp;
    std::shared_ptr<CExpression> first = g0.ptr();
    g0 = std::shared_ptr<CExpression>();
    g0 = binary(ScalarOperators::Mul,
                MatrixOperators::makeop_typecast(CPos(), first, sizeType(),
                                                 ScalarOperators::CastRound_Default),
                binary(ScalarOperators::Min, countOf(*list[d]), make_constsize(CPos(), 1)));
  }
  block->Statements.push_back(callStatement(run));
  auto kcall = callStatement(call);
  kcall->Ignore = true;
  block->Statements.push_back(kcall);
  return block;
}
