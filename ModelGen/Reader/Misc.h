#pragma once
// Number forms and names of model files.

#include <string>
#include <vector>

namespace MdlTree {

// "inf", "-inf", "nan", else the lexical-cast reading of a double; other
// texts throw boost::bad_lexical_cast.
double SimulinkStr2Dbl(const std::string &text);

// An optional sign and decimal digits within the signed 32-bit range.
bool is_intvalue(const std::string &text);
// The same test, giving the value.
bool parse_intvalue(const std::string &text, int &value);

// The pieces of `text` between any of the characters of `seps`, empty
// pieces kept.
std::vector<std::string> splitAtAny(const std::string &text, const std::string &seps);

} // namespace MdlTree

// Letters, digits and "_" kept, CR dropped, every other byte "_"; a leading
// digit gets "n" in front.
std::string makeCLiteral(const std::string &text);
