/*
 * Run-time random numbers of generated programs.
 *
 * ZQV_rand_mt and ZQV_randi_mt draw from one Mersenne Twister (MT19937)
 * stream seeded with 5489, the start state MATLAB's "twister" generator has
 * after "rng default": the first ZQV_rand_mt() is 0.8147236863931789.
 * ZQV_rand_urand is Scilab's "urand" linear congruential generator from its
 * start seed 0 (first value 0.2113249).
 *
 * Plain C (C90 and later, C++98 and later); no allocation, no error returns.
 */
#ifndef ZQV_CODEGEN_RAND_H
#define ZQV_CODEGEN_RAND_H

#ifdef __cplusplus
extern "C" {
#endif

/* Uniform on the open interval (0, 1), 53 random bits. */
double ZQV_rand_mt(void);

/* Uniform integer in 1..imax (imax is rounded down; below 1 gives 1). */
double ZQV_randi_mt(double imax);

/* Uniform on [0, 1): Scilab's rand() with the "uniform" law. */
double ZQV_rand_urand(void);

/* Restarts the Mersenne Twister stream from a seed. */
void ZQV_rand_mt_seed(unsigned long seed);

#ifdef __cplusplus
}
#endif

#endif
