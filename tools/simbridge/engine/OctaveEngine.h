/* The engine library backed by GNU Octave: the entry points an
   installation's engine library offers, in C linkage. */
#ifndef ZQV_SIMBRIDGE_OCTAVEENGINE_H
#define ZQV_SIMBRIDGE_OCTAVEENGINE_H

#include "tools/simbridge/EngineApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The start command is not used: the engine always runs the Octave program
   its matrix library names. Null when Octave cannot be started. */
Engine *engOpen(const char *startCommand);
/* 0 after the evaluation, 1 when the engine is no longer running. */
int engEvalString(Engine *engine, const char *command);
/* Every later evaluation replaces the buffer's contents with what it
   printed, cut to size - 1 bytes and terminated; a null buffer discards it. */
int engOutputBuffer(Engine *engine, char *buffer, int size);
int engClose(Engine *engine);

/* From the matrix library: the absolute path of the Octave program. */
const char *zqvOctaveProgram(void);

#ifdef __cplusplus
}
#endif

#endif
