// State of one file parse, shared by the scanners, the grammars and the
// parser pass. The scanners' read function and token recorder are called
// without arguments by the generated code and reach it through yy_context.
#pragma once

#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "CodeGen/Basic/QTVPath.h"
#include "CodeGen/Basic/MatrixParserToken.h"
#include "CodeGen/Frontend/MatlabParserValue.h"

class CCompileContext;
namespace MatrixAST {
class CFunctionContainer;
}

struct SMatrixParserContext {
  CCompileContext *Context = nullptr;
  MatrixAST::CFunctionContainer *Container = nullptr; // not owned
  CQTVPath File;
  std::shared_ptr<std::string> FileName;
  std::string Text;
  // Appended in blocks of records, without moving those already made; one
  // per start.
  std::deque<SMatrixParserToken> Tokens;
  // No record starts before the one recorded ahead of it.
  bool TokensInOrder = true;
  // The start of the last record, none before the first.
  int LastTokenLine = 0;
  int LastTokenColumn = 0;
  // The boxes of the names', numbers' and strings' text between scanner and
  // grammar.
  TValueBoxes<std::string> TextBoxes;
  std::FILE *Input = nullptr;
};

// The parse in progress; one at a time.
extern SMatrixParserContext *yy_context;

// MATLAB scanner and parser (generated).
int yymatlab_lex(SMatrixParserContext &ctx);
int yymatlab_lex_destroy();
int yymatlab_parse(SMatrixParserContext &ctx);
extern int yymatlab_debug;
// Empties the scanner's bracket history; every file starts without one.
void yymatlab_reset_brackets();

// Scilab scanner and parser (generated).
int yyscilab_lex(SMatrixParserContext &ctx);
int yyscilab_lex_destroy();
int yyscilab_parse(SMatrixParserContext &ctx);
extern int yyscilab_debug;
// Empties the scanner's bracket history; every file starts without one.
void yyscilab_reset_brackets();

// Registers the file with the report, then raises E00068 "Syntax: $err" at
// (line, column). Ends the run.
void RaiseError_Syntax(SMatrixParserContext &ctx, int line, int column, const char *msg);
// Raises E00029 for the byte c at (line, column). Ends the run.
void RaiseError_InvalidChar(SMatrixParserContext &ctx, int line, int column, char c);
