#include "CodeGen/Basic/Misc.h"

#include "qblib2/Misc/MD5.h"
#include "qblib2/Misc/TextFile.h"
#include "qblib2/Types/QBStringVector.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <regex>
#include <system_error>

namespace fs = std::filesystem;

namespace filesystem_extension {

namespace {

bool mustCopy(const fs::path &from, const fs::path &to) {
  std::error_code ec;
  const fs::file_status st = fs::status(to, ec);
  if (ec || !fs::exists(st))
    return true;
  return !fs::equivalent(from, to);
}

} // namespace

void copy_file_ifnotsame(const fs::path &from, const fs::path &to, fs::copy_options options) {
  if (mustCopy(from, to))
    fs::copy_file(from, to, options);
}

void copy_ifnotsame(const fs::path &from, const fs::path &to, fs::copy_options options) {
  if (mustCopy(from, to))
    fs::copy(from, to, options);
}

bool exists_noexcept(const fs::path &p) noexcept {
  std::error_code ec;
  const fs::file_status st = fs::status(p, ec);
  return !ec && fs::exists(st);
}

fs::path remove_filename_copy(fs::path p) {
  p.remove_filename();
  if (p.empty())
    return fs::path(".");
  return p;
}

} // namespace filesystem_extension

template <class T> std::string format_exact(T x) {
  // The stream's default precision (6) when it reads back, else 16 and then
  // 17 for doubles, 7, 8 and 9 for floats: the first of those that reads
  // back is the one that keeps the fewest digits the shortest form of the
  // value needs. The general format of a precision is what a stream of the
  // classic locale writes in its default notation.
  char buf[64];
  auto six = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 6);
  T back{};
  std::from_chars(buf, six.ptr, back);
  if (back == x)
    return std::string(buf, six.ptr);
  if (std::isnan(x)) {
    // Infinities read back; a NaN never does.
    std::string text(buf, six.ptr);
    std::cerr << "Warning: Output of float-point number is not exact: " << text << "\n"
              << FormatHexDump(&x, sizeof x, 0) << "\n";
    return text;
  }
  // More than six digits: count those of the shortest form.
  auto shortest = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  int digits = 0;
  for (const char *c = buf; c != shortest.ptr && *c != 'e'; ++c)
    digits += *c >= '0' && *c <= '9';
  const int precision = sizeof(T) == sizeof(double) && digits <= 16 ? 16 : digits;
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, precision);
  return std::string(buf, r.ptr);
}

template std::string format_exact<double>(double x);
template std::string format_exact<float>(float x);

void appendDecimal(std::string &out, uint64_t v) {
  char buf[24];
  out.append(buf, size_t(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}

void appendDecimal(std::string &out, int v) {
  char buf[16];
  out.append(buf, size_t(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}

std::string format_dbl_exact(double x) { return format_exact<double>(x); }
std::string format_flt_exact(float x) { return format_exact<float>(x); }

std::string str_repeat(const std::string &text, size_t n) {
  std::string out;
  out.reserve(text.size() * n);
  for (size_t i = 0; i < n; ++i)
    out.append(text);
  return out;
}

std::set<std::string> getCIncludeFiles(const fs::path &dir, const std::string &file) {
  std::set<std::string> result;
  const fs::path rel(file);
  const fs::path base = fs::path(rel).remove_filename();
  const fs::path full = rel.is_absolute() ? rel : dir / rel;

  // No extra flags: the name is a plain file, never a command or a stream.
  CQBTextFile tf;
  if (!tf.Load(full.string().c_str()))
    return result;
  const TQBString<char> text = tf.GetTextA();

  TQBStringVector<char> lines;
  lines.SetLine(text);
  static const std::regex re("^[[:space:]]*#include[[:space:]]+\"(.*)\"[[:space:]]*$",
                             std::regex::ECMAScript);
  std::smatch m;
  for (const TQBString<char> &line : lines) {
    const std::string &s = line;
    if (std::regex_match(s, m, re))
      result.insert((base / m[1].str()).generic_string());
  }
  return result;
}
