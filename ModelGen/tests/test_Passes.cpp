// The model passes: output names, sample times, the constant and
// continuous-state analyses, block order, splitting, expansion, loops and the
// step fold of the solver pass.
#include "ModelGen/Blocks/MdlTreeArithmetic.h"
#include "ModelGen/Reader/MdlTreeControl.h"
#include "ModelGen/Blocks/MdlTreeDelay.h"
#include "ModelGen/Blocks/MdlTreeRouting.h"
#include "ModelGen/Blocks/MdlTreeTemplate.h"
#include "ModelGen/Passes/MdlContext.h"
#include "ModelGen/Passes/PassOutputName.h"
#include "ModelGen/Passes/PassSchedule.h"
#include "ModelGen/Passes/ReorderBlocks.h"
#include "ModelGen/Reader/MdlOptions.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/MdlTreePortBlocks.h"
#include "ModelGen/Reader/MdlTreeSplitBlock.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "ModelGen/tests/TestSupport.h"

using namespace MdlTree;
using MdlTest::exitStatusOf;
using MdlTest::stderrOf;
typedef CBlock::CPort CPort;

namespace {

// SetUp leaves an empty model before each test. Tests that go through several cases call makeTree
// again, so that blocks, names and rates of one case do not reach the next.
class PassesTest : public MdlTest::CMdlFixture {
protected:
  void SetUp() override {
    CMdlFixture::SetUp();
    makeTree();
  }
  // A fresh model: archive root, model and an empty root system.
  void makeTree() {
    root = MdlTest::makeRoot({});
    model = make_node<CModel>(root->modelInformation);
    root->modelInformation->model = model;
    system = make_node<CSystem>(model);
    model->system = system;
  }

  // Extra arguments go through make_node to the block's construct, for example the template path.
  // The name has to be set before calcNamePath reads it. The sid is stored as text alone, so a
  // test that needs sidNumber sets it itself.
  template <class T = CBlock, class... A>
  std::shared_ptr<T> add(const std::shared_ptr<CSystem> &s, const std::string &name,
                         const std::string &sid, A &&...args) {
    auto b = make_node<T>(s, std::forward<A>(args)...);
    b->name = name;
    b->sid = sid;
    b->namePath = b->calcNamePath();
    s->blocks.push_back(b);
    return b;
  }
  std::shared_ptr<CBlockSubSystem> addSubsystem(const std::shared_ptr<CSystem> &s,
                                                const std::string &name, const std::string &sid) {
    auto b = add<CBlockSubSystem>(s, name, sid);
    // The new system has the block as its parent, so a block added to it gets a name path through
    // the subsystem, such as model/Sub/i1.
    b->system = make_node<CSystem>(b);
    b->sfBlockType = "NONE";
    return b;
  }
  // Ports count from 0. The vectors grow just as far as needed, so linking to input 1 of a block
  // with one input makes two and leaves input 0 alone.
  static void link(const std::shared_ptr<CBlock> &from, size_t out,
                   const std::shared_ptr<CBlock> &to, size_t in) {
    if (from->outPorts.size() <= out)
      from->outPorts.resize(out + 1);
    if (to->inPorts.size() <= in)
      to->inPorts.resize(in + 1);
    // The resizing above merely adds empty slots. CreatePorts has to fill them before connect can
    // join two ports.
    from->CreatePorts();
    to->CreatePorts();
    CPort::connect(from->outPorts[out], to->inPorts[in]);
  }

