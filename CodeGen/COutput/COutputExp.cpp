// The C writer's expressions: spelling only; types, placement and order are
// already in the tree.
#include <algorithm>
#include <cmath>
#include <charconv>
#include <limits>

#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/COutput/NodeKind.h"
#include "CodeGen/COutput/PassCOutput.h"
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Misc.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Report/Report.h"
#include "CodeGen/Types/DataType.h"
#include "qblib2/Misc/SharedMisc.h"

using namespace MatrixAST;

namespace {

// Restores the pointer-decoration switch on every exit.
struct SSaveFlag {
  bool &Flag;
  bool Saved;
  explicit SSaveFlag(bool &f) : Flag(f), Saved(f) {}
  ~SSaveFlag() { Flag = Saved; }
};

std::shared_ptr<SOutToken> num(std::string s) { return makeToken(std::move(s), Number); }

bool isIndexKind(uint32_t k) {
  return k == CDataType::DataType_Int || k == CDataType::DataType_Weak ||
         k == CDataType::DataType_SizeT;
}

const CDataType &dtOf(CExpression *e) {
  static const CDataType none;
  return e->Format ? e->Format->DataType : none;
}

using ExpKinds =
    TNodeKind<CVariableRef, CAssignExpression, CConstantChar, CConstantDouble, CConstantInt,
              CConstantFix, CComplexConstant, CSpecialConstant, CCVarInit, COperator,
              CArrayAccessBase, CStructAccess, CFuncCallSpecial, CFuncCall, CParameterExpression,
              CCExpPrefix, CCSizeOf, CCType, CCCast, CCTerminator, CString, CFunctionHandle>;

} // namespace

std::shared_ptr<SOutToken> CPassCOutput::CVisitor_COutput::outDouble(double value, bool single) {
  std::string s;
  // A double that rounds beyond the largest single is an infinity in
  // single precision (half a unit in the last place above it, ties to even).
  const double singleInf = double(std::numeric_limits<float>::max()) + std::ldexp(1.0, 103);
  if (std::isnan(value)) {
    s = "NAN";
  } else if (single ? std::fabs(value) >= singleInf
                    : std::fabs(value) > std::numeric_limits<double>::max()) {
    s = value < 0 ? "-INFINITY" : "INFINITY";
  } else if (std::fabs(value) >= 4503599627370496.0 || value == std::floor(value)) {
    // What a fixed-notation stream of precision 1 writes.
    char buf[400];
    s.assign(buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1).ptr);
  } else {
    s = single ? format_exact<float>((float)value) : format_exact<double>(value);
    // A value that single precision flushes to zero has no point of its own.
    if (single && s.find_first_of(".eE") == std::string::npos)
      s += ".0";
  }
  if (single)
    s += "f";
  return num(s);
}

std::shared_ptr<SOutToken> CPassCOutput::CVisitor_COutput::outIntConst(int64_t value,
                                                                       const CDataType &dt) {
  std::string s;
  bool minimum = false;
  if (dt.Unsigned) {
    s = std::to_string((uint64_t)value) + "u";
  } else if (dt.Bits > 31 && value == dt.getMinValInt()) {
    s = "(" + std::to_string(value + 1);
    minimum = true;
  } else {
    s = std::to_string(value);
  }
  if (dt.Bits == 64)
    s += "l";
  if (minimum)
    s += " - 1)";
  return num(s);
}

namespace {

// The operator that makes a reference of the variable what its use needs:
// a pointer to a scalar is read through "*", a scalar passed as a pointer
// gives its address.
const char *vrefPrefix(const CVariable &var, const CVariableRef &vref) {
  dim_t n = var.getSize().getConstNDim(true);
  if (var.Ptr)
    return n > 0 || vref.Ptr ? "" : "*";
  return n <= 0 && vref.Ptr ? "&" : "";
}

} // namespace

std::string CPassCOutput::CVisitor_COutput::getVrefPtr(CVariableRef *vref) {
  if (bSuppressVrefPtr)
    return "";
  auto var = vref->getVar();
  QTV_ASSERT_NODE(var, vref);
  return vrefPrefix(*var, *vref);
}

std::shared_ptr<SOutToken>
CPassCOutput::CVisitor_COutput::outCast(const CPos &pos, plain_ptr<CFormat> format,
                                        bool explicitCast, std::shared_ptr<SOutToken> operand) {
  auto root = makeToken(pos);
  return root << "(" << outType(format, "", explicitCast, false) << ")" << operand;
}

std::shared_ptr<SOutToken> CPassCOutput::CVisitor_COutput::outExp(plain_ptr<CExpression> e) {
  SSaveFlag save(bSuppressVrefPtr);
  // Operands are written by direct recursion: a deep expression switches to
  // a larger stack like the tree's walks.
  std::shared_ptr<SOutToken> out;
  withStack([&] { out = outExpInner(e); });
  return out;
}

