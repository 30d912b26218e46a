// The pass bases: dispatch, the order of the walk and the unimplemented entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodeGen/IR/Pass.h"
#include "CodeGen/Basic/Options.h"

using namespace MatrixAST;

namespace {

std::shared_ptr<CFunction> func(const std::string &name) {
  auto f = make_node<CFunction>(CPos());
  f->Name = name;
  return f;
}

// An empty name list gives a unit with no functions, the case in which a walk must finish without
// calling startFunction.
std::shared_ptr<CTranslationUnit> unit(const SOptions &o, std::vector<std::string> names) {
  auto tu = make_node<CTranslationUnit>(o);
  for (auto &n : names)
    tu->InstFunc->Function.push_back(func(n));
  return tu;
}

// Records the functions it sees; the first one seen appends a new function.
template <class Base> class CRecorder : public Base {
public:
  std::vector<std::string> Seen;
  std::shared_ptr<CTranslationUnit> AppendTo;
  void startFunction(std::shared_ptr<CFunction> f) override {
    Seen.push_back(f->Name);
    // The append happens while the pass is still walking the list. AppendTo is reset after the
    // first append, since otherwise each visit would add another function and the walk would not
    // end.
    if (AppendTo) {
      AppendTo->InstFunc->Function.push_back(func("added"));
      AppendTo.reset();
    }
  }
};

// Overrides nothing, so starting it on a function reaches the base class entry.
class CNoFunction : public CPassFunc {};

} // namespace

TEST(Pass, WalkFollowsTheLiveList) {
  SOptions o;
  auto tu = unit(o, {"a", "b"});
  CRecorder<CPass> p;
  p.AppendTo = tu;
  p.start(tu);
  // "added" is pushed while "a" is handled, yet it is visited after "b". A walk over a copy or a
  // length taken beforehand would stop at "b".
  EXPECT_EQ(p.Seen, (std::vector<std::string>{"a", "b", "added"}));

  auto tu2 = unit(o, {"a", "b"});
  CRecorder<CPassFunc> q;
  q.AppendTo = tu2;
  q.start(tu2);
  EXPECT_EQ(q.Seen, (std::vector<std::string>{"a", "b", "added"}));

  CRecorder<CPass> none;
  none.start(unit(o, {}));
  EXPECT_TRUE(none.Seen.empty());
}

TEST(Pass, FunctionStartEqualsUnitOfOne) {
  SOptions o;
  auto tu = unit(o, {"f"});
  CRecorder<CPassFunc> byUnit, byFunc;
  byUnit.start(tu);
  auto f = tu->InstFunc->Function.front().ptr();
  byFunc.start(f);
  EXPECT_EQ(byUnit.Seen, byFunc.Seen);
}

TEST(PassDeathTest, StartFunctionWithoutOverrideFails) {
  CNoFunction p;
  auto f = func("f");
  // The death test runs the call in a child process, so the assertion does not end the test
  // program.
  EXPECT_DEATH(p.start(f), "Assertion failed: ");
}
