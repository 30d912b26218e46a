/*
 * Declares value-computing blocks whose constructors set nothing but flags, so an object carries
 * its pure or constant mark before construct or any parsing runs. The bitwise and logical blocks
 * derive from CBlockOpTable: each supplies its table through createOpTable, setOpFormat copies one
 * entry out of it, and fmtOpTable turns that entry and the operands into the expression. The
 * remaining classes derive from CBlock directly and hold their parameters as plain members.
 */
#pragma once
// Blocks that compute values: sum and product, min/max, concatenation,
// constants, expressions, bitwise and logical operators.

#include "ModelGen/Blocks/MdlTreeOpTable.h"

#include <string>
#include <vector>

namespace MdlTree {

// Sum and product share this class, which is why construct takes a flag here and in no other block
// of the header.
class CBlockSumProduct : public CBlock {
public:
  explicit CBlockSumProduct(use_make_node t) : CBlock(t) { pure = true; }
  void construct(bool product);
  void PostParse() override;

  bool isProduct = false;
  int32_t multiplication = 0; // 0 element-wise, 1 matrix
  std::vector<std::string> operators;
};

class CBlockMinMax : public CBlock {
public:
  explicit CBlockMinMax(use_make_node t) : CBlock(t) { pure = true; }
  void construct();
  std::vector<std::string> functions;
};

class CBlockConcatenate : public CBlock {
public:
  explicit CBlockConcatenate(use_make_node t) : CBlock(t) { pure = true; }
  void construct();
  std::vector<std::string> functions;
  int32_t dimension = 0;
  bool vectorMode = false;
};

class CBlockConstant : public CBlock {
public:
  explicit CBlockConstant(use_make_node t) : CBlock(t) {
    pure = true;
    constant = true;
  }
  void construct();
  bool dependsTime() const override { return true; }
  std::string fmtDollarAttr(IOutBlockInterface &out, const std::string &key) override;
  void outBlockDollar(SOutBlockInfo &info) override;

  std::string value;
  bool vectorParams1D = false;
};

class CBlockFcn : public CBlock {
public:
  // Not marked pure, unlike the other blocks of this header.
  explicit CBlockFcn(use_make_node t) : CBlock(t) {}
  void construct();
  std::string expression;
};

class CBlockBitwiseOperator : public CBlockOpTable {
public:
  explicit CBlockBitwiseOperator(use_make_node t) : CBlockOpTable(t) { pure = true; }
  void construct();
  void PostParse() override;
  TOpTable createOpTable() const override;

  std::string operatorName;
  bool useBitMask = false;
  std::string bitMask;
};

class CBlockLogicalOperator : public CBlockOpTable {
public:
  explicit CBlockLogicalOperator(use_make_node t) : CBlockOpTable(t) { pure = true; }
  void construct();
  void PostParse() override;
  TOpTable createOpTable() const override;

  std::string operatorName;
};

} // namespace MdlTree