std::shared_ptr<SOutToken> CPassCOutput::CVisitor_COutput::outExpInner(plain_ptr<CExpression> e) {
  QTV_ASSERT(e.get());
  CExpression *node = e.get();
  const int kind = ExpKinds::of(node);

  if (auto vref = ExpKinds::as<CVariableRef>(kind, node)) {
    auto var = vref->getVar();
    QTV_ASSERT_NODE(var, node);
    auto name = makeToken(var->Name, Identifier);
    // The variable is at hand: locking its link again would count its
    // references twice more for every reference written.
    const char *prefix = bSuppressVrefPtr ? "" : vrefPrefix(*var, *vref);
    if (!*prefix)
      return name;
    auto g = makeToken(CPos());
    return g << "(" << makeToken(prefix, UnaryOperator) << name << ")";
  }
  // A handle value is the number of the literal it holds.
  if (auto h = ExpKinds::as<CFunctionHandle>(kind, node))
    return num(std::to_string(h->HandleNumber));
  if (auto c = ExpKinds::as<CConstantChar>(kind, node))
    return makeToken(std::string(CLang::FormatCChar((char)c->Value)), String);
  if (ExpKinds::as<CConstantDouble>(kind, node) || ExpKinds::as<CConstantInt>(kind, node)) {
    auto *c = static_cast<CConstantReal *>(node);
    const CDataType &dt = dtOf(node);
    switch (dt.Type) {
    case CDataType::DataType_Float:
      return outDouble(c->getDouble(), dt.Bits == 32);
    case CDataType::DataType_Int:
    case CDataType::DataType_Weak:
    case CDataType::DataType_SizeT:
    case CDataType::DataType_Bool:
    case CDataType::DataType_Char:
    case CDataType::DataType_Fixed:
      return outIntConst(c->getInt64(), dt);
    case CDataType::DataType_FunctionHandle:
      return num(std::to_string(c->getInt64()));
    default:
      QTV_ASSERT_NODE(false, node);
    }
  }
  if (auto c = ExpKinds::as<CSpecialConstant>(kind, node)) {
    QTV_ASSERT_NODE(
        c->Type == CSpecialConstant::Type_MinVal || c->Type == CSpecialConstant::Type_MaxVal, node);
    return num(dtOf(node).formatMinMaxVal(m_Context, c->Type == CSpecialConstant::Type_MaxVal));
  }
  if (auto op = ExpKinds::as<COperator>(kind, node)) {
    if (m_OperandLevel == m_Operands.size())
      m_Operands.emplace_back();
    auto &operands = m_Operands[m_OperandLevel];
    struct SLevel {
      size_t &Level;
      std::vector<std::shared_ptr<SOutToken>> &List;
      ~SLevel() {
        List.clear();
        --Level;
      }
    } level{++m_OperandLevel, operands};
    for (auto &c : op->Child)
      operands.push_back(outExp(c));
    return op->Op->COutput(m_Context, op, operands);
  }
  // Leaves and operators above return tokens of their own; the rest
  // builds one group for the node.
  auto root = makeToken(node->Pos);
  auto finish = [&]() -> std::shared_ptr<SOutToken> {
    if (root->Child.size() == 1)
      return root->Child.front();
    return root;
  };
  if (auto a = ExpKinds::as<CAssignExpression>(kind, node)) {
    auto left = BuildToken::eliminateRoundBracket(m_Context, outExp(a->Left), "=",
                                                  BuildToken::Infix, false);
    auto right = BuildToken::eliminateRoundBracket(m_Context, outExp(a->Right), "=",
                                                   BuildToken::Infix, true);
    std::string op = "=";
    static const char *const compound[] = {"+", "-", "*", "/", "%", "<<", ">>", "&", "^", "|"};
    if (!right->isTerminal() && right->Child.size() == 3 && right->Child[1]->Type == Operator &&
        std::find(std::begin(compound), std::end(compound), right->Child[1]->Str) !=
            std::end(compound) &&
        left->equalOutput(*right->Child[0])) {
      op = right->Child[1]->Str + "=";
      right = right->Child[2];
    }
    root << left << makeToken(op, Operator) << right;
    return finish();
  }
  if (auto f = ExpKinds::as<CConstantFix>(kind, node)) {
    root << "(" << BuildToken::outDT(m_Context, dtOf(node)) << ")"
         << "(" << outDouble(f->getDouble(), false) << ")";
    return root;
  }
  if (auto c = ExpKinds::as<CComplexConstant>(kind, node)) {
    // An initialiser (a list element, or a whole scalar's after its extent-1
    // dimensions are gone) must be constant: braces, not a call.
    auto parent = node->getParentNode();
    if (dyn_cast<CCVarInit>(parent.get()) || dyn_cast<CVariable>(parent.get())) {
      root << "{" << outExp(c->Real) << "," << outExp(c->Imag) << "}";
    } else {
      root << makeToken("make_" + dtOf(node).formatShow(CDataType::ShowOpt_C), Function) << "("
           << outExp(c->Real) << "," << outExp(c->Imag) << ")";
    }
    return root;
  }
  if (auto init = ExpKinds::as<CCVarInit>(kind, node)) {
    root << "{";
    CJoin<const char *> sep(",");
    for (auto &i : init->Initializers)
      root << sep << outExp(i);
    // An empty constant ([] passed on) keeps its one-element storage; C90
    // and C++98 allow no empty braces.
    if (init->Initializers.empty())
      root << makeToken("0", Number);
    root << "}";
    return root;
  }
  if (auto acc = ExpKinds::as<CArrayAccessBase>(kind, node)) {
    std::shared_ptr<CExpression> array;
    if (auto a = dyn_cast<CArrayAccess>(node))
      array = a->Exp;
    else if (auto l = dyn_cast<CArrayAccessLValue>(node))
      array = l->VarDef ? std::static_pointer_cast<CExpression>(l->VarDef.ptr())
                        : std::static_pointer_cast<CExpression>(l->VarUse.ptr());
    QTV_ASSERT_NODE(array, node);
    root << outExp(array);
    for (auto it = acc->Access.rbegin(); it != acc->Access.rend(); ++it) {
      auto idx = outExp(*it);
      const CDataType &dt = dtOf(it->get());
      if (!isIndexKind(dt.Type)) {
        CDataType sizeT;
        sizeT.setSizeType();
        sizeT.CLanguage = true;
        idx = dt.formatTypeCast(m_Context, sizeT, idx);
      }
      idx = BuildToken::eliminateRoundBracket(m_Context, idx, "[", BuildToken::Enclosed, true);
      root << "[" << idx << "]";
    }
    return root;
  }
  if (auto sa = ExpKinds::as<CStructAccess>(kind, node)) {
    std::string prefix;
    if (auto inner = getAccessInnerVref(node))
      prefix = getVrefPtr(inner.get());
    if (!prefix.empty())
      root << makeToken(prefix, Identifier);
    bSuppressVrefPtr = true;
    auto sv = sa->getStructInnerVref();
    bool ptr = sv && sv->getVar() && sv->getVar()->Ptr;
    root << outExp(sa->StructVar);
    // s.a on a structure array is its first element's field.
    if (auto whole = dyn_pointer_cast<CVariableRef>(sa->StructVar.ptr()); whole && !ptr) {
      auto var = whole->getVar();
      if (var && var->getSize().hasConst())
        for (size_t k = var->getSize().getConstDimension().size(); k-- > 0;)
          root << "[" << makeToken("0", Number) << "]";
    }
    root << makeToken(ptr ? "->" : ".", Operator) << outExp(sa->Exp);
    return root;
  }
  if (auto sc = ExpKinds::as<CFuncCallSpecial>(kind, node))
    return outSpecialCall(sc);
  if (auto call = ExpKinds::as<CFuncCall>(kind, node))
    return outCall(call);
  if (auto pe = ExpKinds::as<CParameterExpression>(kind, node)) {
    if (!pe->ParamLabel.empty())
      root << makeToken(pe->ParamLabel, Keyword);
    root << outExp(pe->Exp);
    return finish();
  }
  if (auto p = ExpKinds::as<CCExpPrefix>(kind, node)) {
    root << makeToken(p->Prefix, UnknownC) << outExp(p->Exp);
    return finish();
  }
  if (auto so = ExpKinds::as<CCSizeOf>(kind, node)) {
    QTV_ASSERT_NODE(so->Exp, node);
    root << makeToken("sizeof", Operator) << "(" << outExp(so->Exp) << ")";
    return finish();
  }
  if (ExpKinds::as<CCType>(kind, node)) {
    root << outType(node->Format.get(), "", false, false);
    return finish();
  }
  if (auto c = ExpKinds::as<CCCast>(kind, node))
    return outCast(node->Pos, node->Format.get(), c->bPtr, outExp(c->Exp));
  if (auto t = ExpKinds::as<CCTerminator>(kind, node)) {
    root << makeToken(t->Name, UnknownC);
    return finish();
  }
  if (auto s = ExpKinds::as<CString>(kind, node)) {
    if (s->Quoted)
      root << BuildToken::outCStr(s->Text);
    else if (!s->Text.empty())
      root << makeToken(s->Text, String);
    return finish();
  }
  // Structure values have no C form yet; the program is refused at the
  // literal instead of ending the compiler.
  if (dyn_cast<CStructData>(node))
    QTVError::Error.Raise(node->Pos, ErrorInfo_NotSupportedYet,
                          QTVError::SAttr().add("construct", "A structure literal"), false);
  QTV_ASSERT_NODE(false, node);
  return root;
}

