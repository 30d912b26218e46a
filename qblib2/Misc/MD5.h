// MD5 message digest (RFC 1321): a C-style core and the digest value class,
// plus the hex dump used for diagnostic output of raw bytes.
#pragma once

#include <cstdint>

#include "qblib2/Types/QBString.h"

class CDataStream;
class CDataStreamParse;

typedef unsigned char md5_byte_t;
typedef uint32_t md5_word_t;

struct md5_state_s {
  md5_word_t count[2]; // message length in bits, low word first
  md5_word_t abcd[4];  // chaining words A, B, C, D
  md5_byte_t buf[64];  // bytes not yet processed
};
typedef md5_state_s md5_state_t;

void md5_init(md5_state_t *pms);
void md5_append(md5_state_t *pms, const md5_byte_t *data, int nbytes);
void md5_finish(md5_state_t *pms, md5_byte_t digest[16]);
// The block transform: one 64-byte block into the chaining words.
void md5_process(md5_state_t *pms, const md5_byte_t *data);

class CMD5Digest {
public:
  CMD5Digest() = default;

  // With bFresh the ordinary MD5 of the bytes; otherwise the digest held is
  // taken as the starting chaining value (bit count 0).
  CMD5Digest &generate(const void *data, int nbytes, bool bFresh = true);
  bool match(const void *data, int nbytes) const;
  TQBString<char> toStr(bool bLower = true) const;
  bool setData(const unsigned char *data);
  bool setData(TPLCSTR<char> hex);

  const unsigned char *getData() const { return m_Data; }
  bool operator==(const CMD5Digest &o) const;
  bool operator!=(const CMD5Digest &o) const { return !(*this == o); }

private:
  unsigned char m_Data[16] = {0};
};

void QBSerialize(CDataStream &out, const CMD5Digest &digest);
void QBSerialize(CDataStreamParse &in, CMD5Digest &digest);

// Classic hex dump, 16 bytes a line with a character column.
TQBString<char> FormatHexDump(const void *data, size_t count, long firstOffset = 0);
