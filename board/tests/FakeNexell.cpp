/*
 * Plays the camera driver and the buffer allocator inside the test process, on one shared State.
 * The C entry points log their call first; all but v4l2_exit then let failing() count it and
 * perhaps end it with the requested code before any work is done. Buffers enter a queue through
 * v4l2_qbuf, and v4l2_dqbuf takes the oldest, fills its planes and remembers it. Tests set
 * failures beforehand and read the log and counts afterwards. Nothing locks the state, so calls
 * must not overlap between threads.
 */
#include "board/tests/FakeNexell.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <random>

namespace {

struct State {
  std::vector<std::string> log;
  std::map<std::string, std::pair<int, int>> failures; // name -> (nth, code)
  std::map<std::string, int> calls;
  // Index and buffer in queueing order. The buffers are not owned here and must stay valid, planes
  // included, until they are dequeued or the queue is cleared.
  std::deque<std::pair<int, nxp_vid_buffer *>> queued;
  std::vector<int> fds;
  const nxp_vid_buffer *dequeued = nullptr;
  bool unmappable = false;
  unsigned frame = 0;
  // The next address to hand out: 0x80000000, then 0x80100000 and so on, whatever the buffer's
  // size.
  unsigned long phys = 0x80000000ul;
};

State &state() {
  static State s;
  return s;
}

template <class... A> void record(const char *format, A... args) {
  char text[256];
  // Longer text is cut to 255 characters, so a log entry is complete only below that.
  snprintf(text, sizeof text, format, args...);
  state().log.push_back(text);
}

// Counts the call and tells whether it is the one asked to fail.
bool failing(const std::string &name, int *code) {
  State &s = state();
  // Calls are counted from the last reset even with no failure set. With nth = 3, calls 1 and 2
  // succeed, call 3 fails and call 4 succeeds again.
  int n = ++s.calls[name];
  auto it = s.failures.find(name);
  if (it == s.failures.end() || it->second.first != n)
    return false;
  *code = it->second.second;
  return true;
}

int newDescriptor(const char *name) {
  int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd >= 0)
    state().fds.push_back(fd);
  return fd;
}

// Each frame fills every plane with new pseudo-random samples.
void fillFrame(nxp_vid_buffer *buf) {
  // The frame number is the seed, so the first frame after a reset has the same samples in each
  // run, and the next frame has others.
  std::mt19937 gen(++state().frame);
  for (int p = 0; p < buf->plane_num; ++p)
    for (int i = 0; i < buf->sizes[p]; ++i)
      buf->virt[p][i] = static_cast<char>(gen());
}

} // namespace

namespace fake_nexell {

void reset() {
  State &s = state();
  // Only the list of descriptors is forgotten; none is closed, and openDescriptors() counts from
  // here on.
  s = State();
}

const std::vector<std::string> &log() { return state().log; }

void failCall(const std::string &function, int code, int nth) {
  // A second request for the same function replaces the first.
  state().failures[function] = {nth, code};
}

void unmappableAllocations(bool on) { state().unmappable = on; }

const nxp_vid_buffer *lastDequeued() { return state().dequeued; }

int openDescriptors() {
  int open = 0;
  // F_GETFD fails on a closed descriptor, so those the tested code has closed drop out of the
  // count.
  for (int fd : state().fds)
    if (fcntl(fd, F_GETFD) != -1)
      ++open;
  return open;
}

int liveMappings() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int n = 0;
  // Linux lists a mapped memfd under its name, one line per mapping; the name must match the one
  // ion_alloc_fd gives its buffers.
  while (std::getline(maps, line))
    if (line.find("memfd:fake-ion-buffer") != std::string::npos)
      ++n;
  return n;
}

} // namespace fake_nexell

