/*
 * Converts a MATLAB v7.3 file into the source of a MATLAB function that rebuilds its variables as
 * fields of one struct. func_convert2m sets up the output chain and walks the root group;
 * variable2m picks the type from the MATLAB_class attribute, recurses into structures and loads
 * other data whole, and variable2m_outarray prints it as one assignment per two-dimensional slice.
 * Extents stay in HDF5 order throughout, so the last one is MATLAB's row count. Names are checked
 * before they reach the generated code.
 */
#include "tools/hdf5/MatlabHD5FReader.h"

#include "tools/hdf5/Datatype.h"
#include "tools/hdf5/Hdf5Commands.h"
#include "qblib2/Misc/TempOutputFile.h"

#include "qblib2/Misc/IndentFilter.h"

#include <hdf5_hl.h>

#include <boost/iostreams/filtering_stream.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

// Structures nest no deeper than this; a file whose groups link in a circle
// must not recurse without end.
constexpr int kMaxStructDepth = 64;

[[noreturn]] void invalidName(const std::string &name, const std::string &path) {
  fatal("Error: Invalid variable name '" + name + "' for dataset '" + path + "'");
}

// A text attribute of any string kind, or "" when there is none.
std::string readTextAttribute(hid_t file, const std::string &path, const char *name) {
  // Zero means absent and a negative value a failed query; both give "".
  if (H5Aexists_by_name(file, path.c_str(), name, H5P_DEFAULT) <= 0)
    return "";
  hid_t attr = H5Aopen_by_name(file, path.c_str(), name, H5P_DEFAULT, H5P_DEFAULT);
  if (attr < 0)
    return "";
  std::string text;
  hid_t type = H5Aget_type(attr);
  hid_t space = H5Aget_space(attr);
  if (H5Tget_class(type) == H5T_STRING && H5Sget_simple_extent_npoints(space) == 1) {
    if (H5Tis_variable_str(type) > 0) {
      char *vl = nullptr;
      hid_t mem = H5Tcopy(H5T_C_S1);
      H5Tset_size(mem, H5T_VARIABLE);
      if (H5Aread(attr, mem, &vl) >= 0 && vl)
        text = vl;
      // The library allocated this text, so it must be released with the library's own function.
      if (vl)
        H5free_memory(vl);
      H5Tclose(mem);
    } else {
      // Sized from the attribute itself, so a long text cannot overrun.
      std::vector<char> buf(H5Tget_size(type) + 1, 0);
      hid_t mem = H5Tcopy(H5T_C_S1);
      // One byte more than the stored size leaves room for a terminator: "double" stored in 6
      // bytes is read into 7.
      H5Tset_size(mem, buf.size());
      if (H5Aread(attr, mem, buf.data()) >= 0)
        text = buf.data();
      H5Tclose(mem);
    }
  }
  H5Sclose(space);
  H5Tclose(type);
  H5Aclose(attr);
  return text;
}

// MATLAB stores complex numbers as a compound of two parts, so any compound counts as complex. A
// dataset that cannot be opened gives false and is reported by the later read.
bool isComplex(hid_t file, const std::string &path) {
  hid_t ds = H5Dopen2(file, path.c_str(), H5P_DEFAULT);
  if (ds < 0)
    return false;
  hid_t type = H5Dget_type(ds);
  bool compound = H5Tget_class(type) == H5T_COMPOUND;
  H5Tclose(type);
  H5Dclose(ds);
  return compound;
}

} // namespace

bool isMatlabIdentifier(const std::string &name) {
  // Names go into the generated code as they are. The cast is needed because isalpha is undefined
  // for negative char values.
  if (name.empty() || name.size() > 63 || !std::isalpha((unsigned char)name[0]))
    return false;
  for (char c : name)
    if (!(std::isalnum((unsigned char)c) || c == '_'))
      return false;
  return true;
}

