// Scalar operator objects. Only the identity of the operators is here yet;
// their type, range and folding rules come with the operator library.
#pragma once

#include <string>

namespace ScalarOperators {

class COp {
public:
  std::string Name;
  std::string CSyntax;
  COp(std::string name, std::string cSyntax) : Name(std::move(name)), CSyntax(std::move(cSyntax)) {}
  virtual ~COp() = default;
};

class CBinaryOp : public COp {
public:
  using COp::COp;
};

class CUnaryOp : public COp {
public:
  using COp::COp;
};

extern CBinaryOp *Add;
extern CBinaryOp *Sub;
extern CBinaryOp *Mul;

} // namespace ScalarOperators
