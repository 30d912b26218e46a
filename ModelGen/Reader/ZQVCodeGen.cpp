#include "ModelGen/Reader/ZQVCodeGen.h"

// zqv-codegen has no "--extract-vars" yet: the query starts nothing and
// reports that no reply was read, so the lists stay as they are.
bool CZQVCodeGen::extractVars(std::string, std::list<std::string> &, std::list<std::string> &) {
  return false;
}
