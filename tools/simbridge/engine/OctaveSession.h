// One GNU Octave child process driven over pipes: every evaluation is sent
// as one line, its output (standard output and error together) is read up
// to a sentinel line that only this session knows. Octave's own "run" pastes
// the script's path into a quoted command unescaped, so a quote in the
// working folder would break it; the session puts a "run" of its own first
// on Octave's path.
#pragma once

#include <string>
#include <sys/types.h>

class COctaveSession {
public:
  COctaveSession() = default;
  ~COctaveSession();
  COctaveSession(const COctaveSession &) = delete;
  COctaveSession &operator=(const COctaveSession &) = delete;

  // Starts the program (an absolute path, run without a shell) and waits
  // until it answers. False when it cannot be started or ends at once.
  bool Start(const std::string &program);
  bool Running() const { return m_Pid > 0; }

  // Evaluates the text; a failing command prints its error text and ends
  // the evaluation. output receives everything printed, up to limit bytes.
  // False when the session is gone or ends during the evaluation.
  bool Eval(const std::string &command, std::string &output, size_t limit);

  // Ends the child, waits for it and removes the session's helper folder.
  void Stop();

  // The line sent for one evaluation: the command as character codes, so no
  // text of it is ever parsed outside the evaluation.
  static std::string EvalLine(const std::string &command, const std::string &sentinel);

private:
  bool Exchange(const std::string &line, std::string &output, size_t limit);
  bool MakeHelpers();
  void RemoveHelpers();

  pid_t m_Pid = -1;
  int m_ToChild = -1;
  int m_FromChild = -1;
  std::string m_Sentinel;
  std::string m_HelperDir; // functions of the engine, first on Octave's path
};
