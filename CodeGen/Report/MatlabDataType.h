// The type of one port of a function that MATLAB Coder generated, or of the
// parameter it stands for, as far as the two are compared on import.
#pragma once

#include "CodeGen/IR/Size.h"
#include "CodeGen/Types/DataType.h"

#include <string>
#include <vector>

class CQBAnyVar;

struct SMatlabDataType {
  CDataType DataType;
  CSizeConstVec Dims;
  bool VarSize = false;
  // The C type identifiers of the type objects, outermost first.
  std::vector<std::string> Identifiers;

  SMatlabDataType();

  // From one type object of a code description. An unknown type name ends
  // the program with status 1 after the type's dump on standard error.
  static SMatlabDataType createFromMatlab(const CQBAnyVar &type);
  // The C implementation of a port ("Implementation"): its "Type", or the
  // type of the first of its "Elements", which make it variable-size.
  static SMatlabDataType createFromImplementation(const CQBAnyVar &implementation);

  // "double 1x3", "complex single", "int32 4 (varsize)".
  std::string format() const;

  // Trailing extents of 1 say nothing for a fixed-size array: 1x1 is a
  // scalar, 3x1 reads 3.
  void dropTrailingOnes();

  bool operator==(const SMatlabDataType &o) const;
  bool operator!=(const SMatlabDataType &o) const { return !(*this == o); }
};
