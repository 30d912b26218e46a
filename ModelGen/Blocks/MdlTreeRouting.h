/*
 * Declares blocks that pass signals on, pick from them or end them, with members that the handlers
 * registered by construct fill during parsing. The ports themselves live in the lists of CBlock,
 * and the signal names kept here go with those lists in number. The selector, the multi-port
 * switch and the scope are the blocks not marked pure.
 */
#pragma once
// Blocks that route signals, and the sinks.

#include "ModelGen/Reader/MdlTreeBlock.h"

#include <string>
#include <vector>

namespace MdlTree {

class CBlockMux : public CBlock {
public:
  explicit CBlockMux(use_make_node t) : CBlock(t) { pure = true; }
  void construct();
};

class CBlockDemux : public CBlock {
public:
  explicit CBlockDemux(use_make_node t) : CBlock(t) { pure = true; }
  void construct();
};

class CBlockSelector : public CBlock {
public:
  // The values are positions in the name list that the "IndexOptions" handler searches, so the two
  // must change together.
  enum EIndexOptions : int32_t {
    SelectAll = 0,
    IndexVectorDialog = 1,
    IndexVectorPort = 2,
    StartingIndexDialog = 3,
    StartingIndexPort = 4,
    StartingEndingIndicesPort = 5
  };

  explicit CBlockSelector(use_make_node t) : CBlock(t) {}
  void construct();

  // The index texts of "Indices"; a bracketed group is one index.
  static std::vector<std::string> parseIndices(const std::string &text);

  // Kept as text, since one entry may be a whole group such as "1 3".
  std::vector<std::string> indices;
  int32_t inputPortWidth = 0;
  int32_t numberOfDimensions = 0;
  // Stays 0, zero-based, when the model gives no "IndexMode".
  int32_t indexBase = 0;
  std::vector<int32_t> outputSizes;
  std::vector<EIndexOptions> indexOptions;
};

class CBlockMultiPortSwitch : public CBlock {
public:
  explicit CBlockMultiPortSwitch(use_make_node t) : CBlock(t) {}
  void construct();

  std::string rndMeth;
  // Data inputs only; inPorts also holds the control input and, if asked for, an additional
  // default input.
  int32_t dataPortCount = 0;
  bool allowDiffInputSizes = false;
  // 0 zero-based, 1 one-based, 2 specified indices.
  int32_t dataPortOrder = 0;
  // 0 the last data port serves as default, 1 an input of its own does.
  int32_t defaultPort = 0;
  std::vector<std::string> dataPortIndices;
};

class CBlockBusCreator : public CBlock {
public:
  explicit CBlockBusCreator(use_make_node t) : CBlock(t) { pure = true; }
  void construct();
  // The names are empty when the model gives only a count.
  std::vector<std::string> signalNames;
};

class CBlockBusSelector : public CBlock {
public:
  explicit CBlockBusSelector(use_make_node t) : CBlock(t) { pure = true; }
  void construct();
  std::vector<std::string> signalNames;
};

class CBlockBusAssignment : public CBlock {
public:
  explicit CBlockBusAssignment(use_make_node t) : CBlock(t) { pure = true; }
  void construct();
  // One entry shorter than inPorts, which also holds the bus.
  std::vector<std::string> signalNames;
};

class CBlockGotoFrom : public CBlock {
public:
  explicit CBlockGotoFrom(use_make_node t) : CBlock(t) { pure = true; }
  void construct();

  std::string gotoTag;
  int32_t tagVisibility = 0; // 0 local, 1 scoped, 2 global
};

class CBlockGoto : public CBlockGotoFrom {
public:
  // The pure mark comes from the CBlockGotoFrom constructor.
  explicit CBlockGoto(use_make_node t) : CBlockGotoFrom(t) {}
  void construct();
};

class CBlockFrom : public CBlockGotoFrom {
public:
  explicit CBlockFrom(use_make_node t) : CBlockGotoFrom(t) {}
  void construct();
};

class CBlockGotoTagVisibility : public CBlock {
public:
  explicit CBlockGotoTagVisibility(use_make_node t) : CBlock(t) { pure = true; }
  void construct();
  std::string gotoTag;
};

class CBlockTerminator : public CBlock {
public:
  explicit CBlockTerminator(use_make_node t) : CBlock(t) { pure = true; }
  void construct();
};

class CBlockScope : public CBlock {
public:
  explicit CBlockScope(use_make_node t) : CBlock(t) {}
  void construct();
};

} // namespace MdlTree
