// Variant comparison (with the difference path) and the stable sorts.
#include "QBAnyVarTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace qbtest;

namespace {
// A pair of values with the results expected for a against b, once with and once without regard to
// case.
struct SCmpCase {
  const char *what;
  CQBAnyVar a, b;
  int exact;  // compare2 with bCase true
  int noCase; // compare2 with bCase false
};
} // namespace

TEST(QBAnyVarCompare, OrderTable) {
  const double nan = std::nan("");
  // Two integers compare by value whatever their width, and other differing types go by type
  // number, with narrow and wide text treated as alike. That makes a circle: Int32 100 is before
  // Float 0.5, which is before Int64 0, which is before Int32 1, yet 1 is before 100. Vectors
  // compare their element counts before their contents, and Hashes their keys before their values.
  const SCmpCase cases[] = {
      {"two undefined", U(), U(), 0, 0},
      {"undefined first", U(), I32(-5), -1, -1},
      {"undefined before text", S(""), U(), 1, 1},
      {"Int32 and Int64 by value", I32(1), I64(1), 0, 0},
      {"Int64 and Int32 by value", I64(-2), I32(1), -1, -1},
      {"Int32 100 before Float 0.5 (type order)", I32(100), F(0.5), -1, -1},
      {"Float 0.5 before Int64 0", F(0.5), I64(0), -1, -1},
      {"Int64 0 before Int32 1", I64(0), I32(1), -1, -1},
      {"NaN equals any Float", F(nan), F(3.0), 0, 0},
      {"Float by value", F(1.0), F(2.0), -1, -1},
      {"Bool false before true", B(false), B(true), -1, -1},
      {"Ptr by address", P(reinterpret_cast<void *>(8)), P(reinterpret_cast<void *>(16)), -1, -1},
      {"Ptr unsigned", P(reinterpret_cast<void *>(~uintptr_t(0))), P(reinterpret_cast<void *>(1)),
       1, 1},
      {"narrow and wide word", S("word"), W(L"word"), 0, 0},
      {"wide and narrow word", W(L"word"), S("word"), 0, 0},
      {"capitals only without case", S("WORD"), W(L"word"), -1, 0},
      {"capitals narrow", S("Word"), S("word"), -1, 0},
      {"capitals wide", W(L"word"), W(L"WORD"), 1, 0},
      {"prefix first", S("ab"), S("abc"), -1, -1},
      {"signed narrow bytes", S("\xE4"), S("a"), -1, -1},
      {"signed narrow byte against wide", S("\xE4"), W(L"\u00E4"), -1, -1},
      {"text before number (type order)", S("9"), I32(1), -1, -1},
      {"one large element before two", Vec({I32(1000000)}), Vec({I32(0), I32(0)}), -1, -1},
      {"vectors element by element", Vec({I32(1), S("b")}), Vec({I32(1), S("B")}), 1, 0},
      {"hash insertion order ignored", H({{"a", I32(1)}, {"b", I32(2)}}),
       H({{"b", I32(2)}, {"a", I32(1)}}), 0, 0},
      {"hash key sets first", H({{"a", I32(9)}}), H({{"b", I32(0)}}), -1, -1},
      {"hash keys compared with case", H({{"A", I32(1)}}), H({{"a", I32(1)}}), -1, -1},
      {"hash values without case", H({{"a", S("X")}}), H({{"a", S("x")}}), -1, 0},
      {"vector before hash", Vec({}), H({}), -1, -1},
  };
  for (const SCmpCase &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a.compare2(c.b, 0, nullptr, true), c.exact);
    EXPECT_EQ(c.a.compare2(c.b, 0, nullptr, false), c.noCase);
    // Swapping the two sides must turn the sign around; sorting relies on this.
    EXPECT_EQ(c.b.compare2(c.a, 0, nullptr, true), -c.exact);
    // The operators and the standard function objects all follow the result with regard to case.
    EXPECT_EQ(c.a == c.b, c.exact == 0);
    EXPECT_EQ(c.a < c.b, c.exact < 0);
    EXPECT_EQ(std::less<CQBAnyVar>()(c.a, c.b), c.exact < 0);
    EXPECT_EQ(std::equal_to<CQBAnyVar>()(c.a, c.b), c.exact == 0);
  }
}

