// What the loop transformations that copy a loop body need of the calls in
// it: copies of user calls do not keep their parameter links, so a loop
// with one is left as it is, and a copied call is one more caller whose
// links are made again.
#pragma once

#include <memory>
#include <vector>

namespace MatrixAST {
class CNode;
class CVariable;
} // namespace MatrixAST

namespace LoopBodyCopy {

// The node holds a call of a user function.
bool hasUserCall(const std::shared_ptr<MatrixAST::CNode> &node);
// Makes the parameter links again for every function the copy calls.
void reconnectCalls(const std::shared_ptr<MatrixAST::CNode> &copy);
// The variables, fields left out, whose every definition and use lies in
// the node, in id order: what a copy of the node must copy with it.
std::vector<std::shared_ptr<MatrixAST::CVariable>>
variablesOnlyIn(const std::shared_ptr<MatrixAST::CNode> &node);

} // namespace LoopBodyCopy
