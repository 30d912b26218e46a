#include "CodeGen/Report/TextArena.h"

#include <algorithm>
#include <cstring>

#include "CodeGen/Basic/Assert.h"

namespace {
// Large enough that the chunks' allocations do not count, small enough
// that the room left in one at the end does not, and that the allocator
// serves a chunk from memory the earlier phases freed: larger ones take
// fresh pages, which cost more than the texts' copies.
constexpr size_t ChunkSize = size_t(8) << 10;
} // namespace

char *CTextArena::room(size_t size) {
  if (size_t(m_End - m_At) >= size)
    return m_At;
  // The room left in the last chunk is given up: a text lies in one chunk.
  const size_t chunk = std::max(size, ChunkSize);
  m_Chunks.emplace_back(new char[chunk]);
  m_At = m_Chunks.back().get();
  m_End = m_At + chunk;
  return m_At;
}

std::string_view CTextArena::keep(size_t size) {
  QTV_ASSERT(size <= size_t(m_End - m_At) && "a kept text lies in the room asked for");
  const std::string_view text(m_At, size);
  m_At += size;
  m_Kept += size;
  return text;
}

std::string_view CTextArena::append(std::string_view text) {
  if (text.empty())
    return {};
  std::memcpy(room(text.size()), text.data(), text.size());
  return keep(text.size());
}
