// The Graphviz dump of a model read from member texts, checked as text and
// by Graphviz itself.
#include "ModelGen/Passes/PassConnect.h"
#include "ModelGen/Passes/PassOutputName.h"
#include "ModelGen/Passes/PassPrintDot.h"
#include "ModelGen/Reader/MdlTreeBlock.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "ModelGen/Reader/MdlTreeVisitor.h"
#include "ModelGen/tests/TestSupport.h"
#include "qblib2/tests/ToolRun.h"

#include <filesystem>
#include <sstream>

using namespace MdlTree;

namespace {

// Default parameters by block type, passed along with each model. They let the short blocks built
// below go without parameters of their own.
const char *const TypeDefaults =
    "<Block BlockType=\"Constant\"><P Name=\"Value\">1</P><P Name=\"VectorParams1D\">off</P>"
    "<P Name=\"SamplingMode\">Sample based</P><P Name=\"FramePeriod\">inf</P>"
    "<P Name=\"PreserveConstantTs\">off</P></Block>"
    "<Block BlockType=\"Scope\"><P Name=\"NumInputPorts\">1</P></Block>"
    "<Block BlockType=\"Terminator\"/>"
    "<Block BlockType=\"Inport\"><P Name=\"Port\">1</P></Block>"
    "<Block BlockType=\"Outport\"><P Name=\"Port\">1</P></Block>"
    "<Block BlockType=\"SubSystem\"/>";

std::string constant(const char *name, const char *sid) {
  return std::string("<Block BlockType=\"Constant\" Name=\"") + name + "\" SID=\"" + sid + "\"/>";
}
std::string scope(const char *name, const char *sid) {
  return std::string("<Block BlockType=\"Scope\" Name=\"") + name + "\" SID=\"" + sid + "\"/>";
}
// An end point is written as the block's sid, then #out: or #in:, then the port number counted
// from 1.
std::string line(const char *src, const char *dst) {
  return std::string("<Line><P Name=\"Src\">") + src + "</P><P Name=\"Dst\">" + dst + "</P></Line>";
}
// A subsystem holding In1 -> Out1.
std::string passThrough(const char *name, const char *sid) {
  // The inner sids are the outer one with a digit appended: subsystem 2 holds 21 and 22. Lines
  // find blocks by sid, so a caller must not use these numbers for other blocks.
  const std::string s = sid;
  return "<Block BlockType=\"SubSystem\" Name=\"" + std::string(name) + "\" SID=\"" + s +
         "\"><System>"
         "<Block BlockType=\"Inport\" Name=\"In1\" SID=\"" +
         s + "1\"/><Block BlockType=\"Outport\" Name=\"Out1\" SID=\"" + s + "2\"/>" +
         line((s + "1#out:1").c_str(), (s + "2#in:1").c_str()) + "</System></Block>";
}

class PrintDotTest : public MdlTest::CMdlFixture {
protected:
  // Reads the model and joins its ports, as the pipeline does before the dump.
  void read(const std::string &system) {
    root = MdlTest::makeRoot(MdlTest::modelMembers(system, TypeDefaults));
    // Missing optional parameters only warn.
    stderrOf([&] {
      // No XML is passed in: the root reads the member texts that makeRoot was given.
      root->Parse(nullptr);
      CVisitor_Callback<CNode> post([](CNode *n) {
        n->PostParse();
        return true;
      });
      // PostParse has to run over the whole finished tree before the ports are joined. The
      // callback returns true so that the walk goes down to the last node.
      post.visit(root.get(), "");
      CPassConnect().start(root);
    });
  }
  std::string dump() {
    std::ostringstream out;
    {
      // The inner braces end the pass before the text is read, so that nothing it still writes on
      // destruction is missed.
      CPassPrintDot dot(out);
      dot.start(root->modelInformation);
    }
    return out.str();
  }
  static std::string stderrOf(const std::function<void()> &f) { return MdlTest::stderrOf(f); }