  std::shared_ptr<CSLXFile> root;
  std::shared_ptr<CModel> model;
  std::shared_ptr<CSystem> system;
  SMdlOptions options;
};

TEST_F(PassesTest, OutputNames) {
  // A repeated name gets _2, _3 and so on. In the second case the second Gain takes Gain_2 first,
  // so the block really named Gain_2 becomes Gain_2_2. CR LF counts as one break and gives one
  // underscore. A name that begins badly or is a reserved word gets a leading n, an empty one is
  // just n, and the four bytes of the last name give four underscores.
  struct {
    std::vector<std::string> names;
    std::vector<std::string> out;
  } cases[] = {
      {{"Gain", "Gain", "Gain"}, {"Gain", "Gain_2", "Gain_3"}},
      {{"Gain", "Gain", "Gain_2"}, {"Gain", "Gain_2", "Gain_2_2"}},
      {{"Discrete\nFilter", "Discrete\r\nFilter"}, {"Discrete_Filter", "Discrete_Filter_2"}},
      {{"1st order", "_1st", "end", "x (Update)"}, {"n1st_order", "n_1st", "nend", "x__Update_"}},
      {{"", ""}, {"n", "n_2"}},
      {{"\xc3\xa4\xc3\xb6"}, {"n____"}}};
  for (const auto &c : cases) {
    // Names are made unique against the blocks already in the tree, so blocks left from the
    // previous case would change the suffixes.
    makeTree();
    std::vector<std::shared_ptr<CBlock>> blocks;
    for (size_t i = 0; i < c.names.size(); ++i)
      blocks.push_back(add(system, c.names[i], std::to_string(i + 1)));
    CPassOutputName().start(root);
    std::vector<std::string> got;
    for (const auto &b : blocks)
      got.push_back(b->outputName);
    EXPECT_EQ(got, c.out);
  }
  // The bare conversion keeps a leading underscore, so the n in n_1st above is added by the pass
  // and not by makeCLiteral.
  EXPECT_EQ(makeCLiteral("_1st"), "_1st");
  EXPECT_EQ(makeCLiteral("1st order"), "n1st_order");
}

TEST_F(PassesTest, UniqueOutputNamesMeetModelWide) {
  // Subsystem A_B holding C and subsystem A holding B_C would both be A_B_C.
  auto ab = addSubsystem(system, "A_B", "1");
  auto a = addSubsystem(system, "A", "2");
  // outputName is unique within one system, which lets both Gain blocks keep theirs. The joined
  // name is unique in the whole model: C comes first and gets A_B_C, so B_C has to move on to
  // A_B_C_2.
  auto c = add(ab->system, "C", "1::1");
  auto bc = add(a->system, "B_C", "2::1");
  auto again = add(system, "Gain", "3");
  auto nested = add(a->system, "Gain", "2::2");
  CPassOutputName().start(root);
  EXPECT_EQ(c->getUniqueOutputName(), "A_B_C");
  EXPECT_NE(bc->getUniqueOutputName(), "A_B_C");
  EXPECT_EQ(bc->getUniqueOutputName(), "A_B_C_2");
  EXPECT_EQ(again->outputName, "Gain");
  EXPECT_EQ(nested->outputName, "Gain");
}

TEST_F(PassesTest, SampleTimesAndRates) {
  CPassSchedule schedule(options);
  schedule.fixedStep = 0.05;
  auto a = add(system, "a", "1");
  auto b = add(system, "b", "2");
  auto c = add(system, "c", "3");
  a->sampleTime = 0.1;
  b->sampleTime = 0.2;
  c->sampleTime = 0.1;
  // Blocks of equal rate share one kind, numbered from 0. Here 0.1 is met first and gets 0 for a
  // and c, and 0.2 gets 1.
  schedule.processSampleTime(model.get());
  EXPECT_EQ(a->activation.kind, 0);
  EXPECT_EQ(b->activation.kind, 1);
  EXPECT_EQ(c->activation.kind, 0);

  // Two connected blocks: the one visited first takes its neighbour's rate,
  // which the neighbour then reads back.
  for (bool firstFast : {true, false}) {
    makeTree();
    auto x = add(system, "x", "1");
    auto y = add(system, "y", "2");
    link(x, 0, y, 0);
    x->sampleTime = firstFast ? 0.1 : 0.2;
    y->sampleTime = firstFast ? 0.2 : 0.1;
    CPassSchedule s(options);
    s.fixedStep = 0.05;
    s.processSampleTime(model.get());
    EXPECT_EQ(x->activation.period, y->activation.period);
    // With x at 0.1 and y at 0.2, x takes 0.2 and y then reads 0.2 back. With the values swapped
    // both end at 0.1. The rate that survives is the one y started with, whether it is the slower
    // or the faster.
    EXPECT_EQ(x->activation.period, firstFast ? 0.2 : 0.1);
  }

  // The base rate depends on the order: an inherited block takes it.
  for (bool slowFirst : {true, false}) {
    makeTree();
    auto p = add(system, "p", "1");
    auto q = add(system, "q", "2");
    // The Terminator is given no sample time of its own. In both runs it ends with the period and
    // offset of p, the block added first: 0.1 and 0.0, then 0.05 and 0.01.
    auto inherited = add<CBlockTerminator>(system, "t", "3");
    p->sampleTime = slowFirst ? 0.1 : 0.05;
    p->sampleTimeOffset = slowFirst ? 0.0 : 0.01;
    q->sampleTime = slowFirst ? 0.05 : 0.1;
    q->sampleTimeOffset = slowFirst ? 0.01 : 0.0;
    CPassSchedule s(options);
    s.fixedStep = 0.01;
    s.processSampleTime(model.get());
    EXPECT_EQ(inherited->activation.period, slowFirst ? 0.1 : 0.05);
    EXPECT_EQ(inherited->activation.offset, slowFirst ? 0.0 : 0.01);
  }

  // A block in a triggered subsystem takes the subsystem's time.
  makeTree();
  auto sub = addSubsystem(system, "S", "1");
  sub->sampleTime = 0.5;
  auto trigger = add<CBlockTriggerPort>(sub->system, "T", "1::1");
  // Adding the trigger block to the system is not enough for this setup; the system also has to
  // point to it through triggerPortBlock.
  sub->system->triggerPortBlock = trigger;
  auto inside = add(sub->system, "in", "1::2");
  inside->sampleTime = 0.1;
  CPassSchedule s(options);
  s.fixedStep = 0.1;
  s.processSampleTime(model.get());
  // The block's own 0.1 is overwritten in sampleTime as well, not just in the activation, so code
  // that reads either one sees the subsystem's 0.5.
  EXPECT_EQ(inside->sampleTime, 0.5);
  EXPECT_EQ(inside->activation.period, 0.5);
}

TEST_F(PassesTest, ConstantAnalysis) {
  auto t1 = add<CBlockFileTemplate>(system, "t1", "1",
                                    std::string(MODELGEN_TEST_INPUTS "/templates/empty.xml"));
  auto t2 = add<CBlockFileTemplate>(system, "t2", "2",
                                    std::string(MODELGEN_TEST_INPUTS "/templates/empty.xml"));
  auto fed = add<CBlockFileTemplate>(system, "t3", "3",
                                     std::string(MODELGEN_TEST_INPUTS "/templates/empty.xml"));
  auto in = add<CBlockInport>(system, "in", "4"); // pure, but no template
  auto plain = add(system, "p", "5");
  // Purity alone does not make a block constant, its sources have to be constant too: t1 has no
  // input, t2 is fed by t1, but fed hangs on plain, which is not constant.
  t1->pure = t2->pure = fed->pure = true;
  link(t1, 0, t2, 0);     // pure from a constant: constant
  link(plain, 0, fed, 0); // fed by a block that is not constant
  t2->inPorts.resize(2);  // an input joined to nothing keeps it constant
  CPassSchedule(options).processConstant(model.get());
  EXPECT_TRUE(t1->constant);
  EXPECT_TRUE(t2->constant);
  EXPECT_FALSE(fed->constant);
  EXPECT_FALSE(in->constant);
  // The analysis also sets odeActivation: a constant block gets ACT_CONSTANT, and the pure block
  // that failed the test stays at ACT_SAMPLED.
  EXPECT_EQ(t2->odeActivation, CBlock::ACT_CONSTANT);
  EXPECT_EQ(fed->odeActivation, CBlock::ACT_SAMPLED);
}

TEST_F(PassesTest, ContinuousStateSpreading) {
  auto integ = add<CBlockIntegrator>(system, "I", "1");
  auto down = add(system, "d", "2");
  auto discrete = add(system, "k", "3");
  auto sum = add(system, "s", "4");
  link(integ, 0, down, 0);
  link(discrete, 0, sum, 0);
  // Outer subsystem holding only an inner subsystem with an Integrator.
  auto outer = addSubsystem(system, "O", "5");
  auto inner = addSubsystem(outer->system, "N", "5::1");
  add<CBlockIntegrator>(inner->system, "I2", "5::2");
  // The flag travels along the connections from an Integrator to the blocks it feeds, so d gets it
  // and s, fed by a discrete block, does not. A subsystem gets it for an Integrator directly
  // inside it: N does, while O, which holds nothing but N, does not.
  CPassSchedule(options).processCStates(model.get());
  EXPECT_TRUE(integ->dependsContinuous);
  EXPECT_TRUE(down->dependsContinuous);
  EXPECT_FALSE(sum->dependsContinuous);
  // The two outcomes differ in activation too: s, free of continuous states, runs at major steps,
  // while d, which depends on one, stays sampled.
  EXPECT_EQ(sum->odeActivation, CBlock::ACT_MAJOR_STEP);
  EXPECT_EQ(down->odeActivation, CBlock::ACT_SAMPLED);
  EXPECT_TRUE(inner->dependsContinuous);
  EXPECT_FALSE(outer->dependsContinuous);
}

TEST_F(PassesTest, OrderKeys) {
  auto b7 = add(system, "b7", "7");
  auto b3 = add(system, "b3", "3");
  auto early = add<CBlockFileTemplate>(system, "e", "9",
                                       std::string(MODELGEN_TEST_INPUTS "/templates/empty.xml"));
  early->schedulePriority = -1;
  auto late = add<CBlockFileTemplate>(system, "l", "1",
                                      std::string(MODELGEN_TEST_INPUTS "/templates/empty.xml"));
  late->schedulePriority = 20;
  auto sub2 = addSubsystem(system, "s2", "1");
  auto sub1 = addSubsystem(system, "s1", "2");
  auto a = add(system, "a", "5::10");
  auto c = add(system, "c", "5::2");
  auto d = add(system, "d", "6");
  // stoi stops at the first character that is not a digit, so "5::10" gives 5. The part behind the
  // colons is not read here and is set by hand below.
  for (auto *b : {&b7, &b3, &a, &c, &d})
    (*b)->sidNumber = std::stoi((*b)->sid), (*b)->sidSubNumber = 0;
  c->sidNumber = a->sidNumber = 5;
  // The sub-numbers are compared as numbers: 2 comes before 10, where a comparison as text would
  // put "10" first.
  c->sidSubNumber = 2;
  a->sidSubNumber = 10;
  b3->sidNumber = 3;
  b7->sidNumber = 7;
  early->sidNumber = 9;
  late->sidNumber = 1;
  CReorderBlocks order;
  // No block here is linked, so all of them can start as ready and the sort keys alone decide the
  // order.
  for (const auto &b : system->blocks)
    order.ready.insert(b);
  order.process();
  std::vector<std::shared_ptr<CBlock>> got(order.result.begin(), order.result.end());
  // The priority outranks the sid: early (-1) leads despite sid 9, and late (20) closes the list
  // despite sid 1. Between them the plain blocks run by sid as 3, 5::2, 5::10, 6, 7, and the
  // subsystems follow after them.
  const std::vector<std::shared_ptr<CBlock>> expected = {early, b3, c, a, d, b7, sub2, sub1, late};
  EXPECT_EQ(got, expected);
}

TEST_F(PassesTest, LoopsAreReportedInCreationOrder) {
  auto s1 = add(system, "S1", "1");
  auto s2 = add(system, "S2", "2");
  link(s1, 0, s2, 0);
  link(s2, 0, s1, 0);
  CReorderBlocks order;
  // Inserted in reverse on purpose: the report still names S1 first, so it does not depend on the
  // order of insertion. Nothing is ready and each block waits for the other, so process cannot
  // advance and ends the run with status 1.
  order.pending.insert(s2);
  order.pending.insert(s1);
  std::string err = stderrOf([&] { EXPECT_EQ(exitStatusOf([&] { order.process(); }), 1); });
  EXPECT_EQ(err,
            "Error: Model has unresolvable loops\nNote: Block model/S1\nNote: Block model/S2\n");
}

TEST_F(PassesTest, BaseSplit) {
  auto x = add(system, "X", "4");
  auto src1 = add(system, "a", "1");
  auto src2 = add(system, "b", "2");
  auto dst = add(system, "c", "3");
  link(src1, 0, x, 0);
  link(src2, 0, x, 1);
  link(x, 0, dst, 0);
  // Kept from before the split, to show that the very same port objects move to the new part
  // instead of being created anew.
  const auto in0 = x->inPorts[0], in1 = x->inPorts[1];
  x->activation.period = 0.1;
  // The block itself stays as the output half and is not in the result; the one element returned
  // is the update half. All inputs move there, and x keeps its output.
  auto parts = x->splitBlock();
  ASSERT_EQ(parts.size(), 1u);
  auto part = std::dynamic_pointer_cast<CSplitBlock>(parts[0]);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->name, "X (Update)");
  EXPECT_EQ(part->namePath, "model/X (Update)");
  EXPECT_EQ(part->sid, "4");
  EXPECT_EQ(part->activation.period, 0.1);
  EXPECT_TRUE(x->inPorts.empty());
  ASSERT_EQ(part->inPorts.size(), 3u);
  EXPECT_EQ(part->inPorts[0], in0);
  EXPECT_EQ(part->inPorts[1], in1);
  EXPECT_EQ(in0->getBlock(), part);
  // Besides the two moved inputs the part gets a third, joined to a new pseudo output of x. This
  // connection ties the update half to the output half, although no signal of the model runs
  // between them.
  EXPECT_EQ(part->inPorts[2]->kind, CPort::PortType_Pseudo);
  ASSERT_EQ(x->outPorts.size(), 2u);
  EXPECT_EQ(x->outPorts[1]->kind, CPort::PortType_Pseudo);
  EXPECT_EQ(x->outPorts[1]->getConnected()[0], part->inPorts[2]);
  // The argument picks the half: true asks for the original block that was split, false for the
  // part split off from it.
  EXPECT_TRUE(x->isSplit(true));
  EXPECT_FALSE(x->isSplit(false));
  EXPECT_TRUE(part->isSplit(false));
  // The map holds a weak pointer, so it does not keep the part alive. The list returned by
  // splitBlock does that here, and lock() would give null once the last owner is gone.
  EXPECT_EQ(x->splitParts.at("Update").lock(), part);
  // The part counts as created after all blocks present so far, so it sorts behind c although its
  // sid is that of X.
  EXPECT_GT(part->fileOrder, dst->fileOrder);
}

