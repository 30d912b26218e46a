// The text and the syntax tokens of one report line, built piece by piece.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "CodeGen/Basic/MatrixParserToken.h"

class CMatrixParserTokenBuilder {
public:
  uint64_t Line = 0;
  int32_t LineSubIdx = 0;
  std::string Text;
  std::list<SMatrixParserToken> Tokens;

  CMatrixParserTokenBuilder(uint64_t line, int32_t lineSubIdx, std::string text = "")
      : Line(line), LineSubIdx(lineSubIdx), Text(std::move(text)) {}

  // The point before the next character, as the tokens' points are made.
  MatrixAST::SLineCol getPoint() const {
    return MatrixAST::SLineCol(Line, LineSubIdx, int32_t(Text.size() + 1));
  }
  // Appends a non-empty piece as one token of that type.
  void addStr(const std::string &SubStr, ETokenType type);
};
