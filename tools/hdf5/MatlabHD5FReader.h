// Reads the variables of a MATLAB v7.3 file (an HDF5 file whose objects
// carry MATLAB's class attributes) and writes them as MATLAB code.
#pragma once

#include "tools/hdf5/Hdf5Guard.h"

#include <hdf5.h>

#include <iosfwd>
#include <string>
#include <vector>

struct SDatatype;

class CMatlabHD5FReader {
public:
  explicit CMatlabHD5FReader(hid_t file) : m_file(file) {}

  // Members of a group whose names begin with a letter, in index order
  // (MATLAB's internal "#refs#" group and the like are skipped).
  std::vector<std::string> get_variables(const std::string &group) const;
  // Field names of a structure, from its "MATLAB_fields" attribute.
  std::vector<std::string> dataset_matlabfields(const std::string &path) const;
  // Writes the code that assigns the object at path to the expression name.
  void variable2m(std::ostream &os, const std::string &name, const std::string &path,
                  int depth = 0) const;
  void variable2m_outarray(std::ostream &os, const std::string &name,
                           const std::vector<unsigned char> &data,
                           const std::vector<hsize_t> &extents, std::vector<hsize_t> index,
                           const SDatatype &row) const;

private:
  std::string matlabClass(const std::string &path) const;

  hid_t m_file;
  mutable CHdf5Guard m_guard; // the objects met so far
};

// MATLAB names: a letter, then letters, digits and underscores, at most 63.
bool isMatlabIdentifier(const std::string &name);

// The command convert2m: the variables of FILE as the function "func"
// returning one structure, to OUTFILE or (when empty) standard output.
void func_convert2m(const std::string &file, const std::string &outfile);