extern "C" {

int ion_open(void) {
  record("ion_open()");
  int code;
  if (failing("ion_open", &code)) {
    errno = -code;
    return -1;
  }
  return newDescriptor("fake-ion-device");
}

int ion_alloc_fd(int ion_fd, size_t len, size_t align, unsigned int heap_mask, unsigned int flags,
                 int *handle_fd) {
  record("ion_alloc_fd(%zu, %zu, 0x%x, %u)", len, align, heap_mask, flags);
  int code;
  if (failing("ion_alloc_fd", &code))
    return code;
  if (state().unmappable) {
    // Read-only: a shared writable mapping of it is refused.
    int fd = newDescriptor("fake-ion-readonly");
    // Opening through /proc makes a new open file with its own read-only mode; a dup would have
    // kept the write access. The new descriptor then takes the old one's place in the list.
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    int ro = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    close(fd);
    state().fds.back() = ro;
    *handle_fd = ro;
    return ro < 0 ? -1 : 0;
  }
  int fd = newDescriptor("fake-ion-buffer");
  // A new memfd is empty, and touching a mapping beyond its end raises SIGBUS, hence the resize to
  // the full length.
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(len)) != 0)
    return -12;
  *handle_fd = fd;
  return 0;
}

int ion_get_phys(int ion_fd, int buf_fd, unsigned long *phys) {
  record("ion_get_phys()");
  int code;
  if (failing("ion_get_phys", &code))
    return code;
  *phys = state().phys;
  // Asking twice about one buffer gives two addresses, as buf_fd is not looked at.
  state().phys += 0x100000ul;
  return 0;
}

int v4l2_init(const struct V4l2UsageScheme *s) {
  record("v4l2_init(clipper0=%d clipper1=%d decimator0=%d decimator1=%d mlc0video=%d "
         "mlc1video=%d)",
         s->useClipper0, s->useClipper1, s->useDecimator0, s->useDecimator1, s->useMlc0Video,
         s->useMlc1Video);
  int code;
  return failing("v4l2_init", &code) ? code : 0;
}

void v4l2_exit(void) {
  record("v4l2_exit()");
  // Buffers still queued are dropped unfilled; the last dequeued one stays on record.
  state().queued.clear();
}

int v4l2_set_format(int id, int width, int height, int format) {
  record("v4l2_set_format(%d, %d, %d, 0x%x)", id, width, height, format);
  int code;
  return failing("v4l2_set_format", &code) ? code : 0;
}

int v4l2_set_crop_with_pad(int id, int pad, int left, int top, int width, int height) {
  record("v4l2_set_crop_with_pad(%d, %d, %d, %d, %d, %d)", id, pad, left, top, width, height);
  int code;
  return failing("v4l2_set_crop_with_pad", &code) ? code : 0;
}

int v4l2_set_ctrl(int id, int ctrl_id, int value) {
  record("v4l2_set_ctrl(%d, 0x%x, %d)", id, ctrl_id, value);
  int code;
  return failing("v4l2_set_ctrl", &code) ? code : 0;
}

int v4l2_reqbuf(int id, int count) {
  record("v4l2_reqbuf(%d, %d)", id, count);
  int code;
  return failing("v4l2_reqbuf", &code) ? code : 0;
}

int v4l2_qbuf(int id, int plane_num, int index, struct nxp_vid_buffer *buf, int sync_fd,
              int *release_fd) {
  record("v4l2_qbuf(%d, %d, %d, %d)", id, plane_num, index, sync_fd);
  int code;
  if (failing("v4l2_qbuf", &code))
    return code;
  // Reached only on success: a failed call leaves the queue as it was.
  state().queued.emplace_back(index, buf);
  return 0;
}

int v4l2_dqbuf(int id, int plane_num, int *index, int *release_fd) {
  record("v4l2_dqbuf(%d, %d)", id, plane_num);
  int code;
  if (failing("v4l2_dqbuf", &code))
    return code;
  State &s = state();
  // An empty queue would wait for ever on the board.
  if (s.queued.empty())
    return -11;
  auto [i, buf] = s.queued.front();
  s.queued.pop_front();
  // Samples are written at dequeue, not when queued, so the planes' old contents last until then.
  fillFrame(buf);
  s.dequeued = buf;
  *index = i;
  return 0;
}

int v4l2_streamon(int id) {
  record("v4l2_streamon(%d)", id);
  int code;
  return failing("v4l2_streamon", &code) ? code : 0;
}
}
