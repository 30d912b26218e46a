// Scanner of console texts: cuts the bytes MATLAB, Scilab or a generated
// program printed into words, blanks, numbers and line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

// Token kinds returned by CMatrixLexer::Next; 0 is the end of the input.
enum ETokenKind : int32_t {
  TOKEN_END = 0,
  TOKEN_WORD = 256,    // a word, or one bracket "[" or "]"
  TOKEN_BLANK = 257,   // a run of blanks inside a line
  TOKEN_INTEGER = 258, // a number without point, exponent, Inf or NaN
  TOKEN_NUMBER = 259,  // any other number
  TOKEN_EOL = 260,     // a line end with the blanks before it
};

// Semantic value of the current token: the matched bytes, valid until the
// next call of the scanner (the loader copies them into its token).
struct YYMATRIXVAL {
  std::string_view text;
};

// A word the tables would match, told apart without them: TOKEN_WORD for a
// run of word bytes that ends before `end` and that no number rule matches
// as long; kLongWord for a run that reaches `end` and is a word whatever
// follows; otherwise 0.
constexpr int kLongWord = -1;
int ScanPlainWord(const char *p, const char *end, const char *&stop);

// One scanner over one input. The scanner is reentrant, so several may
// exist at once (tests, fuzzing); the program uses exactly one.
class CMatrixLexer {
public:
  // Reads from `in`; a carriage return that is not part of a line end is
  // written at once to `echo`.
  explicit CMatrixLexer(FILE *in, FILE *echo = stdout);
  // Scans a copy of the given bytes.
  CMatrixLexer(const char *data, size_t size, FILE *echo = stdout);
  ~CMatrixLexer();
  CMatrixLexer(const CMatrixLexer &) = delete;
  CMatrixLexer &operator=(const CMatrixLexer &) = delete;

  // Kind of the next token (its text is left in value()); 0 at the end of
  // the input and again on every later call.
  int Next();
  YYMATRIXVAL &value() { return m_value; }
  // Sets `into` to the current token's text; the text of a long word is
  // handed over without a copy (value() then no longer holds it).
  void TakeText(std::string &into);
  // Leaves every token to the scanner's tables, without the shortcut for
  // plain numbers, blanks and words: the reference that shortcut is tested
  // against.
  void UseTablesOnly() {
    m_plain = false;
    m_plainEnd = nullptr;
  }
  // The bytes the scanner holds after the current token, for a loader that
  // cuts plain tokens itself (as ScanPlainToken does) without a call per
  // token; empty where the tables must scan first. Valid until the next
  // call of Next or Consume.
  std::string_view Buffered();
  // Takes the first `size` bytes of Buffered() as scanned: they must be
  // whole tokens of the kinds ScanPlainToken returns, or line ends.
  void Consume(size_t size);

  // What the scanner's actions keep. NUL bytes reach the scanner as 0x01,
  // which no rule tells apart from NUL: flex rescans the token so far at
  // every NUL, which made long words of NULs cost quadratic time. Next puts
  // them back into the token text.
  struct SScanState {
    uint64_t read = 0;         // bytes read from the input so far
    uint64_t consumed = 0;     // bytes matched so far
    std::deque<uint64_t> nuls; // offsets of NUL bytes not yet handed out
    // Reads up to `size` bytes as flex's own input routine does; -1 on error.
    long Read(char *buffer, size_t size, FILE *in);
    void Substitute(char *buffer, size_t size);
  };
  SScanState &state() { return m_state; }

private:
  void Init(FILE *echo);
  bool Prime();
  int Plain();
  int LongWord(char *start);

  void *m_scanner = nullptr;
  YYMATRIXVAL m_value;
  SScanState m_state;
  std::string m_restored;
  std::string m_word; // a word longer than what the scanner's buffer held
  bool m_plain = true;
  bool m_primed = false;
  char *m_plainEnd = nullptr; // the end of the scanner's bytes, while it keeps them
};