std::vector<std::string> CMatlabHD5FReader::get_variables(const std::string &group) const {
  std::vector<std::string> names;
  hid_t g = H5Gopen2(m_file, group.c_str(), H5P_DEFAULT);
  if (g < 0)
    fatal("Error: Cannot open group " + group);
  hsize_t n = 0;
  H5Gget_num_objs(g, &n);
  for (hsize_t i = 0; i < n; ++i) {
    char name[1024];
    if (H5Gget_objname_by_idx(g, i, name, sizeof name) < 0)
      continue;
    // Skips MATLAB's internal groups such as "#refs#". Other unusable names are returned and end
    // the run in func_convert2m.
    if (std::isalpha((unsigned char)name[0]))
      names.push_back(name);
  }
  H5Gclose(g);
  return names;
}

// Returns the field names in stored order, or an empty list when the attribute is missing or has
// another shape.
std::vector<std::string> CMatlabHD5FReader::dataset_matlabfields(const std::string &path) const {
  std::vector<std::string> fields;
  if (H5Aexists_by_name(m_file, path.c_str(), "MATLAB_fields", H5P_DEFAULT) <= 0)
    return fields;
  hid_t attr = H5Aopen_by_name(m_file, path.c_str(), "MATLAB_fields", H5P_DEFAULT, H5P_DEFAULT);
  if (attr < 0)
    return fields;
  hid_t space = H5Aget_space(attr);
  hid_t ftype = H5Aget_type(attr);
  if (H5Sget_simple_extent_ndims(space) == 1 && H5Tget_class(ftype) == H5T_VLEN) {
    hssize_t n = H5Sget_simple_extent_npoints(space);
    std::vector<hvl_t> seqs(std::size_t(n > 0 ? n : 0));
    // Sequences of one-byte characters (MATLAB stores them as strings of
    // size 1); the memory type keeps the file's base type for conversion.
    hid_t base = H5Tget_super(ftype);
    // For a base type that is not one byte wide, mem stays -1 and no field is read.
    hid_t mem = base >= 0 && H5Tget_size(base) == 1 ? H5Tvlen_create(base) : -1;
    if (base >= 0)
      H5Tclose(base);
    if (mem >= 0 && !seqs.empty() && H5Aread(attr, mem, seqs.data()) >= 0) {
      // The sequences have no terminator, so the length must be passed along.
      for (const auto &s : seqs)
        fields.emplace_back(static_cast<const char *>(s.p), s.len);
      // Frees the memory the library allocated for each sequence; it needs mem and space, so both
      // are closed later.
      H5Dvlen_reclaim(mem, space, H5P_DEFAULT, seqs.data());
    }
    if (mem >= 0)
      H5Tclose(mem);
  }
  H5Tclose(ftype);
  H5Sclose(space);
  H5Aclose(attr);
  return fields;
}

std::string CMatlabHD5FReader::matlabClass(const std::string &path) const {
  return readTextAttribute(m_file, path, "MATLAB_class");
}

