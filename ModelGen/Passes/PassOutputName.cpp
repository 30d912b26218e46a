#include "ModelGen/Passes/PassOutputName.h"

#include "ModelGen/Reader/MdlTreeBlock.h"
#include "ModelGen/Reader/MdlTreeModel.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "ModelGen/Reader/MdlTreeVisitor.h"

#include <cctype>

bool isMatlabKeyword(const std::string &name) {
  static const std::set<std::string> keywords = {
      "break",      "case",   "catch",    "classdef", "continue", "else",      "elseif",
      "end",        "for",    "function", "global",   "if",       "otherwise", "parfor",
      "persistent", "return", "spmd",     "switch",   "try",      "while"};
  return keywords.count(name) != 0;
}

std::string outputNameBase(const std::string &name) {
  std::string base = makeCLiteral(name);
  // The names become MATLAB identifiers: they must start with a letter and
  // must not be a keyword.
  const bool letter = !base.empty() && std::isalpha(static_cast<unsigned char>(base[0]));
  if (!letter || isMatlabKeyword(base))
    base.insert(base.begin(), 'n');
  return base;
}

void CPassOutputName::start(const std::shared_ptr<MdlTree::CNode> &root) {
  used.clear();
  MdlTree::CVisitor_Callback<MdlTree::CSystem> visit([this](MdlTree::CSystem *s) {
    processSystem(s);
    return true;
  });
  visit.visit(root.get(), "");
}

void CPassOutputName::processSystem(MdlTree::CSystem *system) {
  std::set<std::string> names;
  // The prefix the enclosing subsystem blocks give every name of this system.
  std::string prefix;
  if (auto owner = system->getParent<MdlTree::CBlock>())
    prefix = owner->getUniqueOutputName() + "_";
  // A rerun (the DOT dump runs the pass again) keeps the names given before,
  // so that they still match the written program.
  for (const auto &b : system->blocks)
    if (!b->outputName.empty()) {
      names.insert(b->outputName);
      used.insert(prefix + b->outputName);
    }
  for (const auto &b : system->blocks) {
    if (!b->outputName.empty())
      continue;
    const std::string base = outputNameBase(b->name);
    std::string candidate = base;
    for (int i = 2; names.count(candidate) || used.count(prefix + candidate); ++i)
      candidate = base + "_" + std::to_string(i);
    names.insert(candidate);
    used.insert(prefix + candidate);
    b->outputName = candidate;
  }
}
