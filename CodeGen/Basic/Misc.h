#pragma once
// Small helpers shared by the code generator: file copies that never copy a
// file onto itself, the shortest exact text of floating-point numbers,
// decimal appends, string repetition and the scan of a C file for its quoted includes.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

namespace filesystem_extension {

// Copies unless the target exists and is the source itself.
void copy_file_ifnotsame(const std::filesystem::path &from, const std::filesystem::path &to,
                         std::filesystem::copy_options options);
void copy_ifnotsame(const std::filesystem::path &from, const std::filesystem::path &to,
                    std::filesystem::copy_options options);
// True when the path (links followed) is known to exist; never throws.
bool exists_noexcept(const std::filesystem::path &p) noexcept;
// The path without its file name; "." when nothing is left.
std::filesystem::path remove_filename_copy(std::filesystem::path p);

} // namespace filesystem_extension

// The shortest of a few general-notation texts of x that reads back as x.
// When none does, a warning with the value's bytes goes to standard error
// and the most precise text is returned.
template <class T> std::string format_exact(T x);
extern template std::string format_exact<double>(double x);
extern template std::string format_exact<float>(float x);

std::string format_dbl_exact(double x);
std::string format_flt_exact(float x);

// The decimal text of v appended to out, without a temporary string.
void appendDecimal(std::string &out, uint64_t v);
void appendDecimal(std::string &out, int v);

// text repeated n times.
std::string str_repeat(const std::string &text, size_t n);

// The files that dir/file includes with double quotes, each relative to dir.
// A missing or unreadable file gives an empty set.
std::set<std::string> getCIncludeFiles(const std::filesystem::path &dir, const std::string &file);
