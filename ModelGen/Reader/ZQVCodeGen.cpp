/*
 * Gets the variable names of a script by running an external program and reading its printed
 * reply. extractVars() builds the arguments, runForOutput() starts the program and collects its
 * output, and readReply() sorts the lines into local and global names. Each step reports failure
 * by returning false.
 */
#include "ModelGen/Reader/ZQVCodeGen.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Runs the program with an argument vector and no shell, standard input from
// /dev/null; its standard output is collected through a pipe. True only when
// it ran and ended with status 0.
bool runForOutput(const std::string &program, const std::vector<std::string> &args,
                  std::string &output) {
  // The entries point into program and args, which outlive the spawn call; the list must end with
  // a null pointer.
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  int fds[2];
  // Both ends close by themselves when the program starts. The copy made by adddup2 does not
  // inherit that flag, so standard output stays open.
  if (pipe2(fds, O_CLOEXEC) != 0)
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  pid_t pid = 0;
  // Our buffered output must not reach the child's copy of the streams.
  std::fflush(nullptr);
  // Unlike posix_spawnp, this does not search PATH, so program must be a usable path.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Must happen before reading: while our own write end is open, read() would never report the end
  // and the loop would hang.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  std::string text;
  char buf[4096];
  for (;;) {
    // A signal may interrupt the read, which is then repeated; end of output or another error
    // leaves the loop.
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      text.append(buf, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    break;
  }
  close(fds[0]);
  int status = 0;
  pid_t w;
  // Waits only after the pipe is drained. The other way round, a child with much output could
  // block on a full pipe while we wait for it.
  do {
    w = waitpid(pid, &status, 0);
  } while (w < 0 && errno == EINTR);
  if (w != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return false;
  // The caller's output stays untouched on every failure path.
  output.swap(text);
  return true;
}

// "LocalVars: x  y" gives x and y: the label is dropped, and the empty piece between two spaces is
// skipped.
std::list<std::string> wordsAfterFirst(const std::string &line) {
  std::list<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (std::getline(in, w, ' '))
    if (!w.empty())
      words.push_back(w);
  if (!words.empty())
    words.pop_front();
  return words;
}

} // namespace

// Labels may come in any order, blank lines are skipped, and a repeated label replaces the earlier
// list. An unknown line ends with false, though lists read before it have already been changed.
bool CZQVCodeGen::readReply(const std::string &reply, std::list<std::string> &localVars,
                            std::list<std::string> &globalVars) {
  size_t start = 0;
  while (start <= reply.size()) {
    size_t end = reply.find('\n', start);
    if (end == std::string::npos)
      end = reply.size();
    std::string line = reply.substr(start, end - start);
    start = end + 1;
    // Trims the end, including the CR of a CRLF line. The cast is needed because isspace() is
    // undefined for negative char values.
    size_t keep = line.size();
    while (keep > 0 && std::isspace(static_cast<unsigned char>(line[keep - 1])))
      --keep;
    line.erase(keep);
    // compare() clips at the end of a shorter line, so no length test is needed.
    if (line.compare(0, 11, "GlobalVars:") == 0)
      globalVars = wordsAfterFirst(line);
    else if (line.compare(0, 10, "LocalVars:") == 0)
      localVars = wordsAfterFirst(line);
    else if (!line.empty())
      return false;
  }
  return true;
}

bool CZQVCodeGen::extractVars(std::string script, std::list<std::string> &localVars,
                              std::list<std::string> &globalVars) {
  // A script path is never taken for an option.
  if (!script.empty() && script[0] == '-')
    script = "./" + script;
  std::string reply;
  // The script travels as one argument, so spaces in its path need no quoting.
  if (!runForOutput(executable, {"--extract-vars=1", script}, reply))
    return false;
  return readReply(reply, localVars, globalVars);
}
