/* Run-time random numbers: MT19937 and Scilab's urand. */
#include "zqv_codegen_rand.h"

#include <math.h>

/* unsigned long has at least 32 bits in every C; the state is kept masked
   to 32 bits so that wider longs give the same stream. */
#define ZQV_MT_N 624
#define ZQV_MT_M 397
#define ZQV_MT_MASK32 0xFFFFFFFFUL

static unsigned long zqv_mt_state[ZQV_MT_N];
static int zqv_mt_index = ZQV_MT_N + 1; /* not seeded yet */

void ZQV_rand_mt_seed(unsigned long seed) {
  int i;
  zqv_mt_state[0] = seed & ZQV_MT_MASK32;
  for (i = 1; i < ZQV_MT_N; i++) {
    unsigned long prev = zqv_mt_state[i - 1];
    zqv_mt_state[i] = (1812433253UL * (prev ^ (prev >> 30)) + (unsigned long)i) & ZQV_MT_MASK32;
  }
  zqv_mt_index = ZQV_MT_N;
}

static void zqv_mt_twist(void) {
  static const unsigned long mag01[2] = {0x0UL, 0x9908B0DFUL};
  int k;
  unsigned long y;
  for (k = 0; k < ZQV_MT_N - ZQV_MT_M; k++) {
    y = (zqv_mt_state[k] & 0x80000000UL) | (zqv_mt_state[k + 1] & 0x7FFFFFFFUL);
    zqv_mt_state[k] = zqv_mt_state[k + ZQV_MT_M] ^ (y >> 1) ^ mag01[y & 0x1UL];
  }
  for (; k < ZQV_MT_N - 1; k++) {
    y = (zqv_mt_state[k] & 0x80000000UL) | (zqv_mt_state[k + 1] & 0x7FFFFFFFUL);
    zqv_mt_state[k] = zqv_mt_state[k + (ZQV_MT_M - ZQV_MT_N)] ^ (y >> 1) ^ mag01[y & 0x1UL];
  }
  y = (zqv_mt_state[ZQV_MT_N - 1] & 0x80000000UL) | (zqv_mt_state[0] & 0x7FFFFFFFUL);
  zqv_mt_state[ZQV_MT_N - 1] = zqv_mt_state[ZQV_MT_M - 1] ^ (y >> 1) ^ mag01[y & 0x1UL];
  zqv_mt_index = 0;
}

static unsigned long zqv_mt_next32(void) {
  unsigned long y;
  if (zqv_mt_index > ZQV_MT_N)
    ZQV_rand_mt_seed(5489UL);
  if (zqv_mt_index >= ZQV_MT_N)
    zqv_mt_twist();
  y = zqv_mt_state[zqv_mt_index++];
  y ^= (y >> 11);
  y ^= (y << 7) & 0x9D2C5680UL;
  y ^= (y << 15) & 0xEFC60000UL;
  y ^= (y >> 18);
  return y & ZQV_MT_MASK32;
}

double ZQV_rand_mt(void) {
  /* 53 bits from two draws; zero is redrawn, so the interval is open. */
  double r;
  do {
    unsigned long a = zqv_mt_next32() >> 5;
    unsigned long b = zqv_mt_next32() >> 6;
    r = ((double)a * 67108864.0 + (double)b) * (1.0 / 9007199254740992.0);
  } while (r == 0.0);
  return r;
}

double ZQV_randi_mt(double imax) {
  double n = floor(imax);
  double k;
  if (!(n >= 1.0)) /* also NaN */
    return 1.0;
  k = floor(ZQV_rand_mt() * n) + 1.0;
  return k > n ? n : k; /* r * n can round up to n */
}

double ZQV_rand_urand(void) {
  static unsigned long seed = 0UL;
  /* x' = (843314861 x + 453816693) mod 2^31 */
  seed = (843314861UL * seed + 453816693UL) & 0x7FFFFFFFUL;
  return (double)seed / 2147483648.0;
}
