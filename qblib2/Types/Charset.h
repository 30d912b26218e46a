// Character-set conversion between 8-bit text (every byte its own code,
// i.e. Latin-1), UTF-8 and wide text, plus UTF-8 counting and the
// narrow/wide comparisons.
#pragma once

#include "qblib2/Types/LCStr.h"
#include "qblib2/Types/QBString.h"

#include <cstddef>

// Byte length, or with countChars the number of characters (an invalid
// byte counts as one).
size_t UTF8_GetLength(TPLCSTR<char> text, bool countChars);
// Number of characters that begin before the byte position.
size_t UTF8_ConvertCharPos(TPLCSTR<char> text, unsigned long bytePos);

TQBString<wchar_t> AsciiToUnicode(TPLCSTR<char> text);
TQBString<char> UnicodeToAscii(TPLCSTR<wchar_t> text, char replacement = '?');
bool IsAscii(TPLCSTR<wchar_t> text);
TQBString<char> AsciiToUTF8(TPLCSTR<char> text);
TQBString<char> UnicodeToUTF8(TPLCSTR<wchar_t> text);
// Invalid bytes are dropped; the replacement is not used.
TQBString<wchar_t> UTF8ToUnicode(TPLCSTR<char> text, wchar_t replacement = L'?');
// Values above 0xFF become the replacement, or nothing for a zero byte.
TQBString<char> UTF8ToAscii(TPLCSTR<char> text, char replacement = '?');
// Low 16 bits of every character with their two bytes swapped.
TQBString<wchar_t> ChangeUnicodeEnding(TPLCSTR<wchar_t> text);

// Bytes are taken as signed values (-128..127) in these comparisons.
bool EqualAsciiUnicode(TPLCSTR<char> a, TPLCSTR<wchar_t> w);
int CompareAsciiUnicode(TPLCSTR<char> a, TPLCSTR<wchar_t> w);
int CompareAsciiUnicodeNoCase(TPLCSTR<char> a, TPLCSTR<wchar_t> w);
