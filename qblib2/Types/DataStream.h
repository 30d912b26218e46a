// Binary byte stream: a growable little-endian buffer with compact numbers,
// LEB128 integers and strings, and a bounds-checked reader over any range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <type_traits>
#include <vector>

#include "qblib2/Types/QBString.h"

#ifndef QBLIB2_CQBVECTOR_DEFINED
#define QBLIB2_CQBVECTOR_DEFINED
// The library's growable array.
template <class T> using CQBVector = std::vector<T>;
#endif

// The message is a member of the exception, so the pointer that what() returns lasts no longer
// than the exception object itself.
class DataStreamAccessException : public std::exception {
public:
  DataStreamAccessException() : m_Message("DataStreamAccessException") {}
  // A view with a null pointer gives an empty message; only a valid one is passed to the string
  // constructor.
  explicit DataStreamAccessException(TPLCSTR<char> msg)
      : m_Message(msg.isValid() ? TQBString<char>(msg) : TQBString<char>()) {}
  ~DataStreamAccessException() override;
  const char *what() const noexcept override { return m_Message.c_str(); }

private:
  TQBString<char> m_Message;
};

class CDataStreamParse;

// Owning write side of the format. A reader made from it points into m_Data, so finish reading
// before appending again: growth of the vector can move the bytes.
class CDataStream {
public:
  CDataStream() = default;

  void AppendData(const void *data, size_t count) {
    // Returning here lets a null data pointer come with a count of 0.
    if (count == 0)
      return;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    // The source must not lie in this stream's own buffer, because vector::insert does not accept
    // a range of the vector it grows.
    m_Data.insert(m_Data.end(), p, p + count);
  }
  void AppendByte(unsigned char b) { m_Data.push_back(b); }
  void AppendDynUInt32(uint32_t v);
  void AppendUEB128Unsigned(uint64_t v);
  void AppendUEB128Signed(int64_t v);
  void AppendStringA(TPLCSTR<char> s);
  void AppendStringW(TPLCSTR<wchar_t> s);
  void AppendZStringA(TPLCSTR<char> s);
  size_t AppendStringNoLengthA(TPLCSTR<char> s);
  size_t AppendStringNoLengthW(TPLCSTR<wchar_t> s);

  const CQBVector<unsigned char> &GetData() const { return m_Data; }
  size_t size() const { return m_Data.size(); }
  const unsigned char *data() const { return m_Data.data(); }
  uint32_t GetTag() const { return m_Tag; }
  void SetTag(uint32_t tag) { m_Tag = tag; }

  operator CDataStreamParse() const;

private:
  CQBVector<unsigned char> m_Data;
  // Kept beside the bytes, not among them; the conversion to CDataStreamParse passes it to the
  // reader.
  uint32_t m_Tag = 0;
};

// Non-owning cursor with m_Begin <= m_Pos <= m_End. The inline reads check the count before moving
// m_Pos, so a read that throws leaves the position as it was: with 3 bytes left, GetScalar of a
// 4-byte type throws and the 3 bytes can still be read.
class CDataStreamParse {
public:
  CDataStreamParse() = default;
  CDataStreamParse(const void *data, size_t count);
  explicit CDataStreamParse(const CQBVector<unsigned char> &data);
  CDataStreamParse(const unsigned char *begin, const unsigned char *end, uint32_t tag)
      : m_Begin(begin), m_End(end), m_Pos(begin), m_Tag(tag) {}

  size_t GetRemaining() const { return size_t(m_End - m_Pos); }
  bool IsEnd() const { return m_Pos == m_End; }
  const unsigned char *GetPos() const { return m_Pos; }
  uint32_t GetTag() const { return m_Tag; }

  void GetData(void *dest, size_t n) {
    CheckRemaining(n);
    // memcpy must not get a null pointer even for zero bytes, and a default-made reader has a null
    // m_Pos.
    if (n)
      memcpy(dest, m_Pos, n);
    m_Pos += n;
  }
  // Gives a pointer into the underlying buffer without copying, so it is usable only while that
  // buffer stays in place.
  const unsigned char *GetDataPtr(size_t n) {
    CheckRemaining(n);
    const unsigned char *p = m_Pos;
    m_Pos += n;
    return p;
  }
  template <class T> T GetScalar() {
    static_assert(std::is_trivially_copyable<T>::value, "scalar type");
    // Copying into a local lets the value start at any address, aligned or not.
    T v;
    GetData(&v, sizeof(T));
    return v;
  }
  uint32_t GetDynUInt32();

  template <class T> T GetUEB128Unsigned() {
    static_assert(std::is_integral<T>::value, "integer type");
    // The cast keeps the low bits without a range check: 300 read as uint8_t gives 44.
    return static_cast<T>(ReadLEB128(false));
  }
  template <class T> T GetUEB128Signed() {
    static_assert(std::is_integral<T>::value, "integer type");
    return static_cast<T>(ReadLEB128(true));
  }

  TQBString<char> GetStringA();
  TQBString<wchar_t> GetStringW();
  TQBString<char> GetZStringA();
  TQBString<char> GetStringNoLengthA(size_t n);
  TQBString<wchar_t> GetStringNoLengthW(size_t n);
  CDataStreamParse GetStream(size_t n);
  void AppendTo(CDataStream &out);
  void AppendTo(CDataStream &out, size_t n);

private:
  void CheckRemaining(size_t n) const {
    // Comparing with the count left avoids forming m_Pos + n, which a huge n would carry past the
    // buffer.
    if (n > GetRemaining())
      ThrowPosition();
  }
  [[noreturn]] static void ThrowPosition();
  uint64_t ReadLEB128(bool bSigned);

  const unsigned char *m_Begin = nullptr;
  const unsigned char *m_End = nullptr;
  const unsigned char *m_Pos = nullptr;
  uint32_t m_Tag = 0;
};

inline CDataStream::operator CDataStreamParse() const {
  if (m_Data.empty())
    return CDataStreamParse(nullptr, nullptr, m_Tag);
  return CDataStreamParse(m_Data.data(), m_Data.data() + m_Data.size(), m_Tag);
}
