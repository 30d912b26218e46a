// Semantic value of the MATLAB grammar: one machine word, a pointer to a
// value owned by the stack entry, released by the rule that consumes it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace MatrixAST {
class CExpression;
class CStatement;
class CBlock;
} // namespace MatrixAST

using MatlabExpPtr = std::shared_ptr<MatrixAST::CExpression>;
using MatlabExpList = std::vector<MatlabExpPtr>;
using MatlabStmtPtr = std::shared_ptr<MatrixAST::CStatement>;
using MatlabBlockPtr = std::shared_ptr<MatrixAST::CBlock>;

// Value boxes of one kind, kept once their value is taken for the next value
// made: the grammar makes and takes a box for every expression it reduces and
// the scanner one for every name and number, each a heap block otherwise. A
// box is an object of its own, so `delete` on one stays right.
template <class T> class TValueBoxes {
  std::vector<std::unique_ptr<T>> Free;

public:
  // A box to fill: whatever a taken value left in it is overwritten.
  T *box() {
    if (Free.empty())
      return new T();
    T *p = Free.back().release();
    Free.pop_back();
    return p;
  }
  T *make(T v) {
    T *p = box();
    *p = std::move(v);
    return p;
  }
  T take(T *p) {
    // Left as the move leaves it: every next use of the box overwrites it.
    T v = std::move(*p);
    // The stack holds few values at once; a bound keeps an odd file from
    // keeping many.
    if (Free.size() < 1024)
      Free.emplace_back(p);
    else
      delete p;
    return v;
  }
};

union UMatlabValue {
  std::string *Text;
  MatlabExpPtr *Exp;
  MatlabExpList *List;
  MatlabStmtPtr *Stmt; // null pointer: no statement
  MatlabBlockPtr *Block;
  bool Flag;
};
