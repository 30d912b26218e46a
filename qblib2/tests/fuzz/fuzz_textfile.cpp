// Arbitrary bytes through the text-file decoder: detection, every fixed
// encoding, and storing back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qblib2/Misc/TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TPLCSTR<char> bytes(reinterpret_cast<const char *>(data), size);
  for (int32_t enc = 0; enc <= 5; ++enc) {
    CQBTextFile f;
    f.m_Encoding = enc;
    f.LoadData(bytes);
    TQBString<char> stored = f.StoreData();
    // 8-bit text narrows to one byte a character.
    const bool unicode = f.m_Encoding == CQBTextFile::eUTF8 ||
                         f.m_Encoding == CQBTextFile::eUTF16LE ||
                         f.m_Encoding == CQBTextFile::eUTF16BE;
    if (!unicode && f.GetTextA().size() != f.GetText().size())
      abort();
    // What was stored loads back to the same text, unless the text holds a
    // carriage return (a CR before an LF pairs up with it on loading).
    if (f.GetText().find(L'\r') != std::wstring::npos)
      continue;
    CQBTextFile g;
    g.m_Encoding = f.m_Encoding;
    g.LoadData(stored);
    if (g.GetText() != f.GetText())
      abort();
  }
  return 0;
}
