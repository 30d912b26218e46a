// Control-port, condition and iterator blocks: what their parameters give,
// and the writers of the subsystem calls and of the blocks themselves on
// ports whose texts are their labels.
#include "ModelGen/Reader/MdlTreeControl.h"
#include "ModelGen/Passes/PassOutput.h"
#include "ModelGen/Reader/MdlOptions.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "ModelGen/tests/TestSupport.h"

#include <sstream>

using namespace MdlTree;
using MdlTest::exitStatusOf;
using MdlTest::makeRoot;
using MdlTest::modelMembers;
using MdlTest::stderrOf;
typedef CBlock::CPort CPort;

namespace {

// ---- reading

class ControlReadTest : public MdlTest::CMdlFixture {
protected:
  // Puts the block into a subsystem with SID 1, parses the model and returns standard error. A
  // status of -1 means that Parse returned normally. The root is replaced each time, so inner()
  // refers to the latest read.
  std::string read(const std::string &inner) {
    const std::string system =
        "<Block BlockType=\"SubSystem\" Name=\"S\" SID=\"1\"><P Name=\"TreatAsAtomicUnit\">off</P>"
        "<System>" +
        inner + "</System></Block>";
    std::string defaults;
    for (const char *t : {"SubSystem", "EnablePort", "TriggerPort", "ResetPort", "ActionPort", "If",
                          "SwitchCase", "ForIterator", "WhileIterator"})
      defaults += std::string("<Block BlockType=\"") + t + "\"/>";
    root = makeRoot(modelMembers(system, defaults));
    return stderrOf([&] { status = exitStatusOf([&] { root->Parse(nullptr); }); });
  }
  // Takes the first block of the first subsystem, so it needs a read that succeeded. A wrong class
  // gives a null pointer.
  template <class T> std::shared_ptr<T> inner() {
    auto s = std::dynamic_pointer_cast<CBlockSubSystem>(
        root->modelInformation->model->system->blocks.front());
    return std::dynamic_pointer_cast<T>(s->system->blocks.front());
  }
  std::shared_ptr<CSLXFile> root;
  int status = 0;
};

// The SID 1::1 lies below the subsystem's SID 1, and the parameters are inserted as they are.
std::string block(const char *type, const std::string &params) {
  return std::string("<Block BlockType=\"") + type + "\" Name=\"B\" SID=\"1::1\">" + params +
         "</Block>";
}
// The value is not escaped, which is why callers write &gt; for a greater-than sign.
std::string P(const char *name, const char *value) {
  return std::string("<P Name=\"") + name + "\">" + value + "</P>";
}

TEST_F(ControlReadTest, PortsAndCodes) {
  read(block("EnablePort", P("ShowOutputPort", "on") + P("StatesWhenEnabling", "reset")));
  // Without a finished parse the lookups below would have no tree to read, so the test ends here
  // on failure.
  ASSERT_EQ(status, -1);
  EXPECT_EQ(inner<CBlockEnablePort>()->outPorts.size(), 1u);
  EXPECT_FALSE(inner<CBlockEnablePort>()->statesHeld);
  EXPECT_EQ(inner<CBlockEnablePort>()->portDimensions, 1);
  read(block("EnablePort", P("ShowOutputPort", "off")));
  EXPECT_EQ(inner<CBlockEnablePort>()->outPorts.size(), 0u);

  read(block("TriggerPort", P("StatesWhenEnabling", "inherit") + P("TriggerType", "function-call") +
                                P("ShowOutputPort", "on")));
  // The value inherit has a code here, while EnablePort refuses it in InvalidValuesStop.
  EXPECT_EQ(inner<CBlockTriggerPort>()->statesWhenEnabling, 2);
  EXPECT_EQ(inner<CBlockTriggerPort>()->triggerType, 3);
  EXPECT_EQ(inner<CBlockTriggerPort>()->outPorts.size(), 1u);

  for (auto c :
       {std::make_pair("elseif", 1), std::make_pair("else", 2), std::make_pair("case", 5)}) {
    read(block("ActionPort", P("ActionType", c.first)));
    EXPECT_EQ(inner<CBlockActionPort>()->actionType, c.second);
  }

  // If: 1 + else-ifs + else outputs; empty pieces stay conditions.
  struct {
    std::string params;
    size_t outputs;
    std::vector<std::string> elseIfs;
  } ifs[] = {
      {P("IfExpression", "u1 &gt; 0") + P("ElseIfExpressions", "u1 &gt; 1, u1 &gt; 2") +
           P("ShowElse", "on") + P("NumInputs", "1"),
       4,
       {"u1 > 1", " u1 > 2"}},
      {P("IfExpression", "u1") + P("ShowElse", "on") + P("NumInputs", "1"), 2, {}},
      {P("IfExpression", "u1") + P("ElseIfExpressions", "") + P("ShowElse", "on") +
           P("NumInputs", "1"),
       3,
       {""}},
  };
  // The first case has 1 + 2 + 1 = 4 outputs, and the piece after the comma keeps its leading
  // space. Without ElseIfExpressions the count is 1 + 0 + 1 = 2. An ElseIfExpressions that is
  // present but empty still counts as one piece, so the last case has 1 + 1 + 1 = 3.
  for (const auto &c : ifs) {
    SCOPED_TRACE(c.params);
    read(block("If", c.params));
    auto b = inner<CBlockIf>();
    EXPECT_EQ(b->inPorts.size(), 1u);
    EXPECT_EQ(b->outPorts.size(), c.outputs);
    EXPECT_EQ(b->elseIfExpressions, c.elseIfs);
  }

  read(block("SwitchCase", P("CaseConditions", "{1,2}") + P("ShowDefaultCase", "on")));
  EXPECT_EQ(inner<CBlockSwitchCase>()->inPorts.size(), 1u);
  // Two cases and the default give three outputs; the single input is the value they are compared
  // with.
  EXPECT_EQ(inner<CBlockSwitchCase>()->outPorts.size(), 3u);

  read(block("ForIterator", P("IterationSource", "external") + P("ExternalIncrement", "on") +
                                P("ShowIterationPort", "off") + P("ResetStates", "held") +
                                P("IndexMode", "Zero-based")));
  auto f = inner<CBlockForIterator>();
  // An external limit and an external increment take one input port each.
  EXPECT_EQ(f->inPorts.size(), 2u);
  EXPECT_EQ(f->outPorts.size(), 0u);
  EXPECT_TRUE(f->statesHeld);
  EXPECT_TRUE(f->externalIterationSource);
  EXPECT_EQ(f->zeroBasedIndex, 1);

  read(block("WhileIterator", P("WhileBlockType", "while") + P("ResetStates", "held")));
  // A while loop needs its condition and an initial condition, since it is tested before the first
  // pass. The do-while form below has no initial condition and so only one input.
  EXPECT_EQ(inner<CBlockWhileIterator>()->inPorts.size(), 2u);
  EXPECT_EQ(inner<CBlockWhileIterator>()->resetStates, 0);
  read(block("WhileIterator", P("WhileBlockType", "do-while") + P("ResetStates", "reset")));
  EXPECT_EQ(inner<CBlockWhileIterator>()->inPorts.size(), 1u);
  EXPECT_EQ(inner<CBlockWhileIterator>()->resetStates, 1);
}

TEST_F(ControlReadTest, CaseConditions) {
  typedef std::vector<std::string> V;
  // The comma inside the brackets becomes a space and the space after it stays, which gives the
  // two spaces between 2 and 3.
  EXPECT_EQ(CBlockSwitchCase::parseCases("{1, [2, 3], 4}"), (V{"1", "[2  3]", "4"}));
  EXPECT_EQ(CBlockSwitchCase::parseCases("{1,[2 3]}"), (V{"1", "[2 3]"}));
  EXPECT_EQ(CBlockSwitchCase::parseCases("[5]"), (V{"[5]"}));
  // An unclosed bracket loses only its own piece; the cases before it are kept.
  EXPECT_EQ(CBlockSwitchCase::parseCases("{1,[2,3"), (V{"1"}));
  EXPECT_EQ(CBlockSwitchCase::parseCases(""), V{});
}

// Parameter values are compared exactly, so Rising with a capital letter is refused. The messages
// are searched for as literal text, odd spacing and spelling included, so a change of wording in
// the reader has to be made here as well.
TEST_F(ControlReadTest, InvalidValuesStop) {
  struct {
    const char *type;
    std::string params;
    const char *err;
  } cases[] = {
      {"EnablePort", P("ShowOutputPort", "yes"), "Invalid ShowOutputPort value\n"},
      {"EnablePort", P("StatesWhenEnabling", "inherit"), "Invalid StatesWhenEnabling value\n"},
      {"TriggerPort", P("ShowOutputPort", "yes"),
       "Invalid value 'yes' for attribute ShowOutputPort ("},
      {"TriggerPort", P("TriggerType", "Rising"), "Invalid TriggerType  value\n"},
      {"TriggerPort", P("OutputDataType", "int16"), "Invalid OutputDataType  value\n"},
      {"ResetPort", P("ResetTriggerType", "level"), "Invalid  Reset Trigger Type value\n"},
      {"ActionPort", P("InitializeStates", "inherit"), "Invalid InitializeStates value\n"},
      {"ForIterator", P("IterationSource", "ext"), "Invalid ItreationSource value\n"},
      {"WhileIterator", P("OutputDataType", "uint8"), "Invalid OutputDataType value\n"},
      {"WhileIterator", P("WhileBlockType", "until"), "Invalid WhileBlockType value\n"},
      {"If", P("NumInputs", "-1"), "Invalid value '-1' for attribute NumInputs ("},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.params);
    const std::string err = read(block(c.type, c.params));
    // Status 1 shows that the run was stopped by the exit handler; a block that was accepted would
    // give -1.
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
  }
}

