#pragma once
// The model's configuration sets and their solver settings.

#include "ModelGen/Reader/MdlTreeNode.h"

#include <memory>
#include <vector>

namespace MdlTree {

extern const char *const SolverStr[8];
// Solver parameters every solver object carries and the converter does not use.
extern const char *const SolverIgnoredParams[29];

class CConfigSet;
class CConfigSolverCC;
class CSLXFile;

class CConfigSetInfo : public CNode {
public:
  explicit CConfigSetInfo(use_make_node t) : CNode(t) {}
  ~CConfigSetInfo() override;

  void construct();
  void accept(CVisitor *visitor) override;

  std::vector<std::shared_ptr<CConfigSet>> configSetList;
  std::weak_ptr<CConfigSet> activeConfigSet;
};

class CConfigSet : public CNode {
public:
  explicit CConfigSet(use_make_node t) : CNode(t) {}
  ~CConfigSet() override;

  void construct();
  void accept(CVisitor *visitor) override;

  std::shared_ptr<CConfigSolverCC> solver;
};

class CConfigSolverCC : public CNode {
public:
  explicit CConfigSolverCC(use_make_node t) : CNode(t) {}

  void construct();
  void accept(CVisitor *) override {}

  double startTime = 0;
  double stopTime = 0;
  double fixedStep = 0; // +infinity: "auto"
  int32_t solverType = 0;
};

} // namespace MdlTree
