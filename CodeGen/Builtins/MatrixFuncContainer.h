// Registry of every callable function: the built-ins registered from the
// tables once per compilation, the user functions found in folders and
// parsed on first use, and the run-time library's module table.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CodeGen/Basic/QTVPath.h"
#include "CodeGen/Basic/MatrixAST_Pos.h"

class CCompileContext;
// Header or source file (0 header, 1 source).
enum ECFileType : int32_t;

namespace MatrixAST {
class CExpression;
class CFuncCallUser;
class CFunction;
class CParameterExpression;
class CVariableContainer;
} // namespace MatrixAST

namespace MatrixOperators {
class IOp;
}

class CMatrixFuncContainer {
public:
  struct SFuncConstruct {
    MatrixAST::ELanguage Language = MatrixAST::Language_Unknown;
    std::string Name;
    MatrixAST::CPos Pos;
    std::shared_ptr<MatrixAST::CExpression> Exp;
    std::vector<std::shared_ptr<MatrixAST::CParameterExpression>> Params;
    std::vector<std::shared_ptr<MatrixAST::CExpression>> Args;
    std::vector<std::shared_ptr<MatrixAST::CExpression>> ExtraOperands;
  };

  using builder_t = std::function<std::shared_ptr<MatrixAST::CExpression>(SFuncConstruct &)>;
  using op_builder_t = std::function<std::shared_ptr<MatrixOperators::IOp>(SFuncConstruct &)>;

  // How a registration builds its result.
  enum EBuilderKind { Builder_Exp, Builder_Op, Builder_MultiOut };

  struct SBuiltinFunc {
    std::string Name;
    unsigned MinArgs = 0;
    unsigned MaxArgs = 0;
    EBuilderKind Kind = Builder_Exp;
    builder_t Builder;
  };

  struct SUserFunc {
    std::string Name;
    CQTVPath File;
    MatrixAST::ELanguage Language = MatrixAST::Language_Unknown;
    std::vector<std::shared_ptr<MatrixAST::CFunction>> Func;

    // The definition with the fewest outputs that takes inCount inputs and
    // gives outCount results.
    std::shared_ptr<MatrixAST::CFunction> findFunc(const MatrixAST::CPos &pos, size_t outCount,
                                                   size_t inCount, bool report) const;
  };

  using include_files_t = std::map<CQTVPath, ECFileType>;

  explicit CMatrixFuncContainer(CCompileContext &ctx);

  void RegisterFuncExp(MatrixAST::ELanguage lang, const std::string &name, unsigned minArgs,
                       unsigned maxArgs, builder_t builder, unsigned outCount);
  void RegisterFuncOp(MatrixAST::ELanguage lang, const std::string &name, unsigned minArgs,
                      unsigned maxArgs, op_builder_t opBuilder);
  void RegisterFuncMultiOut(MatrixAST::ELanguage lang, const std::string &name, unsigned minArgs,
                            unsigned maxArgs, unsigned minOut, unsigned maxOut,
                            const std::string &internalName);

  // The built-in expression for a call with the given parameters; a user
  // call when the name is only a user function; null when neither.
  std::shared_ptr<MatrixAST::CExpression>
  GetBuiltinFunc(MatrixAST::ELanguage lang, std::shared_ptr<MatrixAST::CExpression> call,
                 const std::string &name,
                 const std::vector<std::shared_ptr<MatrixAST::CParameterExpression>> &params,
                 unsigned outCount);

  // The registration a call of `name` with that many arguments and outputs
  // resolves to, or null.
  std::shared_ptr<const SBuiltinFunc> FindBuiltin(MatrixAST::ELanguage lang,
                                                  const std::string &name, unsigned argCount,
                                                  unsigned outCount) const;

  bool ExistFunc(MatrixAST::ELanguage lang, const std::string &name, const CQTVPath &file) const;
  std::shared_ptr<SUserFunc> GetUserFunc(MatrixAST::ELanguage lang, const std::string &name,
                                         const CQTVPath &file) const;
  // As GetUserFunc, with the entry's file parsed when it was not yet.
  std::shared_ptr<SUserFunc> GetUserFuncLoad(CCompileContext &ctx, MatrixAST::ELanguage lang,
                                             const std::string &name, const CQTVPath &file);

  void LoadFuncFile(const CQTVPath &file);
  void LoadFuncDirectory(const CQTVPath &directory, bool reportMissing);
  void AddUserFunc(std::shared_ptr<MatrixAST::CFunction> function);

  static std::string getPrivateKey(const std::string &name, const CQTVPath &file);

  // The display of a value the program shows, under the shown name.
  std::shared_ptr<MatrixAST::CExpression> GetDispFunc(MatrixAST::ELanguage lang,
                                                      const MatrixAST::CPos &pos,
                                                      const std::string &shownName,
                                                      std::shared_ptr<MatrixAST::CExpression> exp);

  static std::shared_ptr<MatrixAST::CExpression> ConstructFuncOp2Exp(SFuncConstruct &construct,
                                                                     const op_builder_t &opBuilder);
  static std::shared_ptr<MatrixAST::CExpression>
  ConstructFuncMultiOut2Exp(SFuncConstruct &construct, const std::string &internalName);

  // Run-time library modules.
  static CQTVPath BuildIncludeFile(const std::string &module);
  void AddIncludeDependency(const CQTVPath &header, const std::string &file, ECFileType kind);
  // The header's implementation files and, transitively, what they include
  // with quotes.
  include_files_t GetIncludeDependencies(const CQTVPath &header) const;

  // The compilation the registry belongs to; builders that read or set
  // compilation facts reach it here.
  CCompileContext &getContext() const { return m_Context; }
  const std::shared_ptr<MatrixAST::CVariableContainer> &getVariables() const { return m_Variables; }
  const std::map<std::string, std::shared_ptr<SUserFunc>> &getUserFuncs() const {
    return m_UserFunc;
  }

private:
  void Init_IncludeDependencies();
  void registerBuiltin(MatrixAST::ELanguage lang, const std::string &name, unsigned minArgs,
                       unsigned maxArgs, builder_t builder, unsigned outCount, EBuilderKind kind);

  using builtin_key_t = std::pair<MatrixAST::ELanguage, std::string>;
  using count_key_t = std::pair<unsigned, unsigned>;

  CCompileContext &m_Context;
  std::map<builtin_key_t, std::map<count_key_t, std::shared_ptr<SBuiltinFunc>>> m_Builtin;
  std::map<std::string, std::shared_ptr<SUserFunc>> m_UserFunc;
  std::map<CQTVPath, include_files_t> m_IncludeDependencies;
  std::shared_ptr<MatrixAST::CVariableContainer> m_Variables;
};

namespace MatrixAST {
// Looks the called function of `call` up for `caller` and binds the call to it.
void loadFunc(CCompileContext &ctx, CFuncCallUser &call, std::shared_ptr<CFunction> caller,
              size_t nOut);
} // namespace MatrixAST
