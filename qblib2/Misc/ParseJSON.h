#pragma once
// JSON text and JSON files into variant trees. Parse errors are the JSON
// library's parse-error exception (derived from std::exception).

#include "qblib2/Types/QBString.h"

class CQBAnyVar;

// The single JSON value of a UTF-8 text (nothing but white space after it).
CQBAnyVar ParseJSON(const TQBString<char> &text);

// The JSON value of a file (a plain file; its encoding is detected and the
// text handed on as UTF-8). A file that cannot be read parses as empty text.
CQBAnyVar LoadJSON(const TQBString<char> &fileName);
