// A whole text file in memory as wide text: encoding detection, byte-order
// mark, CR LF on disk and LF in memory.
#pragma once

#include <cstdint>

#include "qblib2/Types/QBString.h"

class CQBTextFile {
public:
  enum EEncoding : int32_t {
    eUnknown = 0,
    e8Bit = 1,
    eUTF8 = 2,
    eUTF16LE = 3,
    eUTF16BE = 4,
  };

  CQBTextFile() = default;

  // The text narrow: UTF-8 when it was decoded from (or is to be stored as)
  // UTF-8, else one byte a character with "?" for characters above 255.
  TQBString<char> GetTextA() const;
  TQBString<wchar_t> GetTextW() const { return m_Text; }
  const TQBString<wchar_t> &GetText() const { return m_Text; }
  void SetText(TPLCSTR<char> text);
  void SetText(TPLCSTR<wchar_t> text);

  // extraFlags are CQBFile::eOpenStd / eOpenPipe; without them the name is a
  // plain file path.
  bool Load(const char *name, unsigned extraFlags = 0);
  bool Load(const wchar_t *name, unsigned extraFlags = 0);
  void LoadData(TPLCSTR<char> bytes);
  TQBString<char> StoreData() const;
  bool Store(const char *name, unsigned extraFlags = 0) const;
  bool Store(const wchar_t *name, unsigned extraFlags = 0) const;

  int32_t GetCloseStatus() const { return m_CloseStatus; }

  int32_t m_Encoding = eUnknown;
  bool m_bBOM = true;

private:
  TQBString<wchar_t> m_Text;
  int32_t m_CloseStatus = 0;
};
