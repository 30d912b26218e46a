/*
 * Describes the data types of generated code: it builds them from class or C names, gives their
 * value ranges and sizes, merges two types into one, and writes them as C, class-name or compact
 * text. A type is a kind plus a few fields whose meaning depends on the kind; Bits, for example,
 * is a width, a struct id or the reason of a failed merge. Merging looks the pair of kinds up in a
 * table per mode and then works out the width. A global database holds the named special types and
 * the width of size_t, and the text functions build on formatShow.
 */
#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Types/DataType.h"

#include "CodeGen/Types/Token.h"

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Misc.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Types/StructInfo.h"
#include "CodeGen/Basic/OutLanguage.h"
#include "CodeGen/Types/StructInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>

// Shared by all types: set() compares against its Watched pointer, setSizeType() reads
// SizeTypeBits, and special types hold only an id into its maps.
CDataTypeDatabase g_DataTypeDatabase;

namespace {
// Compares addresses, not values: it stops only when the watched object itself is passed through
// set(), not when an equal type is made elsewhere.
void watchHook(const CDataType *dt) {
  if (dt == g_DataTypeDatabase.Watched)
    QTVError::BreakOnDebug();
}
} // namespace

// Bits and FracBits are stored in 16 bits, so a caller has to check a width that comes from
// outside first, as setClassName does with INT16_MAX.
CDataType &CDataType::set(uint32_t kind, int32_t bits, bool isUnsigned, bool isComplex,
                          int32_t fracBits) {
  Type = kind;
  Bits = int16_t(bits);
  Unsigned = isUnsigned;
  Complex = isComplex;
  FracBits = int16_t(fracBits);
  CLanguage = false;
  watchHook(this);
  return *this;
}

CDataType CDataType::makeDouble() { return CDataType().set(DataType_Float, 64, false, false, -1); }

CDataType &CDataType::setSizeType() {
  set(DataType_SizeT, g_DataTypeDatabase.SizeTypeBits, true, false, -1);
  // Has to follow set(), which clears CLanguage. The flag makes mergeDataType_NoRaise refuse to
  // mix a size type with a type that lacks it.
  CLanguage = true;
  return *this;
}

// Takes the class names of both source languages, such as "double" and "constant" for the 64-bit
// float. Note that "string" gives the char kind, not DataType_String. A name that matches nothing
// leaves the unknown kind rather than an error.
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
  // A width the bit count cannot hold would wrap to another one.
  if (std::sscanf(name.c_str(), "int%d", &n) == 1 && n > 0 && n <= INT16_MAX)
    return set(DataType_Int, n, false, false, -1);
  // The pattern "int%d" fails at the u, so "uint8" gets past the test above and becomes unsigned
  // with 8 bits here. "uint40000" is over INT16_MAX and ends up unknown.
  if (std::sscanf(name.c_str(), "uint%d", &n) == 1 && n > 0 && n <= INT16_MAX)
    return set(DataType_Int, n, true, false, -1);
  return set(DataType_Unknown, 0, false, false, -1);
}

// The type keeps only the database id, in Bits; name and size are looked up again through
// getSpecialType.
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
  // A width of 0 stands for the plain C int or unsigned, which formatShow prints without a number.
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
  // The type was reset to unknown at the start, so a failed parse does not leave the previous type
  // in place.
  return false;
}

// For a struct, Bits is the index into the structure table, or -1 for a struct of no particular
// id.
int32_t CDataType::getStructId() const {
  QTV_ASSERT(isStruct());
  return Bits;
}

int32_t CDataType::getFunctionHandleId() const {
  QTV_ASSERT(isFunctionHandle());
  return Bits;
}

int64_t CDataType::getMinValInt() const {
  switch (Type) {
  case DataType_Int:
  case DataType_Weak:
  case DataType_SizeT:
    if (Unsigned)
      return 0;
    // A plain int (0 bits) is given the 64-bit range here. The test also keeps the shift below
    // from reaching 64 bits, where the negation would overflow.
    if (Bits == 0 || Bits >= 64)
      return std::numeric_limits<int64_t>::min();
    return -(int64_t(1) << (Bits - 1));
  case DataType_Bool:
    return 0;
  case DataType_Char:
    return -128;
  default:
    QTV_ASSERT(false);
    return 0;
  }
}

