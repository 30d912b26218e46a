// Block templates read from the test folder: port counts chosen by selects,
// declared parameters, flags, keywords, and the stops of a bad template.
#include "ModelGen/Blocks/MdlTreeTemplate.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/OutBlockInterface.h"
#include "ModelGen/tests/TestSupport.h"

#include <cstring>
#include <sstream>

using namespace MdlTree;
using MdlTest::exitStatusOf;
using MdlTest::stderrOf;

namespace {

// Port texts by number; every other question is answered with its name.
class CNameOut : public IOutBlockInterface {
public:
  // The same text for every port keeps the expected strings of the gain.xml tests free of real
  // port names; only the parameter part of them varies.
  std::string fmtPort(plain_ptr<CBlock::CPort>) override { return "p"; }
  std::string getGlobalVar(plain_ptr<CBlock>, const std::string &n) override { return n; }
  std::string getGlobalMdlVar(plain_ptr<CBlock>, const std::string &n) override { return n; }
  std::string getLocalVar(plain_ptr<CBlock>, const std::string &n) override { return n; }
  std::string getCstateVar(plain_ptr<CBlock>, const std::string &, bool) override { return ""; }
  std::string fmtPorts(const TPorts &, const char *) override { return ""; }
  std::string fmtConstantOutPorts(plain_ptr<CBlockSubSystem>, bool, const char *) override {
    return "";
  }
  std::string fmtConstantInPorts(plain_ptr<CBlockSubSystem>, bool, const char *) override {
    return "";
  }
  void setBlockGlobalVar(plain_ptr<CBlock>) override {}
};

std::string templatePath(const std::string &file) {
  return std::string(MODELGEN_TEST_INPUTS) + "/templates/" + file;
}

// Each call of block() overwrites err and status, so a test has to check them before it reads the
// next block.
class TemplateTest : public MdlTest::CMdlFixture {
protected:
  // A block "G1" of the template, given the P parameters (name, value), read
  // and post-parsed; standard error goes to `err`, the exit status to `status`.
  std::shared_ptr<CBlockFileTemplate>
  block(const std::string &file, const std::vector<std::pair<std::string, std::string>> &params) {
    // Declared outside both lambdas so that the block outlives them. It is assigned before Parse
    // runs: a stop while the node is made leaves it null, and a stop in Parse or PostParse leaves
    // it partly read. Tests therefore look at status before they rely on the block.
    std::shared_ptr<CBlockFileTemplate> b;
    // The stop is caught by the inner exitStatusOf, so the outer callable returns normally and the
    // message printed before the stop still reaches err. A run that does not stop gives status -1.
    err = stderrOf([&] {
      status = exitStatusOf([&] {
        b = make_node<CBlockFileTemplate>(nullptr, templatePath(file));
        std::string text = "<Block BlockType=\"T\" Name=\"G1\" SID=\"1\">";
        // Names and values go into the XML text as they are, without escaping, so a parameter
        // holding an ampersand or a less-than sign would make the document malformed.
        for (const auto &p : params)
          text += "<P Name=\"" + p.first + "\">" + p.second + "</P>";
        b->Parse(CXMLParse::ParseText("b.xml", text + "</Block>"));
        b->PostParse();
      });
    });
    return b;
  }
  std::string err;
  int status = 0;
};

TEST_F(TemplateTest, CasesSetPortCountsInOrder) {
  const struct {
    const char *file, *value;
    size_t inputs;
  } cases[] = {
      {"select.xml", "2", 2},
      {"select.xml", "3", 3},
      // The default has no count: the last case examined gave 3.
      {"select.xml", "4", 3},
      // A count that is no number counts its characters.
      {"dollar.xml", "++-", 3},
      {"dollar.xml", "4", 4},
  };
  // Every row reads a new block, so the 3 expected for the value "4" comes from the cases examined
  // within that one block and is not left over from the row before.
  for (const auto &c : cases) {
    auto b = block(c.file, {{"Inputs", c.value}});
    // A stopped read may have left no usable block, hence the assertion before the block is
    // dereferenced.
    ASSERT_EQ(status, -1) << c.file << " " << c.value << "\n" << err;
    EXPECT_EQ(b->inPorts.size(), c.inputs) << c.file << " " << c.value;
    EXPECT_EQ(b->outPorts.size(), 1u);
  }
}

TEST_F(TemplateTest, EachBlockReadsItsOwnCopy) {
  auto a = block("select.xml", {{"Inputs", "2"}});
  auto b = block("select.xml", {{"Inputs", "3"}});
  // Both blocks are still alive here, so different pointers mean two separate trees and not one
  // address used twice.
  EXPECT_NE(a->templateRoot, b->templateRoot);
  EXPECT_EQ(a->inPorts.size(), 2u);
  EXPECT_EQ(b->inPorts.size(), 3u);
  // The first block's select is gone from its copy only.
  EXPECT_FALSE(a->templateRoot->hasChildren("select"));
}

TEST_F(TemplateTest, EarlierDefaultWins) {
  auto b = block("early.xml", {{"Mode", "a"}});
  // The whole step text is compared, leading line break included, so code added from a second
  // branch would fail the test just as the wrong branch would.
  EXPECT_EQ(b->stepCode, "\nd = 1;");
}

TEST_F(TemplateTest, NestedSelectsFlagsAndTime) {
  auto inStep = block("nested.xml", {{"Mode", "a"}, {"Where", "step"}});
  ASSERT_EQ(status, -1) << err;
  EXPECT_TRUE(inStep->dependsTime());
  EXPECT_TRUE(inStep->pure);
  EXPECT_EQ(inStep->schedulePriority, -1);
  EXPECT_TRUE(inStep->initCode.empty());

  // Mode stays the same and only Where changes. Time used in the step code makes the block depend
  // on time, while the same keyword in the init code does not.
  auto inInit = block("nested.xml", {{"Mode", "a"}, {"Where", "init"}});
  // The keyword is still in its dollar form after reading; it is replaced only when the code is
  // formatted for output.
  EXPECT_NE(inInit->initCode.find("$mdl_time"), std::string::npos);
  EXPECT_FALSE(inInit->dependsTime());
  // A template block keeps no name path.
  EXPECT_TRUE(inInit->namePath.empty());
}

TEST_F(TemplateTest, NoHitWarnsAndGoesOn) {
  auto b = block("nested.xml", {{"Mode", "b"}, {"Where", "step"}});
  // A select without a hit is only a warning: reading runs to its end and the block simply gets no
  // step code.
  EXPECT_EQ(status, -1);
  EXPECT_NE(err.find("WARNING: not any hit at select-case statement at Block:G1\n"),
            std::string::npos)
      << err;
  EXPECT_TRUE(b->stepCode.empty());
  // A select on a parameter the block does not give compares an empty text.
  block("early.xml", {});
  // The second line carries the text of the standard library's out_of_range exception, so this
  // expectation holds only with a library whose wording is exactly "map::at".
  EXPECT_NE(err.find("WARNING: Attr Mode not found at Block: G1\nException: map::at\n"),
            std::string::npos)
      << err;
}

TEST_F(TemplateTest, OverrideReplacesTheBaseHandler) {
  auto b = block("override.xml", {{"SampleTime", "0.5"}});
  // The given 0.5 does not reach the sampleTime field, which stays at 0.0. It is kept as text
  // among the attribute values instead.
  EXPECT_EQ(b->sampleTime, 0.0);
  EXPECT_EQ(b->attrValues.at("SampleTime"), "0.5");
  EXPECT_EQ(err.find("Already set"), std::string::npos) << err;

  // Without "override" the base handler is replaced with a message.
  b = block("again.xml", {{"SampleTime", "0.5"}});
  // Despite the word ASSERT the message does not end the reading, and the block is checked below
  // with the same results as in the override case.
  EXPECT_NE(err.find("ASSERT: ParseAttrInfo[SampleTime]: Already set"), std::string::npos);
  EXPECT_EQ(b->sampleTime, 0.0);
  EXPECT_EQ(b->attrValues.at("SampleTime"), "0.5");
}

TEST_F(TemplateTest, VectorParamsWrapParameterKeywords) {
  CNameOut out;
  auto b = block("gain.xml", {{"VectorParams1D", "on"}, {"Gain", "[1 2]"}});
  // Wrapping needs both the switch to be on and a value that is a vector: "[1 2]" is wrapped, "5"
  // stays bare, and with the switch off "[1 2]" stays bare too.
  EXPECT_EQ(b->fmtDollarAttr(out, "Gain"), "mdl_VectorParams1D([1 2])");
  EXPECT_EQ(b->fmtDollarString(out, b->stepCode), "p = mdl_VectorParams1D([1 2]) .* p;");
  b = block("gain.xml", {{"VectorParams1D", "on"}, {"Gain", "5"}});
  EXPECT_EQ(b->fmtDollarAttr(out, "Gain"), "5");
  b = block("gain.xml", {{"VectorParams1D", "off"}, {"Gain", "[1 2]"}});
  EXPECT_EQ(b->fmtDollarAttr(out, "Gain"), "[1 2]");
}

TEST_F(TemplateTest, UngivenParameterKeywordStops) {
  CNameOut out;
  auto b = block("gain.xml", {{"VectorParams1D", "on"}});
  ASSERT_EQ(status, -1) << err;
  // Reading accepts the missing parameter; the stop comes only when the step code is formatted.
  // That happens outside block(), so err and status are captured again by hand.
  err = stderrOf([&] { status = exitStatusOf([&] { b->fmtDollarString(out, b->stepCode); }); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "Invalid dollar var $Gain\n");
}

TEST_F(TemplateTest, BadTemplatesStop) {
  const std::string prefix = std::string(MODELGEN_TEST_INPUTS) + "/templates/";
  // Each message ends with the opening parenthesis, so that the text behind it begins with the
  // location that the checks below examine.
  const struct {
    const char *file, *message;
  } cases[] = {
      {"badflag.xml", "Invalid attribute color ("},
      {"comment.xml", "Invalid child '<xmlcomment>' ("},
      {"badcount.xml", "Invalid value 'x' for attribute inports ("},
      {"negcount.xml", "Invalid value '-1' for attribute outports ("},
      {"negcase.xml", "Invalid value '-2' for attribute inports ("},
      {"badbool.xml", "Invalid value '-1' for attribute mandatory ("},
      {"badprio.xml", "Invalid value '1.5' for attribute schedulepriority ("},
  };
  for (const auto &c : cases) {
    block(c.file, {{"Inputs", "2"}});
    EXPECT_EQ(status, 1) << c.file;
    const size_t at = err.find(c.message);
    ASSERT_NE(at, std::string::npos) << c.file << "\n" << err;
    // The message names the template file.
    const std::string rest = err.substr(at + std::strlen(c.message));
    EXPECT_NE(rest.find(c.file), std::string::npos) << rest;
    // The first closing parenthesis must be the one that ends the message, so the test input path
    // must not contain one itself.
    EXPECT_EQ(rest.substr(rest.find(')')), ")\n") << rest;
  }
}

} // namespace
