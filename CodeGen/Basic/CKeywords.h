// The keywords of every output dialect: a name the generated code declares
// must not be one of them.
#pragma once

#include <string>

// True for a keyword of C90 to C11 or of C++98 to C++11.
bool isCOrCxxKeyword(const std::string &name);
