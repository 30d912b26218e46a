#include "CodeGen/Frontend/Visitor_PostInstance.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

namespace {

// Where the display of a statement is reported: the end of its last line.
CPos displayPos(const CPos &stmt) {
  CPos p = stmt;
  p.Begin.Line = p.End.Line;
  p.Begin.Col = p.End.Col > 1 ? p.End.Col - 1 : p.End.Col;
  p.Instance = -1;
  return p;
}

std::string shownName(const std::shared_ptr<CExpression> &exp, const char *otherwise) {
  if (auto r = dyn_pointer_cast<CVariableRef>(exp))
    return r->getVar()->Name;
  return otherwise;
}

void setVoidFormat(CExpression &e) {
  e.getSize() = CSize();
  e.getSize().setType(CSize::SizeType_Void);
  e.getDT() = CDataType().set(CDataType::DataType_Void, -1, false, false, -1);
}

std::vector<std::shared_ptr<CExpression>> targetsOf(const std::shared_ptr<CExpression> &left) {
  std::vector<std::shared_ptr<CExpression>> out;
  if (auto m = dyn_pointer_cast<CMultiResult>(left)) {
    for (auto &r : m->Results)
      out.push_back(r.ptr());
    return out;
  }
  out.push_back(left);
  return out;
}

std::shared_ptr<CExpression> constant(const CPos &pos, double v) {
  return make_matrix(make_constdbl(pos, v));
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

} // namespace

// ---- display ----

std::shared_ptr<CExpressionStatement>
CVisitor_Print::make_printfunccall(const CPos &pos, const std::string &name,
                                   std::shared_ptr<CExpression> exp) {
  auto disp = m_Registry->GetDispFunc(m_Function->Language, pos, name, std::move(exp));
  return make_node<CExpressionStatement>(pos, disp, false);
}

std::shared_ptr<CExpressionStatement> CVisitor_Print::make_print(const CPos &pos,
                                                                 const std::string &prefix,
                                                                 std::shared_ptr<CExpression> exp) {
  std::string name = prefix.empty() ? std::string() : prefix + "::";
  name += shownName(exp, "");
  return make_printfunccall(pos, name, std::move(exp));
}

void CVisitor_Print::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!node)
    return;
  // With the display off a statement without semicolon runs unseen.
  const bool show = !m_Function->hasOptions() || m_Function->getOptions().Disp.get();
  if (auto as = dyn_pointer_cast<CAssignStatement>(node)) {
    if (!as->Print)
      return;
    if (!show) {
      as->Print = false;
      return;
    }
    const CPos pos = displayPos(as->Pos);
    as->Pos = as->Exp->Pos;
    // Targets show in order, in Scilab too (as scilab-cli does).
    auto targets = targetsOf(as->Exp->Left.ptr());
    std::vector<std::shared_ptr<CStatement>> prints;
    for (auto &t : targets) {
      std::shared_ptr<CExpression> shown;
      if (dyn_pointer_cast<CEmptyLValue>(t))
        continue;
      if (dyn_pointer_cast<CVariableRef>(t)) {
        shown = CAssignExpression::lvalue2rvalue(t);
      } else if (auto s = dyn_pointer_cast<CStructAccess>(t)) {
        // The whole struct is shown.
        shown = CAssignExpression::lvalue2rvalue(s->getStructInnerVref());
      } else if (auto a = dyn_pointer_cast<CArrayAccessLValue>(t)) {
        // The whole array is shown.
        shown = CAssignExpression::lvalue2rvalue(a->VarUse.ptr());
      } else {
        QTV_ASSERT_NODE(false && "unexpected display target", t.get());
      }
      prints.push_back(make_print(pos, "", shown));
    }
    auto blk = dyn_pointer_cast<CBlockBase>(as->getParentNode());
    QTV_ASSERT_NODE(blk, as.get());
    if (!prints.empty())
      blk->InsertStmts(After, 0, prints, as.get());
    return;
  }
  if (auto es = dyn_pointer_cast<CExpressionStatement>(node)) {
    if (!es->Print || es->Exp->getSize().isVoid())
      return;
    if (!show) {
      es->Print = false;
      return;
    }
    const CPos pos = displayPos(es->Pos);
    es->Pos = es->Exp->Pos;
    std::shared_ptr<CExpression> exp = es->Exp.ptr();
    const std::string name = shownName(exp, "ans");
    node = make_printfunccall(pos, name, exp);
    return;
  }
  if (dyn_pointer_cast<CExpression>(node))
    return;
  node->accept(this);
}

// ---- calls with results ----

