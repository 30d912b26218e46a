// The commands of zqv-hdf5 and the HDF5 helpers they share.
#pragma once

#include <hdf5.h>

#include <cstdio>
#include <string>
#include <vector>

// Prints the message and a line end to standard error and ends with status 1.
[[noreturn]] void fatal(const std::string &message);

void usage();

// Runs the library version check, then opens an existing file; a missing
// path or a failing open ends the run with "Error: Cannot open file ...".
hid_t ZQV_h5open(const std::string &file, unsigned flags, hid_t access);
// Creates (or truncates) an empty HDF5 file and closes it at once.
void ZQV_h5create(const std::string &file);

void hdf5_create_attr(hid_t location, const char *name, hid_t type, const void *value);
void hdf5_create_attr(hid_t location, const char *name, const std::string &text);
void hdf5_datasetlist(std::vector<std::string> &list, hid_t location, const std::string &group,
                      bool recursive);
void findAndReplaceAll(std::string &text, const std::string &from, const std::string &to);

void func_create(const std::string &file, bool scilab);
void func_write(const std::string &file, const std::string &dataset, bool scilab);
void func_read(FILE *out, const std::string &file, const std::string &dataset,
               const std::string &datatype);
void func_convert2zqvdat(const std::string &file, const std::string &outdir);