// Writes the statements that rebuild the object at path under name. A structure "var.a" with field
// "b" gives "var.a = struct();" followed by the statements for "var.a.b".
void CMatlabHD5FReader::variable2m(std::ostream &os, const std::string &name,
                                   const std::string &path, int depth) const {
  std::string cls = matlabClass(path);
  const SDatatype *row = findMatlabClass(cls);
  if (!row) {
    // fatal does not destroy the caller's stream, so the text written so far is pushed out here.
    os.flush();
    fatal("Error: Invalid matlab type '" + cls + "' for dataset '" + path + "'");
  }
  if (row->name == "struct") {
    if (depth >= kMaxStructDepth)
      fatal("Error: Structures nested more than " + std::to_string(kMaxStructDepth) + " deep at '" +
            path + "'");
    os << name << " = struct();" << std::endl;
    for (const auto &field : dataset_matlabfields(path)) {
      std::string sub = path + "/" + field;
      // Checked before the recursion, which uses the field both in the path and in the generated
      // code.
      if (!isMatlabIdentifier(field))
        invalidName(field, sub);
      variable2m(os, name + "." + field, sub, depth + 1);
    }
    return;
  }
  if (isComplex(m_file, path))
    fatal("Error: Complex data in dataset '" + path + "' is not supported");

  // MATLAB's characters are 16-bit codes.
  const SDatatype *readAs = row->name == "char" ? findDatatypeByName("uint16") : row;
  std::vector<hsize_t> extents;
  // MATLAB marks empty variables with this attribute and stores their dimensions as the data, so
  // the dataset must not be read as values.
  if (H5Aexists_by_name(m_file, path.c_str(), "MATLAB_empty", H5P_DEFAULT) > 0) {
    extents = {0, 0};
  } else {
    int rank = -1;
    if (H5LTget_dataset_ndims(m_file, path.c_str(), &rank) < 0 || rank < 0 || rank > H5S_MAX_RANK)
      fatal("Error: Cannot read dataset '" + path + "'");
    hsize_t dims[H5S_MAX_RANK] = {0};
    H5T_class_t tclass;
    size_t tsize;
    if (H5LTget_dataset_info(m_file, path.c_str(), dims, &tclass, &tsize) < 0)
      fatal("Error: Cannot read dataset '" + path + "'");
    // Extents {3, 2} mean 2 rows and 3 columns. A rank-1 dataset of 5 values becomes {1, 5}, 5
    // rows and 1 column.
    extents.assign(dims, dims + rank);
    // MATLAB writes no datasets of rank 0 or 1; read them as one column.
    while (extents.size() < 2)
      extents.insert(extents.begin(), 1);
  }
  std::uint64_t count = 1;
  for (auto e : extents) {
    // With at most 2^60 elements of at most 8 bytes, the byte count below stays within 64 bits.
    if (e != 0 && count > (std::uint64_t(1) << 60) / e)
      fatal("Error: Dataset '" + path + "' is too large");
    count *= e;
  }
  std::vector<unsigned char> data;
  if (count != 0) {
    data.resize(std::size_t(count * readAs->size));
    if (H5LTread_dataset(m_file, path.c_str(), readAs->hdf5Type, data.data()) < 0)
      fatal("Error: Cannot read dataset '" + path + "'");
  }
  // A copy, because for char the row combines the name "char" with the size and text function of
  // uint16.
  SDatatype shown = *readAs;
  shown.name = row->name; // the wrapper and the text rule follow the MATLAB class
  variable2m_outarray(os, name, data, extents, {}, shown);
}

