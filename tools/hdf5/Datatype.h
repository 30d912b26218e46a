// The element types that zqv-hdf5 moves between HDF5 files, Scilab's SOD
// layout, MATLAB v7.3 files and ".zqvdat" streams.
#pragma once

#include <hdf5.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

struct SDatatype {
  std::string name;            // MATLAB class name, also the DATATYPE argument
  std::string scilabClass;     // "SCILAB_Class" attribute
  const char *scilabPrecision; // "SCILAB_precision" attribute, or null
  hid_t hdf5Type;              // native memory type (-1 for struct)
  std::function<std::string(const void *)> toString; // element text for MATLAB code
  std::size_t size;                                  // element size in bytes
  std::uint32_t typeCode;                            // ".zqvdat" type code
};

// The 13 rows in their fixed order; the last one ("struct") marks MATLAB
// structures and is never an element type. Searches take the first match.
constexpr std::size_t kDatatypeRows = 13;
constexpr std::size_t kElementRows = 12;
extern const std::array<SDatatype, kDatatypeRows> g_Datatype;

// Element texts that read back exactly in MATLAB: the shortest round-trip
// text for floating point, decimal integers, and for 64-bit integers beyond
// 2^53 a split form that avoids a pass through double.
template <typename T> std::string matlab_to_string(const void *element);

const SDatatype *findDatatypeByName(const std::string &name);     // element rows only
const SDatatype *findDatatypeByCode(std::uint32_t code);          // element rows only
const SDatatype *findMatlabClass(const std::string &matlabClass); // all rows
