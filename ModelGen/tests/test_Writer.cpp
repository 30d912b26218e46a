// The MATLAB writer's block writers and names, on blocks whose port texts a
// test writer gives by label.
#include "ModelGen/Blocks/MdlTreeArithmetic.h"
#include "ModelGen/Blocks/MdlTreeRouting.h"
#include "ModelGen/Passes/PassOutput.h"
#include "ModelGen/Reader/MdlOptions.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "ModelGen/tests/TestSupport.h"

#include <sstream>

using namespace MdlTree;
using MdlTest::exitStatusOf;
using MdlTest::stderrOf;
typedef CBlock::CPort CPort;

namespace {

// Every port stands for its label.
class CLabelWriter : public CPassOutput {
public:
  using CPassOutput::CPassOutput;
  // Using the label bypasses the naming and buffering of the base class, so the expected texts
  // depend on the block writers alone. NamesAndBuffering uses the plain CPassOutput to test those
  // names.
  std::string fmtPort(plain_ptr<CPort> port) override { return port->label; }
};

class WriterTest : public MdlTest::CMdlFixture {
protected:
  void SetUp() override {
    // The base fixture is set up first. No document is parsed here, so the links from the model
    // information to the model and from the model to its system are set by hand.
    CMdlFixture::SetUp();
    root = MdlTest::makeRoot({});
    model = make_node<CModel>(root->modelInformation);
    root->modelInformation->model = model;
    system = make_node<CSystem>(model);
    model->system = system;
  }

  // Labels the ports: inputs a, b, c, ..., the first output y.
  template <class T> void label(T &b, size_t inputs) {
    // The vector must have its size before the loop assigns by index. Ports the block already had
    // in these places are replaced.
    b.inPorts.resize(inputs);
    if (b.outPorts.empty())
      b.outPorts.resize(1);
    // Labels are single letters counted from 'a', so a block can have at most 26 inputs before
    // they run past 'z'.
    for (size_t i = 0; i < inputs; ++i)
      b.inPorts[i] = std::make_shared<CPort>(&b, std::string(1, char('a' + i)));
    // The port is given the address of the block, so the block must outlive its use by the writer.
    b.outPorts[0] = std::make_shared<CPort>(&b, "y");
  }

  // Returns the step text followed by the init text; what the writer sends to its own target
  // stream is not part of the result. A new writer for each call keeps names recorded for one
  // block from affecting the next.
  std::string write(const std::shared_ptr<CBlock> &block) {
    std::ostringstream target, step, init;
    CLabelWriter writer(target, options);
    SOutBlockInfo info;
    info.iface = &writer;
    info.out = &step;
    info.init = &init;
    writer.outBlock2(block, info);
    return step.str() + init.str();
  }