// ---- writing

class CLabelWriter : public CPassOutput {
public:
  using CPassOutput::CPassOutput;
  // Using the label makes the expected texts independent of how real port variables are named. A
  // null port gives a 0 with a space on either side.
  std::string fmtPort(plain_ptr<CPort> port) override { return port ? port->label : " 0 "; }
};

class ControlWriteTest : public MdlTest::CMdlFixture {
protected:
  // The base class goes first because it installs the throwing exit handler and clears the
  // reporter. The rest builds the smallest tree the writer needs without parsing: a model in the
  // root's model information and a system in the model.
  void SetUp() override {
    CMdlFixture::SetUp();
    root = makeRoot({});
    model = make_node<CModel>(root->modelInformation);
    // make_node is given the parent; this assignment makes the parent hold the child, and the
    // system needs the same below.
    root->modelInformation->model = model;
    system = make_node<CSystem>(model);
    model->system = system;
  }

  // Sub with the inputs a (not constant) and b (constant) and the outputs y
  // and z, z constant and y as given.
  std::shared_ptr<CBlockSubSystem> sub(bool yConstant = false) {
    // The inner Inport and Outport blocks are made in the same order as the outer ports, so index
    // i means the same signal in both. For i = 0 that is a and y, for i = 1 it is b and z.
    auto Q = make_node<CBlockSubSystem>(system);
    Q->outputName = "Sub";
    Q->system = make_node<CSystem>(Q);
    const char *ins[] = {"a", "b"}, *outs[] = {"y", "z"};
    for (int i = 0; i < 2; ++i) {
      auto in = make_node<CBlockInport>(Q->system);
      in->portNumber = i + 1;
      in->constant = i == 1;
      in->outputName = std::string("In") + char('1' + i);
      // This list keeps the block alive. The next one holds weak pointers and would find nothing
      // if the block were missing here.
      Q->system->blocks.push_back(in);
      Q->system->inportBlocks.push_back(in);
      Q->inPorts.push_back(std::make_shared<CPort>(Q.get(), ins[i]));
      auto out = make_node<CBlockOutport>(Q->system);
      out->portNumber = i + 1;
      out->constant = i == 1 || yConstant;
      out->initialOutput = "[]";
      Q->system->blocks.push_back(out);
      Q->system->outportBlocks.push_back(out);
      Q->outPorts.push_back(std::make_shared<CPort>(Q.get(), outs[i]));
    }
    return Q;
  }
  // Puts the block into the subsystem's list, which then owns it. The caller still has to set the
  // matching pointer of the system, such as enablePortBlock. The name B given here is the middle
  // part of variables like Sub_B_In in the expected texts.
  template <class T> std::shared_ptr<T> add(const std::shared_ptr<CBlockSubSystem> &Q) {
    auto b = make_node<T>(Q->system);
    b->outputName = "B";
    Q->system->blocks.push_front(b);
    return b;
  }