// Returns an unsigned number because the maximum of an unsigned 64-bit type does not fit in
// int64_t.
uint64_t CDataType::getMaxValInt() const {
  switch (Type) {
  case DataType_Int:
  case DataType_Weak:
  case DataType_SizeT:
    if (Unsigned) {
      if (Bits == 0 || Bits >= 64)
        return std::numeric_limits<uint64_t>::max();
      // With 8 bits this is 256 - 1 = 255. A shift by 64 would be undefined, hence the separate
      // case above.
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
    QTV_ASSERT(false);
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
    QTV_ASSERT(false);
    return 0;
  case DataType_Fixed: {
    // Over 52 bits the range is reported as infinite, so fitInDataType then accepts every number
    // except NaN.
    if (Bits > 52)
      return max ? std::numeric_limits<double>::infinity()
                 : -std::numeric_limits<double>::infinity();
    const double m = max ? std::ldexp(1.0, Bits) - 1 : 0.0;
    const double s = Unsigned ? 0.0 : std::ldexp(1.0, Bits - 1);
    // m is the raw value with all bits set, s the offset of the sign. With 16 bits, signed, and
    // FracBits 8, the maximum is (65535 - 32768) / 256 = 127.99609375 and the minimum is -32768 /
    // 256 = -128.
    return std::ldexp(m - s, -FracBits);
  }
  default:
    QTV_ASSERT(false);
    return 0;
  }
}

// Tests the range only, both ends included: 0.5 fits in int8 although it is no integer. NaN fits
// nowhere, as both comparisons are false for it.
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
    // Rounds up to whole bytes: 12 bits give 11 / 8 + 1 = 2.
    return (Bits - 1) / 8 + 1;
  case DataType_Bool:
  case DataType_Char:
    return 1;
  case DataType_Fixed:
    // Fixed point takes whole 32-bit words: 16 bits give 4 bytes, 33 bits give 8.
    return ((Bits - 1) / 32 * 32 + 32) / 8;
  default:
    QTV_ASSERT(false);
    return 0;
  }
}

// The option matters only for the weak kind, which a user sees as double, a debug dump as weak_
// plus the integer name, and C code as the integer itself. formatC starts from this text, so a
// change here reaches the generated code.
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
      QTV_ASSERT(false);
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
    // The second template argument is the number of integer bits, not of fraction bits: signed 16
    // bits with FracBits 4 become ac_fixed<16,12,1>.
    s = "ac_fixed<" + std::to_string(Bits) + "," + std::to_string(Bits - FracBits) + "," +
        (Unsigned ? "0" : "1") + ">";
    break;
  default:
    QTV_ASSERT(false);
  }
  QTV_ASSERT(!s.empty());
  if (Complex) {
    // Complex names end in _t exactly once: double becomes complex_double_t, while int32_t, which
    // has it already, becomes complex_int32_t. Fixed point keeps its template text and gets only
    // the prefix.
    if (Type != DataType_Fixed && s.find("_t") == std::string::npos)
      s += "_t";
    s = "complex_" + s;
  }
  return s;
}

// The first registration of a name wins: a later call with the same name returns the old id and
// ignores its size.
uint64_t CDataTypeDatabase::insertSpecialType(const std::string &name, int32_t size) {
  auto it = SpecialTypeName.find(name);
  if (it != SpecialTypeName.end())
    return it->second->Id;
  auto rec = std::make_shared<SSpecialType>();
  // Taken before the record goes into the map, so ids start at 1. Both maps then share one record.
  rec->Id = SpecialTypeName.size() + 1;
  rec->Size = size;
  rec->Name = name;
  SpecialTypeName[name] = rec;
  SpecialTypeId[rec->Id] = rec;
  return rec->Id;
}

// The id must come from insertSpecialType. The reference points into the database's record and is
// no copy.
const CDataTypeDatabase::SSpecialType &CDataTypeDatabase::getSpecialType(uint64_t Id) const {
  QTV_ASSERT(this->SpecialTypeId.count(Id));
  return *SpecialTypeId.at(Id);
}

// Counts the failed merges that were thrown; raise() prints it for an internal failure.
int32_t exception_datatype::breakpoint = 0;

// Reason is the number that invalid() was given. 0 means that no merge rule exists, which is
// reported to the user at Pos; 1 means that C and non-C types were mixed, which is an internal
// error.
void exception_datatype::raise() {
  switch (Reason) {
  case 0:
    // A cell has no type to merge with: the cell is what is not supported
    // (struct('x', {1, 2}) gives its fields cells).
    if (DT1.Type == CDataType::DataType_Cell || DT2.Type == CDataType::DataType_Cell) {
      QTVError::Error.Raise(Pos, ErrorInfo_CellNotSupported);
      break;
    }
    QTVError::Error.Raise(Pos, ErrorInfo_IncompatibleDataType,
                          QTVError::SAttr()
                              .add("dt1", DT1.formatShow(CDataType::ShowOpt_User))
                              .add("dt2", DT2.formatShow(CDataType::ShowOpt_User)),
                          false);
    break;
  case 1:
    std::cerr << "breakpoint=" << breakpoint << std::endl;
    QTV_ASSERT(!"exception_datatype CLanguage");
  default:
    QTV_ASSERT(false);
  }
}