  std::shared_ptr<CSLXFile> root;
  std::shared_ptr<CModel> model;
  std::shared_ptr<CSystem> system;
  SMdlOptions options;
};

TEST_F(WriterTest, SumAndProduct) {
  // Each operator text stands before the input of the same position: {"", " * inv"} gives "a *
  // inv(b)". A leading minus brings its own blank, hence the two blanks after the equals sign. A
  // lone "sum" first turns its input into a column, so that the sum runs over all elements.
  struct {
    bool product;
    std::vector<std::string> ops;
    const char *text;
  } cases[] = {
      {false, {"", "-"}, "y = a - b;\n"},           {false, {"-", "+"}, "y =  - a + b;\n"},
      {false, {"sum"}, "a = a(:);\ny = sum(a);\n"}, {true, {"", " * inv"}, "y = a * inv(b);\n"},
      {true, {"", "./"}, "y = a ./ b;\n"},          {true, {"inv"}, "y = inv(a);\n"},
      {true, {"inv", ".*"}, "y = inv(a) .* b;\n"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    auto b = make_node<CBlockSumProduct>(system, c.product);
    b->operators = c.ops;
    label(*b, c.ops.size());
    EXPECT_EQ(write(b), c.text);
  }
}

TEST_F(WriterTest, MinMaxConcatenateFcnAndOperators) {
  // The inputs are taken in pairs, a last odd one gets a call of its own, and the results are then
  // combined from the left. Five inputs give min(a, b), min(c, d) and min(e), nested as
  // min(min(first, second), third).
  struct {
    size_t inputs;
    const char *f;
    const char *text;
  } minmax[] = {{1, "min", "y = min(a);\n"},
                {2, "max", "y = max(a, b);\n"},
                {3, "max", "y = max(max(a, b), max(c));\n"},
                {4, "min", "y = min(min(a, b), min(c, d));\n"},
                {5, "min", "y = min(min(min(a, b), min(c, d)), min(e));\n"}};
  for (const auto &c : minmax) {
    auto b = make_node<CBlockMinMax>(system);
    // One function name is needed for each input, all of them the same here.
    b->functions.assign(c.inputs, c.f);
    label(*b, c.inputs);
    EXPECT_EQ(write(b), c.text);
  }

  auto cat = make_node<CBlockConcatenate>(system);
  cat->functions = {"cat"};
  cat->dimension = 2;
  label(*cat, 3);
  EXPECT_EQ(write(cat), "y = cat(2,a, b, c);\n");

  // The bare name u becomes the input, and u[n] becomes an index in parentheses with its number
  // unchanged. A longer name that merely begins with u, such as u1, is left alone.
  struct {
    const char *expr;
    const char *text;
  } fcn[] = {{"u[1]*2+sin(u[2])", "y = a(1)*2+sin(a(2));\n"},
             {"u1+u", "y = u1+a;\n"},
             {"3*pi", "y = 3*pi;\n"}};
  for (const auto &c : fcn) {
    auto b = make_node<CBlockFcn>(system);
    b->expression = c.expr;
    label(*b, 1);
    EXPECT_EQ(write(b), c.text);
  }

  auto logic = make_node<CBlockLogicalOperator>(system);
  label(*logic, 3);
  logic->setOpFormat("AND");
  // The MATLAB function takes two arguments, so the third input is added by a call around the
  // first.
  EXPECT_EQ(write(logic), "y = and(and(a, b), c);\n");

  auto scope = make_node<CBlockScope>(system);
  label(*scope, 1);
  EXPECT_EQ(write(scope), "");
}

TEST_F(WriterTest, BlocksTheWriterCannotExpressAreSkipped) {
  // label() is not used, so this block has no inputs although it names a function. The writer
  // reports that and returns without output instead of stopping.
  auto b = make_node<CBlockMinMax>(system);
  // The error message quotes the block type and the name path, so both are set for the check
  // below.
  b->blockType = "MinMax";
  b->namePath = "model/M";
  b->functions = {"min"};
  b->outPorts.resize(1);
  std::string text;
  std::string err = stderrOf([&] { text = write(b); });
  EXPECT_EQ(text, "");
  EXPECT_EQ(err.rfind("ERROR: MinMax block 'model/M'", 0), 0u) << err;
}

TEST_F(WriterTest, NamesAndBuffering) {
  std::ostringstream target;
  CPassOutput writer(target, options);
  auto gain = make_node<CBlock>(system);
  gain->outputName = "Gain";
  gain->sid = "1";
  gain->outPorts.resize(1);
  gain->CreatePorts();
  auto reader = make_node<CBlock>(system);
  reader->outputName = "R";
  reader->sid = "2";
  reader->inPorts.resize(2);
  reader->CreatePorts();
  CPort::connect(gain->outPorts[0], reader->inPorts[0]);
  EXPECT_EQ(writer.fmtPort(reader->inPorts[0].get()), "Gain_out0");
  // The second input has no connection and reads as a zero constant.
  EXPECT_EQ(writer.fmtPort(reader->inPorts[1].get()), " 0 ");
  EXPECT_FALSE(writer.isPortBuffered(gain->outPorts[0].get()));
  // Until now both blocks had the same activation. Giving the reader another period makes the
  // output of gain a buffered port, whose name is then recorded among the global variables.
  reader->activation.period = 0.2;
  EXPECT_TRUE(writer.isPortBuffered(gain->outPorts[0].get()));
  EXPECT_EQ(writer.fmtPort(reader->inPorts[0].get()), "Gain_out0"); // unique name = output name
  EXPECT_TRUE(writer.globalVars.count("Gain_out0"));

  EXPECT_EQ(writer.getLocalVar(gain.get(), "x"), "Gain_x");
  // The name part is empty and the flag asks for the derivative, which adds "dot" to the state's
  // name.
  EXPECT_EQ(writer.getCstateVar(gain.get(), "", true), "Gain_cstatedot");
  EXPECT_EQ(writer.getGlobalMdlVar(gain.get(), "inttime"), "m_inttime");
  gain->namePath = "model/Gain";
  // The question for "inttime" was answered, but "time" stops with status 1 for a block that does
  // not depend on time. The constant block below gets an answer to the same question.
  std::string err = stderrOf(
      [&] { EXPECT_EQ(exitStatusOf([&] { writer.getGlobalMdlVar(gain.get(), "time"); }), 1); });
  EXPECT_EQ(err, "model/Gain: Block uses time variable but does not depend on time\n");
  auto constant = make_node<CBlockConstant>(system);
  EXPECT_EQ(writer.getGlobalMdlVar(constant.get(), "time"), "m_time");

  EXPECT_EQ(IOutBlockInterface::fmtVectorParams1D("3", true), "3");
  EXPECT_EQ(IOutBlockInterface::fmtVectorParams1D("[1 2]", true), "mdl_VectorParams1D([1 2])");
  EXPECT_EQ(IOutBlockInterface::fmtVectorParams1D("[1 2]", false), "[1 2]");
  // A quote inside a MATLAB string is written as two.
  EXPECT_EQ(matlabQuote("q'd"), "q''d");
}

} // namespace
