// A copy of a node without some of its children, for a caller that would
// replace those children of the copy at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace MatrixAST {

class CNode;
class CExpression;

// A copy of `node` in which the listed child slots of `node` are not copied:
// the copy's slots stay empty. The ids their copies would have taken are set
// aside where the full copy would have taken them, so that every id handed
// out after it is the one a full copy leaves; the child's promised formats
// are made as the full copy would make them. A child holding a statement, a
// function or a user call is copied after all. `node` is left as it was.
std::shared_ptr<CNode> cloneSkipping(CNode *node,
                                     const std::vector<std::shared_ptr<CExpression> *> &slots);

} // namespace MatrixAST
