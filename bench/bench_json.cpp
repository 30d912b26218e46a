// Writes and reads a JSON document of about 50 MB through the utility
// library (DumpJSONA, ParseJSON) and through nlohmann-json directly, and
// prints the time ratios of the two at the end of the run.

#include "qblib2/Misc/DumpJSON.h"
#include "qblib2/Misc/ParseJSON.h"
#include "qblib2/Types/QBAnyVar.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace {

using json = nlohmann::json;

// The first benchmark to call docs() builds one set of random records in both libraries' value
// types and keeps the two texts dumped from them. The write benchmarks dump these shared trees
// again, and the read benchmarks both parse the text written by DumpJSONA, so the parsers get
// equal input. CRatioReporter collects the time of each benchmark while the normal table is
// printed and divides the paired times once all runs are over.
constexpr size_t kTargetBytes = 50u << 20;

// One record of the document, built the same way for both libraries.
struct SRecord {
  std::string name;
  long id;
  double value;
  bool flag;
  std::vector<long> counts;
  std::vector<std::string> tags;
};

SRecord makeRecord(std::mt19937 &rng, size_t i) {
  SRecord r;
  // The two quotes and the tab have to be escaped in JSON, so each name makes the writers and
  // parsers handle three escapes.
  r.name = "record \"" + std::to_string(i) + "\"\twith text";
  // The order of the draws from rng is part of the data: moving, adding or removing one changes
  // all values after it.
  r.id = static_cast<long>(rng());
  r.value = std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
  r.flag = rng() & 1;
  for (int k = 0; k < 6; ++k)
    r.counts.push_back(static_cast<long>(rng() % 100000));
  for (int k = 0; k < 3; ++k)
    r.tags.push_back("tag" + std::to_string(rng() % 1000));
  return r;
}

struct SDocs {
  CQBAnyVar var;
  json nl;
  std::string varText;
  std::string nlText;
};

SDocs &docs() {
  static SDocs d = [] {
    SDocs d;
    // The fixed seed gives the same document in each run, so times from different runs can be
    // compared.
    std::mt19937 rng(1);
    CQBAnyVar &records = d.var("records");
    json &nlRecords = d.nl["records"];
    // Assigning an empty array makes the type explicit and keeps "records" an array even if no
    // record is added.
    nlRecords = json::array();
    // About 230 bytes a record in the tab-indented layout.
    const size_t count = kTargetBytes / 230;
    // The vector gets its full length here, before the loop fills the elements by index.
    records.setEmtpyVector(count);
    for (size_t i = 0; i < count; ++i) {
      const SRecord r = makeRecord(rng, i);
      CQBAnyVar &v = records[i];
      v("name").setString(TPLCSTR<char>(r.name));
      v("id").setInt64(r.id);
      v("value").setFloat(r.value);
      v("flag").setBool(r.flag);
      CQBAnyVar &counts = v("counts");
      CQBAnyVar &tags = v("tags");
      // A list made up solely of pairs that start with a string becomes a JSON object in
      // nlohmann-json, not an array of arrays.
      json j = {{"name", r.name}, {"id", r.id}, {"value", r.value}, {"flag", r.flag}};
      for (size_t k = 0; k < r.counts.size(); ++k)
        counts[k].setInt64(r.counts[k]);
      for (size_t k = 0; k < r.tags.size(); ++k)
        tags[k].setString(TPLCSTR<char>(r.tags[k]));
      j["counts"] = r.counts;
      j["tags"] = r.tags;
      nlRecords.push_back(std::move(j));
    }
    d.varText = DumpJSONA(d.var);
    // One tab per level makes the output indented like the library's text, instead of the compact
    // form dump() gives by default.
    d.nlText = d.nl.dump(1, '\t');
    std::fprintf(stderr, "document: %zu bytes (library layout), %zu bytes (nlohmann layout)\n",
                 d.varText.size(), d.nlText.size());
    return d;
  }();
  return d;
}

void BM_WriteLibrary(benchmark::State &state) {
  const SDocs &d = docs();
  for (auto _ : state) {
    TQBString<char> text = DumpJSONA(d.var);
    benchmark::DoNotOptimize(text.data());
  }
  // Throughput counts the bytes of the library's own layout, while the nlohmann writer counts
  // those of nlText. The ratios at the end use times alone.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.varText.size()));
}

void BM_WriteNlohmann(benchmark::State &state) {
  const SDocs &d = docs();
  for (auto _ : state) {
    std::string text = d.nl.dump(1, '\t');
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.nlText.size()));
}

void BM_ReadLibrary(benchmark::State &state) {
  const SDocs &d = docs();
  // The conversion to the library's string type is done before the loop, so it is not timed.
  const TQBString<char> text(d.varText);
  for (auto _ : state) {
    // The parsed value is destroyed at the end of each pass, so freeing the tree is part of the
    // time, as it is for nlohmann-json below.
    CQBAnyVar v = ParseJSON(text);
    benchmark::DoNotOptimize(&v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ReadNlohmann(benchmark::State &state) {
  const SDocs &d = docs();
  for (auto _ : state) {
    json j = json::parse(d.varText);
    benchmark::DoNotOptimize(&j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.varText.size()));
}

BENCHMARK(BM_WriteLibrary)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WriteNlohmann)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadLibrary)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadNlohmann)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Console output plus the ratios of the library against nlohmann-json.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    // Plain runs, or the median when only aggregates are reported.
    for (const Run &r : runs) {
      // function_name is the bare registered name, without the suffix that MinTime adds to the
      // displayed one, so it matches the names looked up in Finalize().
      const std::string &name = r.run_name.function_name;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        m_Median[name] = r.GetAdjustedRealTime();
      else if (r.run_type == Run::RT_Iteration)
        m_Times[name] = r.GetAdjustedRealTime();
    }
    // Medians are copied last and so replace single times. With repetitions, m_Times would
    // otherwise hold just the last one.
    for (const auto &[name, t] : m_Median)
      m_Times[name] = t;
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    printRatio("write", "BM_WriteLibrary", "BM_WriteNlohmann");
    printRatio("read", "BM_ReadLibrary", "BM_ReadNlohmann");
  }

private:
  void printRatio(const char *what, const std::string &lib, const std::string &ref) {
    const auto a = m_Times.find(lib), b = m_Times.find(ref);
    // A benchmark left out by a filter has no entry, and then no ratio is printed. The last test
    // prevents a division by zero.
    if (a == m_Times.end() || b == m_Times.end() || b->second <= 0)
      return;
    // Below 1 the library is faster: 300 ms against 150 ms prints 2.00, and 150 ms against 300 ms
    // prints 0.50.
    std::printf("ratio %s: library / nlohmann-json = %.2f\n", what, a->second / b->second);
  }
  std::map<std::string, double> m_Times;
  std::map<std::string, double> m_Median;
};

} // namespace

int main(int argc, char **argv) {
  CRatioReporter reporter;
  return Bench::RunBenchmarks(argc, argv, reporter);
}
