// Delays and the discrete integrator: what their parameters add, how they
// split, and the discrete integrator's written code.
#include "ModelGen/Blocks/MdlTreeArithmetic.h"
#include "ModelGen/Blocks/MdlTreeDelay.h"
#include "ModelGen/Passes/PassOutput.h"
#include "ModelGen/Reader/MdlOptions.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/MdlTreeSplitBlock.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "ModelGen/tests/TestSupport.h"

#include <map>
#include <sstream>

using namespace MdlTree;
using MdlTest::exitStatusOf;
using MdlTest::makeRoot;
using MdlTest::modelMembers;
using MdlTest::stderrOf;
// Checks blocks in two ways. DelayTest parses a small model text and then inspects the resulting
// block objects: their values, their ports and the parts they split into. IntegratorWriterTest
// skips the parse, builds one integrator by hand and compares the text that outBlock2 writes,
// character by character. Both capture standard error, because a message is often the sole sign
// that a value was refused or replaced. The fixture's members carry state between calls: a new
// read replaces the model, while successive writes work on the same block and see what the last
// one left in it.
typedef CBlock::CPort CPort;

namespace {

// Library defaults for the block types used below, so a test names just the parameters it changes.
// Expected values such as delay length 2 and upper limit 10 come from here. Spelling matters:
// Delay has "None" where DiscreteIntegrator has "none", and the reset words of the two types
// differ in case in the same way.
const char *const DelayDefaults =
    "<Block BlockType=\"Delay\"><P Name=\"DelayLength\">2</P>"
    "<P Name=\"DelayLengthSource\">Dialog</P><P Name=\"DelayLengthUpperLimit\">10</P>"
    "<P Name=\"ExternalReset\">None</P><P Name=\"InitialCondition\">0</P>"
    "<P Name=\"InitialConditionSource\">Dialog</P><P Name=\"InputPortMap\">u0</P>"
    "<P Name=\"InputProcessing\">Elements as channels (sample based)</P>"
    "<P Name=\"ShowEnablePort\">off</P><P Name=\"CodeGenStateStorageClass\">Auto</P>"
    "<P Name=\"DiagnosticForOutOfRangeDelayLength\">None</P>"
    "<P Name=\"PreventDirectFeedthrough\">off</P>"
    "<P Name=\"RemoveProtectionDelayLength\">off</P>"
    "<P Name=\"StateMustResolveToSignalObject\">off</P>"
    "<P Name=\"UseCircularBuffer\">off</P></Block>"
    "<Block BlockType=\"UnitDelay\"><P Name=\"InitialCondition\">0</P>"
    "<P Name=\"CodeGenStateStorageClass\">Auto</P><P Name=\"HasFrameUpgradeWarning\">on</P>"
    "<P Name=\"InputProcessing\">Elements as channels (sample based)</P>"
    "<P Name=\"StateMustResolveToSignalObject\">off</P></Block>"
    "<Block BlockType=\"DiscreteIntegrator\"><P Name=\"ExternalReset\">none</P>"
    "<P Name=\"InitialCondition\">0</P>"
    "<P Name=\"InitialConditionSetting\">State (most efficient)</P>"
    "<P Name=\"InitialConditionSource\">internal</P>"
    "<P Name=\"IntegratorMethod\">Integration: Forward Euler</P>"
    "<P Name=\"LimitOutput\">off</P><P Name=\"ShowSaturationPort\">off</P>"
    "<P Name=\"ShowStatePort\">off</P><P Name=\"LowerSaturationLimit\">-inf</P>"
    "<P Name=\"UpperSaturationLimit\">inf</P><P Name=\"gainval\">1.0</P>"
    "<P Name=\"ICPrevOutput\">DiscIntNeverNeededParam</P>"
    "<P Name=\"ICPrevScaledInput\">DiscIntNeverNeededParam</P>"
    "<P Name=\"RTWStateStorageClass\">Auto</P><P Name=\"RndMeth\">Floor</P>"
    "<P Name=\"IgnoreLimit\">off</P><P Name=\"SaturateOnIntegerOverflow\">off</P>"
    "<P Name=\"StateMustResolveToSignalObject\">off</P></Block>"
    "<Block BlockType=\"Sum\"><P Name=\"Inputs\">++</P>"
    "<P Name=\"CollapseMode\">All dimensions</P><P Name=\"CollapseDim\">1</P>"
    "<P Name=\"InputSameDT\">off</P><P Name=\"RndMeth\">Floor</P>"
    "<P Name=\"SaturateOnIntegerOverflow\">off</P></Block>";

// Pastes params in unescaped, so they must already be well-formed XML. The fixed name B turns up
// again in the part name "B (Update)" and in the block path of the error messages.
std::string block(const std::string &type, const std::string &params) {
  return "<Block BlockType=\"" + type + "\" Name=\"B\" SID=\"1\">" + params + "</Block>";
}

// Holds the model from the latest read. Tests assert on status before they touch the tree, since a
// parse that stopped early leaves nothing reliable to inspect.
class DelayTest : public MdlTest::CMdlFixture {
protected:
  // Reads a model of the given root system; the standard error it wrote.
  std::string read(const std::string &system) {
    // A fresh root for every read, so the cases of a table don't see each other's blocks.
    root = makeRoot(modelMembers(system, DelayDefaults));
    // The exit status is taken inside the capture, so a message printed just before the run stops
    // still reaches the returned text. The tests expect -1 when the parse runs through and 1 when
    // a bad value ends it.
    return stderrOf([&] { status = exitStatusOf([&] { root->Parse(nullptr); }); });
  }
  std::shared_ptr<CSystem> system() { return root->modelInformation->model->system; }
  // Needs at least one block in the system, as front() on an empty list is undefined. Gives null
  // when the first block is of another type.
  template <class T> std::shared_ptr<T> first() {
    return std::dynamic_pointer_cast<T>(system()->blocks.front());
  }
  std::shared_ptr<CSLXFile> root;
  // Result of the latest read, set from within the lambda there.
  int status = 0;
};

TEST_F(DelayTest, DelayInputsFollowTheParameterNames) {
  // The XML order of the parameters does not matter: enable, reset and
  // length port are given backwards.
  std::string err = read(block("Delay", "<P Name=\"ShowEnablePort\">on</P>"
                                        "<P Name=\"ExternalReset\">Rising</P>"
                                        "<P Name=\"DelayLengthSource\">Input port</P>"));
  ASSERT_EQ(status, -1) << err;
  EXPECT_EQ(err, "");
  auto d = first<CBlockDelay>();
  ASSERT_TRUE(d);
  // 3 stands for Rising; the next test covers the numbers of the other reset words.
  EXPECT_EQ(d->externalReset, 3);
  EXPECT_EQ(d->delayLengthSource, 1);
  EXPECT_TRUE(d->showEnablePort);
  EXPECT_EQ(d->delayLength, 2);
  EXPECT_EQ(d->delayLengthUpperLimit, 10);
  // One data input plus one for each of the three parameters. This is an ASSERT because the
  // indexing below relies on the count.
  ASSERT_EQ(d->inPorts.size(), 4u);
  d->CreatePorts();
  // The pointers are kept from before the split so that the checks can compare identity: a port is
  // handed over as the same object, not rebuilt.
  const auto data = d->inPorts[0], length = d->inPorts[1], reset = d->inPorts[2],
             enable = d->inPorts[3];

  // The part keeps the data and pseudo inputs; the delay takes back the
  // others in their order.
  auto parts = d->splitBlock();
  ASSERT_EQ(parts.size(), 1u);
  const auto &part = parts[0];
  EXPECT_EQ(part->name, "B (Update)");
  ASSERT_EQ(part->inPorts.size(), 2u);
  EXPECT_EQ(part->inPorts[0], data);
  // Moving a port must also change its owner, or the port would still lead back to the delay.
  EXPECT_EQ(data->getBlock(), part);
  EXPECT_EQ(part->inPorts[1]->kind, CPort::PortType_Pseudo);
  ASSERT_EQ(d->inPorts.size(), 3u);
  EXPECT_EQ(d->inPorts[0], length);
  EXPECT_EQ(d->inPorts[1], reset);
  EXPECT_EQ(d->inPorts[2], enable);
  EXPECT_EQ(enable->getBlock(), d);
  // splitParts holds weak references, so this lock succeeds only while something else, here the
  // parts vector, keeps the part alive.
  EXPECT_EQ(d->splitParts.at("Update").lock(), part);
}

// Maps parameter words to stored numbers and counts inputs. A reset or an initial condition port
// adds one input each to the data input, so Level with an external initial condition gives 1 + 1 +
// 1 = 3. Frame based processing changes a value but adds no input.
TEST_F(DelayTest, DelayParameterValues) {
  struct {
    const char *params;
    int32_t reset, processing, icSource;
    size_t inputs;
  } cases[] = {
      {"<P Name=\"ExternalReset\">Either</P>", 1, 0, 0, 2},
      {"<P Name=\"ExternalReset\">Falling</P>", 2, 0, 0, 2},
      {"<P Name=\"ExternalReset\">Level hold</P>", 4, 0, 0, 2},
      {"<P Name=\"ExternalReset\">Level</P>", 5, 0, 0, 2},
      {"<P Name=\"InputProcessing\">Columns as channels (frame based)</P>", 0, 1, 0, 1},
      {"<P Name=\"InitialConditionSource\">Input port</P>", 0, 0, 1, 2},
      {"<P Name=\"ExternalReset\">Level</P><P Name=\"InitialConditionSource\">Input port</P>", 5, 0,
       1, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.params);
    std::string err = read(block("Delay", c.params));
    // ASSERT leaves the whole test, so one case that fails to parse also skips the cases after it.
    ASSERT_EQ(status, -1) << err;
    auto d = first<CBlockDelay>();
    EXPECT_EQ(d->externalReset, c.reset);
    EXPECT_EQ(d->inputProcessing, c.processing);
    EXPECT_EQ(d->initialConditionSource, c.icSource);
    EXPECT_EQ(d->inPorts.size(), c.inputs);
  }
}

// Words are matched with their case: "Rising" is accepted for a Delay, "rising" ends the run. Both
// lengths must be at least 1, so 0 is refused as well as -3.
TEST_F(DelayTest, DelayValuesThatStopTheRun) {
  // Block path that ends the messages about refused numbers. The messages about refused words
  // don't carry it.
  const std::string where =
      " (simulink/blockdiagram.xml/ModelInformation/Model/System/Block[@Name='B'])\n";
  struct {
    const char *params;
    std::string message;
  } cases[] = {
      {"<P Name=\"ExternalReset\">rising</P>", "Invalid ExternalReset value\n"},
      {"<P Name=\"DelayLengthSource\">input port</P>", "Invalid DelayLengthSource value\n"},
      {"<P Name=\"InitialConditionSource\">Port</P>", "Invalid InitialConditionSource value\n"},
      {"<P Name=\"InputProcessing\">Inherited</P>", "Invalid InputProcessing value\n"},
      {"<P Name=\"DelayLength\">0</P>", "Invalid value '0' for attribute DelayLength" + where},
      {"<P Name=\"DelayLength\">-3</P>", "Invalid value '-3' for attribute DelayLength" + where},
      {"<P Name=\"DelayLengthUpperLimit\">0</P>",
       "Invalid value '0' for attribute DelayLengthUpperLimit" + where},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.params);
    std::string err = read(block("Delay", c.params));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, c.message);
  }
}

