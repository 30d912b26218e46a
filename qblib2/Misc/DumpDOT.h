#pragma once
// Graphviz DOT text: quoting, HTML-like labels, attribute lists from a
// variant hash, and a drawing of a whole variant tree as a digraph.

#include "qblib2/Types/LCStr.h"
#include "qblib2/Types/QBString.h"

class CQBAnyVar;

TQBString<wchar_t> FormatDOTString(TPLCSTR<wchar_t> text);
TQBString<wchar_t> FormatDOTHTML(TPLCSTR<wchar_t> text);
// "[" name "=" value, ... "]" from a hash of attributes, in its order.
TQBString<wchar_t> FormatDOTAttrList(const CQBAnyVar &attributes);

// A complete digraph of value.
TQBString<wchar_t> DumpDOT(const CQBAnyVar &value);
// The statements of value's node (named nodeName) and of everything below
// it; counter numbers the child nodes and is shared by the whole drawing.
TQBString<wchar_t> DumpDOT(const CQBAnyVar &value, const wchar_t *nodeName, int &counter);
// Stores DumpDOT(value) as UTF-8 without a byte-order mark.
bool DumpDOTStore(const CQBAnyVar &value, const char *fileName);
