// The base class that gives every operation of the operator interface
// (CodeGen/IR/OpInterface.h) its default, and the factory helper of the
// operator classes.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "CodeGen/Basic/NodeAllocator.h"
#include "CodeGen/IR/OpInterface.h"

namespace MatrixAST {
class COperator;
} // namespace MatrixAST

namespace MatrixOperators {

class COp;

// Which of the two complexity operations a class overrides, found at compile
// time: a class that inherits both from COp still names COp's members.
template <class T> constexpr unsigned complexityOverloads() {
  using fn_t = unsigned (COp::*)(MatrixAST::COperator *);
  unsigned f = 0;
  if constexpr (!std::is_same_v<decltype(&T::LoopifyExpComplexity), fn_t>)
    f |= 1;
  if constexpr (!std::is_same_v<decltype(&T::LoopifyExpComplexityOp), fn_t>)
    f |= 2;
  return f;
}

// The test behind the completeness check of Init, spelt as the check reads.
#define CHECK_OVERLOAD(obj, Base, Fn) ((obj)->isOverloaded(#Fn))

// Base of every operator class: supplies the defaults.
class COp : public IOp {
public:
  enum EOpType : int32_t {
    OpType_TypeCastLike = 0,
    OpType_1 = 1,
    OpType_2 = 2,
    OpType_3 = 3,
    // Exempt from the completeness check of Init.
    OpType_NoComplexity = 4,
  };

  CInternedText OpName;
  EOpType Kind;
  // Bit 0: LoopifyExpComplexity is overridden, bit 1: LoopifyExpComplexityOp;
  // written by make_op from complexityOverloads.
  unsigned Overloads = 0;

  explicit COp(EOpType kind) : Kind(kind) {}

  void Init(MatrixAST::COperator *node) override;
  using IOp::CalcDataType;
  CDataType CalcDataType(MatrixAST::COperator *node, CalcFormat::ICalcDataType &calc) override;
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void Loopify(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, exp_list &indices,
               std::shared_ptr<MatrixAST::CFunction> f, ILoopifyCallback &callback) override;
  exp_ptr LoopifySize(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, dim_t dim,
                      ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexity(MatrixAST::COperator *node) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  std::shared_ptr<SOutToken> COutput(CCompileContext &ctx, MatrixAST::COperator *node,
                                     std::vector<std::shared_ptr<SOutToken>> &operands) override;
  const CInternedText &Name() const override { return OpName; }

  // 23: replaces operand `index` by its element expression for the indices.
  virtual void LoopifyChild(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, size_t index,
                            exp_list &indices, ILoopifyCallback &callback);

  // Answers CHECK_OVERLOAD for "COp::LoopifyExpComplexity" and
  // "COp::LoopifyExpComplexityOp".
  bool isOverloaded(const char *fn) const;

  // ---- Operand tests ----
  // A real constant node.
  template <class P> static bool is_const(const P &operand) { return isConstReal(&*operand); }
  // A real constant, or an alternative range of two real constants.
  template <class P> static bool is_constalternative(const P &operand) {
    return isConstAlternative(&*operand);
  }
  // The value of a real constant operand.
  template <class P> static double get_value(const P &operand) { return constValue(&*operand); }
  template <class T, class P> static bool is(const P &operand) {
    return dynamic_cast<const T *>(&*operand) != nullptr;
  }

private:
  static bool isConstReal(const MatrixAST::CExpression *e);
  static bool isConstAlternative(const MatrixAST::CExpression *e);
  static double constValue(const MatrixAST::CExpression *e);
};

// The operand types of a type rule or a writing of an operator node: every
// such node asks for a list, and a fresh vector each was a heap block each.
// The outermost list of a thread is one kept from list to list; a nested
// rule takes a vector of its own.
class CKeptTypes {
public:
  CKeptTypes();
  ~CKeptTypes();
  CKeptTypes(const CKeptTypes &) = delete;
  CKeptTypes &operator=(const CKeptTypes &) = delete;

private:
  std::vector<CDataType> Own;

public:
  // Empty when taken; the kept one keeps its room.
  std::vector<CDataType> &List;
};

// Creates an operator object and records which complexity operations its
// class overrides; every factory makes its objects through it.
template <class T, class... A> std::shared_ptr<T> make_op(A &&...args) {
  // From the node pool: an operator node and its operator object are made
  // and dropped together.
  auto op = std::allocate_shared<T>(MatrixAST::SNodeAllocator<T>(), std::forward<A>(args)...);
  op->Overloads = complexityOverloads<T>();
  return op;
}

} // namespace MatrixOperators
