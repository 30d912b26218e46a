// The writers of the routing blocks, on blocks whose port texts are their
// labels: inputs a, b, c, ..., outputs y, z, ...
#include "ModelGen/Blocks/MdlTreeRouting.h"
#include "ModelGen/Passes/PassOutput.h"
#include "ModelGen/Reader/MdlOptions.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "ModelGen/tests/TestSupport.h"

#include <sstream>

using namespace MdlTree;
using MdlTest::stderrOf;
typedef CBlock::CPort CPort;
typedef CBlockSelector S;

namespace {

// Replaces the text of a port by its label, so the expected scripts depend on the block writers
// alone and not on how signals are named.
class CLabelWriter : public CPassOutput {
public:
  using CPassOutput::CPassOutput;
  std::string fmtPort(plain_ptr<CPort> port) override { return port->label; }
};

// Builds the smallest tree a block needs by hand: root, model and system. Parse is not called, so
// a block has only the settings that its test gives it.
class RoutingWriterTest : public MdlTest::CMdlFixture {
protected:
  void SetUp() override {
    CMdlFixture::SetUp();
    root = MdlTest::makeRoot({});
    // The links are set in both directions: the child is made with its parent, then stored in it.
    model = make_node<CModel>(root->modelInformation);
    root->modelInformation->model = model;
    system = make_node<CSystem>(model);
    model->system = system;
  }

  // Makes a block whose labels follow from the port positions: inputs count up from a, outputs
  // from y. Only two outputs get letters, as the character after z is a brace, and more than 24
  // inputs would reuse the outputs' labels.
  template <class T> std::shared_ptr<T> block(const char *type, size_t inputs, size_t outputs) {
    auto b = make_node<T>(system);
    b->blockType = type;
    // The text "sw" returns as the prefix of the helper variable sw_port_selection, and the path
    // set below returns in the error lines.
    b->name = b->outputName = "sw";
    b->namePath = "model/B";
    b->inPorts.resize(inputs);
    b->outPorts.resize(outputs);
    for (size_t i = 0; i < inputs; ++i)
      b->inPorts[i] = std::make_shared<CPort>(b.get(), std::string(1, char('a' + i)));
    for (size_t i = 0; i < outputs; ++i)
      b->outPorts[i] = std::make_shared<CPort>(b.get(), std::string(1, char('y' + i)));
    return b;
  }

  // Returns what the block adds to the step code. Without err the write must be silent; with err
  // the caller takes over that check. The init code must stay empty in both cases.
  std::string write(const std::shared_ptr<CBlock> &b, std::string *err = nullptr) {
    std::ostringstream target, step, init;
    CLabelWriter writer(target, options);
    SOutBlockInfo info;
    info.iface = &writer;
    info.out = &step;
    info.init = &init;
    const std::string e = stderrOf([&] { writer.outBlock2(b, info); });
    if (err)
      *err = e;
    else
      EXPECT_EQ(e, "");
    EXPECT_EQ(init.str(), "");
    return step.str();
  }

