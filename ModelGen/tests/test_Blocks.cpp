// The block library: ports and links, subsystem kinds, names, the block
// readers, operator tables, list strings and code keywords.
#include "ModelGen/Blocks/MdlTreeArithmetic.h"
#include "ModelGen/Reader/MdlTreeControl.h"
#include "ModelGen/Blocks/MdlTreeRouting.h"
#include "ModelGen/Blocks/ParamListStrings.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/MdlTreePortBlocks.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "ModelGen/Reader/OutBlockInterface.h"
#include "ModelGen/tests/TestSupport.h"

#include <sstream>

using namespace MdlTree;
using MdlTest::exitStatusOf;
using MdlTest::makeRoot;
using MdlTest::modelMembers;
using MdlTest::stderrOf;
typedef CBlock::CPort CPort;

namespace {

// Keeps the parsed root alive between a read and its checks. The next read replaces both root and
// status.
class BlocksTest : public MdlTest::CMdlFixture {
protected:
  // Returns what Parse wrote to standard error and leaves the exit status in status, -1 when Parse
  // returned normally. PostParse is not run, so tests that need its results call it themselves.
  std::string read(const std::string &system, const std::string &defaults = "") {
    root = makeRoot(modelMembers(system, defaults));
    return stderrOf([&] { status = exitStatusOf([&] { root->Parse(nullptr); }); });
  }
  std::shared_ptr<CSystem> system() { return root->modelInformation->model->system; }
  // The index counts from 0 in list order and must lie within the list, as std::advance does not
  // check it. A block of another class gives a null pointer.
  template <class T = CBlock> std::shared_ptr<T> block(int i) {
    auto it = system()->blocks.begin();
    std::advance(it, i);
    return std::dynamic_pointer_cast<T>(*it);
  }
  std::shared_ptr<CSLXFile> root;
  int status = 0;
};

// Gives each type an empty defaults entry, so {"Sum"} becomes a single Block element with
// BlockType Sum and no parameters.
std::string typeDefaults(const std::vector<std::string> &types) {
  std::string s;
  for (const auto &t : types)
    s += "<Block BlockType=\"" + t + "\"/>";
  return s;
}

// A port name is made of the block's sid, the direction and a number counted from 1. CreatePorts
// can run again to name ports that were added later.
TEST_F(BlocksTest, PortNamesLinksAndUnlinking) {
  auto r = makeRoot({});
  auto a = make_node<CBlock>(r);
  a->sid = "12::3";
  // The resized slots are null until CreatePorts fills them. The trigger port already exists and
  // only receives its name.
  a->inPorts.resize(2);
  a->outPorts.resize(1);
  a->triggerPort = std::make_shared<CPort>(a.get(), "");
  a->CreatePorts();
  EXPECT_EQ(a->inPorts[0]->name, "12::3#in:1");
  EXPECT_EQ(a->inPorts[1]->name, "12::3#in:2");
  EXPECT_EQ(a->outPorts[0]->name, "12::3#out:1");
  EXPECT_EQ(a->triggerPort->name, "12::3#trigger");
  auto all = a->getAllPorts();
  // One output, two inputs and the trigger make four, with the output first and the trigger last.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], a->outPorts[0]);
  EXPECT_EQ(all[3], a->triggerPort);

  // The index counts from 0, so the second output has index 1 but is named out:2. Its name stays
  // empty until CreatePorts runs again.
  auto extra = a->CreateExtraPort(CPort::PortType_Out, "x");
  EXPECT_EQ(extra->index, 1);
  EXPECT_EQ(extra->name, "");
  a->CreatePorts();
  EXPECT_EQ(extra->name, "12::3#out:2");

  // Two links, one removal in both directions: one link each way is left.
  auto b = make_node<CBlock>(r);
  b->inPorts.resize(1);
  b->CreatePorts();
  // Linking the same pair twice is not merged: each side then holds two entries, and one removal
  // leaves 2 - 1 = 1.
  CPort::connect(a->outPorts[0], b->inPorts[0]);
  CPort::connect(a->outPorts[0], b->inPorts[0]);
  EXPECT_TRUE(a->outPorts[0]->removeConnected(b->inPorts[0].get(), true));
  EXPECT_EQ(a->outPorts[0]->getConnected().size(), 1u);
  EXPECT_EQ(b->inPorts[0]->getConnected().size(), 1u);
  EXPECT_TRUE(b->hasConnectedInPorts());
  // An empty label finds the port that CreatePorts made without one, and an unknown label gives
  // null.
  EXPECT_EQ(b->getInPort(""), b->inPorts[0]);
  EXPECT_EQ(b->getInPort("x"), nullptr);

  // A destroyed port leaves no link behind.
  b->inPorts[0].reset();
  // The link did not keep the port alive. Giving up the entry in the vector destroyed it, and that
  // also took it out of the list on the other side.
  EXPECT_TRUE(a->outPorts[0]->getConnected().empty());
}

const char *const SubsystemDefaults =
    "<Block BlockType=\"SubSystem\"/><Block BlockType=\"Inport\"/>"
    "<Block BlockType=\"Outport\"/><Block BlockType=\"EnablePort\"/>"
    "<Block BlockType=\"TriggerPort\"/><Block BlockType=\"ResetPort\"/>"
    "<Block BlockType=\"ActionPort\"/><Block BlockType=\"ForIterator\"/>"
    "<Block BlockType=\"Terminator\"/>";

// The outer block takes SID 1, so callers give inner blocks SIDs of the form 1::n. The inner text
// goes in as it is and must be well-formed XML.
std::string subsystem(const std::string &inner, const std::string &atomic = "off") {
  return "<Block BlockType=\"SubSystem\" Name=\"S\" SID=\"1\"><P Name=\"TreatAsAtomicUnit\">" +
         atomic + "</P><System>" + inner + "</System></Block>";
}

// The kind follows from the control blocks inside and only without them from the atomic setting:
// an enable port gives 1 even when atomic is on. A trigger port outranks an enable port, and a
// loop iterator outranks an action port.
TEST_F(BlocksTest, SubsystemKinds) {
  struct {
    std::string inner;
    const char *atomic;
    int kind;
  } cases[] = {
      {"", "off", 0},
      {"", "on", 2},
      {"<Block BlockType=\"EnablePort\" Name=\"E\" SID=\"1::1\"/>", "on", 1},
      {"<Block BlockType=\"TriggerPort\" Name=\"T\" SID=\"1::1\"/>", "off", 4},
      {"<Block BlockType=\"ResetPort\" Name=\"R\" SID=\"1::1\"/>", "off", 4},
      {"<Block BlockType=\"ActionPort\" Name=\"A\" SID=\"1::1\"/>", "off", 3},
      {"<Block BlockType=\"EnablePort\" Name=\"E\" SID=\"1::1\"/>"
       "<Block BlockType=\"TriggerPort\" Name=\"T\" SID=\"1::2\"/>",
       "off", 4},
      {"<Block BlockType=\"ActionPort\" Name=\"A\" SID=\"1::1\"/>"
       "<Block BlockType=\"ForIterator\" Name=\"F\" SID=\"1::2\"/>",
       "off", 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.inner + c.atomic);
    read(subsystem(c.inner, c.atomic), SubsystemDefaults);
    auto s = block<CBlockSubSystem>(0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->subsystemKind, c.kind);
    // Kinds 4 and 5 both count as triggered, so the iterator case is expected to answer false
    // here.
    EXPECT_EQ(s->isNonTriggered(), c.kind < 4);
  }
}

TEST_F(BlocksTest, SubsystemPortsFollowPortNumbers) {
  // The Inport blocks stand in the reverse order of their Port values, so a reader that went by
  // file order would give the labels the wrong way round.
  const std::string inner = "<Block BlockType=\"Inport\" Name=\"second\" SID=\"1::1\">"
                            "<P Name=\"Port\">2</P></Block>"
                            "<Block BlockType=\"Inport\" Name=\"first\" SID=\"1::2\">"
                            "<P Name=\"Port\">1</P></Block>"
                            "<Block BlockType=\"EnablePort\" Name=\"en\" SID=\"1::3\"/>"
                            "<Block BlockType=\"EnablePort\" Name=\"en2\" SID=\"1::4\"/>";
  read(subsystem(inner), SubsystemDefaults);
  auto s = block<CBlockSubSystem>(0);
  ASSERT_EQ(s->inPorts.size(), 2u);
  EXPECT_EQ(s->inPorts[0]->label, "first");
  EXPECT_EQ(s->inPorts[1]->label, "second");
  // With two enable ports inside, the first one in the file gives the label.
  EXPECT_EQ(s->enablePort->label, "en");
  EXPECT_EQ(s->getInPort("second"), s->inPorts[1]);

  // Through the subsystem: an outside source sees the Inport block inside.
  auto src = make_node<CBlock>(system());
  // This source is not added to the system's block list; the walk below needs only its ports and
  // links.
  src->outPorts.resize(1);
  src->CreatePorts();
  s->CreatePorts();
  // The list holds weak pointers and follows the port numbers: entry 0 is the block with Port 1,
  // which the file lists second.
  auto inner1 = s->system->inportBlocks[0].lock();
  inner1->CreatePorts();
  CPort::connect(src->outPorts[0], s->inPorts[0]);
  // The only direct link ends at the subsystem's own input port. The walk goes through it and
  // reports the output of the Inport block inside, which carries the same signal.
  auto seen = src->outPorts[0]->getConnectedSkipSubsystem();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen.front(), inner1->outPorts[0]);
  // The same path walked backwards, from the Inport block out to the block that feeds the
  // subsystem.
  auto feeding = std::dynamic_pointer_cast<CBlockPort>(inner1)->getConnectedBlocks();
  ASSERT_EQ(feeding.size(), 1u);
  EXPECT_EQ(feeding[0], src);

