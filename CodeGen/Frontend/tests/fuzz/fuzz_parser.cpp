// A scanner and parser on arbitrary bytes: no crash, no leak, no hang. The
// file is built once per language: ZQV_FUZZ_SCILAB selects the Scilab one.
// Diagnostics here only count, so every error path runs on to the end of
// the parse (the program itself ends at the first error).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "CodeGen/Frontend/MatrixParserContext.h"
#include "CodeGen/IR/MatrixAST_Function.h"

namespace {
int Errors = 0;

#ifdef ZQV_FUZZ_SCILAB
constexpr const char *FileName = "t.sce";
constexpr MatrixAST::ELanguage Language = MatrixAST::Language_Scilab;
void resetBrackets() { yyscilab_reset_brackets(); }
int parse(SMatrixParserContext &ctx) { return yyscilab_parse(ctx); }
void destroyScanner() { yyscilab_lex_destroy(); }
#else
constexpr const char *FileName = "t.m";
constexpr MatrixAST::ELanguage Language = MatrixAST::Language_Matlab;
void resetBrackets() { yymatlab_reset_brackets(); }
int parse(SMatrixParserContext &ctx) { return yymatlab_parse(ctx); }
void destroyScanner() { yymatlab_lex_destroy(); }
#endif
} // namespace

void RaiseError_Syntax(SMatrixParserContext &, int, int, const char *) { ++Errors; }
void RaiseError_InvalidChar(SMatrixParserContext &, int, int, char) { ++Errors; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace MatrixAST;
  auto container = make_node<CFunctionContainer>();
  auto file = std::make_shared<std::string>(FileName);
  auto f = make_node<CFunction>(CPos(file, SLineCol(), SLineCol()));
  f->Language = Language;
  container->insertFunc(f);

  std::string text(reinterpret_cast<const char *>(data), size);
  SMatrixParserContext ctx;
  ctx.FileName = file;
  ctx.Container = container.get();
  ctx.Input = fmemopen(text.empty() ? nullptr : &text[0], text.size(), "rb");
  if (!ctx.Input)
    return 0;
  yy_context = &ctx;
  resetBrackets();
  Errors = 0;
  const int rc = parse(ctx);
  destroyScanner();
  std::fclose(ctx.Input);
  yy_context = nullptr;
  // Accepted input has every byte in the text and a body of statements.
  if (rc == 0 && Errors == 0 && ctx.Text != text)
    __builtin_trap();
  return 0;
}
