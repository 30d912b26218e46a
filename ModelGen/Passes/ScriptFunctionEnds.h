#pragma once
// The `end` lines a MATLAB Function body needs: the writer writes the
// function's declaration itself, and a script written without `end` would
// leave that function open among functions that are closed, which Octave
// refuses.

#include <string>
#include <vector>

namespace MdlTree {

// The body lines under a declaration the writer has written, with an `end`
// added for each function the body leaves open: before the next "function"
// line and after the last line. A body whose block keywords are balanced by
// its `end`s comes back unchanged.
std::vector<std::string> closeScriptFunctions(const std::vector<std::string> &body);

} // namespace MdlTree
