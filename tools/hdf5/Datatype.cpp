/*
 * Turns array elements into text for MATLAB source and holds the table that ties a type's MATLAB
 * name, Scilab class, HDF5 memory type, text function, size and stream code together. The text
 * functions take an untyped pointer and are stored in the rows, so code holding only raw bytes and
 * a row can print a value. The lookups scan from the top and return a pointer into the table, or
 * null, which callers must test.
 */
#include "tools/hdf5/Datatype.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Copies the bytes instead of casting the pointer, since an element inside a byte buffer need not
// be aligned for T.
template <typename T> T load(const void *element) {
  T v;
  std::memcpy(&v, element, sizeof v);
  return v;
}

std::string shortest(double v) {
  if (std::isnan(v))
    return "NaN";
  if (std::isinf(v))
    return v < 0 ? "-Inf" : "Inf";
  char buf[64];
  // Without a precision argument to_chars gives the shortest text that parses back to the same
  // double, such as 0.1. It writes no terminator, so the string ends at r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// 2^53: above it a double no longer holds every integer.
constexpr std::uint64_t kExactLimit = std::uint64_t(1) << 53;

} // namespace

template <> std::string matlab_to_string<double>(const void *element) {
  return shortest(load<double>(element));
}

template <> std::string matlab_to_string<float>(const void *element) {
  // MATLAB parses the text as double and the wrapper rounds it to single:
  // the shortest float text is used when that gives the same float back.
  float f = load<float>(element);
  if (!std::isfinite(f))
    return shortest(f);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  std::string text(buf, r.ptr);
  // Going through double rounds twice, so the result is compared with f. When it differs, the
  // fallback prints f widened to double, which narrows back to f exactly.
  if (float(std::strtod(text.c_str(), nullptr)) == f)
    return text;
  return shortest(double(f));
}

// to_string promotes to int, so the byte 65 gives "65" and not a letter. The char and logical rows
// use this function too.
template <> std::string matlab_to_string<std::int8_t>(const void *e) {
  return std::to_string(load<std::int8_t>(e));
}
template <> std::string matlab_to_string<std::uint8_t>(const void *e) {
  return std::to_string(load<std::uint8_t>(e));
}
template <> std::string matlab_to_string<std::int16_t>(const void *e) {
  return std::to_string(load<std::int16_t>(e));
}
template <> std::string matlab_to_string<std::uint16_t>(const void *e) {
  return std::to_string(load<std::uint16_t>(e));
}
template <> std::string matlab_to_string<std::int32_t>(const void *e) {
  return std::to_string(load<std::int32_t>(e));
}
template <> std::string matlab_to_string<std::uint32_t>(const void *e) {
  return std::to_string(load<std::uint32_t>(e));
}

template <> std::string matlab_to_string<std::int64_t>(const void *e) {
  std::int64_t v = load<std::int64_t>(e);
  // Negates in unsigned arithmetic, as the smallest int64 has no positive counterpart and -v would
  // overflow.
  std::uint64_t mag = v < 0 ? 0 - std::uint64_t(v) : std::uint64_t(v);
  if (mag <= kExactLimit)
    return std::to_string(v);
  // high * 2^32 + low, all in int64 arithmetic (high is floor(v / 2^32)).
  std::int64_t high = v >> 32;
  // For -9007199254740993 high is -2097153 and low is 4294967295; the product lies below v and
  // adding low brings it back up exactly.
  std::uint64_t low = std::uint64_t(v) & 0xFFFFFFFFu;
  return "int64(" + std::to_string(high) + ")*int64(4294967296)+int64(" + std::to_string(low) + ")";
}

template <> std::string matlab_to_string<std::uint64_t>(const void *e) {
  std::uint64_t v = load<std::uint64_t>(e);
  if (v <= kExactLimit)
    return std::to_string(v);
  // 2^53 + 1 becomes high 2097152 and low 1.
  return "uint64(" + std::to_string(v >> 32) + ")*uint64(4294967296)+uint64(" +
         std::to_string(v & 0xFFFFFFFFu) + ")";
}

// "struct" must stay last, because the element lookups stop at kElementRows. The H5T_NATIVE names
// are read at run time, so the table is filled during start-up and other static initialisers must
// not rely on it.
const std::array<SDatatype, kDatatypeRows> g_Datatype = {{
    {"single", "single", nullptr, H5T_NATIVE_FLOAT, matlab_to_string<float>, 4, 0x0400},
    {"double", "double", nullptr, H5T_NATIVE_DOUBLE, matlab_to_string<double>, 8, 0x0800},
    {"int8", "integer", "8", H5T_NATIVE_INT8, matlab_to_string<std::int8_t>, 1, 0x0101},
    {"uint8", "integer", "u8", H5T_NATIVE_UINT8, matlab_to_string<std::uint8_t>, 1, 0x0141},
    {"int16", "integer", "16", H5T_NATIVE_INT16, matlab_to_string<std::int16_t>, 2, 0x0201},
    {"uint16", "integer", "u16", H5T_NATIVE_UINT16, matlab_to_string<std::uint16_t>, 2, 0x0241},
    {"int32", "integer", "32", H5T_NATIVE_INT32, matlab_to_string<std::int32_t>, 4, 0x0401},
    {"uint32", "integer", "u32", H5T_NATIVE_UINT32, matlab_to_string<std::uint32_t>, 4, 0x0441},
    {"int64", "integer", "64", H5T_NATIVE_INT64, matlab_to_string<std::int64_t>, 8, 0x0801},
    {"uint64", "integer", "u64", H5T_NATIVE_UINT64, matlab_to_string<std::uint64_t>, 8, 0x0841},
    {"char", "string", nullptr, H5T_NATIVE_SCHAR, matlab_to_string<std::int8_t>, 1, 0x0103},
    {"logical", "boolean", nullptr, H5T_NATIVE_SCHAR, matlab_to_string<std::int8_t>, 1, 0x0102},
    {"struct", "struct", nullptr, -1, nullptr, 0, 0},
}};

const SDatatype *findDatatypeByName(const std::string &name) {
  for (std::size_t i = 0; i < kElementRows; ++i)
    if (g_Datatype[i].name == name)
      return &g_Datatype[i];
  return nullptr;
}

// The struct row's code 0 lies outside the loop, so code 0 gives null.
const SDatatype *findDatatypeByCode(std::uint32_t code) {
  for (std::size_t i = 0; i < kElementRows; ++i)
    if (g_Datatype[i].typeCode == code)
      return &g_Datatype[i];
  return nullptr;
}

const SDatatype *findMatlabClass(const std::string &matlabClass) {
  for (const auto &row : g_Datatype)
    if (row.name == matlabClass)
      return &row;
  return nullptr;
}
