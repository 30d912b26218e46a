// Moves a statement into a new function of its own; the variables it shares
// with the rest of the program become parameters.
#pragma once

#include <memory>
#include <string>

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CFuncCallUser;
class CFunction;
class CStatement;
class CVariableRef;
} // namespace MatrixAST

class CPassExliningTrans {
public:
  // Exlines s and puts the call statement in its place; returns the new
  // function.
  static std::shared_ptr<MatrixAST::CFunction> exlining(std::shared_ptr<MatrixAST::CFunction> f,
                                                        std::shared_ptr<MatrixAST::CStatement> s,
                                                        const std::string &name);
  // Makes the new function and returns its call; s stays where it is.
  static std::shared_ptr<MatrixAST::CFuncCallUser>
  exliningExp(std::shared_ptr<MatrixAST::CFunction> f, std::shared_ptr<MatrixAST::CStatement> s,
              const std::string &name);
  static std::shared_ptr<MatrixAST::CFunction>
  createFunction(std::shared_ptr<MatrixAST::CFunction> f, std::shared_ptr<MatrixAST::CStatement> s,
                 const std::string &name);
  static void addFuncParameters(std::shared_ptr<MatrixAST::CFunction> g,
                                std::shared_ptr<MatrixAST::CFuncCallUser> call,
                                std::shared_ptr<MatrixAST::CStatement> s);
};

// The reference lies inside s or inside g.
bool isLocalVref(MatrixAST::plain_ptr<MatrixAST::CVariableRef> r,
                 MatrixAST::plain_ptr<MatrixAST::CFunction> g,
                 MatrixAST::plain_ptr<MatrixAST::CStatement> s);
