// Arbitrary bytes through the variant binary reader and the element
// skipper; whatever reads back must write and read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qblib2/Types/QBAnyVarBinary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  {
    CDataStreamParse in(data, size);
    CQBAnyVar v;
    try {
      QBSerialize(in, v);
    } catch (const DataStreamAccessException &) {
      return 0;
    }
    CDataStream once;
    QBSerialize(once, v);
    CDataStreamParse again = once;
    CQBAnyVar w;
    QBSerialize(again, w); // must not throw: our own output
    if (!again.IsEnd())
      abort();
    CDataStream twice;
    QBSerialize(twice, w);
    if (once.size() != twice.size() || memcmp(once.data(), twice.data(), once.size()) != 0)
      abort();
  }
  if (size) {
    CDataStreamParse in(data + 1, size - 1);
    try {
      QBSerializeUnknown(data[0], in);
    } catch (const DataStreamAccessException &) {
    }
  }
  return 0;
}
