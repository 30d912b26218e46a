#include "tools/simbridge/engine/OctaveEngine.h"

#include "tools/simbridge/engine/OctaveSession.h"

#include <cstring>
#include <new>
#include <set>
#include <string>

struct SEngine {
  COctaveSession session;
  char *buffer = nullptr;
  int size = 0;
};

namespace {

// Callers may leave their engines open until the process ends; the
// sessions still end and remove their helper folders then.
struct SOpenEngines {
  std::set<Engine *> engines;
  ~SOpenEngines() {
    for (Engine *e : engines)
      delete e; // stops the session
  }
};

SOpenEngines s_Open;

} // namespace

extern "C" {

Engine *engOpen(const char *startCommand) {
  (void)startCommand;
  const char *program = zqvOctaveProgram();
  Engine *engine = new (std::nothrow) Engine;
  if (!engine)
    return nullptr;
  if (!program || !engine->session.Start(program)) {
    delete engine;
    return nullptr;
  }
  s_Open.engines.insert(engine);
  return engine;
}

int engEvalString(Engine *engine, const char *command) {
  if (!engine || !command)
    return 1;
  std::string output;
  const size_t limit = engine->size > 0 ? size_t(engine->size) - 1 : 0;
  const bool ok = engine->session.Eval(command, output, limit);
  if (engine->buffer && engine->size > 0) {
    std::memcpy(engine->buffer, output.data(), output.size());
    engine->buffer[output.size()] = 0;
  }
  return ok ? 0 : 1;
}

int engOutputBuffer(Engine *engine, char *buffer, int size) {
  if (!engine)
    return 1;
  engine->buffer = buffer;
  engine->size = buffer ? size : 0;
  if (buffer && size > 0)
    buffer[0] = 0;
  return 0;
}

int engClose(Engine *engine) {
  if (!engine)
    return 1;
  engine->session.Stop();
  s_Open.engines.erase(engine);
  delete engine;
  return 0;
}

} // extern "C"
