// Tests of the automatic indentation filter.
#include "qblib2/Misc/IndentFilter.h"

#include <gtest/gtest.h>

#include <boost/iostreams/filtering_stream.hpp>

#include <sstream>

namespace {

using Filter = COutputFilter_AutoIndent;

// A filtering stream as the writers build it: filter first, then the
// target, both unbuffered, so every character reaches the filter at once.
struct Chain {
  std::ostringstream target;
  boost::iostreams::filtering_ostream os;
  explicit Chain(std::shared_ptr<Filter::SStatus> status = nullptr) {
    os.push(Filter(std::move(status)), 0, 0);
    os.push(target, 0, 0);
  }
  std::string text() { return target.str(); }
};

TEST(IndentFilter, IndentsEveryLineIncludingEmptyOnes) {
  for (int level : {0, 1, 2}) {
    Chain c;
    Filter::get(c.os)->setLevel(level);
    c.os << "a\n\nb\n";
    std::string u(2 * level, ' ');
    EXPECT_EQ(c.text(), u + "a\n" + u + "\n" + u + "b\n") << level;
  }
}

TEST(IndentFilter, LevelChangeInTheMiddleOfALineAppliesToTheNextLine) {
  Chain c;
  c.os << "x";
  {
    Filter::CAutoIndent scope;
    scope.indent(c.os, 1);
    c.os << "y\nz\n";
  }
  c.os << "w\n";
  EXPECT_EQ(c.text(), "xy\n  z\nw\n");
}

TEST(IndentFilter, NestedScopesAddAndRestore) {
  Chain c;
  {
    Filter::CAutoIndent outer(c.os, 1);
    c.os << "1\n";
    {
      Filter::CAutoIndent inner(c.os, 1);
      c.os << "2\n";
      // An inner change that is never undone does not leak out of the scope.
      Filter::get(c.os)->setLevel(7);
    }
    c.os << "1\n";
  }
  c.os << "0\n";
  EXPECT_EQ(c.text(), "  1\n    2\n  1\n0\n");
}

TEST(IndentFilter, RepeatedIndentOnOneScopeRestoresTheFirstLevel) {
  Chain c;
  Filter::get(c.os)->setLevel(1);
  {
    Filter::CAutoIndent scope;
    scope.init(c.os); // finds the filter, level unchanged
    EXPECT_EQ(scope.filter()->level(), 1);
    scope.indent(c.os, 1);
    scope.indent(c.os, 1);
    c.os << "a\n";
  }
  c.os << "b\n";
  EXPECT_EQ(c.text(), "      a\n  b\n");
}

TEST(IndentFilter, OtherCharactersPassUnchanged) {
  Chain c;
  Filter::get(c.os)->setLevel(1);
  c.os << "\tx\r\n y\n";
  EXPECT_EQ(c.text(), "  \tx\r\n   y\n");
}

TEST(IndentFilter, SharedStatusAndLevelsAddUpThroughBuffers) {
  // A buffer with its own filter, copied into an indented output stream.
  auto shared = std::make_shared<Filter::SStatus>();
  shared->unit = "\t";
  Chain out(shared), buffer;
  {
    Filter::CAutoIndent inBuffer(buffer.os, 1);
    buffer.os << "body\nmore\n";
  }
  shared->level = 1;
  out.os << buffer.text();
  EXPECT_EQ(out.text(), "\t  body\n\t  more\n");

  Chain twin(shared);
  twin.os << "t\n";
  EXPECT_EQ(twin.text(), "\tt\n");
  EXPECT_EQ(Filter::get(twin.os)->status(), shared);
}

TEST(IndentFilter, FindsTheFirstFilterOfAChainOnly) {
  std::ostringstream plain;
  EXPECT_EQ(Filter::get(plain), nullptr);
  {
    Filter::CAutoIndent none(plain, 1); // no filter: nothing happens
    plain << "p\n";
  }
  EXPECT_EQ(plain.str(), "p\n");

  std::ostringstream target;
  boost::iostreams::filtering_ostream os;
  auto first = std::make_shared<Filter::SStatus>();
  auto second = std::make_shared<Filter::SStatus>();
  os.push(Filter(first), 0, 0);
  os.push(Filter(second), 0, 0);
  os.push(target, 0, 0);
  EXPECT_EQ(Filter::get(os)->status(), first);
  first->level = 1;
  second->level = 1;
  os << "q\n";
  EXPECT_EQ(target.str(), "    q\n");

  boost::iostreams::filtering_ostream empty;
  EXPECT_EQ(Filter::get(empty), nullptr);
}

// A sink that accepts only a given number of characters per round.
struct ThrottledSink {
  typedef char char_type;
  typedef boost::iostreams::sink_tag category;
  std::string *out;
  int budget;
  std::streamsize write(const char *s, std::streamsize n) {
    std::streamsize k = 0;
    for (; k < n && budget > 0; ++k, --budget)
      *out += s[k];
    return k;
  }
};

TEST(IndentFilter, RefusedCharactersStayPending) {
  std::string out;
  ThrottledSink sink{&out, 1};
  Filter f;
  f.setLevel(1);
  EXPECT_FALSE(f.put(sink, 'a')); // one blank out, the second and 'a' wait
  EXPECT_EQ(out, " ");
  sink.budget = 2;
  EXPECT_TRUE(f.put(sink, 'a')); // the second blank, then 'a' itself
  EXPECT_EQ(out, "  a");
  sink.budget = 10;
  EXPECT_TRUE(f.put(sink, 'b'));
  EXPECT_EQ(out, "  ab"); // no new indentation inside a line
}

TEST(IndentFilter, RefusedLineFeedIsRetriedWithoutExtraIndentation) {
  std::string out;
  ThrottledSink sink{&out, 0};
  Filter f;
  f.setLevel(1);
  sink.budget = 3;
  EXPECT_TRUE(f.put(sink, 'a'));
  EXPECT_FALSE(f.put(sink, '\n')); // the sink is full: the line feed waits
  sink.budget = 10;
  EXPECT_TRUE(f.put(sink, '\n'));
  EXPECT_TRUE(f.put(sink, 'b'));
  EXPECT_EQ(out, "  a\n  b");
}

} // namespace
