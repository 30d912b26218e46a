// The query interfaces through which the inference rules read the formats of
// operands and write their result. The in-place calculators answer from the
// formats stored in the tree; the lattice propagation answers from its
// lattices.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/Types/DataType.h"
#include "CodeGen/IR/Size.h"

class CValRange;

namespace MatrixAST {
class CNode;
class CExpression;
class CColonVector;
class CFunction;
class CSize;
} // namespace MatrixAST

namespace CalcFormat {

using MatrixAST::plain_ptr;
using exp_ptr = std::shared_ptr<MatrixAST::CExpression>;

// How a rule answers a singleton question the intervals cannot decide.
enum EStrict : int32_t {
  Strict_Unknown = 0, // no answer
  Strict_Warn = 1,    // assume not singleton and warn
  Strict_Assume = 2,  // assume not singleton silently
};

class ICalcFormat {
public:
  // The answers come from the lattice propagation.
  virtual bool isSCC() = 0;
  // Compute the current node once more after its lattice fell to bottom.
  virtual void SCCRecalcBottom() = 0;
  // The rule cannot produce a result from what it has seen.
  virtual void RaiseError() = 0;
  virtual std::shared_ptr<MatrixAST::CFunction> getFunction() = 0;
  virtual int getDebugLevel() = 0;
  virtual std::ostream &getDebugOut() = 0;
  virtual const CDataType &getDT(plain_ptr<MatrixAST::CExpression> e) = 0;
  virtual bool hasDT(plain_ptr<MatrixAST::CExpression> e) = 0;
  // Never of an undefined kind.
  virtual const MatrixAST::CSize &getSize(plain_ptr<MatrixAST::CExpression> e) = 0;
  // May be of kind Undef or weak Undef.
  virtual const MatrixAST::CSize &getSizeUndef(plain_ptr<MatrixAST::CExpression> e) = 0;
  virtual bool hasSize(plain_ptr<MatrixAST::CExpression> e) = 0;
  // -1 when unknown.
  virtual dim_t getNDim(plain_ptr<MatrixAST::CExpression> e) = 0;
  virtual const CValRange &getValRange(plain_ptr<MatrixAST::CExpression> e) = 0;
  virtual bool hasValRange(plain_ptr<MatrixAST::CExpression> e) = 0;
  // An independent copy of the expression that holds e's constant value.
  virtual exp_ptr getVal(plain_ptr<MatrixAST::CExpression> e, bool allowBottom);
  // The expression that holds e's constant value, shared.
  virtual exp_ptr getValRef(plain_ptr<MatrixAST::CExpression> e, bool allowBottom) = 0;
  virtual bool hasVal(plain_ptr<MatrixAST::CExpression> e, bool allowBottom) = 0;

  // The get-queries for a rule that can stop where it stands: null (false)
  // where the get-query would abandon the rule, and `Abandoned` is set. The
  // rule then returns at once, leaving what the abandon would have left;
  // the entry points and their callers end as they do for an abandon. The
  // in-place answers always answer. Cheaper than the exception, which is
  // the usual case while operands are still unknown.
  virtual const CDataType *tryDT(plain_ptr<MatrixAST::CExpression> e) { return &getDT(e); }
  virtual const MatrixAST::CSize *trySize(plain_ptr<MatrixAST::CExpression> e) {
    return &getSize(e);
  }
  virtual const MatrixAST::CSize *trySizeUndef(plain_ptr<MatrixAST::CExpression> e) {
    return &getSizeUndef(e);
  }
  virtual bool tryNDim(plain_ptr<MatrixAST::CExpression> e, dim_t &out) {
    out = getNDim(e);
    return true;
  }
  virtual const CValRange *tryValRange(plain_ptr<MatrixAST::CExpression> e) {
    return &getValRange(e);
  }
  virtual bool tryValRef(plain_ptr<MatrixAST::CExpression> e, bool allowBottom, exp_ptr &out) {
    out = getValRef(e, allowBottom);
    return true;
  }
  // A try-query could not answer: the result is abandoned.
  bool Abandoned = false;

