// Registry of built-in and user functions. Least form: no built-ins are
// registered yet; user functions are kept by key.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Driver/QTVPath.h"

class CCompileContext;

class CMatrixFuncContainer {
public:
  struct SUserFunc {
    std::string Name;
    CQTVPath File;
    MatrixAST::ELanguage Language = MatrixAST::Language_Unknown;
    std::vector<std::shared_ptr<MatrixAST::CFunction>> Func;
  };

  explicit CMatrixFuncContainer(CCompileContext &ctx);

  void LoadFuncDirectory(const CQTVPath &directory, bool reportMissing);
  void LoadFuncFile(const CQTVPath &file);
  void AddUserFunc(std::shared_ptr<MatrixAST::CFunction> function);

  // An empty name asks for the main function of the file.
  std::shared_ptr<SUserFunc> GetUserFunc(MatrixAST::ELanguage lang, const std::string &name,
                                         const CQTVPath &file);
  std::shared_ptr<SUserFunc> GetUserFuncLoad(CCompileContext &ctx, MatrixAST::ELanguage lang,
                                             const std::string &name, const CQTVPath &file);

  static std::string getPrivateKey(const std::string &name, const CQTVPath &file);

private:
  CCompileContext &m_Context;
  std::map<std::string, std::shared_ptr<SUserFunc>> m_UserFunc;
  std::set<CQTVPath> m_Directories;
  std::shared_ptr<MatrixAST::CVariableContainer> m_Variables;
};