// ---- Merging ----

void DataTypeConvTableInsert(datatypeconvtable_t &map, uint32_t a, uint32_t b, uint32_t result) {
  // Stored in both orders, so a rule is written once and a lookup need not sort its operands.
  map[{a, b}] = result;
  map[{b, a}] = result;
}

namespace {

// One row of the merge tables: a pair of kinds and the result per mode; 0
// (the unknown kind, never a result) stands for "no rule".
struct SConvRow {
  uint32_t A, B;
  // Indexed by the numeric value of ETypeConv, so the columns have to keep the order of that enum.
  uint32_t Result[5];
};

using DT = CDataType;
const uint32_t kNone = DT::DataType_Unknown;
const uint32_t kStr = DT::DataType_String, kFlt = DT::DataType_Float, kInt = DT::DataType_Int,
               kBool = DT::DataType_Bool, kChar = DT::DataType_Char, kWeak = DT::DataType_Weak,
               kSize = DT::DataType_SizeT, kFix = DT::DataType_Fixed, kStruct = DT::DataType_Struct,
               kFH = DT::DataType_FunctionHandle;

// A pair missing here, such as string with int, cannot be merged in any mode. A pair may also lack
// a rule in one mode only: float with int gives int, float, int, float and, in the last column,
// nothing.
const SConvRow ConvRows[] = {
    {kStr, kStr, {kStr, kStr, kStr, kStr, kStr}},
    {kFlt, kFlt, {kFlt, kFlt, kFlt, kFlt, kFlt}},
    {kInt, kInt, {kInt, kInt, kInt, kInt, kInt}},
    {kBool, kBool, {kFlt, kFlt, kBool, kInt, kBool}},
    {kChar, kChar, {kChar, kChar, kChar, kChar, kChar}},
    {kChar, kFlt, {kFlt, kFlt, kChar, kFlt, kNone}},
    {kChar, kWeak, {kFlt, kFlt, kChar, kFlt, kNone}},
    {kWeak, kWeak, {kFlt, kFlt, kWeak, kFlt, kWeak}},
    {kFlt, kInt, {kInt, kFlt, kInt, kFlt, kNone}},
    {kFlt, kBool, {kFlt, kFlt, kFlt, kFlt, kNone}},
    {kWeak, kFlt, {kFlt, kFlt, kFlt, kFlt, kNone}},
    {kWeak, kInt, {kInt, kInt, kInt, kInt, kNone}},
    {kWeak, kBool, {kWeak, kWeak, kWeak, kWeak, kNone}},
    {kInt, kBool, {kInt, kInt, kInt, kInt, kNone}},
    {kSize, kSize, {kSize, kSize, kSize, kSize, kSize}},
    {kFix, kFix, {kFix, kFix, kFix, kFix, kFix}},
    {kFix, kFlt, {kFix, kFix, kFix, kFix, kNone}},
    {kFix, kWeak, {kFix, kFix, kFix, kFix, kNone}},
    {kFix, kInt, {kFix, kFix, kFix, kFix, kNone}},
    {kFix, kBool, {kFix, kFix, kFix, kFix, kNone}},
    {kStruct, kStruct, {kStruct, kStruct, kStruct, kStruct, kStruct}},
    {kFH, kFH, {kFH, kFH, kFH, kFH, kNone}},
};

// The reason travels in Bits, from where mergeDataType passes it to the exception.
CDataType invalid(int32_t reason) {
  return CDataType().set(CDataType::DataType_Invalid, reason, false, false, -1);
}

// An undefined type that gives way to whatever it is merged with. Only Bits == 1 marks it; the
// undefined type that mergeDataTypeMulti returns for an empty list has 0 and is not one.
bool isWeakUndef(const CDataType &dt) {
  return dt.Type == CDataType::DataType_Undef && dt.Bits == 1;
}

// Bits, Unsigned and FracBits of a merge result by its kind.
void setResultWidth(CDataType &r, const CDataType &dt1, const CDataType &dt2) {
  // r.Type must be set already, since it selects the case. Complex and CLanguage are left to the
  // caller.
  auto is = [](const CDataType &dt, uint32_t kind) { return dt.Type == kind; };
  switch (r.Type) {
  case CDataType::DataType_String:
  case CDataType::DataType_Bool:
    r.Bits = 0;
    r.Unsigned = false;
    r.FracBits = -1;
    return;
  case CDataType::DataType_Char:
    r.Bits = -1;
    r.Unsigned = false;
    r.FracBits = -1;
    return;
  case CDataType::DataType_Float: {
    int32_t bits = 0;
    // The narrower float wins, and operands of other kinds have no say: single with double gives
    // 32 bits. When neither is a float, as for bool with bool in some modes, the result is 64
    // bits.
    for (const CDataType *dt : {&dt1, &dt2}) {
      if (!is(*dt, CDataType::DataType_Float))
        continue;
      const int32_t b = std::min<int32_t>(dt->Bits, 64);
      bits = bits == 0 ? b : std::min(bits, b);
    }
    r.Bits = bits == 0 ? 64 : bits;
    r.Unsigned = false;
    r.FracBits = -1;
    return;
  }
  case CDataType::DataType_Int: {
    const bool int1 = is(dt1, CDataType::DataType_Int), int2 = is(dt2, CDataType::DataType_Int);
    if (int1 && int2) {
      // At equal width one unsigned operand is enough: int8 with uint8 gives uint8. At different
      // widths the wider type is taken with its own sign: int16 with uint8 gives int16. A plain
      // int counts as 0 bits and yields to any explicit width.
      if (dt1.Bits == dt2.Bits) {
        r.Bits = dt1.Bits;
        r.Unsigned = dt1.Unsigned || dt2.Unsigned;
        r.FracBits = -1;
      } else {
        const CDataType &w = dt1.Bits > dt2.Bits ? dt1 : dt2;
        r.Bits = w.Bits;
        r.Unsigned = w.Unsigned;
        r.FracBits = w.FracBits;
      }
    } else if (int1 || int2) {
      // The other operand, say a float or a bool, adds nothing: the integer keeps its width and
      // sign.
      const CDataType &w = int1 ? dt1 : dt2;
      r.Bits = w.Bits;
      r.Unsigned = w.Unsigned;
      r.FracBits = w.FracBits;
    } else {
      // Only bool with bool in C mode: the plain C int.
      QTV_ASSERT(is(dt1, CDataType::DataType_Bool) && is(dt2, CDataType::DataType_Bool) && "false");
      r.Bits = 0;
      r.Unsigned = false;
      r.FracBits = -1;
    }
    return;
  }
  case CDataType::DataType_Weak:
    r.Bits = std::max(dt1.Bits, dt2.Bits);
    // Unsigned only if both operands are, unlike the integer case, where one is enough.
    r.Unsigned = dt1.Unsigned && dt2.Unsigned;
    r.FracBits = -1;
    return;
  case CDataType::DataType_SizeT:
    // Size types merge only with themselves, and here they must agree in full, not just in kind.
    QTV_ASSERT(dt1 == dt2);
    r.Bits = dt1.Bits;
    r.Unsigned = dt1.Unsigned;
    r.FracBits = dt1.FracBits;
    return;
  case CDataType::DataType_Fixed: {
    const bool fix1 = is(dt1, CDataType::DataType_Fixed), fix2 = is(dt2, CDataType::DataType_Fixed);
    if (fix1 && fix2) {
      r.Bits = std::max(dt1.Bits, dt2.Bits);
      r.Unsigned = dt1.Unsigned || dt2.Unsigned;
      r.FracBits = std::max(dt1.FracBits, dt2.FracBits);
    } else {
      QTV_ASSERT((fix1 || fix2) && "false");
      // Fixed point with any other kind keeps the fixed-point format unchanged.
      const CDataType &f = fix1 ? dt1 : dt2;
      r.Bits = f.Bits;
      r.Unsigned = f.Unsigned;
      r.FracBits = f.FracBits;
    }
    return;
  }
  case CDataType::DataType_Struct:
  case CDataType::DataType_FunctionHandle: {
    if (r.Type == CDataType::DataType_Struct) {
      QTV_ASSERT(dt1.isStruct());
      QTV_ASSERT(dt2.isStruct());
    } else {
      QTV_ASSERT(dt1.isFunctionHandle());
      QTV_ASSERT(dt2.isFunctionHandle());
    }
    // Two different structs or handles still merge, into the kind without an id: -1, which
    // formatShow prints without a number.
    const bool same = dt1.Bits == dt2.Bits;
    r.Bits = same ? dt1.Bits : -1;
    r.Unsigned = same ? dt1.Unsigned : false;
    r.FracBits = same ? dt1.FracBits : -1;
    return;
  }
  default:
    QTV_ASSERT(!"Internal Error: Not supported data type");
  }
}

} // namespace

