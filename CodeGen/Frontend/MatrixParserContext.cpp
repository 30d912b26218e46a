/*
 * Turns a scanner or grammar failure at a line and column into a raised error placed at a single
 * point of the parsed file.
 */
#include "CodeGen/Frontend/MatrixParserContext.h"

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Report/Report.h"

namespace {
MatrixAST::CPos pointPos(SMatrixParserContext &ctx, int line, int column) {
  MatrixAST::SLineCol at(uint64_t(line), column);
  return MatrixAST::CPos(ctx.FileName, at, at, -1);
}
} // namespace

// Without a context or file name the registration is skipped and the error is raised all the same.
// The token records are handed over by move, so ctx.Tokens must not be read afterwards.
void RaiseError_Syntax(SMatrixParserContext &ctx, int line, int column, const char *msg) {
  // The report written at the end of the run shows the file up to the error.
  if (ctx.Context && ctx.FileName)
    ctx.Context->getReport()->AddInFile(ctx.File.format(), *ctx.FileName, ctx.Text,
                                        std::move(ctx.Tokens), ctx.TokensInOrder);
  QTVError::SAttr attr;
  attr.add("err", msg ? msg : "");
  QTVError::Error.Raise(pointPos(ctx, line, column), ErrorInfo_Syntax, attr, false);
}

void RaiseError_InvalidChar(SMatrixParserContext &ctx, int line, int column, char c) {
  // Where char is signed, a byte such as 0xe4 is negative and would wrongly count as below 32.
  const unsigned char b = static_cast<unsigned char>(c);
  std::string shown;
  if (b >= 32) {
    shown.assign(1, c);
  } else {
    static const char hex[] = "0123456789abcdef";
    shown = "0x";
    // No leading zero: byte 9 shows as 0x9, byte 27 as 0x1b.
    if (b >= 16)
      shown += hex[b >> 4];
    shown += hex[b & 15];
  }
  QTVError::SAttr attr;
  attr.add("char", shown);
  QTVError::Error.Raise(pointPos(ctx, line, column), ErrorInfo_InvalidChar, attr, false);
}
