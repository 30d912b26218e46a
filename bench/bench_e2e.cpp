// Whole programs through the compiler, each against a reference in the same
// run (pairs "<job>/ours" and "<job>/ref"):
//   Compile1k, Compile8k: zqv-codegen on a generated script of 1,000 and of
//            8,000 lines against `gcc -O0 -std=c99 -c` of the C it writes;
//   Growth:  zqv-codegen at 8,000 lines against 1,000 lines (9 is linear
//            growth), and the same for their peak resident memory;
//   Deep:    one statement summing 3,000 loop-carried scalars against 3,000
//            statements adding one of them each;
//   Octave:  the compiled loop-heavy program (gcc -O2 -std=c99) against
//            Octave running the same script, less Octave's start-up time on
//            an empty script;
//   HandC:   the compiled loop-heavy program against the same loops written
//            by hand in C with int counters, both gcc -O2 -std=c99;
//   Kernel*: four small kernels (a column sum called in a loop, a 3-point
//            smoothing, a 4x4 matrix times a 4-vector, a double loop with
//            an if) compiled, against each written in C as an engineer
//            would (size_t counters, local accumulators), both gcc -O2
//            -std=c99; a small version of each is checked against Octave.
// The run also prints the code lines of the first whole program's C.
// Compiles are the best of three runs, the others of five. Before timing,
// every compiled program's output is compared with Octave's (through
// matrixcompare); a difference ends the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchChild.h"
#include "bench/BenchPrograms.h"
#include "bench/BenchRatio.h"

namespace fs = std::filesystem;

