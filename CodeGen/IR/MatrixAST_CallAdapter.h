// Services of neighbouring node families that functions and calls use,
// forwarded to the classes that provide them; what is still a stand-in
// (the text of a string argument) keeps its final signature.
#pragma once

#include <memory>
#include <string>

#include <vector>

#include "CodeGen/IR/MatrixASTStmt.h"

namespace MatrixAST {

class CFunction;
class CStructAccess;

namespace adapter {

// An ignored output ("~" on the left side).
std::shared_ptr<CExpression> makeEmptyLValue(const CPos &pos);
// The statements of a basic block; null for any other statement.
const node_list_shared_ptr<CStatement> *getBasicBlockStatements(std::shared_ptr<CStatement> s);
// The field name of a structure access.
std::string getStructElementName(std::shared_ptr<CStructAccess> access);
// Sets the link to a structure access.
void setStructAccessLink(node_weak_ptr<CStructAccess> &link, std::shared_ptr<CStructAccess> access);
// Puts statements at the front of a block.
void insertStmtsFront(CBlock &block, std::shared_ptr<CStatement> stmt);
// The variable at the end of var's alias chain.
std::shared_ptr<CVariable> getMemVar(std::shared_ptr<CVariable> var);
// The index of a parameter in its list; -1 outside one.
int getParamIdx(plain_ptr<CParameterExpression> pe);
// The function whose parameter pe is (null for a call argument).
std::shared_ptr<CFunction> getParamFunction(plain_ptr<CParameterExpression> pe);
// The text of a string argument; false when e is none.
bool getString(plain_ptr<CExpression> e, std::string *out);

} // namespace adapter
} // namespace MatrixAST
