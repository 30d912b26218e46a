/*
 * Gives a block a table of named text patterns, one of which setOpFormat keeps in opFormat for the
 * fmtOpTable overloads to fill with operands.
 */
#pragma once
// Blocks whose output is one expression chosen from an operator table.

#include "ModelGen/Reader/MdlTreeBlock.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace MdlTree {

class CBlockOpTable : public CBlock {
public:
  struct SOpFormat {
    std::string format;
    // Wraps the finished result, given as %1%; empty means no wrapping.
    std::string postFormat;
    // 0 folds two or more operands in pairs.
    int64_t operandCount = 0;
  };
  typedef std::map<std::string, SOpFormat> TOpTable;

  explicit CBlockOpTable(use_make_node t) : CBlock(t) {}
  void construct() { CBlock::construct(); }

  virtual TOpTable createOpTable() const = 0;

  void setOpFormat(const std::string &op);
  std::string fmtOpTable(SOutBlockInfo &info, const std::vector<std::string> &operands) const;
  std::string fmtOpTable(SOutBlockInfo &info) const;

  SOpFormat opFormat;
};

} // namespace MdlTree
