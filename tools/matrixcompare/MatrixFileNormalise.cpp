// Load, Patch and Store for a whole console log, a slice of lines at a time.
#include "tools/matrixcompare/MatrixFile.h"

#include "tools/matrixcompare/MatrixLexer.h"
#include "tools/matrixcompare/MatrixNumber.h"
#include "tools/matrixcompare/MatrixNumberPacker.h"
#include "tools/matrixcompare/MatrixPlainToken.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Joins the column blocks of wrapped matrices as the lines come, the way
// Patch_MergeColumns does on a whole text: a wrapped matrix is then held as
// its joined rows and one block, not as all its blocks, and the lines handed
// on need no joining any more.
class CBlockJoiner {
public:
  using line_t = std::shared_ptr<CLine>;
  // Lines are handed on through emit; those a join consumes go to drop.
  CBlockJoiner(int type, std::function<void(line_t)> emit, std::function<void(line_t)> drop)
      : m_type(type), m_emit(std::move(emit)), m_drop(std::move(drop)) {}

  void Add(line_t line) {
    switch (m_state) {
    case eNone: {
      int64_t last = 0;
      if (!IsColumnHeader(*line, 1, last)) {
        m_emit(std::move(line));
        return;
      }
      m_header = std::move(line);
      m_last = last;
      m_state = eFirst;
      return;
    }
    case eFirst:
      if (IsColumnDataLine(*line)) {
        m_rows.push_back(std::move(line));
        return;
      }
      if (m_rows.empty()) {
        // A header without numbers under it heads no block.
        m_state = eNone;
        m_emit(std::move(m_header));
        Add(std::move(line));
        return;
      }
      m_drop(std::move(m_header)); // the first header goes; the joined rows stay
      m_state = eNext;
      NextLine(std::move(line));
      return;
    case eNext:
      NextLine(std::move(line));
      return;
    }
  }

  // The end of the input.
  void Finish() {
    while (m_state != eNone) {
      if (m_state == eFirst) {
        if (m_rows.empty())
          m_emit(std::move(m_header));
        else
          m_drop(std::move(m_header));
        EndChain();
        continue;
      }
      EndBlock();
    }
  }

private:
  enum EState { eNone, eFirst, eNext };

  // A line after a complete block: the next block's header, or a line of
  // the next block, or the end of the matrix.
  void NextLine(line_t line) {
    const size_t k = m_rows.size();
    if (m_pending.empty()) {
      int64_t last = 0;
      const int64_t expected = m_last < INT64_MAX ? m_last + 1 : m_last;
      if (IsColumnHeader(*line, expected, last)) {
        m_next = last;
        m_pending.push_back(std::move(line));
        return;
      }
      EndChain();
      Add(std::move(line));
      return;
    }
    // A line that is no row of the same shape ends the block early.
    const size_t at = m_pending.size() - 1;
    if (!IsColumnDataLine(*line) || IsOnlyLineEndLine(*m_rows[at]) != IsOnlyLineEndLine(*line)) {
      EndBlock();
      Add(std::move(line));
      return;
    }
    m_pending.push_back(std::move(line));
    if (m_pending.size() - 1 < k)
      return;
    JoinPending();
    m_last = m_next;
  }

  // The pending block ends before it has as many rows as the first: joined
  // when only the first block's trailing blank lines are missing (the last
  // block of the matrix), else its header and rows are read again as
  // ordinary lines.
  void EndBlock() {
    const size_t matched = m_pending.empty() ? 0 : m_pending.size() - 1;
    if (IsShortLastBlock(m_rows, matched)) {
      JoinPending();
      EndChain();
      return;
    }
    std::vector<line_t> pending = std::move(m_pending);
    m_pending.clear();
    EndChain();
    for (auto &p : pending)
      Add(std::move(p));
  }

  // Joins the pending block's rows to the first block's and drops them with
  // their header.
  void JoinPending() {
    for (size_t i = 0; i + 1 < m_pending.size(); ++i)
      JoinBlockRow(*m_rows[i], *m_pending[i + 1], m_type);
    for (auto &used : m_pending)
      m_drop(std::move(used));
    m_pending.clear();
  }

  void EndChain() {
    m_state = eNone;
    std::vector<line_t> rows = std::move(m_rows);
    m_rows.clear();
    for (auto &row : rows)
      m_emit(std::move(row));
  }

  int m_type;
  std::function<void(line_t)> m_emit, m_drop;
  EState m_state = eNone;
  line_t m_header;
  std::vector<line_t> m_rows;    // the first block's rows, joined so far
  std::vector<line_t> m_pending; // the next block's header and rows so far
  int64_t m_last = 0, m_next = 0;
};

