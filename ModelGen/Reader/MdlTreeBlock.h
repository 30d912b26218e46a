#pragma once
// The block base: the fields every block has, the parameters every block
// reads, and the reading of one "Block" element into a block node.

#include "ModelGen/Reader/MdlTreeNode.h"

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IOutBlockInterface;
struct SOutBlockInfo;

namespace MdlTree {

class CBlock : public CNode {
public:
  struct SSampleActivation {
    int32_t kind = 0;
    double period = -1.0;
    double offset = 0.0;

    bool operator<(const SSampleActivation &o) const {
      if (kind != o.kind)
        return kind < o.kind;
      if (period != o.period)
        return period < o.period;
      return offset < o.offset;
    }
  };

  class CPort;

  // How the writer activates a block (odeActivation).
  enum EActivationKind : int32_t { ACT_SAMPLED = 0, ACT_MAJOR_STEP = 1, ACT_CONSTANT = 2 };

  explicit CBlock(use_make_node t);
  ~CBlock() override;

  void construct();

  void PostParse() override;
  std::string formatNode() const override;
  std::string formatNodePath() const override;

  virtual std::string parseDataType(const std::string &name, const std::string &value);
  // A sample time "[period]" or "[period, offset]" into sampleTime and
  // sampleTimeOffset; other lengths leave both as they are.
  void parseSampleTime(const SAttrInfo &a);
  virtual bool requireSplit() const { return false; }
  // The default split: one "Update" part that takes the inputs.
  virtual std::vector<std::shared_ptr<CBlock>> splitBlock();
  bool isSplit() const;
  bool isSplit(bool outputSide) const;
  bool hasLoop();
  void removeFromParent();
  virtual bool dependsTime() const { return false; }
  virtual void calcOdeActivation();
  virtual std::string fmtDollarAttr(IOutBlockInterface &out, const std::string &key);
  virtual void outBlockDollar(SOutBlockInfo &info);
  virtual void outBlock(SOutBlockInfo &info);

  std::string fmtDollarString(IOutBlockInterface &out, std::string code);

  // Ports (built by the connection pass).
  void CreatePorts();
  std::shared_ptr<CPort> CreateExtraPort(int32_t kind, const std::string &label);
  void CreatePseudoConnection(const std::shared_ptr<CBlock> &other);
  std::vector<std::shared_ptr<CPort>> getAllPorts() const;
  std::vector<std::shared_ptr<CPort>> getTriggerPorts() const;
  std::shared_ptr<CPort> getInPort(const std::string &label) const;
  bool hasConnectedInPorts() const;

  // Makes and parses the block of one "Block" element of a system.
  static std::shared_ptr<CBlock> ParseBlock(CNode *parent, const SXMLNode::ptr &element);

  // Makes the block of a type name for ParseBlock. The block library above
  // the reader sets it (MdlTree::installBlockFactory) before a model is read.
  using TFactory = std::shared_ptr<CBlock> (*)(plain_ptr<CNode> parent,
                                               const std::string &typeName);
  static TFactory Factory;

  [[noreturn]] void RaiseError_InvalidAttrValue(const std::string &name, const std::string &value);

  std::string getNameAsIdentifier() const;
  std::string calcNamePath() const;
  std::string getUniqueOutputName() const;

  static int32_t NextFileOrder;

  SSampleActivation activation;
  int32_t odeActivation = 0;
  std::string blockType;
  std::string name;
  std::string namePath;
  std::string sid;
  int32_t fileOrder = 0;
  int32_t schedulePriority = 0;
  int32_t sidNumber = 0;
  int32_t sidSubNumber = 0;
  double sampleTime = 0.0;
  double sampleTimeOffset = 0.0;
  bool commented = false;
  std::string outDataType;
  std::string outputName;
  std::string position;
  int32_t zOrder = 0;
  std::map<std::string, std::weak_ptr<CBlock>> splitParts;
  bool dependsContinuous = false;
  bool pure = false;
  bool constant = false;
  std::vector<std::shared_ptr<CPort>> outPorts;
  std::vector<std::shared_ptr<CPort>> inPorts;
  std::shared_ptr<CPort> enablePort;
  std::shared_ptr<CPort> statePort;
  std::shared_ptr<CPort> triggerPort;
  std::shared_ptr<CPort> resetPort;
  std::shared_ptr<CPort> ifActionPort;
};

} // namespace MdlTree
