// Storage order of variables: the dimension orders that the variables phase
// stored are applied to every array access and to the variables' extents.
#pragma once

#include <vector>

#include "CodeGen/IR/Pass.h"
#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/IR/Size.h"

namespace MatrixAST {
class CExpression;
}

class CPassVarDimOrder : public CPass {
public:
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;
};

// Element i becomes the old element DimOrder[i]; the order must have the
// vector's length.
void applyDimOrder(MatrixAST::node_vector_shared_ptr<MatrixAST::CExpression> &Access,
                   const std::vector<int> &DimOrder);
void applyDimOrder(CSizeConstVec &Access, const std::vector<int> &DimOrder);
