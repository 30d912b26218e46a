#include "CodeGen/Types/DataType.h"

#include "CodeGen/Driver/Error.h"
#include "CodeGen/Driver/ErrorInfo.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>

CDataTypeDatabase g_DataTypeDatabase;

namespace {
void watchHook(const CDataType *dt) {
  if (dt == g_DataTypeDatabase.Watched)
    QTVError::BreakOnDebug();
}
} // namespace

CDataType &CDataType::operator=(const CDataType &o) {
  Type = o.Type;
  CLanguage = o.CLanguage;
  Complex = o.Complex;
  Unsigned = o.Unsigned;
  Bits = o.Bits;
  FracBits = o.FracBits;
  watchHook(this);
  return *this;
}

CDataType &CDataType::set(uint32_t kind, int32_t bits, bool isUnsigned, bool isComplex,
                          int32_t fracBits) {
  Type = kind;
  Bits = bits;
  Unsigned = isUnsigned;
  Complex = isComplex;
  FracBits = fracBits;
  CLanguage = false;
  watchHook(this);
  return *this;
}

CDataType &CDataType::setSizeType() {
  set(DataType_SizeT, g_DataTypeDatabase.SizeTypeBits, true, false, -1);
  CLanguage = true;
  return *this;
}

CDataType &CDataType::setClassName(const std::string &name) {
  int n = 0;
  if (name == "single")
    return set(DataType_Float, 32, false, false, -1);
  if (name == "double" || name == "constant")
    return set(DataType_Float, 64, false, false, -1);
  if (name == "logical" || name == "boolean")
    return set(DataType_Bool, 0, false, false, -1);
  if (name == "string" || name == "char")
    return set(DataType_Char, -1, false, false, -1);
  if (name == "struct" || name == "st")
    return set(DataType_Struct, -1, false, false, -1);
  if (std::sscanf(name.c_str(), "int%d", &n) == 1)
    return set(DataType_Int, n, false, false, -1);
  if (std::sscanf(name.c_str(), "uint%d", &n) == 1)
    return set(DataType_Int, n, true, false, -1);
  return set(DataType_Unknown, 0, false, false, -1);
}

CDataType &CDataType::setSpecial(const std::string &name, int32_t size) {
  uint64_t id = g_DataTypeDatabase.insertSpecialType(name, size);
  return set(DataType_Special, (int32_t)id, false, false, -1);
}

bool CDataType::parseC(const std::string &name) {
  set(DataType_Unknown, 0, false, false, -1);
  struct SName {
    const char *Name;
    int32_t Bits;
    bool Unsigned;
  };
  static const SName names[] = {
      {"int", 0, false},    {"unsigned", 0, true}, {"int8", 8, false},   {"uint8", 8, true},
      {"int16", 16, false}, {"uint16", 16, true},  {"int32", 32, false}, {"uint32", 32, true},
      {"int64", 64, false}, {"uint64", 64, true},
  };
  if (name == "size_t") {
    setSizeType();
    return true;
  }
  for (const SName &n : names) {
    if (name == n.Name) {
      set(DataType_Int, n.Bits, n.Unsigned, false, -1);
      return true;
    }
  }
  return false;
}

int32_t CDataType::getStructId() const {
  assert(isStruct());
  return Bits;
}

int32_t CDataType::getFunctionHandleId() const {
  assert(isFunctionHandle());
  return Bits;
}

int64_t CDataType::getMinValInt() const {
  switch (Type) {
  case DataType_Int:
  case DataType_Weak:
  case DataType_SizeT:
    if (Unsigned)
      return 0;
    if (Bits == 0 || Bits >= 64)
      return std::numeric_limits<int64_t>::min();
    return -(int64_t(1) << (Bits - 1));
  case DataType_Bool:
    return 0;
  case DataType_Char:
    return -128;
  default:
    assert(false);
    return 0;
  }
}

uint64_t CDataType::getMaxValInt() const {
  switch (Type) {
  case DataType_Int:
  case DataType_Weak:
  case DataType_SizeT:
    if (Unsigned) {
      if (Bits == 0 || Bits >= 64)
        return std::numeric_limits<uint64_t>::max();
      return (uint64_t(1) << Bits) - 1;
    }
    if (Bits == 0 || Bits >= 64)
      return (uint64_t)std::numeric_limits<int64_t>::max();
    return (uint64_t(1) << (Bits - 1)) - 1;
  case DataType_Bool:
    return 1;
  case DataType_Char:
    return 127;
  default:
    assert(false);
    return 0;
  }
}