  // Joins the step text and the init text with a line of two dashes, so one comparison covers both
  // and shows on which side a line landed. The writer's own stream, target, is not looked at.
  std::string write(const std::shared_ptr<CBlock> &block) {
    std::ostringstream target, step, init;
    CLabelWriter writer(target, options);
    SOutBlockInfo info;
    info.iface = &writer;
    info.out = &step;
    info.init = &init;
    writer.outBlock2(block, info);
    return step.str() + "--\n" + init.str();
  }

  std::shared_ptr<CSLXFile> root;
  std::shared_ptr<CModel> model;
  std::shared_ptr<CSystem> system;
  SMdlOptions options;
};

TEST_F(ControlWriteTest, PlainAndAtomicCalls) {
  auto Q = sub();
  // Inputs that vary go to the step call and constant ones to the init call. The constant output z
  // is missing from the step results, and init returns it only once the subsystem is atomic, as
  // below.
  EXPECT_EQ(write(Q), "[y] = Sub_step(a);\n--\nSub_init(b);\n");
  Q->atomic = true;
  EXPECT_EQ(write(Q), "[y] = Sub_step(a);\n--\n[z] = Sub_init(b);\n");
  // All outputs constant: no empty result list.
  EXPECT_EQ(write(sub(true)), "Sub_step(a);\n--\nSub_init(b);\n");
  Q = sub();
  Q->sfBlockType = "MATLAB Function";
  // A MATLAB Function subsystem makes no such split: all inputs and outputs go through the step
  // call, and there is no init call.
  EXPECT_EQ(write(Q), "[y, z] = Sub_step(a, b);\n--\n");
}