TEST_F(PassesTest, ExpansionBypassesPortsAndKeepsOrder) {
  auto outside = add(system, "o", "1");
  auto sub = addSubsystem(system, "Sub", "2");
  auto in = add<CBlockInport>(sub->system, "In1", "2::1");
  // portNumber counts from 1 while inPorts counts from 0, so In1 with number 1 belongs to
  // sub->inPorts[0].
  in->portNumber = 1;
  sub->system->inportBlocks = {in};
  auto i1 = add(sub->system, "i1", "2::2");
  auto i2 = add(sub->system, "i2", "2::3");
  sub->inPorts.resize(1);
  link(in, 0, i1, 0);
  // Gives In1's single output a second target. The lambda makes i2's input port before connect
  // receives it, and the order of the two connections fixes the fan-out order checked at the end.
  CPort::connect(in->outPorts[0], [&] {
    i2->inPorts.resize(1);
    i2->CreatePorts();
    return i2->inPorts[0];
  }());
  link(outside, 0, sub, 0);
  auto line = make_node<CLine>(sub->system);
  sub->system->lines.push_back(line);
  // Moves the inner blocks and lines one level up, reports this on stderr and joins the outer
  // source directly to whatever In1 used to feed.
  std::string err = stderrOf([&] { system->expandSubSystem(sub); });
  EXPECT_EQ(err, "Expanding subsystem model/Sub\n");
  std::vector<std::shared_ptr<CBlock>> blocks(system->blocks.begin(), system->blocks.end());
  // Neither the subsystem nor its Inport remains. The inner blocks follow the outer one in their
  // old order.
  EXPECT_EQ(blocks, (std::vector<std::shared_ptr<CBlock>>{outside, i1, i2}));
  // The parent has to change along with the list; otherwise searches upwards from i1 would still
  // end in the dissolved system.
  EXPECT_EQ(i1->getParent<CSystem>(), system);
  EXPECT_EQ(system->lines.back(), line);
  auto fanout = outside->outPorts[0]->getConnected();
  ASSERT_EQ(fanout.size(), 2u);
  EXPECT_EQ(fanout[0], i1->inPorts[0]);
  EXPECT_EQ(fanout[1], i2->inPorts[0]);
  EXPECT_TRUE(in->outPorts[0]->connected.empty());
}

