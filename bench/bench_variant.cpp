// Copying, reading and detaching a 10,000-entry hash variant, each against
// the same work on std::unordered_map<std::string, std::shared_ptr<long>>.
// The program prints the ratio variant / reference for each pair.
#include "qblib2/Types/QBAnyVar.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kCount = 10000;

typedef std::unordered_map<std::string, std::shared_ptr<long>> StdMap;

// Built once, on the first call, so both containers and all read loops use the same keys in the
// same order. 100003 is prime, so the remainders do not repeat for i below it and the 10,000 keys
// are distinct: i = 1 gives key7919, i = 13 gives key2944 (102947 - 100003).
const std::vector<std::string> &keys() {
  static std::vector<std::string> k = [] {
    std::vector<std::string> r;
    for (int i = 0; i < kCount; ++i)
      r.push_back("key" + std::to_string(i * 7919 % 100003));
    return r;
  }();
  return k;
}

const CQBAnyVar &variantHash() {
  static CQBAnyVar v = [] {
    CQBAnyVar h;
    h.setHash();
    long i = 0;
    for (const std::string &k : keys())
      h(TPLCSTR<char>(k.data(), k.size())).setInt64(i++);
    return h;
  }();
  return v;
}

// Holds the same keys and numbers as variantHash, key i mapped to i. Each long sits behind its own
// shared_ptr, so copying the map copies nodes and pointers but not the longs.
const StdMap &stdMap() {
  static StdMap m = [] {
    StdMap r;
    long i = 0;
    for (const std::string &k : keys())
      r.emplace(k, std::make_shared<long>(i++));
    return r;
  }();
  return m;
}

void BM_Copy_Variant(benchmark::State &state) {
  const CQBAnyVar &src = variantHash();
  for (auto _ : state) {
    // The copy dies at the end of each iteration, so its destruction is part of the measured time,
    // here and in the map's benchmark.
    CQBAnyVar copy = src;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_Copy_Variant);

void BM_Copy_StdMap(benchmark::State &state) {
  const StdMap &src = stdMap();
  for (auto _ : state) {
    StdMap copy = src;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_Copy_StdMap);

void BM_Read_Variant(benchmark::State &state) {
  const CQBAnyVar &src = variantHash();
  for (auto _ : state) {
    long sum = 0;
    for (const std::string &k : keys())
      sum += src(TPLCSTR<char>(k.data(), k.size())).getInt64();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Read_Variant);

void BM_Read_StdMap(benchmark::State &state) {
  const StdMap &src = stdMap();
  for (auto _ : state) {
    long sum = 0;
    // find is dereferenced without a check because stdMap inserted every key of keys(). The sum is
    // 0 + ... + 9999 = 49995000.
    for (const std::string &k : keys())
      sum += *src.find(k)->second;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Read_StdMap);

// A copy that is then changed: the variant detaches (copies its entry
// table, sharing every value); the map is copied and changed.
void BM_Detach_Variant(benchmark::State &state) {
  const CQBAnyVar &src = variantHash();
  // Index 5000 is key93815, an entry that already exists, so the write below changes a value and
  // does not grow the table.
  const std::string &k = keys()[kCount / 2];
  for (auto _ : state) {
    CQBAnyVar copy = src;
    copy(TPLCSTR<char>(k.data(), k.size())).setInt64(-1);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_Detach_Variant);

void BM_Detach_StdMap(benchmark::State &state) {
  const StdMap &src = stdMap();
  const std::string &k = keys()[kCount / 2];
  for (auto _ : state) {
    StdMap copy = src;
    // Puts a new pointer into the copy. Writing through the old one would change the long that the
    // source map shares.
    copy[k] = std::make_shared<long>(-1);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_Detach_StdMap);

// Collects the times of the run so that main can print the ratios.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
  // Time per iteration by benchmark name; a later run of the same name replaces the earlier one.
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  CRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (const char *what : {"Copy", "Read", "Detach"}) {
    // The names are rebuilt from the function names, so a renamed benchmark silently loses its
    // ratio line. A pair left incomplete by a benchmark filter is skipped too. A ratio below 1
    // means the variant was faster.
    auto v = reporter.times.find(std::string("BM_") + what + "_Variant");
    auto s = reporter.times.find(std::string("BM_") + what + "_StdMap");
    if (v != reporter.times.end() && s != reporter.times.end() && s->second > 0)
      std::printf("ratio %-6s variant/std::unordered_map = %.3g\n", what, v->second / s->second);
  }
  return 0;
}
