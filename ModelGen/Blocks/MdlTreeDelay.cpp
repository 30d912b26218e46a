#include "ModelGen/Blocks/MdlTreeDelay.h"

#include "ModelGen/Reader/MdlTreePort.h"

namespace MdlTree {

void CBlockUnitDelay::construct() {
  CBlockDelayBase::construct();
  inPorts.resize(1);
  outPorts.resize(1);
}

void CBlockDelay::construct() {
  CBlockDelayBase::construct();
  inPorts.resize(1);
  outPorts.resize(1);
}

void CBlockIntegrator::construct() {
  CBlock::construct();
  outPorts.resize(1);
  inPorts.resize(1);
  const char *const expected[][2] = {{"AbsoluteTolerance", "auto"},
                                     {"ContinuousStateAttributes", "''"},
                                     {"ExternalReset", "none"},
                                     {"IgnoreLimit", "off"},
                                     {"InitialConditionSource", "internal"},
                                     {"LimitOutput", "off"},
                                     {"LowerSaturationLimit", "-inf"},
                                     {"ShowSaturationPort", "off"},
                                     {"ShowStatePort", "off"},
                                     {"UpperSaturationLimit", "inf"},
                                     {"WrapState", "off"},
                                     {"WrappedStateLowerValue", "-pi"},
                                     {"WrappedStateUpperValue", "pi"},
                                     {"ZeroCross", "on"}};
  for (const auto &e : expected)
    registerParseAttrExpectValue(e[0], AttrType_Param, true, e[1]);
  registerParseAttrFunc("InitialCondition", AttrType_Param, true,
                        [this](const SAttrInfo &a) { initialCondition = a.value; });
}

void CBlockDiscreteIntegrator::construct() {
  CBlockOpTable::construct();
  inPorts.push_back(std::make_shared<CPort>(this, "in"));
  outPorts.resize(1);
}

CBlockOpTable::TOpTable CBlockDiscreteIntegrator::createOpTable() const {
  return {{"rising", {"%2% <= 0 && %1% > 0", "", 2}},
          {"falling", {"%2% > 0 && %1% <= 0", "", 2}},
          {"either", {"((%2% <= 0 && %1% > 0) || ...\n(%2% > 0 && %1% <= 0))", "", 2}},
          {"level", {"(sign(%1%) ~= 0) || ((sign(%2%) ~= 0) && (sign(%1%) == 0))", "", 2}},
          {"sampled level", {"(sign(%1%) ~= 0)", "", 1}}};
}

} // namespace MdlTree
