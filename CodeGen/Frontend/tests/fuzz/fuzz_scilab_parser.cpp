// Scilab scanner and parser on arbitrary bytes: no crash, no leak, no hang.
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
}

void RaiseError_Syntax(SMatrixParserContext &, int, int, const char *) { ++Errors; }
void RaiseError_InvalidChar(SMatrixParserContext &, int, int, char) { ++Errors; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace MatrixAST;
  auto container = make_node<CFunctionContainer>();
  auto file = std::make_shared<std::string>("t.sce");
  auto f = make_node<CFunction>(CPos(file, SLineCol(), SLineCol()));
  f->Language = Language_Scilab;
  container->insertFunc(f);

  std::string text(reinterpret_cast<const char *>(data), size);
  SMatrixParserContext ctx;
  ctx.FileName = file;
  ctx.Container = container.get();
  ctx.Input = fmemopen(text.empty() ? nullptr : &text[0], text.size(), "rb");
  if (!ctx.Input)
    return 0;
  yy_context = &ctx;
  yyscilab_reset_brackets();
  Errors = 0;
  const int rc = yyscilab_parse(ctx);
  yyscilab_lex_destroy();
  std::fclose(ctx.Input);
  yy_context = nullptr;
  // Accepted input has every byte in the text and a body of statements.
  if (rc == 0 && Errors == 0 && ctx.Text != text)
    __builtin_trap();
  return 0;
}
