#pragma once
// Source programs that several benchmarks compile.

#include <cstdint>
#include <string>
#include <vector>

namespace Bench {

// bench_e2e's compile-speed program: loop-carried scalars (u stays unknown
// to the compiler), 2x2 matrix lines, if/else on a comparison and calls of
// addsub.m. Every update changes a value by a bounded amount, so all values
// stay small integers. A fixed seed: the same text every run.
inline std::string compileProgram(int lines) {
  constexpr int Vars = 8, Mats = 4;
  std::vector<std::string> out = {"u = 0;", "for k = 1:3", "  u = u + 1;", "end"};
  for (int i = 0; i < Vars; ++i)
    out.push_back("v" + std::to_string(i) + " = u + " + std::to_string(i) + ";");
  for (int i = 0; i < Mats; ++i)
    out.push_back("M" + std::to_string(i) + " = [1 2; 3 4] * u + " + std::to_string(i) + ";");
  uint32_t seed = 1;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  auto v = [](uint32_t i) { return "v" + std::to_string(i); };
  auto m = [](uint32_t i) { return "M" + std::to_string(i); };
  for (int n = 0; int(out.size()) < lines - Vars - Mats; ++n) {
    const uint32_t r = next() % 10, a = next() % Vars, b = next() % Vars, c = next() % Vars;
    const uint32_t p = next() % Mats, q = next() % Mats;
    if (r < 3)
      out.push_back(v(a) + " = " + v(b) + (n % 2 ? " + u;" : " - u * 2;"));
    else if (r == 3)
      out.push_back(v(a) + " = addsub(" + v(b) + ", u);");
    else if (r == 4)
      out.push_back(m(p) + " = " + m(q) + " + u;");
    else if (r == 5)
      out.push_back(m(p) + " = " + m(q) + " * [1 0; 0 1] - " + v(b) + ";");
    else if (r == 6)
      out.push_back(m(p) + " = [1 2; 3 4] * " + v(b) + ";");
    else if (r == 7) {
      out.push_back("if " + v(b) + " > " + std::to_string(next() % 20));
      out.push_back("  " + v(a) + " = " + v(c) + " + 1;");
      out.push_back("else");
      out.push_back("  " + v(a) + " = " + v(c) + " - 1;");
      out.push_back("end");
    } else
      out.push_back(v(a) + " = " + v(c) + " - u;");
  }
  for (int i = 0; i < Vars; ++i)
    out.push_back("disp(" + v(i) + ")");
  for (int i = 0; i < Mats; ++i)
    out.push_back("disp(" + m(i) + ")");
  std::string text;
  for (const auto &l : out)
    text += l + "\n";
  return text;
}

// The function file the compile-speed program calls.
inline const char *const AddSubFunction = "function r = addsub(x, y)\n  r = x + y - 1;\nend\n";

// A double loop with an if on a computed quotient, 10^8 passes; n is
// loop-carried so that it is a run-time value.
inline const char *const LoopsProgram =
    "n = 0;\nfor k = 1:1\n  n = n + 10000;\nend\n"
    "c = 0;\nfor i = 1:n\n  for j = 1:n\n    q = (i * 7 + j) / 3;\n"
    "    if q > j\n      c = c + 1;\n    else\n      c = c - 1;\n"
    "    end\n  end\nend\ndisp(c)\n";

} // namespace Bench
