#pragma once
// List-valued block parameters and template code texts.

#include <string>
#include <vector>

namespace MdlTree {

// Elements of a list such as {1,2,[3 4]}; a bracketed group stays one element.
std::vector<std::string> parseBracktedInput(std::string text);

// Removes the common TAB indentation of a multi-line code text.
std::string removeTapSpaces(std::string text);

} // namespace MdlTree
