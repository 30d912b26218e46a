#pragma once
// Orders the blocks of every system for execution: sample times and
// activation, splitting of blocks with state, expansion of subsystems, the
// block order, constant blocks and the continuous-state dependency.

#include "ModelGen/Reader/MdlTreeNode.h"

#include <memory>

struct SMdlOptions;
namespace MdlTree {
class CSLXFile;
class CModel;
class CSystem;
class CBlock;
class CBlockSubSystem;
class CConfigSolverCC;
} // namespace MdlTree

// The subsystem block that runs the block on an event, or null.
MdlTree::CBlockSubSystem *
isBlockPartOfTriggeredSubSystem(MdlTree::plain_ptr<MdlTree::CBlock> block);

class CPassSchedule {
public:
  explicit CPassSchedule(const SMdlOptions &options) : options(options) {}
  void start(const std::shared_ptr<MdlTree::CSLXFile> &root);

  void processSampleTime(MdlTree::plain_ptr<MdlTree::CModel> model);
  void processConstant(MdlTree::plain_ptr<MdlTree::CModel> model);
  void processCStates(MdlTree::plain_ptr<MdlTree::CModel> model);
  void processSystem(MdlTree::plain_ptr<MdlTree::CSystem> system);
  void splitAndExpandBlocks(MdlTree::plain_ptr<MdlTree::CSystem> system);
  void splitBlocks(MdlTree::plain_ptr<MdlTree::CSystem> system);

  // The fixed step the sample times fall back to.
  double fixedStep = 0.0;

private:
  const SMdlOptions &options;
  double basePeriod = 0.0;
  double baseOffset = 0.0;
};
