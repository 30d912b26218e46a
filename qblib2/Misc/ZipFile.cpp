#include "qblib2/Misc/ZipFile.h"

#include <cerrno>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qblib2/Misc/TextFile.h"
#include "qblib2/Types/QBStringVector.h"

extern char **environ;

namespace {

struct SRunResult {
  bool started = false;
  int status = -1; // wait status
  std::string output;
  std::string error; // why the program could not be started
};

// Runs the program with the words as its arguments, standard input from
// /dev/null, and collects its standard output.
SRunResult runProgram(const std::filesystem::path &program, const std::vector<std::string> &words) {
  SRunResult r;
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &w : words)
    argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    r.error = strerror(errno);
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);

  pid_t pid = 0;
  // A bare name is looked up in the search path, a path is taken as it is.
  bool bare = program.native().find('/') == std::string::npos;
  int rc = bare ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    r.error = strerror(rc);
    return r;
  }
  r.started = true;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof(buf));
    if (n > 0) {
      r.output.append(buf, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    break;
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      status = -1;
      break;
    }
  }
  r.status = status;
  return r;
}

// unzip: 0 is success, 1 a warning with the work done; everything else
// (and a program that could not start or died from a signal) is a failure.
bool succeeded(const SRunResult &r) {
  return r.started && WIFEXITED(r.status) &&
         (WEXITSTATUS(r.status) == 0 || WEXITSTATUS(r.status) == 1);
}

std::string describe(const std::filesystem::path &program, const SRunResult &r) {
  std::string msg = program.string();
  if (!r.started)
    return msg + ": cannot run: " + r.error;
  if (WIFEXITED(r.status))
    return msg + " failed with exit status " + std::to_string(WEXITSTATUS(r.status));
  if (WIFSIGNALED(r.status))
    return msg + " killed by signal " + std::to_string(WTERMSIG(r.status));
  return msg + " failed";
}

// A word that begins with "-" would be taken as an option.
std::string pathArgument(const std::string &path) {
  if (!path.empty() && path[0] == '-')
    return "./" + path;
  return path;
}

// unzip expands wildcards in the archive name and has no escape for them:
// "w[1].zip" would read "w1.zip" when that exists. Such a name is opened here
// and handed over as the inherited descriptor instead.
class CArchiveArgument {
public:
  explicit CArchiveArgument(const std::string &path) {
    if (path.find_first_of("*?[]") == std::string::npos) {
      m_Word = pathArgument(path);
      return;
    }
    // Left inheritable on purpose: the child reads the archive through it.
    // When it cannot be opened the name is not passed on either: unzip
    // would read whatever else matches it.
    m_Fd = ::open(path.c_str(), O_RDONLY);
    if (m_Fd >= 0)
      m_Word = "/dev/fd/" + std::to_string(m_Fd);
    else
      m_Error = strerror(errno);
  }
  ~CArchiveArgument() {
    if (m_Fd >= 0)
      close(m_Fd);
  }
  CArchiveArgument(const CArchiveArgument &) = delete;
  CArchiveArgument &operator=(const CArchiveArgument &) = delete;
  bool usable() const { return m_Error.empty(); }
  const std::string &error() const { return m_Error; }
  const std::string &word() const { return m_Word; }

private:
  int m_Fd = -1;
  std::string m_Word;
  std::string m_Error;
};

// unzip matches member names as wildcard patterns; a backslash makes the
// next character literal, so the name selects exactly that member.
std::string memberPattern(const std::string &name) {
  std::string out;
  out.reserve(name.size() + 4);
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '\\' || c == '*' || c == '?' || c == '[' || c == ']' || (i == 0 && c == '-'))
      out += '\\';
    out += c;
  }
  return out;
}

} // namespace

bool CZipFile::listArchive(const std::string &archive, std::vector<std::string> &out) const {
  CArchiveArgument arg(archive);
  if (!arg.usable())
    return false;
  SRunResult r = runProgram(m_Program, {"-Z1", arg.word()});
  if (!succeeded(r))
    return false;
  // An archive without members is listed with this notice (and status 1)
  // instead of names; it is not a member.
  if (WEXITSTATUS(r.status) == 1 && r.output == "Empty zipfile.\n")
    r.output.clear();
  CQBTextFile text;
  text.LoadData(TPLCSTR<char>(r.output.data(), r.output.size()));
  TQBStringVector<char> names;
  names.SetSplit(text.GetTextA(), "\n");
  out.assign(std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
  return true;
}

bool CZipFile::open(const std::string &path) {
  if (!std::filesystem::exists(std::filesystem::status(path)))
    return false;
  std::vector<std::string> files;
  if (!listArchive(path, files))
    return false;
  m_Archive = path;
  m_Files.swap(files);
  return true;
}

bool CZipFile::GetFileList() {
  std::vector<std::string> files;
  if (!listArchive(m_Archive, files))
    return false;
  m_Files.swap(files);
  return true;
}

bool CZipFile::hasFile(const std::string &name) const {
  for (const std::string &f : m_Files)
    if (f == name)
      return true;
  return false;
}

TQBString<char> CZipFile::extractFile(const std::string &name) {
  CArchiveArgument arg(m_Archive);
  if (!arg.usable())
    throw CZipFileError("cannot open \"" + m_Archive + "\": " + arg.error());
  SRunResult r = runProgram(m_Program, {"-p", arg.word(), memberPattern(name)});
  if (!succeeded(r))
    throw CZipFileError(describe(m_Program, r) + " extracting \"" + name + "\" from \"" +
                        m_Archive + "\"");
  return TQBString<char>(r.output.data(), r.output.size());
}

bool CZipFile::extractAll(const std::filesystem::path &folder) {
  CArchiveArgument arg(m_Archive);
  if (!arg.usable())
    return false;
  std::vector<std::string> words = {"-o", arg.word()};
  if (!folder.empty()) {
    words.push_back("-d");
    words.push_back(pathArgument(folder.string()));
  }
  return succeeded(runProgram(m_Program, words));
}
