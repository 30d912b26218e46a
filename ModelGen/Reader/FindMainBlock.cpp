/*
 * Stores the system whose path equals the output filter as the root's main system, or lists the
 * available paths and ends the run; an empty filter selects nothing.
 */
#include "ModelGen/Reader/FindMainBlock.h"

#include "ModelGen/Reader/MdlError.h"
#include "ModelGen/Reader/MdlOptions.h"
#include "ModelGen/Reader/MdlTreeModel.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "ModelGen/Reader/MdlTreeVisitor.h"

#include <iostream>
#include <map>

void CFindMainBlock::start(const std::shared_ptr<MdlTree::CSLXFile> &root) {
  if (options.outputfilter.empty())
    return;
  // Keyed by path, so the list in the error output comes out sorted. If two systems share a path,
  // the one visited last is kept.
  std::map<std::string, MdlTree::CSystem *> systems;
  MdlTree::CVisitor_Callback<MdlTree::CSystem> collect([&systems](MdlTree::CSystem *s) {
    systems[s->calcNamePath()] = s;
    return true;
  });
  collect.visit(root.get(), "");

  auto it = systems.find(options.outputfilter);
  if (it != systems.end()) {
    root->mainSystem = it->second->shared_from_this<MdlTree::CSystem>();
    return;
  }
  std::cerr << "Error: Could not find system " << options.outputfilter << "\n";
  std::cerr << "Available systems:\n";
  for (const auto &s : systems)
    std::cerr << "  " << s.first << "\n";
  MdlError::ErrorExit();
}
