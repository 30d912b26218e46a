#include "CodeGen/Frontend/PassPostParser.h"

#include "CodeGen/Driver/CompileContext.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Report/Report.h"

void CPassParser::start() {
  std::filesystem::path path = m_File.resolveInputFilePath(m_Context);
  std::string text = m_Context.readFile(path);
  std::string name = m_File.format();
  m_Context.getReport()->AddInFile(name, path, text);

  // Until the grammar is in place the whole file is the script body.
  auto fileName = std::make_shared<std::string>(name);
  auto f = MatrixAST::make_node<MatrixAST::CFunction>(
      MatrixAST::CPos(fileName, MatrixAST::SLineCol(1, 1), MatrixAST::SLineCol(1, 1)));
  f->Language = m_Language;
  f->ScriptFlag = true;
  f->changeMode(MatrixAST::CFunction::Created, MatrixAST::CFunction::Parsed);
  f->DeclPos.push_back(f->Pos);
  m_Context.getFuncContainer()->AddUserFunc(f);
  m_Context.getReport()->AddAvailFunc(f);
}
