#include "CodeGen/Basic/BigStack.h"

#include <pthread.h>
#include <sys/mman.h>

#include <exception>

namespace MatrixAST {

__thread uintptr_t detail::StackLimit = 0;

namespace {
constexpr size_t StackReserve = size_t(1) << 20;
constexpr size_t HelperStackSize = size_t(256) << 20;
} // namespace

// Lowest usable address of the calling thread's stack, found once per thread.
uintptr_t detail::findStackLimit() {
  pthread_attr_t attr;
  void *addr = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
  }
  StackLimit = reinterpret_cast<uintptr_t>(addr) + StackReserve;
  return StackLimit;
}

namespace {
struct SStackJob {
  const std::function<void()> *Func;
  std::exception_ptr Error;
};

void *runStackJob(void *arg) {
  auto *job = static_cast<SStackJob *>(arg);
  try {
    (*job->Func)();
  } catch (...) {
    job->Error = std::current_exception();
  }
  return nullptr;
}
} // namespace

namespace {
// The helper stack of the outermost switch, kept for the next one: a stack
// made per switch is fresh memory, whose pages a deep walk faults in again
// on every run (the thread library keeps no stack this large). A switch
// made while it is in use gets a stack of its own.
constexpr size_t GuardSize = size_t(64) << 10;
void *SpareStack = nullptr;
bool SpareStackInUse = false;

void *takeSpareStack() {
  if (SpareStackInUse)
    return nullptr;
  if (!SpareStack) {
    void *p = mmap(nullptr, GuardSize + HelperStackSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (p == MAP_FAILED)
      return nullptr;
    // An overflow faults at the low end instead of running into other memory.
    mprotect(p, GuardSize, PROT_NONE);
    SpareStack = p;
  }
  SpareStackInUse = true;
  return static_cast<char *>(SpareStack) + GuardSize;
}
} // namespace

void runOnBigStack(const std::function<void()> &f) {
  SStackJob job{&f, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  void *stack = takeSpareStack();
  if (stack)
    pthread_attr_setstack(&attr, stack, HelperStackSize);
  else
    pthread_attr_setstacksize(&attr, HelperStackSize);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, runStackJob, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    if (stack)
      SpareStackInUse = false;
    // No thread to be had: carry on where we are.
    f();
    return;
  }
  pthread_join(thread, nullptr);
  if (stack)
    SpareStackInUse = false;
  if (job.Error)
    std::rethrow_exception(job.Error);
}

} // namespace MatrixAST
