// Nodes that exist only in the C form of a program: the counting loop over a
// scalar index and small C expressions (cast, type name, sizeof, prefix).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "CodeGen/IR/MatrixAST_BasicBlock.h"

namespace MatrixAST {

class CFunction;
class CVariable;

// for (var = begin; var < end; var += increment) body
// A negative constant increment counts down while var > end. Each loop part
// is the single expression of a kept basic block.
class CCRangeLoop : public TNode<CCRangeLoop, CLoopStatement> {
public:
  node_shared_ptr<CBasicBlock> VarDefBlk;
  node_shared_ptr<CBasicBlock> BeginBlk;
  node_shared_ptr<CBasicBlock> EndBlk;
  node_shared_ptr<CBasicBlock> IncrementBlk;

  explicit CCRangeLoop(use_make_node t) : TNode(t) {}
  // A null increment counts by the size constant 1.
  void construct(const CPos &pos, std::shared_ptr<CVariable> var,
                 std::shared_ptr<CExpression> begin, std::shared_ptr<CExpression> end,
                 std::shared_ptr<CExpression> increment);

  template <class V> void members(V &v) {
    v(VarDefBlk, "VarDefBlk");
    v(BeginBlk, "BeginBlk");
    v(EndBlk, "EndBlk");
    v(IncrementBlk, "IncrementBlk");
  }

  void setVar(std::shared_ptr<CVariable> var);
  // Empty once the variable is gone.
  std::shared_ptr<CVariable> getVar() const;
  std::shared_ptr<CBlock> getBody() const;
  std::shared_ptr<CExpression> getVarDef() const;
  std::shared_ptr<CExpression> getBegin() const;
  std::shared_ptr<CExpression> getEnd() const;
  std::shared_ptr<CExpression> getIncrement() const;
  void setBegin(std::shared_ptr<CExpression> e);
  void setEnd(std::shared_ptr<CExpression> e);
  void setIncrement(std::shared_ptr<CExpression> e);

  bool isOneIncrement() const;
  std::optional<int> getConstIncrement() const;
  // end - begin, a new expression.
  std::shared_ptr<CExpression> getRange() const;
  // The number of iterations as a new expression; never negative.
  std::shared_ptr<CExpression> getIterationCount() const;
  // None with a break, or when the value does not fold to an int.
  std::optional<int> getConstRange();
  // None when unknown, for an increment of 0 and beyond the int range.
  std::optional<int> getConstIterationCount();

  // Gives the loop variable the range the header implies and spreads it
  // through the variable's uses.
  void propagateRange(std::shared_ptr<CFunction> func);
  // The statement that takes the loop's place, or null when the loop stays.
  std::shared_ptr<CStatement> eliminateDeadCode();

private:
  std::optional<int64_t> getConstRange64();
  // +1, -1, or 0 when the increment's sign is not known.
  int getIncrementSign() const;
};

// (type) exp, the type being the node's own format; bPtr casts to a pointer.
class CCCast : public TNode<CCCast, CExpression> {
public:
  node_shared_ptr<CExpression> Exp;
  bool bPtr = false;

  explicit CCCast(use_make_node t) : TNode(t) {}
  // The format is taken as it is, not copied.
  void construct(std::shared_ptr<CExpression> exp, std::shared_ptr<CFormat> format, bool bPtr);

  template <class V> void members(V &v) { v(Exp, ""); }
};

// The C type name of its format.
class CCType : public TNode<CCType, CTermExpression> {
public:
  explicit CCType(use_make_node t) : TNode(t) {}
  void construct(std::shared_ptr<CFormat> format);
};

// sizeof(exp): the operand is no child of the node; the result is a size.
class CCSizeOf : public TNode<CCSizeOf, CExpression> {
public:
  std::shared_ptr<CExpression> Exp;

  explicit CCSizeOf(use_make_node t) : TNode(t) {}
  void construct(std::shared_ptr<CExpression> exp);
};

// A fixed text written right before the operand, e.g. "(void*)&".
class CCExpPrefix : public TNode<CCExpPrefix, CExpression> {
public:
  std::string Prefix;
  node_shared_ptr<CExpression> Exp;

  explicit CCExpPrefix(use_make_node t) : TNode(t) {}
  void construct(std::string prefix, std::shared_ptr<CExpression> exp);

  template <class V> void members(V &v) { v(Exp, ""); }
};

// Recomputes the value range of exp and of its expression ancestors while it
// keeps changing.
void recalcValRange(std::shared_ptr<CFunction> func, std::shared_ptr<CExpression> exp);

} // namespace MatrixAST
