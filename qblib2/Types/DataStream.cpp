#include "qblib2/Types/DataStream.h"

#include <cstdint>
#include <stdexcept>

#include "qblib2/Types/Charset.h"

namespace {
const char *const s_InvalidPos = "can't read from invalid stream position";

// A length that does not fit its 32-bit field would make the stream
// unreadable; refuse it instead of writing a wrong one.
void checkLength(size_t n, size_t limit) {
  if (n > limit)
    throw std::length_error("CDataStream: string too long for its length field");
}
} // namespace

DataStreamAccessException::~DataStreamAccessException() = default;

void CDataStream::AppendDynUInt32(uint32_t v) {
  unsigned char b[5];
  if (v <= 0xFD) {
    b[0] = static_cast<unsigned char>(v);
    AppendData(b, 1);
  } else if (v <= 0xFFFD) {
    b[0] = 0xFF;
    b[1] = static_cast<unsigned char>(v);
    b[2] = static_cast<unsigned char>(v >> 8);
    AppendData(b, 3);
  } else {
    b[0] = 0xFE;
    for (int i = 0; i < 4; ++i)
      b[1 + i] = static_cast<unsigned char>(v >> (8 * i));
    AppendData(b, 5);
  }
}

void CDataStream::AppendUEB128Unsigned(uint64_t v) {
  unsigned char b[10];
  size_t n = 0;
  do {
    unsigned char group = v & 0x7F;
    v >>= 7;
    b[n++] = v ? static_cast<unsigned char>(group | 0x80) : group;
  } while (v);
  AppendData(b, n);
}

void CDataStream::AppendUEB128Signed(int64_t v) {
  unsigned char b[10];
  size_t n = 0;
  for (;;) {
    unsigned char group = static_cast<unsigned char>(v & 0x7F);
    v >>= 7; // arithmetic shift: the sign stays
    if ((v == 0 && !(group & 0x40)) || (v == -1 && (group & 0x40))) {
      b[n++] = group;
      break;
    }
    b[n++] = static_cast<unsigned char>(group | 0x80);
  }
  AppendData(b, n);
}

void CDataStream::AppendStringA(TPLCSTR<char> s) {
  checkLength(s.size(), UINT32_MAX);
  AppendDynUInt32(static_cast<uint32_t>(s.size()));
  AppendData(s.c_str(), s.size());
}

void CDataStream::AppendStringW(TPLCSTR<wchar_t> s) {
  TQBString<char> utf8 = UnicodeToUTF8(s);
  checkLength(utf8.size(), INT32_MAX);
  AppendDynUInt32(static_cast<uint32_t>(utf8.size()));
  AppendData(utf8.data(), utf8.size());
}

void CDataStream::AppendZStringA(TPLCSTR<char> s) {
  AppendData(s.c_str(), s.size());
  AppendByte(0);
}

size_t CDataStream::AppendStringNoLengthA(TPLCSTR<char> s) {
  AppendData(s.c_str(), s.size());
  return s.size();
}

size_t CDataStream::AppendStringNoLengthW(TPLCSTR<wchar_t> s) {
  TQBString<char> utf8 = UnicodeToUTF8(s);
  AppendData(utf8.data(), utf8.size());
  return utf8.size();
}

CDataStreamParse::CDataStreamParse(const void *data, size_t count) {
  if (!data || !count)
    return;
  m_Begin = m_Pos = static_cast<const unsigned char *>(data);
  m_End = m_Begin + count;
}

CDataStreamParse::CDataStreamParse(const CQBVector<unsigned char> &data) {
  if (data.empty())
    return;
  m_Begin = m_Pos = data.data();
  m_End = m_Begin + data.size();
}

void CDataStreamParse::ThrowPosition() { throw DataStreamAccessException(s_InvalidPos); }

uint32_t CDataStreamParse::GetDynUInt32() {
  unsigned char marker = GetScalar<unsigned char>();
  if (marker == 0xFF) {
    const unsigned char *p = GetDataPtr(2);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
  }
  if (marker == 0xFE) {
    const unsigned char *p = GetDataPtr(4);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  }
  return marker;
}

uint64_t CDataStreamParse::ReadLEB128(bool bSigned) {
  uint64_t value = 0;
  unsigned shift = 0;
  unsigned char byte;
  do {
    if (m_Pos == m_End)
      ThrowPosition();
    byte = *m_Pos++;
    // Groups past bit 63 carry nothing a 64-bit value can hold: drop them
    // rather than shift them into (or beyond) the value.
    if (shift < 64)
      value |= uint64_t(byte & 0x7F) << shift;
    shift += 7;
  } while (byte & 0x80);
  if (bSigned && shift < 64 && (byte & 0x40))
    value |= ~uint64_t(0) << shift;
  return value;
}

TQBString<char> CDataStreamParse::GetStringA() { return GetStringNoLengthA(GetDynUInt32()); }

TQBString<wchar_t> CDataStreamParse::GetStringW() { return GetStringNoLengthW(GetDynUInt32()); }

TQBString<char> CDataStreamParse::GetZStringA() {
  const unsigned char *zero =
      m_Pos ? static_cast<const unsigned char *>(memchr(m_Pos, 0, GetRemaining())) : nullptr;
  if (!zero)
    throw DataStreamAccessException();
  TQBString<char> s(reinterpret_cast<const char *>(m_Pos), size_t(zero - m_Pos));
  m_Pos = zero + 1;
  return s;
}

TQBString<char> CDataStreamParse::GetStringNoLengthA(size_t n) {
  const unsigned char *p = GetDataPtr(n);
  if (!n)
    return TQBString<char>();
  return TQBString<char>(reinterpret_cast<const char *>(p), n);
}

TQBString<wchar_t> CDataStreamParse::GetStringNoLengthW(size_t n) {
  const unsigned char *p = GetDataPtr(n);
  if (!n)
    return TQBString<wchar_t>();
  return UTF8ToUnicode(TPLCSTR<char>(reinterpret_cast<const char *>(p), n), L'?');
}

CDataStreamParse CDataStreamParse::GetStream(size_t n) {
  const unsigned char *p = GetDataPtr(n);
  if (!n)
    return CDataStreamParse();
  return CDataStreamParse(p, p + n, 0);
}

void CDataStreamParse::AppendTo(CDataStream &out) {
  size_t n = GetRemaining();
  out.AppendData(m_Pos, n);
  m_Pos += n;
}

void CDataStreamParse::AppendTo(CDataStream &out, size_t n) {
  if (n > GetRemaining())
    throw DataStreamAccessException();
  out.AppendData(m_Pos, n);
  m_Pos += n;
}
