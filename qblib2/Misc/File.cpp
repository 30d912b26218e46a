#include "qblib2/Misc/File.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writing to a command that has stopped reading raises SIGPIPE, which would
// end the whole process. Held back, the write fails with EPIPE instead and
// is reported like any other lost write.
class CHoldSigPipe {
public:
  CHoldSigPipe() {
    sigemptyset(&m_Pipe);
    sigaddset(&m_Pipe, SIGPIPE);
    sigset_t pending;
    m_WasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &m_Pipe, &m_Old);
  }
  ~CHoldSigPipe() {
    if (!m_WasPending) {
      struct timespec zero = {0, 0};
      while (sigtimedwait(&m_Pipe, nullptr, &zero) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &m_Old, nullptr);
  }
  CHoldSigPipe(const CHoldSigPipe &) = delete;
  CHoldSigPipe &operator=(const CHoldSigPipe &) = delete;

private:
  sigset_t m_Pipe;
  sigset_t m_Old;
  bool m_WasPending = false;
};

void modeText(unsigned flags, char mode[4]) {
  int n = 0;
  if (flags & CQBFile::eRead)
    mode[n++] = 'r';
  if (flags & CQBFile::eWrite)
    mode[n++] = 'w';
  if (flags & CQBFile::eAppend)
    mode[n++] = 'a';
  mode[n] = 0;
}

int32_t kindOf(const char *name, unsigned flags) {
  if ((flags & CQBFile::eOpenPipe) && name[0] == '|')
    return CQBFile::eKindCommand;
  if ((flags & CQBFile::eOpenStd) && name[0] == '-' && name[1] == 0)
    return CQBFile::eKindStd;
  return CQBFile::eKindFile;
}

} // namespace

CQBFile::~CQBFile() { Close(); }

bool CQBFile::Open(const char *name, unsigned flags) {
  if (m_File)
    Close();
  if (!name)
    return false;
  m_Kind = kindOf(name, flags);
  char mode[4];
  modeText(flags, mode);
  FILE *f = nullptr;
  switch (m_Kind) {
  case eKindCommand:
    fflush(nullptr); // the child must not repeat our buffered output
    f = popen(name + 1, mode);
    break;
  case eKindStd:
    f = (flags & eRead) ? stdin : stdout;
    break;
  default:
    f = fopen(name, mode);
    break;
  }
  if (!f)
    return false;
  m_File = f;
  m_Name = name;
  return true;
}

bool CQBFile::Close() {
  if (!m_File)
    return false;
  int result = 0;
  switch (m_Kind) {
  case eKindCommand:
    result = pclose(m_File);
    break;
  case eKindStd:
    // The stream stays open; a failed flush of standard output is still a
    // lost write.
    if (m_File == stdout && fflush(stdout) != 0)
      result = EOF;
    break;
  default:
    result = fclose(m_File);
    break;
  }
  m_CloseStatus = result;
  m_File = nullptr;
  m_Name.clear();
  m_Kind = eKindFile;
  return result == 0;
}

size_t CQBFile::Read(void *buffer, size_t size, size_t count) {
  if (!m_File)
    return 0;
  return fread(buffer, size, count, m_File);
}

size_t CQBFile::Read(TQBString<char> &buffer, size_t size, size_t count) {
  if (size == 0)
    return count;
  if (!m_File || count > std::numeric_limits<size_t>::max() / size) {
    buffer.clear();
    return 0;
  }
  buffer.assign(size * count, '\0');
  size_t got = fread(&buffer[0], size, count, m_File);
  buffer.resize(size * got);
  return got;
}

bool CQBFile::IsEOF() const { return m_File && feof(m_File); }

bool CQBFile::IsError() const { return m_File && ferror(m_File); }

size_t CQBFile::Write(const void *buffer, size_t size, size_t count) {
  if (!m_File)
    return 0;
  return fwrite(buffer, size, count, m_File);
}

bool CQBFile::Write(TPLCSTR<char> text) {
  if (text.empty())
    return true;
  return Write(text.c_str(), 1, text.size()) == text.size();
}

bool CQBFile::WriteLine(TPLCSTR<char> text) {
  bool ok = Write(text);
  return Write(TPLCSTR<char>("\r\n", 2)) && ok;
}

bool CQBFile::SeekBegin(long offset) { return m_File && fseek(m_File, offset, SEEK_SET) == 0; }

bool CQBFile::SeekEnd(long offset) { return m_File && fseek(m_File, offset, SEEK_END) == 0; }

bool CQBFile::SeekCur(long offset) {
  if (offset == 0)
    return true;
  if (!m_File)
    return false;
  if (m_Kind == eKindFile || offset < 0)
    return fseek(m_File, offset, SEEK_CUR) == 0;
  // Pipes and standard streams cannot seek: read and discard instead.
  char buf[1024];
  while (offset > 0) {
    size_t piece = offset > 1024 ? 1024 : size_t(offset);
    if (fread(buf, 1, piece, m_File) != piece)
      return false;
    offset -= long(piece);
  }
  return true;
}

bool CQBFile::ReadLine(TQBString<char> &line, bool bRemoveEnd) {
  line.clear();
  if (!m_File)
    return false;
  // Byte by byte rather than fgets, so a zero byte inside a line survives.
  bool any = false;
  flockfile(m_File);
  int c;
  while ((c = getc_unlocked(m_File)) != EOF) {
    any = true;
    line += static_cast<char>(c);
    if (c == '\n')
      break;
  }
  bool failed = ferror(m_File) != 0;
  funlockfile(m_File);
  if (!any || failed)
    return false;
  if (bRemoveEnd) {
    if (!line.empty() && line.back() == '\n')
      line.pop_back();
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
  }
  return true;
}

TQBString<char> CQBFile::ReadAll() {
  TQBString<char> all;
  if (!m_File)
    return all;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), m_File)) > 0)
    all.append(buf, n);
  return all;
}

bool CQBFile::WriteBytes(const char *name, unsigned flags, const char *data, size_t size) {
  CHoldSigPipe hold; // declared first: it outlives the close of a command
  CQBFile f;
  if (!f.Open(name, flags | eWrite))
    return false;
  bool regular = false;
  if (f.GetKind() == eKindFile) {
    struct stat st;
    regular = fstat(fileno(f.GetStream()), &st) == 0 && S_ISREG(st.st_mode);
  }
  bool ok = size == 0 || f.Write(data, 1, size) == size;
  if (ok && f.GetKind() == eKindFile)
    ok = fflush(f.GetStream()) == 0;
  ok = f.Close() && ok;
  if (!ok && regular)
    unlink(name);
  return ok;
}

bool CQBFile::WriteFile(const char *name, TPLCSTR<char> text, unsigned extraFlags) {
  return WriteBytes(name, (extraFlags & (eOpenStd | eOpenPipe)) | eWrite, text.c_str(),
                    text.size());
}

bool CQBFile::ReadFile(const char *name, TQBString<char> &text, unsigned extraFlags) {
  CQBFile f;
  if (!f.Open(name, (extraFlags & (eOpenStd | eOpenPipe)) | eRead))
    return false;
  TQBString<char> all = f.ReadAll();
  if (f.IsError())
    return false;
  f.Close();
  text.swap(all);
  return true;
}

TQBString<char> CQBFile::ReadFileGet(const char *name, unsigned extraFlags) {
  TQBString<char> text;
  ReadFile(name, text, extraFlags);
  return text;
}
