// Shared predicates on expressions: formats, l-values, constants, equality,
// side effects and access chains.
#pragma once

#include <memory>

#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/Types/Size.h"

namespace MatrixAST {

class CConstantReal;
class CExpression;
class CFormat;
class CSize;
class CVariableRef;

// The format of an expression or variable; null for other nodes.
std::shared_ptr<CFormat> get_format(plain_ptr<CNode> node);
// The node is written where it stands.
bool isLValue(plain_ptr<CNode> node);
// A compile-time constant; intervals count only with `interval`.
bool is_constant(plain_ptr<CNode> node, bool interval = false);
bool is_constant(const CSize &size, bool interval = false);
// The real constant the expression stands for, or null.
std::shared_ptr<CConstantReal> get_constant(std::shared_ptr<CExpression> e);
// The element of a constant array value at a zero-based index, or null.
std::shared_ptr<CExpression> get_idxvalue0(plain_ptr<CNode> node, const CSizeConstVec &idx,
                                           bool allowVariables);
// The elements of a constant row vector, else empty.
CSizeConstVec exp_to_constvector(plain_ptr<CExpression> e);
// Equality of two trees; `structural` also equates intervals and calls with
// side effects at one source position.
bool is_equal(plain_ptr<CNode> a, plain_ptr<CNode> b, bool structural);
bool is_equal(plain_ptr<CNode> a, plain_ptr<CNode> b);
bool is_structural_equal(plain_ptr<CNode> a, plain_ptr<CNode> b);
// The side-effect class of an expression, statement or function; an unknown
// class is computed from the subtree first.
ESideEffects getSideEffects(plain_ptr<CNode> node);
// The expression may be dropped.
bool canRemoveExp(plain_ptr<CExpression> e);
// The variable reference that ends an access chain, or null.
std::shared_ptr<CVariableRef> getAccessInnerVref(plain_ptr<CNode> node);

} // namespace MatrixAST
