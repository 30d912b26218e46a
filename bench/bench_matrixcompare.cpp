// Normalising 100 MB console texts, against `wc -w` on the same file in the
// same run: the program and wc each run as a child process; the library is
// also measured in-process on the mixed log. Times are wall clock and CPU
// (user + system); the program's peak memory is reported against the input.
// Texts: a mixed MATLAB log (to standard output), one word of 100 MB (one
// token across every buffer refill; to a file and to standard output) and
// 100 MB of scilab_qtv complex lines (to a file).
#include "tools/matrixcompare/MatrixFile.h"
#include "tools/matrixcompare/MatrixLexer.h"
#include "bench/BenchChild.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

extern char **environ;

namespace {

std::string g_log;
size_t g_logSize = 0;

struct STimes {
  double wall = 0, cpu = 0;
  long peakKB = 0;
  int runs = 0;
};
std::map<std::string, STimes> g_times;

// One input of the comparison: its file, size and matrixcompare type.
struct SText {
  std::string name, type, path;
  size_t size = 0;
};
std::vector<SText> g_texts;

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

std::string TempName(const char *what) {
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/matrixcompare-bench-" + what + "-XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) {
    std::perror("mkstemp");
    std::exit(1);
  }
  close(fd);
  return pattern;
}

// Runs a command with its output thrown away; returns wall and CPU seconds,
// and, when asked, the command's peak resident size. The child of a large
// process would count that process's pages as its own until it starts the
// command, so the peak is taken by GNU time(1) as the command's parent.
void RunChild(std::vector<std::string> args, double &wall, double &cpu, long *peakKB = nullptr) {
  std::string peakFile;
  if (peakKB) {
    peakFile = TempName("peak");
    args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", peakFile});
  }
  Bench::RunChild(std::move(args), wall, cpu);
  if (peakKB) {
    FILE *f = std::fopen(peakFile.c_str(), "r");
    if (!f || std::fscanf(f, "%ld", peakKB) != 1)
      *peakKB = 0;
    if (f)
      std::fclose(f);
    std::remove(peakFile.c_str());
  }
}

void Record(benchmark::State &state, const std::string &name, double wall, double cpu,
            long peakKB = 0) {
  state.SetIterationTime(wall);
  STimes &t = g_times[name];
  t.wall += wall;
  t.cpu += cpu;
  t.peakKB = std::max(t.peakKB, peakKB);
  ++t.runs;
}

// One word of the given size, then a line end.
void WriteWord(const std::string &path, size_t bytes) {
  FILE *f = std::fopen(path.c_str(), "w");
  std::string chunk(1 << 20, 'w');
  for (size_t done = 0; done < bytes; done += chunk.size())
    std::fwrite(chunk.data(), 1, std::min(chunk.size(), bytes - done), f);
  std::fputc('\n', f);
  std::fclose(f);
}

// Lines of complex numbers as a generated program prints them for Scilab,
// about 200 KB each, with zero parts that the normaliser drops.
void WriteComplexLines(const std::string &path, size_t bytes) {
  FILE *f = std::fopen(path.c_str(), "w");
  size_t written = 0;
  char buf[64];
  for (int i = 0; written < bytes; ++i) {
    int n = i % 3 == 0   ? std::snprintf(buf, sizeof buf, "   0 +%d.25i", i % 97)
            : i % 3 == 1 ? std::snprintf(buf, sizeof buf, "   %d.5 +0i", i % 89)
                         : std::snprintf(buf, sizeof buf, "   %d -%d.75i", i % 83, i % 7);
    std::fwrite(buf, 1, size_t(n), f);
    written += size_t(n);
    if (i % 16384 == 16383) {
      std::fputc('\n', f);
      ++written;
    }
  }
  std::fputc('\n', f);
  std::fclose(f);
}

void BM_WcText(benchmark::State &state, const SText *text) {
  for (auto _ : state) {
    double wall, cpu;
    RunChild({"wc", "-w", text->path}, wall, cpu);
    Record(state, "wc " + text->name, wall, cpu);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text->size));
}

void BM_ProgramText(benchmark::State &state, const SText *text) {
  for (auto _ : state) {
    double wall, cpu;
    long peak = 0;
    // Into a file, as the program is used: the text goes out as it is made.
    RunChild({ZQV_MATRIXCOMPARE, text->type, text->path, text->path + ".out"}, wall, cpu, &peak);
    Record(state, "program " + text->name, wall, cpu, peak);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text->size));
}

// To standard output, which gets the text once the input is read: the
// program holds it all.
void BM_ProgramTextToStdout(benchmark::State &state, const SText *text) {
  for (auto _ : state) {
    double wall, cpu;
    long peak = 0;
    RunChild({ZQV_MATRIXCOMPARE, text->type, text->path, "-"}, wall, cpu, &peak);
    Record(state, "program " + text->name + " to standard output", wall, cpu, peak);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text->size));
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
    long peak = 0;
    RunChild({ZQV_MATRIXCOMPARE, "matlab", g_log, "-"}, wall, cpu, &peak);
    Record(state, "program", wall, cpu, peak);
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

size_t FileSize(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
}

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  g_log = TempName("log");
  WriteLog(g_log, size_t(100) << 20);
  g_texts.reserve(2);
  g_texts.push_back({"word", "matlab", TempName("word"), 0});
  WriteWord(g_texts.back().path, size_t(100) << 20);
  g_texts.push_back({"qtv", "scilab_qtv", TempName("qtv"), 0});
  WriteComplexLines(g_texts.back().path, size_t(100) << 20);
  for (SText &t : g_texts) {
    t.size = FileSize(t.path);
    benchmark::RegisterBenchmark(("BM_WcW/" + t.name).c_str(), BM_WcText, &t)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark(("BM_MatrixcompareProgram/" + t.name).c_str(), BM_ProgramText, &t)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    if (t.name == "word")
      benchmark::RegisterBenchmark(("BM_MatrixcompareProgram/" + t.name + "/stdout").c_str(),
                                   BM_ProgramTextToStdout, &t)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(3);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(g_log.c_str());
  for (const SText &t : g_texts) {
    std::remove(t.path.c_str());
    std::remove((t.path + ".out").c_str());
  }
  auto mean = [](const STimes &t, bool wall) {
    return t.runs ? (wall ? t.wall : t.cpu) / t.runs : 0.0;
  };
  auto report = [&](const std::string &what, const STimes &t, const STimes &wc, size_t size) {
    if (!t.runs || !wc.runs)
      return;
    std::printf("matrixcompare %s / wc -w on %.0f MB: wall %.2fx, cpu %.2fx (limit 2x)",
                what.c_str(), double(size) / (1 << 20), mean(t, true) / mean(wc, true),
                mean(t, false) / mean(wc, false));
    if (t.peakKB)
      std::printf(", peak memory %.0f MB = %.2fx the input", double(t.peakKB) / 1024,
                  double(t.peakKB) * 1024 / double(size));
    std::printf("\n");
  };
  const STimes &wc = g_times["wc"];
  report("program", g_times["program"], wc, g_logSize);
  report("library", g_times["library"], wc, g_logSize);
  for (const SText &t : g_texts) {
    report("program (" + t.name + ")", g_times["program " + t.name], g_times["wc " + t.name],
           t.size);
    const std::string toStdout = "program " + t.name + " to standard output";
    report("program (" + t.name + " to standard output)", g_times[toStdout],
           g_times["wc " + t.name], t.size);
  }
  return 0;
}
