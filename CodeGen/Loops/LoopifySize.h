// Sizes of matrix expressions as scalar size_t expressions, and the
// conversions between per-dimension subscripts and column-major linear
// positions that the loop nests need. The loop visitor derives from
// CLoopifySize and supplies its context through the protected hooks.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/Ops/Op.h"

namespace MatrixAST {
class CExpression;
class CVariable;
class CVariableRef;

// A size_t constant without a position.
std::shared_ptr<CExpression> make_constsize(int64_t n);
// The leading non-null arguments.
std::vector<std::shared_ptr<CExpression>> make_expvector(std::shared_ptr<CExpression> a,
                                                         std::shared_ptr<CExpression> b = nullptr,
                                                         std::shared_ptr<CExpression> c = nullptr,
                                                         std::shared_ptr<CExpression> d = nullptr);
} // namespace MatrixAST

// Orders size variables by node id, so lookups run in creation order.
struct SLoopifyVarLess {
  bool operator()(const std::shared_ptr<MatrixAST::CVariable> &a,
                  const std::shared_ptr<MatrixAST::CVariable> &b) const;
};

class CLoopifySize : public MatrixOperators::IOp::ILoopifyCallback {
public:
  using exp_ptr = std::shared_ptr<MatrixAST::CExpression>;
  using exp_list = std::vector<exp_ptr>;
  // "size" variable -> the size expression assigned to it.
  using size_var_map = std::map<std::shared_ptr<MatrixAST::CVariable>, exp_ptr, SLoopifyVarLess>;

  // Size of e in dim, read from an equal "size" variable when one exists.
  exp_ptr LoopifySize(exp_ptr e, dim_t dim) override;
  // Size of e in dim, lowered to scalar code, not shared.
  exp_ptr LoopifySizeNoSizeVar(exp_ptr e, dim_t dim);
  // The raw size rules.
  exp_ptr LoopifySizeIntern(exp_ptr e, dim_t dim);

  // Zero-based subscripts of the zero-based linear index `sub` in e's shape.
  exp_list Subscription2Index(exp_ptr sub, exp_ptr e) override;
  // Zero-based column-major linear index of `idx` in e's shape.
  exp_ptr Index2Subscription(const exp_list &idx, exp_ptr e) override;

  static exp_list Subscription2Index(exp_ptr sub, const exp_list &size);
  static exp_ptr Index2Subscription(const exp_list &idx, const exp_list &size);

  // Entry `dim` (-1: the whole vector) of the "size" element of the variable
  // behind e, as a use (UseDef_Use) or an assignment target (UseDef_Def).
  static exp_ptr createSizeVref(exp_ptr e, MatrixAST::EUseDef useDef, int dim);
  // As createSizeVref, through the struct field accesses that hold ref.
  static exp_ptr createSizeVref2(std::shared_ptr<MatrixAST::CVariableRef> ref,
                                 MatrixAST::EUseDef useDef, int dim);
  // A one-based subscript made zero-based; non-integer subscripts become
  // size_t first.
  static exp_ptr castAccess(exp_ptr e);

protected:
  ~CLoopifySize() = default;

  // The context's size-variable table and its "building a size" flag.
  virtual size_var_map &getSizeVars() = 0;
  virtual bool &getInSize() = 0;
  // Runs f with the whole visitor context saved around it.
  virtual void preserveContext(const std::function<void()> &f) = 0;
  // Lowers a size expression in place as one scalar value: index {0, 0},
  // InSize false (the caller has saved the context).
  virtual void loopifyScalar(exp_ptr &e) = 0;
};

// Finds an all-range interval below a node (formats are not entered).
class CVisitor_HasAllInterval : public MatrixAST::CNodeVisitor {
public:
  bool Found = false;
  void visit(MatrixAST::CNode *node, const char *memberName) override;
};