// Each mode's map is filled on its first request and kept. No mode is without rules, so an empty
// map means one not yet filled.
const datatypeconvtable_t &getDataTypeConvTable(CDataType::ETypeConv mode) {
  static datatypeconvtable_t Table[5];
  QTV_ASSERT(mode >= 0 && mode < 5);
  datatypeconvtable_t &map = Table[mode];
  if (map.empty()) {
    for (const SConvRow &row : ConvRows)
      if (row.Result[mode] != kNone)
        DataTypeConvTableInsert(map, row.A, row.B, row.Result[mode]);
  }
  return map;
}

namespace {

// The merge tables as flat arrays by kind pair, made from the maps once: a
// merge then costs one load instead of a tree search. 0 is no rule, as the
// unknown kind is never a result.
constexpr size_t Kinds = 16;
struct SFlatConvTables {
  uint8_t Result[5][Kinds][Kinds];
};

const SFlatConvTables &flatConvTables() {
  static const SFlatConvTables tables = [] {
    SFlatConvTables t{};
    for (int mode = 0; mode < 5; ++mode)
      for (const auto &[kinds, result] : getDataTypeConvTable(CDataType::ETypeConv(mode))) {
        // A rule for a kind numbered 16 or higher stops here instead of writing past the array;
        // Kinds has to grow with it. Operands of such kinds are tested for in
        // mergeDataType_NoRaise before the table is read.
        QTV_ASSERT(kinds.first < Kinds && kinds.second < Kinds && result != kNone && result < 256 &&
                   "a merge rule outside the flat table");
        t.Result[mode][kinds.first][kinds.second] = uint8_t(result);
      }
    return t;
  }();
  return tables;
}

} // namespace

