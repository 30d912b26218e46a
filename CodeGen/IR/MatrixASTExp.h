// Constants, ranges, undefined values and operator nodes.
#pragma once

#include "CodeGen/IR/MatrixAST_Format.h"

namespace MatrixOperators {
class IOp;
}

namespace MatrixAST {

class CConstantReal : public CTermExpression {
public:
  explicit CConstantReal(use_make_node t) : CTermExpression(t) {}
  virtual double getDouble() const = 0;
};

class CConstantDouble : public TNode<CConstantDouble, CConstantReal> {
public:
  double Value = 0;
  explicit CConstantDouble(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, double value);
  double getDouble() const override { return Value; }
  std::string getInfo() const override;
};

class CConstantInt : public TNode<CConstantInt, CConstantReal> {
public:
  int64_t Value = 0;
  explicit CConstantInt(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, int64_t value);
  double getDouble() const override { return double(Value); }
  std::string getInfo() const override;
};

std::shared_ptr<CExpression> make_const(const CPos &pos, double value);
std::shared_ptr<CExpression> make_const(const CPos &pos, double value, const CDataType &dt);

// Start:Step:Stop; the step may be absent.
class CColonVector : public TNode<CColonVector, CExpression> {
public:
  node_shared_ptr<CExpression> Start;
  node_shared_ptr<CExpression> Step;
  node_shared_ptr<CExpression> Stop;

  explicit CColonVector(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> start,
                 std::shared_ptr<CExpression> step, std::shared_ptr<CExpression> stop);

  template <class V> void members(V &v) {
    v(Start, "Start");
    v(Step, "Step", Member_Optional);
    v(Stop, "Stop");
  }
};

class CUndefValue : public TNode<CUndefValue, CTermExpression> {
public:
  enum EType : int32_t {
    Type_Weak = 0,
    Type_Undef = 1,
    Type_MissingParam = 2,
  };

  EType Type = Type_Undef;
  int64_t Index = -1;

  explicit CUndefValue(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, EType type = Type_Undef, int64_t index = -1);

  bool isWeak() const { return Type != Type_Undef; }
  std::string getInfo() const override;
};

// Every operation that is not a user call; the operator object decides
// what the operation means.
class COperator : public TNode<COperator, CExpression> {
public:
  std::string Name;
  node_vector_shared_ptr<CExpression> Child;
  std::shared_ptr<MatrixOperators::IOp> Op;
  node_vector_shared_ptr<CExpression> OpParam;

  explicit COperator(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<MatrixOperators::IOp> op,
                 const std::vector<std::shared_ptr<CExpression>> &operands);
  void construct(const CPos &pos, std::shared_ptr<MatrixOperators::IOp> op,
                 std::shared_ptr<CExpression> a, std::shared_ptr<CExpression> b = nullptr,
                 std::shared_ptr<CExpression> c = nullptr);

  void SetOp(std::shared_ptr<MatrixOperators::IOp> op);

  template <class V> void members(V &v) {
    v(Child, "Child");
    v(OpParam, "OpParam");
  }
  std::string getInfo() const override;
  void post_clone(CNode *source, SCloneInfo &info) override;
};

// Structural equality of two expression trees (class, values, variables).
bool is_equal(const CNode *a, const CNode *b);

} // namespace MatrixAST
