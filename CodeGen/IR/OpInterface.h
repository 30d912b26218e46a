// The operator interface behind every operator node, and the callback through
// which operators ask the loop generator for element and size expressions.
// The operator classes and the defaults of this interface are in the operator
// library above this one.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "CodeGen/Basic/InternedText.h"
#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/IR/Size.h"
#include "CodeGen/Types/DataType.h"

class CCompileContext;
class CValRange;
struct SConstPropagationOptions;
struct SOutToken;

namespace MatrixAST {
class CExpression;
class CFunction;
class COperator;
} // namespace MatrixAST

namespace ScalarOperators {
struct SGenerateFuncDep;
class CBinaryOp;
} // namespace ScalarOperators

namespace QTVError {
class CStaticInfo;
struct SAttr;
} // namespace QTVError

namespace CalcFormat {
class ICalcDataType;
class ICalcSize;
class ICalcValRange;
class ICalcVal;
} // namespace CalcFormat

namespace MatrixOperators {

using exp_ptr = std::shared_ptr<MatrixAST::CExpression>;
using exp_list = std::vector<exp_ptr>;

// Operator objects are held through IOp pointers and deleted through them,
// so the interface has a virtual destructor.
class IOp {
public:
  virtual ~IOp();

  // Implemented by the loop generator.
  class ILoopifyCallback {
  public:
    virtual std::shared_ptr<MatrixAST::CFunction> getCurFunction() = 0;
    // The element expression of `e` at the given indices.
    virtual exp_ptr Loopify(const exp_list &indices, exp_ptr e) = 0;
    // An expression for the size of `e` in dimension `dim`.
    virtual exp_ptr LoopifySize(exp_ptr e, dim_t dim) = 0;
    // One index expression per dimension of `operand`.
    virtual exp_list Subscription2Index(exp_ptr index, exp_ptr operand) = 0;
    // One linear index expression.
    virtual exp_ptr Index2Subscription(const exp_list &indices, exp_ptr operand) = 0;
    virtual bool CanUnroll(int64_t iterations, exp_ptr e) = 0;
    // When `index` is one the loop generator split for `node` as its
    // LoopifyTile asked, fresh uses of the outer and the inner loop index;
    // false for every other index.
    virtual bool TileIndex(const MatrixAST::COperator *node, const exp_ptr &index, exp_ptr &outer,
                           exp_ptr &inner);

  protected:
    ~ILoopifyCallback() = default;
  };

  // A result dimension walked as tiles: an outer loop over OuterExtent and
  // an inner one over InnerExtent, the element index outer * InnerExtent +
  // inner. The maximums are the loops' worst-case trip counts (-1: unknown).
  struct STile {
    exp_ptr OuterExtent, InnerExtent;
    int64_t OuterMax = -1, InnerMax = -1;
  };

  // 0: completeness check of the class.
  virtual void Init(MatrixAST::COperator *node) = 0;
  // 1: a new object equal to this one.
  virtual std::shared_ptr<IOp> cloneOp() const = 0;
  // 2: result type over the operand types; may rewrite the list to the types
  // the operands must be converted to.
  virtual CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                                 MatrixAST::ELanguage lang) = 0;
  // 3: result type with the operand types read through a calculator (the
  // operator library's base class gives the default).
  virtual CDataType CalcDataType(MatrixAST::COperator *node, CalcFormat::ICalcDataType &calc) = 0;
  // 4: result type with the operand types read from the operands.
  virtual CDataType CalcDataType(MatrixAST::COperator *node, MatrixAST::ELanguage lang);
  // 5
  virtual bool canCalcSize(MatrixAST::COperator *node);
  // 6: writes the result size into the calculator.
  virtual void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) = 0;
  // 7
  virtual CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) = 0;
  // 8: true when the class settled the value (no generic folding follows).
  virtual bool CalcVal(MatrixAST::COperator *node, CalcFormat::ICalcVal &calc);
  // 9: true when the slot was replaced; the default (the operator library's
  // base class) stores the constant that CalcVal writes into an in-place
  // value calculator.
  virtual bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                                const SConstPropagationOptions &options) = 0;
  // 10
  virtual bool ConstPropagation_IgnoreChild(size_t index);
  // 11: checks after the lattice propagation.
  virtual void PostSCC(std::shared_ptr<MatrixAST::CFunction> f, MatrixAST::COperator *node);
  // 12: checks and rewrites after the size calculation.
  virtual void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                            MatrixAST::COperator *node) = 0;
  // 13: turns the node into the expression of one result element.
  virtual void Loopify(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, exp_list &indices,
                       std::shared_ptr<MatrixAST::CFunction> f, ILoopifyCallback &callback) = 0;
  // 14
  virtual exp_ptr LoopifySize(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                              ILoopifyCallback &callback) = 0;
  // 15: cost of one result element including its operands.
  virtual unsigned LoopifyExpComplexity(MatrixAST::COperator *node) = 0;
  // 16: cost of the operation itself.
  virtual unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) = 0;
  // 17
  virtual std::shared_ptr<SOutToken> COutput(CCompileContext &ctx, MatrixAST::COperator *node,
                                             std::vector<std::shared_ptr<SOutToken>> &operands) = 0;
  // 18: appends the generated helper functions the C text needs.
  virtual void COutput_ScalarOpDeps(MatrixAST::COperator *node,
                                    std::list<ScalarOperators::SGenerateFuncDep> &deps);
  // 19
  virtual bool InsertComplexConv(size_t index);
  // 20
  virtual const CInternedText &Name() const = 0;
  // 21: side effects of the operation itself.
  virtual MatrixAST::ESideEffects GetSideEffects();
  // 22: evaluations of the operand's element expression per result element.
  virtual int Loopify_GetChildExecCount(size_t index);
  // 23: true when result dimension `dim` is walked best as tiles (for
  // "repmat" one block copy per tile) rather than by one index over its
  // extent; `tile` then holds the two loops' extents as scalar size-type
  // expressions.
  virtual bool LoopifyTile(std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                           ILoopifyCallback &callback, STile &tile);

  // ---- Helpers shared by the operator classes ----
  // The operand may be dropped: the right operand of a short-circuit
  // operator always, any other one when it has no side effects.
  static bool canRemoveChild(const std::vector<exp_ptr> &operands, size_t index,
                             const ScalarOperators::CBinaryOp *op);
  // The size formula constant-folded in the function's context, or null
  // when it stays open; then `info` is raised at `pos` (unless its type is
  // none).
  static exp_ptr ResolveFormula(std::shared_ptr<MatrixAST::CFunction> f, const MatrixAST::CPos &pos,
                                exp_ptr formula, const QTVError::CStaticInfo &info,
                                const QTVError::SAttr &attr);
  // A scalar bool expression, true at run time when `e` is empty.
  static exp_ptr Loopify_CompareEmptyMatrix(exp_ptr e, ILoopifyCallback &callback);
};

} // namespace MatrixOperators