  // The language of getFunction(), Language_Unknown without one.
  virtual MatrixAST::ELanguage getLang();
  // An expression for extent `dim` (zero-based) of e's size.
  exp_ptr getDimFormula(plain_ptr<MatrixAST::CExpression> e, dim_t dim);

protected:
  ~ICalcFormat() = default;
};

// The value range of `part`, the start, stop or step of range cv, as the
// range counts with it: Scilab converts each part to the range's integer
// type first, so uint8(5):-1:1 steps by 255 and is empty.
CValRange getColonPartRange(ICalcFormat &calc, MatrixAST::CColonVector *cv,
                            plain_ptr<MatrixAST::CExpression> part);

class ICalcSize : public virtual ICalcFormat {
public:
  // Take the size of a node whose format names a size pragma from the pragma.
  bool UseSizePragma = false;
  // 0 keeps a size expression as built; 1 and 2 constant-propagate it and
  // optimise it (bounded with 1).
  int SizeSimplify = 0;

  virtual MatrixAST::CSize &ref() = 0;
  // Makes the result a deep copy of the size of e.
  void copy(plain_ptr<MatrixAST::CExpression> e);
  // The same as a rule's last step: where copy would abandon the rule by
  // the exception, it returns with `Abandoned` set instead.
  void copyLast(plain_ptr<MatrixAST::CExpression> e);

protected:
  ~ICalcSize() = default;
};

class ICalcDataType : public virtual ICalcFormat {
public:
  virtual CDataType &ref() = 0;

protected:
  ~ICalcDataType() = default;
};

class ICalcValRange : public virtual ICalcFormat {
public:
  virtual CValRange &ref() = 0;

protected:
  ~ICalcValRange() = default;
};

class ICalcVal : public virtual ICalcFormat {
public:
  // 0 in place.
  int Mode = 0;
  virtual exp_ptr &ref() = 0;

protected:
  ~ICalcVal() = default;
};

// Answers from the formats stored in the tree; serves every phase after the
// propagation.
// Thrown by an in-place calculator's RaiseError while an SAbandonUndecided
// lives: the rule gives up, as the lattice's rules do.
class exception_undecided {};

// While one lives, an in-place rule that cannot decide abandons the
// computation instead of failing as a broken invariant. Outside the
// propagation formats are settled, so a rule that cannot decide is a fault;
// the re-run of an unsettled expression's rules before its diagnostic is the
// one place where formats may still be open.
class SAbandonUndecided {
public:
  SAbandonUndecided();
  ~SAbandonUndecided();
  SAbandonUndecided(const SAbandonUndecided &) = delete;
  SAbandonUndecided &operator=(const SAbandonUndecided &) = delete;

private:
  bool Outer;
};

class ICalcFormat_InPlace : public virtual ICalcFormat {
public:
  std::shared_ptr<MatrixAST::CFunction> Func;
  exp_ptr Target;
  int DebugLevel = 0;
  std::ostream &DebugOut;

  ICalcFormat_InPlace(std::shared_ptr<MatrixAST::CFunction> func, exp_ptr target, int debugLevel,
                      std::ostream &out);
  virtual ~ICalcFormat_InPlace() = default;