// Never throws for types that do not go together: it returns the invalid kind with the reason in
// Bits, which callers have to test for. The checks run from operands that need no rule to those
// that do.
CDataType CDataType::mergeDataType_NoRaise(const CDataType &dt1, const CDataType &dt2,
                                           ETypeConv mode, bool allowUnknown) {
  // With allowUnknown the other operand decides; without it one such operand is enough to lose the
  // result.
  if (!dt1.isValid())
    return allowUnknown ? dt2 : CDataType();
  if (!dt2.isValid())
    return allowUnknown ? dt1 : CDataType();
  if (isWeakUndef(dt1))
    return dt2;
  if (isWeakUndef(dt2))
    return dt1;
  // Comes after the undefined types, which may therefore join a type of either sort. Past this
  // point both flags are equal, so testing dt1 is enough.
  if (dt1.CLanguage != dt2.CLanguage)
    return invalid(1);
  // C types know only the modes C and Same: Integer and Float turn into C, Union into Same.
  if (dt1.CLanguage) {
    if (mode == TypeConv_Integer || mode == TypeConv_Float)
      mode = TypeConv_C;
    else if (mode == TypeConv_Union)
      mode = TypeConv_Same;
  }
  QTV_ASSERT(mode >= 0 && mode < 5);
  const uint32_t kind =
      dt1.Type < Kinds && dt2.Type < Kinds ? flatConvTables().Result[mode][dt1.Type][dt2.Type] : 0;
  if (kind == kNone)
    return invalid(0);

  CDataType r;
  // setResultWidth selects its case by this kind, so it has to be set first.
  r.Type = kind;
  setResultWidth(r, dt1, dt2);
  r.CLanguage = dt1.CLanguage;
  r.Complex = dt1.Complex || dt2.Complex;
  return r;
}

// The throwing form: the caller gets a usable result or an exception that holds both operands and
// the reason.
CDataType CDataType::mergeDataType(const MatrixAST::CPos &pos, const CDataType &dt1,
                                   const CDataType &dt2, ETypeConv mode, bool allowUnknown) {
  CDataType r = mergeDataType_NoRaise(dt1, dt2, mode, allowUnknown);
  if (r.Type == DataType_Invalid) {
    ++exception_datatype::breakpoint;
    throw exception_datatype(pos, r.Bits, dt1, dt2);
  }
  return r;
}

