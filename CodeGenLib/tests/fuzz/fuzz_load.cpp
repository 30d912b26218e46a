// Feeds arbitrary bytes to the variable file reader, with several expected
// types, ranks and capacities. A failure of the reader ends in the exit hook,
// which returns here instead of ending the process. The reader reports every
// rejected input on standard error: the target's standard error is closed
// (the fuzzer and the sanitizers keep reporting on a copy of it).
#include "zqv_codegen_fileio.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

static std::jmp_buf g_exit;

extern "C" void ZQV_fileio_exit_hook(int status) { std::longjmp(g_exit, status ? status : 1); }

namespace {
struct Expected {
  ZQV_uint32 type;
  std::vector<ZQV_uint64> capacity;
};
const Expected kExpected[] = {
    {0x0800, {2, 3}},  {0x0400, {4}},          {0x0101, {3, 1, 2}},
    {0x0841, {1, 1}},  {0x0880, {2, 2}},       {0x0102, {0, 5}},
    {0x0103, {1, 16}}, {0x0201, {2, 2, 2, 2}}, {0x00030804, {3, 2}},
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  static std::vector<char *> args;
  args.assign(*argv, *argv + *argc);
  static char closeStderr[] = "-close_fd_mask=2";
  args.insert(args.begin() + 1, closeStderr); // a later flag of the caller still wins
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t n) {
  if (n < 1)
    return 0;
  const Expected &e = kExpected[bytes[0] % (sizeof kExpected / sizeof kExpected[0])];
  ++bytes;
  --n;
  // The reader is handed exactly the capacity: ASan sees any overrun.
  ZQV_matrix_t probe = {e.type, 1, nullptr, nullptr, nullptr, 0};
  size_t count = 1;
  for (auto c : e.capacity)
    count *= c;
  std::vector<unsigned char> data(count * ZQV_elementsize(&probe));
  std::vector<ZQV_uint64> size(e.capacity.size(), 0);
  FILE *fp = fmemopen(const_cast<uint8_t *>(bytes), n ? n : 1, "rb");
  if (!fp)
    return 0;
  if (n == 0)
    std::fgetc(fp); // an empty stream
  if (setjmp(g_exit) == 0) {
    // Two variables in a row, as a stream of several saves holds them.
    for (int i = 0; i < 2; ++i) {
      ZQV_load_fp(fp, "fuzz", e.type, (ZQV_uint8)e.capacity.size(), size.data(), e.capacity.data(),
                  data.data());
      for (size_t k = 0; k < size.size(); ++k)
        if (size[k] > e.capacity[k])
          __builtin_trap();
    }
  }
  std::fclose(fp);
  return 0;
}