  bool isSCC() override { return false; }
  void SCCRecalcBottom() override {}
  // Only the lattice may leave a rule undecided.
  void RaiseError() override;
  std::shared_ptr<MatrixAST::CFunction> getFunction() override { return Func; }
  // Read from Func, without the copy that getFunction makes.
  MatrixAST::ELanguage getLang() override;
  int getDebugLevel() override { return DebugLevel; }
  std::ostream &getDebugOut() override { return DebugOut; }
  const CDataType &getDT(plain_ptr<MatrixAST::CExpression> e) override;
  bool hasDT(plain_ptr<MatrixAST::CExpression> e) override;
  const MatrixAST::CSize &getSize(plain_ptr<MatrixAST::CExpression> e) override;
  const MatrixAST::CSize &getSizeUndef(plain_ptr<MatrixAST::CExpression> e) override;
  bool hasSize(plain_ptr<MatrixAST::CExpression> e) override;
  dim_t getNDim(plain_ptr<MatrixAST::CExpression> e) override;
  const CValRange &getValRange(plain_ptr<MatrixAST::CExpression> e) override;
  bool hasValRange(plain_ptr<MatrixAST::CExpression> e) override;
  // A parameter stands for the argument it wraps.
  exp_ptr getValRef(plain_ptr<MatrixAST::CExpression> e, bool allowBottom) override;
  bool hasVal(plain_ptr<MatrixAST::CExpression>, bool) override { return true; }
};

// Writes into the target's own size.
class ICalcSize_InPlace : public ICalcFormat_InPlace, public ICalcSize {
public:
  ICalcSize_InPlace(std::shared_ptr<MatrixAST::CFunction> func, exp_ptr target, int debugLevel,
                    std::ostream &out);
  MatrixAST::CSize &ref() override;
};

// Writes into the target's own data type.
class ICalcDataType_InPlace : public ICalcFormat_InPlace, public ICalcDataType {
public:
  using ICalcFormat_InPlace::ICalcFormat_InPlace;
  CDataType &ref() override;
};

// Computes a data type without touching the target.
class ICalcDataType_InPlace_Copy : public ICalcFormat_InPlace, public ICalcDataType {
public:
  CDataType Result;
  using ICalcFormat_InPlace::ICalcFormat_InPlace;
  CDataType &ref() override { return Result; }
};

// Writes into the target's own value range.
class ICalcValRange_InPlace : public ICalcFormat_InPlace, public ICalcValRange {
public:
  using ICalcFormat_InPlace::ICalcFormat_InPlace;
  CValRange &ref() override;
};

// Its result is an expression of its own, empty at first.
class ICalcVal_InPlace : public ICalcFormat_InPlace, public ICalcVal {
public:
  exp_ptr Result;
  using ICalcFormat_InPlace::ICalcFormat_InPlace;
  exp_ptr &ref() override { return Result; }

  // A value is held and it differs from the node.
  bool isNew(std::shared_ptr<MatrixAST::CNode> &node);
  // Puts a copy of a new value in the node's place.
  bool apply(std::shared_ptr<MatrixAST::CNode> &node);
};

// Completes the formats of a subtree in place, operands before the
// expressions that use them and assigned-to positions last. With Recursive
// set a complete expression ends the descent.
class CVisitor_CalcFormat : public MatrixAST::CNodeModVisitor {
public:
  std::shared_ptr<MatrixAST::CFunction> Func;
  bool Recursive = false;

  // A format without size expression holds no expression to complete.
  explicit CVisitor_CalcFormat(std::shared_ptr<MatrixAST::CFunction> func, bool recursive = false)
      : Func(std::move(func)), Recursive(recursive) {
    SkipBareFormats = true;
  }
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *member) override;
};

// The node is assigned to: the shared l-value predicate and the assigned-to
// classes it does not name yet.
bool isLValueNode(plain_ptr<MatrixAST::CNode> n);

// The expression's value range when the calculator knows one, else the
// unbounded range.
CValRange knownValRange(ICalcFormat &calc, plain_ptr<MatrixAST::CExpression> e);

// Gives every node below `root` whose data type is still unknown the size
// type; a typed node ends the descent and must have the size type.
void CalcDataTypeRecursive_Unknown2Size(MatrixAST::CNode *root);

// Completes the format of one expression in place: only what is missing is
// computed, then the post-processing of sizes runs.
void CalcFormatInPlace(std::shared_ptr<MatrixAST::CExpression> e,
                       std::shared_ptr<MatrixAST::CFunction> function = nullptr);
// The same for e and, below it, every expression that is not complete yet;
// a complete e is left alone.
void CalcFormatInPlace_Recursive(std::shared_ptr<MatrixAST::CExpression> e,
                                 std::shared_ptr<MatrixAST::CFunction> function = nullptr);

} // namespace CalcFormat