namespace {

constexpr int Runs = 5;
constexpr int CompileRuns = 3;
constexpr int SmallLines = 1000, LargeLines = 8000, DeepTerms = 3000;
// The loop program's size against Octave (10^6 inner iterations keep
// Octave at about a second) and against the hand-written C (10^8, so that
// process start-up does not hide the loops).
constexpr int OctaveN = 1000;
constexpr int HandN = 10000;

const fs::path &workDir() {
  static const fs::path dir = fs::temp_directory_path() / "zqv-bench-e2e";
  return dir;
}

void fail(const std::string &what) {
  std::fprintf(stderr, "bench_e2e: %s\n", what.c_str());
  std::exit(1);
}

// Untimed preparation steps; their output goes to the log beside them.
void shell(const std::string &cmd) {
  if (std::system(cmd.c_str()) != 0)
    fail("failed: " + cmd);
}

std::string quote(const fs::path &p) { return "'" + p.string() + "'"; }

// A sum of loop-carried scalars a1..aN, in one statement or in N
// statements of one addition each.
std::string deepProgram(int terms, bool oneStatement) {
  std::string text = "u = 0;\nfor k = 1:3\n  u = u + 1;\nend\n";
  for (int i = 1; i <= terms; ++i)
    text += "a" + std::to_string(i) + " = u + " + std::to_string(i % 7) + ";\n";
  if (oneStatement) {
    text += "s = a1";
    for (int i = 2; i <= terms; ++i)
      text += " + a" + std::to_string(i);
    text += ";\n";
  } else {
    text += "s = 0;\n";
    for (int i = 1; i <= terms; ++i)
      text += "s = s + a" + std::to_string(i) + ";\n";
  }
  return text + "disp(s)\n";
}

// A double loop with a division and an if; the count stays an integer. n is
// loop-carried so that it is a run-time value in both languages' eyes.
std::string loopProgram(int n) {
  std::ostringstream os;
  os << "n = 0;\nfor k = 1:1\n  n = n + " << n << ";\nend\n"
     << "c = 0;\nfor i = 1:n\n  for j = 1:n\n    q = (i * 7 + j) / 3;\n"
     << "    if q > j\n      c = c + 1;\n    else\n      c = c - 1;\n    end\n"
     << "  end\nend\ndisp(c)\n";
  return os.str();
}

std::string handProgram(int n) {
  std::ostringstream os;
  os << "#include <stdio.h>\n\nint main(void) {\n  int n = " << n << ", c = 0;\n"
     << "  for (int i = 1; i <= n; i++)\n    for (int j = 1; j <= n; j++) {\n"
     << "      double q = (i * 7.0 + j) / 3.0;\n      if (q > j)\n        c++;\n"
     << "      else\n        c--;\n    }\n  printf(\"%d\\n\", c);\n  return 0;\n}\n";
  return os.str();
}

void write(const fs::path &file, const std::string &text) {
  std::ofstream f(file);
  f << text;
  if (!f)
    fail("cannot write " + file.string());
}

std::vector<std::string> cFiles(const fs::path &outdir) {
  std::vector<std::string> files;
  for (const auto &e : fs::directory_iterator(outdir))
    if (e.path().extension() == ".c")
      files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> codegenArgs(const fs::path &dir) {
  return {ZQV_CODEGEN, "--outdir", (dir / "o").string(), (dir / "main.m").string()};
}

// What the compile jobs time against zqv-codegen: gcc translating its C to
// objects in dir/obj, nothing linked; its messages go to the log.
std::vector<std::string> gccObjectArgs(const fs::path &dir) {
  fs::create_directories(dir / "obj");
  std::string cmd = "cd " + quote(dir / "obj") + " && exec gcc -O0 -std=c99 -c";
  for (const auto &f : cFiles(dir / "o"))
    cmd += " " + quote(f);
  return {"sh", "-c", cmd + " 2>>" + quote(dir / "timed.log")};
}

std::vector<std::string> gccArgs(const fs::path &dir, const std::string &opt) {
  std::vector<std::string> args = {"gcc",
                                   opt,
                                   "-std=c99",
                                   "-Wall",
                                   "-Wextra",
                                   "-Werror",
                                   "-Wno-unknown-pragmas",
                                   "-Wno-unused",
                                   "-o",
                                   (dir / "prog").string()};
  for (auto &f : cFiles(dir / "o"))
    args.push_back(f);
  args.push_back("-lm");
  return args;
}

std::vector<std::string> octaveArgs(const fs::path &script) {
  return {"octave-cli", "-q", "--no-gui", "--norc", "--no-history", script.string()};
}

// Compiles dir/main.m and builds it; then checks that its output, after
// matrixcompare, is Octave's.
void buildAndCheck(const fs::path &dir, const std::string &opt, bool formatLong = false) {
  const fs::path log = dir / "prepare.log";
  std::string cmd;
  for (const auto &a : codegenArgs(dir))
    cmd += quote(a) + " ";
  shell(cmd + "> " + quote(log) + " 2>&1");
  cmd.clear();
  for (const auto &a : gccArgs(dir, opt))
    cmd += quote(a) + " ";
  shell(cmd + ">> " + quote(log) + " 2>&1");
  // Long format shows every digit the compiled program prints.
  const std::string script = formatLong ? "--eval \"format long; source('main.m')\"" : "main.m";
  shell("cd " + quote(dir) + " && ./prog > gen.txt && octave-cli -q --no-gui --norc " +
        "--no-history " + script + " > ref.txt && " + ZQV_MATRIXCOMPARE +
        " matlab ref.txt ref.n && " + ZQV_MATRIXCOMPARE +
        " matlab_qtv gen.txt gen.n && cmp -s ref.n gen.n");
}

std::string firstLine(const fs::path &file) {
  std::ifstream f(file);
  std::string line;
  std::getline(f, line);
  return line;
}

// The kernels: each is the M program of a repetition count and the C an
// engineer would write for it. The counts are loop-carried, so that they
// are run-time values.
struct SKernel {
  const char *Name;
  int SmallReps, Reps;
  std::string (*Program)(int reps);
  const char *Function; // a function file, colsum.m, or null
  std::string (*Hand)(int reps);
};

std::string repsPrologue(int reps) {
  return "R = 0;\nfor k = 1:1\n  R = R + " + std::to_string(reps) +
         ";\nend\ns = 0;\nfor k = 1:2\n  s = s + 0.5;\nend\n";
}

std::string colsumProgram(int reps) {
  return repsPrologue(reps) + "A = reshape(1:10000, 100, 100) * s;\nt = 0;\nfor r = 1:R\n" +
         "  A(1, 1) = r;\n  t = t + colsum(A);\nend\ndisp(t)\n";
}
const char *ColsumFunction = "function s = colsum(A)\n  s = 0;\n  for j = 1:100\n"
                             "    for i = 1:100\n      s = s + A(i, j);\n    end\n  end\nend\n";
std::string colsumHand(int reps) {
  return "#include <stdio.h>\n#include <stddef.h>\n\nstatic double colsum(const double *a) {\n"
         "  double s = 0.0;\n  for (size_t j = 0; j < 100; j++) {\n    double acc = 0.0;\n"
         "    for (size_t i = 0; i < 100; i++)\n      acc += a[j * 100 + i];\n    s += acc;\n  }\n"
         "  return s;\n}\n\nint main(void) {\n  static double a[10000];\n  double t = 0.0;\n"
         "  int reps = " +
         std::to_string(reps) +
         ";\n  for (size_t i = 0; i < 10000; i++)\n    a[i] = (double)(i + 1);\n"
         "  for (int r = 1; r <= reps; r++) {\n    a[0] = r;\n    t += colsum(a);\n  }\n"
         "  printf(\"%.17g\\n\", t);\n  return 0;\n}\n";
}

std::string smoothProgram(int reps) {
  return repsPrologue(reps) + "n = 10000;\na = (1:n) * s;\nb = zeros(1, n);\nfor r = 1:R\n" +
         "  a(1) = r;\n  b(2:n-1) = (a(1:n-2) + a(2:n-1) + a(3:n)) / 3;\nend\ndisp(sum(b))\n";
}
std::string smoothHand(int reps) {
  return "#include <stdio.h>\n#include <stddef.h>\n\nint main(void) {\n"
         "  static double a[10000], b[10000];\n  double sum = 0.0;\n  int reps = " +
         std::to_string(reps) +
         ";\n  for (size_t i = 0; i < 10000; i++)\n    a[i] = (double)(i + 1);\n"
         "  for (int r = 1; r <= reps; r++) {\n    a[0] = r;\n"
         "    for (size_t i = 1; i < 9999; i++)\n      b[i] = (a[i - 1] + a[i] + a[i + 1]) / 3.0;\n"
         "  }\n  for (size_t i = 0; i < 10000; i++)\n    sum += b[i];\n"
         "  printf(\"%.17g\\n\", sum);\n  return 0;\n}\n";
}

// The rows sum to one: the vector stays bounded.
std::string matvecProgram(int reps) {
  return repsPrologue(reps) +
         "M = [0.4 0.3 0.2 0.1; 0.1 0.4 0.3 0.2; 0.2 0.1 0.4 0.3; 0.3 0.2 0.1 0.4] * s;\n"
         "v = [1; 2; 3; 4] * s;\nfor r = 1:R\n  v = M * v;\n  v(1) = v(1) + 1e-9 * r;\nend\n"
         "disp(v)\n";
}
std::string matvecHand(int reps) {
  return "#include <stdio.h>\n#include <stddef.h>\n\nint main(void) {\n"
         "  static const double m[4][4] = {{0.4, 0.3, 0.2, 0.1}, {0.1, 0.4, 0.3, 0.2},\n"
         "                                 {0.2, 0.1, 0.4, 0.3}, {0.3, 0.2, 0.1, 0.4}};\n"
         "  double v[4] = {1.0, 2.0, 3.0, 4.0}, w[4];\n  int reps = " +
         std::to_string(reps) +
         ";\n  for (int r = 1; r <= reps; r++) {\n    for (size_t i = 0; i < 4; i++) {\n"
         "      double acc = 0.0;\n      for (size_t k = 0; k < 4; k++)\n"
         "        acc += m[i][k] * v[k];\n      w[i] = acc;\n    }\n"
         "    for (size_t i = 0; i < 4; i++)\n      v[i] = w[i];\n    v[0] += 1e-9 * r;\n  }\n"
         "  printf(\"%.17g\\n\", v[0]);\n  return 0;\n}\n";
}

// The reps are the loop bound n here.
std::string ifloopProgram(int n) {
  return "n = 0;\nfor k = 1:1\n  n = n + " + std::to_string(n) +
         ";\nend\nm = 0;\nfor k = 1:1\n  m = m + n / 4;\nend\n"
         "c = 0;\nfor i = 1:n\n  for j = 1:n\n    if i * j / (i + j) > m\n      c = c + 1;\n"
         "    end\n  end\nend\ndisp(c)\n";
}
std::string ifloopHand(int n) {
  return "#include <stdio.h>\n#include <stddef.h>\n\nint main(void) {\n  size_t n = " +
         std::to_string(n) +
         ", c = 0;\n  double m = (double)n / 4.0;\n  for (size_t i = 1; i <= n; i++)\n"
         "    for (size_t j = 1; j <= n; j++)\n"
         "      if ((double)i * (double)j / (double)(i + j) > m)\n        c++;\n"
         "  printf(\"%zu\\n\", c);\n  return 0;\n}\n";
}

const std::vector<SKernel> &kernels() {
  static const std::vector<SKernel> k = {
      {"KernelColsum", 3, 20000, colsumProgram, ColsumFunction, colsumHand},
      {"KernelSmooth", 3, 10000, smoothProgram, nullptr, smoothHand},
      {"KernelMatVec", 10, 10000000, matvecProgram, nullptr, matvecHand},
      {"KernelIfLoop", 100, 12000, ifloopProgram, nullptr, ifloopHand},
  };
  return k;
}

// Builds the kernel's small form and checks it against Octave, then the
// large compiled and hand-written forms, whose first printed values agree.
void prepareKernel(const SKernel &k) {
  const fs::path dir = workDir() / k.Name;
  for (const char *size : {"small", "large"}) {
    const fs::path d = dir / size;
    fs::create_directories(d);
    const bool small = std::string(size) == "small";
    write(d / "main.m", k.Program(small ? k.SmallReps : k.Reps));
    if (k.Function)
      write(d / "colsum.m", k.Function);
    if (small) {
      buildAndCheck(d, "-O2", true);
      continue;
    }
    shell(quote(ZQV_CODEGEN) + " --outdir " + quote(d / "o") + " " + quote(d / "main.m") + " > " +
          quote(d / "prepare.log") + " 2>&1");
    std::string cmd;
    for (const auto &a : gccArgs(d, "-O2"))
      cmd += quote(a) + " ";
    shell(cmd + ">> " + quote(d / "prepare.log") + " 2>&1");
    write(d / "hand.c", k.Hand(k.Reps));
    shell("gcc -O2 -std=c99 -Wall -Wextra -Werror -o " + quote(d / "hand") + " " +
          quote(d / "hand.c"));
    shell(quote(d / "prog") + " > " + quote(d / "gen.txt"));
    shell(quote(d / "hand") + " > " + quote(d / "hand.txt"));
    const double gen = std::atof(firstLine(d / "gen.txt").c_str());
    const double hand = std::atof(firstLine(d / "hand.txt").c_str());
    // disp shows about six significant digits.
    if (std::abs(gen - hand) > std::abs(hand) * 1e-5)
      fail(std::string(k.Name) + ": the compiled kernel disagrees with the hand-written one");
  }
}

// Code lines of a C file from its first function on: no blank, comment or
// pragma lines.
int codeLines(const fs::path &file) {
  std::ifstream f(file);
  std::string line;
  bool on = false;
  int n = 0;
  while (std::getline(f, line)) {
    const size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos)
      continue;
    const std::string t = line.substr(b, line.find_last_not_of(" \t\r") + 1 - b);
    if (!on && t.find('(') != std::string::npos && t.back() == '{' && b == 0)
      on = true;
    if (!on || t.rfind("//", 0) == 0 || t.rfind("#pragma", 0) == 0)
      continue;
    ++n;
  }
  return n;
}

const char *TargetProgram = "a = 3;\nb = a * 2 + 1;\ns = 0;\nfor k = 1:4\n  s = s + k;\nend\n"
                            "A = [1 2; 3 4];\nB = A * s + 1;\nC = A * B;\nif s > 5\n"
                            "  d = addmul(s, b);\nelse\n  d = -1;\nend\ndisp(b)\ndisp(s)\n"
                            "disp(B)\ndisp(C)\ndisp(d)\n";

int targetCodeLines() {
  const fs::path d = workDir() / "target";
  fs::create_directories(d);
  write(d / "main.m", TargetProgram);
  write(d / "addmul.m", "function r = addmul(x, y)\n  r = x * y + 1;\nend\n");
  buildAndCheck(d, "-O0");
  return codeLines(d / "o" / "main.c");
}

struct SPrepared {
  fs::path Small, Large, Deep, Flat, LoopOctave, LoopHand, HandSmall, HandLarge, Empty;
  int TargetLines = 0;
};

void writeCompileJob(const fs::path &dir, const std::string &mainText) {
  fs::create_directories(dir);
  write(dir / "main.m", mainText);
  write(dir / "addsub.m", Bench::AddSubFunction);
  buildAndCheck(dir, "-O0");
}

const SPrepared &prepared() {
  static const SPrepared p = [] {
    SPrepared s;
    const fs::path &w = workDir();
    fs::remove_all(w);
    s.Small = w / "compile-1k";
    s.Large = w / "compile-8k";
    s.Deep = w / "deep";
    s.Flat = w / "flat";
    s.LoopOctave = w / "loop-octave";
    s.LoopHand = w / "loop-hand";
    for (const auto &d : {s.LoopOctave, s.LoopHand})
      fs::create_directories(d);
    writeCompileJob(s.Small, Bench::compileProgram(SmallLines));
    writeCompileJob(s.Large, Bench::compileProgram(LargeLines));
    writeCompileJob(s.Deep, deepProgram(DeepTerms, true));
    writeCompileJob(s.Flat, deepProgram(DeepTerms, false));
    write(s.LoopOctave / "main.m", loopProgram(OctaveN));
    write(s.LoopHand / "main.m", loopProgram(HandN));
    buildAndCheck(s.LoopOctave, "-O2");
    // Octave needs minutes for the large loop; its compiled form is built
    // and checked against the hand-written C instead.
    shell(quote(ZQV_CODEGEN) + " --outdir " + quote(s.LoopHand / "o") + " " +
          quote(s.LoopHand / "main.m") + " > " + quote(s.LoopHand / "prepare.log") + " 2>&1");
    std::string cmd;
    for (const auto &a : gccArgs(s.LoopHand, "-O2"))
      cmd += quote(a) + " ";
    shell(cmd);
    s.HandSmall = w / "hand-small";
    s.HandLarge = w / "hand-large";
    write(w / "hand-small.c", handProgram(OctaveN));
    write(w / "hand-large.c", handProgram(HandN));
    for (const auto &h : {s.HandSmall, s.HandLarge})
      shell("gcc -O2 -std=c99 -Wall -Wextra -Werror -o " + quote(h) + " " +
            quote(h.string() + ".c"));
    // The hand-written loops count what Octave counts, and the large
    // compiled program counts what the large hand-written one does.
    shell(quote(s.HandSmall) + " > " + quote(w / "hand-small.txt"));
    shell(quote(s.HandLarge) + " > " + quote(w / "hand-large.txt"));
    shell(quote(s.LoopHand / "prog") + " > " + quote(s.LoopHand / "gen.txt"));
    const double ref = std::atof(firstLine(s.LoopOctave / "ref.txt").c_str());
    if (std::atof(firstLine(w / "hand-small.txt").c_str()) != ref)
      fail("the hand-written loops disagree with Octave");
    // disp shows six significant digits of the large count.
    const double hand = std::atof(firstLine(w / "hand-large.txt").c_str());
    if (std::abs(std::atof(firstLine(s.LoopHand / "gen.txt").c_str()) - hand) > hand * 1e-5)
      fail("the large compiled loops disagree with the hand-written ones");
    s.Empty = w / "empty.m";
    write(s.Empty, "\n");
    for (const auto &k : kernels())
      prepareKernel(k);
    s.TargetLines = targetCodeLines();
    return s;
  }();
  return p;
}

// Best wall time of Runs runs of a command.
double best(const std::vector<std::string> &args) { return Bench::BestWall(args, Runs); }

// Best wall time and least peak resident size (KB) of CompileRuns runs.
struct SBest {
  double Wall = 0;
  long PeakKB = 0;
};
SBest bestOfCompiles(const std::vector<std::string> &args) {
  SBest b;
  for (int i = 0; i < CompileRuns; ++i) {
    double wall = 0, cpu = 0;
    long peak = 0;
    Bench::RunChild(args, wall, cpu, &peak);
    if (i == 0 || wall < b.Wall)
      b.Wall = wall;
    if (i == 0 || peak < b.PeakKB)
      b.PeakKB = peak;
  }
  return b;
}

// Where one untimed compile of a program spends its time: zqv-codegen's own
// timing lines (--debug=1; a phase under 100 ms prints none, a per-function
// phase prints once per function and is summed), in ms, and the whole.
struct SPhaseTimes {
  std::vector<std::pair<std::string, long>> Phases; // in order of first line
  long WholeMs = 0;
};
SPhaseTimes phaseTimes(const fs::path &dir) {
  const fs::path log = dir / "phases.log";
  std::string cmd = "exec";
  for (const auto &a : codegenArgs(dir))
    cmd += " " + quote(a);
  shell(cmd + " --debug=1 > /dev/null 2> " + quote(log));
  SPhaseTimes t;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Compile time: ", 0) == 0) {
      t.WholeMs = std::atol(line.c_str() + 14);
      continue;
    }
    const size_t at = line.find(" time: ");
    if (at == std::string::npos || line.find(' ') != at || line.size() < at + 9 ||
        line.compare(line.size() - 2, 2, "ms") != 0)
      continue;
    const std::string name = line.substr(0, at);
    const long ms = std::atol(line.c_str() + at + 7);
    auto it = std::find_if(t.Phases.begin(), t.Phases.end(),
                           [&](const auto &p) { return p.first == name; });
    if (it == t.Phases.end())
      t.Phases.emplace_back(name, ms);
    else
      it->second += ms;
  }
  return t;
}

