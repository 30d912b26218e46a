// The structure table of a translation unit: per structure id the C type
// name and the output file that declares the type. The translation unit
// holds it as a base, so the data-type text forms reach it without the
// node classes.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CStructInfoTable {
public:
  struct SStructInfo {
    std::string TypeName;   // empty until the variables pass names it
    std::string OutputFile; // "<default>" is the main output file
  };

  std::map<int32_t, SStructInfo> StructInfo;

  // Polymorphic, so that the holder is found by a cross cast.
  virtual ~CStructInfoTable() = default;
};
