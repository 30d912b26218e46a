/*
 * Chooses the class of a block from its type name and makes the node under the given parent. The
 * lookup goes through the BuiltIn table, then tries an XML template in the Modules folder, and
 * falls back to a block for unsupported types. installBlockFactory hooks this lookup into
 * CBlock::Factory, which has to happen before a model is read.
 */
#include "ModelGen/Blocks/BlockFactory.h"

#include "ModelGen/Blocks/MdlTreeArithmetic.h"
#include "ModelGen/Reader/MdlTreeControl.h"
#include "ModelGen/Blocks/MdlTreeDelay.h"
#include "ModelGen/Blocks/MdlTreeRouting.h"
#include "ModelGen/Blocks/MdlTreeTemplate.h"
#include "ModelGen/Blocks/MdlTreeUnknown.h"
#include "ModelGen/Reader/MdlOptions.h"
#include "ModelGen/Reader/MdlTreePortBlocks.h"

#include <filesystem>
#include <functional>
#include <utility>

namespace MdlTree {

namespace {

// Gives classes made from the parent alone one common signature, so that their makers fit the
// TMaker column of the table. A class that needs a further argument gets a maker of its own, as
// CBlockSumProduct does.
template <class T> std::shared_ptr<CBlock> make(plain_ptr<CNode> parent) {
  return make_node<T>(parent);
}

std::shared_ptr<CBlock> makeProduct(plain_ptr<CNode> parent) {
  return make_node<CBlockSumProduct>(parent, true);
}
std::shared_ptr<CBlock> makeSum(plain_ptr<CNode> parent) {
  return make_node<CBlockSumProduct>(parent, false);
}

typedef std::shared_ptr<CBlock> (*TMaker)(plain_ptr<CNode>);

// Searched from the top with an exact, case-sensitive comparison. An entry here hides a template
// of the same name: with "Sum" listed, Sum.xml is not looked at.
const std::pair<const char *, TMaker> BuiltIn[] = {
    {"ForIterator", &make<CBlockForIterator>},
    {"Product", &makeProduct},
    {"Selector", &make<CBlockSelector>},
    {"From", &make<CBlockFrom>},
    {"Goto", &make<CBlockGoto>},
    {"GotoTagVisibility", &make<CBlockGotoTagVisibility>},
    {"MultiPortSwitch", &make<CBlockMultiPortSwitch>},
    {"WhileIterator", &make<CBlockWhileIterator>},
    {"MinMax", &make<CBlockMinMax>},
    {"Concatenate", &make<CBlockConcatenate>},
    {"Constant", &make<CBlockConstant>},
    {"Integrator", &make<CBlockIntegrator>},
    {"Outport", &make<CBlockOutport>},
    {"Inport", &make<CBlockInport>},
    {"Delay", &make<CBlockDelay>},
    {"UnitDelay", &make<CBlockUnitDelay>},
    {"Scope", &make<CBlockScope>},
    {"Mux", &make<CBlockMux>},
    {"Demux", &make<CBlockDemux>},
    {"S-Function", &make<CBlockSFunction>},
    {"Terminator", &make<CBlockTerminator>},
    {"BusCreator", &make<CBlockBusCreator>},
    {"BusSelector", &make<CBlockBusSelector>},
    {"BusAssignment", &make<CBlockBusAssignment>},
    {"Reference_Bitwise_Operator", &make<CBlockBitwiseOperator>},
    {"Logic", &make<CBlockLogicalOperator>},
    {"DiscreteIntegrator", &make<CBlockDiscreteIntegrator>},
    {"Fcn", &make<CBlockFcn>},
    {"EnablePort", &make<CBlockEnablePort>},
    {"TriggerPort", &make<CBlockTriggerPort>},
    {"ResetPort", &make<CBlockResetPort>},
    {"ActionPort", &make<CBlockActionPort>},
    {"Sum", &makeSum},
    {"SubSystem", &make<CBlockSubSystem>},
    {"If", &make<CBlockIf>},
    {"SwitchCase", &make<CBlockSwitchCase>},
};

} // namespace

bool isTemplateTypeName(const std::string &typeName) {
  if (typeName.empty() || typeName == "." || typeName == "..")
    return false;
  // The explicit length 3 keeps the null character in the set; without it the string would end
  // after the backslash.
  return typeName.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::shared_ptr<CBlock> createBlockByTypeName(plain_ptr<CNode> parent,
                                              const std::string &typeName) {
  for (const auto &b : BuiltIn)
    if (typeName == b.first)
      return b.second(parent);
  // A block type is a name, never a path out of the Modules folder.
  if (isTemplateTypeName(typeName)) {
    const std::filesystem::path path =
        std::filesystem::path(GetModulesPath()) / (typeName + ".xml");
    std::error_code ec;
    // With an error code passed in, a path that cannot be examined counts as no regular file
    // instead of throwing, and the type ends up as unsupported.
    if (std::filesystem::is_regular_file(path, ec))
      return make_node<CBlockFileTemplate>(parent, path.string());
  }
  return make_node<CBlockUnknown>(parent, typeName);
}

void installBlockFactory() { CBlock::Factory = &createBlockByTypeName; }

} // namespace MdlTree