void printPhaseShares(const char *what, const SPhaseTimes &t) {
  if (t.WholeMs <= 0)
    return;
  std::printf("  %s: %ld ms in all\n", what, t.WholeMs);
  long listed = 0;
  for (const auto &[name, ms] : t.Phases) {
    std::printf("    %-14s %6ld ms %5.1f%%\n", name.c_str(), ms,
                100.0 * double(ms) / double(t.WholeMs));
    listed += ms;
  }
  const long rest = t.WholeMs - listed;
  std::printf("    %-14s %6ld ms %5.1f%%  (parsing, phases under 100 ms, checks)\n", "rest", rest,
              100.0 * double(rest) / double(t.WholeMs));
}

// Peak memory of the compiles, for the reporter.
std::map<std::string, long> &peaks() {
  static std::map<std::string, long> p;
  return p;
}

void timed(benchmark::State &state, double seconds) { state.SetIterationTime(seconds); }

// zqv-codegen reports on standard error: both sides of the compile job run
// through the same `sh -c`, which sends it to a log.
std::vector<std::string> logged(const std::vector<std::string> &args, const fs::path &log) {
  std::string cmd = "exec";
  for (const auto &a : args)
    cmd += " " + quote(a);
  return {"sh", "-c", cmd + " 2>>" + quote(log)};
}

