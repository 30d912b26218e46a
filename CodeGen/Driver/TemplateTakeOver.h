// An instance that takes its template's blocks over instead of a copy.
#pragma once

#include <memory>

namespace MatrixAST {
class CFunction;
}

// The main script is instantiated once, for no call, and its template is
// never copied again: the instance takes the template's blocks over, and the
// template keeps only its head. The instance's nodes get the ids, links and
// marks a copy would have, so that nothing after it tells the two apart. Its
// calls stay bound as they were, listed by the functions they call.
std::shared_ptr<MatrixAST::CFunction>
takeOverTemplate(const std::shared_ptr<MatrixAST::CFunction> &tmpl);