TEST_F(DelayTest, UnitDelayUsesTheDefaultSplit) {
  std::string err = read(block("UnitDelay", "<P Name=\"InitialCondition\">[1 2]</P>"));
  ASSERT_EQ(status, -1) << err;
  EXPECT_EQ(err, "");
  auto d = first<CBlockUnitDelay>();
  // The UnitDelay defaults hold no delay length, so this 1 comes from the block class and not from
  // the model text.
  EXPECT_EQ(d->delayLength, 1);
  // The initial value stays as the text of an expression; the parse doesn't evaluate it.
  EXPECT_EQ(d->initialCondition, "[1 2]");
  // True before anything is connected, unlike the discrete integrator, which needs a loop.
  EXPECT_TRUE(d->requireSplit());
  d->CreatePorts();
  const auto data = d->inPorts[0];
  auto parts = d->splitBlock();
  ASSERT_EQ(parts.size(), 1u);
  ASSERT_EQ(parts[0]->inPorts.size(), 2u);
  EXPECT_EQ(parts[0]->inPorts[0], data);
  // The data port was the one input and has moved to the part, so nothing is left here.
  EXPECT_TRUE(d->inPorts.empty());

  // Parts run at major steps only, whatever the delay itself does.
  d->dependsContinuous = true;
  d->calcOdeActivation();
  // The flag was set before the call, and the delay still gets 0. The part is checked after the
  // same call to show that it keeps its own value.
  EXPECT_EQ(d->odeActivation, 0);
  EXPECT_EQ(parts[0]->odeActivation, CBlock::ACT_MAJOR_STEP);
}

