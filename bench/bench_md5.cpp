// CMD5 on a 256 MB buffer against md5sum on the same bytes (read from a
// file in the page cache), measured in the same run. Prints the ratio of
// the two real times; it belongs within 1.5.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "qblib2/Misc/MD5.h"

namespace {

// Times two ways of hashing the same pseudo-random bytes and turns the two times into a pass or
// fail exit code. The bytes live in a buffer built once on first use; the in-process benchmark
// hashes it directly, while the md5sum one reads a file written from it. Each benchmark leaves its
// hex digest in a global and its time in the reporter, so main can compare both only after the
// run.
const size_t kSize = size_t(256) << 20;

std::vector<unsigned char> &buffer() {
  static std::vector<unsigned char> data = [] {
    std::vector<unsigned char> d(kSize);
    std::mt19937_64 rng(42);
    // Each draw fills eight bytes, low byte first, so kSize must stay a multiple of 8 or the inner
    // loop would write past the end.
    for (size_t i = 0; i < kSize; i += 8) {
      uint64_t r = rng();
      for (int k = 0; k < 8; ++k)
        d[i + size_t(k)] = static_cast<unsigned char>(r >> (8 * k));
    }
    return d;
  }();
  return data;
}

std::string &dataFile() {
  static std::string path = [] {
    // mkstemp replaces the X's in this array, so it must be writable and is returned as the final
    // path.
    char tmpl[] = "/tmp/zqv-bench-md5-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0)
      abort();
    const std::vector<unsigned char> &d = buffer();
    size_t off = 0;
    while (off < d.size()) {
      // write may take fewer bytes than asked, so the loop goes on from the offset reached.
      ssize_t n = write(fd, d.data() + off, d.size() - off);
      if (n <= 0)
        abort();
      off += size_t(n);
    }
    close(fd);
    return std::string(tmpl);
  }();
  return path;
}

std::string g_Ours, g_Theirs;

// One call digests at most 2^31 - 1 bytes, so large buffers go in pieces.
CMD5Digest digestOf(const std::vector<unsigned char> &d) {
  md5_state_t st;
  md5_init(&st);
  const size_t piece = size_t(1) << 30;
  for (size_t off = 0; off < d.size(); off += piece) {
    size_t n = d.size() - off < piece ? d.size() - off : piece;
    md5_append(&st, d.data() + off, int(n));
  }
  unsigned char out[16];
  md5_finish(&st, out);
  CMD5Digest digest;
  digest.setData(out);
  return digest;
}

void BM_CMD5(benchmark::State &state) {
  const std::vector<unsigned char> &d = buffer();
  for (auto _ : state) {
    CMD5Digest digest;
    digest.generate(d.data(), int(d.size()));
    benchmark::DoNotOptimize(digest);
    g_Ours = digest.toStr(true);
  }
  // Checked after the loop, so this second hashing of the buffer is not timed.
  if (g_Ours != std::string(digestOf(d).toStr(true)))
    state.SkipWithError("digest differs between one call and pieces");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

void BM_md5sum(benchmark::State &state) {
  // Creates the file on first use, before timing starts.
  const std::string cmd = "md5sum " + dataFile();
  { // warm the page cache
    FILE *p = popen(cmd.c_str(), "r");
    char buf[128];
    while (p && fgets(buf, sizeof(buf), p)) {
    }
    if (p)
      pclose(p);
  }
  for (auto _ : state) {
    FILE *p = popen(cmd.c_str(), "r");
    char buf[128] = {0};
    if (!p || !fgets(buf, sizeof(buf), p)) {
      state.SkipWithError("md5sum failed");
      break;
    }
    pclose(p);
    // md5sum prints 32 hex digits before the file name; only those are kept for the comparison in
    // main.
    g_Theirs.assign(buf, 32);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

BENCHMARK(BM_CMD5)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// Real time is needed here because the hashing happens in a child process, whose CPU time is not
// this thread's.
BENCHMARK(BM_md5sum)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      if (r.run_type != Run::RT_Iteration)
        continue;
      double t = r.GetAdjustedRealTime();
      // Names carry suffixes for the settings, such as the minimum time, so only the start is
      // matched.
      if (r.benchmark_name().find("BM_CMD5") == 0)
        ours = t;
      else if (r.benchmark_name().find("BM_md5sum") == 0)
        theirs = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double ours = 0, theirs = 0;
};

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  unlink(dataFile().c_str());
  // A time stays 0 when its benchmark was filtered out; then there is no ratio and the exit code
  // is 0.
  if (reporter.ours > 0 && reporter.theirs > 0) {
    double ratio = reporter.ours / reporter.theirs;
    printf("CMD5 / md5sum time ratio: %.3f (%s)\n", ratio,
           ratio <= 1.5 ? "within 1.5" : "ABOVE 1.5");
    if (g_Ours != g_Theirs) {
      printf("digests differ: %s vs %s\n", g_Ours.c_str(), g_Theirs.c_str());
      return 1;
    }
    return ratio <= 1.5 ? 0 : 1;
  }
  return 0;
}
