/* A recording engine: every call is appended to engine.log in the working
   directory; the third evaluation (the run) answers with reply.txt. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Provides the engine calls over one static engine and logs them, so a test can compare engine.log
   with the expected sequence. The evaluation count is never reset, which makes "third" count over
   the whole process. Building with OPEN_FAILS makes opening fail after logging, and
   NO_OUTPUT_BUFFER leaves out engOutputBuffer, so no reply is ever read. */
typedef struct SFake {
  int evals;
} Engine;

static Engine s_Engine;
static char *s_Buffer;
static int s_Size;

static void note(const char *what, const char *text) {
  FILE *f = fopen("engine.log", "a");
  if (!f)
    return;
  fprintf(f, "%s[%s]\n", what, text ? text : "(null)");
  fclose(f);
}

Engine *engOpen(const char *start) {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  /* readlink adds no terminator; on failure the name becomes empty. */
  exe[n > 0 ? n : 0] = 0;
  const char *base = strrchr(exe, '/');
  note("open", start);
  note("exe", base ? base + 1 : exe);
  note("PATH", getenv("PATH"));
#ifdef OPEN_FAILS
  return NULL;
#else
  return &s_Engine;
#endif
}

int engEvalString(Engine *e, const char *command) {
  e->evals++;
  note("eval", command);
  if (s_Buffer) {
    /* Clears the previous reply, so an evaluation without one leaves an empty string. */
    s_Buffer[0] = 0;
    FILE *f = e->evals == 3 ? fopen("reply.txt", "rb") : NULL;
    if (f) {
      /* One byte is held back for the terminator. */
      size_t k = fread(s_Buffer, 1, (size_t)s_Size - 1, f);
      s_Buffer[k] = 0;
      fclose(f);
    }
  }
  return 0;
}

#ifndef NO_OUTPUT_BUFFER
int engOutputBuffer(Engine *e, char *buffer, int size) {
  (void)e;
  s_Buffer = buffer;
  s_Size = size;
  note("buffer", size == 0x8000000 ? "128 MiB" : "other size");
  return 0;
}
#endif