TEST_F(ControlWriteTest, EnabledCalls) {
  auto Q = sub();
  auto e0 = add<CBlockEnablePort>(Q);
  // Two things describe the enable signal: the block inside holds its settings, and the port
  // outside carries the value en.
  Q->system->enablePortBlock = e0;
  Q->enablePort = std::make_shared<CPort>(Q.get(), "en");
  // The init variable starts at 1, so the first enabled step calls init once and clears it. After
  // each enabled step the outputs are saved, and while the subsystem is disabled the else branch
  // gives back these saved values. Before the first enabled step they are still undefined.
  EXPECT_EQ(write(Q), "if (en > 0)\n"
                      "\tif Sub_init_var\n"
                      "\t\tSub_init_var = 0;\n"
                      "\t\t[z] = Sub_init(b);\n"
                      "\tend\n"
                      "\t[y] = Sub_step(a);\n"
                      "\tSub_last_output0 = y;\n"
                      "\tSub_last_output1 = z;\n"
                      "else\n"
                      "\ty = Sub_last_output0;\n"
                      "\tz = Sub_last_output1;\n"
                      "end\n"
                      "--\n"
                      "Sub_init_var = 1;\n"
                      "Sub_last_output0 = zqv_undef_weak();\n"
                      "Sub_last_output1 = zqv_undef_weak();\n"
                      "[z] = Sub_init(b);\n");

  // A shown, constant enable signal goes to the init calls.
  e0->showOutputPort = true;
  e0->constant = true;
  const std::string text = write(Q);
  // The two calls differ in the space before the comma, and both searches compare the exact text.
  EXPECT_NE(text.find("\t\t[z] = Sub_init(b,en);\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[z] = Sub_init(b ,en);\n"), std::string::npos) << text;

  // Shown trigger and shown enable, no non-constant input.
  auto R = sub();
  // Input a becomes constant as well, so the step call has no ordinary input left and takes only
  // the shown signals, enable before trigger. Both inputs move to the init call.
  R->system->inportBlocks.front().lock()->constant = true;
  R->enablePort = std::make_shared<CPort>(R.get(), "en");
  R->triggerPort = std::make_shared<CPort>(R.get(), "u");
  auto e = add<CBlockEnablePort>(R);
  e->showOutputPort = true;
  R->system->enablePortBlock = e;
  auto t = add<CBlockTriggerPort>(R);
  t->showOutputPort = true;
  R->system->triggerPortBlock = t;
  const std::string both = write(R);
  EXPECT_NE(both.find("%ZQV?: z = zqv_undef_weak();\n"), std::string::npos) << both;
  EXPECT_NE(both.find("if (Sub_input_trigger == 1) && (en > 0)\n"), std::string::npos) << both;
  EXPECT_NE(both.find("\t[y] = Sub_step(en,Sub_input_trigger);\n"), std::string::npos) << both;
  EXPECT_NE(both.find("--\nSub_init_var = 1;\nSub_last_input_trigger = 1;\n"), std::string::npos)
      << both;
  // The searched text is 17 characters long, so a match at size - 17 means that the init call ends
  // the output.
  EXPECT_EQ(both.rfind("\nSub_init(a, b);\n"), both.size() - 17) << both;

  // A function-call trigger: reported, nothing written.
  t->triggerType = 3;
  // The code 3 just set is the one the reader gives function-call, as PortsAndCodes checks.
  std::string out;
  const std::string err = stderrOf([&] { out = write(R); });
  // Only the separator from write remains, so neither the step nor the init part received any
  // text.
  EXPECT_EQ(out, "--\n");
  EXPECT_NE(err.find("ERROR: "), std::string::npos) << err;
  EXPECT_NE(err.find("function-call"), std::string::npos) << err;
}

