/* Profiling of generated programs; see zqv_codegen_profile.h. */
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 200112L
#endif

#include "zqv_codegen_profile.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <process.h>
#define zqv_profile_pid() ((unsigned long)_getpid())
#else
#include <sys/stat.h>
#include <unistd.h>
#define zqv_profile_pid() ((unsigned long)getpid())
#endif

static void zqv_profile_fail(const char *file, int err) {
  fprintf(stderr, "%s: %s\n", file, strerror(err));
  exit(1);
}

/* Writes all of data to name; 0 on success, else the error number. */
static int zqv_profile_write(const char *name, const void *data, size_t bytes) {
  FILE *f = fopen(name, "wb");
  int err;
  if (!f)
    return errno ? errno : EIO;
  errno = 0;
  if (bytes != 0 && fwrite(data, 1, bytes, f) != bytes) {
    err = errno ? errno : EIO;
    fclose(f);
    return err;
  }
  errno = 0;
  if (fclose(f) != 0)
    return errno ? errno : EIO;
  return 0;
}

void ZQV_profile(const ZQV_uint64 *counts, int n, const char *file) {
  size_t len = strlen(file);
  char *tmp = (char *)malloc(len + 32);
  int err;
  if (!tmp)
    zqv_profile_fail(file, ENOMEM);
#if !defined(_WIN32)
  {
    /* A target that is no regular file (a device, a pipe) is written in
       place: renaming over it would replace it. */
    struct stat st;
    if (stat(file, &st) == 0 && !S_ISREG(st.st_mode)) {
      free(tmp);
      err = zqv_profile_write(file, counts, n > 0 ? (size_t)n * sizeof(ZQV_uint64) : 0);
      if (err != 0)
        zqv_profile_fail(file, err);
      return;
    }
  }
#endif
  /* Beside the target, so that the rename stays within one file system. */
  sprintf(tmp, "%s.tmp%lu", file, zqv_profile_pid());
  err = zqv_profile_write(tmp, counts, n > 0 ? (size_t)n * sizeof(ZQV_uint64) : 0);
  if (err == 0 && rename(tmp, file) != 0) {
    /* Some systems do not rename onto an existing file. */
    remove(file);
    if (rename(tmp, file) != 0)
      err = errno ? errno : EIO;
  }
  if (err != 0) {
    remove(tmp);
    free(tmp);
    zqv_profile_fail(file, err);
  }
  free(tmp);
}

/* ------------------------------------------------------------------------
 * Cache simulator. */

typedef struct {
  ZQV_uint64 Reads;
  ZQV_uint64 Writes;
  ZQV_uint64 Misses;
} zqv_cache_site;

static struct {
  int CacheSize, Ways, LineSize;
  size_t NumSets;
  size_t NumSites;
  /* Per set and way: the line's tag plus one (0: empty) and its last use. */
  size_t *Tags;
  ZQV_uint64 *LastUse;
  ZQV_uint64 Clock;
  zqv_cache_site *Sites;
  /* Powers of two index by shift and mask (-1 / 0: divide instead). */
  int LineShift;
  size_t SetMask;
  /* The line of the latest access plus one: it is the most recently used
   * line of its set, so touching it again changes nothing. */
  size_t LastLine;
} zqv_cache;

/* log2(v) when v is a power of two, else -1. */
static int zqv_cache_log2(size_t v) {
  int n = 0;
  if (v == 0 || (v & (v - 1)) != 0)
    return -1;
  while ((v >>= 1) != 0)
    ++n;
  return n;
}

void ZQV_Profile_CacheInit(int cacheSize, int ways, int lineSize, int numSites) {
  size_t lines;
  if (ways < 1)
    ways = 1;
  if (lineSize < 1)
    lineSize = 1;
  if (cacheSize < ways * lineSize)
    cacheSize = ways * lineSize;
  if (numSites < 0)
    numSites = 0;
  zqv_cache.CacheSize = cacheSize;
  zqv_cache.Ways = ways;
  zqv_cache.LineSize = lineSize;
  zqv_cache.NumSets = (size_t)cacheSize / ((size_t)ways * (size_t)lineSize);
  zqv_cache.NumSites = (size_t)numSites;
  lines = zqv_cache.NumSets * (size_t)ways;
  zqv_cache.Tags = (size_t *)calloc(lines, sizeof(size_t));
  zqv_cache.LastUse = (ZQV_uint64 *)calloc(lines, sizeof(ZQV_uint64));
  zqv_cache.Sites =
      (zqv_cache_site *)calloc(numSites > 0 ? (size_t)numSites : 1, sizeof(zqv_cache_site));
  zqv_cache.Clock = 0;
  zqv_cache.LineShift = zqv_cache_log2((size_t)lineSize);
  zqv_cache.SetMask = zqv_cache_log2(zqv_cache.NumSets) >= 0 ? zqv_cache.NumSets - 1 : 0;
  zqv_cache.LastLine = 0;
  if (!zqv_cache.Tags || !zqv_cache.LastUse || !zqv_cache.Sites) {
    fprintf(stderr, "ZQV_Profile_CacheInit: %s\n", strerror(ENOMEM));
    exit(1);
  }
}

