#pragma once
// The MATLAB writer: the simulation script (or the call of one chosen
// system), the step and init functions of every system, and the fixed-step
// ODE solver of a model with continuous states.

#include "ModelGen/Reader/OutBlockInterface.h"

#include <boost/iostreams/filtering_stream.hpp>

#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct SMdlOptions;
namespace MdlTree {
class CSLXFile;
class CModel;
class CSystem;
} // namespace MdlTree

// The mapping pragma line (with its line end) of a block, or of the root
// system when the block is null. Quotes of the model path are doubled.
std::string formatMapping(const std::string &kind, const std::shared_ptr<MdlTree::CSLXFile> &file,
                          const std::shared_ptr<MdlTree::CBlock> &block);

// A text as the contents of a MATLAB character literal.
std::string matlabQuote(const std::string &text);

// The elements of a list of weak references that are still alive.
template <class T> std::vector<std::shared_ptr<T>> live(const std::vector<std::weak_ptr<T>> &v) {
  std::vector<std::shared_ptr<T>> out;
  for (const auto &w : v)
    if (auto p = w.lock())
      out.push_back(p);
  return out;
}

class CPassOutput : public IOutBlockInterface {
public:
  CPassOutput(std::ostream &stream, const SMdlOptions &options);
  ~CPassOutput();

  void start(const std::shared_ptr<MdlTree::CSLXFile> &root);
  void outFullSimulationModel(const std::shared_ptr<MdlTree::CModel> &model);
  void outPartialModel(const std::shared_ptr<MdlTree::CModel> &model, MdlTree::CSystem *system);
  void outSystem(const std::shared_ptr<MdlTree::CSystem> &system);
  void outBlock(std::ostream &stepBody, std::ostream &stepDecl, std::ostream &blockInit,
                const std::shared_ptr<MdlTree::CBlock> &block);
  void outBlock2(const std::shared_ptr<MdlTree::CBlock> &block, SOutBlockInfo &info);
  void outBlockDebug(std::ostream &os, const std::shared_ptr<MdlTree::CBlock> &block, bool);
  void outOdeSolver(const std::shared_ptr<MdlTree::CModel> &model);

  // The interface of the block writers.
  std::string fmtPort(MdlTree::plain_ptr<MdlTree::CBlock::CPort> port) override;
  std::string getCstateVar(MdlTree::plain_ptr<MdlTree::CBlock> block, const std::string &suffix,
                           bool derivative) override;
  std::string getGlobalVar(MdlTree::plain_ptr<MdlTree::CBlock> block,
                           const std::string &name) override;
  std::string getGlobalMdlVar(MdlTree::plain_ptr<MdlTree::CBlock> block,
                              const std::string &name) override;
  std::string getLocalVar(MdlTree::plain_ptr<MdlTree::CBlock> block,
                          const std::string &name) override;
  std::string fmtPorts(const TPorts &ports, const char *separator) override;
  std::string fmtConstantOutPorts(MdlTree::plain_ptr<MdlTree::CBlockSubSystem> subsystem,
                                  bool constant, const char *separator) override;
  std::string fmtConstantInPorts(MdlTree::plain_ptr<MdlTree::CBlockSubSystem> subsystem,
                                 bool constant, const char *separator) override;
  void setBlockGlobalVar(MdlTree::plain_ptr<MdlTree::CBlock> block) override;

  std::string getGlobalMdlVar_NoCheck(MdlTree::plain_ptr<MdlTree::CModel> model,
                                      const std::string &suffix);
  bool isPortBuffered(MdlTree::plain_ptr<MdlTree::CBlock::CPort> port);
  void outGlobalVars(std::ostream &os);

  std::set<std::string> globalVars;
  std::set<std::string> cstateVars;
  std::set<std::string> cstateDotVars;

private:
  // The block writers, in the order outBlock2 tries them.
  void outSumProduct(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outMinMax(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outConcatenate(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outIntegrator(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outInport(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outOutport(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outDelay(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outSubSystem(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outForIterator(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outWhileIterator(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outEnablePort(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outResetPort(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outActionPort(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outTriggerPort(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outMultiPortSwitch(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outSelector(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outIf(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outSwitchCase(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outBusCreator(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outBusSelector(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outBusAssignment(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outMux(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outDemux(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outDiscreteIntegrator(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outFcn(MdlTree::CBlock &block, SOutBlockInfo &info);
  void outOpTable(MdlTree::CBlock &block, SOutBlockInfo &info);

  const SMdlOptions &options;
  std::shared_ptr<MdlTree::CSLXFile> file;
  boost::iostreams::filtering_ostream output;
};