std::shared_ptr<CExpressionStatement>
CVisitor_RewriteFunction::rewriteAssign(CAssignStatement &stmt, std::shared_ptr<CFuncCall> call) {
  std::shared_ptr<CExpression> left = stmt.Exp->Left.ptr();
  if (auto m = dyn_pointer_cast<CMultiResult>(left)) {
    std::vector<std::shared_ptr<CExpression>> outs;
    for (auto &r : m->Results)
      outs.push_back(r.ptr());
    call->addParamOut(outs);
  } else {
    call->addParamOut(left);
  }
  setVoidFormat(*call);
  return make_node<CExpressionStatement>(stmt.Pos, call, stmt.Print);
}

void CVisitor_RewriteFunction::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!node)
    return;
  if (auto as = dyn_pointer_cast<CAssignStatement>(node)) {
    std::shared_ptr<CExpression> right = as->Exp->Right.ptr();
    auto special = dyn_pointer_cast<CFuncCallSpecial>(right);
    if (dyn_pointer_cast<CFuncCallUser>(right) || (special && special->ValueFlag)) {
      node = rewriteAssign(*as, std::static_pointer_cast<CFuncCall>(right));
      visit(node, "");
      return;
    }
    if (special) {
      node->accept(this);
      return;
    }
    if (auto lib = dyn_pointer_cast<CFuncCallLibrary>(right)) {
      auto targets = targetsOf(as->Exp->Left.ptr());
      // A result asked of a call that gives none (t = tic) is the program's
      // error.
      if (targets.size() > lib->ParamOut.size())
        QTVError::Error.Raise(lib->Pos, ErrorInfo_InvalidParamOutCount);
      QTV_ASSERT_NODE(targets.size() == lib->ParamOut.size(), lib.get());
      for (size_t i = 0; i < targets.size(); ++i) {
        // The target keeps the type and size declared for the library
        // function.
        auto &param = lib->ParamOut[i];
        targets[i]->getDT() = param->Exp->getDT();
        targets[i]->getSize() = param->Exp->getSize();
        param->Exp = targets[i];
      }
      setVoidFormat(*lib);
      node = make_node<CExpressionStatement>(as->Pos, lib, as->Print);
      visit(node, "");
      return;
    }
    // `[x] = v` of a value assigns x as `x = v` does: only calls deliver
    // results to a list of targets. An access that turns out to be a call
    // through a handle still gets its one output as the value of the call.
    auto m = dyn_pointer_cast<CMultiResult>(as->Exp->Left.ptr());
    if (m && m->Results.size() == 1 && !dyn_pointer_cast<CEmptyLValue>(m->Results[0].ptr()))
      as->Exp->Left = m->Results[0].ptr();
    // `[~] = v` computes v and drops it, as a statement does; an access
    // keeps the list, since as a call through a handle it is asked for
    // one output.
    if (m && m->Results.size() == 1 && dyn_pointer_cast<CEmptyLValue>(m->Results[0].ptr()) &&
        !dyn_pointer_cast<CArrayAccess>(right)) {
      node = make_node<CExpressionStatement>(as->Pos, right, false);
      visit(node, "");
      return;
    }
    std::shared_ptr<CNode> r = right;
    visit(r, "");
    if (r != right)
      as->Exp->Right = std::static_pointer_cast<CExpression>(r);
    // Calls in the target's indices (v(last(v)) = 0) give their value too.
    std::shared_ptr<CNode> left = as->Exp->Left.ptr();
    visit(left, "");
    if (left != as->Exp->Left.ptr())
      as->Exp->Left = std::static_pointer_cast<CExpression>(left);
    return;
  }
  if (auto call = dyn_pointer_cast<CFuncCallUser>(node)) {
    // Only a call statement delivers its results to its outputs; anywhere
    // else (operand, argument, condition, loop range) the call's value is
    // used.
    auto stmt = dyn_pointer_cast<CExpressionStatement>(call->getParentNode());
    if (!stmt || stmt->IsCondition) {
      auto func = call->getFunction();
      QTV_ASSERT_NODE(func && func->getParam(InOut_Out).size() >= 1 &&
                          "func->getParam(EInOut::Out).size() >= 1",
                      call.get());
      // One result is asked for where the call stands inside an expression.
      call->NumOut = 1;
      call->addParamOut(make_node<CEmptyLValue>(func->getParam(InOut_Out).front()->Pos));
    } else {
      call->NumOut = int32_t(call->getRealParamCount(InOut_Out));
    }
    node->accept(this);
    return;
  }
  node->accept(this);
}

// ---- variable arguments and caller queries ----

