// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"
#include "CodeGen/Types/DataType.h"

// Data-type pass.
class CPassDataType : public CPass {
public:
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;
};

// Removes casts.
class CPassDataType_RemoveCast : public CPassFunc {
public:
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
};

// Inserts casts.
class CPassDataType_InsertCast : public CPassFunc {
public:
  using CPassFunc::start;
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
};

// Integer conversion.
class CPassDataType_IntConversion : public CPass {
public:
  explicit CPassDataType_IntConversion(CCompileContext &ctx);
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;
};

// C data-type conversion.
class CPassDataType_CConversion : public CPass {
public:
  explicit CPassDataType_CConversion(CCompileContext &ctx);
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;
};

// Default data type.
class CPassDefaultDataType : public CPass {
public:
  explicit CPassDefaultDataType(CDataType dt);
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;
};
