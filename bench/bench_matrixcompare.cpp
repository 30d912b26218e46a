// Normalising a 100 MB console log, against `wc -w` on the same file in the
// same run: the program and wc each run as a child process; the library is
// also measured in-process. Times are wall clock and CPU (user + system).
#include "tools/matrixcompare/MatrixFile.h"
#include "tools/matrixcompare/MatrixLexer.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

extern char **environ;

namespace {

std::string g_log;
size_t g_logSize = 0;

struct STimes {
  double wall = 0, cpu = 0;
  int runs = 0;
};
std::map<std::string, STimes> g_times;

// A console log as MATLAB or Octave would leave it: displays of matrices in
// format short, wide ones in column blocks, complex rows, scalars, text.
void WriteLog(const std::string &path, size_t bytes) {
  FILE *f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  uint64_t state = 88172645463325252ull;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  auto value = [&] { return double(int64_t(next() % 200000) - 100000) / 10000.0; };
  size_t written = 0;
  auto put = [&](const char *s, int n) {
    std::fwrite(s, 1, size_t(n), f);
    written += size_t(n);
  };
  char buf[256];
  int count = 0;
  while (written < bytes) {
    ++count;
    switch (next() % 6) {
    case 0:
    case 1: { // a matrix
      put(buf, std::snprintf(buf, sizeof buf, "m%d =\n\n", count));
      int rows = 2 + int(next() % 8), cols = 2 + int(next() % 7);
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c)
          put(buf, std::snprintf(buf, sizeof buf, "%9.4f", value()));
        put("\n", 1);
      }
      put("\n", 1);
      break;
    }
    case 2: { // a wide matrix in column blocks
      put(buf, std::snprintf(buf, sizeof buf, "w%d =\n\n", count));
      int rows = 1 + int(next() % 3), first = 1;
      for (int block = 0; block < 3; ++block) {
        int last = first + (block < 2 ? 7 : 3);
        put(buf, std::snprintf(buf, sizeof buf, " Columns %d through %d:\n\n", first, last));
        for (int r = 0; r < rows; ++r) {
          for (int c = first; c <= last; ++c)
            put(buf, std::snprintf(buf, sizeof buf, "%10.4f", value()));
          put("\n", 1);
        }
        put("\n", 1);
        first = last + 1;
      }
      break;
    }
    case 3: { // a complex row
      put(buf, std::snprintf(buf, sizeof buf, "z%d =\n\n", count));
      for (int c = 0; c < 3; ++c) {
        double im = value();
        put(buf, std::snprintf(buf, sizeof buf, "%9.4f %c %6.4fi", value(), im < 0 ? '-' : '+',
                               im < 0 ? -im : im));
      }
      put("\n\n", 2);
      break;
    }
    case 4: // a scalar
      put(buf, std::snprintf(buf, sizeof buf, "ans = %.4f\n", value()));
      break;
    default: // text
      put(buf, std::snprintf(buf, sizeof buf, "Elapsed time is %.6f seconds.\n", value() + 10));
      break;
    }
  }
  std::fclose(f);
  g_logSize = written;
}

double CpuSeconds(const struct rusage &ru) {
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Runs a command with its output thrown away; returns wall and CPU seconds.
void RunChild(std::vector<std::string> args, double &wall, double &cpu) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char *> argv;
  for (auto &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot run %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cpu = CpuSeconds(ru);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
}

void Record(benchmark::State &state, const char *name, double wall, double cpu) {
  state.SetIterationTime(wall);
  STimes &t = g_times[name];
  t.wall += wall;
  t.cpu += cpu;
  ++t.runs;
}

void BM_WcW(benchmark::State &state) {
  for (auto _ : state) {
    double wall, cpu;
    RunChild({"wc", "-w", g_log}, wall, cpu);
    Record(state, "wc", wall, cpu);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_logSize));
}

void BM_MatrixcompareProgram(benchmark::State &state) {
  for (auto _ : state) {
    double wall, cpu;
    RunChild({ZQV_MATRIXCOMPARE, "matlab", g_log, "-"}, wall, cpu);
    Record(state, "program", wall, cpu);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_logSize));
}

void BM_NormaliseInProcess(benchmark::State &state) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::clock_t cpuStart = std::clock();
    FILE *in = std::fopen(g_log.c_str(), "r");
    std::string out;
    out.reserve(g_logSize + g_logSize / 4);
    {
      CMatrixLexer lexer(in);
      CMatrixFile::Normalise(CMatrixFile::TYPE_MATLAB, lexer, out);
    }
    std::fclose(in);
    benchmark::DoNotOptimize(out.data());
    double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Record(state, "library", wall, cpu);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_logSize));
}

} // namespace

BENCHMARK(BM_WcW)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MatrixcompareProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NormaliseInProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/matrixcompare-bench-XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) {
    std::perror("mkstemp");
    return 1;
  }
  close(fd);
  g_log = pattern;
  WriteLog(g_log, size_t(100) << 20);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(g_log.c_str());
  auto mean = [](const STimes &t, bool wall) {
    return t.runs ? (wall ? t.wall : t.cpu) / t.runs : 0.0;
  };
  const STimes &wc = g_times["wc"];
  for (const char *name : {"program", "library"}) {
    const STimes &t = g_times[name];
    if (!t.runs || !wc.runs)
      continue;
    std::printf("matrixcompare %s / wc -w on %.0f MB: wall %.2fx, cpu %.2fx (limit 3x)\n", name,
                double(g_logSize) / (1 << 20), mean(t, true) / mean(wc, true),
                mean(t, false) / mean(wc, false));
  }
  return 0;
}