  std::shared_ptr<CSLXFile> root;
};

// A node line is followed by its outgoing edges and then by a line holding just the indentation.
// The breaks inside a label are a backslash and an n in the file itself, which Graphviz
// interprets.
const char *const Pair = "digraph G {\n"
                         "  compound=true;\n"
                         "  \n"
                         "  a[label=\"a\\nConstant\\nbDependsContinuous: 0\\n\"];\n"
                         "  a -> b;\n"
                         "  \n"
                         "  b[label=\"b\\nScope\\nbDependsContinuous: 0\\n\"];\n"
                         "  \n"
                         "}\n";

TEST_F(PrintDotTest, TwoBlocksAndALine) {
  read(constant("a", "1") + scope("b", "2") + line("1#out:1", "2#in:1"));
  EXPECT_EQ(dump(), Pair);
}

TEST_F(PrintDotTest, NamedFormWritesTheGraphAndTheBatchFile) {
  read(constant("a", "1") + scope("b", "2") + line("1#out:1", "2#in:1"));
  const std::string dir = zqvtest::scratchDir("printdot");
  // Stops the test here if there is no folder, because the next steps would otherwise switch the
  // working folder to an empty path.
  ASSERT_FALSE(dir.empty());
  // The files land in the working folder.
  const std::filesystem::path before = std::filesystem::current_path();
  // The working folder belongs to the whole process, so it is put back right after the dump,
  // before the checks. The files are then read by their path in the scratch folder.
  std::filesystem::current_path(dir);
  {
    // Given a name instead of a stream, the pass writes m.dot and m.bat. The braces end it before
    // the files are read back.
    CPassPrintDot dot("m");
    dot.start(root->modelInformation);
  }
  std::filesystem::current_path(before);
  EXPECT_EQ(zqvtest::readFile(dir + "/m.dot"), Pair);
  EXPECT_EQ(zqvtest::readFile(dir + "/m.bat"), "dot m.dot -Tsvg -om.svg\nexplorer m.svg\n");
  // The text checks above have already run by now; without Graphviz just the rendering is skipped.
  if (!zqvtest::haveProgram("dot"))
    GTEST_SKIP() << "graphviz not installed";
  EXPECT_EQ(zqvtest::run("cd '" + dir + "' && dot -Tsvg m.dot -o /dev/null 2>&1"), 0);
}

TEST_F(PrintDotTest, UnwritableFileIsNoError) {
  read(constant("a", "1"));
  // The folder does not exist, so the files cannot be created. The dump is expected to carry on
  // without a message and without ending the run.
  CPassPrintDot dot("/nonexistent-folder/m");
  EXPECT_EQ(stderrOf([&] { dot.start(root->modelInformation); }), "");
}

TEST_F(PrintDotTest, SubsystemsAreClustersAndEdgesReachTheirInports) {
  read(constant("Cst", "1") + passThrough("Sub", "2") + scope("Sc", "3") +
       line("1#out:1", "2#in:1") + line("2#out:1", "3#in:1"));
  // An edge to a subsystem ends at the Inport inside it, so Cst points to Sub_In1. Inner node ids
  // carry the subsystem's name as a prefix to stay unique in the graph, while their labels keep
  // the plain block name.
  EXPECT_EQ(dump(), "digraph G {\n"
                    "  compound=true;\n"
                    "  \n"
                    "  Cst[label=\"Cst\\nConstant\\nbDependsContinuous: 0\\n\"];\n"
                    "  Cst -> Sub_In1;\n"
                    "  \n"
                    "  subgraph clusterSub {\n"
                    "    Sub [shape=point style=invis];\n"
                    "    \n"
                    "    Sub_In1[label=\"In1\\nInport\\nbDependsContinuous: 0\\n\"];\n"
                    "    Sub_In1 -> Sub_Out1;\n"
                    "    \n"
                    "    Sub_Out1[label=\"Out1\\nOutport\\nbDependsContinuous: 0\\n\"];\n"
                    "    \n"
                    "  }\n"
                    "  Sc[label=\"Sc\\nScope\\nbDependsContinuous: 0\\n\"];\n"
                    "  \n"
                    "}\n");
}

TEST_F(PrintDotTest, EmptySystems) {
  read("");
  EXPECT_EQ(dump(), "digraph G {\n  compound=true;\n  \n}\n");
  // Reading again replaces the root, so this is a separate model. A subsystem without content
  // still gives a cluster, which holds just its invisible point node.
  read("<Block BlockType=\"SubSystem\" Name=\"E\" SID=\"1\"><System/></Block>");
  EXPECT_EQ(dump(), "digraph G {\n  compound=true;\n  \n"
                    "  subgraph clusterE {\n    E [shape=point style=invis];\n    \n  }\n}\n");
}

TEST_F(PrintDotTest, BranchesGiveOneEdgeEachInThePortsOrder) {
  // The branches name block 3 before block 2, although b stands before c among the blocks. The
  // edges have to follow the branches.
  read(constant("a", "1") + scope("b", "2") + scope("c", "3") +
       "<Line><P Name=\"Src\">1#out:1</P><Branch><P Name=\"Dst\">3#in:1</P></Branch>"
       "<Branch><P Name=\"Dst\">2#in:1</P></Branch></Line>");
  const std::string text = dump();
  EXPECT_NE(text.find("  a -> c;\n  a -> b;\n  \n"), std::string::npos) << text;
}

TEST_F(PrintDotTest, KeywordsAreQuotedIDs) {
  // DOT keywords are recognised in any case, so Node and STRICT need quotes just as edge does.
  // Quotes go on when the whole id is a keyword: Graph_In1 and clusterGraph merely contain one and
  // stay bare.
  read(constant("Node", "1") + passThrough("Graph", "2") + scope("edge", "3") +
       scope("STRICT", "4") + line("1#out:1", "2#in:1") + line("2#out:1", "3#in:1") +
       "<Block BlockType=\"Constant\" Name=\"subgraph\" SID=\"5\"/>" + line("5#out:1", "4#in:1"));
  const std::string text = dump();
  for (const char *l : {"  \"Node\"[label=\"Node\\nConstant\\nbDependsContinuous: 0\\n\"];\n",
                        "  \"Node\" -> Graph_In1;\n", "  subgraph clusterGraph {\n",
                        "    \"Graph\" [shape=point style=invis];\n",
                        "  \"edge\"[label=\"edge\\nScope\\nbDependsContinuous: 0\\n\"];\n",
                        "  \"subgraph\" -> \"STRICT\";\n"})
    EXPECT_NE(text.find(l), std::string::npos) << l << text;
  if (!zqvtest::haveProgram("dot"))
    GTEST_SKIP() << "graphviz not installed";
  const std::string dir = zqvtest::scratchDir("printdot-keywords");
  ASSERT_TRUE(zqvtest::writeFile(dir + "/k.dot", text));
  std::string out;
  // The messages of dot are collected in out, so that a syntax error in the graph shows up in the
  // failure text.
  EXPECT_EQ(zqvtest::run("dot -Tsvg '" + dir + "/k.dot' -o /dev/null 2>&1", &out), 0) << out;
}

TEST_F(PrintDotTest, NamesGivenBeforeStay) {
  read(constant("a", "1") + scope("a", "2") + line("1#out:1", "2#in:1"));
  CPassOutputName().start(root);
  // A reference, not a copy: the blocks appended below have to be in the model when it is dumped.
  auto &blocks = root->modelInformation->model->system->blocks;
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks.back()->outputName, "a_2");
  // A block named since (as the writer's pass would) keeps its name too.
  auto extra = make_node<CBlock>(root->modelInformation->model->system);
  extra->name = "a";
  // An output name set by hand, which differs from what the block's name a would give. The dump
  // has to leave it as it is.
  extra->outputName = "kept";
  blocks.push_back(extra);
  auto fresh = make_node<CBlock>(root->modelInformation->model->system);
  // This block has no output name yet and its own name is already taken by the block before it, so
  // the dump has to give it kept_2.
  fresh->name = "kept";
  blocks.push_back(fresh);
  // The dump fills in missing output names in the model itself, which is why the names are read
  // back from the blocks afterwards.
  const std::string text = dump();
  EXPECT_NE(text.find("  a -> a_2;\n"), std::string::npos) << text;
  std::vector<std::string> names;
  for (const auto &b : blocks)
    names.push_back(b->outputName);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "a_2", "kept", "kept_2"}));
}

} // namespace