// Each compile runs once, shared by the jobs that compare it.
const SBest &codegen(const fs::path &dir) {
  static std::map<fs::path, SBest> done;
  auto it = done.find(dir);
  if (it == done.end())
    it = done.emplace(dir, bestOfCompiles(logged(codegenArgs(dir), dir / "timed.log"))).first;
  return it->second;
}

void Compile1k_ours(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state)
    timed(state, codegen(p.Small).Wall);
  peaks()["1k"] = codegen(p.Small).PeakKB;
}
void Compile1k_ref(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state)
    timed(state, bestOfCompiles(gccObjectArgs(p.Small)).Wall);
}
void Compile8k_ours(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state)
    timed(state, codegen(p.Large).Wall);
  peaks()["8k"] = codegen(p.Large).PeakKB;
}
void Compile8k_ref(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state)
    timed(state, bestOfCompiles(gccObjectArgs(p.Large)).Wall);
}
void Growth_ours(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state)
    timed(state, codegen(p.Large).Wall);
}
void Growth_ref(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state)
    timed(state, codegen(p.Small).Wall);
}
void Deep_ours(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state)
    timed(state, codegen(p.Deep).Wall);
}
void Deep_ref(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state)
    timed(state, codegen(p.Flat).Wall);
}
void Octave_ours(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state)
    timed(state, best({(p.LoopOctave / "prog").string()}));
}
void Octave_ref(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state) {
    const double startup = best(octaveArgs(p.Empty));
    timed(state, std::max(best(octaveArgs(p.LoopOctave / "main.m")) - startup, 1e-9));
  }
}
void HandC_ours(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state)
    timed(state, best({(p.LoopHand / "prog").string()}));
}
void HandC_ref(benchmark::State &state) {
  const auto &p = prepared();
  for (auto _ : state)
    timed(state, best({p.HandLarge.string()}));
}

