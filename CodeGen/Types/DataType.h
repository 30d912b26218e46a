// The element type of every value of the intermediate representation, the
// process-wide data-type registry and the limits of the numeric kinds.
#pragma once

#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/MatrixAST_Pos.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCompileContext;
class COutLanguage;
class CStructInfoTable;
struct SOutToken;

class CDataType {
public:
  enum EDataType : uint32_t {
    DataType_Unknown = 0,
    DataType_Invalid = 1,
    DataType_Undef = 2,
    DataType_Void = 3,
    DataType_Struct = 4,
    DataType_Cell = 5,
    DataType_FunctionHandle = 6,
    DataType_Special = 7,
    DataType_String = 8,
    DataType_Float = 9,
    DataType_Int = 10,
    DataType_Weak = 11,
    DataType_SizeT = 12,
    DataType_Bool = 13,
    DataType_Char = 14,
    DataType_Fixed = 15,
  };

  // How formatShow writes a weak integer.
  enum EShowOpt { ShowOpt_User = 0, ShowOpt_Debug = 1, ShowOpt_C = 2 };

  // Which kind-combination table a merge uses.
  enum ETypeConv {
    TypeConv_Integer = 0, // arithmetic: integer wins over floating point
    TypeConv_Float = 1,   // arithmetic: floating point wins over integer
    TypeConv_Union = 2,   // alternatives: bool, char and weak survive
    TypeConv_C = 3,       // C arithmetic conversions
    TypeConv_Same = 4,    // identical kinds only
  };

  // One byte: the kinds fit, and the flags after it fill the word.
  uint8_t Type = DataType_Unknown;
  bool CLanguage = false;
  bool Complex = false;
  bool Unsigned = false;
  // Widths in 16 bits: with them the type is eight bytes, and every format
  // holds two.
  int16_t Bits = 0;
  int16_t FracBits = -1;

  CDataType() = default;
  CDataType(const CDataType &o) = default;
  CDataType &operator=(const CDataType &o);

  CDataType &set(uint32_t kind, int32_t bits, bool isUnsigned, bool isComplex, int32_t fracBits);
  CDataType &setSizeType();
  // The double type of MATLAB's plain numbers.
  static CDataType makeDouble();
  CDataType &setClassName(const std::string &name);
  CDataType &setSpecial(const std::string &name, int32_t size);
  bool parseC(const std::string &name);

  bool operator==(const CDataType &o) const {
    return Type == o.Type && CLanguage == o.CLanguage && Complex == o.Complex &&
           Unsigned == o.Unsigned && Bits == o.Bits && FracBits == o.FracBits;
  }
  bool operator!=(const CDataType &o) const { return !(*this == o); }
  bool equalNoCLang(const CDataType &o) const {
    return Type == o.Type && Complex == o.Complex && Unsigned == o.Unsigned && Bits == o.Bits &&
           FracBits == o.FracBits;
  }

  uint32_t getType() const { return Type; }
  bool isValid() const { return Type > DataType_Invalid; }
  // A class name may spell any integer width; C has only 8, 16, 32 and 64
  // bits. Every other kind has its C type.
  bool hasCWidth() const {
    return Type != DataType_Int || Bits == 8 || Bits == 16 || Bits == 32 || Bits == 64;
  }
  bool isDefined() const { return Type > DataType_Undef; }
  bool isCLanguage() const { return CLanguage; }
  bool isStruct() const { return Type == DataType_Struct; }
  bool isFunctionHandle() const { return Type == DataType_FunctionHandle; }
  bool isVoid() const { return Type == DataType_Void; }
  bool isCell() const { return Type == DataType_Cell; }
  bool isComplex() const { return Complex; }
  int32_t getStructId() const;
  int32_t getFunctionHandleId() const;

  int64_t getMinValInt() const;
  uint64_t getMaxValInt() const;
  double getMinMaxVal(bool max) const;
  bool fitInDataType(double x) const;
  int64_t getMemConsumption() const;

