// What the nodes need of the operator library above them while they build
// or rewrite their own parts: the operators of loop headers, conditions,
// counts and casts, the in-place inference of a new expression and constant
// folding. The operator library installs the factory when it is linked.
#pragma once

#include <memory>

#include "CodeGen/Basic/MatrixAST_Pos.h"

class CDataType;

namespace MatrixAST {
class CExpression;
class CFunction;
class CNode;
class COperator;

// The scalar operators the nodes build.
enum class EScalarOp { Add, Sub, DivTrunc, Max, Less };

class IOperatorFactory {
public:
  using exp_ptr = std::shared_ptr<CExpression>;

  virtual exp_ptr scalarBinary(const CPos &pos, EScalarOp op, exp_ptr a, exp_ptr b,
                               ELanguage language) = 0;
  virtual exp_ptr signum(const CPos &pos, exp_ptr a) = 0;
  // True when every element of `e` is nonzero; false for an empty `e`.
  virtual exp_ptr ifCond(const CPos &pos, exp_ptr e) = 0;
  // The column of the range that the iteration number selects.
  virtual exp_ptr forColumn(const CPos &pos, exp_ptr range, exp_ptr iterator) = 0;
  // The first element of `e` as a scalar.
  virtual exp_ptr scalarizeFirst(const CPos &pos, exp_ptr e) = 0;
  // Casts with the default rounding: to `dt`; to `dt` unless `a` has it
  // (folded once); to the data type of `model`; to the size type.
  virtual exp_ptr typeCast(const CPos &pos, exp_ptr a, const CDataType &dt) = 0;
  virtual exp_ptr typeCastOpt(exp_ptr a, const CDataType &dt, ELanguage language) = 0;
  virtual exp_ptr typeCastLike(const CPos &pos, exp_ptr a, exp_ptr model) = 0;
  virtual exp_ptr sizeCast(exp_ptr e) = 0;
  // To the size type, dropping a fraction: `e` is not negative.
  virtual exp_ptr sizeCastTrunc(exp_ptr e) = 0;
  // A short-circuit `&&` or `||`.
  virtual bool isShortCircuit(const COperator *op) = 0;
  // Completes the formats of a new expression in place.
  virtual void calcFormatInPlace(exp_ptr e) = 0;
  // Recomputes the value range of one expression in place.
  virtual void calcValRangeInPlace(std::shared_ptr<CFunction> function, exp_ptr e) = 0;
  // Folds the constants of the expression in `slot` for `function`.
  virtual void foldConstants(std::shared_ptr<CFunction> function, exp_ptr &slot) = 0;
  // Gives every expression below `root` of unknown data type the size type.
  virtual void unknownTypesToSize(CNode *root) = 0;

protected:
  ~IOperatorFactory() = default;
};

// The installed factory; a failed internal check when none is.
IOperatorFactory &operatorFactory();
void setOperatorFactory(IOperatorFactory *factory);
} // namespace MatrixAST
