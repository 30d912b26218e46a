// COutputFilter_AutoIndent: an output filter for Boost.Iostreams filtering
// streams that puts the current indentation in front of every line, and
// CAutoIndent, the scope object that raises the level for its extent.
#pragma once

#include <boost/iostreams/concepts.hpp>
#include <boost/iostreams/operations.hpp>

#include <iosfwd>
#include <memory>
#include <string>

class COutputFilter_AutoIndent : public boost::iostreams::output_filter {
public:
  // The indentation state, shared by all copies of a filter (the filtering
  // stream keeps its own copy) and by anyone who changes the level.
  struct SStatus {
    int level = 0;
    std::string unit = "  ";
  };

  // An empty reference makes a fresh state (level 0, two blanks per level).
  explicit COutputFilter_AutoIndent(std::shared_ptr<SStatus> status = nullptr);
  COutputFilter_AutoIndent(const COutputFilter_AutoIndent &) = default;
  COutputFilter_AutoIndent &operator=(const COutputFilter_AutoIndent &) = default;
  ~COutputFilter_AutoIndent();

  // The indentation is written lazily in front of the first character of a
  // line, with the level in force at that moment; so a level change in the
  // middle of a line applies from the next line on.
  template <typename Sink> bool put(Sink &sink, char c) {
    if (m_atLineStart) {
      m_atLineStart = false;
      for (int i = 0; i < m_status->level; ++i)
        m_pending += m_status->unit;
    }
    while (!m_pending.empty()) {
      if (!boost::iostreams::put(sink, m_pending.front()))
        return false;
      m_pending.erase(0, 1);
    }
    // A refused line feed comes back in the next call: the next line begins
    // only once it went out, or that line would be indented twice.
    if (!boost::iostreams::put(sink, c))
      return false;
    if (c == '\n')
      m_atLineStart = true;
    return true;
  }

  // The first indentation filter in the chain of a filtering output stream;
  // null for any other stream.
  static COutputFilter_AutoIndent *get(std::ostream &os);

  const std::shared_ptr<SStatus> &status() const { return m_status; }
  int level() const { return m_status->level; }
  void setLevel(int level) { m_status->level = level; }

  // Scope object: remembers the level of a stream's filter when it first
  // finds it and puts that level back when the scope ends, whatever inner
  // code did to the level in between. On a stream without an indentation
  // filter it does nothing.
  class CAutoIndent {
  public:
    CAutoIndent() = default;
    CAutoIndent(std::ostream &os, int delta) { indent(os, delta); }
    CAutoIndent(const CAutoIndent &) = delete;
    CAutoIndent &operator=(const CAutoIndent &) = delete;
    ~CAutoIndent();

    // Finds the filter and remembers its level, without changing it.
    void init(std::ostream &os);
    // The same (on the first call), then changes the level by delta.
    void indent(std::ostream &os, int delta);

    COutputFilter_AutoIndent *filter() const { return m_filter; }

  private:
    COutputFilter_AutoIndent *m_filter = nullptr;
    int m_savedLevel = 0;
  };

private:
  std::string m_pending;
  bool m_atLineStart = true;
  std::shared_ptr<SStatus> m_status;
};
