// Hot paths of the text core, each paired with a reference that does the
// same job: benchmarks come in pairs named "<job>/ours" and "<job>/ref",
// and the run ends with the ratio ours/ref of every pair.
#include "qblib2/Types/Charset.h"
#include "qblib2/Types/QBString.h"
#include "qblib2/Types/QBStringVector.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iconv.h>
#include <iomanip>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- Format against snprintf into a std::string.

void Format_ours(benchmark::State &state) {
  TQBString<char> s;
  int i = 0;
  for (auto _ : state) {
    s.Format("item %d of %s: %8.3f", ++i, "list", i * 0.5);
    benchmark::DoNotOptimize(s.data());
  }
}
// The longest possible text is far below the 1024 bytes of buf, so n is the real length and assign
// needs no search for the end. For i = 3 the text is "item 3 of list:    1.500" and n is 24.
void Format_ref(benchmark::State &state) {
  std::string s;
  int i = 0;
  char buf[1024];
  for (auto _ : state) {
    ++i;
    int n = std::snprintf(buf, sizeof buf, "item %d of %s: %8.3f", i, "list", i * 0.5);
    s.assign(buf, size_t(n));
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(Format_ours)->Name("Format/ours");
BENCHMARK(Format_ref)->Name("Format/ref");

// ---- UTF-8 conversion against iconv(3).

const TQBString<wchar_t> &MixedWide() {
  static TQBString<wchar_t> w = [] {
    std::mt19937 rng(7);
    TQBString<wchar_t> t;
    for (int i = 0; i < 100000; ++i) {
      uint32_t r = rng() % 10;
      // About 60% take one byte in UTF-8 (0x20 to 0x7E), 20% two (0xA0 to 0x79F), 10% three and
      // 10% four. That averages 1.7 bytes, or some 170,000 bytes for the whole text, and the
      // ranges leave out the surrogates.
      uint32_t c = r < 6   ? 0x20 + rng() % 0x5F
                   : r < 8 ? 0xA0 + rng() % 0x700
                   : r < 9 ? 0x3000 + rng() % 0x1000
                           : 0x1F300 + rng() % 0x100;
      t += wchar_t(c);
    }
    return t;
  }();
  return w;
}
const TQBString<char> &MixedUtf8() {
  static TQBString<char> s = UnicodeToUTF8(MixedWide());
  return s;
}

// Converts in a single call, with no second round for a full buffer, so outBytes must cover the
// worst case of the conversion.
std::string IconvOnce(iconv_t cd, const char *data, size_t bytes, size_t outBytes) {
  std::string out(outBytes, '\0');
  char *in = const_cast<char *>(data);
  size_t inLeft = bytes;
  char *dst = &out[0];
  size_t outLeft = out.size();
  // With null buffers iconv puts the descriptor back into its initial state, which lets the
  // callers open it once and reuse it over all iterations.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  iconv(cd, &in, &inLeft, &dst, &outLeft);
  // outLeft is the room that remained, so the difference is the number of bytes written.
  out.resize(out.size() - outLeft);
  return out;
}

void ToUtf8_ours(benchmark::State &state) {
  const TQBString<wchar_t> &w = MixedWide();
  for (auto _ : state)
    benchmark::DoNotOptimize(UnicodeToUTF8(w).data());
  // Both directions count the bytes of their input, the same on either side of a pair, so the
  // reported rates compare directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.size() * 4));
}
void ToUtf8_ref(benchmark::State &state) {
  const TQBString<wchar_t> &w = MixedWide();
  // Naming the byte order matches wchar_t on little-endian Linux, where it has four bytes, and no
  // byte order mark is expected.
  iconv_t cd = iconv_open("UTF-8", "UTF-32LE");
  // A code point takes at most four bytes in UTF-8, so an output as large as the input is enough.
  for (auto _ : state)
    benchmark::DoNotOptimize(
        IconvOnce(cd, reinterpret_cast<const char *>(w.data()), w.size() * 4, w.size() * 4).data());
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.size() * 4));
}
void FromUtf8_ours(benchmark::State &state) {
  const TQBString<char> &s = MixedUtf8();
  for (auto _ : state)
    benchmark::DoNotOptimize(UTF8ToUnicode(s).data());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}