// Method numbers run in groups of three, and the kind is the method divided by 3: Accumulation:
// Trapezoidal is 5, so kind 5 / 3 = 1. An unknown method gives 6 with kind 2, and an unknown
// setting gives 3. Neither stops the parse or prints anything; the writer reports them later.
TEST_F(DelayTest, DiscreteIntegratorParameters) {
  struct {
    const char *params;
    int32_t method, kind, setting;
  } cases[] = {
      {"", 0, 0, 0},
      {"<P Name=\"IntegratorMethod\">Accumulation: Trapezoidal</P>", 5, 1, 0},
      {"<P Name=\"IntegratorMethod\">Integration: Backward Euler</P>", 1, 0, 0},
      {"<P Name=\"IntegratorMethod\">Runge-Kutta</P>", 6, 2, 0},
      {"<P Name=\"InitialConditionSetting\">Output</P>", 0, 0, 1},
      {"<P Name=\"InitialConditionSetting\">Compatibility</P>", 0, 0, 2},
      {"<P Name=\"InitialConditionSetting\">state</P>", 0, 0, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.params);
    std::string err = read(block("DiscreteIntegrator", c.params));
    ASSERT_EQ(status, -1) << err;
    EXPECT_EQ(err, "");
    auto b = first<CBlockDiscreteIntegrator>();
    EXPECT_EQ(b->integratorMethod, c.method);
    EXPECT_EQ(b->integratorMethodKind, c.kind);
    EXPECT_EQ(b->initialConditionSetting, c.setting);
    EXPECT_TRUE(b->internalInitialCondition);
    EXPECT_TRUE(b->dependsTime());
  }

  std::string err =
      read(block("DiscreteIntegrator", "<P Name=\"InitialConditionSource\">external</P>"
                                       "<P Name=\"ExternalReset\">level</P>"
                                       "<P Name=\"ShowSaturationPort\">on</P>"
                                       "<P Name=\"ShowStatePort\">on</P>"
                                       "<P Name=\"LimitOutput\">on</P>"));
  ASSERT_EQ(status, -1) << err;
  EXPECT_EQ(err, "");
  auto b = first<CBlockDiscreteIntegrator>();
  // The order is fixed by the block and not by the XML, which names the initial condition source
  // before the reset.
  ASSERT_EQ(b->inPorts.size(), 3u);
  EXPECT_EQ(b->inPorts[0]->label, "in");
  EXPECT_EQ(b->inPorts[1]->label, "reset");
  EXPECT_EQ(b->inPorts[2]->label, "init");
  EXPECT_TRUE(b->hasExternalReset);
  EXPECT_FALSE(b->internalInitialCondition);
  EXPECT_TRUE(b->limitOutput);
  EXPECT_TRUE(b->showSaturationPort);
  // The normal output and the saturation port. The state port is reached through statePort and
  // isn't counted here.
  EXPECT_EQ(b->outPorts.size(), 2u);
  ASSERT_TRUE(b->statePort);
  EXPECT_EQ(b->statePort->label, "state");
  EXPECT_EQ(b->opFormat.operandCount, 2);

  // A reset text of another case: the input, no operation, the run goes on.
  err = read(block("DiscreteIntegrator", "<P Name=\"ExternalReset\">Rising</P>"));
  EXPECT_EQ(status, -1);
  // The text in brackets is that of the exception from a failed map lookup, so its wording belongs
  // to the standard library.
  EXPECT_EQ(err, "ERROR: Operation (Rising) yet not supported! (map::at)\n");
  b = first<CBlockDiscreteIntegrator>();
  EXPECT_TRUE(b->hasExternalReset);
  EXPECT_EQ(b->inPorts.size(), 2u);
  EXPECT_EQ(b->opFormat.format, "");
}