/* True on a hit; a miss puts the line in place of the least recently used
 * way of its set. */
static int zqv_cache_touch(const void *p) {
  size_t line, set;
  size_t *tags;
  ZQV_uint64 *use;
  int w, victim = 0;
  line = zqv_cache.LineShift >= 0 ? (size_t)p >> zqv_cache.LineShift
                                  : (size_t)p / (size_t)zqv_cache.LineSize;
  if (line + 1 == zqv_cache.LastLine)
    return 1;
  zqv_cache.LastLine = line + 1;
  set = zqv_cache.SetMask ? line & zqv_cache.SetMask : line % zqv_cache.NumSets;
  tags = zqv_cache.Tags + set * (size_t)zqv_cache.Ways;
  use = zqv_cache.LastUse + set * (size_t)zqv_cache.Ways;
  ++zqv_cache.Clock;
  for (w = 0; w < zqv_cache.Ways; ++w) {
    if (tags[w] == line + 1) {
      use[w] = zqv_cache.Clock;
      return 1;
    }
    if (use[w] < use[victim])
      victim = w;
  }
  tags[victim] = line + 1;
  use[victim] = zqv_cache.Clock;
  return 0;
}

static void zqv_cache_access(const void *p, int site, int write) {
  zqv_cache_site *s;
  if (!zqv_cache.Tags || site < 0 || (size_t)site >= zqv_cache.NumSites)
    return;
  s = zqv_cache.Sites + site;
  if (write)
    ++s->Writes;
  else
    ++s->Reads;
  if (!zqv_cache_touch(p))
    ++s->Misses;
}

const void *ZQV_Profile_CacheRead(const void *p, size_t size, int site) {
  (void)size;
  zqv_cache_access(p, site, 0);
  return p;
}

void *ZQV_Profile_CacheWrite(void *p, size_t size, int site) {
  (void)size;
  zqv_cache_access(p, site, 1);
  return p;
}

/* Decimal text of a count: C90 has no conversion for 64-bit integers. */
static void zqv_cache_put(FILE *f, ZQV_uint64 v) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = (char)('0' + (int)(v % 10u));
    v /= 10u;
  } while (v != 0);
  while (n > 0)
    fputc(digits[--n], f);
}

void ZQV_Profile_CacheFinish(const char *file) {
  FILE *f = fopen(file, "w");
  size_t i;
  int err = 0;
  if (!f) {
    err = errno ? errno : EIO;
  } else {
    fprintf(f, "zqv_cacheprofile({\"CacheSize\":%d,\"Ways\":%d,\"LineSize\":%d,\"Sites\":[",
            zqv_cache.CacheSize, zqv_cache.Ways, zqv_cache.LineSize);
    for (i = 0; zqv_cache.Sites && i < zqv_cache.NumSites; ++i) {
      fprintf(f, "%s{\"Site\":%lu,\"Reads\":", i ? "," : "", (unsigned long)i);
      zqv_cache_put(f, zqv_cache.Sites[i].Reads);
      fputs(",\"Writes\":", f);
      zqv_cache_put(f, zqv_cache.Sites[i].Writes);
      fputs(",\"Misses\":", f);
      zqv_cache_put(f, zqv_cache.Sites[i].Misses);
      fputc('}', f);
    }
    fputs("]});\n", f);
    errno = 0;
    if (ferror(f)) {
      err = errno ? errno : EIO;
      fclose(f);
    } else if (fclose(f) != 0) {
      err = errno ? errno : EIO;
    }
  }
  free(zqv_cache.Tags);
  free(zqv_cache.LastUse);
  free(zqv_cache.Sites);
  zqv_cache.Tags = NULL;
  zqv_cache.LastUse = NULL;
  zqv_cache.Sites = NULL;
  if (err != 0)
    zqv_profile_fail(file, err);
}
