// A whole text file in memory as wide text: encoding detection, byte-order
// mark, CR LF on disk and LF in memory.
#pragma once

#include <cstdint>

#include "qblib2/Types/QBString.h"

// The one rule for narrow text from a text file: text decoded from Unicode
// (UTF-8 with a mark, UTF-16) becomes UTF-8, with surrogate pairs joined, so
// non-ASCII text stays intact; 8-bit text (also UTF-8 without a mark) keeps
// its bytes, characters above 255 becoming "?".
TQBString<char> NarrowText(TPLCSTR<wchar_t> text, int32_t encoding);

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

  // The text narrow, as NarrowText gives it for the file's encoding.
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
