#pragma once
// The variables of a model's workspace script, as zqv-codegen reports them.

#include <list>
#include <string>

class CZQVCodeGen {
public:
  explicit CZQVCodeGen(std::string executable) : executable(std::move(executable)) {}

  // True when the reply was read completely and held only the expected lines.
  bool extractVars(std::string script, std::list<std::string> &localVars,
                   std::list<std::string> &globalVars);

  // Reads a reply as extractVars does; the lists take what its lines give.
  static bool readReply(const std::string &reply, std::list<std::string> &localVars,
                        std::list<std::string> &globalVars);

  std::string executable;
};
