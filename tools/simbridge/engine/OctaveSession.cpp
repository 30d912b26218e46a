#include "tools/simbridge/engine/OctaveSession.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string CharCodes(const std::string &text) {
  std::string out = "char([";
  for (size_t i = 0; i < text.size(); ++i) {
    if (i)
      out += ' ';
    out += std::to_string(static_cast<unsigned char>(text[i]));
  }
  return out + "])";
}

std::string NewSentinel() {
  std::random_device rd;
  static const char hex[] = "0123456789abcdef";
  std::string s = "<<zqv-engine-";
  for (int i = 0; i < 32; ++i)
    s += hex[rd() & 15];
  return s + ">>";
}

void CloseFd(int &fd) {
  if (fd >= 0)
    close(fd);
  fd = -1;
}

// Runs a script as MATLAB's run does: in the script's folder, back in the
// caller's folder afterwards unless the script changed it. The name reaches
// the evaluated command as character codes, so no character of it counts.
const char *const s_RunFunction = R"octave(function run (script)
  if (nargin != 1)
    print_usage ();
  end
  file = script;
  if (! exist (file, "file") && exist ([file ".m"], "file"))
    file = [file ".m"];
  end
  if (! exist (file, "file"))
    error ("run: file SCRIPT must exist and be a valid Octave scriptfile");
  end
  [folder, name, ext] = fileparts (file);
  if (isempty (folder))
    found = which (file);
    if (! isempty (found))
      [folder, name, ext] = fileparts (found);
    end
  end
  here = pwd ();
  if (! isempty (folder))
    cd (folder);
  end
  there = pwd ();
  unwind_protect
    evalin ("caller", sprintf ("source (char ([%s]));", sprintf ("%d ", double ([name ext]))),
            "rethrow (lasterror ())");
  unwind_protect_cleanup
    if (strcmp (there, pwd ()))
      cd (here);
    end
  end_unwind_protect
end
)octave";

} // namespace

bool COctaveSession::MakeHelpers() {
  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zqv-engine-XXXXXX";
  if (!mkdtemp(&pattern[0]))
    return false;
  m_HelperDir = pattern;
  const std::string file = m_HelperDir + "/run.m";
  FILE *f = fopen(file.c_str(), "w");
  if (!f)
    return false;
  const bool ok = fputs(s_RunFunction, f) >= 0;
  return fclose(f) == 0 && ok;
}

void COctaveSession::RemoveHelpers() {
  if (m_HelperDir.empty())
    return;
  unlink((m_HelperDir + "/run.m").c_str());
  rmdir(m_HelperDir.c_str());
  m_HelperDir.clear();
}

COctaveSession::~COctaveSession() { Stop(); }

std::string COctaveSession::EvalLine(const std::string &command, const std::string &sentinel) {
  return "try, eval(" + CharCodes(command) +
         "); catch zqv__engine_error, fflush(stdout); fprintf(2, 'error: %s\\n', "
         "zqv__engine_error.message); clear zqv__engine_error; end; fflush(stdout); "
         "fflush(stderr); fprintf(1, '%s\\n', " +
         CharCodes(sentinel) + "); fflush(stdout);\n";
}

bool COctaveSession::Start(const std::string &program) {
  Stop();
  if (program.empty() || program[0] != '/')
    return false;
  // Writing to a child that has gone must fail, not end the host process.
  struct sigaction old;
  if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
    signal(SIGPIPE, SIG_IGN);

  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0)
    return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  std::vector<std::string> args = {
      program, "--norc", "--quiet", "--no-history", "--no-line-editing", "--no-window-system"};
  std::vector<char *> argv;
  for (std::string &a : args)
    argv.push_back(&a[0]);
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) {
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    return false;
  }
  if (pid == 0) {
    if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(out[1], 2) < 0)
      _exit(127);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  m_Pid = pid;
  m_ToChild = in[1];
  m_FromChild = out[0];
  m_Sentinel = NewSentinel();

  // The pager would wait for keys that never come. The shadowing warning of
  // the helpers goes with the greeting.
  std::string greeting;
  if (!MakeHelpers() ||
      !Eval("more off; page_screen_output(false); addpath(" + CharCodes(m_HelperDir) + ");",
            greeting, 1 << 16)) {
    Stop();
    return false;
  }
  return true;
}

bool COctaveSession::Eval(const std::string &command, std::string &output, size_t limit) {
  output.clear();
  if (m_Pid <= 0)
    return false;
  if (!Exchange(EvalLine(command, m_Sentinel), output, limit)) {
    Stop();
    return false;
  }
  return true;
}

bool COctaveSession::Exchange(const std::string &line, std::string &output, size_t limit) {
  const std::string end = m_Sentinel + "\n";
  size_t sent = 0;
  // What was read: the first limit bytes are kept, of the rest only enough
  // to recognise the sentinel.
  std::string got;
  char buf[65536];
  for (;;) {
    pollfd fds[2];
    int n = 0;
    fds[n++] = {m_FromChild, POLLIN, 0};
    if (sent < line.size())
      fds[n++] = {m_ToChild, POLLOUT, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t w = write(m_ToChild, line.data() + sent, line.size() - sent);
      if (w < 0 && errno != EINTR && errno != EAGAIN)
        return false;
      if (w > 0)
        sent += size_t(w);
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t r = read(m_FromChild, buf, sizeof(buf));
      if (r < 0 && errno == EINTR)
        continue;
      if (r <= 0) {
        output.assign(got, 0, std::min(got.size(), limit));
        return false;
      }
      got.append(buf, size_t(r));
      const size_t keep = limit + end.size();
      if (got.size() > keep + sizeof(buf))
        got.erase(limit, got.size() - keep);
      if (sent == line.size() && got.size() >= end.size() &&
          got.compare(got.size() - end.size(), end.size(), end) == 0) {
        got.resize(got.size() - end.size());
        output.assign(got, 0, std::min(got.size(), limit));
        return true;
      }
    }
  }
}

void COctaveSession::Stop() {
  CloseFd(m_ToChild); // end of input ends Octave
  CloseFd(m_FromChild);
  if (m_Pid > 0) {
    // A child busy with a command may not read its input for a long time.
    int status;
    for (int waited = 0; waitpid(m_Pid, &status, WNOHANG) == 0; ++waited) {
      if (waited == 100) {
        kill(m_Pid, SIGKILL);
        while (waitpid(m_Pid, &status, 0) < 0 && errno == EINTR) {
        }
        break;
      }
      usleep(50 * 1000);
    }
  }
  m_Pid = -1;
  RemoveHelpers();
}
