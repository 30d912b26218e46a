// Feeds arbitrary bytes to the UTF-8 decoder and the text parsers that read
// outside input; the input is an exact-size heap copy so a read past its
// end is caught.
#include "qblib2/Types/Charset.h"
#include "qblib2/Types/QBStringVector.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::unique_ptr<char[]> copy(new char[size ? size : 1]);
  if (size)
    std::memcpy(copy.get(), data, size);
  TPLCSTR<char> text(copy.get(), size);

  TQBString<wchar_t> wide = UTF8ToUnicode(text, L'?');
  size_t chars = UTF8_GetLength(text, true);
  if (wide.size() > chars || UTF8_ConvertCharPos(text, size) != chars)
    std::abort();
  TQBString<char> narrow = UTF8ToAscii(text, '?');
  if (narrow.size() > chars)
    std::abort();
  // Whatever decodes must encode and decode to the same values.
  TQBString<char> again = UnicodeToUTF8(wide);
  if (UTF8ToUnicode(again) != wide)
    std::abort();
  // Latin-1 text survives the trip through UTF-8.
  if (UTF8ToAscii(AsciiToUTF8(text), '?') != TQBString<char>(text))
    std::abort();

  TQBStringVector<char> v;
  bool escape = (size & 1) != 0;
  v.SetParameter(text, escape, int(size % 5));
  // Parsed with escapes and no limit, a list writes and reads back the same,
  // unless an item would be written bare with a double quote in it.
  v.SetParameter(text, true, 0);
  bool bareQuote = false;
  for (const TQBString<char> &item : v) {
    bool hasSeparator = false;
    for (char c : item)
      hasSeparator = hasSeparator || static_cast<unsigned char>(c) <= 0x20;
    bareQuote = bareQuote || (!item.empty() && !hasSeparator && item.Find('"') != size_t(-1));
  }
  if (!bareQuote) {
    TQBStringVector<char> back;
    back.SetParameter(v.GetParameter(true, ' '), true, 0);
    if (back != v)
      std::abort();
  }
  v.SetCommaList(text);
  v.SetLine(text);
  v.SetSplit(text, text.Left(size % 3), size % 7);
  TQBString<char> s(text);
  s.CompareNum(text.Mid(size / 2));
  s.ReplaceStr(text.Left(1), text.Right(2), size_t(-1));
  text.ToInt();
  text.ToFloat();
  text.IsFloatNumber();
  return 0;
}
