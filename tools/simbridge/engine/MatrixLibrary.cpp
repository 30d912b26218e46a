// The engine's matrix library. The engine library needs it loaded first;
// it holds the place of the Octave program, fixed when the engine is built.
#include "tools/simbridge/engine/OctaveEngine.h"

#ifndef ZQV_OCTAVE_PROGRAM
#define ZQV_OCTAVE_PROGRAM ""
#endif

extern "C" const char *zqvOctaveProgram(void) {
  static const char program[] = ZQV_OCTAVE_PROGRAM;
  return program[0] ? program : nullptr;
}
