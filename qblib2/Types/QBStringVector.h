// A list of strings that splits and joins texts: at a separator, as lines,
// as comma lists and as command-line parameter lists; reads and writes
// files of lines and forms concatenation products.
#pragma once

#include "qblib2/Types/LCStr.h"
#include "qblib2/Types/QBString.h"

#include <cstddef>
#include <vector>

template <class T> class TQBStringVector : public std::vector<TQBString<T>> {
public:
  typedef std::vector<TQBString<T>> base_t;
  using base_t::base_t;

  // Clears the list and splits text at sep into at most max items.
  TQBStringVector &SetSplit(TPLCSTR<T> text, TPLCSTR<T> sep, size_t max = size_t(-1));
  TQBString<T> GetJoin(TPLCSTR<T> sep) const;

  // Appends the LF-separated lines of text (a CR before the LF is dropped).
  size_t SetLine(TPLCSTR<T> text);
  TQBString<T> GetLine(TPLCSTR<T> sep, bool trailing) const;
  bool ReadLineFile(TPLCSTR<T> path);
  bool WriteLineFile(TPLCSTR<T> path) const;

  size_t SetCommaList(TPLCSTR<T> text);
  TQBString<T> GetCommaList() const;

  // Parameter lists with double quotes and (with escape) backslash escapes;
  // max 0 means no limit.
  size_t SetParameter(TPLCSTR<T> text, bool escape = true, int max = 0);
  TQBString<T> GetParameter(bool escape = true, T sep = T(' ')) const;

  // Concatenation products.
  TQBStringVector &Mul(const TQBStringVector &a, const TQBStringVector &b);
  TQBStringVector &MulLeft(const TQBStringVector &a);
  TQBStringVector &MulRight(const TQBStringVector &b);
  TQBStringVector &MulLeft(TPLCSTR<T> text);
  TQBStringVector &MulRight(TPLCSTR<T> text);
};

extern template class TQBStringVector<char>;
extern template class TQBStringVector<wchar_t>;
