/*
 * Composes the command texts for the engine and decides from the printed output whether they ran
 * through. Success rests on a marker that the commands print after the real work, so RunCommands
 * and Succeeded must agree on its spelling.
 */
#include "tools/simbridge/EngineDialogue.h"

#include <cstring>

namespace EngineDialogue {

const char *const prologue = "clear all; rng('default'); format('longG');";
const char *const marker = "--OK--";

// For example, it's becomes it''s, which the engine reads back as one quote.
std::string Quote(const std::string &text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\'')
      out += '\'';
  }
  return out;
}

std::string QuotedProblem(const std::string &text) {
  for (unsigned char c : text)
    if (c == '\n' || c == '\r' || c == 0)
      return "it contains a line break";
  return std::string();
}

std::string RunArgumentProblem(const std::string &text) {
  if (text.empty())
    return "it is empty";
  for (unsigned char c : text) {
    // This test also catches a zero byte, which strchr below would otherwise match as its string's
    // terminator.
    if (c < 0x20 || c == 0x7f)
      return c == '\n' || c == '\r' ? "it contains a line break"
                                    : "it contains a control character";
    if (c == ' ')
      return "it contains a space";
    if (std::strchr("';,%#\"", c))
      return std::string("it contains the character ") + char(c);
  }
  // Single or double dots remain allowed, so ../job.m passes.
  if (text.find("...") != std::string::npos)
    return "it contains ...";
  return std::string();
}

std::string ChangeDirectory(const std::string &dir) { return "cd('" + Quote(dir) + "');"; }

std::string RunCommands(const SBridgeOptions &opts) {
  std::string cmd;
  if (opts.simulink) {
    const std::string m = Quote(opts.infile);
    // The argument 0 closes an already loaded copy without saving, so the model is then read
    // afresh from its file.
    cmd += "close_system('" + m + "', 0);\n";
    cmd += "load_system('" + m + "');\n";
    if (!opts.workspace.empty())
      cmd += "run " + opts.workspace + ";\n";
    cmd += "sim('" + m + "');\n";
    cmd += "disp('--OK--');\n";
    cmd += "close_system('" + m + "');\n";
  } else {
    cmd += "run " + opts.infile + ";\n";
    cmd += "disp('--OK--');\n";
  }
  return cmd;
}

bool Succeeded(const char *output, std::string &text) {
  // The 7 covers the marker's six characters and the line end after them. For "done\n--OK--\n" n
  // is 12, the comparison starts at 5 and text becomes "done\n". The length test keeps n - 7 from
  // wrapping around.
  const size_t n = std::strlen(output);
  if (n < 7 || std::memcmp(output + n - 7, marker, 6) != 0)
    return false;
  text.assign(output, n - 7);
  return true;
}

} // namespace EngineDialogue
