/*
 * Turns the numbers of a line into normal texts laid end to end, each behind one length byte, and
 * hands them to the line at its end. Outside TYPE_SCILAB a real part is held back until the next
 * number shows whether it is an imaginary part to be joined to it. Finish must therefore run
 * before the line's texts are complete.
 */
#include "tools/matrixcompare/MatrixNumberPacker.h"

#include "tools/matrixcompare/MatrixFile.h"
#include "tools/matrixcompare/MatrixNumber.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

static_assert(2 * kMatrixNumberRoom + 2 <= 130, "room for a pair");

CMatrixNumberPacker::CMatrixNumberPacker(int type)
    : m_markComplex(type != CMatrixFile::TYPE_SCILAB),
      m_zeroNull(type == CMatrixFile::TYPE_MATLAB_QTV || type == CMatrixFile::TYPE_SCILAB_QTV),
      m_dropZeroPart(type == CMatrixFile::TYPE_SCILAB_QTV), m_texts(4096) {}

void CMatrixNumberPacker::Grow() { m_texts.resize(2 * m_texts.size()); }

size_t CMatrixNumberPacker::Format(std::string_view text, const SNumberShape *shape, bool imaginary,
                                   char *out, bool *zero) {
  return shape ? FormatMatrixNumber(text, *shape, out, zero)
               : FormatMatrixNumber(text, imaginary, out, zero);
}

// The text of `length` bytes at Room() becomes one.
void CMatrixNumberPacker::Emit(size_t length) {
  // The length has to fit in this one byte: "1 +2i" is stored as 5 and its five characters, and
  // m_size grows by 6.
  m_texts[m_size] = char(uint8_t(length));
  m_size += 1 + length;
  m_longest = std::max(m_longest, length);
  ++m_count;
}

// The waiting text is already formatted at Room() but not yet counted, so it must be emitted
// before another text is written there.
void CMatrixNumberPacker::EmitWaitingReal() {
  if (!m_waiting)
    return;
  m_waiting = false;
  Emit(m_waitingLength);
}

void CMatrixNumberPacker::Add(std::string_view text, const SNumberShape *shape) {
  const bool imaginary = !text.empty() && text.back() == 'i';
  // A generated program prints the sign of a zero that the consoles drop.
  if (m_zeroNull && (text.size() == 2 || text.size() == 3) && text[0] == '-' && text[1] == '0') {
    if (text.size() == 2)
      text = "0";
    else if (text[2] == 'i')
      text = "+0i";
    // The shape still points into the old text and would bring the minus sign back.
    shape = nullptr;
  }
  char *room = Room();
  if (!m_markComplex) {
    Emit(Format(text, shape, imaginary, room, nullptr));
    return;
  }
  if (!imaginary) {
    EmitWaitingReal();
    // Emitting the waiting part moved the free room.
    room = Room();
    m_waitingZero = false;
    m_waitingLength = Format(text, shape, false, room, m_dropZeroPart ? &m_waitingZero : nullptr);
    m_waiting = true;
    return;
  }
  if (!m_waiting) {
    Emit(Format(text, shape, true, room, nullptr));
    return;
  }
  // The imaginary part of the waiting real part: one text "re im", or the
  // part that is not zero alone.
  m_waiting = false;
  // One byte stays free for the blank between the parts.
  char *im = room + m_waitingLength + 1;
  bool imZero = false;
  size_t imLength = Format(text, shape, true, im, m_dropZeroPart ? &imZero : nullptr);
  // Tested first, so that "0" with "+0i" leaves "0"; "0" with "+2i" leaves "+2i".
  if (imZero) {
    Emit(m_waitingLength);
  } else if (m_waitingZero) {
    std::memmove(room, im, imLength);
    Emit(imLength);
  } else {
    room[m_waitingLength] = ' ';
    Emit(m_waitingLength + 1 + imLength);
  }
}

void CMatrixNumberPacker::Finish(CLine &line, std::string_view end) {
  EmitWaitingReal();
  line.packed.append(m_texts.data(), m_size);
  line.packedLongest = std::max(line.packedLongest, m_longest);
  line.packedCount += m_count;
  line.packedEnd.assign(end.data(), end.size());
  Clear();
}

void CMatrixNumberPacker::Clear() {
  m_size = m_longest = m_count = 0;
  m_waiting = false;
  // A long line's room goes.
  if (m_texts.size() > (size_t(1) << 22))
    std::vector<char>(4096).swap(m_texts);
}