// Whether the search for Scilab's "--START--" line ends at this line (its
// blanks already folded).
bool EndsStartSearch(const CLine &line) {
  if (line.tokens.size() == 1 && line.tokens[0].kind == TOKEN_EOL)
    return false;
  return line.tokens.empty() || line.tokens[0].kind != TOKEN_WORD ||
         line.tokens[0].text == "--START--";
}

} // namespace

void CMatrixFile::Normalise(EType type, CMatrixLexer &lexer, std::string &out, size_t sliceLines,
                            const writer_t &write, const taker_t &take) {
  CMatrixFile slice;
  slice.type = type;
  bool first = true;
  bool startDecided = type != TYPE_SCILAB;
  const bool joins = type == TYPE_MATLAB || type == TYPE_SCILAB;
  // Lines of a stored slice are used again, with the room their token lists
  // and texts already have.
  std::vector<std::shared_ptr<CLine>> spare, loaded;
  // The room of packed texts kept in spare lines, within a bound: a joined
  // row may be long, and a slice of long lines should not allocate anew.
  constexpr size_t kSpareRoom = size_t(16) << 20;
  size_t spareRoom = 0;
  auto recycle = [&](std::shared_ptr<CLine> line) {
    line->tokens.clear();
    const size_t room = line->packed.capacity();
    if (room > 4096 && spareRoom + room > kSpareRoom)
      std::string().swap(line->packed);
    else if (room > 4096)
      spareRoom += room;
    line->packed.clear();
    line->packedEnd.clear();
    line->packedLongest = 0;
    line->packedCount = 0;
    spare.push_back(std::move(line));
  };
  auto flush = [&] {
    loaded = slice.lines; // the steps drop some lines; these come back too
    slice.PatchSlice(first, true, joins);
    if (write && take)
      slice.Store(write, take);
    else if (write)
      slice.Store(write);
    else
      slice.Store(out);
    first = false;
    slice.lines.clear();
    for (auto &line : loaded)
      recycle(std::move(line));
    loaded.clear();
  };
  auto newLine = [&] {
    if (spare.empty())
      return std::make_shared<CLine>();
    auto line = std::move(spare.back());
    spare.pop_back();
    if (line->packed.capacity() > 4096)
      spareRoom -= line->packed.capacity();
    return line;
  };
  // A slice also ends after this much text, so that long lines do not
  // gather in one slice.
  constexpr size_t kSliceBytes = size_t(1) << 20;
  size_t sliceBytes = 0;
  // The lines in order, their column blocks joined: a slice may end before
  // any complete one, once the search for Scilab's start line is over.
  auto emit = [&](std::shared_ptr<CLine> next) {
    const bool complete =
        next->IsPacked() || (!next->tokens.empty() && next->tokens.back().kind == TOKEN_EOL);
    if (!startDecided) {
      startDecided = EndsStartSearch(*next);
    } else if ((slice.lines.size() >= sliceLines || sliceBytes >= kSliceBytes) && complete) {
      flush();
      sliceBytes = 0;
    }
    slice.lines.push_back(std::move(next));
  };
  CBlockJoiner joiner(type, emit, recycle);
  auto add = [&](std::shared_ptr<CLine> next) {
    if (joins)
      joiner.Add(std::move(next));
    else
      emit(std::move(next));
  };
  const YYMATRIXVAL &value = lexer.value();
  std::shared_ptr<CLine> line = newLine();
  // Blanks are folded into the next token as they come, as Patch_MoveSpace
  // does: a blank run waits until it is known not to be the line's last
  // token. While a line holds numbers only, its tokens collect in `raw`,
  // from which a line of numbers is packed without a token per number; the
  // first other token turns the line into tokens.
  SRawLine raw;
  bool rawLine = true;
  bool blankPending = false;
  int64_t blankWidth = 0;
  size_t blankOffset = 0; // in raw's texts, while the line is raw
  std::string blankText;  // otherwise
  CMatrixNumberPacker packer(type);
  auto toTokens = [&] {
    MakeLine(*line, raw, packer);
    raw.Clear();
    // A long line's room goes, as the room of its tokens does.
    if (raw.room.size() > (size_t(1) << 22))
      std::string().swap(raw.room);
    if (raw.items.capacity() > (size_t(1) << 16))
      std::vector<SRawLine::SItem>().swap(raw.items);
  };
  // While the line holds numbers only, the plain tokens the scanner holds
  // are cut here, a buffer at a time: each number goes to the packer as it
  // comes, their texts into `raw` with one copy. True when the line's end
  // was among them.
  auto plainNumbers = [&] {
    const std::string_view held = lexer.Buffered();
    const char *begin = held.data(), *end = begin + held.size(), *p = begin;
    if (held.empty())
      return false;
    // The numbers the scanner handed over one at a time come first.
    for (; raw.packed < raw.items.size(); ++raw.packed) {
      const SRawLine::SItem &item = raw.items[raw.packed];
      packer.Add(std::string_view(raw.data() + item.offset, item.length));
    }
    const size_t base = raw.size;
    bool lineEnd = false;
    SNumberShape shape;
    while (p < end && !lineEnd) {
      const char *stop = nullptr;
      int kind = ScanPlainToken(p, end, stop, &shape);
      if (kind == TOKEN_BLANK) {
        blankWidth = int64_t(stop - p) + (blankPending ? blankWidth : 0);
        blankPending = true;
        blankOffset = base + size_t(p - begin);
        p = stop;
        continue;
      }
      if (!kind) {
        // A line end, with the blanks before it.
        const char *q = p;
        while (q < end && (*q == ' ' || *q == '\t' || *q == '\v' || *q == '\f'))
          ++q;
        if (q < end && *q == '\r')
          ++q;
        if (q >= end || *q != '\n')
          break;
        stop = q + 1;
        kind = TOKEN_EOL;
        lineEnd = true;
      }
      const size_t size = size_t(stop - p);
      sliceBytes += size;
      SRawLine::SItem &item = raw.items.emplace_back();
      item.offset = base + size_t(p - begin);
      item.length = size;
      item.width = int64_t(size) + (blankPending ? blankWidth : 0);
      item.kind = kind;
      blankPending = false;
      if (!lineEnd) {
        packer.Add(std::string_view(p, size), &shape);
        raw.packed = raw.items.size();
      }
      p = stop;
    }
    raw.Append(begin, size_t(p - begin));
    lexer.Consume(size_t(p - begin));
    return lineEnd;
  };
  for (;;) {
    const bool plainEnd = rawLine && plainNumbers();
    const int kind = plainEnd ? TOKEN_EOL : lexer.Next();
    const size_t size = value.text.size();
    if (plainEnd) {
      // The line's end is in `raw` already.
    } else if (kind == TOKEN_BLANK) {
      // Its text is kept in case it ends the input.
      blankWidth = int64_t(size) + (blankPending ? blankWidth : 0);
      blankPending = true;
      if (rawLine) {
        blankOffset = raw.size;
        raw.Append(value.text.data(), size);
      } else {
        blankText.assign(value.text.data(), size);
      }
      continue;
    } else if (kind) {
      sliceBytes += size;
      const int64_t width = int64_t(size) + (blankPending ? blankWidth : 0);
      blankPending = false;
      if (rawLine && kind != TOKEN_INTEGER && kind != TOKEN_NUMBER && kind != TOKEN_EOL) {
        toTokens();
        rawLine = false;
      }
      if (rawLine) {
        SRawLine::SItem &item = raw.items.emplace_back();
        item.offset = raw.size;
        item.length = size;
        item.width = width;
        item.kind = kind;
        raw.Append(value.text.data(), size);
      } else {
        SToken &token = line->tokens.emplace_back();
        lexer.TakeText(token.text); // a long word without a copy
        token.kind = kind;
        token.width = width;
        token.imaginary =
            (kind == TOKEN_INTEGER || kind == TOKEN_NUMBER) && size > 0 && token.text.back() == 'i';
      }
      if (kind != TOKEN_EOL)
        continue;
    } else if (blankPending) {
      // A blank that ends the input is the last token and stays; the runs
      // before it (split by an echoed carriage return) are folded into it.
      blankPending = false;
      if (rawLine) {
        SRawLine::SItem &item = raw.items.emplace_back();
        item.offset = blankOffset;
        item.length = raw.size - blankOffset;
        item.width = blankWidth;
        item.kind = TOKEN_BLANK;
      } else {
        SToken &token = line->tokens.emplace_back();
        token.text = std::move(blankText);
        token.kind = TOKEN_BLANK;
        token.width = blankWidth;
      }
    }
    // A wrapped matrix is held packed until its last block.
    if (rawLine)
      toTokens();
    rawLine = true;
    if (!kind) {
      add(std::move(line));
      break;
    }
    add(std::move(line));
    line = newLine();
  }
  if (joins)
    joiner.Finish();
  flush();
}