TEST_F(ControlWriteTest, ActionResetAndLoops) {
  auto Q = sub(true);
  Q->ifActionPort = std::make_shared<CPort>(Q.get(), "act");
  auto A = add<CBlockActionPort>(Q);
  Q->system->actionPortBlock = A;
  // With this set, the else branch also calls init, which puts the states back while the action is
  // off.
  A->initializeStates = 1;
  // Output y now takes its initial value 7 when the action is off, so it needs no saved copy.
  // Output z is left alone and still uses Sub_last_output1.
  Q->system->outportBlocks.front().lock()->outputWhenDisabled = 1;
  Q->system->outportBlocks.front().lock()->initialOutput = "7";
  EXPECT_EQ(write(Q), "if act\n"
                      "\tSub_step(a);\n"
                      "\tSub_last_output1 = z;\n"
                      "else\n"
                      "\ty = 7;\n"
                      "\tz = Sub_last_output1;\n"
                      "[y, z] = Sub_init(b);\n"
                      "end\n"
                      "--\n"
                      "Sub_last_output1 = zqv_undef_weak();\n"
                      "[y, z] = Sub_init(b);\n");

  Q = sub();
  Q->resetPort = std::make_shared<CPort>(Q.get(), "r");
  auto R = add<CBlockResetPort>(Q);
  Q->system->resetPortBlock = R;
  // The reset fires when r rises from below zero to zero or more, or from zero to above. The last
  // part stops a second reset for one slow crossing: with r = -1, 0, 1 it fires at 0, but not at
  // 1, because the value two steps back was negative. That value is saved before the last one is
  // overwritten. Both start at 1, so the first step cannot fire.
  EXPECT_EQ(write(Q), "Sub_reset_trigger  = (r >= 0) && (Sub_last_reset_trigger < 0) || ((r > 0) "
                      "&& (Sub_last_reset_trigger == 0)) &&  (~((0 > Sub_pre_last_reset_trigger) "
                      "&& (Sub_last_reset_trigger  == 0)));\n"
                      "Sub_pre_last_reset_trigger = Sub_last_reset_trigger;\n"
                      "Sub_last_reset_trigger = r;\n"
                      "if (Sub_reset_trigger)\n"
                      "[z] = Sub_init(b);\n"
                      "end\n"
                      "[y] = Sub_step(a);\n"
                      "--\n"
                      "Sub_last_reset_trigger = 1;\n"
                      "Sub_pre_last_reset_trigger = 1;\n"
                      "[z] = Sub_init(b);\n");

  // For, states reset, every output constant.
  Q = sub(true);
  auto F = add<CBlockForIterator>(Q);
  Q->system->forIteratorBlock = F;
  F->iterationLimit = 3;
  // A fixed limit of 3 counts from 1 to 3. The states are not held, so init is called again after
  // the loop.
  EXPECT_EQ(write(Q),
            "for i = 1 : 3\nSub_step(a);\nend\n[y, z] = Sub_init(b);\n--\n[y, z] = Sub_init(b);\n");
  F->externalIterationSource = true;
  F->zeroBasedIndex = 1;
  F->statesHeld = true;
  // The limit is now read from a variable that the iterator block itself writes, as PortBlocks
  // shows. Counting from 0 ends at that value minus 1, and held states drop the init call after
  // the loop.
  EXPECT_EQ(
      write(Q),
      "for i = 0 : Sub_B_In - 1\nSub_step(a);\nend\n--\nSub_B_In = 1;\ny = zqv_undef_weak();\n"
      "z = zqv_undef_weak();\n[y, z] = Sub_init(b);\n");

  // While without non-constant output: the call has no results.
  Q = sub(true);
  auto W = add<CBlockWhileIterator>(Q);
  Q->system->whileIteratorBlock = W;
  // A limit of -1 means no limit, so the loop reads while (1) and ends only through the condition
  // tested after each step. With resetStates at 1, init follows the loop.
  W->maxIters = -1;
  W->resetStates = 1;
  EXPECT_EQ(write(Q), "Sub_while_iterator = 1 ;\nwhile (1)\nSub_step(a);\n\tif ~(Sub_B_cond)\n"
                      "\t\tbreak;\n\tend\nend\nSub_init(b);\n--\nSub_out0 = zqv_undef_weak();\n"
                      "Sub_out1 = zqv_undef_weak();\n[y, z] = Sub_init(b);\n");
}