// One pair of runs per kernel.
void Kernel_ours(benchmark::State &state, const char *name) {
  prepared();
  for (auto _ : state)
    timed(state, best({(workDir() / name / "large" / "prog").string()}));
}
void Kernel_ref(benchmark::State &state, const char *name) {
  prepared();
  for (auto _ : state)
    timed(state, best({(workDir() / name / "large" / "hand").string()}));
}

#define E2E_KERNEL(name)                                                                           \
  BENCHMARK_CAPTURE(Kernel_ours, name, #name)                                                      \
      ->Name(#name "/ours")                                                                        \
      ->Iterations(1)                                                                              \
      ->UseManualTime()                                                                            \
      ->Unit(benchmark::kMillisecond);                                                             \
  BENCHMARK_CAPTURE(Kernel_ref, name, #name)                                                       \
      ->Name(#name "/ref")                                                                         \
      ->Iterations(1)                                                                              \
      ->UseManualTime()                                                                            \
      ->Unit(benchmark::kMillisecond)
E2E_KERNEL(KernelColsum);
E2E_KERNEL(KernelSmooth);
E2E_KERNEL(KernelMatVec);
E2E_KERNEL(KernelIfLoop);

#define E2E_BENCH(fn, name)                                                                        \
  BENCHMARK(fn)->Name(name)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
E2E_BENCH(Compile1k_ours, "Compile1k/ours");
E2E_BENCH(Compile1k_ref, "Compile1k/ref");
E2E_BENCH(Compile8k_ours, "Compile8k/ours");
E2E_BENCH(Compile8k_ref, "Compile8k/ref");
E2E_BENCH(Growth_ours, "Growth/ours");
E2E_BENCH(Growth_ref, "Growth/ref");
E2E_BENCH(Deep_ours, "Deep/ours");
E2E_BENCH(Deep_ref, "Deep/ref");
E2E_BENCH(Octave_ours, "Octave/ours");
E2E_BENCH(Octave_ref, "Octave/ref");
E2E_BENCH(HandC_ours, "HandC/ours");
E2E_BENCH(HandC_ref, "HandC/ref");

// The shared ratio table prints two decimals, too few for the Octave job:
// this one prints the ratios in full with their goals.
class CE2EReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred)
        continue;
      const std::string name = r.benchmark_name();
      const size_t slash = name.find('/');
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
      const auto ours = job.second.find("ours"), ref = job.second.find("ref");
      if (ours == job.second.end() || ref == job.second.end() || ref->second <= 0)
        continue;
      const double ratio = ours->second / ref->second;
      std::printf("  %-8s %10.4g", job.first.c_str(), ratio);
      if (job.first == "Octave")
        std::printf("  (%.0f times faster; goal at least 100: %s)", 1 / ratio,
                    ratio <= 0.01 ? "met" : "missed");
      else if (job.first == "HandC")
        std::printf("  (goal at most 1.1: %s)", ratio <= 1.1 ? "met" : "missed");
      else if (job.first == "Compile1k" || job.first == "Compile8k")
        std::printf("  (goal at most 1.0: %s)", ratio <= 1.0 ? "met" : "missed");
      else if (job.first == "Growth")
        std::printf("  (goal at most 9: %s)", ratio <= 9 ? "met" : "missed");
      else if (job.first == "Deep")
        std::printf("  (goal at most 2: %s)", ratio <= 2 ? "met" : "missed");
      else if (job.first == "KernelIfLoop")
        std::printf("  (goal at most 1.1: %s)", ratio <= 1.1 ? "met" : "missed");
      else if (job.first.rfind("Kernel", 0) == 0)
        std::printf("  (goal at most 1.2: %s)", ratio <= 1.2 ? "met" : "missed");
      std::printf("\n");
    }
    std::printf("  %-8s %10d  (code lines of the first whole program's C from its first "
                "function on; goal at most 85: %s)\n",
                "Lines", prepared().TargetLines, prepared().TargetLines <= 85 ? "met" : "missed");
    const auto small = peaks().find("1k"), large = peaks().find("8k");
    if (small == peaks().end() || large == peaks().end() || small->second <= 0)
      return;
    const double ratio = double(large->second) / double(small->second);
    const double mb = double(large->second) / 1024;
    std::printf("  %-8s %10.4g  (peak memory 8,000 lines / 1,000 lines, %.0f MB / %.0f MB; goal at "
                "most 9 and below 400 MB: %s)\n",
                "Memory", ratio, mb, double(small->second) / 1024,
                ratio <= 9 && mb < 400 ? "met" : "missed");
    // Untimed, after the timed runs: the compiler's own per-phase shares.
    std::printf("\nzqv-codegen's phases (--debug=1, one untimed run each)\n");
    printPhaseShares("1,000 lines", phaseTimes(prepared().Small));
    printPhaseShares("8,000 lines", phaseTimes(prepared().Large));
  }

private:
  std::map<std::string, std::map<std::string, double>> m_times;
};

} // namespace

int main(int argc, char **argv) {
  prepared();
  CE2EReporter reporter;
  return Bench::RunBenchmarks(argc, argv, reporter);
}