TEST_F(DelayTest, DiscreteIntegratorSplitsOnlyOnALoop) {
  // DI -> X -> DI, with a state port, an external reset and initial value.
  std::string err =
      read("<Block BlockType=\"DiscreteIntegrator\" Name=\"DI\" SID=\"1\">"
           "<P Name=\"InitialConditionSource\">external</P>"
           "<P Name=\"ExternalReset\">rising</P><P Name=\"ShowStatePort\">on</P></Block>");
  ASSERT_EQ(status, -1) << err;
  auto di = first<CBlockDiscreteIntegrator>();
  auto sum = make_node<CBlock>(system());
  system()->blocks.push_back(sum);
  // Resizing leaves empty slots, so CreatePorts has to run before the ports can be connected.
  sum->inPorts.resize(1);
  sum->outPorts.resize(1);
  di->CreatePorts();
  sum->CreatePorts();
  const auto in = di->inPorts[0], reset = di->inPorts[1], init = di->inPorts[2];
  const auto state = di->statePort;
  EXPECT_FALSE(di->requireSplit());
  CPort::connect(di->outPorts[0], sum->inPorts[0]);
  // A path leading out of the integrator isn't enough. The answer changes once the path comes back
  // to its data input.
  EXPECT_FALSE(di->requireSplit());
  CPort::connect(sum->outPorts[0], in);
  EXPECT_TRUE(di->requireSplit());

  auto parts = di->splitBlock();
  // Update comes first; the State part is there because the state port is shown.
  ASSERT_EQ(parts.size(), 2u);
  const auto &update = parts[0], &statePart = parts[1];
  EXPECT_EQ(update->name, "DI (Update)");
  EXPECT_EQ(statePart->name, "DI (State)");
  ASSERT_EQ(update->inPorts.size(), 2u);
  EXPECT_EQ(update->inPorts[0], in);
  EXPECT_EQ(in->getBlock(), update);
  EXPECT_EQ(update->inPorts[1]->kind, CPort::PortType_Pseudo);
  ASSERT_EQ(di->inPorts.size(), 2u);
  // The two inputs left behind change places: reset came before init until the split, and init now
  // comes first.
  EXPECT_EQ(di->inPorts[0], init);
  EXPECT_EQ(di->inPorts[1], reset);
  // The state port is moved, not shared, so the integrator must let go of it.
  EXPECT_FALSE(di->statePort);
  EXPECT_EQ(statePart->statePort, state);
  EXPECT_EQ(state->getBlock(), statePart);
  EXPECT_EQ(di->splitParts.at("Update").lock(), update);
  EXPECT_EQ(di->splitParts.at("State").lock(), statePart);
  // The integrator ends up with a pseudo output last, while the update part has a pseudo input.
  EXPECT_EQ(di->outPorts.back()->kind, CPort::PortType_Pseudo);

  // Outside any system the parts are still made.
  auto lone = make_node<CBlockDiscreteIntegrator>(nullptr);
  lone->name = "L";
  // One part rather than two, because this block has no state port. The missing parent is reported
  // but doesn't stop the split.
  err = stderrOf([&] { EXPECT_EQ(lone->splitBlock().size(), 1u); });
  EXPECT_EQ(err, "ERROR: cannot find Parent\n");
}

