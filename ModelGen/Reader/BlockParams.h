#pragma once
// Small parameter readers the block library's construct() functions share.

#include "ModelGen/Reader/MdlTreeNode.h"

#include <cstddef>

namespace MdlTree {

// A mandatory parameter whose only accepted text is `value`.
inline void expectParam(CNode &n, const char *name, const char *value) {
  n.registerParseAttrExpectValue(name, CNode::AttrType_Param, true, value);
}

// A port count: a non-negative integer, else the "Invalid value" line.
inline size_t portCount(const CNode::SAttrInfo &a) {
  const int n = a.getIntValue();
  if (n < 0)
    a.raiseInvalid();
  return size_t(n);
}

} // namespace MdlTree
