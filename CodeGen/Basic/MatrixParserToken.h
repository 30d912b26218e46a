// Token kinds and token records of the scanners. The report colours the
// source text with them; the C output uses the same kinds for its tokens.
#pragma once

#include <cstdint>

#include "CodeGen/Basic/MatrixAST_Pos.h"

enum ETokenType : int32_t {
  TokenType_Operator = 0,
  TokenType_OperatorOther = 1,
  TokenType_Identifier = 2,
  TokenType_Separator = 3,
  TokenType_Number = 4,
  TokenType_Keyword = 5,
  TokenType_String = 6,
  TokenType_Comment = 7,
  TokenType_Function = 8,
  TokenType_Variable = 9,
  TokenType_UnknownC = 10,
  TokenType_Preprocessor = 11,
  // The names the C output uses for the same kinds; groups from 12 on.
  Operator = 0,
  UnaryOperator = 1,
  Identifier = 2,
  Separator = 3,
  Number = 4,
  Keyword = 5,
  String = 6,
  Comment = 7,
  Function = 8,
  Variable = 9,
  UnknownC = 10,
  Preprocessor = 11,
  Group = 13,
  FunctionGroup = 14,
};

// Begin is the first character, end one past the last.
struct SMatrixParserToken {
  ETokenType kind = TokenType_Operator;
  MatrixAST::SLineCol begin;
  MatrixAST::SLineCol end;
};