TEST(QBAnyVarCompare, DifferencePath) {
  CQBAnyVar path;
  CQBAnyVar a = H({{"a", Vec({I32(1), I32(2)})}});
  CQBAnyVar b = H({{"a", Vec({I32(1), I32(3)})}});
  EXPECT_EQ(a.compare2(b, 0, &path, true), -1);
  // The path leads from the outside in: the key 'a' first, then index 1, where 2 meets 3.
  EXPECT_EQ(Show(path), "['a',1]");

  // The path is cleared before each comparison, so that an earlier result can't pass for the new
  // one.
  path = CQBAnyVar();
  CQBAnyVar c = H({{"a", I32(1)}, {"b", I32(2)}});
  CQBAnyVar d = H({{"b", I32(5)}, {"a", I32(1)}});
  // The members are matched by key, not by position: "a" is equal on both sides, so "b" is named
  // although d stores it first.
  EXPECT_EQ(c.compare2(d, 0, &path, true), -1);
  EXPECT_EQ(Show(path), "['b']");

  path = CQBAnyVar();
  CQBAnyVar e = H({{"a", I32(1)}, {"c", I32(2)}});
  EXPECT_EQ(c.compare2(e, 0, &path, true), -1);
  EXPECT_EQ(Show(path), "[]"); // key sets differ: no member named

  path = CQBAnyVar();
  // Even an equal result leaves its mark: the undefined path becomes an empty Vector.
  EXPECT_EQ(U().compare2(U(), 0, &path, true), 0);
  EXPECT_EQ(Show(path), "[]");

  // A difference of element counts ends the path at the container.
  path = CQBAnyVar();
  CQBAnyVar f = Vec({Vec({I32(1)}), I32(0)});
  CQBAnyVar g = Vec({Vec({I32(1), I32(2)}), I32(0)});
  EXPECT_EQ(f.compare2(g, 0, &path, true), -1);
  // The path names index 0 of the outer Vector and goes no deeper, since the inner ones differ in
  // size, 1 against 2.
  EXPECT_EQ(Show(path), "[0]");

  // A different type is named by the member that holds it.
  path = CQBAnyVar();
  EXPECT_EQ(H({{"k", I32(1)}}).compare2(H({{"k", S("1")}}), 0, &path, true), 1);
  EXPECT_EQ(Show(path), "['k']");

  // No path is touched by different top-level types.
  path = I32(77);
  EXPECT_EQ(S("a").compare2(I32(1), 0, &path, true), -1);
  EXPECT_EQ(Show(path), "77");
}

TEST(QBAnyVarSort, VectorSorts) {
  CQBAnyVar v = Vec({S("b"), S("A"), S("a"), S("B")});
  // This copy shares the block with v, so sorting must first give v a block of its own.
  CQBAnyVar original = v;
  v.sortNoCase(CQBAnyVar());
  // Without case "A" and "a" are equal, as are "b" and "B", so each pair keeps the order it had in
  // the input.
  EXPECT_EQ(Show(v), "['A','a','b','B']");
  v.sort(CQBAnyVar());
  EXPECT_EQ(Show(v), "['A','B','a','b']");
  EXPECT_EQ(Show(original), "['b','A','a','B']");

  // Types between Int32 and Int64 make the order intransitive; keep clear of them.
  CQBAnyVar mixed = Vec({I32(3), U(), S("x"), I64(1), Vec({})});
  mixed.sort(CQBAnyVar());
  EXPECT_EQ(Show(mixed), "[U,'x',1L,3,[]]");

  // Records by a key path: equal names keep their order, records without
  // the name come first.
  CQBAnyVar recs =
      Vec({H({{"name", S("b")}, {"id", I32(1)}}), H({{"name", S("a")}, {"id", I32(2)}}),
           H({{"id", I32(3)}}), H({{"name", S("b")}, {"id", I32(4)}}),
           H({{"name", S("A")}, {"id", I32(5)}})});
  CQBAnyVar byName = recs;
  // The key path can be a single key, as here, or a Vector of keys, as in the sort without case
  // below.
  byName.sort(S("name"));
  std::string ids;
  for (size_t i = 0; i < byName.getCount(); ++i)
    ids += byName[i](TPLCSTR<char>("id")).getStringA();
  // Record 3 has no name and comes first, then "A" (5), "a" (2) and the two "b" records in input
  // order, 1 and 4.
  EXPECT_EQ(ids, "35214");
  CQBAnyVar noCase = recs;
  noCase.sortNoCase(Vec({S("name")}));
  ids.clear();
  for (size_t i = 0; i < noCase.getCount(); ++i)
    ids += noCase[i](TPLCSTR<char>("id")).getStringA();
  // Here "a" (2) and "A" (5) are equal, so record 2 stays ahead of record 5.
  EXPECT_EQ(ids, "32514");

  CQBAnyVar scalar = I32(1);
  // Sorting something that is not a container changes nothing.
  scalar.sort(CQBAnyVar());
  EXPECT_EQ(Show(scalar), "1");
}

TEST(QBAnyVarSort, Predicates) {
  CQBAnyVar a = H({{"n", S("a")}});
  CQBAnyVar b = H({{"n", S("B")}});
  // With case "B" (66) comes before "a" (97), so a is not lower; without case the order turns
  // around.
  EXPECT_FALSE(QBAnyVarLower(a, b, S("n")));
  EXPECT_TRUE(QBAnyVarLowerNoCase2(a, b, S("n")));
  EXPECT_TRUE(QBAnyVarLowerNoCase(S("a"), S("B")));
  // Equal values must give false in a predicate used for sorting, or the order would contradict
  // itself.
  EXPECT_FALSE(QBAnyVarLowerNoCase(S("a"), S("A")));
  EXPECT_TRUE(QBAnyVarLower(I32(1), a, S("n"))); // no member: undefined, first
}
