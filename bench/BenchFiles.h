#pragma once
// File and shell helpers of the benchmarks that build and run programs: a
// failure ends the run, naming the benchmark and what failed.

#include <errno.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <algorithm>

namespace Bench {

inline void fail(const std::string &what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(1);
}

inline void shell(const std::string &cmd) {
  if (std::system(cmd.c_str()) != 0)
    fail("failed: " + cmd);
}

// One word for the shell; the benchmarks' own folders hold no quote.
inline std::string quote(const std::filesystem::path &p) { return "'" + p.string() + "'"; }

inline void write(const std::filesystem::path &file, const std::string &text) {
  std::ofstream f(file);
  f << text;
  if (!f)
    fail("cannot write " + file.string());
}

// The first number a program printed, NaN when there is none.
inline double firstNumber(const std::filesystem::path &file) {
  std::ifstream f(file);
  double v = NAN;
  f >> v;
  return v;
}

// The C files of a folder, quoted for the shell, in name order.
inline std::string cFiles(const std::filesystem::path &outdir) {
  std::vector<std::string> files;
  for (const auto &e : std::filesystem::directory_iterator(outdir))
    if (e.path().extension() == ".c")
      files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  std::string list;
  for (const auto &f : files)
    list += " " + quote(f);
  return list;
}

// dir/main.m compiled by the code generator with the options into outdir,
// then built into prog with gcc -O2 (C99, warnings as errors); both steps
// append their messages to log.
inline void buildProgram(const std::string &codegen, const std::filesystem::path &dir,
                         const std::string &options, const std::filesystem::path &outdir,
                         const std::filesystem::path &prog, const std::filesystem::path &log) {
  const std::string to = " >> " + quote(log) + " 2>&1";
  shell(quote(codegen) + (options.empty() ? "" : " " + options) + " --outdir " + quote(outdir) +
        " " + quote(dir / "main.m") + to);
  shell("gcc -O2 -std=c99 -Wall -Wextra -Werror -Wno-unknown-pragmas -Wno-unused -o " +
        quote(prog) + cFiles(outdir) + " -lm" + to);
}

} // namespace Bench