TEST_F(ControlWriteTest, WhileInitialCondition) {
  auto Q = sub();
  auto W = add<CBlockWhileIterator>(Q);
  Q->system->whileIteratorBlock = W;
  W->whileBlockType = 1;
  W->maxIters = 2;
  // Entry 0 is the loop condition and stays null here; entry 1 is the initial condition.
  W->inPorts.resize(2);
  // The initial condition reads the first Inport by its name.
  W->inPorts[1] = std::make_shared<CPort>(W.get(), "a");
  const std::string text = write(Q);
  // The counter starts at 1 and must stay below 3, so a maxIters of 2 admits the values 1 and 2.
  // The initial condition guards the whole loop, and init runs inside it only while Sub_init_var
  // is set. Only the beginning of the text is compared.
  EXPECT_EQ(text.rfind("if (a)\n"
                       "\tSub_B_iterator = 0;\n"
                       "\tSub_while_iterator = 1 ;\n"
                       "\tif Sub_init_var\n"
                       "\t\t[z] = Sub_init(b);\n"
                       "\t\t Sub_init_var = 0;\n"
                       "\tend\n"
                       "\twhile (Sub_while_iterator < 3)\n",
                       0),
            0u)
      << text;
  // Fed by no Inport: refused, nothing written.
  W->inPorts[1] = std::make_shared<CPort>(W.get(), "q");
  std::string out;
  const std::string err = stderrOf([&] { out = write(Q); });
  EXPECT_EQ(out, "--\n");
  EXPECT_NE(err.find("no single Inport block"), std::string::npos) << err;
}

