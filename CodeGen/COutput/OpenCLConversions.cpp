/*
 * Scans kernel text for identifiers that start with ZQV_ and builds the source that defines them.
 * openCLConversions takes each distinct name once: basics supplies fixed macros and typedefs,
 * definedIn drops names the text defines itself, and the rest are split into two type codes looked
 * up in types. body writes the statements of each conversion, while Residue and ToSigned are added
 * only when a generated body calls them. The prelude comes first, then the helpers, then the
 * conversions, so every piece follows what it uses.
 */
#include "CodeGen/COutput/OpenCLConversions.h"

#include <cctype>
#include <map>
#include <set>

namespace {

struct SType {
  const char *Name;
  char Kind; // 'f' floating, 's' signed, 'u' unsigned
  const char *Low, *High, *Mask, *Modulus;
};

// The compact type codes of the host's conversions, with the OpenCL C type
// of the same width (the size type is the host's 64-bit size_t).
const std::map<std::string, SType> &types() {
  // The lowest values are written as a subtraction because a literal such as 9223372036854775808
  // does not fit a signed long before the minus applies. Modulus is Mask plus one, as a floating
  // literal because 2^64 does not fit a ulong. The floating types serve only as sources, so body
  // never uses limits of theirs.
  static const std::map<std::string, SType> table = {
      {"i8", {"char", 's', "(-127 - 1)", "127", "0xFFUL", "256.0"}},
      {"i16", {"short", 's', "(-32767 - 1)", "32767", "0xFFFFUL", "65536.0"}},
      {"i32", {"int", 's', "(-2147483647L - 1)", "2147483647L", "0xFFFFFFFFUL", "4294967296.0"}},
      {"i64",
       {"long", 's', "(-9223372036854775807L - 1)", "9223372036854775807L", "0xFFFFFFFFFFFFFFFFUL",
        "18446744073709551616.0"}},
      {"u8", {"uchar", 'u', "0", "0xFFUL", "0xFFUL", "256.0"}},
      {"u16", {"ushort", 'u', "0", "0xFFFFUL", "0xFFFFUL", "65536.0"}},
      {"u32", {"uint", 'u', "0", "0xFFFFFFFFUL", "0xFFFFFFFFUL", "4294967296.0"}},
      {"u64",
       {"ulong", 'u', "0", "0xFFFFFFFFFFFFFFFFUL", "0xFFFFFFFFFFFFFFFFUL",
        "18446744073709551616.0"}},
      {"uz",
       {"ulong", 'u', "0", "0xFFFFFFFFFFFFFFFFUL", "0xFFFFFFFFFFFFFFFFUL",
        "18446744073709551616.0"}},
      {"d64", {"double", 'f', "", "", "", ""}},
      {"s32", {"float", 'f', "", "", "", ""}},
  };
  return table;
}

// The residue of the integral finite t modulo 2^n, as the host computes it.
const char *const Residue = "ulong ZQV_residue(double t, double modulus, ulong mask) {\n"
                            "  if (t < 0)\n"
                            "    return (ulong)0 - ((ulong)fmod(-t, modulus) & mask);\n"
                            "  return (ulong)fmod(t, modulus);\n"
                            "}\n\n";
// The signed value of n-bit two's-complement bits.
const char *const ToSigned = "long ZQV_to_signed(ulong u, ulong mask, long hi) {\n"
                             "  u &= mask;\n"
                             "  if (u <= (ulong)hi)\n"
                             "    return (long)u;\n"
                             "  return -(long)(mask - u) - 1;\n"
                             "}\n\n";

// MATLAB: round half away from zero, saturate, NaN 0; Scilab: truncate and
// wrap, infinities the limits, NaN 0.
std::string body(bool sat, const SType &to, const SType &from) {
  // The fields are pasted into the generated source as text; nothing is computed here.
  const std::string T = to.Name, lo = to.Low, hi = to.High, mask = to.Mask, mod = to.Modulus;
  std::string s;
  if (from.Kind == 'f') {
    // NaN is the only value unequal to itself, and it must leave before the comparisons below,
    // which would all be false for it.
    s = "  double d = (double)x;\n  if (d != d)\n    return 0;\n";
    if (sat) {
      // Rounding precedes the limit tests: for i8, 127.5 becomes 128 and is then caught as too
      // large.
      s += "  d = round(d);\n";
      if (to.Kind == 's')
        s += "  if (d <= (double)" + lo + ")\n    return " + lo + ";\n";
      else
        s += "  if (d <= 0)\n    return 0;\n";
      // The bound is the first value out of range, 128 for i8. For 64-bit targets the limit
      // already rounds up to the power of two as a double, and adding 1.0 leaves it there, so the
      // cast below still sees only values that fit.
      s += "  if (d >= (double)" + hi + " + 1.0)\n    return " + hi + ";\n  return (" + T + ")d;\n";
      return s;
    }
    // Infinities are answered first because fmod has no finite result for them.
    s += "  if (d > DBL_MAX)\n    return " + hi + ";\n  if (d < -DBL_MAX)\n    return " +
         (to.Kind == 's' ? lo : std::string("0")) + ";\n";
    // For i8, 200.7 is truncated to 200, which exceeds 127 and becomes -(255 - 200) - 1 = -56. An
    // input of -1 gives the residue 2^64 - 1, masked to 255 and read back as -1.
    if (to.Kind == 's')
      return s + "  return (" + T + ")ZQV_to_signed(ZQV_residue(trunc(d), " + mod + ", " + mask +
             "), " + mask + ", " + hi + ");\n";
    return s + "  return (" + T + ")(ZQV_residue(trunc(d), " + mod + ", " + mask + ") & " + hi +
           ");\n";
  }
  if (from.Kind == 's') {
    // Widening to long extends the sign before the bits are masked, so an int of -1 becomes 255 as
    // u8.
    if (!sat)
      return to.Kind == 's'
                 ? "  return (" + T + ")ZQV_to_signed((ulong)(long)x, " + mask + ", " + hi + ");\n"
                 : "  return (" + T + ")((ulong)(long)x & " + mask + ");\n";
    if (to.Kind == 's')
      return "  long v = (long)x;\n  return (" + T + ")(v < " + lo + " ? " + lo + " : v > " + hi +
             " ? " + hi + " : v);\n";
    // Negative values must leave first: cast to ulong they would be huge and end up at the upper
    // limit instead of 0.
    return "  long v = (long)x;\n  if (v < 0)\n    return 0;\n  return (" + T + ")((ulong)v > " +
           hi + " ? " + hi + " : (ulong)v);\n";
  }
  if (!sat)
    return to.Kind == 's'
               ? "  return (" + T + ")ZQV_to_signed((ulong)x, " + mask + ", " + hi + ");\n"
               : "  return (" + T + ")((ulong)x & " + mask + ");\n";
  // An unsigned source cannot fall below the target's range, so only the upper limit is tested, in
  // ulong.
  return "  ulong v = (ulong)x;\n  return (" + T + ")(v > (ulong)" + hi + " ? " + hi + " : v);\n";
}

// What the host's run-time header gives the helper templates, in OpenCL C.
const std::map<std::string, const char *> &basics() {
  static const std::map<std::string, const char *> table = {
      {"ZQV_INLINE", "#define ZQV_INLINE inline\n"},
      {"ZQV_int8_t", "typedef char ZQV_int8_t;\n"},
      {"ZQV_int16_t", "typedef short ZQV_int16_t;\n"},
      {"ZQV_int32_t", "typedef int ZQV_int32_t;\n"},
      {"ZQV_int64_t", "typedef long ZQV_int64_t;\n"},
      {"ZQV_uint8_t", "typedef uchar ZQV_uint8_t;\n"},
      {"ZQV_uint16_t", "typedef ushort ZQV_uint16_t;\n"},
      {"ZQV_uint32_t", "typedef uint ZQV_uint32_t;\n"},
      {"ZQV_uint64_t", "typedef ulong ZQV_uint64_t;\n"},
      {"ZQV_int64", "typedef long ZQV_int64;\n"},
      {"ZQV_uint64", "typedef ulong ZQV_uint64;\n"},
      // OpenCL's round rounds half away from zero, as MATLAB does.
      {"ZQV_round_away", "#define ZQV_round_away(x) round(x)\n"},
      {"ZQV_trunc_zero", "#define ZQV_trunc_zero(x) trunc(x)\n"},
  };
  return table;
}

// The text defines the function itself (a helper template).
bool definedIn(const std::string &text, const std::string &name) {
  // Tries each place where the name is followed by a bracket, and accepts one only if its line
  // begins with "static " in the first column. A plain call does not count as a definition.
  for (size_t at = text.find(name + "("); at != std::string::npos;
       at = text.find(name + "(", at + 1)) {
    const size_t line = text.rfind('\n', at);
    const size_t begin = line == std::string::npos ? 0 : line + 1;
    if (text.compare(begin, 7, "static ") == 0)
      return true;
  }
  return false;
}

} // namespace

