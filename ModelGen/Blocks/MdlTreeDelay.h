#pragma once
// Delay and integrator blocks: the unit delay and the delay (always split,
// so that loops through them can be ordered), the continuous integrator and
// the discrete integrator (split only when it lies on a loop).

#include "ModelGen/Blocks/BlockFactory.h"
#include "ModelGen/Blocks/MdlTreeOpTable.h"

#include <memory>
#include <string>
#include <vector>

namespace MdlTree {

class CBlockDelayBase : public CBlock {
public:
  explicit CBlockDelayBase(use_make_node t) : CBlock(t) {}
  void construct() { CBlock::construct(); }
  bool requireSplit() const override { return true; }
  // The base rule, then every split part runs at major steps only.
  void calcOdeActivation() override;

  std::string initialCondition;
  std::string inputPortMap;
  int32_t delayLength = 1;
};

class CBlockUnitDelay : public CBlockDelayBase {
public:
  explicit CBlockUnitDelay(use_make_node t) : CBlockDelayBase(t) {}
  void construct();
};

class CBlockDelay : public CBlockDelayBase {
public:
  explicit CBlockDelay(use_make_node t) : CBlockDelayBase(t) {}
  void construct();
  // The default split, after which the delay takes back its extra inputs:
  // the part keeps the data input and the pseudo input.
  std::vector<std::shared_ptr<CBlock>> splitBlock() override;

  // Codes of the enumerated parameters; 0 adds no port.
  int32_t inputProcessing = 0;
  int32_t externalReset = 0;
  int32_t delayLengthSource = 0;
  int32_t initialConditionSource = 0;
  // Follows "DelayLength" until the model gives its own limit.
  int32_t delayLengthUpperLimit = 1;
  bool showEnablePort = false;
};

class CBlockIntegrator : public CBlock, public CBlockAttr_ContinousState {
public:
  explicit CBlockIntegrator(use_make_node t) : CBlock(t) {}
  void construct();
  bool requireSplit() const override { return true; }

  std::string initialCondition;
};

class CBlockDiscreteIntegrator : public CBlockOpTable {
public:
  explicit CBlockDiscreteIntegrator(use_make_node t) : CBlockOpTable(t) {}
  void construct();
  bool requireSplit() const override;
  // An "Update" part with the data input and, with a state port, a "State"
  // part that takes that port; the block keeps its other inputs, reset last.
  std::vector<std::shared_ptr<CBlock>> splitBlock() override;
  bool dependsTime() const override { return true; }
  TOpTable createOpTable() const override;

  std::string gainval;
  std::string initialCondition;
  bool hasExternalReset = false;
  bool internalInitialCondition = false;
  bool showSaturationPort = false;
  bool limitOutput = false;
  std::string lowerSaturationLimit = "-inf";
  std::string upperSaturationLimit = "inf";
  // 0 "State (most efficient)", 1 "Output", 2 "Compatibility", 3 unknown
  // (also when the model does not give it).
  int32_t initialConditionSetting = 3;
  // 0..2 integration, 3..5 accumulation (forward Euler, backward Euler,
  // trapezoidal each), 6 unknown (also when not given); the kind is 0, 1 or
  // 2 accordingly.
  int32_t integratorMethod = 6;
  int32_t integratorMethodKind = 2;
};

} // namespace MdlTree
