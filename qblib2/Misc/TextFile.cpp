#include "qblib2/Misc/TextFile.h"

#include "qblib2/Types/Charset.h"
#include "qblib2/Misc/File.h"

namespace {

const unsigned kNameFlags = CQBFile::eOpenStd | CQBFile::eOpenPipe;

// UTF-16 units to characters. Valid surrogate pairs become the one
// character they stand for (so the text converts to proper UTF-8 later);
// unpaired surrogates stay as they are, so storing gives the same units.
TQBString<wchar_t> decodeUTF16(const unsigned char *p, size_t n, bool bigEndian) {
  TQBString<wchar_t> out;
  size_t units = n / 2; // a last odd byte carries no character
  out.reserve(units);
  auto unit = [&](size_t i) -> uint32_t {
    const unsigned char *q = p + 2 * i;
    return bigEndian ? (uint32_t(q[0]) << 8) | q[1] : (uint32_t(q[1]) << 8) | q[0];
  };
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      uint32_t lo = unit(i + 1);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    out += static_cast<wchar_t>(u);
  }
  return out;
}

void appendUnit(TQBString<char> &out, uint32_t u, bool bigEndian) {
  char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
  if (bigEndian) {
    out += hi;
    out += lo;
  } else {
    out += lo;
    out += hi;
  }
}

TQBString<char> encodeUTF16(const TQBString<wchar_t> &text, bool bigEndian) {
  TQBString<char> out;
  out.reserve(text.size() * 2);
  for (wchar_t wc : text) {
    uint32_t c = static_cast<uint32_t>(wc);
    if (c <= 0xFFFF) {
      appendUnit(out, c, bigEndian);
    } else if (c <= 0x10FFFF) {
      c -= 0x10000;
      appendUnit(out, 0xD800 + (c >> 10), bigEndian);
      appendUnit(out, 0xDC00 + (c & 0x3FF), bigEndian);
    } else {
      appendUnit(out, '?', bigEndian); // no UTF-16 form exists
    }
  }
  return out;
}

// UTF-8 input that encodes each half of a surrogate pair on its own arrives
// as two characters; joined, its UTF-8 form is valid.
TQBString<wchar_t> joinSurrogates(TPLCSTR<wchar_t> text) {
  TQBString<wchar_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t c = static_cast<uint32_t>(text[i]);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      const uint32_t d = static_cast<uint32_t>(text[i + 1]);
      if (d >= 0xDC00 && d < 0xE000) {
        out += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

TQBString<char> narrowName(const wchar_t *name) { return UnicodeToUTF8(TPLCSTR<wchar_t>(name)); }

} // namespace

TQBString<char> NarrowText(TPLCSTR<wchar_t> text, int32_t encoding) {
  switch (encoding) {
  case CQBTextFile::eUTF8:
  case CQBTextFile::eUTF16LE:
  case CQBTextFile::eUTF16BE:
    return UnicodeToUTF8(joinSurrogates(text));
  default:
    return UnicodeToAscii(text, '?');
  }
}

TQBString<char> CQBTextFile::GetTextA() const { return NarrowText(m_Text, m_Encoding); }

void CQBTextFile::SetText(TPLCSTR<char> text) {
  m_Text = AsciiToUnicode(text);
  if (m_Encoding == eUnknown)
    m_Encoding = e8Bit;
}

void CQBTextFile::SetText(TPLCSTR<wchar_t> text) {
  m_Text = TQBString<wchar_t>(text);
  if (m_Encoding == eUnknown)
    m_Encoding = eUTF16LE;
}

void CQBTextFile::LoadData(TPLCSTR<char> bytes) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.c_str_safe());
  size_t n = bytes.size();
  if (m_Encoding == eUnknown) {
    m_bBOM = false;
    if (n < 2) {
      m_Encoding = e8Bit;
    } else if (p[0] == 0xFF && p[1] == 0xFE) {
      m_Encoding = eUTF16LE;
      m_bBOM = true;
    } else if (p[0] == 0xFE && p[1] == 0xFF) {
      m_Encoding = eUTF16BE;
      m_bBOM = true;
    } else if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
      m_Encoding = eUTF8;
      m_bBOM = true;
    } else if (p[0] != 0 && p[1] == 0) {
      m_Encoding = eUTF16LE;
    } else if (p[0] == 0 && p[1] != 0) {
      m_Encoding = eUTF16BE;
    } else {
      m_Encoding = e8Bit;
    }
  }
  TQBString<wchar_t> text;
  switch (m_Encoding) {
  case eUTF8:
    text = UTF8ToUnicode(TPLCSTR<char>(reinterpret_cast<const char *>(p), n), L'?');
    break;
  case eUTF16LE:
    text = decodeUTF16(p, n, false);
    break;
  case eUTF16BE:
    text = decodeUTF16(p, n, true);
    break;
  default:
    text = AsciiToUnicode(TPLCSTR<char>(reinterpret_cast<const char *>(p), n));
    break;
  }
  size_t start = (!text.empty() && text[0] == 0xFEFF) ? 1 : 0;
  // CR LF to LF in one pass, in place: a large file is held wide once.
  size_t out = 0;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
      continue;
    text[out++] = text[i];
  }
  text.resize(out);
  m_Text = std::move(text);
}

TQBString<char> CQBTextFile::StoreData() const {
  TQBString<wchar_t> text;
  text.reserve(m_Text.size() + m_Text.size() / 16);
  for (size_t i = 0; i < m_Text.size(); ++i) {
    if (m_Text[i] == L'\n' && (i == 0 || m_Text[i - 1] != L'\r'))
      text += L'\r';
    text += m_Text[i];
  }
  TQBString<char> out;
  switch (m_Encoding) {
  case eUTF8:
    if (m_bBOM)
      out = "\xEF\xBB\xBF";
    out += UnicodeToUTF8(text);
    break;
  case eUTF16LE:
    if (m_bBOM)
      out = "\xFF\xFE";
    out += encodeUTF16(text, false);
    break;
  case eUTF16BE:
    if (m_bBOM)
      out = "\xFE\xFF";
    out += encodeUTF16(text, true);
    break;
  default:
    out = UnicodeToAscii(text, '?');
    break;
  }
  return out;
}

bool CQBTextFile::Load(const char *name, unsigned extraFlags) {
  CQBFile f;
  if (!f.Open(name, CQBFile::eRead | (extraFlags & kNameFlags)))
    return false;
  TQBString<char> bytes = f.ReadAll();
  if (f.IsError())
    return false; // a partial read is not the file's content
  LoadData(bytes);
  f.Close();
  m_CloseStatus = f.GetCloseStatus();
  return true;
}

bool CQBTextFile::Load(const wchar_t *name, unsigned extraFlags) {
  if (!name)
    return false;
  return Load(narrowName(name).c_str(), extraFlags);
}

bool CQBTextFile::Store(const char *name, unsigned extraFlags) const {
  TQBString<char> bytes = StoreData();
  return CQBFile::WriteBytes(name, CQBFile::eWrite | (extraFlags & kNameFlags), bytes.data(),
                             bytes.size());
}

bool CQBTextFile::Store(const wchar_t *name, unsigned extraFlags) const {
  if (!name)
    return false;
  return Store(narrowName(name).c_str(), extraFlags);
}
