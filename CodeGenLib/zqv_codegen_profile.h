/*
 * Profiling of generated programs: the block counters written to a counter
 * file when the script body ends, and a cache simulator that the generated
 * code feeds with every array element access.
 */
#ifndef ZQV_CODEGEN_PROFILE_H
#define ZQV_CODEGEN_PROFILE_H

#include "zqv_codegen.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the n counts as unsigned 64-bit integers in host byte order to
 * file, replacing it as a whole: the counts go to a temporary file beside it,
 * which is then renamed. On failure it names the file with the system's
 * message on stderr and ends the program with status 1. */
void ZQV_profile(const ZQV_uint64 *counts, int n, const char *file);

/* A set-associative cache of cacheSize bytes with the given number of ways
 * and line size in bytes, least recently used replacement, allocating on
 * write misses; numSites access sites are counted. */
void ZQV_Profile_CacheInit(int cacheSize, int ways, int lineSize, int numSites);
/* Writes the per-site counts to file as one JSONP line
 * zqv_cacheprofile({...}); and releases the simulator. */
void ZQV_Profile_CacheFinish(const char *file);

/* Record one access of size bytes at p for a site; return p. */
const void *ZQV_Profile_CacheRead(const void *p, size_t size, int site);
void *ZQV_Profile_CacheWrite(void *p, size_t size, int site);

/* The element's value, and the element as an assignable lvalue. type is
 * the C type of one element. */
#define ZQV_PROF_MEMREAD(x, type, site)                                                            \
  (*(const type *)ZQV_Profile_CacheRead((const void *)&(x), sizeof(type), (site)))
#define ZQV_PROF_MEMWRITE(x, type, site)                                                           \
  (*(type *)ZQV_Profile_CacheWrite((void *)&(x), sizeof(type), (site)))

#ifdef __cplusplus
}
#endif

#endif /* ZQV_CODEGEN_PROFILE_H */
