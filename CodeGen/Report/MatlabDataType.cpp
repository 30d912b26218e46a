/*
 * Turns the type objects of a code description, held as variant trees, into a data type, extents
 * and a variable-size flag that can be compared and printed. One recursive function descends
 * through BaseType to the element type, and the levels above add extents or complexity on the way
 * back. The entry for port implementations picks the type object to read and hands it to that
 * function. Comparison is plain equality, so a caller for whom 3x1 and 3 are the same has to drop
 * trailing ones first.
 */
#include "CodeGen/Report/MatlabDataType.h"

#include "qblib2/Types/QBAnyVar.h"

#include <cstdlib>
#include <iostream>

namespace {

const CQBAnyVar &member(const CQBAnyVar &v, const char *key) {
  static const CQBAnyVar undef;
  // A value that is no hash, or lacks the key, yields one shared undefined value, so lookups can
  // be nested without checks in between.
  if (v.getType() != CQBAnyVar::eHash || !v.exists(TPLCSTR<char>(key)))
    return undef;
  return v(TPLCSTR<char>(key));
}

// A missing member reads as the empty text.
std::string text(const CQBAnyVar &v) {
  if (v.getType() == CQBAnyVar::eUndef)
    return std::string();
  TQBString<char> s = v.getStringA();
  return std::string(s.data(), s.size());
}

bool startsWith(const std::string &s, const std::string &prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

[[noreturn]] void invalidType(const std::string &name, const CQBAnyVar &t) {
  std::cerr << "Error: Invalid Matlab type " << name << std::endl;
  TQBString<char> dump = t.dumpA(CQBAnyVar());
  std::cerr << std::string(dump.data(), dump.size()) << std::endl;
  std::exit(1);
}

} // namespace

SMatlabDataType::SMatlabDataType() { DataType.FracBits = -1; }

SMatlabDataType SMatlabDataType::createFromMatlab(const CQBAnyVar &t) {
  const std::string name = text(member(t, "Name"));
  const std::string identifier = text(member(t, "Identifier"));
  if (t.getType() == CQBAnyVar::eHash && t.exists(TPLCSTR<char>("BaseType"))) {
    // The base is read first, so extents of inner levels stand before those of outer ones;
    // inserting the identifier at the front keeps the outermost first.
    SMatlabDataType r = createFromMatlab(member(t, "BaseType"));
    r.Identifiers.insert(r.Identifiers.begin(), identifier);
    // A level without a name contributes only its identifier; its Dimensions are not read.
    if (name.empty())
      return r;
    if (t.exists(TPLCSTR<char>("Dimensions"))) {
      const CQBAnyVar &dims = member(t, "Dimensions");
      if (dims.getType() == CQBAnyVar::eInt32 || dims.getType() == CQBAnyVar::eInt64)
        r.Dims.push_back(dims.getInt64());
      else if (dims.getType() == CQBAnyVar::eVector)
        for (size_t i = 0; i < dims.getCount(); ++i)
          r.Dims.push_back(dims[i].getInt64());
    } else if (startsWith(name, "complex_")) {
      r.DataType.Complex = true;
    }
    return r;
  }

  SMatlabDataType r;
  r.Identifiers = {identifier};
  std::string typeName = name;
  // Only the words are cut: "unsigned int" becomes "int" and is then found in the list of integer
  // names.
  if (startsWith(typeName, "unsigned "))
    typeName.erase(0, 9);
  if (startsWith(typeName, "signed "))
    typeName.erase(0, 7);
  const int width = member(t, "WordLength").getInt32();
  const bool isSigned = t.exists(TPLCSTR<char>("SignednessBool"))
                            ? member(t, "SignednessBool").getBool()
                            : member(t, "Signedness").getBool();
  static const char *const ints[] = {"short",  "int",   "long long", "int8",  "uint8", "int16",
                                     "uint16", "int32", "uint32",    "int64", "uint64"};
  if (typeName == "double" || typeName == "single" || typeName == "float") {
    r.DataType.set(CDataType::DataType_Float, width, false, false, -1);
  } else if (typeName == "char") {
    r.DataType.set(CDataType::DataType_Char, -1, false, false, -1);
  } else {
    bool isInt = false;
    for (const char *n : ints)
      isInt = isInt || typeName == n;
    if (!isInt)
      invalidType(typeName, t);
    // The signedness comes from the type object, not from the name.
    r.DataType.set(CDataType::DataType_Int, width, !isSigned, false, -1);
  }
  return r;
}

SMatlabDataType SMatlabDataType::createFromImplementation(const CQBAnyVar &impl) {
  const CQBAnyVar &elements = member(impl, "Elements");
  if (elements.getType() == CQBAnyVar::eUndef)
    return createFromMatlab(member(impl, "Type"));
  static const CQBAnyVar undef;
  const bool listed = elements.getType() == CQBAnyVar::eVector && elements.getCount() > 0;
  SMatlabDataType r = createFromMatlab(member(listed ? elements[0] : undef, "Type"));
  r.VarSize = true;
  return r;
}

std::string SMatlabDataType::format() const {
  std::string s = DataType.formatClassNameComplex(MatrixAST::Language_Matlab);
  if (!Dims.empty())
    s += " " + Dims.format("x");
  if (VarSize)
    s += " (varsize)";
  return s;
}

void SMatlabDataType::dropTrailingOnes() {
  // 1x1 ends up empty and 3x1 becomes 3, but 1x3 stays because its last extent is not 1.
  while (!Dims.empty() && Dims.back() == 1)
    Dims.pop_back();
}

bool SMatlabDataType::operator==(const SMatlabDataType &o) const {
  // Identifiers take no part: they name C types and do not decide whether two ports agree.
  return DataType == o.DataType && Dims == o.Dims && VarSize == o.VarSize;
}
