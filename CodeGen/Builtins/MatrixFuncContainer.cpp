#include "CodeGen/Builtins/MatrixFuncContainer.h"

#include "CodeGen/Driver/CompileContext.h"

CMatrixFuncContainer::CMatrixFuncContainer(CCompileContext &ctx)
    : m_Context(ctx), m_Variables(MatrixAST::make_node<MatrixAST::CVariableContainer>()) {}

void CMatrixFuncContainer::LoadFuncDirectory(const CQTVPath &directory, bool) {
  m_Directories.insert(directory);
}

void CMatrixFuncContainer::LoadFuncFile(const CQTVPath &file) {
  auto &e = m_UserFunc[file.Path.stem().string()];
  if (!e)
    e = std::make_shared<SUserFunc>();
  e->Name = file.Path.stem().string();
  e->File = file;
}

void CMatrixFuncContainer::AddUserFunc(std::shared_ptr<MatrixAST::CFunction> function) {
  std::string key = function->Name;
  if (key.empty())
    key = std::filesystem::path(function->Pos.getFileName()).stem().string();
  auto &e = m_UserFunc[key];
  if (!e) {
    e = std::make_shared<SUserFunc>();
    e->Name = key;
  }
  e->Language = function->Language;
  e->Func.push_back(function);
}

std::shared_ptr<CMatrixFuncContainer::SUserFunc>
CMatrixFuncContainer::GetUserFunc(MatrixAST::ELanguage, const std::string &name,
                                  const CQTVPath &file) {
  std::string key = name.empty() ? file.Path.stem().string() : name;
  auto it = m_UserFunc.find(key);
  return it == m_UserFunc.end() ? nullptr : it->second;
}

std::shared_ptr<CMatrixFuncContainer::SUserFunc>
CMatrixFuncContainer::GetUserFuncLoad(CCompileContext &ctx, MatrixAST::ELanguage lang,
                                      const std::string &name, const CQTVPath &file) {
  auto uf = GetUserFunc(lang, name, file);
  if (uf && uf->Func.empty())
    ctx.LoadFile(uf->File, lang);
  return uf;
}

std::string CMatrixFuncContainer::getPrivateKey(const std::string &name, const CQTVPath &file) {
  return file.format() + ":" + name;
}
