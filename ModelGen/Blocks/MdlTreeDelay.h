#pragma once
// Delay and integrator blocks. The integrator reads its parameters; the
// delays and the discrete integrator read theirs with their own splits.

#include "ModelGen/Blocks/BlockFactory.h"
#include "ModelGen/Blocks/MdlTreeOpTable.h"

#include <string>

namespace MdlTree {

class CBlockDelayBase : public CBlock {
public:
  explicit CBlockDelayBase(use_make_node t) : CBlock(t) {}
  void construct() { CBlock::construct(); }
  bool requireSplit() const override { return true; }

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

  int32_t inputProcessing = 0;
  int32_t externalReset = 0;
  int32_t delayLengthSource = 0;
  int32_t initialConditionSource = 0;
  int32_t delayLengthUpperLimit = 0;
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
  int32_t initialConditionSetting = 0;
  int32_t integratorMethod = 0;
  int32_t integratorMethodKind = 0;
};

} // namespace MdlTree
