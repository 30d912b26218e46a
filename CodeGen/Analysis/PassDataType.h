// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"
#include "CodeGen/Types/DataType.h"

// Data-type pass.
class CPassDataType : public CPassFunc {
public:
  using CPassFunc::start;
};

// Removes casts.
class CPassDataType_RemoveCast : public CPassFunc {
public:
  using CPassFunc::start;
};

// Inserts casts.
class CPassDataType_InsertCast : public CPassFunc {
public:
  using CPassFunc::start;
};

// Integer conversion.
class CPassDataType_IntConversion : public CPassFunc {
public:
  explicit CPassDataType_IntConversion(CCompileContext &ctx);
  using CPassFunc::start;
};

// C data-type conversion.
class CPassDataType_CConversion : public CPassFunc {
public:
  explicit CPassDataType_CConversion(CCompileContext &ctx);
  using CPassFunc::start;
};

// Default data type.
class CPassDefaultDataType : public CPassFunc {
public:
  explicit CPassDefaultDataType(CDataType dt);
  using CPassFunc::start;
};