double CDataType::getMinMaxVal(bool max) const {
  switch (Type) {
  case DataType_Int:
  case DataType_Weak:
  case DataType_SizeT:
  case DataType_Bool:
  case DataType_Char:
    return max ? (double)getMaxValInt() : (double)getMinValInt();
  case DataType_Float:
    if (Bits == 32)
      return max ? 3.4028234663852886e38 : -3.4028234663852886e38;
    if (Bits == 64)
      return max ? 1.7976931348623157e308 : -1.7976931348623157e308;
    assert(false);
    return 0;
  case DataType_Fixed: {
    if (Bits > 52)
      return max ? std::numeric_limits<double>::infinity()
                 : -std::numeric_limits<double>::infinity();
    const double m = max ? std::ldexp(1.0, Bits) - 1 : 0.0;
    const double s = Unsigned ? 0.0 : std::ldexp(1.0, Bits - 1);
    return std::ldexp(m - s, -FracBits);
  }
  default:
    assert(false);
    return 0;
  }
}

bool CDataType::fitInDataType(double x) const {
  return getMinMaxVal(false) <= x && x <= getMinMaxVal(true);
}

int64_t CDataType::getMemConsumption() const {
  switch (Type) {
  case DataType_FunctionHandle:
    return 4;
  case DataType_Special:
    return g_DataTypeDatabase.getSpecialType((uint64_t)Bits).Size;
  case DataType_Float:
    return Bits / 8;
  case DataType_Int:
  case DataType_Weak:
  case DataType_SizeT:
    return (Bits - 1) / 8 + 1;
  case DataType_Bool:
  case DataType_Char:
    return 1;
  case DataType_Fixed:
    return ((Bits - 1) / 32 * 32 + 32) / 8;
  default:
    assert(false);
    return 0;
  }
}

std::string CDataType::formatShow(EShowOpt opt) const {
  auto intForm = [this]() -> std::string {
    if (Bits == 0)
      return Unsigned ? "unsigned" : "int";
    return std::string(Unsigned ? "u" : "") + "int" + std::to_string(Bits) + "_t";
  };
  std::string s;
  switch (Type) {
  case DataType_Unknown:
    s = "<unknown>";
    break;
  case DataType_Undef:
    s = "<undef>";
    break;
  case DataType_Void:
    s = "void";
    break;
  case DataType_Struct:
    s = "struct";
    if (Bits != -1)
      s += std::to_string(Bits);
    break;
  case DataType_Cell:
    s = "cell";
    break;
  case DataType_FunctionHandle:
    s = "ZQV_funchandle_t";
    if (Bits != -1)
      s += std::to_string(Bits);
    break;
  case DataType_Special:
    s = g_DataTypeDatabase.getSpecialType((uint64_t)Bits).Name;
    break;
  case DataType_String:
    s = "string";
    break;
  case DataType_Float:
    if (Bits == 64)
      s = "double";
    else if (Bits == 32)
      s = "float";
    else
      assert(false);
    break;
  case DataType_Int:
    s = intForm();
    break;
  case DataType_Weak:
    if (opt == ShowOpt_User)
      s = "double";
    else if (opt == ShowOpt_Debug)
      s = "weak_" + intForm();
    else
      s = intForm();
    break;
  case DataType_SizeT:
    s = "size_t";
    break;
  case DataType_Bool:
    s = "bool";
    break;
  case DataType_Char:
    s = "char";
    break;
  case DataType_Fixed:
    s = "ac_fixed<" + std::to_string(Bits) + "," + std::to_string(Bits - FracBits) + "," +
        (Unsigned ? "0" : "1") + ">";
    break;
  default:
    assert(false);
  }
  assert(!s.empty());
  if (Complex) {
    if (Type != DataType_Fixed && s.find("_t") == std::string::npos)
      s += "_t";
    s = "complex_" + s;
  }
  return s;
}

uint64_t CDataTypeDatabase::insertSpecialType(const std::string &name, int32_t size) {
  auto it = SpecialTypeName.find(name);
  if (it != SpecialTypeName.end())
    return it->second->Id;
  auto rec = std::make_shared<SSpecialType>();
  rec->Id = SpecialTypeName.size() + 1;
  rec->Size = size;
  rec->Name = name;
  SpecialTypeName[name] = rec;
  SpecialTypeId[rec->Id] = rec;
  return rec->Id;
}

const CDataTypeDatabase::SSpecialType &CDataTypeDatabase::getSpecialType(uint64_t Id) const {
  assert(this->SpecialTypeId.count(Id));
  return *SpecialTypeId.at(Id);
}

int32_t exception_datatype::breakpoint = 0;

void exception_datatype::raise() {
  switch (Reason) {
  case 0:
    QTVError::Error.Raise(Pos, ErrorInfo_IncompatibleDataType,
                          QTVError::SAttr()
                              .add("dt1", DT1.formatShow(CDataType::ShowOpt_User))
                              .add("dt2", DT2.formatShow(CDataType::ShowOpt_User)),
                          false);
    break;
  case 1:
    std::cerr << "breakpoint=" << breakpoint << std::endl;
    assert(!"exception_datatype CLanguage");
    std::abort();
  default:
    assert(false);
    std::abort();
  }
}
