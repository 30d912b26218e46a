#pragma once
// Control-port blocks and the blocks of conditional and iterator subsystems:
// they make their subsystem enabled, triggered, resettable, if-action or
// iterated, or compute the conditions of if-action subsystems.

#include "ModelGen/Reader/MdlTreePortBlocks.h"

#include <cstdint>
#include <string>
#include <vector>

namespace MdlTree {

class CBlockEnablePort : public CBlockPort {
public:
  explicit CBlockEnablePort(use_make_node t) : CBlockPort(t, 2, true) {}
  void construct();

  bool disallowConstTsAndPrmTs = false;
  bool interpolate = false;
  bool statesHeld = false;
  int32_t portDimensions = 1;
  bool showOutputPort = false;
  bool varSizeDuringExecution = false;
  bool zeroCross = false;
};

class CBlockTriggerPort : public CBlockPort {
public:
  explicit CBlockTriggerPort(use_make_node t) : CBlockPort(t, 3, false) {}
  void construct();

  bool disallowConstTsAndPrmTs = false;
  bool generatePreprocessorConditionals = false;
  bool interpolate = false;
  bool variant = false;
  bool isSimulinkFunction = false;
  int32_t portDimensions = 1;
  int32_t outputDataType = 0; // 0 auto, 1 double, 2 int8
  int32_t sampleTimeType = 0; // 0 triggered, 1 periodic
  int32_t triggerType = 0;    // 0 rising, 1 falling, 2 either, 3 function-call
  bool varSizeDuringExecution = false;
  int32_t statesWhenEnabling = 0; // 0 held, 1 reset, 2 inherit
  bool showOutputPort = false;
  double triggerSignalSampleTime = 0.0;
  bool zeroCross = false;
};

class CBlockResetPort : public CBlockPort {
public:
  explicit CBlockResetPort(use_make_node t) : CBlockPort(t, 4, false) {}
  void construct();

  bool disableCoverage = false;
  int32_t resetTriggerType = 0; // 0 rising, 1 falling, 2 either
  bool varSizeDuringExecution = false;
  bool zeroCross = false;
};

class CBlockActionPort : public CBlockPort {
public:
  explicit CBlockActionPort(use_make_node t) : CBlockPort(t, 5, false) {}
  void construct();

  int32_t actionType = 0; // 0 then, 1 elseif, 2 else, 3 unset, 4 default, 5 case
  bool disallowConstTsAndPrmTs = false;
  int32_t initializeStates = 0; // 0 held, 1 reset
};

class CBlockIf : public CBlock {
public:
  explicit CBlockIf(use_make_node t) : CBlock(t) {}
  void construct();

  // The pieces of an "ElseIfExpressions" text: split at every comma, kept
  // untrimmed and empty.
  static std::vector<std::string> splitElseIf(const std::string &text);

  std::string ifExpression;
  std::vector<std::string> elseIfExpressions;
  int32_t inputCount = 0;
  bool showElse = false;
  bool zeroCross = false;
};

class CBlockSwitchCase : public CBlock {
public:
  explicit CBlockSwitchCase(use_make_node t) : CBlock(t) {}
  void construct();

  // The cases of a "CaseConditions" text such as {1, [2, 3], 4}.
  static std::vector<std::string> parseCases(const std::string &text);

  std::vector<std::string> caseConditions;
  bool showDefaultCase = false;
  bool zeroCross = false;
};

class CBlockForIterator : public CBlock {
public:
  explicit CBlockForIterator(use_make_node t) : CBlock(t) {}
  void construct();

  bool externalIncrement = false;
  int32_t zeroBasedIndex = 0; // 1 Zero-based, 0 One-based
  bool statesHeld = false;
  int32_t iterationLimit = 0;
  bool showIterationPort = false;
  bool externalIterationSource = false;
  int32_t iterationVariableDataType = 0; // 0 double, 1 int32, 2 int16, 3 int8
};

class CBlockWhileIterator : public CBlock {
public:
  explicit CBlockWhileIterator(use_make_node t) : CBlock(t) {}
  void construct();

  int32_t maxIters = 0;
  int32_t resetStates = 0;    // 0 held, 1 reset
  int32_t whileBlockType = 0; // 0 do-while, 1 while
  bool showIterationPort = false;
  int32_t outputDataType = 0; // 0 double, 1 int32, 2 int16, 3 int8
};

} // namespace MdlTree