  // Numbers that are not exactly 1..n stop the run.
  const std::string gap =
      "<Block BlockType=\"Inport\" Name=\"x\" SID=\"1::1\"><P Name=\"Port\">2</P>"
      "</Block>";
  // There is one Inport, so the only valid number is 1 and the 2 is refused.
  std::string err = read(subsystem(gap), SubsystemDefaults);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("Invalid value '2' for attribute Port ("), std::string::npos) << err;
}

// Two kinds of names are checked. Name paths are built from the Name attributes and start with the
// fixed word model. Unique output names are built from outputName and leave the root system out,
// unless the root system itself is asked, which then gives the model's name m.
TEST_F(BlocksTest, NamePathsAndUniqueOutputNames) {
  const std::string nested =
      subsystem("<Block BlockType=\"SubSystem\" Name=\"S2\" SID=\"1::1\"><System>"
                "<Block BlockType=\"SubSystem\" Name=\"S3\" SID=\"1::2\"><System>"
                "<Block BlockType=\"Terminator\" Name=\"B\" SID=\"1::3\"/></System></Block>"
                "</System></Block>") +
      "<Block BlockType=\"Terminator\" Name=\"Gain&#10;2\" SID=\"9\"/>";
  read(nested, SubsystemDefaults);
  auto s1 = block<CBlockSubSystem>(0);
  auto s2 = std::dynamic_pointer_cast<CBlockSubSystem>(s1->system->blocks.front());
  auto s3 = std::dynamic_pointer_cast<CBlockSubSystem>(s2->system->blocks.front());
  auto b = s3->system->blocks.front();
  // The Name holds a line break, written as a character reference in the XML, and the path shows
  // an underscore in its place.
  EXPECT_EQ(block(1)->calcNamePath(), "model/Gain_2");
  EXPECT_EQ(b->calcNamePath(), "model/S/S2/S3/B");
  EXPECT_EQ(s3->system->calcNamePath(), "model/S/S2/S3");
  // The output names differ from the Name attributes, so a mix-up of the two would show. Joined
  // from the outside in, they give s1_s2_s3_b.
  s1->outputName = "s1";
  s2->outputName = "s2";
  s3->outputName = "s3";
  b->outputName = "b";
  EXPECT_EQ(b->getUniqueOutputName(), "s1_s2_s3_b");
  EXPECT_EQ(s3->system->getUniqueOutputName(), "s1_s2_s3");
  EXPECT_EQ(system()->getUniqueOutputName(), "m");
}