TEST_F(PassesTest, ReachabilityThroughSubsystems) {
  auto a = add(system, "a", "1");
  auto sub = addSubsystem(system, "S", "2");
  auto b = add(system, "b", "3");
  auto end = add(system, "e", "4");
  link(a, 0, sub, 0);
  link(sub, 0, b, 0);
  link(b, 0, a, 0);
  link(b, 0, end, 0);
  // The links form the ring a, S, b, a, with e hanging off b. S has no inner blocks or wiring
  // here, yet it still carries the path from its input to its output.
  EXPECT_TRUE(a->hasLoop());
  EXPECT_TRUE(sub->hasLoop());
  EXPECT_FALSE(end->hasLoop());
  EXPECT_TRUE(system->getConnectedOutBlock(end).empty());
  // From a the search reaches S, b, e and, round the ring, a itself, which makes four. A start
  // block is thus counted only if a path leads back to it.
  EXPECT_EQ(system->getConnectedOutBlock(a).size(), 4u);
}

TEST_F(PassesTest, FixedStepFold) {
  // The fold finds the largest step that divides all periods: 0.25 leaves 0.05 after two steps of
  // 0.1, and 0.1 is two steps of 0.05. Such remainders are inexact in binary floating point, hence
  // the tolerance.
  EXPECT_NEAR(CMdlContext::foldFixedStep({0.1, 0.25}), 0.05, 1e-12);
  EXPECT_NEAR(CMdlContext::foldFixedStep({0.2}), 0.2, 1e-12);
  EXPECT_NEAR(CMdlContext::foldFixedStep({0.01, 0.03, 0.5}), 0.01, 1e-12);
}

} // namespace
