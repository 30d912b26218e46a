// Parser pass and the per-instance front-end passes.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/IR/Pass.h"
#include "CodeGen/Basic/QTVPath.h"

namespace MatrixAST {
class CFunctionContainer;
class CExpression;
} // namespace MatrixAST

class CPassParser : public CPassBase {
public:
  class CVisitor_PostParser;

  CPassParser(CCompileContext &ctx, const CQTVPath &file, MatrixAST::ELanguage lang, bool isMain)
      : m_Context(ctx), m_File(file), m_Language(lang), m_IsMain(isMain) {
    m_Included.insert(file);
  }
  // Parses the file, registers its functions and prepares each of them.
  void start();
  // Reads the file into a new container whose default function holds the
  // file's top-level statements.
  std::shared_ptr<MatrixAST::CFunctionContainer> Parse(const CQTVPath &file,
                                                       MatrixAST::ELanguage language);
  // Takes the function definitions out of the default function, registers
  // the functions and expands the file's includes.
  void RegisterFunc(const std::shared_ptr<MatrixAST::CFunctionContainer> &container, bool isMain);
  // The main and local function rules, then the registration.
  void RegisterFunc2(const std::shared_ptr<MatrixAST::CFunctionContainer> &container, bool isMain);
  // The post-parser visitors over every function of the container.
  void Process(const std::shared_ptr<MatrixAST::CFunctionContainer> &container);
  // How many results a built-in call must deliver where it stands.
  static unsigned GetNumOutParam(const MatrixAST::CExpression &call);

  CCompileContext &getContext() const { return m_Context; }

private:
  CCompileContext &m_Context;
  CQTVPath m_File;
  MatrixAST::ELanguage m_Language;
  bool m_IsMain;
  // Files parsed by this pass, the include files among them.
  std::set<CQTVPath> m_Included;
};

// The rewrites of one function instance before SSA: display, calls with
// results, variable arguments and caller queries, struct identities.
class CPassParserPostInstance : public CPassFunc {
public:
  explicit CPassParserPostInstance(CCompileContext &ctx) : m_Context(ctx) {}
  using CPassFunc::start;
  void startFunction(std::shared_ptr<MatrixAST::CFunction> func) override;
  // Whether a function it ran on held a special call after its rewrites:
  // the later walks that act on special calls only have nothing to do
  // without one. The rest of an instance's preprocessing makes none.
  bool hasSpecialCalls() const { return m_SpecialCalls; }
  // Whether one held an expression with statements inside (a lambda).
  bool hasLambdas() const { return m_Lambdas; }

private:
  CCompileContext &m_Context;
  bool m_SpecialCalls = false;
  bool m_Lambdas = false;
};

// Hands the custom mappings of a new function instance to the report: a
// statement mapping covers the source from its call to the next one or to
// the function's end, a function mapping the whole function.
class CVisitor_HandleMapSpecialFunc : public MatrixAST::CNodeVisitor {
public:
  // A format without size expression holds no call: passed by unread.
  explicit CVisitor_HandleMapSpecialFunc(CCompileContext &ctx) : m_Context(ctx) {
    SkipBareFormats = true;
  }
  void visit(MatrixAST::CNode *node, const char *member) override;
  void MappingStart(const MatrixAST::SLineCol &start, const std::string &file,
                    const std::string &map);
  void MappingEnd(const std::shared_ptr<std::string> &fileName, const MatrixAST::SLineCol &end);

private:
  CCompileContext &m_Context;
  const MatrixAST::CFunction *m_Function = nullptr;
  MatrixAST::CPos m_FunctionPos;
  MatrixAST::SLineCol m_Start;
  std::string m_File;
  std::string m_Map;
};