// Port texts by label; unlabelled ports stand for " 0 ".
class CMapWriter : public CPassOutput {
public:
  using CPassOutput::CPassOutput;
  std::string fmtPort(plain_ptr<CPort> port) override {
    // Must come first, as the lookup reads the label through the pointer. A label found in the map
    // gives its text, so "reset" prints as r; one that isn't there prints as itself, so "y" stays
    // y.
    if (!port)
      return " 0 ";
    auto it = texts.find(port->label);
    return it == texts.end() ? port->label : it->second;
  }
  std::map<std::string, std::string> texts{{"in", "u"}, {"reset", "r"}, {"init", "x0"}};
};

// Builds the tree by hand so that a test can set fields directly, including pairs of values that
// would be awkward to reach through a model text.
class IntegratorWriterTest : public MdlTest::CMdlFixture {
protected:
  void SetUp() override {
    CMdlFixture::SetUp();
    root = makeRoot({});
    model = make_node<CModel>(root->modelInformation);
    // make_node gives a child its parent, but the parent's own pointer down to the child has to be
    // set separately. The same holds for the system below.
    root->modelInformation->model = model;
    system = make_node<CSystem>(model);
    model->system = system;
    b = make_node<CBlockDiscreteIntegrator>(system);
    b->blockType = "DiscreteIntegrator";
    // Prefix of the generated variables, as in DI_state.
    b->outputName = "DI";
    // Outputs are replaced here, but no input is made. The u in the expected texts stands for a
    // port labelled "in" that the block already has.
    b->outPorts = {std::make_shared<CPort>(b.get(), "y")};
    b->initialCondition = "0";
    // Pasted into the written code as text, which is why the formulas show 1.0 and not 1.
    b->gainval = "1.0";
    b->sampleTime = 0.1;
    b->initialConditionSetting = 0;
    b->integratorMethod = 0;
    b->integratorMethodKind = 0;
    b->internalInitialCondition = true;
  }
  // Sets both fields together, because the writer tests need them to agree in the way the parse
  // leaves them: 4 gives kind 1, 6 gives kind 2.
  void method(int32_t m) {
    b->integratorMethod = m;
    b->integratorMethodKind = m / 3;
  }

