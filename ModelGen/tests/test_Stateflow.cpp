// The Stateflow tree of a model and the S-Function blocks that take their
// MATLAB function from it.
#include "ModelGen/Reader/MdlTreeStateflow.h"
#include "ModelGen/Blocks/MdlTreeUnknown.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "ModelGen/Reader/MdlTreeVisitor.h"
#include "ModelGen/tests/TestSupport.h"

using namespace MdlTree;
using MdlTest::exitStatusOf;
using MdlTest::makeRoot;
using MdlTest::modelMembers;
using MdlTest::stderrOf;

namespace {

// Both texts are pasted into XML as they are, so special characters must already be escaped. When
// isEML is set, script must not be null, because it is appended to a string.
struct SState {
  const char *isEML;
  const char *script;
};

// A state with all its parameters; isEML null: no "eml" element.
std::string state(const SState &s) {
  std::string x = "<state SSID=\"3\"><P Name=\"labelString\">l</P><P Name=\"position\">p</P>"
                  "<P Name=\"fontSize\">1</P><P Name=\"superState\">SUBCHART</P>"
                  "<P Name=\"subviewer\">2</P><P Name=\"type\">FUNC_STATE</P>"
                  "<P Name=\"decomposition\">CLUSTER_STATE</P>";
  if (s.isEML)
    x += std::string("<eml><P Name=\"isEML\">") + s.isEML + "</P><P Name=\"script\">" + s.script +
         "</P><P Name=\"editorLayout\" x=\"1\"><P Name=\"a\">1</P><b/></P></eml>";
  return x + "</state>";
}

// The number becomes chartFileNumber, the value a block's tag refers to. The id is 2 in every
// chart and cannot tell them apart. No "visible" parameter is written, which is why the tree test
// expects 0 for it.
std::string chart(int number, const std::vector<SState> &states) {
  std::string x = "<chart id=\"2\"><P Name=\"name\">c</P><P Name=\"windowPosition\">w</P>"
                  "<P Name=\"viewLimits\">v</P><P Name=\"screen\">s</P><P Name=\"viewObj\">2</P>"
                  "<P Name=\"ssIdHighWaterMark\">3</P><P Name=\"decomposition\">d</P>"
                  "<P Name=\"type\">EML_CHART</P><P Name=\"chartFileNumber\">" +
                  std::to_string(number) +
                  "</P><P Name=\"disableImplicitCasting\">1</P><eml/><Children>";
  for (const SState &s : states)
    x += state(s);
  return x + "<data/><transition/><junction/></Children></chart>";
}

// Takes any number of chart texts joined together, or none.
std::string machine(const std::string &charts) {
  return "<machine id=\"1\"><P Name=\"created\">today</P><P Name=\"isLibrary\">0</P>"
         "<P Name=\"sfVersion\">1</P><Children><target/>" +
         charts + "</Children></machine>";
}

// Without an entry for its type the S-Function block would stop the read before any Stateflow
// check is reached.
const char *const SFunctionDefaults =
    "<Block BlockType=\"S-Function\"><P Name=\"FunctionName\">sf_sfun</P>"
    "<P Name=\"SFunctionDeploymentMode\">off</P><P Name=\"SFunctionModules\">''</P>"
    "<P Name=\"EnableBusSupport\">off</P></Block>";

class StateflowTest : public MdlTest::CMdlFixture {
protected:
  // Reads a model with one S-Function block of the tag and port counts and
  // the Stateflow member (none when empty), then post-parses the block.
  void read(const std::string &stateflow, const std::string &tag = "sf_sfun m c 1",
            const std::string &ports = "[1 1]", bool post = true) {
    auto members = modelMembers("<Block BlockType=\"S-Function\" Name=\"F\" SID=\"1\">"
                                "<P Name=\"Tag\">" +
                                    tag + "</P><P Name=\"PortCounts\">" + ports + "</P></Block>",
                                SFunctionDefaults);
    // An empty text means that the archive has no Stateflow member at all, which is not the same
    // as a member without charts.
    if (!stateflow.empty())
      members["simulink/stateflow.xml"] = stateflow;
    root = makeRoot(members);
    // Parsing and post-parsing share one capture, as either may stop. If Parse stops, fn keeps its
    // former value, so a test must look at status before it uses fn.
    err = stderrOf([&] {
      status = exitStatusOf([&] {
        root->Parse(nullptr);
        fn = std::dynamic_pointer_cast<CBlockSFunction>(
            root->modelInformation->model->system->blocks.front());
        // The search for the chart's script happens in PostParse and stops when nothing fits.
        // Tests that only look at the parsed block or tree therefore pass false.
        if (post)
          fn->PostParse();
      });
    });
  }
  std::shared_ptr<CSLXFile> root;
  std::shared_ptr<CBlockSFunction> fn;
  std::string err;
  int status = 0;
};

TEST_F(StateflowTest, TreeOfMachinesChartsAndStates) {
  read("<Stateflow>" + machine(chart(1, {{"1", "function y = f(u)"}})) +
           machine(chart(7, {{"0", "s"}, {"1", "t"}})) +
           "<instance id=\"4\"><P Name=\"name\">c</P><P Name=\"machine\">1</P>"
           "<P Name=\"chart\">2</P></instance><P Name=\"x\">1</P></Stateflow>",
       "sf_sfun m c 1", "[1 1]", false);
  ASSERT_EQ(status, -1) << err;
  const CStateflow &sf = *root->stateflow;
  ASSERT_EQ(sf.machines.size(), 2u);
  ASSERT_EQ(sf.instances.size(), 1u);
  EXPECT_EQ(sf.instances[0]->chart, 2);
  EXPECT_EQ(sf.machines[0]->created, "today");
  // The visitor gathers the charts of all machines into one list in file order, so front is chart
  // 1 of the first machine and back is chart 7 of the second.
  CVisitor_List<CStateflowChart> charts(root->stateflow);
  ASSERT_EQ(charts.list.size(), 2u);
  EXPECT_EQ(charts.list.front()->chartFileNumber, 1);
  EXPECT_EQ(charts.list.back()->states.size(), 2u);
  const CStateflowState &s = *charts.list.front()->states[0];
  EXPECT_EQ(s.isEML, 1);
  EXPECT_EQ(s.script, "function y = f(u)");
  EXPECT_EQ(charts.list.front()->visible, 0);
  // Only the root's own P is reported; the editor layout passes silently.
  EXPECT_EQ(err, "simulink/stateflow.xml/Stateflow/P - Warning: Unsupported XML element \n");
}

// A missing eml element is reported twice, for itself and for its parameters, but the read goes on
// and isEML stays 0.
TEST_F(StateflowTest, StateWithoutEmlWarns) {
  read("<S>" + machine(chart(1, {{nullptr, nullptr}})) + "</S>", "sf_sfun m c 1", "[1 1]", false);
  EXPECT_NE(err.find(" - Warning: Missing element eml\n"), std::string::npos) << err;
  EXPECT_NE(err.find(" - Warning: Missing element eml.P\n"), std::string::npos) << err;
  CVisitor_List<CStateflowState> states(root->stateflow);
  ASSERT_EQ(states.list.size(), 1u);
  EXPECT_EQ(states.list.front()->isEML, 0);
}

// The tag must consist of four words, the last being the chart number. Quotes keep "a model"
// together as one word. The number is read as far as its digits go: "-2z" gives -2 and "x" gives
// 0, without an error at this point. Three, five or no words stop the read.
TEST_F(StateflowTest, TagNamesTheChart) {
  const struct {
    const char *tag;
    int chart;
  } cases[] = {
      {"sf_sfun m c 3", 3},
      {"sf_sfun \"a model\" c 3", 3},
      {"sf_sfun m c x", 0},
      {"sf_sfun m c -2z", -2},
  };
  for (const auto &c : cases) {
    read("", c.tag, "[1 1]", false);
    ASSERT_EQ(status, -1) << c.tag << "\n" << err;
    EXPECT_EQ(fn->chartNumber, c.chart) << c.tag;
  }
  for (const char *tag : {"sf_sfun m 3", "sf_sfun m c d 3", ""}) {
    read("", tag, "[1 1]", false);
    EXPECT_EQ(status, 1) << tag;
    EXPECT_EQ(err, "Error: Invalid S-Function Tag\n") << tag;
  }
}

// Two non-negative numbers in brackets, separated by blanks. Extra blanks are accepted, but a
// comma, a missing bracket, a single number or trailing text is not.
TEST_F(StateflowTest, PortCounts) {
  const struct {
    const char *text;
    int in, out; // -1: refused
  } cases[] = {
      {"[2 1]", 2, 1}, {"[ 2  0]", 2, 0}, {"[0 3]", 0, 3},   {"[2,1]", -1, 0},
      {"[2]", -1, 0},  {"[-1 1]", -1, 0}, {"[2 1]x", -1, 0}, {"2 1", -1, 0},
  };
  for (const auto &c : cases) {
    read("", "sf_sfun m c 1", c.text, false);
    if (c.in < 0) {
      EXPECT_EQ(status, 1) << c.text;
      EXPECT_NE(err.find(std::string("Invalid value '") + c.text + "' for attribute PortCounts ("),
                std::string::npos)
          << c.text << "\n"
          << err;
      // A refused read leaves no block of this case whose ports could be counted.
      continue;
    }
    ASSERT_EQ(status, -1) << c.text << "\n" << err;
    EXPECT_EQ(fn->inPorts.size(), size_t(c.in)) << c.text;
    EXPECT_EQ(fn->outPorts.size(), size_t(c.out)) << c.text;
  }
}

// The first script line, the function declaration, is left out of scriptLines. The line ends are
// character references because an XML parser turns a literal carriage return and line feed into a
// plain line feed. A final line end adds no empty line, but a blank line inside the body is kept.
// A declaration alone gives an empty body and is still accepted.
TEST_F(StateflowTest, ScriptOfTheMatchingChart) {
  const struct {
    std::string charts;
    std::vector<std::string> lines;
  } cases[] = {
      {chart(1, {{"1", "function y = f(u)&#13;&#10;y = 2*u;&#13;&#10;"}}), {"y = 2*u;"}},
      {chart(1, {{"1", "function y = f(u)"}}), {}},
      // The last matching chart decides; others are passed over.
      {chart(1, {{"1", "function a&#10;a1"}}) + chart(2, {{"1", "function b&#10;b1"}}) +
           chart(1, {{"1", "function c&#10;c1&#10;&#10;c2"}}),
       {"c1", "", "c2"}},
  };
  for (const auto &c : cases) {
    read("<S>" + machine(c.charts) + "</S>");
    ASSERT_EQ(status, -1) << err;
    EXPECT_EQ(fn->scriptLines, c.lines) << c.charts;
  }
}

// The block's tag asks for chart 1. The cases are no Stateflow member, only a chart 2, two MATLAB
// states in one chart, a state that is not MATLAB, and an empty script. All end with the same
// message, so it does not tell which condition failed.
TEST_F(StateflowTest, NoUsableChartStops) {
  const std::string cases[] = {
      "",
      "<S>" + machine(chart(2, {{"1", "function y = f(u)"}})) + "</S>",
      "<S>" + machine(chart(1, {{"1", "function y = f(u)"}, {"1", "function y = f(u)"}})) + "</S>",
      "<S>" + machine(chart(1, {{"0", "function y = f(u)"}})) + "</S>",
      "<S>" + machine(chart(1, {{"1", ""}})) + "</S>",
  };
  for (const auto &c : cases) {
    read(c);
    EXPECT_EQ(status, 1) << c;
    EXPECT_EQ(err, "Could not find stateflow matlab function\n") << c;
  }
}

} // namespace
