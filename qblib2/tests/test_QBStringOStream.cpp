#include "qblib2/Types/QBString.h"

#include "qblib2/tests/QBStringPrint.h"

#include <gtest/gtest.h>

#include <boost/format.hpp>

#include <iomanip>
#include <string>
#include <thread>

namespace {

typedef TQBString<char> S;
typedef TQBString<wchar_t> WS;

TEST(QBStringOStream, ChainAppends) {
  S s("x");
  s << "ab" << 12;
  EXPECT_EQ("xab12", s);
  WS w(L"x");
  w << L"ab" << 12;
  EXPECT_EQ(L"xab12", w);
  S f;
  f << boost::format("%1%-%2%") % 3 % "z" << ' ' << std::string("s") << S("q");
  EXPECT_EQ("3-z sq", f);
}

TEST(QBStringOStream, TextMovesInBlocksOf256) {
  S target;
  {
    TQBStringOStreamRef<char> ref(target);
    ref << std::string(255, 'a');
    EXPECT_TRUE(target.empty());
    ref << 'b';
    EXPECT_EQ(std::string(255, 'a') + "b", target);
    ref << "cd";
    EXPECT_EQ(256u, target.size());
  }
  EXPECT_EQ(258u, target.size());
  // A long write goes through in full.
  S big;
  big << std::string(10000, 'z') << 1;
  EXPECT_EQ(std::string(10000, 'z') + "1", big);
}

TEST(QBStringOStream, StateDoesNotCarryOver) {
  S a;
  a << std::hex << std::setfill('0') << std::setw(4) << 255;
  EXPECT_EQ("00ff", a);
  S b;
  b << 255 << ' ' << 1.0 / 3.0;
  EXPECT_EQ("255 0.333333", b);
  WS w;
  w << std::hex << 255;
  WS w2;
  w2 << 255;
  EXPECT_EQ(L"ff", w);
  EXPECT_EQ(L"255", w2);
}

TEST(QBStringOStream, EndlDoesNotFlush) {
  S s;
  TQBStringOStreamRef<char> ref(s);
  ref << "line" << std::endl;
  EXPECT_TRUE(s.empty());
  EXPECT_EQ("line\n", ref.str());
  ref << std::flush << "more";
  EXPECT_EQ("line\n", s);
  EXPECT_EQ("line\nmore", ref.str());
  TPLCSTR<char> v = ref;
  EXPECT_EQ(9u, v.size());
}

TEST(QBStringOStream, NestedReferencesAndCache) {
  // Start from a known cache state: one spare object after a first use.
  {
    S warm;
    warm << 1;
  }
  auto *&slot = TQBStringOStreamRef<char>::get_tls_streambuf();
  ASSERT_NE(nullptr, slot);
  auto *spare = slot;
  S a, b;
  {
    TQBStringOStreamRef<char> ra(a);
    EXPECT_EQ(nullptr, slot);
    TQBStringOStreamRef<char> rb(b);
    ra << "A" << 1;
    rb << "B" << 2;
    EXPECT_EQ(&ra.get_stream(), static_cast<std::ostream *>(spare));
    EXPECT_NE(&ra.get_stream(), &rb.get_stream());
  }
  EXPECT_EQ("A1", a);
  EXPECT_EQ("B2", b);
  EXPECT_NE(nullptr, slot);
  // The object in the slot is idle.
  EXPECT_EQ(nullptr, slot->GetTarget());
}

TEST(QBStringOStream, OwnTextStream) {
  TQBStringOStream<char> os;
  os << "n=" << 3;
  EXPECT_EQ("n=3", os.str());
  os << ", m=" << 4;
  const S &text = os;
  EXPECT_EQ("n=3, m=4", text);
  TQBStringOStream<wchar_t> wos;
  wos.get_stream() << L"w" << 5;
  EXPECT_EQ(L"w5", wos.str());
}

TEST(QBStringOStream, ThreadsKeepTheirOwnCache) {
  auto *mine = TQBStringOStreamRef<char>::get_tls_streambuf();
  S out[4];
  std::thread threads[4];
  for (int i = 0; i < 4; ++i)
    threads[i] = std::thread([&out, i] {
      for (int k = 0; k < 100; ++k)
        out[i] << k % 10;
    });
  for (std::thread &t : threads)
    t.join();
  for (const S &s : out)
    EXPECT_EQ(100u, s.size());
  EXPECT_EQ(mine, TQBStringOStreamRef<char>::get_tls_streambuf());
}

} // namespace