void CVisitor_VarArg::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!node)
    return;
  if (auto sc = dyn_pointer_cast<CFuncCallSpecial>(node)) {
    // The main function has no caller: it answers as if called without
    // arguments.
    auto caller = m_Function->getSingleCaller();
    const CPos pos = sc->Pos;
    switch (sc->Kind) {
    case SpecialFunc_NArgIn:
      node = constant(pos, caller ? double(caller->getRealParamCount(InOut_In)) : 0.0);
      return;
    case SpecialFunc_NArgOut: {
      int32_t n = caller ? caller->NumOut : 0;
      if (caller && m_Function->Language == Language_Scilab && n < 1)
        n = 1;
      node = constant(pos, double(n));
      return;
    }
    case SpecialFunc_ParseInputParam:
    case SpecialFunc_HasInputParam:
      break;
    default:
      return;
    }
    const std::string wanted = upper(sc->Attributes["paramname"]);
    size_t found = 0;
    bool match = false;
    if (caller) {
      const size_t count = caller->getRealParamCount(InOut_In);
      for (size_t i = 0; i < count && !match; ++i) {
        auto data = dyn_pointer_cast<CMatrixData>(caller->ParamIn[i]->Exp.ptr());
        std::string text;
        if (!data || !data->toString(text) || upper(text) != wanted)
          continue;
        const size_t idx = caller->ParamIn[i]->getParamIdx();
        if (idx == size_t(-1))
          continue;
        // A name in the last position has no value after it: the query for
        // the name finds it, the value keeps its default.
        if (i + 1 >= count || idx + 1 >= m_Function->getParam(InOut_In).size()) {
          if (sc->Kind == SpecialFunc_HasInputParam) {
            found = idx;
            match = true;
          }
          break;
        }
        found = idx;
        match = true;
      }
    }
    if (sc->Kind == SpecialFunc_HasInputParam) {
      if (match)
        dyn_pointer_cast<CVariableRef>(m_Function->getParam(InOut_In)[found]->Exp.ptr())
            ->getVar()
            ->NoWarnUnused = true;
      node = constant(pos, match ? 1.0 : 0.0);
      return;
    }
    if (!match) {
      QTV_ASSERT_NODE(!sc->ParamIn.empty(), sc.get());
      node = sc->ParamIn[0]->Exp.ptr();
      return;
    }
    auto &params = m_Function->getParam(InOut_In);
    auto nameRef = dyn_pointer_cast<CVariableRef>(params[found]->Exp.ptr());
    auto valueRef = dyn_pointer_cast<CVariableRef>(params[found + 1]->Exp.ptr());
    QTV_ASSERT_NODE(nameRef && valueRef, sc.get());
    nameRef->getVar()->NoWarnUnused = true;
    node = make_node<CVariableRef>(pos, valueRef->getVar(), UseDef_Use, CVariableRef::Element_Data);
    return;
  }
  if (auto a = dyn_pointer_cast<CArrayAccess>(node)) {
    auto ref = dyn_pointer_cast<CVariableRef>(a->Exp.ptr());
    auto var = ref ? ref->getVar() : nullptr;
    if ((a->Type == CArrayAccessBase::Type_LinearAccess ||
         a->Type == CArrayAccessBase::Type_CellAccess) &&
        var && (var->Name == "varargin" || var->Name == "varargout")) {
      std::shared_ptr<CConstantReal> c;
      if (!a->Access.empty())
        c = get_constant(a->Access[0].ptr());
      if (!c)
        QTVError::Error.Raise(ref->Pos, ErrorInfo_ParamConst,
                              QTVError::SAttr().add("funcname", var->Name).add("paramno", "1"),
                              false);
      const double k = c->getDouble();
      // Elements count from 1 and are whole.
      if (!(k >= 1.0) || std::floor(k) != k || k > 2147483647.0)
        MatrixFunc::RaiseError_ParamInvalid(ref->Pos, var->Name, 1);
      char name[64];
      std::snprintf(name, sizeof name, "%s%d", var->Name.c_str(), int(k));
      auto &vars = *m_Function->Body->Variables;
      auto element = vars.insert(ref->Pos, name);
      ref->setVar(element);
      node = ref;
      if (var->isUnused(false))
        vars.remove(var);
      visit(node, "");
      return;
    }
  }
  node->accept(this);
}

// ---- struct identities ----

void CVisitor_StructIds::visit(std::shared_ptr<CNode> &node, const char *) {
  if (!node)
    return;
  node->accept(this);
  auto structType = [](int32_t id) {
    return CDataType().set(CDataType::DataType_Struct, id, false, false, -1);
  };
  if (auto d = dyn_pointer_cast<CStructData>(node)) {
    d->getDT() = structType(d->Id);
    return;
  }
  if (auto s = dyn_pointer_cast<CStructAccess>(node)) {
    if (auto r = s->getStructInnerVref())
      r->getDT() = structType(r->Id);
  }
}
