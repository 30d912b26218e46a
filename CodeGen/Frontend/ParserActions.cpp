#include "CodeGen/Frontend/ParserActions.h"

#include <charconv>
#include <cstdint>
#include <cmath>

#include "CodeGen/Basic/Error.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/Ops/OpComponent.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"

namespace MatrixAST {

void addStatements(CFunction &f, CBlock &block) {
  // The list entries move over as they are; only their owner changes.
  if (block.Statements.empty())
    return;
  CBlock &body = *f.Body;
  auto &to = body.Statements;
  auto first = block.Statements.begin();
  to.splice(to.end(), block.Statements);
  // Each statement's subtree is linked already (the grammar hung every
  // child through its slot): only the statement's own link to its block
  // changes. The general repair would visit every statement's children once
  // more, a cache miss each on a large file.
  const std::weak_ptr<CNode> owner = body.weak_from_this();
  for (auto it = first; it != to.end(); ++it) {
    it->changeContainingClass(&body);
    CNode *s = it->get();
    if (!s || s->ParentId == body.Id)
      continue;
    if (s->Id == CNode::BreakAssignId)
      QTVError::BreakOnDebug();
    s->Parent = owner;
    s->ParentId = body.Id;
  }
}

} // namespace MatrixAST

namespace ParserActions {
ScalarOperators::CUnaryOp *getScalarUnaryOp(EScalarOp op) {
  switch (op) {
  case Identical:
    return ScalarOperators::Identical;
  case Negate:
    return ScalarOperators::Negate;
  case LogicalNot:
    return ScalarOperators::LogicalNot;
  case Conj:
    return ScalarOperators::Conj;
  default:
    return nullptr;
  }
}

ScalarOperators::CBinaryOp *getScalarBinaryOp(EScalarOp op) {
  static ScalarOperators::CBinaryOp *const *const ops[] = {&ScalarOperators::Add,
                                                           &ScalarOperators::Sub,
                                                           &ScalarOperators::Mul,
                                                           nullptr,
                                                           &ScalarOperators::Pow,
                                                           &ScalarOperators::Equal,
                                                           &ScalarOperators::NotEqual,
                                                           &ScalarOperators::Less,
                                                           &ScalarOperators::Greater,
                                                           &ScalarOperators::LessEqual,
                                                           &ScalarOperators::GreaterEqual,
                                                           &ScalarOperators::LogicalOrStrict,
                                                           &ScalarOperators::LogicalAndStrict,
                                                           &ScalarOperators::LogicalOrSC,
                                                           &ScalarOperators::LogicalAndSC};
  if (op == DivRound)
    return ScalarOperators::DivRound;
  if (op == DivTrunc)
    return ScalarOperators::DivTrunc;
  if (op < Add)
    return nullptr;
  return *ops[op - Add];
}

namespace {
// Decimal conversion independent of the locale and of the literal's length.
double toDouble(std::string s) {
  // Most literals are short runs of digits: below 2^53 their value is the
  // sum itself, exactly what the general conversion gives.
  if (!s.empty() && s.size() <= 15) {
    int64_t whole = 0;
    bool digits = true;
    for (char c : s) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      whole = whole * 10 + (c - '0');
    }
    if (digits)
      return double(whole);
  }
  for (char &c : s) {
    if (c == 'D')
      c = 'E';
    else if (c == 'd')
      c = 'e';
  }
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the range of double: infinite for a large exponent, else zero.
    size_t e = s.find_first_of("eE");
    bool tiny = e != std::string::npos && e + 1 < s.size() && s[e + 1] == '-';
    v = tiny ? 0.0 : HUGE_VAL;
  }
  return v;
}
} // namespace

std::shared_ptr<MatrixAST::CExpression> makeNumericLiteral(const MatrixAST::CPos &pos,
                                                           std::string text, bool imaginary) {
  using namespace MatrixAST;
  const double value = toDouble(std::move(text));
  std::shared_ptr<CExpression> c;
  if (imaginary) {
    CDataType dt;
    dt.set(CDataType::DataType_Float, 64, false, false, -1);
    c = make_constcomplex(pos, 0.0, value, dt);
  } else {
    c = make_constdbl(pos, value);
  }
  // The matrix holds the constant from here on.
  CExpression &constant = *c;
  auto m = make_node<CMatrix>(std::move(c));
  SLineCol end = constant.Pos.End;
  if (end.Col > 1)
    end.Col--;
  constant.Pos.Begin = end;
  constant.Pos.End = end;
  return m;
}

const char *getScalarOpName(EScalarOp op) {
  if (auto *u = getScalarUnaryOp(op))
    return u->Name.c_str();
  return getScalarBinaryOp(op)->Name.c_str();
}
std::shared_ptr<MatrixAST::CExpression> makeUnaryPlus(const MatrixAST::CPos &pos,
                                                      std::shared_ptr<MatrixAST::CExpression> a) {
  return MatrixOperators::makeop_comp_uplus(pos, std::move(a));
}

} // namespace ParserActions

namespace MatrixOperators {

ExpPtr makeop_comp_unary(const MatrixAST::CPos &pos, ParserActions::EScalarOp op, ExpPtr a) {
  return makeop_comp_unary(pos, ParserActions::getScalarUnaryOp(op), std::move(a));
}

ExpPtr makeop_comp_binary(const MatrixAST::CPos &pos, ParserActions::EScalarOp op, ExpPtr a,
                          ExpPtr b) {
  return makeop_comp_binary(pos, ParserActions::getScalarBinaryOp(op), std::move(a), std::move(b));
}

ExpPtr makeop_binary_shortcircuit(const MatrixAST::CPos &pos, ParserActions::EScalarOp op, ExpPtr a,
                                  ExpPtr b) {
  return makeop_binary_shortcircuit(pos, ParserActions::getScalarBinaryOp(op), std::move(a),
                                    std::move(b));
}

} // namespace MatrixOperators
