// Every row of the built-in tables, read from the fixtures in Inputs/
// (rows-<table>.tsv), against a fresh registry: each argument count of the
// row resolves with the row's output count and builder kind, the counts
// just outside the name's ranges do not, and the "rdl_" twin of a "zqv_"
// name resolves alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Builtins/tests/BuiltinTestContext.h"

using namespace MatrixAST;
namespace fs = std::filesystem;

namespace {

// The most arguments a registration with an open end takes.
constexpr unsigned OpenMax = 32;

struct Row {
  std::string File;
  int Line = 0;
  std::string Name;
  std::vector<ELanguage> Langs;
  unsigned Min = 0, Max = 0;
  bool OpenEnd = false;
  unsigned MinOut = 1, MaxOut = 1;
  CMatrixFuncContainer::EBuilderKind Kind = CMatrixFuncContainer::Builder_Exp;
  std::string Twin;

  std::string where() const { return File + ":" + std::to_string(Line) + " " + Name; }
};

bool parseCount(const std::string &s, unsigned &v) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos)
    return false;
  v = unsigned(std::stoul(s));
  return true;
}

// "N" or "N-M".
bool parseRange(const std::string &s, unsigned &lo, unsigned &hi) {
  size_t dash = s.find('-');
  if (dash == std::string::npos)
    return parseCount(s, lo) && parseCount(s, hi);
  return parseCount(s.substr(0, dash), lo) && parseCount(s.substr(dash + 1), hi) && lo <= hi;
}

std::vector<Row> readRows(const fs::path &file) {
  std::vector<Row> rows;
  std::ifstream in(file);
  std::string line;
  int no = 0;
  while (std::getline(in, line)) {
    ++no;
    if (line.empty() || line[0] == '#')
      continue;
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, '\t');)
      cols.push_back(c);
    Row r;
    r.File = file.filename().string();
    r.Line = no;
    EXPECT_EQ(cols.size(), 7u) << r.File << ":" << no << ": seven tab-separated columns";
    if (cols.size() != 7)
      continue;
    r.Name = cols[0];
    if (cols[1] == "matlab")
      r.Langs = {Language_Matlab};
    else if (cols[1] == "scilab")
      r.Langs = {Language_Scilab};
    else if (cols[1] == "both")
      r.Langs = {Language_Matlab, Language_Scilab};
    r.OpenEnd = cols[3] == "inf";
    if (r.OpenEnd)
      r.Max = OpenMax;
    bool ok = !r.Langs.empty() && parseCount(cols[2], r.Min) &&
              (r.OpenEnd || parseCount(cols[3], r.Max)) && r.Min <= r.Max &&
              parseRange(cols[4], r.MinOut, r.MaxOut);
    if (cols[5] == "exp")
      r.Kind = CMatrixFuncContainer::Builder_Exp;
    else if (cols[5] == "op")
      r.Kind = CMatrixFuncContainer::Builder_Op;
    else if (cols[5] == "multiout")
      r.Kind = CMatrixFuncContainer::Builder_MultiOut;
    else
      ok = false;
    if (cols[6] != "-")
      r.Twin = cols[6];
    EXPECT_TRUE(ok) << r.where() << ": malformed row";
    if (ok)
      rows.push_back(r);
  }
  return rows;
}

std::vector<Row> readAllRows() {
  fs::path dir = fs::path(ZQV_TEST_SOURCE_DIR) / "Builtins" / "tests" / "Inputs";
  std::vector<fs::path> files;
  for (auto &e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n.rfind("rows-", 0) == 0 && e.path().extension() == ".tsv")
      files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<Row> rows;
  for (auto &f : files) {
    auto more = readRows(f);
    rows.insert(rows.end(), more.begin(), more.end());
  }
  return rows;
}

struct BuiltinRows : BuiltinTest {};

TEST_F(BuiltinRows, EveryRowResolves) {
  auto rows = readAllRows();
  ASSERT_FALSE(rows.empty());
  // The counts some row gives a name, per language and output count: a
  // count outside all of them must be refused.
  std::map<std::tuple<ELanguage, std::string, unsigned>, std::set<unsigned>> counts;
  for (auto &r : rows)
    for (auto lang : r.Langs)
      for (unsigned out = r.MinOut; out <= r.MaxOut; ++out)
        for (unsigned n = r.Min; n <= r.Max; ++n) {
          counts[{lang, r.Name, out}].insert(n);
          if (!r.Twin.empty())
            counts[{lang, r.Twin, out}].insert(n);
        }

  for (auto &r : rows) {
    std::vector<std::string> names{r.Name};
    EXPECT_EQ(r.Name.rfind("zqv_", 0) == 0, !r.Twin.empty()) << r.where() << ": twin column";
    if (!r.Twin.empty()) {
      EXPECT_EQ("rdl_" + r.Name.substr(4), r.Twin) << r.where() << ": twin of a zqv_ name";
      names.push_back(r.Twin);
    }
    for (auto &name : names)
      for (auto lang : r.Langs)
        for (unsigned out = r.MinOut; out <= r.MaxOut; ++out) {
          for (unsigned n = r.Min; n <= r.Max; ++n) {
            auto f = Reg->FindBuiltin(lang, name, n, out);
            if (!f) {
              ADD_FAILURE() << r.where() << ": " << name << " with " << n << " arguments, " << out
                            << " outputs, language " << lang << " is not registered";
              break;
            }
            EXPECT_EQ(f->Kind, r.Kind) << r.where() << ": " << name << " with " << n;
          }
          const auto &known = counts[{lang, name, out}];
          if (r.Min > 0 && !known.count(r.Min - 1)) {
            EXPECT_FALSE(Reg->FindBuiltin(lang, name, r.Min - 1, out))
                << r.where() << ": " << name << " takes " << r.Min - 1 << " arguments";
          }
          if (!r.OpenEnd && !known.count(r.Max + 1)) {
            EXPECT_FALSE(Reg->FindBuiltin(lang, name, r.Max + 1, out))
                << r.where() << ": " << name << " takes " << r.Max + 1 << " arguments";
          }
        }
    // A name of one language only is no built-in of the other, unless a
    // row gives it there.
    if (r.Langs.size() == 1) {
      ELanguage other = r.Langs[0] == Language_Matlab ? Language_Scilab : Language_Matlab;
      for (unsigned n = r.Min; n <= r.Max; ++n) {
        if (!counts[{other, r.Name, r.MinOut}].count(n)) {
          EXPECT_FALSE(Reg->FindBuiltin(other, r.Name, n, r.MinOut))
              << r.where() << ": also registered for language " << other << " with " << n;
        }
      }
    }
  }
}

} // namespace
