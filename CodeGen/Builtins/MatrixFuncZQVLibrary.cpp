#include "CodeGen/Builtins/MatrixFuncZQVLibrary.h"

#include "CodeGen/Builtins/MatrixFunc.h"

using SFuncConstruct = CMatrixFuncContainer::SFuncConstruct;
using exp_ptr = std::shared_ptr<MatrixAST::CExpression>;

namespace MatrixFunc {

// Until these builders exist a call is reported, never compiled wrongly.
exp_ptr buildZQVArgc(SFuncConstruct &c) { RaiseError_ParamInvalid(c.Pos, c.Name, 1); }
exp_ptr buildZQVArgv(SFuncConstruct &c) { RaiseError_ParamInvalid(c.Pos, c.Name, 1); }
exp_ptr buildZQVSave(SFuncConstruct &c) { RaiseError_ParamInvalid(c.Pos, c.Name, 1); }
exp_ptr buildZQVLoad(SFuncConstruct &c) { RaiseError_ParamInvalid(c.Pos, c.Name, 1); }
exp_ptr buildScilabLoad(SFuncConstruct &c) { RaiseError_ParamInvalid(c.Pos, c.Name, 1); }
exp_ptr buildScilabSave(SFuncConstruct &c) { RaiseError_ParamInvalid(c.Pos, c.Name, 1); }
exp_ptr buildZQVParamSpecial(SFuncConstruct &c) { RaiseError_ParamInvalid(c.Pos, c.Name, 1); }
exp_ptr buildZQVUndefWeak(SFuncConstruct &c) { RaiseError_ParamInvalid(c.Pos, c.Name, 1); }

CMatrixFuncContainer::builder_t makeBuilderGetInfo(CMatrixFuncContainer &) {
  return [](SFuncConstruct &c) -> exp_ptr { RaiseError_ParamInvalid(c.Pos, c.Name, 1); };
}

CMatrixFuncContainer::builder_t makeBuilderSetOption(CMatrixFuncContainer &) {
  return [](SFuncConstruct &c) -> exp_ptr { RaiseError_ParamInvalid(c.Pos, c.Name, 1); };
}

} // namespace MatrixFunc
