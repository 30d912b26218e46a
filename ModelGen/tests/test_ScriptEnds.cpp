// The ends a MATLAB Function body gets under the writer's declaration.
#include "ModelGen/Passes/ScriptFunctionEnds.h"

#include <gtest/gtest.h>

namespace {

typedef std::vector<std::string> TLines;

TEST(ScriptEnds, ClosesWhatTheBodyLeavesOpen) {
  const struct {
    TLines body, written;
  } cases[] = {
      {{"y = 2*u;"}, {"y = 2*u;", "end"}},
      {{}, {"end"}},
      // Closed blocks of its own; the function itself left open.
      {{"if u > 0", "  y = u;", "else", "  y = -u;", "end"},
       {"if u > 0", "  y = u;", "else", "  y = -u;", "end", "end"}},
      // Subfunctions without ends: each closed before the next.
      {{"y = g(u);", "function z = g(x)", "z = 2*x;"},
       {"y = g(u);", "end", "function z = g(x)", "z = 2*x;", "end"}},
      // "end" as an index, in strings, comments and field names counts not.
      {{"y = u(end);", "s = 'end'; t = \"if\";", "% end", "q.end = 1; # end", "%{", "end", "%}"},
       {"y = u(end);", "s = 'end'; t = \"if\";", "% end", "q.end = 1; # end", "%{", "end", "%}",
        "end"}},
      // A transpose is no string: the "end" after it closes the for.
      {{"for i = 1:3", "  x = u';", "end"}, {"for i = 1:3", "  x = u';", "end", "end"}},
      {{"x = [1, ...", "  2]; if x, y = 1; end"}, {"x = [1, ...", "  2]; if x, y = 1; end", "end"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(MdlTree::closeScriptFunctions(c.body), c.written) << testing::PrintToString(c.body);
}

TEST(ScriptEnds, BalancedBodyStaysAsItIs) {
  const TLines cases[] = {
      {"y = 2*u;", "end"},
      {"if u > 0", "y = 2*u;", "else", "y = 0;", "end", "end"},
      {"y = g(u);", "end", "function z = g(x)", "while x > 0, x = x - 1; end", "z = x;", "end"},
      {"try", "y = u;", "catch", "y = 0;", "end_try_catch", "endfunction"},
      {"switch u", "case 1", "y = 1;", "otherwise", "y = 0;", "end", "end"},
  };
  for (const auto &body : cases)
    EXPECT_EQ(MdlTree::closeScriptFunctions(body), body) << testing::PrintToString(body);
}

} // namespace