  // The type that holds both; kind DataType_Invalid when there is none,
  // with Bits 0 (no rule) or 1 (the C-language flags differ).
  static CDataType mergeDataType_NoRaise(const CDataType &dt1, const CDataType &dt2, ETypeConv mode,
                                         bool allowUnknown);
  // As above; no common type throws exception_datatype.
  static CDataType mergeDataType(const MatrixAST::CPos &pos, const CDataType &dt1,
                                 const CDataType &dt2, ETypeConv mode, bool allowUnknown);
  // Left to right; an empty list is double, or undefined in modes C and Same.
  static CDataType mergeDataTypeMulti(const MatrixAST::CPos &pos,
                                      const std::vector<CDataType> &list, ETypeConv mode,
                                      bool allowUnknown);

  // Readable name for diagnostics and dumps (e.g. "int32_t", "double").
  std::string formatShow(EShowOpt opt) const;
  // Short code inside generated helper names (i32, cd64, uz, fix16f8).
  std::string formatCompact() const;
  // C type name in the dialect of the context's options.
  std::string formatC(const CCompileContext &ctx) const;
  // The same for a given dialect; structures are named from `structs`.
  std::string formatC(const COutLanguage &lang, CStructInfoTable *structs) const;
  // Output tokens converting the C expression `value` of this type to `target`.
  std::shared_ptr<SOutToken> formatTypeCast(CCompileContext &ctx, const CDataType &target,
                                            std::shared_ptr<SOutToken> value) const;
  // The run-time library's description of the type (matrix_type_...).
  std::string formatEnum(const CCompileContext &ctx) const;
  // C text of the smallest (max false) or largest value.
  std::string formatMinMaxVal(const CCompileContext &ctx, bool max) const;
  // MATLAB or Scilab class name ("double", "constant", "uint8").
  std::string formatClassName(MatrixAST::ELanguage Lang) const;
  std::string formatClassNameComplex(MatrixAST::ELanguage Lang) const;
};

// The merge table of a mode, kind pair to result kind; filled on first use.
using datatypeconvtable_t = std::map<std::pair<uint32_t, uint32_t>, uint32_t>;
const datatypeconvtable_t &getDataTypeConvTable(CDataType::ETypeConv mode);
// Enters (a, b) and (b, a).
void DataTypeConvTableInsert(datatypeconvtable_t &map, uint32_t a, uint32_t b, uint32_t result);

class CDataTypeDatabase {
public:
  struct SSpecialType {
    uint64_t Id = 0;
    int32_t Size = 0;
    std::string Name;
  };

  int32_t SizeTypeBits = 32;
  CDataType *Watched = nullptr;
  std::map<std::string, std::shared_ptr<SSpecialType>> SpecialTypeName;
  std::map<uint64_t, std::shared_ptr<SSpecialType>> SpecialTypeId;

  uint64_t insertSpecialType(const std::string &name, int32_t size);
  const SSpecialType &getSpecialType(uint64_t id) const;
};

extern CDataTypeDatabase g_DataTypeDatabase;

// Inline: data types are assigned in every rule and pass, and the watch of
// one object is a compare.
inline CDataType &CDataType::operator=(const CDataType &o) {
  Type = o.Type;
  CLanguage = o.CLanguage;
  Complex = o.Complex;
  Unsigned = o.Unsigned;
  Bits = o.Bits;
  FracBits = o.FracBits;
  if (__builtin_expect(this == g_DataTypeDatabase.Watched, 0))
    QTVError::BreakOnDebug();
  return *this;
}

// Two data types without a common type. Raised, a reason 0 is the user
// error E00001; reason 1 (C-language flags differ) is an internal error.
class exception_datatype : public exception_qtv {
public:
  MatrixAST::CPos Pos;
  int32_t Reason = 0;
  CDataType DT1;
  CDataType DT2;

  // Counts the throws; the thrower increments it just before throwing.
  static int32_t breakpoint;

  exception_datatype(const MatrixAST::CPos &pos, int32_t reason, const CDataType &dt1,
                     const CDataType &dt2)
      : Pos(pos), Reason(reason), DT1(dt1), DT2(dt2) {}
  const char *what() const noexcept override { return "exception_datatype"; }
  void raise() override;
};
