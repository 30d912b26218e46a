// Texts made once each and kept to the end (a record per expression),
// laid one after another in large chunks: a text costs no allocation of
// its own, and it stays where it was made while the arena lives.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

class CTextArena {
public:
  // Room for a text of at most size bytes at the end of the last chunk
  // (a fresh one when it has too little), valid until the next call.
  char *room(size_t size);
  // The first size bytes of the last room, kept as a text.
  std::string_view keep(size_t size);
  // The bytes of the last room up to end, kept as a text: for a text
  // written in place whose size is known only at its end.
  std::string_view keepTo(const char *end) { return keep(size_t(end - m_At)); }
  // A copy of text, kept.
  std::string_view append(std::string_view text);
  // The bytes the kept texts take.
  size_t size() const { return m_Kept; }

private:
  std::vector<std::unique_ptr<char[]>> m_Chunks;
  char *m_At = nullptr;
  char *m_End = nullptr;
  size_t m_Kept = 0;
};
