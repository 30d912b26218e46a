#include "CodeGen/Frontend/StatementActions.h"

#include "CodeGen/Frontend/ParserActions.h"

namespace MatrixAST {

namespace {
std::shared_ptr<CParsedCtrlStatement> make(const CPos &pos, CParsedCtrlStatement::EKind kind) {
  return make_node<CParsedCtrlStatement>(pos, kind);
}
CParsedCtrlStatement &asCtrl(CStatement &s) { return dynamic_cast<CParsedCtrlStatement &>(s); }
} // namespace

void CParsedCtrlStatement::construct(const CPos &pos, EKind kind) {
  CStatement::construct(pos);
  Kind = kind;
}

std::string CParsedCtrlStatement::getInfo() const {
  static const char *const names[] = {"if", "while", "for", "break", "continue", "return"};
  return getClassName() + "<" + names[Kind] + ">";
}

std::shared_ptr<CStatement> make_ifstatement(const CPos &pos) {
  return make(pos, CParsedCtrlStatement::Kind_If);
}

void addIf(CStatement &ifStmt, const CPos &pos, std::shared_ptr<CExpression> cond,
           std::shared_ptr<CBlock> block) {
  auto &s = asCtrl(ifStmt);
  s.Exps.push_back(cond);
  s.Blocks.push_back(block);
  s.BranchPos.push_back(pos);
}

void addElse(CStatement &ifStmt, const CPos &pos, std::shared_ptr<CBlock> block) {
  auto &s = asCtrl(ifStmt);
  s.Blocks.push_back(block);
  s.BranchPos.push_back(pos);
  s.HasElse = true;
}

std::shared_ptr<CStatement> make_whilestatement(const CPos &pos, std::shared_ptr<CExpression> cond,
                                                std::shared_ptr<CBlock> block) {
  auto s = make(pos, CParsedCtrlStatement::Kind_While);
  s->Exps.push_back(cond);
  s->Blocks.push_back(block);
  s->BranchPos.push_back(pos);
  return s;
}

std::shared_ptr<CStatement> make_forstatement(const CPos &pos, const CPos &assignPos,
                                              std::shared_ptr<CExpression> var,
                                              std::shared_ptr<CExpression> range,
                                              std::shared_ptr<CBlock> block) {
  auto s = make(pos, CParsedCtrlStatement::Kind_For);
  s->Exps.push_back(var);
  s->Exps.push_back(range);
  s->Blocks.push_back(block);
  s->BranchPos.push_back(assignPos);
  return s;
}

std::shared_ptr<CStatement> make_breakstatement(const CPos &pos) {
  return make(pos, CParsedCtrlStatement::Kind_Break);
}
std::shared_ptr<CStatement> make_continuestatement(const CPos &pos) {
  return make(pos, CParsedCtrlStatement::Kind_Continue);
}
std::shared_ptr<CStatement> make_returnstatement(const CPos &pos) {
  return make(pos, CParsedCtrlStatement::Kind_Return);
}

void CParsedArrayAccessLValue::construct(const CPos &pos, EType type,
                                         std::shared_ptr<CExpression> use,
                                         std::shared_ptr<CExpression> def) {
  CArrayAccessBase::construct(pos, type, {});
  Use = use;
  Def = def;
}

std::shared_ptr<CFuncCall> make_funccallgeneric(const CPos &pos, const std::string &name) {
  return make_node<CParsedFuncCall>(pos, name);
}

std::shared_ptr<CArrayAccessBase> make_arrayaccesslvalue(const CPos &pos,
                                                         CArrayAccessBase::EType type,
                                                         std::shared_ptr<CExpression> use,
                                                         std::shared_ptr<CExpression> def) {
  return make_node<CParsedArrayAccessLValue>(pos, type, use, def);
}

std::shared_ptr<CExpression> make_caseequal(const CPos &pos, std::shared_ptr<CExpression> value,
                                            std::shared_ptr<CExpression> caseValue) {
  // The element-wise comparison stands in for the whole-operand one until
  // the operator library has it.
  return MatrixOperators::makeop_comp_binary(pos, ParserActions::Equal, value, caseValue);
}

std::shared_ptr<CExpression> make_caseor(const CPos &pos, std::shared_ptr<CExpression> a,
                                         std::shared_ptr<CExpression> b) {
  return MatrixOperators::makeop_binary_shortcircuit(pos, ParserActions::LogicalOrSC, a, b);
}

bool isFuncCallGeneric(const CNode *node) { return dynamic_cast<const CParsedFuncCall *>(node); }

CExpression *getForVar(CNode &stmt) {
  auto *s = dynamic_cast<CParsedCtrlStatement *>(&stmt);
  return s && s->Kind == CParsedCtrlStatement::Kind_For ? s->Exps[0].get() : nullptr;
}
CExpression *getForRange(CNode &stmt) {
  auto *s = dynamic_cast<CParsedCtrlStatement *>(&stmt);
  return s && s->Kind == CParsedCtrlStatement::Kind_For ? s->Exps[1].get() : nullptr;
}

} // namespace MatrixAST
