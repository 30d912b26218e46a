// A text kept once for the rest of the run and named by one pointer: for
// the texts that many nodes or objects repeat from a small set, such as the
// names of operators, where a std::string each would take 32 bytes.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

class CInternedText {
  const std::string *P;

public:
  CInternedText() : P(&none()) {}
  CInternedText(const std::string &text) : P(&keep(text)) {}
  CInternedText(const char *text) : P(&keep(std::string(text))) {}

  const std::string &str() const { return *P; }
  operator const std::string &() const { return *P; }
  const char *c_str() const { return P->c_str(); }
  size_t size() const { return P->size(); }
  bool empty() const { return P->empty(); }

  // Equal texts are one object.
  friend bool operator==(const CInternedText &a, const CInternedText &b) { return a.P == b.P; }
  friend bool operator!=(const CInternedText &a, const CInternedText &b) { return a.P != b.P; }
  friend bool operator==(const CInternedText &a, const std::string &b) { return *a.P == b; }
  friend bool operator!=(const CInternedText &a, const std::string &b) { return *a.P != b; }
  friend bool operator==(const std::string &b, const CInternedText &a) { return *a.P == b; }
  friend bool operator!=(const std::string &b, const CInternedText &a) { return *a.P != b; }
  friend bool operator==(const CInternedText &a, const char *b) { return *a.P == b; }
  friend bool operator!=(const CInternedText &a, const char *b) { return *a.P != b; }
  friend bool operator==(const char *b, const CInternedText &a) { return *a.P == b; }
  friend bool operator!=(const char *b, const CInternedText &a) { return *a.P != b; }
  friend std::string operator+(const CInternedText &a, const std::string &b) { return *a.P + b; }
  friend std::string operator+(const std::string &a, const CInternedText &b) { return a + *b.P; }
  friend std::string operator+(const CInternedText &a, const char *b) { return *a.P + b; }
  friend std::string operator+(const char *a, const CInternedText &b) { return a + *b.P; }

private:
  static const std::string &none();
  // The kept copy of `text`, made on first use.
  static const std::string &keep(const std::string &text);
};

std::ostream &operator<<(std::ostream &os, const CInternedText &text);
