#pragma once
// JSON text of a variant tree in a fixed, readable layout: hash entries one
// per line indented by tabs, short flat vectors on one line.

#include <string>
#include <string_view>

#include "qblib2/Types/LCStr.h"
#include "qblib2/Types/QBString.h"

class CQBAnyVar;

// keepUndef: hash entries whose value is undefined are written as null
// instead of being left out.
TQBString<wchar_t> DumpJSON(const CQBAnyVar &value, bool keepUndef = false);
TQBString<char> DumpJSONA(const CQBAnyVar &value, bool keepUndef = false);
// name "(" JSON ")": the JSONP form.
TQBString<wchar_t> DumpJSONP(const CQBAnyVar &value, TPLCSTR<wchar_t> functionName,
                             bool keepUndef = false);

// The JSON text of one value at an indentation level (char or wchar_t).
template <class T> TQBString<T> DumpJSON2(const CQBAnyVar &value, int level, bool keepUndef);
extern template TQBString<char> DumpJSON2<char>(const CQBAnyVar &, int, bool);
extern template TQBString<wchar_t> DumpJSON2<wchar_t>(const CQBAnyVar &, int, bool);

// text as a quoted JSON string.
TQBString<char> FormatJSONString(TPLCSTR<char> text);
TQBString<wchar_t> FormatJSONString(TPLCSTR<wchar_t> text);
// Appends text quoted as a JSON string, bytes as they are: the writer of
// DumpJSONA's narrow strings, for callers that build JSON text themselves.
void AppendJSONString(std::string &out, std::string_view text);
