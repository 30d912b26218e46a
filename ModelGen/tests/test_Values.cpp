// Parameter value forms: integers, switches, numbers, lists, expected values.
#include "ModelGen/Reader/Misc.h"
#include "ModelGen/tests/TestSupport.h"

#include <boost/lexical_cast.hpp>

#include <cmath>

using namespace MdlTree;
using MdlTest::exitStatusOf;
using MdlTest::stderrOf;

namespace {

class ValuesTest : public MdlTest::CMdlFixture {
protected:
  std::shared_ptr<CSLXFile> root = MdlTest::makeRoot({});

  // The result holds a plain pointer to the model information owned by root, so it may be used
  // only while the fixture exists. The tag and name value set here produce the "(doc.xml/Block)"
  // at the end of the expected messages.
  CNode::SAttrInfo info(const std::string &name, const std::string &value) {
    auto xml = std::make_shared<SXMLNode>();
    xml->tag = "Block";
    xml->nameValue = "doc.xml";
    return CNode::SAttrInfo{root->modelInformation.get(), xml, CNode::AttrType_Param, name, value};
  }
};

TEST_F(ValuesTest, IntegerForms) {
  // Both ends of the 32-bit range are accepted and the next value beyond each is refused, with or
  // without a plus sign. Leading zeros are read as decimal, so "007" is 7, while blanks,
  // fractions, exponents and hexadecimal are refused.
  struct {
    const char *text;
    bool ok;
    int value;
  } cases[] = {{"0", true, 0},
               {"007", true, 7},
               {"+12", true, 12},
               {"-2147483648", true, INT32_MIN},
               {"2147483647", true, INT32_MAX},
               {"-2147483649", false, 0},
               {"+2147483648", false, 0},
               {"2147483648", false, 0},
               {"", false, 0},
               {"-", false, 0},
               {"1.0", false, 0},
               {" 1", false, 0},
               {"1 ", false, 0},
               {"0x10", false, 0},
               {"1e3", false, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // The predicate and the conversion must agree: a text it accepts converts, and a text it
    // refuses stops the program with status 1.
    EXPECT_EQ(is_intvalue(c.text), c.ok);
    if (c.ok) {
      EXPECT_EQ(info("ZOrder", c.text).getIntValue(), c.value);
      continue;
    }
    std::string err;
    int status = 0;
    err = stderrOf([&] { status = exitStatusOf([&] { info("ZOrder", c.text).getIntValue(); }); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err,
              std::string("Invalid value '") + c.text + "' for attribute ZOrder (doc.xml/Block)\n");
  }
}

TEST_F(ValuesTest, Switches) {
  EXPECT_TRUE(info("Open", "on").getBoolValue());
  EXPECT_FALSE(info("Open", "off").getBoolValue());
  // Only the exact lower-case words count; other spellings and an empty text stop instead of being
  // taken as off.
  for (const char *bad : {"On", "OFF", "true", "1", ""}) {
    SCOPED_TRACE(bad);
    std::string err =
        stderrOf([&] { EXPECT_EQ(exitStatusOf([&] { info("Open", bad).getBoolValue(); }), 1); });
    EXPECT_NE(err.find("for attribute Open"), std::string::npos);
  }
}

TEST_F(ValuesTest, NumberForms) {
  struct {
    const char *text;
    double value;
  } accepted[] = {{"1e-3", 1e-3},         {".5", 0.5},      {"5.", 5.0},
                  {"-2.5E+2", -250.0},    {"+7", 7.0},      {"-INF", -INFINITY},
                  {"Infinity", INFINITY}, {"inf", INFINITY}};
  for (const auto &c : accepted) {
    SCOPED_TRACE(c.text);
    // The comparison is exact, so the conversion has to give the same double as the compiler gives
    // for the literal.
    EXPECT_EQ(SimulinkStr2Dbl(c.text), c.value);
  }
  // NaN is unequal to itself, so these spellings cannot be rows of the table above.
  EXPECT_TRUE(std::isnan(SimulinkStr2Dbl("nan")));
  EXPECT_TRUE(std::isnan(SimulinkStr2Dbl("NaN")));
  // The whole text must be a number. "1e", "1.5x" and "1,5" begin with a valid one and are refused
  // all the same.
  for (const char *bad : {"1e", "1.5x", " 1", "", "1,5", "2*pi", "[1]", "e5", "1e+"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(SimulinkStr2Dbl(bad), boost::bad_lexical_cast);
    // Through a parameter the same text stops with the "Invalid value" line.
    std::string err = stderrOf(
        [&] { EXPECT_EQ(exitStatusOf([&] { info("StartTime", bad).getDoubleValue(); }), 1); });
    EXPECT_EQ(err,
              std::string("Invalid value '") + bad + "' for attribute StartTime (doc.xml/Block)\n");
  }
}

TEST_F(ValuesTest, StringVectors) {
  // Brackets, quotes and the blanks around items are dropped, while a blank inside quotes stays.
  // An empty place between commas gives an empty item, so "[ 'x' , ,'y']" has three. Empty input
  // gives one empty item, never an empty list.
  struct {
    const char *text;
    std::vector<std::string> items;
  } cases[] = {{"['a', 'b c']", {"a", "b c"}},
               {"[1,2]", {"1", "2"}},
               {"x", {"x"}},
               {"", {""}},
               {"[]", {""}},
               {"[ 'x' , ,'y']", {"x", "", "y"}},
               {"[[0.1, 0.05]]", {"0.1", "0.05"}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(info("SampleTime", c.text).getStringVectorValue(), c.items);
  }
}

TEST_F(ValuesTest, ExpectedValueWarnsAtLevelOne) {
  // A mismatch only warns, so the call returns normally and needs no exitStatusOf around it.
  std::string err = stderrOf([&] { info("LockScale", "on").expectValue("off"); });
  EXPECT_EQ(err, "m.slx(doc.xml/Block): W00007 Warning: XML Warning: Expecting value 'off' for "
                 "attribute 'LockScale' ('on')\n");
  EXPECT_EQ(stderrOf([&] { info("LockScale", "off").expectValue("off"); }), "");
  // At this level the mismatch that warned above is silent. The level belongs to the shared error
  // object, so it applies to every later call and not just to the next one.
  MdlError::Error.warningLevel = 1;
  EXPECT_EQ(stderrOf([&] { info("LockScale", "on").expectValue("off"); }), "");
}

} // namespace
