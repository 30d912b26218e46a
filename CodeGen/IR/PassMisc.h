// Shared predicates on expressions: formats, l-values, constants, equality,
// side effects and access chains. They change no tree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/IR/Size.h"

namespace MatrixAST {

class CComplexConstant;
class CConstantReal;
class CExpression;
class CFormat;
class CParameterExpression;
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
// The complex constant the expression stands for (a real one gets a new
// zero imaginary part), or null.
std::shared_ptr<CComplexConstant> get_complexconstant(std::shared_ptr<CExpression> e);
// The text of a constant form.
std::string format_constant(plain_ptr<CNode> node);
// The constant extents of an expression; a constant colon vector counts.
CSizeConstVec constant_get_size(plain_ptr<CExpression> e);
// The element of a constant array value at a zero-based index, or null.
std::shared_ptr<CExpression> get_idxvalue0(plain_ptr<CNode> node, const CSizeConstVec &idx,
                                           bool allowVariables);
// The same with a one-based index.
std::shared_ptr<CExpression> get_idxvalue1(plain_ptr<CNode> node, const CSizeConstVec &idx,
                                           bool allowVariables);
// The elements of a constant row vector, else empty.
CSizeConstVec exp_to_constvector(plain_ptr<CExpression> e);
// Equality of two trees; `structural` also equates intervals and calls with
// side effects at one source position.
bool is_equal(plain_ptr<CNode> a, plain_ptr<CNode> b, bool structural);
bool is_equal(plain_ptr<CNode> a, plain_ptr<CNode> b);
bool is_structural_equal(plain_ptr<CNode> a, plain_ptr<CNode> b);
bool is_equal(const CSize &a, const CSize &b, bool structural);
bool is_equal(const CSize &a, const CSize &b);
bool is_structural_equal(const CSize &a, const CSize &b);
// Same length and pairwise equal.
template <class T>
bool is_equal(const node_vector_shared_ptr<T> &a, const node_vector_shared_ptr<T> &b,
              bool structural) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!is_equal(a[i].get(), b[i].get(), structural))
      return false;
  return true;
}

// Access chains: an l-value access continues at its definition, an access
// at its array, a structure access at its element.
std::shared_ptr<CExpression> getStructInnerAccess(plain_ptr<CNode> node);
// The variable reference that ends an access chain, or null.
std::shared_ptr<CVariableRef> getAccessInnerVref(plain_ptr<CNode> node);
std::shared_ptr<CVariableRef> getLValueStructVref(plain_ptr<CNode> node);
// Every variable reference of the chain, inner ones first.
std::vector<std::shared_ptr<CVariableRef>> getAccessVrefs(plain_ptr<CNode> node);
// The member name under which the parent holds the node; "[noparent]" for
// a root.
std::string get_parent_fieldname(plain_ptr<CNode> node);
// The expression may be duplicated into or moved to another place.
bool canInsertExp(plain_ptr<CExpression> e, bool allowArray);

// The side-effect class of an expression, statement or function; an unknown
// class is computed from the subtree first.
ESideEffects getSideEffects(plain_ptr<CNode> node);
// The expression may be dropped.
bool canRemoveExp(plain_ptr<CExpression> e);
// The expression may stand in for the variable that holds its value.
bool canReplaceExp(plain_ptr<CExpression> e, bool allowArray);

} // namespace MatrixAST