// Recurses until index holds all but the last two positions, then prints that slice. Extents {4,
// 3, 2} give four statements, from name(:,:,1) to name(:,:,4), each 2-by-3. At least two extents
// are required, since the row and column counts are taken from the end.
void CMatlabHD5FReader::variable2m_outarray(std::ostream &os, const std::string &name,
                                            const std::vector<unsigned char> &data,
                                            const std::vector<hsize_t> &extents,
                                            std::vector<hsize_t> index,
                                            const SDatatype &row) const {
  const std::size_t r = extents.size();
  if (index.size() + 2 < r) {
    std::size_t k = index.size();
    index.push_back(0);
    for (hsize_t i = 0; i < extents[k]; ++i) {
      index[k] = i;
      variable2m_outarray(os, name, data, extents, index, row);
    }
    return;
  }
  os << name;
  if (r > 2) {
    // The outer positions are printed in reverse and counted from 1: for extents {5, 4, 3, 2} and
    // index {1, 2} the text is (:,:,3,2).
    os << "(:,:";
    for (std::size_t k = r - 2; k-- > 0;)
      os << "," << index[k] + 1;
    os << ")";
  }
  os << " = ";

  const hsize_t rows = extents[r - 1], cols = extents[r - 2];
  // The slice's offset is fixed by the outer indices: computed once.
  hsize_t slice = 0;
  // In the same example slice becomes 1, then 1 * 4 + 2 = 6. Row 1, column 2 is then element (6 *
  // 3 + 2) * 2 + 1 = 41.
  for (std::size_t k = 0; k + 2 < r; ++k)
    slice = slice * extents[k] + index[k];
  auto element = [&](hsize_t row_, hsize_t col) {
    return data.data() + ((slice * cols + col) * rows + row_) * row.size;
  };
  const bool isChar = row.name == "char";
  std::vector<std::vector<std::string>> texts(rows);
  bool anyTextRow = false;
  for (hsize_t i = 0; i < rows; ++i) {
    if (isChar) {
      std::string text;
      bool printable = true;
      for (hsize_t j = 0; j < cols && printable; ++j) {
        std::uint16_t c;
        std::memcpy(&c, element(i, j), 2);
        // Plain ASCII only: anything else keeps its exact code as a number.
        printable = c > 31 && c < 127;
        // A quote inside MATLAB text is written twice, so it's becomes 'it''s'.
        if (c == '\'')
          text += '\'';
        text += char(c);
      }
      if (printable) {
        texts[i].push_back("'" + text + "'");
        anyTextRow = true;
        continue;
      }
    }
    // Also reached by a char row with an unprintable code: its partial text is dropped and the
    // whole row is printed as numbers.
    for (hsize_t j = 0; j < cols; ++j)
      texts[i].push_back(row.toString(element(i, j)));
  }
  // Plain numbers are double in MATLAB, so double needs no wrapper. Text joined with numbers in
  // brackets is already char; only a char array without any text row needs char(...).
  const bool wrapper = !(row.name == "double" || (isChar && anyTextRow));
  // Testing rows first keeps texts[0] from being read when there are no rows. An int8 pair prints
  // as int8([ 1 2]) and an empty one as int8([]).
  const bool brackets = !(rows == 1 && texts[0].size() == 1);
  if (wrapper)
    os << row.name << "(";
  if (brackets)
    os << "[";
  // A line break inside brackets starts a new matrix row in MATLAB.
  if (rows > 1) {
    os << std::endl;
    for (const auto &line : texts) {
      os << "\t";
      for (const auto &t : line)
        os << " " << t;
      os << std::endl;
    }
  } else {
    for (const auto &line : texts)
      for (const auto &t : line)
        os << " " << t;
  }
  if (brackets)
    os << "]";
  if (wrapper)
    os << ")";
  os << ";" << std::endl;
}

void func_convert2m(const std::string &file, const std::string &outfile) {
  boost::iostreams::filtering_ostream os;
  // The two zeros switch off the chain's own buffering for the filter.
  os.push(COutputFilter_AutoIndent(nullptr), 0, 0);
  std::unique_ptr<CTempOutputFile> tmp;
  std::ofstream device;
  // Opened before the output, so a missing input creates no temporary file.
  hid_t f = ZQV_h5open(file, H5F_ACC_RDONLY, H5P_DEFAULT);
  if (outfile.empty()) {
    os.push(std::cout, 0, 0);
  } else {
    tmp = std::make_unique<CTempOutputFile>(outfile);
    device.open(tmp->tempPath(), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!device)
      fatal("Error: Cannot create file " + outfile);
    os.push(device, 0, 0);
  }
  os << "function var = func()" << std::endl << std::endl;
  {
    CMatlabHD5FReader reader(f);
    // Lives only for this block, so the level ends before the closing "end" is written.
    COutputFilter_AutoIndent::CAutoIndent level(os, 1);
    for (const auto &name : reader.get_variables("/")) {
      if (!isMatlabIdentifier(name))
        invalidName(name, "/" + name);
      reader.variable2m(os, "var." + name, "/" + name);
    }
  }
  os << std::endl << "end" << std::endl;
  H5Fclose(f);
  // The chain writes to the device's buffer directly: a refused write shows
  // in the chain's state, a late one when the device is flushed.
  const bool written = bool(os);
  // The chain refers to device, which is declared later and thus destroyed earlier, so it has to
  // be taken apart first.
  os.reset();
  if (tmp) {
    device.close();
    // device is closed first, so its state covers the last buffered bytes; commit runs only when
    // all writes succeeded.
    if (!written || !device || !tmp->commit())
      fatal("Error: Cannot write file " + outfile);
  }
  std::cout.flush();
  if (!written || !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout))
    fatal("Error: Cannot write the output");
}
