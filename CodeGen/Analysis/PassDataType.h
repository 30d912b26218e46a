// Data-type passes after the propagation: cast removal, the default data
// type, recomputation after loop generation and the conversion to C types.
#pragma once

#include <memory>

#include "CodeGen/Analysis/PassDataType_InsertCast.h"
#include "CodeGen/Analysis/PassDataType_IntConversion.h"
#include "CodeGen/IR/Pass.h"
#include "CodeGen/Types/DataType.h"

namespace MatrixAST {
class CExpression;
class COperator;
} // namespace MatrixAST

// Data-type pass: recomputes the data types bottom-up.
class CPassDataType : public CPass {
public:
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;
  // One expression of a function whose type is not known yet.
  void startExp(std::shared_ptr<MatrixAST::CFunction> func,
                std::shared_ptr<MatrixAST::CExpression> exp);
};

// Removes casts that change nothing.
class CPassDataType_RemoveCast : public CPassFunc {
public:
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
};

// C data-type conversion.
class CPassDataType_CConversion : public CPass {
public:
  explicit CPassDataType_CConversion(CCompileContext &ctx);
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;
};

// Default data type: double precision becomes the given type.
class CPassDefaultDataType : public CPass {
public:
  explicit CPassDefaultDataType(CDataType dt);
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;

private:
  CDataType m_DataType;
};

// Bottom-up data-type inference.
class CVisitor_DataType : public MatrixAST::CNodeModVisitor {
public:
  std::shared_ptr<MatrixAST::CFunction> Function;
  // Expressions whose type is known are skipped with their subtree.
  bool SingleExp = false;
  bool Debug = false;

  // A format has no type of its own to compute: one without size
  // expression is not even visited. Types are computed in place: no node
  // is replaced.
  CVisitor_DataType() {
    SkipBareFormats = true;
    LeavesVisitedSlots = true;
  }

  void visit(std::shared_ptr<MatrixAST::CNode> &slot, const char *member) override;
  // Recomputes the expression's data type; with Debug a changed type is
  // traced on standard error.
  void calcDataType(const std::shared_ptr<MatrixAST::CExpression> &e);
};

// Removes the casts that change no value and no type that matters.
class CVisitor_DataType_RemoveCast : public MatrixAST::CNodeModVisitor {
public:
  std::shared_ptr<MatrixAST::CFunction> Function;

  // Casts are operators: a format without size expression holds none.
  CVisitor_DataType_RemoveCast() { SkipBareFormats = true; }

  void visit(std::shared_ptr<MatrixAST::CNode> &slot, const char *member) override;
  // The cast must stay.
  bool keepCast(const std::shared_ptr<MatrixAST::COperator> &cast);
};

// Replaces double precision by a default data type.
class CVisitor_DefaultDataType : public MatrixAST::CNodeModVisitor {
public:
  // Far more rounds than any program needs: reaching it means the types
  // oscillate.
  int MaxRounds = 1000;

  CDataType DataType;
  std::shared_ptr<MatrixAST::CFunction> Function;

  explicit CVisitor_DefaultDataType(const CDataType &dt) : DataType(dt) {}
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  void visit(std::shared_ptr<MatrixAST::CNode> &slot, const char *member) override;

  // A new cast of e to the default type with t's C and complex flags.
  std::shared_ptr<MatrixAST::CExpression> AddTypeCast(std::shared_ptr<MatrixAST::CExpression> e,
                                                      const CDataType &t);
  std::shared_ptr<MatrixAST::CExpression> AddTypeCast(std::shared_ptr<MatrixAST::CExpression> e);
  // True when the expression's data type changed.
  bool recalcDataType(const std::shared_ptr<MatrixAST::CExpression> &e);

private:
  // The default type with the C and complex flags of dt.
  CDataType replaced(const CDataType &dt) const;
};

// Turns every data type into a C data type.
class CVisitor_DataType_CConversion : public MatrixAST::CNodeModVisitor {
public:
  // Only expressions and variables convert: a format without size
  // expression is not visited.
  CVisitor_DataType_CConversion() { SkipBareFormats = true; }
  void visit(std::shared_ptr<MatrixAST::CNode> &slot, const char *member) override;
};