std::shared_ptr<SOutToken> CPassCOutput::CVisitor_COutput::outSpecialCall(CFuncCallSpecial *call) {
  auto root = makeToken(call->Pos);
  switch ((int)call->Kind) {
  case 13: // decisions and performance information
  case 14: // statement pragmas
  case 16: // function pragmas
    root << BuildToken::outPreprocessor("#pragma");
    for (auto &p : call->ParamIn)
      root << outExp(p);
    return root;
  case 15: // variable pragmas: the first argument names the variable
    root << BuildToken::outPreprocessor("#pragma");
    if (call->ParamIn.size() > 1)
      root << outExp(call->ParamIn[1]);
    return root;
  case 17: { // assert
    root << makeToken("assert", Function) << "(";
    if (!call->ParamIn.empty())
      root << outExp(call->ParamIn[0]);
    root << makeToken("&&", Operator);
    if (call->ParamIn.size() >= 2) {
      root << outExp(call->ParamIn[1]);
    } else {
      std::string line;
      if (auto report = m_Context.getReport())
        line = report->GetInFileLine(call->Pos.getFileName(), call->Pos.Begin.Line, 0);
      std::replace(line.begin(), line.end(), '\t', ' ');
      size_t b = line.find_first_not_of(' ');
      line = b == std::string::npos ? "" : line.substr(b);
      size_t e = line.find_last_not_of("\r\n ;");
      line = e == std::string::npos ? "" : line.substr(0, e + 1);
      root << BuildToken::outCStr(FormatPos(call->Pos) + ": " + line);
    }
    root << ")";
    return root;
  }
  case 54: // zqv_coutput: the argument texts as they stand
    for (auto &p : call->ParamIn)
      root << outExp(p);
    return root;
  default:
    // A value no pass has settled yet is the program's construct, not a
    // broken invariant.
    QTVError::Error.Raise(
        call->Pos, ErrorInfo_NotSupportedYet,
        QTVError::SAttr().add("construct", "The value of built-in function '" + call->Name + "'"),
        false);
    return root;
  }
}

