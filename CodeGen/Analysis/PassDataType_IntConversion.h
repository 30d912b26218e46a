// Integer conversion: values whose settled range holds only whole numbers
// within an integer type's limits get that type, so the generated C
// computes them in integer arithmetic.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CodeGen/IR/Pass.h"
#include "CodeGen/Types/DataType.h"

class CReport;

namespace MatrixAST {
class CExpression;
class CVariable;
} // namespace MatrixAST

class CPassDataType_IntConversion : public CPass {
public:
  explicit CPassDataType_IntConversion(CCompileContext &ctx);
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;

private:
  std::shared_ptr<CReport> m_Report;
};

class CVisitor_DataType_IntConversion : public MatrixAST::CNodeModVisitor {
public:
  std::shared_ptr<MatrixAST::CTranslationUnit> TU;
  std::shared_ptr<MatrixAST::CFunction> Function;
  // With a value, the rounds of the fixed point stop there; by default the
  // number of candidate expressions bounds them.
  size_t MaxRounds = 0;
  // The unit's variables in walking order; the conversion changes types
  // only, so the list holds after it too.
  std::vector<std::shared_ptr<MatrixAST::CVariable>> Variables;

  // A format without size expression has nothing to convert.
  CVisitor_DataType_IntConversion() { SkipBareFormats = true; }
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  void visit(std::shared_ptr<MatrixAST::CNode> &slot, const char *member) override;

  // The integer types tried, narrowest first.
  static const std::vector<CDataType> &findFittingInt();
  // A float node whose range allows it gets an integer type; true if changed.
  bool convertInt(const std::shared_ptr<MatrixAST::CNode> &n);
  bool recalcDataType(const std::shared_ptr<MatrixAST::CExpression> &e);
  // Casts converted operands back where the expression cannot use them.
  void CheckChildren(const std::shared_ptr<MatrixAST::CExpression> &e);
  // CheckChildren once more for the expression above a node whose type the
  // fixed point changed after the walk had checked that expression.
  void CheckParent(const MatrixAST::CExpression &e);
  void RevertChildren(const std::shared_ptr<MatrixAST::CExpression> &e,
                      const std::vector<std::shared_ptr<MatrixAST::CExpression>> &children);
  std::shared_ptr<MatrixAST::CExpression> AddTypeCast(std::shared_ptr<MatrixAST::CExpression> e,
                                                      const CDataType &t, const char *name);
  void debugShowDataType(const char *name, const MatrixAST::CNode *n);

  // The type a node had before this pass changed it, when it did.
  const CDataType *formerType(const MatrixAST::CNode *n) const;

private:
  bool debug() const;
  // A literal of constants goes back to its former type in place.
  bool restorable(MatrixAST::CExpression *e) const;
  void restoreChildren(MatrixAST::CExpression *e);
  void record(const std::shared_ptr<MatrixAST::CNode> &n, const CDataType &former);
  // The node is held so that its address is not reused by a later node.
  std::unordered_map<const MatrixAST::CNode *,
                     std::pair<std::shared_ptr<MatrixAST::CNode>, CDataType>>
      m_Changed;
  // The expressions that follow the types of others, in walking order (a
  // parent before its children), gathered by the walk.
  std::vector<std::shared_ptr<MatrixAST::CExpression>> m_Candidates;
};
