// The C variable layout at the end of loop generation: every matrix
// variable becomes its data array with "_size", "_ssize" and "_rtti"
// companions, references point at the right member, and parameters and
// arguments take the shape their parameter format asks for.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/Types/DataType.h"

class CCompileContext;

namespace MatrixAST {
class CFunction;
class CVariable;
class CVariableRef;
class CParameterExpression;
} // namespace MatrixAST

class CVisitor_Variables : public MatrixAST::CNodeModVisitor {
public:
  using var_ptr = std::shared_ptr<MatrixAST::CVariable>;
  using param_list = MatrixAST::node_vector_shared_ptr<MatrixAST::CParameterExpression>;

  struct SContext {
    std::shared_ptr<MatrixAST::CFunction> CurFunction;
  };

  CCompileContext &Ctx;
  SContext Context;
  std::map<var_ptr, var_ptr> SizeVars;
  std::map<var_ptr, var_ptr> SSizeVars;
  std::map<var_ptr, var_ptr> RttiVars;

  // Formats are left as they are (see visit).
  explicit CVisitor_Variables(CCompileContext &ctx) : Ctx(ctx) { SkipBareFormats = true; }

  // Start on the translation unit with an empty member name.
  void visit(std::shared_ptr<MatrixAST::CNode> &node, const char *memberName) override;

  // The variables that replace x in its variable list, x first.
  std::vector<var_ptr> duplicateVariable(var_ptr x);
  // Inserts a size copy of list[pos] after it; returns the copy's position.
  size_t duplicateParameter(param_list &list, size_t pos, const CDataType &sizeType);
  // Inserts the four descriptor arguments before list[pos]; returns the
  // argument's new position. With `inputs` (a generated function's call)
  // the data keeps its type, and the descriptors that are inputs of an
  // output go to the end of the inputs: every parameter of an output list
  // is an output there.
  size_t makeDynamicParameter(param_list &list, size_t pos, param_list *inputs = nullptr);
  // The function side of a descriptor argument: the type code, the number
  // of dimensions, the size and the static size, placed as its call places
  // them.
  size_t makeDynamicFuncParameter(param_list &list, size_t pos, param_list &inputs);
  // The reference selects the size of a Fixed variable and is not an
  // output argument: the static "_ssize" companion serves it.
  static bool isSSizeVar(MatrixAST::CVariableRef &ref);
  static bool isInOutParameter(const MatrixAST::CVariable &var);

private:
  // Laying out a struct field: it gets no "_rtti".
  bool InField = false;
  std::vector<var_ptr> duplicateField(var_ptr f);
  var_ptr lookup(const std::map<var_ptr, var_ptr> &m, const var_ptr &v) const;
};