  // Writes the block with the given parts; main text, then init text after "|".
  std::string write(bool output = true, bool update = true, bool state = false) {
    // The text is collected from step and init; target merely gives the writer a stream to be
    // built on, and its content isn't compared.
    std::ostringstream target, step, init;
    CMapWriter writer(target, options);
    SOutBlockInfo info;
    info.iface = &writer;
    info.out = &step;
    info.init = &init;
    // The three flags choose which pieces are written. In the expected texts the init text goes
    // with the output part, so a call without it ends in a bare "|".
    info.outputPart = output;
    info.updatePart = update;
    info.statePart = state;
    err = stderrOf([&] { writer.outBlock2(b, info); });
    return step.str() + "|" + init.str();
  }

  std::shared_ptr<CSLXFile> root;
  std::shared_ptr<CModel> model;
  std::shared_ptr<CSystem> system;
  std::shared_ptr<CBlockDiscreteIntegrator> b;
  SMdlOptions options;
  // Messages of the latest write; the next write replaces them.
  std::string err;
};

// The output comes before the update, so y shows the state from before this step. With state 0 and
// u = 2, y is 0 and the state then becomes 0 + 1.0 * 0.1 * 2 = 0.2.
TEST_F(IntegratorWriterTest, ForwardEulerUnsplit) {
  EXPECT_EQ(write(), "\n\ny = DI_state;\nDI_state = DI_state + 1.0 * 0.1 * u; \n|DI_state = 0;\n");
  EXPECT_EQ(err, "");
}