void FromUtf8_ref(benchmark::State &state) {
  const TQBString<char> &s = MixedUtf8();
  iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  // One input byte yields at most one character of four bytes, hence the factor 4.
  for (auto _ : state)
    benchmark::DoNotOptimize(IconvOnce(cd, s.data(), s.size(), s.size() * 4).data());
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}
BENCHMARK(ToUtf8_ours)->Name("UnicodeToUTF8/ours");
BENCHMARK(ToUtf8_ref)->Name("UnicodeToUTF8/ref");
BENCHMARK(FromUtf8_ours)->Name("UTF8ToUnicode/ours");
BENCHMARK(FromUtf8_ref)->Name("UTF8ToUnicode/ref");

// ---- Parameter lists against std::quoted on string streams.

const TQBStringVector<char> &LongArgs() {
  static TQBStringVector<char> v = [] {
    TQBStringVector<char> a;
    for (int i = 0; i < 2000; ++i) {
      switch (i % 4) {
      case 0:
        a.push_back("-I/usr/include/project/module" + std::to_string(i));
        break;
      case 1:
        a.push_back("source file " + std::to_string(i) + ".c");
        break;
      case 2:
        // For i = 2 the argument is -DNAME="value\2", with the quotes and the backslash as part of
        // the text.
        a.push_back("-DNAME=\"value\\" + std::to_string(i) + "\"");
        break;
      default:
        a.push_back("--flag");
        break;
      }
    }
    return a;
  }();
  return v;
}
const TQBString<char> &LongLine() {
  static TQBString<char> line = LongArgs().GetParameter(true, ' ');
  return line;
}
// The same arguments in the form std::quoted reads back: each one in quotes, with inner quotes and
// backslashes escaped. Each parser thus gets a line written by its own counterpart.
const std::string &LongLineQuoted() {
  static std::string line = [] {
    std::ostringstream os;
    for (const auto &a : LongArgs())
      os << std::quoted(a) << ' ';
    return os.str();
  }();
  return line;
}

void GetParameter_ours(benchmark::State &state) {
  const TQBStringVector<char> &v = LongArgs();
  for (auto _ : state)
    benchmark::DoNotOptimize(v.GetParameter(true, ' ').data());
}
void GetParameter_ref(benchmark::State &state) {
  const TQBStringVector<char> &v = LongArgs();
  for (auto _ : state) {
    std::ostringstream os;
    for (const auto &a : v)
      os << std::quoted(a) << ' ';
    benchmark::DoNotOptimize(os.str().data());
  }
}
void SetParameter_ours(benchmark::State &state) {
  const TQBString<char> &line = LongLine();
  TQBStringVector<char> v;
  for (auto _ : state)
    benchmark::DoNotOptimize(v.SetParameter(line, true, 0));
}
void SetParameter_ref(benchmark::State &state) {
  const std::string &line = LongLineQuoted();
  std::vector<std::string> v;
  for (auto _ : state) {
    // Clearing keeps the capacity, so after the first iteration the vector itself no longer grows.
    v.clear();
    std::istringstream is(line);
    std::string item;
    // Extraction skips the blank between items and undoes the escapes. After the last item it
    // fails at the end of the text, which ends the loop and is why the stream is made anew per
    // iteration.
    while (is >> std::quoted(item))
      v.push_back(item);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(GetParameter_ours)->Name("GetParameter/ours");
BENCHMARK(GetParameter_ref)->Name("GetParameter/ref");
BENCHMARK(SetParameter_ours)->Name("SetParameter/ours");
BENCHMARK(SetParameter_ref)->Name("SetParameter/ref");

} // namespace

int main(int argc, char **argv) { return Bench::RunRatioBenchmarks(argc, argv); }
