#include "CodeGen/Basic/CompileContext.h"

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Misc.h"
#include "CodeGen/Basic/Options.h"
#include "qblib2/Misc/File.h"
#include "qblib2/Misc/OS.h"
#include "qblib2/Misc/TextFile.h"
#include "qblib2/Misc/ZipFile.h"
#include "qblib2/Types/QBStringVector.h"

#include <boost/program_options.hpp>
#include <cerrno>
#include <iostream>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

namespace {
bool isRegularFile(const fs::path &path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

uintmax_t fileSize(const fs::path &path) {
  std::error_code ec;
  return fs::file_size(path, ec);
}
} // namespace

CCompileContext::CCompileContext(SOptions &options, const fs::path &basePath)
    : m_Options(&options), m_BasePath(basePath.lexically_normal()) {}

CCompileContext::~CCompileContext() = default;

fs::path CCompileContext::getDirectory(EQTVDirectory kind) const {
  switch (kind) {
  case EQTVDirectory::bin:
    return fs::path(getexepath()).parent_path();
  case EQTVDirectory::base:
    return m_BasePath;
  case EQTVDirectory::cglib:
    return m_BasePath / "CodeGenLib";
  case EQTVDirectory::report:
    return m_BasePath / "CodeGenData" / "Report";
  case EQTVDirectory::lib:
    return m_BasePath / "CodeGenData" / "MatrixLib";
  case EQTVDirectory::mdllib:
    return m_BasePath / "CodeGenData" / "MatrixMdlLib";
  case EQTVDirectory::outputtemplate:
    return m_BasePath / "CodeGenData" / "OutputTemplate";
  case EQTVDirectory::matlabcoder:
    return m_BasePath / "CodeGenData" / "MatlabCoder";
  case EQTVDirectory::cwd:
    return ".";
  case EQTVDirectory::in:
    return getInDirectory();
  case EQTVDirectory::out:
    return getOutDirectory();
  case EQTVDirectory::cache:
    return const_cast<CCompileContext *>(this)->getCacheDirectory();
  default:
    qtv_assert_impl("false", __FILE__, __LINE__, (const MatrixAST::CNode *)nullptr);
  }
}

std::string CCompileContext::getInFile() const {
  return fs::path(m_Options->In).filename().string();
}

fs::path CCompileContext::getInDirectory() const {
  fs::path dir = fs::path(m_Options->In).parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

fs::path CCompileContext::getOutDirectory() const {
  if (!m_Options->OutDir.empty())
    return m_Options->OutDir;
  if (!m_Options->OutFile.empty()) {
    fs::path dir = fs::path(m_Options->OutFile).parent_path();
    if (!dir.empty())
      return dir;
  }
  return ".";
}

fs::path CCompileContext::getCacheDirectory() {
  CQTVPath p;
  p.setParse(m_Options->CacheDir, EQTVDirectory::cwd);
  return p.resolveOutputFilePath(*this);
}

std::string CCompileContext::getTargetName() const {
  if (!m_Options->OutFile.empty())
    return fs::path(m_Options->OutFile).stem().string();
  return fs::path(m_Options->In).stem().string();
}

std::string CCompileContext::getMainOutFile() const {
  if (!m_Options->OutFile.empty())
    return fs::path(m_Options->OutFile).filename().string();
  return getTargetName() + m_Options->OutLanguage->getFileExt();
}

std::string CCompileContext::ImplToHeader(const std::string &fileName) const {
  fs::path p = fileName == "<default>" ? fs::path(getMainOutFile()) : fs::path(fileName);
  p.replace_extension("h");
  return p.string();
}

std::string CCompileContext::getMainHeaderFilename() const {
  return fs::path(ImplToHeader(getMainOutFile())).filename().string();
}

bool CCompileContext::isMatrixLibFilePath(const std::string &path) {
  return !path.empty() && path[0] == '<';
}

bool CCompileContext::existsFile(const fs::path &path) const {
  return filesystem_extension::exists_noexcept(path);
}

std::string CCompileContext::readFile(const fs::path &path) const {
  CQBTextFile file;
  if (!file.Load(path.string().c_str()))
    QTVError::Error.Raise(MatrixAST::CPos::create(path.string()), ErrorInfo_FileNotFound);
  return file.GetTextA();
}

void CCompileContext::writeFile(const fs::path &path, const std::string &text) const {
  CQBTextFile file;
  file.SetText(TPLCSTR<char>(text.data(), (int)text.size()));
  file.m_Encoding = CQBTextFile::e8Bit;
  file.m_bBOM = false;
  if (!file.Store(path.string().c_str()))
    QTVError::Error.Raise(MatrixAST::CPos::create(path.string()), ErrorInfo_FileCannotWrite);
}

bool CCompileContext::writeFileIfDifferent(const fs::path &path, const std::string &text) const {
  // Only a regular file is compared: a device or a pipe is never read back.
  if (isRegularFile(path) && readFile(path) == text)
    return false;
  writeFile(path, text);
  return true;
}

void CCompileContext::copyFile(const fs::path &source, const fs::path &target) const {
  fs::copy_file(source, target, fs::copy_options::overwrite_existing);
}

bool CCompileContext::copyFileIfDifferent(const fs::path &source, const fs::path &target) const {
  // A copy is byte for byte: no encoding or line-end conversion.
  TQBString<char> bytes;
  if (!CQBFile::ReadFile(source.string().c_str(), bytes))
    QTVError::Error.Raise(MatrixAST::CPos::create(source.string()), ErrorInfo_FileNotFound);
  TQBString<char> old;
  if (isRegularFile(target) && fileSize(target) == (uintmax_t)bytes.size() &&
      CQBFile::ReadFile(target.string().c_str(), old) && old.Equal(bytes.lc_str()))
    return false;
  if (!CQBFile::WriteFile(target.string().c_str(), TPLCSTR<char>(bytes.c_str(), (int)bytes.size())))
    QTVError::Error.Raise(MatrixAST::CPos::create(target.string()), ErrorInfo_FileCannotWrite);
  return true;
}

bool CCompileContext::existsFile(EQTVDirectory kind, const std::string &name) const {
  return existsFile(getDirectory(kind) / name);
}

std::string CCompileContext::readFile(EQTVDirectory kind, const std::string &name) const {
  return readFile(getDirectory(kind) / name);
}

void CCompileContext::writeFile(EQTVDirectory kind, const std::string &name,
                                const std::string &text) const {
  writeFile(getDirectory(kind) / name, text);
}

bool CCompileContext::writeFileIfDifferent(EQTVDirectory kind, const std::string &name,
                                           const std::string &text) const {
  return writeFileIfDifferent(getDirectory(kind) / name, text);
}

void CCompileContext::addDependentFile(const CQTVPath &path) { m_DependentFiles.insert(path); }

std::shared_ptr<CZipFile> CCompileContext::getZipFile() const {
  return std::make_shared<CZipFile>("unzip");
}

void CCompileContext::executeSystemCommand(const MatrixAST::CPos &pos,
                                           const std::vector<std::string> &args) const {
  TQBStringVector<char> quoted;
  for (const std::string &a : args)
    quoted.push_back(TQBString<char>(a));
  const std::string cmdText = quoted.GetParameter(true, ' ');

  bool ok = false;
  if (!args.empty()) {
    std::vector<char *> argv;
    for (const std::string &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    // The child reads nothing of ours: its standard input is /dev/null.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    std::fflush(nullptr);
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) {
      int status = 0;
      pid_t w;
      do {
        w = waitpid(pid, &status, 0);
      } while (w < 0 && errno == EINTR);
      ok = w == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
  }
  if (!ok)
    QTVError::Error.Raise(pos, ErrorInfo_CommandFailed, QTVError::SAttr().add("cmd", cmdText),
                          false);
}

void CCompileContext::LoadFile(const CQTVPath &file, MatrixAST::ELanguage lang) {
  QTV_ASSERT(m_Services);
  m_Services->LoadFile(*this, file, lang);
}

std::shared_ptr<MatrixAST::CFunction>
CCompileContext::InstantiateFunc(const std::shared_ptr<MatrixAST::CFunction> &tmpl,
                                 const std::shared_ptr<MatrixAST::CFuncCallUser> &call) {
  QTV_ASSERT(m_Services);
  return m_Services->InstantiateFunc(*this, tmpl, call);
}

void CCompileContext::outputDebugXMLFiles(const std::shared_ptr<MatrixAST::CNode> &node,
                                          const std::string &suffix) {
  // Without a pipeline there is no debug printer either.
  if (m_Services)
    m_Services->outputDebugXMLFiles(*this, node, suffix);
}

void CCompileContext::setOptionIn(SOptions &target, const std::string &name,
                                  const std::string &value) {
  namespace po = boost::program_options;
  try {
    po::options_description desc;
    target.add_program_options(desc, desc, desc, desc, desc, true);
    const po::option_description &od = desc.find(name, false);
    try {
      boost::any v;
      od.semantic()->parse(v, std::vector<std::string>{value}, true);
      od.semantic()->notify(v);
    } catch (po::error_with_option_name &e) {
      e.set_option_name(name);
      e.set_original_token(value);
      throw;
    }
  } catch (std::exception &e) {
    std::cerr << "Error: " << e.what() << std::endl;
    std::exit(1);
  }
}