// The edge is found by comparing the stored signal with the present one, so the store must follow
// the test. With 0 stored and r = 1 the state is reset; on the next step 1 is stored and nothing
// happens. The reset also precedes the output, so y shows the new state in the same step.
TEST_F(IntegratorWriterTest, RisingResetSeedsBothVariables) {
  b->hasExternalReset = true;
  b->inPorts.push_back(std::make_shared<CPort>(b.get(), "reset"));
  b->setOpFormat("rising");
  EXPECT_EQ(write(true, false), "\n"
                                "if DI_lastResetSignal <= 0 && r > 0\n"
                                "\tDI_state = DI_initialCondition;\n"
                                "end\n"
                                "DI_lastResetSignal = double(r);\n"
                                "\n"
                                "y = DI_state;\n"
                                "|DI_state = 0;\n"
                                "DI_lastResetSignal = 0;\n"
                                "DI_initialCondition = 0;\n");
}

// Clipping comes before the output, so y never passes a limit: a state of 1.5 becomes 1 and s
// becomes 1. A state exactly on a limit counts as saturated too.
TEST_F(IntegratorWriterTest, LimitsWithSaturationPort) {
  b->limitOutput = true;
  b->showSaturationPort = true;
  b->lowerSaturationLimit = "-1";
  b->upperSaturationLimit = "1";
  b->outPorts.push_back(std::make_shared<CPort>(b.get(), "s"));
  EXPECT_EQ(write(true, false), "\n"
                                "\n"
                                "if DI_state >= 1\n"
                                "\t DI_state = 1; \n"
                                "\t s = 1; \n"
                                "elseif DI_state  <= -1\n"
                                "\t DI_state = -1; \n"
                                "\t s = -1; \n"
                                "else\n"
                                "\t s = 0; \n"
                                "end;\n"
                                "\n"
                                "y = DI_state;\n"
                                "|DI_state = 0;\n");
  // With limiting off the saturation port is still there and still needs a value, so a constant 0
  // is written.
  b->limitOutput = false;
  EXPECT_EQ(write(true, false), "\ns = 0;\n\ny = DI_state;\n|DI_state = 0;\n");
}

TEST_F(IntegratorWriterTest, SampleTimes) {
  // Accumulation integrates with 1, also in the later call of the update.
  method(3);
  EXPECT_EQ(write(true, false), "\n\ny = DI_state;\n|DI_state = 0;\n");
  EXPECT_EQ(write(false, true), "DI_state = DI_state + 1.0 * 1 * u; \n|");
  // The writer stores the 1 in the block itself, over the 0.1 from SetUp. Later writes on the same
  // block see that value unless it is set again.
  EXPECT_EQ(b->sampleTime, 1);

  // An inherited sample time takes the block's period.
  method(0);
  b->sampleTime = -1;
  b->activation.period = 0.25;
  EXPECT_EQ(write(false, true), "DI_state = DI_state + 1.0 * 0.25 * u; \n|");
  // The warning appears even though the period was found and used.
  EXPECT_EQ(err, "WARNING: SampleTime (Inherited) not supported yet DiscreteIntegrator\n");
}

