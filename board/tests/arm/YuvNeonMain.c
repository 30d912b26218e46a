/* The NEON conversion checks on the ARM build, run under qemu-arm. */
#include "board/platform/NexellPlatform.h"
#include "board/tests/YuvCheck.h"

#include <stdio.h>

int main(void) {
  int errors = 0, h;
  errors += yuv_check_known_values();
  errors += yuv_check_sizes();
  errors += yuv_check_narrow();
  errors += yuv_check_shared_chroma();
  /* Heights 1, 301 and 601 are all odd, so each frame ends in a row without a partner. */
  for (h = 1; h <= 601; h += 300)
    errors += yuv_check_frame(1, 800, h, 77 + h);
  /* A structure's size depends on the target's ABI, so it is checked in the ARM run. */
  if (sizeof(struct nxp_vid_buffer) != 52) {
    printf("nxp_vid_buffer has %d bytes\n", (int)sizeof(struct nxp_vid_buffer));
    ++errors;
  }
  printf("%s: %d errors\n", errors ? "FAILED" : "passed", errors);
  return errors != 0;
}
