/*
 * Wraps the dynamic loader, the process environment, fork and exec, and errno texts for the rest
 * of the bridge. Loading and spawning report failure through an SSystemError, which ErrorLine
 * turns into one printable line.
 */
#include "tools/simbridge/BridgePlatform.h"

#include "qblib2/Misc/OS.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace BridgePlatform {

void *LoadLibrary(const std::string &path, SSystemError &err) {
  void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (lib)
    return lib;
  // The message is copied before any further call, since the loader keeps it only until its next
  // use.
  const char *why = dlerror();
  err.text = why ? why : std::string();
  // The loader gives no code of its own: a file that cannot be opened
  // gives the open error, one that opens is no loadable library.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    err.code = errno;
  } else {
    close(fd);
    err.code = ENOEXEC;
  }
  if (err.text.empty())
    err.text = ErrorText(err.code);
  return nullptr;
}

void *FindSymbol(void *library, const char *name) { return dlsym(library, name); }

bool SetSearchPath(const std::string &value) { return setenv("PATH", value.c_str(), 1) == 0; }

int SpawnAndWait(const std::string &path, const std::vector<std::string> &args, SSystemError &err) {
  std::vector<char *> argv;
  // The pointers borrow the strings in args, which stay alive until the child has called execv.
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  // The child reports a failed exec through this pipe; a successful exec
  // closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    err.code = errno;
    err.text = ErrorText(err.code);
    return -1;
  }
  // Text still buffered in stdio goes out now, so it precedes whatever the child prints to the
  // same descriptors.
  fflush(stdout);
  fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    err.code = errno;
    err.text = ErrorText(err.code);
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (pid == 0) {
    close(report[0]);
    execv(path.c_str(), argv.data());
    // Saved at once, because the write below may change errno.
    const int code = errno;
    ssize_t ignored = write(report[1], &code, sizeof(code));
    (void)ignored;
    // _exit skips the exit handlers and stdio buffers inherited from the parent.
    _exit(127);
  }
  // The parent must drop its own write end; otherwise the read below would never see end of file
  // after a successful exec.
  close(report[1]);
  int childErrno = 0;
  ssize_t got;
  do
    got = read(report[0], &childErrno, sizeof(childErrno));
  while (got < 0 && errno == EINTR);
  close(report[0]);

  // The child is reaped even when its exec failed, so no zombie process remains.
  int status = 0;
  pid_t done;
  do
    done = waitpid(pid, &status, 0);
  while (done < 0 && errno == EINTR);

  // A whole int arrives only when execv failed; a successful exec gives a read of 0 bytes. A
  // started program that itself exits with 127 is therefore still reported as 127.
  if (got == sizeof(childErrno)) {
    err.code = childErrno;
    err.text = ErrorText(childErrno);
    return -1;
  }
  if (done < 0) {
    err.code = errno;
    err.text = ErrorText(err.code);
    return -1;
  }
  if (!WIFEXITED(status)) {
    // No errno describes this end, so the code stays 0 and the text carries the reason.
    err.code = 0;
    err.text = WIFSIGNALED(status)
                   ? std::string("Terminated by signal ") + std::to_string(WTERMSIG(status))
                   : std::string("Abnormal end");
    return -1;
  }
  return WEXITSTATUS(status);
}

std::string OwnExecutable() { return getexepath(); }

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    // Only a too small buffer is retried, with 4096 growing to 8192 and so on; other errors give
    // an empty path.
    if (errno != ERANGE)
      return std::string();
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

std::string ErrorText(int code) {
  if (code == 0)
    return std::string();
  char buf[256];
  // The GNU variant returns its own pointer.
  const char *text = strerror_r(code, buf, sizeof(buf));
  return text ? text : std::string();
}

std::string ErrorLine(const SSystemError &err) {
  return "Windows Error: (" + std::to_string(err.code) + ") " + err.text;
}

} // namespace BridgePlatform
