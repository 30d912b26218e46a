#include "CodeGen/Frontend/PassPostParser.h"

#include <cstdio>
#include <cstdlib>

#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Driver/Assert.h"
#include "CodeGen/Driver/CompileContext.h"
#include "CodeGen/Driver/Error.h"
#include "CodeGen/Driver/ErrorInfo.h"
#include "CodeGen/Frontend/MatrixParserContext.h"
#include "CodeGen/Report/Report.h"

using namespace MatrixAST;

void CPassParser::start() {
  auto container = Parse(m_File, m_Language);
  // Registration of the file's functions comes with the function rules; the
  // default function is the file's only one yet.
  auto f = container->getDefault();
  f->changeMode(CFunction::Created, CFunction::Parsed);
  f->DeclPos.push_back(f->Pos);
  m_Context.getFuncContainer()->AddUserFunc(f);
  m_Context.getReport()->AddAvailFunc(f);
}

std::shared_ptr<CFunctionContainer> CPassParser::Parse(const CQTVPath &file, ELanguage language) {
  auto container = make_node<CFunctionContainer>();
  auto fileName = std::make_shared<std::string>(file.format());
  const CPos filePos(fileName, SLineCol(), SLineCol(), -1);
  auto f = make_node<CFunction>(filePos);
  f->ScriptFlag = true;
  f->Language = language;
  container->insertFunc(f);

  const std::filesystem::path path = file.resolveInputFilePath(m_Context);
  if (language != Language_Matlab) {
    // Scilab text stays one unparsed script body until its grammar exists.
    std::string text = m_Context.readFile(path);
    m_Context.getReport()->AddInFile(*fileName, path, text);
    f->Pos = CPos(fileName, SLineCol(1, 1), SLineCol(1, 1));
    return container;
  }

  std::FILE *input = std::fopen(path.string().c_str(), "rb");
  if (!input)
    QTVError::Error.Raise(filePos, ErrorInfo_FileNotFound);

  SMatrixParserContext ctx;
  ctx.Context = &m_Context;
  ctx.Container = container.get();
  ctx.File = file;
  ctx.FileName = fileName;
  ctx.Input = input;
  yy_context = &ctx;
  yymatlab_reset_brackets();
  yymatlab_debug = m_Context.getOptions().DebugParse.get() ? 1 : 0;
  const int rc = yymatlab_parse(ctx);
  if (rc != 0)
    std::exit(1);
  yymatlab_lex_destroy();
  std::fclose(input);
  yy_context = nullptr;

  m_Context.getReport()->AddInFile(*fileName, path, ctx.Text, std::move(ctx.Tokens));
  return container;
}
