#pragma once

// A recording stand-in of the board's camera pipeline and ion allocator for
// host tests: memfd-backed buffers that mmap accepts, synthetic frames, a
// log of every call with its arguments, and failures on request.
#include "board/platform/NexellPlatform.h"

#include <string>
#include <vector>

namespace fake_nexell {

// Forgets the log, the queue and every failure; starts frames anew.
void reset();
// The calls so far, e.g. "v4l2_set_format(5, 800, 600, 0x50323234)".
const std::vector<std::string> &log();
// The n-th call (1 = first) of the named function fails: it returns `code`
// (ion_open sets errno to -code and returns -1).
void failCall(const std::string &function, int code, int nth = 1);
// ion_alloc_fd hands out a descriptor that mmap refuses.
void unmappableAllocations(bool on);
// The buffer handed out by the last successful v4l2_dqbuf, or null.
const nxp_vid_buffer *lastDequeued();
// Descriptors the stand-in opened (ion device, allocations) still open.
int openDescriptors();
// Mappings of allocations still present in the process.
int liveMappings();

} // namespace fake_nexell
