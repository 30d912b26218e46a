#include "ModelGen/Passes/PassOutputName.h"

#include "ModelGen/Reader/MdlTreeModel.h"
#include "ModelGen/Reader/MdlTreeSystem.h"

std::string makeCLiteral(const std::string &text) {
  std::string s;
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
      s += c;
    else if (c != '\r')
      s += '_';
  }
  if (!s.empty() && s[0] >= '0' && s[0] <= '9')
    s.insert(s.begin(), 'n');
  return s;
}

// The names are given once the writer needs them.
void CPassOutputName::start(const std::shared_ptr<MdlTree::CSLXFile> &) {}

void CPassOutputName::processSystem(MdlTree::CSystem *) {}