SOpenCLConversions openCLConversions(const std::string &text) {
  SOpenCLConversions out;
  std::set<std::string> seen;
  std::string prelude, helpers, functions;
  bool residue = false, toSigned = false;
  for (size_t at = text.find("ZQV_"); at != std::string::npos; at = text.find("ZQV_", at + 1)) {
    // Skips a match inside a longer identifier, including a second ZQV_ within a name already
    // read.
    if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_'))
      continue;
    size_t end = at;
    while (end < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
      ++end;
    const std::string name = text.substr(at, end - at);
    // Repeated uses are dropped here, so nothing is defined or reported twice.
    if (!seen.insert(name).second)
      continue;
    auto basic = basics().find(name);
    if (basic != basics().end()) {
      prelude += basic->second;
      continue;
    }
    if (definedIn(text, name))
      continue;
    // ZQV_sat_<to>_<from> or ZQV_wrap_<to>_<from>
    const bool sat = name.rfind("ZQV_sat_", 0) == 0;
    const bool wrap = name.rfind("ZQV_wrap_", 0) == 0;
    // ZQV_sat_i8_d64 leaves "i8_d64", which is cut at the first underscore into target i8 and
    // source d64.
    const std::string codes = name.substr(sat ? 8 : wrap ? 9 : 0);
    const size_t cut = codes.find('_');
    auto to = cut == std::string::npos ? types().end() : types().find(codes.substr(0, cut));
    auto from = cut == std::string::npos ? types().end() : types().find(codes.substr(cut + 1));
    // A floating target is reported as unknown, since body only builds conversions to integers.
    if ((!sat && !wrap) || to == types().end() || from == types().end() || to->second.Kind == 'f') {
      out.Unknown.push_back(name);
      continue;
    }
    const SType &t = to->second, &f = from->second;
    // These two tests mirror the branches of body that call the helpers; a change there must be
    // matched here, or the output lacks a definition.
    if (!sat && f.Kind == 'f') {
      residue = true;
      toSigned = toSigned || t.Kind == 's';
    }
    if (!sat && f.Kind != 'f' && t.Kind == 's')
      toSigned = true;
    functions +=
        std::string(t.Name) + " " + name + "(" + f.Name + " x) {\n" + body(sat, t, f) + "}\n\n";
  }
  if (residue)
    helpers += Residue;
  if (toSigned)
    helpers += ToSigned;
  out.Definitions = prelude + (prelude.empty() ? "" : "\n") + helpers + functions;
  return out;
}
