// The packed texts of a line of numbers, made as its numbers come: complex
// pairs marked (and joined) unless the type is TYPE_SCILAB; for the types
// that join no column blocks the sign of a zero dropped and, for
// TYPE_SCILAB_QTV, the zero part of a pair left out; every number
// formatted. The texts gather in a buffer that is used again for the next
// line, so a number costs no allocation.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

struct CLine;
struct SNumberShape;

class CMatrixNumberPacker {
public:
  explicit CMatrixNumberPacker(int type);

  // One number of the line, its text as the scanner cut it, and its shape
  // where the loader found it.
  void Add(std::string_view text, const SNumberShape *shape = nullptr);
  // Appends the texts so far to `line`'s packed texts and sets its line end;
  // then starts again.
  void Finish(CLine &line, std::string_view end);
  // Drops the texts so far: the line holds more than numbers.
  void Clear();

private:
  // A pair: its length byte, two texts and the space between them.
  static constexpr size_t kMost = 2 * 64 + 2;
  // Where the next text goes, after its length byte.
  char *Room() {
    if (m_texts.size() - m_size < kMost)
      Grow();
    return m_texts.data() + m_size + 1;
  }
  void Grow();
  size_t Format(std::string_view text, const SNumberShape *shape, bool imaginary, char *out,
                bool *zero);
  void Emit(size_t length);
  void EmitWaitingReal();

  bool m_markComplex, m_zeroNull, m_dropZeroPart;
  std::vector<char> m_texts; // each text after a byte with its length
  size_t m_size = 0, m_longest = 0, m_count = 0;
  // A real part, formatted at the end of the texts, that waits to see
  // whether an imaginary part follows.
  bool m_waiting = false, m_waitingZero = false;
  size_t m_waitingLength = 0;
};
