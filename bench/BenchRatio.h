#pragma once
// What the ratio benchmarks share: a console reporter that adds one
// "ours/ref" line per job, and the main that runs them through a reporter.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace Bench {

// Prints the usual table, then one ratio line per pair of runs named
// "<job>/ours" and "<job>/ref"; further name parts (such as "/min_time:3")
// are dropped.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred)
        continue;
      std::string name = r.benchmark_name();
      size_t slash = name.find('/');
      if (slash == std::string::npos)
        continue;
      std::string side = name.substr(slash + 1);
      side = side.substr(0, side.find('/'));
      m_times[name.substr(0, slash)][side] = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nratio ours/ref (below 1: faster than the reference)\n");
    for (const auto &job : m_times) {
      auto ours = job.second.find("ours");
      auto ref = job.second.find("ref");
      if (ours == job.second.end() || ref == job.second.end() || ref->second <= 0)
        continue;
      std::printf("  %-16s %6.2f\n", job.first.c_str(), ours->second / ref->second);
    }
  }

private:
  std::map<std::string, std::map<std::string, double>> m_times;
};

// The body of a benchmark program's main, reporting through `reporter`.
inline int RunBenchmarks(int argc, char **argv, benchmark::BenchmarkReporter &reporter) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

// The main of a program whose benchmarks come in "ours"/"ref" pairs.
inline int RunRatioBenchmarks(int argc, char **argv) {
  CRatioReporter reporter;
  return RunBenchmarks(argc, argv, reporter);
}

} // namespace Bench
