// What the OpenCL kernel extraction and its tiling share: the size type of
// work-item indices, the work-item index call, and what a kernel body does
// with a variable.
#pragma once

#include <cstdint>
#include <memory>

#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/Types/DataType.h"

namespace MatrixAST {
class CExpression;
class CStatement;
class CVariable;
} // namespace MatrixAST

namespace KernelCode {

// The C-side size type.
CDataType sizeType();
// get_global_id(dim), in the size type.
std::shared_ptr<MatrixAST::CExpression> globalId(int64_t dim);

// The elements of the variable's C data, -1 when not known at compile time.
int64_t elementCount(const MatrixAST::CVariable &v);

enum EAccess { Access_None, Access_Write, Access_Other };
// What the statements do with v first: nothing, write it (a plain
// assignment whose value does not read it) or anything else.
EAccess firstAccess(const MatrixAST::node_list_shared_ptr<MatrixAST::CStatement> &stmts,
                    const MatrixAST::CVariable *v);
EAccess accessOf(MatrixAST::CStatement *s, const MatrixAST::CVariable *v);

} // namespace KernelCode
