/* The engine entry points the bridge looks up by name in an installation's
   engine library, and the signatures it calls them with. */
#ifndef ZQV_SIMBRIDGE_ENGINEAPI_H
#define ZQV_SIMBRIDGE_ENGINEAPI_H

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque to callers. */
typedef struct SEngine Engine;

typedef Engine *(*FnEngOpen)(const char *startCommand);
typedef int (*FnEngEvalString)(Engine *engine, const char *command);
typedef int (*FnEngOutputBuffer)(Engine *engine, char *buffer, int size);
typedef int (*FnEngClose)(Engine *engine);

#ifdef __cplusplus
}
#endif

#endif