bool CPassCOutput::CVisitor_COutput::writesSpecialCall(const CFuncCallSpecial &call) {
  const int kind = int(call.Kind);
  return (kind >= 13 && kind <= 17) || kind == 54;
}

namespace {

// A text array that kept more than one C dimension (its row of one stays
// without the C simplification): a library function that takes a char
// pointer gets the whole array cast to one, so the C compiler bounds its
// writes by the array and not by the first row.
bool isTextArray(const CParameterExpression *p) {
  auto ref = dyn_cast<CVariableRef>(p->Exp.get());
  if (!ref || ref->getElement() == CVariableRef::Element_Size)
    return false;
  auto var = ref->getVar();
  return var && !var->Ptr && var->getDT().getType() == CDataType::DataType_Char &&
         var->getSize().isConst() && var->getSize().getConstDimension().size() > 1;
}

} // namespace

std::shared_ptr<SOutToken> CPassCOutput::CVisitor_COutput::outCall(CFuncCall *call) {
  auto root = makeToken(call->Pos);
  for (auto &p : call->ParamOut) {
    if (p->ParamFormat != ParamFormat_Return || !p->Exp || dyn_cast<CEmptyLValue>(p->Exp.get()))
      continue;
    root << outExp(p->Exp) << makeToken("=", Operator);
  }
  root << makeToken(call->Name, Function) << "(";
  std::vector<CParameterExpression *> args;
  for (auto &p : call->ParamOut)
    args.push_back(p.get());
  for (auto &p : call->ParamIn)
    args.push_back(p.get());
  std::stable_sort(args.begin(), args.end(), [](CParameterExpression *a, CParameterExpression *b) {
    return a->Order < b->Order;
  });
  CJoin<const char *> sep(",");
  const bool library = dyn_cast<CFuncCallLibrary>(call) != nullptr;
  for (auto *p : args) {
    if (p->GlobalParameter || p->ParamFormat == ParamFormat_Return)
      continue;
    if (library && isTextArray(p)) {
      root << sep << "(" << makeToken("char", Keyword) << makeToken("*", Operator) << ")"
           << outExp(p->Exp);
      continue;
    }
    root << sep
         << BuildToken::eliminateRoundBracket(m_Context, outExp(p), "(", BuildToken::Enclosed,
                                              true);
  }
  root << ")";
  return root;
}
