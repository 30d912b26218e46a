/* Wall-clock timing of generated programs; see zqv_codegen_time.h. */
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 200112L
#endif

#include "zqv_codegen_time.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#include <unistd.h>
#endif

/* The flag is kept apart from the start time because the clock's origin is arbitrary, so no start
   value could stand for a timer that never ran. */
static int zqv_timer_started = 0;
static double zqv_timer_start = 0.0;

/* Seconds on a clock that only moves forward, from an arbitrary origin. */
static double zqv_now(void) {
#if defined(_WIN32)
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  /* Both counts become double before the division, which keeps the fraction: 25000000 ticks at
     10000000 per second give 2.5, not 2. */
  return (double)count.QuadPart / (double)frequency.QuadPart;
#elif defined(_POSIX_TIMERS) && _POSIX_TIMERS > 0 && defined(CLOCK_MONOTONIC)
  struct timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) == 0)
    return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
  return (double)time(NULL);
#else
  return (double)time(NULL);
#endif
}

void ZQV_tic(void) {
  zqv_timer_start = zqv_now();
  zqv_timer_started = 1;
}

double ZQV_toc(void) {
  double elapsed;
  if (!zqv_timer_started)
    return 0.0;
  elapsed = zqv_now() - zqv_timer_start;
  /* The time(NULL) fallback follows the system clock, which can be set back between tic and toc; a
     negative difference is given as 0. */
  return elapsed > 0.0 ? elapsed : 0.0;
}