CDataType CDataType::mergeDataTypeMulti(const MatrixAST::CPos &pos,
                                        const std::vector<CDataType> &list, ETypeConv mode,
                                        bool allowUnknown) {
  if (list.empty()) {
    // No elements means no evidence of a type: the C and Same modes say undefined, the others fall
    // back to double.
    if (mode == TypeConv_C || mode == TypeConv_Same)
      return CDataType().set(DataType_Undef, 0, false, false, -1);
    return CDataType().set(DataType_Float, 64, false, false, -1);
  }
  // Merges from left to right. A single element is returned as it is, without any check.
  CDataType acc = list.front();
  for (size_t i = 1; i < list.size(); ++i) {
    CDataType next = mergeDataType_NoRaise(acc, list[i], mode, allowUnknown);
    if (next.Type == DataType_Invalid) {
      ++exception_datatype::breakpoint;
      // Names the type merged so far, not the first element: for int8, bool and string under the C
      // mode the error is about int8 and string.
      throw exception_datatype(pos, next.Bits, acc, list[i]);
    }
    acc = next;
  }
  return acc;
}

// ---- Text forms ----

std::string CDataType::formatCompact() const {
  // Examples: uint8 is "u8", complex double "cd64", plain int "i", and signed fixed point of 16
  // bits with FracBits 8 "fix16f8". Int and weak give the same text, so it cannot tell them apart.
  const std::string c = Complex ? "c" : "";
  switch (Type) {
  case DataType_Unknown:
    return c + "<unknown>";
  case DataType_String:
    return c + "s";
  case DataType_Float:
    return c + (Bits == 32 ? std::string("s32") : "d" + std::to_string(Bits));
  case DataType_Int:
  case DataType_Weak:
    return c + (Unsigned ? "u" : "i") + (Bits == 0 ? "" : std::to_string(Bits));
  case DataType_SizeT:
    return c + (Unsigned ? "u" : "i") + "z";
  case DataType_Bool:
    return c + "b";
  case DataType_Char:
    return "h";
  case DataType_Fixed:
    return "fix" + std::string(Unsigned ? "u" : "") + std::to_string(Bits) + "f" +
           std::to_string(FracBits);
  default:
    QTV_ASSERT(false);
  }
}

