// The texts the bridge sends to the engine and its judgement of what the
// engine printed.
#pragma once

#include "tools/simbridge/BridgeOptions.h"

#include <string>

namespace EngineDialogue {

extern const char *const prologue;
extern const char *const marker;

// The text inside single quotes of an engine string: quotes doubled.
std::string Quote(const std::string &text);

// Why a text cannot be sent in the form the run uses, or empty when it can:
// inside a quoted string nothing may end the line; after "run " nothing may
// end the command, start a comment, split the argument or continue the line.
std::string QuotedProblem(const std::string &text);
std::string RunArgumentProblem(const std::string &text);

// "cd('<dir>');"
std::string ChangeDirectory(const std::string &dir);
// The script or model commands, one per line.
std::string RunCommands(const SBridgeOptions &opts);

// True when the output ends in the marker line; text is then what came
// before it.
bool Succeeded(const char *output, std::string &text);

} // namespace EngineDialogue
