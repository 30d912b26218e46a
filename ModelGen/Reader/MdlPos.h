#pragma once
// The position a diagnostic of the model converter names: the model file (or
// the XML source name) and a node path or line number inside it.

#include <string>

struct CMdlPos {
  std::string file;
  std::string path;

  CMdlPos() = default;
  CMdlPos(std::string f, std::string p) : file(std::move(f)), path(std::move(p)) {}
};