namespace {

bool isIntLike(uint32_t kind) {
  return kind == CDataType::DataType_Int || kind == CDataType::DataType_Weak ||
         kind == CDataType::DataType_SizeT;
}

bool isOpenCL(const COutLanguage &lang) { return lang.Lang == 7; }

const COutLanguage &languageOf(const CCompileContext &ctx) { return *ctx.getOptions().OutLanguage; }

// The translation unit's structure table, when it has one.
CStructInfoTable *structsOf(const CCompileContext &ctx) { return ctx.getStructInfoTable(); }

bool endsWith(const std::string &s, const std::string &tail) {
  // The length test comes first because the unsigned subtraction would wrap for a string shorter
  // than the tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// n / 2^frac in decimal without loss: every such fraction ends after at
// most `frac` digits.
std::string exactDyadic(int64_t n, int32_t frac) {
  if (frac < 0 || frac > 64) // the double holds n * 2^-frac exactly
    return format_dbl_exact(std::ldexp((double)n, -frac));
  const bool negative = n < 0;
  // Negated in 128 bits, as the smallest int64_t has no positive counterpart in 64.
  const unsigned __int128 mag = negative ? (unsigned __int128)(-(__int128)n) : n;
  const unsigned __int128 denom = (unsigned __int128)1 << frac;
  unsigned __int128 whole = mag / denom, rest = mag % denom;
  std::string digits;
  // Runs at least once, so a fraction below 1 still gets its leading 0.
  do {
    digits.insert(digits.begin(), char('0' + (int)(whole % 10)));
    whole /= 10;
  } while (whole);
  std::string s = (negative ? "-" : "") + digits;
  if (rest) {
    s += ".";
    // rest < 2^frac <= 2^64, so rest * 10 fits.
    while (rest) {
      // Long division, one digit a turn. For n = -5 and frac = 2 the whole part is 1 and the rest
      // 1; 10 / 4 gives 2 with rest 2, 20 / 4 gives 5 with rest 0, and the text is "-1.25".
      rest *= 10;
      s += char('0' + (int)(rest / denom));
      rest %= denom;
    }
  }
  return s;
}

// OpenCL C's limits.h names its limits after the C types, not the widths.
std::string openCLLimit(int32_t bits, bool isUnsigned, const std::string &M) {
  // For 16 unsigned bits and MAX the result is USHRT_MAX. The unsigned minimum is not asked for
  // here, as formatMinMaxVal has already answered "0".
  const char *base = nullptr;
  switch (bits) {
  case 8:
    base = isUnsigned ? "UCHAR_" : "SCHAR_";
    break;
  case 16:
    base = isUnsigned ? "USHRT_" : "SHRT_";
    break;
  case 32:
    base = isUnsigned ? "UINT_" : "INT_";
    break;
  case 64:
    base = isUnsigned ? "ULONG_" : "LONG_";
    break;
  default:
    QTV_ASSERT(false);
  }
  return base + M;
}

} // namespace

std::string CDataType::formatC(const CCompileContext &ctx) const {
  return formatC(languageOf(ctx), structsOf(ctx));
}

std::string CDataType::formatC(const COutLanguage &lang, CStructInfoTable *structs) const {
  std::string s = formatShow(ShowOpt_C);
  if (Type == DataType_Struct && Bits >= 0) {
    // Only a struct with an id needs the table; one with -1 keeps the bare text of formatShow.
    QTV_ASSERT(structs && "CTranslationUnit::StructInfo");
    s = "struct " + structs->StructInfo[Bits].TypeName;
  }
  if (isOpenCL(lang)) {
    if (!isIntLike(Type))
      return s;
    // A kernel argument has the bytes of the host's type, and the host's
    // size_t is 64 bits wide.
    if (Type == DataType_SizeT)
      return "ulong";
    const char *base = nullptr;
    // Only these four widths have an OpenCL name here, so a plain int of 0 bits ends in the
    // assertion.
    switch (Bits) {
    case 8:
      base = "char";
      break;
    case 16:
      base = "short";
      break;
    case 32:
      base = "int";
      break;
    case 64:
      base = "long";
      break;
    default:
      QTV_ASSERT(false);
    }
    return std::string(Unsigned ? "u" : "") + base;
  }

  // The prefix selects the generated code's own type names: where it applies, double becomes
  // ZQV_double_t and int32_t becomes ZQV_int32_t. Integers also need it when the language has no
  // stdint.h, and bool when it has no bool type.
  bool prefix = false;
  switch (Type) {
  case DataType_Float:
  case DataType_Char:
  case DataType_Fixed:
    prefix = lang.useZQVTypes();
    break;
  case DataType_Int:
  case DataType_Weak:
  case DataType_SizeT:
    prefix = lang.useZQVTypes() || !lang.hasStdIntH();
    break;
  case DataType_Bool:
    prefix = lang.useZQVTypes() || !lang.hasBool();
    break;
  default:
    break;
  }
  // A template name such as ac_fixed<16,8,1> stays as it is: a prefix or a
  // suffix would make it no C++ type.
  if (prefix && s.find('<') == std::string::npos) {
    s = "ZQV_" + s;
    if (!endsWith(s, "_t"))
      s += "_t";
  }
  return s;
}

std::string CDataType::formatEnum(const CCompileContext &ctx) const {
  std::string word;
  switch (Type) {
  case DataType_Struct:
    word = "struct";
    break;
  case DataType_FunctionHandle:
    word = "funchandle";
    break;
  case DataType_Float:
    word = "float";
    break;
  case DataType_Int:
  case DataType_Weak:
    word = "int";
    break;
  case DataType_Bool:
    word = "bool";
    break;
  case DataType_Char:
    word = "char";
    break;
  case DataType_Fixed:
    word = "ac_fixed(" + std::to_string(FracBits) + ")";
    break;
  default:
    QTV_ASSERT(false);
  }
  // sizeof of a complex type covers both parts, so half of it is the width of one. For uint8 the
  // text is matrix_type_int | matrix_type_make_width(sizeof(uint8_t)) | matrix_type_unsigned, with
  // the type name as formatC writes it.
  std::string s = "matrix_type_" + word + " | matrix_type_make_width(sizeof(" + formatC(ctx) + ")" +
                  (Complex ? "/2" : "") + ")";
  if (Complex)
    s += " | matrix_type_complex";
  if (Unsigned)
    s += " | matrix_type_unsigned";
  return s;
}

std::string CDataType::formatMinMaxVal(const CCompileContext &ctx, bool max) const {
  const std::string M = max ? "MAX" : "MIN";
  switch (Type) {
  case DataType_Float:
    if (Bits != 64 && Bits != 32) {
      QTV_ASSERT(false);
    }
    // The lowest float is minus the maximum; DBL_MIN in C is the smallest positive normal number.
    return std::string(max ? "" : "-") + (Bits == 64 ? "DBL_MAX" : "FLT_MAX");
  case DataType_Int:
  case DataType_Weak:
    if (Unsigned && !max)
      return "0";
    // The plain C int has no width: its limits come from limits.h.
    if (Bits == 0)
      return std::string(Unsigned ? "U" : "") + "INT_" + M;
    if (isOpenCL(languageOf(ctx)))
      return openCLLimit(Bits, Unsigned, M);
    // Gives for example UINT16_MAX, or ZQV_UINT16_MAX for a language without stdint.h.
    return std::string(languageOf(ctx).hasStdIntH() ? "" : "ZQV_") + (Unsigned ? "U" : "") + "INT" +
           std::to_string(Bits) + "_" + M;
  case DataType_SizeT:
    if (!max)
      return "0";
    // OpenCL C has no SIZE_MAX: the limit of ulong, its name there.
    return isOpenCL(languageOf(ctx)) ? openCLLimit(64, true, M) : "SIZE_MAX";
  case DataType_Bool:
    return max ? "1" : "0";
  case DataType_Char:
    return "CHAR_" + M;
  case DataType_Fixed: {
    // Wide formats leave the limit to the ac_fixed class instead of writing out a number.
    if (Bits > 32)
      return formatC(ctx) + "().set_val<AC_VAL_" + M + ">()";
    QTV_ASSERT(Bits > 0);
    // Exact: the value in integers, divided by 2^FracBits without rounding.
    const int64_t m = max ? (int64_t(1) << Bits) - 1 : 0;
    // Signed 8 bits with FracBits 4: the maximum is 255 - 128 = 127, and 127 / 16 is written as
    // (ac_fixed<8,4,1>)(7.9375).
    const int64_t sign = Unsigned ? 0 : int64_t(1) << (Bits - 1);
    return "(" + formatC(ctx) + ")(" + exactDyadic(m - sign, FracBits) + ")";
  }
  default:
    QTV_ASSERT(false);
  }
}

// Gives names that setClassName reads back for the common kinds, in the wording of the language:
// double, logical and char are constant, boolean and string in Scilab. A weak integer is called
// double, as formatShow also tells the user. Size types have no class name and end in the
// assertion.
std::string CDataType::formatClassName(MatrixAST::ELanguage Lang) const {
  QTV_ASSERT(Lang != MatrixAST::Language_Unknown);
  const bool scilab = Lang == MatrixAST::Language_Scilab;
  switch (Type) {
  case DataType_Struct:
    return scilab ? "st" : "struct";
  case DataType_FunctionHandle:
    return "function_handle";
  case DataType_Special:
    return g_DataTypeDatabase.getSpecialType((uint64_t)Bits).Name;
  case DataType_Weak:
    return scilab ? "constant" : "double";
  case DataType_Float:
    if (Bits == 64)
      return scilab ? "constant" : "double";
    if (Bits == 32)
      return "single";
    QTV_ASSERT(false);
  case DataType_Int:
    return std::string(Unsigned ? "uint" : "int") + std::to_string(Bits);
  case DataType_Bool:
    return scilab ? "boolean" : "logical";
  case DataType_Char:
    return scilab ? "string" : "char";
  case DataType_Fixed:
    return "embedded.fi";
  default:
    QTV_ASSERT(false);
  }
}

std::string CDataType::formatClassNameComplex(MatrixAST::ELanguage Lang) const {
  return (Complex ? "complex " : "") + formatClassName(Lang);
}

// Casts from this type to target. The value is put into the new token group, in brackets, so an
// expression of several terms is converted as a whole.
std::shared_ptr<SOutToken> CDataType::formatTypeCast(CCompileContext &ctx, const CDataType &target,
                                                     std::shared_ptr<SOutToken> value) const {
  auto group = makeToken(MatrixAST::CPos());
  if (Type == DataType_Fixed && target.Type != DataType_Fixed) {
    // Fixed point leaves through the conversion functions of the fixed-point header.
    std::string name;
    // Single and double targets both go through ac_to_double, and integer targets are told apart
    // by sign only, not by width. Fixed to fixed does not come here but takes the ordinary cast
    // below.
    if (target.Type == DataType_Float)
      name = "ac_to_double";
    else if (target.Type == DataType_Int || target.Type == DataType_Weak ||
             target.Type == DataType_SizeT)
      name = target.Unsigned ? "ac_to_uint" : "ac_to_int";
    else
      QTV_ASSERT(false);
    return group << makeToken(name, Function) << "(" << value << ")";
  }
  group << "(" << makeToken(target.formatC(ctx), Keyword) << ")"
        << "(";
  if (Type == DataType_Fixed)
    value = BuildToken::eliminateRoundBracket(ctx, value, "(", BuildToken::Enclosed, true);
  return group << value << ")";
}