TEST_F(ControlWriteTest, ConditionBlocks) {
  // Replaces the inputs but adds to the outputs, so it suits blocks that have no outputs yet.
  auto labelled = [](CBlock &b, std::vector<std::string> ins, std::vector<std::string> outs) {
    b.inPorts.clear();
    for (const auto &s : ins)
      b.inPorts.push_back(std::make_shared<CPort>(&b, s));
    for (const auto &s : outs)
      b.outPorts.push_back(std::make_shared<CPort>(&b, s));
  };
  auto I = make_node<CBlockIf>(system);
  labelled(*I, {"a", "b"}, {"o1", "o2", "o3"});
  I->ifExpression = "u1 > 0";
  I->elseIfExpressions = {"u2 > 0"};
  I->showElse = true;
  // Each output repeats the negation of those before it, so at most one branch is active and else
  // takes what is left. The comparisons need no parentheses, as they bind tighter than & in
  // MATLAB.
  EXPECT_EQ(write(I), "o1 = a > 0;\no2 = ~(o1) & b > 0;\no3 = ~(o1) & ~(o2);\n--\n");
  // Writing replaces the input names in the block's own expression, so the block is changed
  // afterwards.
  EXPECT_EQ(I->ifExpression, "a > 0");

  // u11 is the eleventh input; an input text that reads u<j> stays.
  auto M = make_node<CBlockIf>(system);
  // The first input is labelled u2 on purpose: if inserted texts were searched again, it would
  // turn into x2.
  std::vector<std::string> ins = {"u2"};
  for (int i = 2; i <= 11; ++i)
    ins.push_back("x" + std::to_string(i));
  labelled(*M, ins, {"o1"});
  // u11 must not be read as u1 followed by 1, u12 has no input and stays, and in xu1 the name is
  // part of a longer word.
  M->ifExpression = "u11 + u1 + u12 + xu1";
  EXPECT_EQ(write(M), "o1 = x11 + u2 + u12 + xu1;\n--\n");

  // An else-if list shorter than its outputs: refused, nothing written.
  auto S = make_node<CBlockIf>(system);
  labelled(*S, {"a"}, {"o1", "o2", "o3"});
  S->ifExpression = "u1";
  // The second condition is empty, so the third output would have nothing to test.
  S->elseIfExpressions = {"u1 > 1", ""};
  std::string out;
  const std::string err = stderrOf([&] { out = write(S); });
  EXPECT_EQ(out, "--\n");
  EXPECT_NE(err.find("ERROR: "), std::string::npos);

  auto W = make_node<CBlockSwitchCase>(system);
  labelled(*W, {"u"}, {"y1", "y2", "y3", "y4"});
  W->caseConditions = {"1", "[2 3]", "[1]"};
  W->showDefaultCase = true;
  // A single value is compared directly, even in brackets as in [1], while several values need
  // any() around the comparison. The default output is true when no case matched.
  EXPECT_EQ(write(W), "y1 = (u == 1);\ny2 = any(u == [2 3]);\ny3 = (u == [1]);\n"
                      "y4 = ~(y1) & ~(y2) & ~(y3);\n--\n");
  auto D = make_node<CBlockSwitchCase>(system);
  labelled(*D, {"u"}, {"y1"});
  D->showDefaultCase = true;
  // With no cases there is nothing to negate, so the default is constantly true.
  EXPECT_EQ(write(D), "y1 = true;\n--\n");
}

TEST_F(ControlWriteTest, PortBlocks) {
  auto Q = sub();
  Q->outputName = "sub";
  auto F = add<CBlockForIterator>(Q);
  F->outputName = "it";
  F->outPorts.push_back(std::make_shared<CPort>(F.get(), "k"));
  F->inPorts.push_back(std::make_shared<CPort>(F.get(), "n"));
  F->iterationLimit = 5;
  F->showIterationPort = true;
  F->zeroBasedIndex = 1;
  // The iteration port gets the last index of the loop: with a limit of 5 that is 4 when counting
  // from 0 and 5 when counting from 1.
  EXPECT_EQ(write(F), "k = 4;\n--\n");
  F->zeroBasedIndex = 0;
  EXPECT_EQ(write(F), "k = 5;\n--\n");
  F->externalIterationSource = true;
  // The external limit is also stored in a variable named after the subsystem and the block. The
  // loop header reads a variable of this form, as with Sub_B_In above.
  EXPECT_EQ(write(F), "k = n;\nsub_it_In = n;\n--\n");

  auto W = add<CBlockWhileIterator>(Q);
  W->outputName = "w";
  W->whileBlockType = 1;
  W->inPorts = {std::make_shared<CPort>(W.get(), "c"), std::make_shared<CPort>(W.get(), "c0")};
  // Input 0 is the condition and input 1 the initial condition. The iterator counts up in each
  // step from the 0 set in the init part, and the condition variables start as false.
  EXPECT_EQ(write(W), "sub_w_init_cond = logical(c0);\nsub_w_cond = logical(c);\n"
                      "sub_w_iterator = sub_w_iterator + 1;\n--\nsub_w_iterator = 0;\n"
                      "sub_w_init_cond = logical(0);\nsub_w_cond = logical(sub_w_init_cond);\n");

  auto E = add<CBlockEnablePort>(Q);
  E->showOutputPort = true;
  // A shown enable signal that is not constant needs no text from this block. Once it is constant,
  // its value is assigned in the init part only.
  EXPECT_EQ(write(E), "--\n");
  E->constant = true;
  EXPECT_EQ(write(E), "--\nsub_B = B;\n");
  auto T = add<CBlockTriggerPort>(Q);
  T->showOutputPort = true;
  // The line starts with a percent sign, so MATLAB takes it as a comment; it names the variable B,
  // the block's output name.
  EXPECT_EQ(write(T), "%ZQV?: zqv_var_nopropagation(B);\n--\n");
}

} // namespace
