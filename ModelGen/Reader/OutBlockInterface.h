/*
 * Separates the code output of blocks from the writer that knows how ports and variables are
 * named. A block gets an SOutBlockInfo, asks its iface for the texts it needs and has two streams
 * at hand to write to. The flags in the record tell which parts of the code the call concerns.
 */
#pragma once
// What a block's code output receives from the MATLAB writer: the writer's
// interface for port texts and variable names, and the record of one call.

#include "ModelGen/Reader/MdlTreeBlock.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace MdlTree {
class CBlockSubSystem;
}

class IOutBlockInterface {
public:
  typedef std::vector<std::shared_ptr<MdlTree::CBlock::CPort>> TPorts;

  // The formatting and naming calls return text instead of writing it, so the caller decides where
  // it goes; setBlockGlobalVar is the one call without a result.
  virtual std::string fmtPort(MdlTree::plain_ptr<MdlTree::CBlock::CPort> port) = 0;
  virtual std::string getCstateVar(MdlTree::plain_ptr<MdlTree::CBlock> block,
                                   const std::string &suffix, bool derivative) = 0;
  virtual std::string getGlobalVar(MdlTree::plain_ptr<MdlTree::CBlock> block,
                                   const std::string &name) = 0;
  virtual std::string getGlobalMdlVar(MdlTree::plain_ptr<MdlTree::CBlock> block,
                                      const std::string &name) = 0;
  virtual std::string getLocalVar(MdlTree::plain_ptr<MdlTree::CBlock> block,
                                  const std::string &name) = 0;
  virtual std::string fmtPorts(const TPorts &ports, const char *separator) = 0;
  virtual std::string fmtConstantOutPorts(MdlTree::plain_ptr<MdlTree::CBlockSubSystem> subsystem,
                                          bool constant, const char *separator) = 0;
  virtual std::string fmtConstantInPorts(MdlTree::plain_ptr<MdlTree::CBlockSubSystem> subsystem,
                                         bool constant, const char *separator) = 0;
  virtual void setBlockGlobalVar(MdlTree::plain_ptr<MdlTree::CBlock> block) = 0;

  // "mdl_VectorParams1D(text)" when wrap is set and text is no integer literal.
  static std::string fmtVectorParams1D(const std::string &text, bool wrap);

protected:
  // Protected and not virtual: a writer cannot be deleted through this interface, only through its
  // own type.
  ~IOutBlockInterface() = default;
};

struct SOutBlockInfo {
  // The three pointers are borrowed and start as null. The record does not free them, so writer
  // and streams must outlive the call.
  IOutBlockInterface *iface = nullptr;
  std::ostream *out = nullptr;
  std::ostream *init = nullptr;
  // A fresh record asks for output and update but not for state; a caller who wants the state part
  // must set it.
  bool outputPart = true;
  bool updatePart = true;
  bool statePart = false;
};