// Each operator is the text that goes with one input, so there are as many operators as input
// ports. The bar is only a spacer: |+- describes two inputs, not three. A leading plus or star
// gives an empty text, and a count of 2 stands for two multiplied inputs. Division after the first
// input is ./ element by element, but a multiplication by inv for matrices.
TEST_F(BlocksTest, SumAndProductOperators) {
  struct {
    const char *type;
    const char *inputs;
    const char *mult;
    std::vector<std::string> ops;
  } cases[] = {{"Sum", "|+-", "", {"", "-"}},
               {"Sum", "++-", "", {"", "+", "-"}},
               {"Sum", "1", "", {"sum"}},
               {"Product", "2", "Element-wise(.*)", {"", ".*"}},
               {"Product", "*/", "Matrix(*)", {"", " * inv"}},
               {"Product", "/*", "Element-wise(.*)", {"inv", ".*"}},
               {"Product", "/", "Matrix(*)", {"inv"}},
               {"Product", "/", "Element-wise(.*)", {"inv"}},
               {"Product", "**/", "Element-wise(.*)", {"", ".*", "./"}},
               {"Product", "**/", "Matrix(*)", {"", "*", " * inv"}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.inputs + " " + c.mult);
    // An empty mult leaves the Multiplication parameter out, as the Sum cases do.
    std::string xml =
        std::string("<Block BlockType=\"") + c.type + "\" Name=\"X\" SID=\"1\">" +
        "<P Name=\"Inputs\">" + c.inputs + "</P>" +
        (*c.mult ? std::string("<P Name=\"Multiplication\">") + c.mult + "</P>" : "") + "</Block>";
    read(xml, typeDefaults({c.type}));
    auto b = block<CBlockSumProduct>(0);
    ASSERT_TRUE(b);
    // Parsing alone is not enough here: read stops after Parse, and PostParse has to run before
    // operators is checked.
    b->PostParse();
    EXPECT_EQ(b->operators, c.ops);
    EXPECT_EQ(b->inPorts.size(), c.ops.size());
  }
  // No operator at all: the "Invalid value" line for Inputs.
  read("<Block BlockType=\"Sum\" Name=\"X\" SID=\"1\"><P Name=\"Inputs\">|</P></Block>",
       typeDefaults({"Sum"}));
  // The lone bar gets through Parse and is refused only in PostParse, since it leaves no operator
  // at all.
  std::string err = stderrOf([&] { status = exitStatusOf([&] { block(0)->PostParse(); }); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "Invalid value '|' for attribute Inputs "
                 "(simulink/blockdiagram.xml/ModelInformation/Model/System/Block[@Name='X'])\n");
}

TEST_F(BlocksTest, RoutingReaders) {
  read("<Block BlockType=\"MinMax\" Name=\"M\" SID=\"1\"><P Name=\"Function\">max</P>"
       "<P Name=\"Inputs\">3</P></Block>"
       "<Block BlockType=\"Selector\" Name=\"S\" SID=\"2\"><P Name=\"IndexOptions\">Index vector "
       "(dialog),Starting index (port)</P><P Name=\"Indices\">[1 3],2</P></Block>"
       "<Block BlockType=\"MultiPortSwitch\" Name=\"W\" SID=\"3\"><P Name=\"Inputs\">3</P>"
       "<P Name=\"DataPortForDefault\">Additional data port</P>"
       "<P Name=\"DataPortIndices\">{1,[2 3]}</P></Block>"
       "<Block BlockType=\"BusCreator\" Name=\"C\" SID=\"4\"><P Name=\"Inputs\">[a,b]</P></Block>"
       "<Block BlockType=\"BusAssignment\" Name=\"A\" SID=\"5\"><P Name=\"AssignedSignals\">[x]</P>"
       "</Block><Block BlockType=\"Demux\" Name=\"D\" SID=\"6\"><P Name=\"Outputs\">4</P></Block>"
       "<Block BlockType=\"Concatenate\" Name=\"K\" SID=\"7\"><P Name=\"NumInputs\">2</P>"
       "<P Name=\"Mode\">Vector</P><P Name=\"ConcatenateDimension\">2</P></Block>",
       typeDefaults({"MinMax", "Selector", "MultiPortSwitch", "BusCreator", "BusAssignment",
                     "Demux", "Concatenate"}));
  auto m = block<CBlockMinMax>(0);
  // The function name is repeated once per input, so Inputs 3 gives three entries and three ports.
  EXPECT_EQ(m->functions, (std::vector<std::string>{"max", "max", "max"}));
  EXPECT_EQ(m->inPorts.size(), 3u);
  auto s = block<CBlockSelector>(1);
  EXPECT_EQ(s->indexOptions.size(), 2u);
  EXPECT_EQ(s->indexOptions[1], CBlockSelector::StartingIndexPort);
  // The data input plus one port for the dimension whose index comes from a port; the dialog
  // dimension needs none.
  EXPECT_EQ(s->inPorts.size(), 2u);
  // The brackets around an index vector are dropped here.
  EXPECT_EQ(s->indices, (std::vector<std::string>{"1 3", "2"}));
  auto w = block<CBlockMultiPortSwitch>(2);
  // One control input, three data inputs and the additional default input make 5.
  EXPECT_EQ(w->inPorts.size(), 5u);
  // Unlike the Selector's indices, a group keeps its brackets.
  EXPECT_EQ(w->dataPortIndices, (std::vector<std::string>{"1", "[2 3]"}));
  EXPECT_EQ(block<CBlockBusCreator>(3)->signalNames, (std::vector<std::string>{"a", "b"}));
  // The bus itself and one assigned signal.
  EXPECT_EQ(block<CBlockBusAssignment>(4)->inPorts.size(), 2u);
  EXPECT_EQ(block<CBlockDemux>(5)->outPorts.size(), 4u);
  EXPECT_EQ(block<CBlockConcatenate>(6)->dimension, 1);

  EXPECT_EQ(CBlockSelector::parseIndices("1,[2,4]"), (std::vector<std::string>{"1", "2 4"}));
  // An empty piece between commas is kept, so the later entries stay at the position of their
  // dimension.
  EXPECT_EQ(CBlockSelector::parseIndices("1,,2"), (std::vector<std::string>{"1", "", "2"}));

  // In the first case the second option begins with a space, which is not trimmed, so it matches
  // no known option. The MinMax block differs from the valid one above in having no Function, and
  // its Inputs value is what gets reported.
  struct {
    const char *xml;
    const char *err;
  } stops[] = {
      {"<Block BlockType=\"Selector\" Name=\"S\" SID=\"1\"><P Name=\"IndexOptions\">Select all, "
       "Select all</P></Block>",
       "Invalid IndexOptions value\n"},
      {"<Block BlockType=\"MinMax\" Name=\"M\" SID=\"1\"><P Name=\"Inputs\">3</P></Block>",
       "Invalid value '3' for attribute Inputs"},
      {"<Block BlockType=\"Demux\" Name=\"D\" SID=\"1\"><P Name=\"Outputs\">-1</P></Block>",
       "Invalid value '-1' for attribute Outputs"},
  };
  for (const auto &c : stops) {
    SCOPED_TRACE(c.xml);
    std::string err = read(c.xml, typeDefaults({"Selector", "MinMax", "Demux"}));
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
  }
}

// The operands arrive as finished texts, so an empty SOutBlockInfo is enough for these calls.
TEST_F(BlocksTest, OperatorTables) {
  auto r = makeRoot({});
  auto bitwise = make_node<CBlockBitwiseOperator>(r);
  auto logic = make_node<CBlockLogicalOperator>(r);
  SOutBlockInfo info;
  // The two tables nest differently. Bitwise operations grow from the left: x and y first, then z.
  // Logical ones pair neighbours and then pair the results: from a to e come (a, b) and (c, d),
  // and the odd e joins last. NOT uses only its first operand. With a single operand AND gives an
  // empty text, so NAND gives not().
  struct {
    CBlockOpTable *block;
    const char *op;
    std::vector<std::string> operands;
    const char *result;
  } cases[] = {
      {bitwise.get(), "NOR", {"x", "y", "z"}, "bitcmp(bitor(bitor(x, y), z))"},
      {bitwise.get(), "NOT", {"a", "b"}, "bitcmp(a)"},
      {logic.get(), "OR", {"a", "b", "c", "d", "e"}, "or(or(or(a, b), or(c, d)), e)"},
      {logic.get(), "AND", {"a", "b", "c", "d"}, "and(and(a, b), and(c, d))"},
      {logic.get(), "AND", {"a"}, ""},
      {logic.get(), "NAND", {"a"}, "not()"},
      {logic.get(), "NAND", {"a", "b"}, "not(and(a, b))"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.op);
    // The format belongs to the block and stays until the next call, so it has to be set before
    // each fmtOpTable.
    c.block->setOpFormat(c.op);
    EXPECT_EQ(c.block->fmtOpTable(info, c.operands), c.result);
  }
  // A new block is needed because the one above still holds the format from the loop.
  auto fresh = make_node<CBlockBitwiseOperator>(r);
  std::string err = stderrOf([&] { fresh->setOpFormat("nand"); });
  // An unknown operation is reported but does not end the run. The text in parentheses is what
  // libstdc++ puts into the exception of a failed std::map::at, so this exact match depends on
  // that library.
  EXPECT_EQ(err, "ERROR: Operation (nand) yet not supported! (map::at)\n");
  std::string text;
  // The failed call left the block without a format, so formatting gives an empty text and an
  // error of its own.
  err = stderrOf([&] { text = fresh->fmtOpTable(info, {"a", "b"}); });
  EXPECT_EQ(text, "");
  EXPECT_EQ(err, "ERROR: fmtOpTable: operation string does not exist\n");

  // A mask makes the operation unary.
  bitwise->operatorName = "AND";
  bitwise->useBitMask = true;
  bitwise->bitMask = "hex2dec('FF')";
  // PostParse takes up the operator and the mask set by hand above; the mask then serves as the
  // second operand beside u.
  bitwise->PostParse();
  EXPECT_EQ(bitwise->fmtOpTable(info, {"u"}), "bitand(u, hex2dec('FF'))");
}

TEST_F(BlocksTest, ListStrings) {
  // The outer braces go away and only commas outside square brackets separate items. Commas inside
  // become spaces, so [3,4] stays one item, [3 4]. A vector without braces is a single item with
  // its brackets, and an unclosed bracket gives no items at all.
  struct {
    const char *text;
    std::vector<std::string> items;
  } lists[] = {{"{1, 2, [3,4], 5}", {"1", "2", "[3 4]", "5"}},
               {"[1 2 3]", {"[1 2 3]"}},
               {"{a,b}", {"a", "b"}},
               {"  x  ", {"x"}},
               {"[1,2", {}},
               {"[1] [2 3]", {"[1]", "[2 3]"}}};
  for (const auto &c : lists)
    EXPECT_EQ(parseBracktedInput(c.text), c.items) << c.text;

  // The result begins with a line break whether or not the text did. In the first case both lines
  // lose two tabs, so z keeps one of its three. Lines that are empty or hold only tabs disappear,
  // as the third case shows.
  struct {
    const char *text;
    const char *result;
  } code[] = {{"\n\t\ty = u;\n\t\t\tz = 1;", "\ny = u;\n\tz = 1;"},
              {"\t\ta;\n\t\tb;\nc;", "\n\ta;\n\tb;\nc;"},
              {"\n\t\ta;\n\t\t\n\n\t\tb;", "\na;\nb;"},
              {"x", "\nx"}};
  for (const auto &c : code)
    EXPECT_EQ(removeTapSpaces(c.text), c.result) << c.text;
}

// Answers every question with a text that names it, and counts them.
class CFakeOut : public IOutBlockInterface {
public:
  // A null port is counted under a question mark and gives P().
  std::string fmtPort(plain_ptr<CPort> port) override {
    ++asked["port " + (port ? port->name : std::string("?"))];
    return "P(" + (port ? port->name : std::string()) + ")";
  }
  // The prefixes G_, M_ and L_ show in the finished text which of the three lookups a keyword went
  // through.
  std::string getGlobalVar(plain_ptr<CBlock>, const std::string &n) override {
    ++asked["var " + n];
    return "G_" + n;
  }
  std::string getGlobalMdlVar(plain_ptr<CBlock>, const std::string &n) override {
    ++asked["mdl " + n];
    return "M_" + n;
  }
  std::string getLocalVar(plain_ptr<CBlock>, const std::string &n) override {
    ++asked["lvar " + n];
    return "L_" + n;
  }
  std::string getCstateVar(plain_ptr<CBlock>, const std::string &, bool) override { return ""; }
  std::string fmtPorts(const TPorts &, const char *) override { return ""; }
  std::string fmtConstantOutPorts(plain_ptr<CBlockSubSystem>, bool, const char *) override {
    return "";
  }
  std::string fmtConstantInPorts(plain_ptr<CBlockSubSystem>, bool, const char *) override {
    return "";
  }
  void setBlockGlobalVar(plain_ptr<CBlock>) override {}
  std::map<std::string, int> asked;
};

TEST_F(BlocksTest, CodeKeywords) {
  auto r = makeRoot({});
  auto b = make_node<CBlock>(r);
  b->sid = "4";
  b->inPorts.resize(1);
  b->outPorts.resize(1);
  b->CreatePorts();
  b->outDataType = "";
  CFakeOut out;
  // The line breaks at the start and the white space at the end are dropped, but the two spaces of
  // indentation stay. The single space left at the end of the result stood before $OutDataType,
  // whose value is empty, so the ends are trimmed before the keywords are replaced and not after.
  const std::string code = "\n\r\n  $port_out1 = $port_in1 + ${var_acc} + $var_acc + $var_acc;"
                           "$lvar_t $mdl_x $port_in1x $OutDataType \t\n\n";
  EXPECT_EQ(b->fmtDollarString(out, code),
            "  P(4#out:1) = P(4#in:1) + G_acc + G_acc + G_acc;L_t M_x P(4#in:1) ");
  // The name acc occurs three times in two spellings, with and without braces, yet is asked for
  // once; the answer is reused for every place.
  const std::map<std::string, int> once = {
      {"port 4#out:1", 1}, {"port 4#in:1", 1}, {"var acc", 1}, {"lvar t", 1}, {"mdl x", 1}};
  // port_in1 and port_in1x are two keywords naming the same port.
  std::map<std::string, int> expected = once;
  expected["port 4#in:1"] = 2;
  EXPECT_EQ(out.asked, expected);

  // Each of these ends the run: an input beyond the single one, port number 0 where counting
  // starts at 1, an unknown word, a dollar sign followed by a space, an empty variable name and a
  // name of 256 letters.
  for (const std::string bad : std::vector<std::string>{"$port_in2", "$port_out0", "$bogus", "$ x",
                                                        "$var_", "$var_" + std::string(256, 'a')}) {
    SCOPED_TRACE(bad);
    std::string err =
        stderrOf([&] { EXPECT_EQ(exitStatusOf([&] { b->fmtDollarString(out, bad); }), 1); });
    // A search from the back that may start only at position 0 tests whether the text begins with
    // the message.
    EXPECT_EQ(err.rfind("Invalid dollar var $", 0), 0u) << err;
  }

  // The constant's own code, with the value marked one-dimensional.
  auto c = make_node<CBlockConstant>(r);
  c->sid = "5";
  c->CreatePorts();
  c->value = "[1 2 3]";
  c->vectorParams1D = true;
  std::ostringstream step, init;
  SOutBlockInfo info;
  info.iface = &out;
  info.out = &step;
  info.init = &init;
  c->outBlock(info);
  // The flag wraps the value in a call. The constant needs nothing at start, so its init text is a
  // bare line break.
  EXPECT_EQ(step.str(), "P(5#out:1) = (mdl_VectorParams1D([1 2 3]));\n");
  EXPECT_EQ(init.str(), "\n");
  // The flag is still set, but the plain number comes back without the wrapper.
  c->value = "5";
  EXPECT_EQ(c->fmtDollarAttr(out, "value"), "5");

  // A block without code of its own says so and writes two empty lines.
  std::ostringstream s2, i2;
  // Fresh streams, because the earlier ones still hold the constant's text. The interface set in
  // info stays the same.
  info.out = &s2;
  info.init = &i2;
  b->blockType = "Gain";
  std::string err = stderrOf([&] { b->outBlock(info); });
  EXPECT_EQ(err, "Internal Error: outBlock for block 'Gain' not implemented\n");
  EXPECT_EQ(s2.str(), "\n");
}

} // namespace
