// What the loop transformations that copy a loop body need of the calls in
// it: copies of user calls do not keep their parameter links, so a loop
// with one is left as it is, and a copied call is one more caller whose
// links are made again.
#pragma once

#include <memory>

namespace MatrixAST {
class CNode;
} // namespace MatrixAST

namespace LoopBodyCopy {

// The node holds a call of a user function.
bool hasUserCall(const std::shared_ptr<MatrixAST::CNode> &node);
// Makes the parameter links again for every function the copy calls.
void reconnectCalls(const std::shared_ptr<MatrixAST::CNode> &copy);

} // namespace LoopBodyCopy