  std::shared_ptr<CSLXFile> root;
  std::shared_ptr<CModel> model;
  std::shared_ptr<CSystem> system;
  SMdlOptions options;
};

// The first input is the control, so 4 inputs mean 3 data inputs. Orders 0 and 1 are also the
// index of the first data input, while order 2 takes the indices from the list. The last data
// input becomes the else branch, so out-of-range controls select it too: with "3", "[5 6]" and
// "9", a control of 6 gives c, and both 9 and 100 give d. Order 7 writes the selection line alone.
TEST_F(RoutingWriterTest, MultiPortSwitch) {
  struct {
    int order;
    size_t inputs; // the control and the data inputs
    std::vector<std::string> indices;
    const char *text;
  } cases[] = {
      {1,
       4,
       {},
       "sw_port_selection = fix(a);\nif sw_port_selection == 1\n\ty = b;\n"
       "elseif sw_port_selection == 2\n\ty = c;\nelse\n\ty = d;\nend\n"},
      {0,
       4,
       {},
       "sw_port_selection = fix(a);\nif sw_port_selection == 0\n\ty = b;\n"
       "elseif sw_port_selection == 1\n\ty = c;\nelse\n\ty = d;\nend\n"},
      // One data input: the if line and the else branch both take it.
      {1,
       2,
       {},
       "sw_port_selection = fix(a);\nif sw_port_selection == 1\n\ty = b;\nelse\n\ty = b;\nend\n"},
      {2,
       2,
       {"5"},
       "sw_port_selection = fix(a);\nif any(sw_port_selection == 5)\n\ty = b;\n"
       "else\n\ty = b;\nend\n"},
      {2,
       4,
       {"3", "[5 6]", "9"},
       "sw_port_selection = fix(a);\nif any(sw_port_selection == 3)\n\ty = b;\n"
       "elseif any(sw_port_selection == [5 6])\n\ty = c;\nelse\n\ty = d;\nend\n"},
      // The last data input needs no index of its own.
      {2,
       3,
       {"4"},
       "sw_port_selection = fix(a);\nif any(sw_port_selection == 4)\n\ty = b;\n"
       "else\n\ty = c;\nend\n"},
      {7, 4, {}, "sw_port_selection = fix(a);\n"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    auto b = block<CBlockMultiPortSwitch>("MultiPortSwitch", c.inputs, 1);
    b->dataPortOrder = c.order;
    b->dataPortIndices = c.indices;
    EXPECT_EQ(write(b), c.text);
  }
}

// MATLAB counts from one, so base 0 adds 1 to the positions. Start 3 with size 2 gives 3:3+2 - 1,
// elements 3 to 4, for base 1, and 3 + 1 : 3+2, elements 4 to 5, for base 0.
TEST_F(RoutingWriterTest, Selector) {
  struct {
    int base;
    int dims;
    std::vector<S::EIndexOptions> options;
    std::vector<std::string> indices;
    // Unlike the dialog entries, the sizes are looked up by dimension. A dimension that needs no
    // size still holds a place: in {1, 2} the 1 belongs to SelectAll and the 2 to the start index.
    std::vector<int32_t> sizes;
    // Counts the data input as well, so the index inputs begin at b.
    size_t inputs;
    const char *text;
  } cases[] = {
      {0, 1, {S::IndexVectorDialog}, {"2"}, {}, 1, "y = a([2] + 1);\n"},
      {1, 1, {S::IndexVectorDialog}, {"1 3"}, {}, 1, "y = a([1 3]);\n"},
      {1, 2, {S::SelectAll, S::StartingIndexPort}, {}, {1, 2}, 2, "y = a(1:end, b:b + 2 - 1);\n"},
      {0, 2, {S::SelectAll, S::StartingIndexPort}, {}, {1, 2}, 2, "y = a(1:end, b + 1 : b + 2);\n"},
      {1, 1, {S::StartingIndexDialog}, {"3"}, {2}, 1, "y = a(3:3+2 - 1);\n"},
      {0, 1, {S::StartingIndexDialog}, {"3"}, {2}, 1, "y = a(3 + 1 : 3+2);\n"},
      {1, 1, {S::IndexVectorPort}, {}, {}, 2, "y = a([b]);\n"},
      {0, 1, {S::IndexVectorPort}, {}, {}, 2, "y = a([b] + 1);\n"},
      {1, 1, {S::StartingEndingIndicesPort}, {}, {}, 2, "y = a(b(1) : b(2));\n"},
      {0, 1, {S::StartingEndingIndicesPort}, {}, {}, 2, "y = a(b(1) + 1 : b(2) + 1);\n"},
      // Dialog entries and index inputs are each taken in their own order.
      {1,
       4,
       {S::IndexVectorDialog, S::IndexVectorPort, S::StartingIndexDialog, S::StartingIndexPort},
       {"1", "2"},
       {0, 0, 3, 4},
       3,
       "y = a([1], [b], 2:2+3 - 1, c:c + 4 - 1);\n"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    auto b = block<CBlockSelector>("Selector", c.inputs, 1);
    b->indexBase = c.base;
    b->numberOfDimensions = c.dims;
    b->indexOptions = c.options;
    b->indices = c.indices;
    b->outputSizes = c.sizes;
    EXPECT_EQ(write(b), c.text);
  }
}

TEST_F(RoutingWriterTest, BusBlocks) {
  auto line = make_node<CLine>(system);
  line->name = "rpm";
  auto bc = block<CBlockBusCreator>("BusCreator", 3, 1);
  bc->signalNames = {"", "speed", ""};
  // The line's name is used because this port's entry in signalNames is empty. The third port has
  // neither, so it gets signal3, numbered by its position and not by how many names are missing.
  bc->inPorts[0]->line = line;
  EXPECT_EQ(write(bc), "y.rpm = a;\ny.speed = b;\ny.signal3 = c;\n");

  auto unnamed = block<CBlockBusCreator>("BusCreator", 2, 1);
  unnamed->signalNames.resize(2);
  EXPECT_EQ(write(unnamed), "y.signal1 = a;\ny.signal2 = b;\n");

  auto bs = block<CBlockBusSelector>("BusSelector", 1, 2);
  // A dotted name selects a field of a nested bus and is written unchanged after the input.
  bs->signalNames = {"signal2", "outer.inner"};
  EXPECT_EQ(write(bs), "y = a.signal2;\nz = a.outer.inner;\n");

  auto ba = block<CBlockBusAssignment>("BusAssignment", 3, 1);
  // The whole bus is copied first and the named fields are overwritten afterwards; the other order
  // would lose the assignments. Input a is the bus, so the first name belongs to b.
  ba->signalNames = {"x", "s_2"};
  EXPECT_EQ(write(ba), "y = a;\ny.x = b;\ny.s_2 = c;\n");
}

// The first input alone decides the direction: a column stacks the inputs, anything else puts them
// side by side. Demux cuts along the same direction into equal parts: 6 elements and 2 outputs
// give 1:3 and 4:6.
TEST_F(RoutingWriterTest, MuxAndDemux) {
  EXPECT_EQ(write(block<CBlockMux>("Mux", 1, 1)),
            "if (iscolumn(a))\n  y = [a];\nelse\n  y = [a];\nend\n");
  EXPECT_EQ(write(block<CBlockMux>("Mux", 3, 1)),
            "if (iscolumn(a))\n  y = [a; b; c];\nelse\n  y = [a, b, c];\nend\n");
  EXPECT_EQ(write(block<CBlockDemux>("Demux", 1, 2)),
            "if (iscolumn(a))\n"
            " y = a(end/2*0+1:end/2*1, :);\n z = a(end/2*1+1:end/2*2, :);\n"
            "else\n"
            " y = a(:, end/2*0+1:end/2*1);\n z = a(:, end/2*1+1:end/2*2);\n"
            "end\n");
}

// Lists shorter than the block's settings and model texts that are no
// identifiers: an "ERROR: " line naming the block, nothing written.
TEST_F(RoutingWriterTest, BlocksTheWritersCannotExpressAreSkipped) {
  std::vector<std::pair<std::shared_ptr<CBlock>, const char *>> cases;
  // Pairs a block with the text expected right after its path in the error line.
  auto add = [&](const std::shared_ptr<CBlock> &b, const char *what) {
    cases.push_back({b, what});
  };

  // Three data inputs need two indices, since the last one is the else branch; one index is too
  // few.
  auto shortIndices = block<CBlockMultiPortSwitch>("MultiPortSwitch", 4, 1);
  shortIndices->dataPortOrder = 2;
  shortIndices->dataPortIndices = {"1"};
  add(shortIndices, "has 1 data port indices for 3 data inputs");
  auto noData = block<CBlockMultiPortSwitch>("MultiPortSwitch", 1, 1);
  noData->dataPortOrder = 1;
  add(noData, "has no data input");
  // With a single data input the if line still needs an index, although that input is also the
  // last one.
  auto noIndex = block<CBlockMultiPortSwitch>("MultiPortSwitch", 2, 1);
  noIndex->dataPortOrder = 2;
  add(noIndex, "has 0 data port indices for 1 data inputs");

  auto fewIndices = block<CBlockSelector>("Selector", 1, 1);
  fewIndices->numberOfDimensions = 2;
  fewIndices->indexOptions = {S::IndexVectorDialog, S::StartingIndexDialog};
  fewIndices->indices = {"1"};
  fewIndices->outputSizes = {1, 1};
  add(fewIndices, "has fewer indices than its index options use");
  // SelectAll uses neither an index nor a size, but the start index in the second dimension needs
  // the second size.
  auto fewSizes = block<CBlockSelector>("Selector", 1, 1);
  fewSizes->numberOfDimensions = 2;
  fewSizes->indexOptions = {S::SelectAll, S::StartingIndexDialog};
  fewSizes->indices = {"1"};
  fewSizes->outputSizes = {2};
  add(fewSizes, "has fewer output sizes than its index options use");
  // The index vector takes one index input and the start and end pair another, but only b exists
  // besides the data.
  auto fewPorts = block<CBlockSelector>("Selector", 2, 1);
  fewPorts->numberOfDimensions = 2;
  fewPorts->indexOptions = {S::IndexVectorPort, S::StartingEndingIndicesPort};
  add(fewPorts, "has fewer index inputs than its index options use");

  // A name taken from the line must pass the same check as one from the block's own list.
  auto line = make_node<CLine>(system);
  line->name = "x; disp(1)";
  auto lineName = block<CBlockBusCreator>("BusCreator", 1, 1);
  lineName->signalNames = {""};
  lineName->inPorts[0]->line = line;
  add(lineName, "has signal name 'x; disp(1)' that is not a MATLAB identifier");
  // A bus creator makes one field per input, so even "a.b" is refused here, though a selector
  // accepts dotted paths.
  for (const char *bad : {"end", "1a", "_a", "a.b", "a b"}) {
    auto b = block<CBlockBusCreator>("BusCreator", 1, 1);
    b->signalNames = {bad};
    add(b, "has signal name");
  }
  // In a path each part between the dots must be an identifier by itself: "a..b" has an empty
  // part, and "a.end" contains a keyword.
  for (const char *bad : {"", "a;b", "a..b", "a.", ".a", "a.end", "a(1)"}) {
    auto b = block<CBlockBusSelector>("BusSelector", 1, 1);
    b->signalNames = {bad};
    add(b, "has signal name");
    // Two inputs, the bus and one value, match the single name, so the name is the only reason for
    // refusal.
    auto c = block<CBlockBusAssignment>("BusAssignment", 2, 1);
    c->signalNames = {bad};
    add(c, "has signal name");
  }
  auto fewOutputSignals = block<CBlockBusSelector>("BusSelector", 1, 2);
  fewOutputSignals->signalNames = {"a"};
  add(fewOutputSignals, "has fewer output signals than outputs");
  // The only input is the bus itself, which leaves no value for the assigned signal.
  auto fewAssigned = block<CBlockBusAssignment>("BusAssignment", 1, 1);
  fewAssigned->signalNames = {"a"};
  add(fewAssigned, "has fewer inputs than assigned signals");
  add(block<CBlockMux>("Mux", 0, 1), "has no input");

  for (const auto &c : cases) {
    std::string err;
    const std::string text = write(c.first, &err);
    SCOPED_TRACE(err);
    EXPECT_EQ(text, "");
    const std::string head = "ERROR: " + c.first->blockType + " block 'model/B' " + c.second;
    EXPECT_EQ(err.rfind(head, 0), 0u);
    // The first newline is also the last character, so exactly one line was reported.
    EXPECT_EQ(err.find('\n'), err.size() - 1);
  }
}

} // namespace