// Trapezoidal shows how the setting matters. With state 0 and u = 2, setting 0 writes y = 0.1 and
// moves the state to 0.2. Setting 1 gives y = 0 at the start time and moves the state by half a
// step to 0.1, so the next step's y is 0.2. Backward Euler needs the new state for its output, so
// once split the output part writes no formula and the update part writes both.
TEST_F(IntegratorWriterTest, MethodsAndSettings) {
  struct {
    int32_t setting, method;
    // split tells whether an Update part is registered on the block; output and update choose what
    // is written.
    bool output, update, split;
    const char *text;
    const char *message;
  } cases[] = {
      // Backward Euler: output after the update, written with the output part.
      {0, 1, true, true, false,
       "\n\nDI_state = DI_state + 1.0 * 0.1 * u; \ny = DI_state;\n|DI_state = 0;\n", ""},
      {0, 1, true, false, true, "\n|DI_state = 0;\n", ""},
      {0, 1, false, true, true, "\nDI_state = DI_state + 1.0 * 0.1 * u; \ny = DI_state;\n|",
       "WARNING: Discontinuities detected within algebraic loop(s), may have trouble solving\n"},
      {0, 2, true, true, false,
       "\n\ny = DI_state + 1.0 * 0.1/2 * u; \n\nDI_state = DI_state + 1.0 * 0.1 * u;\n"
       "|DI_state = 0;\n",
       ""},
      {1, 0, true, true, false,
       "\n\ny = DI_state;\nDI_state = DI_state + 1.0 * 0.1 * u; \n|DI_state = 0;\n", ""},
      {1, 1, false, true, false,
       "if (m_time > m_time_start) \n\tDI_state = DI_state + 1.0 * 0.1 * u; \nend\n\n"
       "y = DI_state;\n|",
       ""},
      {1, 2, true, true, false,
       "\nif (m_time == m_time_start) \n\t y = DI_state; \nelse\n"
       "\ty = DI_state + 1.0 * 0.1/2 * u; \nend\n\nDI_state = y + 1.0 * 0.1/2 * u; \n"
       "|DI_state = 0;\n",
       ""},
      {2, 0, true, true, false, "\n|DI_state = 0;\n",
       "ERROR: Feature not supported: DiscreteIntegrator\n"
       "ERROR: Feature not supported: DiscreteIntegrator\n"},
      {3, 0, true, true, false, "\n|DI_state = 0;\n",
       "ERROR: InitialCondition for 'DiscreteIntegrator' not supported\n"
       "ERROR: InitialCondition for 'DiscreteIntegrator' not supported\n"},
      {0, 6, true, true, false, "\n|DI_state = 0;\n",
       "WARNING: Integrator method not supported: DiscreteIntegrator\n"
       "ERROR: Integrator method not supportedDiscreteIntegrator\n"
       "ERROR: Integrator method not supported! DiscreteIntegrator\n"
       "Error: Integrator method not supported! DiscreteIntegrator\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.setting << " " << c.method << " " << c.text);
    b->initialConditionSetting = c.setting;
    // No case uses an accumulation method, which would leave the sample time at 1 for the rows
    // after it.
    method(c.method);
    // The block is shared by all rows, so a part registered for one row must not be seen by the
    // next.
    b->splitParts.clear();
    // Declared outside the if so that it outlives it: splitParts holds a weak reference, which
    // would be empty by the time of the write.
    std::shared_ptr<CBlock> part;
    if (c.split) {
      part = make_node<CSplitBlock>(system, std::static_pointer_cast<CBlock>(b));
      b->splitParts["Update"] = part;
    }
    EXPECT_EQ(write(c.output, c.update), c.text);
    EXPECT_EQ(err, c.message);
  }
}

TEST_F(IntegratorWriterTest, ExternalInitialValueAndStatePart) {
  b->internalInitialCondition = false;
  b->inPorts = {std::make_shared<CPort>(b.get(), "in"), std::make_shared<CPort>(b.get(), "init")};
  // The input is copied to DI_initialCondition on every step, but the state takes it at the start
  // time alone. The init text still sets the state to 0 from the block's own initial value.
  EXPECT_EQ(write(true, false), "DI_initialCondition = x0;\n"
                                "if (m_time == m_time_start)\n"
                                "\tDI_state = DI_initialCondition;\n"
                                "end\n"
                                "\n"
                                "\n"
                                "y = DI_state;\n"
                                "|DI_state = 0;\n");
  b->statePort = std::make_shared<CPort>(b.get(), "xs");
  // The state part writes one assignment, with no integration and no init text.
  EXPECT_EQ(write(false, false, true), "xs = DI_state;\n|");
}

} // namespace
