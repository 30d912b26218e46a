#include "qblib2/Types/QBAnyVarBinary.h"

#include <cstdint>
#include <cstring>

namespace {

enum : unsigned char {
  kUndef = 0x00,
  kStringA = 0x01,
  kStringW = 0x02,
  kInteger = 0x03,
  kFloat = 0x04,
  kPtr = 0x05,
  kBool = 0x06,
  kEnd = 0x80,
  kHash = 0x81,
  kVector = 0x82,
};

[[noreturn]] void throwPosition() {
  throw DataStreamAccessException(TPLCSTR<char>("can't read from invalid stream position"));
}

// A payload or skip length read from the stream must lie inside it.
size_t checkedLength(CDataStreamParse &in) {
  uint64_t length = in.GetUEB128Unsigned<uint64_t>();
  if (length > in.GetRemaining())
    throwPosition();
  return size_t(length);
}

void checkDepth(int depth) {
  if (depth > kQBSerializeMaxDepth)
    throw DataStreamAccessException(TPLCSTR<char>("nesting too deep"));
}

void writeScalar(CDataStream &out, const CQBAnyVar &value) {
  CDataStream payload;
  unsigned char type = kUndef;
  switch (value.getType()) {
  case CQBAnyVar::eStringA:
    type = kStringA;
    payload.AppendStringNoLengthA(value.getStringA());
    break;
  case CQBAnyVar::eStringW:
    type = kStringW;
    payload.AppendStringNoLengthW(value.getStringW());
    break;
  case CQBAnyVar::eInt32:
    type = kInteger;
    payload.AppendUEB128Signed(value.getInt32());
    break;
  case CQBAnyVar::eInt64:
    type = kInteger;
    payload.AppendUEB128Signed(value.getInt64());
    break;
  case CQBAnyVar::eFloat: {
    type = kFloat;
    double d = value.getFloat();
    unsigned char b[8];
    memcpy(b, &d, 8); // the host is little-endian, as the format
    payload.AppendData(b, 8);
    break;
  }
  case CQBAnyVar::ePtr:
    type = kPtr;
    payload.AppendUEB128Unsigned(reinterpret_cast<uintptr_t>(value.getPtr()));
    break;
  case CQBAnyVar::eBool:
    type = kBool;
    payload.AppendByte(value.getBool() ? 1 : 0);
    break;
  default:
    break;
  }
  out.AppendByte(type);
  out.AppendUEB128Unsigned(payload.size());
  out.AppendData(payload.data(), payload.size());
}

// Reads the rest of an element whose type byte was already read; depth counts
// the containers around it.
void QBSerialize(unsigned char type, CDataStreamParse &in, CQBAnyVar &value, int depth);

void readWhole(CDataStreamParse &in, CQBAnyVar &value, int depth) {
  unsigned char type = in.GetScalar<unsigned char>();
  QBSerialize(type, in, value, depth);
}

void readScalar(unsigned char type, CDataStreamParse &in, CQBAnyVar &value) {
  CDataStreamParse payload = in.GetStream(checkedLength(in));
  switch (type) {
  case kUndef:
    value.RemoveRef();
    break;
  case kStringA:
    value.setString(payload.GetStringNoLengthA(payload.GetRemaining()));
    break;
  case kStringW:
    value.setString(payload.GetStringNoLengthW(payload.GetRemaining()));
    break;
  case kInteger:
    value.setInt64(static_cast<long>(payload.GetUEB128Signed<int64_t>()));
    break;
  case kFloat: {
    unsigned char b[8];
    payload.GetData(b, 8);
    double d;
    memcpy(&d, b, 8);
    value.setFloat(d);
    break;
  }
  case kPtr:
    value.setPtr(
        reinterpret_cast<void *>(static_cast<uintptr_t>(payload.GetUEB128Unsigned<uint64_t>())));
    break;
  case kBool:
    value.setBool(payload.GetScalar<unsigned char>() != 0);
    break;
  default:
    return; // not assigned: the payload is skipped
  }
  if (!payload.IsEnd())
    throw DataStreamAccessException();
}

void QBSerialize(unsigned char type, CDataStreamParse &in, CQBAnyVar &value, int depth) {
  if (type < kEnd) {
    readScalar(type, in, value);
    return;
  }
  if (type == kEnd)
    return; // an end byte where an element should start: nothing to read
  if (type != kHash && type != kVector) {
    QBSerializeUnknown(type, in);
    return;
  }
  checkDepth(depth + 1);
  if (type == kHash) {
    value.setHash();
    for (;;) {
      unsigned char t = in.GetScalar<unsigned char>();
      if (t == kEnd)
        break;
      CQBAnyVar key;
      QBSerialize(t, in, key, depth + 1);
      if (key.getType() != CQBAnyVar::eStringA && key.getType() != CQBAnyVar::eStringW)
        throw DataStreamAccessException();
      readWhole(in, value(key), depth + 1);
    }
    return;
  }
  value.setEmtpyVector(0);
  for (size_t i = 0;; ++i) {
    unsigned char t = in.GetScalar<unsigned char>();
    if (t == kEnd)
      break;
    QBSerialize(t, in, value[i], depth + 1);
  }
}

} // namespace

void QBSerialize(CDataStream &out, const CQBAnyVar &value) {
  switch (value.getType()) {
  case CQBAnyVar::eVector: {
    out.AppendByte(kVector);
    const CQBAnyVar &v = value;
    for (size_t i = 0, n = v.getCount(); i < n; ++i)
      QBSerialize(out, v[i]);
    out.AppendByte(kEnd);
    return;
  }
  case CQBAnyVar::eHash: {
    out.AppendByte(kHash);
    CQBAnyVar item;
    for (CQBAnyVar key = value.getFirstKey(&item); key.getType() != CQBAnyVar::eUndef;
         key = value.getNextKey(key, &item)) {
      QBSerialize(out, key);
      QBSerialize(out, item);
    }
    out.AppendByte(kEnd);
    return;
  }
  default:
    writeScalar(out, value);
    return;
  }
}

void QBSerialize(CDataStreamParse &in, CQBAnyVar &value) { readWhole(in, value, 0); }

void QBSerializeUnknown(unsigned char type, CDataStreamParse &in) {
  // Iterative, so hostile nesting cannot exhaust the stack; the depth bound
  // is the readers' one all the same.
  int depth = 0;
  for (;;) {
    if (type < kEnd) {
      in.GetDataPtr(checkedLength(in));
    } else if (type == kEnd && depth > 0) {
      --depth;
    } else {
      // A container start; so is the first type byte from 0x80 up, 0x80
      // itself included: its elements are skipped up to the next end byte.
      checkDepth(++depth);
    }
    if (depth == 0)
      return;
    type = in.GetScalar<unsigned char>();
  }
}
