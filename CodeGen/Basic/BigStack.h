// Deep recursions (a walk of a long sum, the output of its tokens) get the
// stack they need: when the calling thread runs low, the rest of the
// recursion continues on a helper thread with a large stack while the caller
// waits. Single-threaded semantics are kept: only one thread runs.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace MatrixAST {
namespace detail {
// The lowest usable stack address of this thread, 0 until first asked.
extern __thread uintptr_t StackLimit;
uintptr_t findStackLimit();
} // namespace detail
// Asked at every node of every walk, so inline. A local's address stands
// for the frame: a function that asks for the frame address is never
// inlined, and the reserve below the limit dwarfs the difference.
[[gnu::always_inline]] inline bool stackIsLow() {
  uintptr_t limit = detail::StackLimit;
  if (__builtin_expect(!limit, false))
    limit = detail::findStackLimit();
  char here;
  return reinterpret_cast<uintptr_t>(&here) < limit;
}
void runOnBigStack(const std::function<void()> &f);
// Inline at every step of every walk: the switch is the rare path.
template <class F> [[gnu::always_inline]] inline void withStack(F &&f) {
  if (__builtin_expect(stackIsLow(), false))
    runOnBigStack(std::function<void()>(std::forward<F>(f)));
  else
    f();
}
} // namespace MatrixAST
