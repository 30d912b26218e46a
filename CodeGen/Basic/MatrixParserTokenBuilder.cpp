/*
 * Appends pieces to a report line and records each as a token.
 */
#include "CodeGen/Basic/MatrixParserTokenBuilder.h"

#include "CodeGen/Basic/Assert.h"

void CMatrixParserTokenBuilder::addStr(const std::string &SubStr, ETokenType type) {
  QTV_ASSERT(SubStr.size() > 0);
  SMatrixParserToken token;
  token.kind = type;
  token.begin = getPoint();
  Text += SubStr;
  // Appending "cd" to "ab" gives begin column 3 and end column 5.
  token.end = getPoint();
  Tokens.push_back(token);
}
