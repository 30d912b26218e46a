// Owner of one C standard-I/O stream. Names are plain file paths unless the
// caller asks for the naming convention explicitly: with eOpenStd the name
// "-" is standard input or output, with eOpenPipe a name that begins with
// "|" is a shell command with a pipe to or from it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qblib2/Types/QBString.h"

class CQBFile {
public:
  enum EOpenFlags : unsigned {
    eRead = 1,
    eWrite = 2,
    eAppend = 4,
    eOpenStd = 0x10,  // "-" is standard input (read) or standard output
    eOpenPipe = 0x20, // "|command" runs the command through the shell
  };
  enum EKind : int32_t { eKindFile = 0, eKindCommand = 1, eKindStd = 2 };

  CQBFile() = default;
  ~CQBFile();
  CQBFile(const CQBFile &) = delete;
  CQBFile &operator=(const CQBFile &) = delete;

  bool Open(const char *name, unsigned flags);
  bool Close();
  bool IsOpen() const { return m_File != nullptr; }

  size_t Read(void *buffer, size_t size, size_t count);
  size_t Read(TQBString<char> &buffer, size_t size, size_t count);
  bool IsEOF() const;
  // True when the stream's error indicator is set (a failed read or write).
  bool IsError() const;
  size_t Write(const void *buffer, size_t size, size_t count);
  bool Write(TPLCSTR<char> text);
  bool WriteLine(TPLCSTR<char> text);
  bool SeekBegin(long offset);
  bool SeekEnd(long offset);
  bool SeekCur(long offset);
  bool ReadLine(TQBString<char> &line, bool bRemoveEnd);
  TQBString<char> ReadAll();

  const TQBString<char> &GetName() const { return m_Name; }
  FILE *GetStream() const { return m_File; }
  int32_t GetKind() const { return m_Kind; }
  // Close result of the last stream: 0 on success; for a command its wait
  // status.
  int32_t GetCloseStatus() const { return m_CloseStatus; }

  // Writes the whole text; false when the name cannot be opened or any byte
  // is not written (a failing close included).
  static bool WriteFile(const char *name, TPLCSTR<char> text, unsigned extraFlags = 0);
  // Replaces text by the whole content; false (text unchanged) when the name
  // cannot be opened or reading fails.
  static bool ReadFile(const char *name, TQBString<char> &text, unsigned extraFlags = 0);
  static TQBString<char> ReadFileGet(const char *name, unsigned extraFlags = 0);

  // Opens, writes the bytes and closes. A regular file that could not be
  // written completely is removed, so no truncated file is left behind.
  static bool WriteBytes(const char *name, unsigned flags, const char *data, size_t size);

private:
  TQBString<char> m_Name;
  FILE *m_File = nullptr;
  int32_t m_Kind = eKindFile;
  int32_t m_CloseStatus = 0;
};
