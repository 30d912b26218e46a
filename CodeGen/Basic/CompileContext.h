// The state of one compilation: options, translation unit, report, built-in
// registry and debug printer, and the gateway through which the passes find
// directories, read and write files, name output files and run programs.
#pragma once

#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Basic/OutLanguage.h"
#include "CodeGen/Basic/QTVPath.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct SOptions;
class CDataType;
class CReport;
class CMatrixFuncContainer;
class CDebugPrintFile;
class CZipFile;
class CStructInfoTable;
class CCompileContext;

namespace MatrixAST {
class CNode;
class CTranslationUnit;
class CFunction;
class CFuncCallUser;
} // namespace MatrixAST

// The services of the phase pipeline that passes call back into: reading a
// source file, instantiating a function for a call, dumping a node as the
// running phase does. The driver provides them when it sets up a compilation.
class ICompileServices {
public:
  virtual ~ICompileServices() = default;
  virtual void LoadFile(CCompileContext &ctx, const CQTVPath &file, MatrixAST::ELanguage lang) = 0;
  virtual std::shared_ptr<MatrixAST::CFunction>
  InstantiateFunc(CCompileContext &ctx, const std::shared_ptr<MatrixAST::CFunction> &tmpl,
                  const std::shared_ptr<MatrixAST::CFuncCallUser> &call) = 0;
  virtual void outputDebugXMLFiles(CCompileContext &ctx,
                                   const std::shared_ptr<MatrixAST::CNode> &node,
                                   const std::string &suffix) = 0;
};

class CCompileContext {
public:
  // key -> (file name, output language); "<default>" is the main file.
  using output_files_t = std::map<std::string, std::pair<std::string, COutLanguage>>;

  CCompileContext(SOptions &options, const std::filesystem::path &basePath);
  CCompileContext(const CCompileContext &) = default;
  ~CCompileContext();

  SOptions &getOptions() const { return *m_Options; }
  const std::filesystem::path &getBasePath() const { return m_BasePath; }
  const std::shared_ptr<MatrixAST::CTranslationUnit> &getTranslationUnit() const {
    return m_TranslationUnit;
  }
  const std::shared_ptr<CReport> &getReport() const { return m_Report; }
  const std::shared_ptr<CMatrixFuncContainer> &getFuncContainer() const { return m_FuncContainer; }
  const std::shared_ptr<CDataType> &getDefaultDataType() const { return m_DefaultDataType; }
  // The translation unit's structure types, once there is a translation unit.
  CStructInfoTable *getStructInfoTable() const { return m_StructInfo; }
  const std::set<CQTVPath> &getDependentFiles() const { return m_DependentFiles; }

  // Directories and names; nothing here creates a directory.
  std::filesystem::path getDirectory(EQTVDirectory kind) const;
  std::string getInFile() const;
  std::filesystem::path getInDirectory() const;
  std::filesystem::path getOutDirectory() const;
  std::filesystem::path getCacheDirectory();
  std::string getTargetName() const;
  std::string getMainOutFile() const;
  std::string ImplToHeader(const std::string &fileName) const;
  std::string getMainHeaderFilename() const;
  static bool isMatrixLibFilePath(const std::string &path);

  // Files. Names are always plain files: no pipes, no standard streams.
  bool existsFile(const std::filesystem::path &path) const;
  std::string readFile(const std::filesystem::path &path) const;
  void writeFile(const std::filesystem::path &path, const std::string &text) const;
  bool writeFileIfDifferent(const std::filesystem::path &path, const std::string &text) const;
  void copyFile(const std::filesystem::path &source, const std::filesystem::path &target) const;
  bool copyFileIfDifferent(const std::filesystem::path &source,
                           const std::filesystem::path &target) const;
  bool existsFile(EQTVDirectory kind, const std::string &name) const;
  std::string readFile(EQTVDirectory kind, const std::string &name) const;
  void writeFile(EQTVDirectory kind, const std::string &name, const std::string &text) const;
  bool writeFileIfDifferent(EQTVDirectory kind, const std::string &name,
                            const std::string &text) const;
  void addDependentFile(const CQTVPath &path);

  std::shared_ptr<CZipFile> getZipFile() const;

  // Runs args[0] with the other elements as its arguments, without a shell;
  // a failure to start or a status other than 0 raises E00104.
  void executeSystemCommand(const MatrixAST::CPos &pos, const std::vector<std::string> &args) const;

  // ---- Services of the pipeline (through ICompileServices) ----
  // Parses a source file into the registry.
  void LoadFile(const CQTVPath &file, MatrixAST::ELanguage lang);
  // One instance of a template for a call (no call for the main function).
  std::shared_ptr<MatrixAST::CFunction>
  InstantiateFunc(const std::shared_ptr<MatrixAST::CFunction> &tmpl,
                  const std::shared_ptr<MatrixAST::CFuncCallUser> &call);
  // Dumps one node now, named as for the running phase plus the suffix.
  void outputDebugXMLFiles(const std::shared_ptr<MatrixAST::CNode> &node,
                           const std::string &suffix);
  void setServices(std::shared_ptr<ICompileServices> services) { m_Services = std::move(services); }

  // ---- Phase pipeline and instantiation ----
  // Defined by the driver (Driver/CompileContextPhases.cpp): they build on
  // the parser, the passes and the report, which lie above this layer.
  output_files_t getOutputFiles() const;
  void setDefaultDataType(const CDataType &dt);
  // Creates the translation unit, the report and the function registry.
  void Init();
  // Runs the pipeline; the result is the exit status.
  int Run();
  int Run2();
  void RunPhase(const std::string &name, bool finish, const std::function<void()> &body);
  void RunFuncPhase(const std::string &name, const std::shared_ptr<MatrixAST::CFunction> &func,
                    bool finish, const std::function<void()> &body);
  const std::shared_ptr<CDebugPrintFile> &getDebugPrinter() const { return m_DebugPrinter; }

  // The user function `name` of `file` without a call; "" is the main function.
  std::shared_ptr<MatrixAST::CFunction> InstantiateFunc(const std::string &name,
                                                        const CQTVPath &file);
  // True when the instance holds a special call (a pragma, a mapping...).
  bool PreprocessFunc(const std::shared_ptr<MatrixAST::CFunction> &instance);
  // An option set from the compiled source: for the whole compilation, or
  // for one function when `func` is given.
  void setOption(const std::string &name, const std::string &value,
                 const std::shared_ptr<MatrixAST::CFunction> &func);
  // Sets one option of `target` from its name and text as the command line
  // would; a rejected option ends the compilation with its message.
  static void setOptionIn(SOptions &target, const std::string &name, const std::string &value);
  // ---- end of phase pipeline block ----

private:
  SOptions *m_Options;
  std::filesystem::path m_BasePath;
  std::shared_ptr<MatrixAST::CTranslationUnit> m_TranslationUnit;
  CStructInfoTable *m_StructInfo = nullptr;
  std::shared_ptr<CReport> m_Report;
  std::shared_ptr<CMatrixFuncContainer> m_FuncContainer;
  std::shared_ptr<CDataType> m_DefaultDataType;
  std::shared_ptr<CDebugPrintFile> m_DebugPrinter;
  std::set<CQTVPath> m_DependentFiles;
  std::shared_ptr<ICompileServices> m_Services;
};
