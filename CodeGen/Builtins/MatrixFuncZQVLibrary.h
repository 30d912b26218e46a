// Builders of the pragma rows that do not make an annotation: run-time
// library calls, Scilab load and save, special casts, weak undefined values
// and the rows that act on the compilation while the call is resolved.
#pragma once

#include "CodeGen/Builtins/MatrixFuncContainer.h"

namespace MatrixFunc {

std::shared_ptr<MatrixAST::CExpression> buildZQVArgc(CMatrixFuncContainer::SFuncConstruct &c);
std::shared_ptr<MatrixAST::CExpression> buildZQVArgv(CMatrixFuncContainer::SFuncConstruct &c);
std::shared_ptr<MatrixAST::CExpression> buildZQVSave(CMatrixFuncContainer::SFuncConstruct &c);
std::shared_ptr<MatrixAST::CExpression> buildZQVLoad(CMatrixFuncContainer::SFuncConstruct &c);
std::shared_ptr<MatrixAST::CExpression> buildScilabLoad(CMatrixFuncContainer::SFuncConstruct &c);
std::shared_ptr<MatrixAST::CExpression> buildScilabSave(CMatrixFuncContainer::SFuncConstruct &c);
std::shared_ptr<MatrixAST::CExpression>
buildZQVParamSpecial(CMatrixFuncContainer::SFuncConstruct &c);
std::shared_ptr<MatrixAST::CExpression> buildZQVUndefWeak(CMatrixFuncContainer::SFuncConstruct &c);
// These two keep the registry to reach its compile context.
CMatrixFuncContainer::builder_t makeBuilderGetInfo(CMatrixFuncContainer &registry);
CMatrixFuncContainer::builder_t makeBuilderSetOption(CMatrixFuncContainer &registry);

} // namespace MatrixFunc
