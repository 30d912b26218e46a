// The archive reader: model, defaults, systems and lines, the block base and
// the configuration sets, read from member texts.
#include "ModelGen/Blocks/MdlTreeArithmetic.h"
#include "ModelGen/Reader/MdlTreeConfigSet.h"
#include "ModelGen/Reader/MdlTreeBlock.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "ModelGen/tests/TestSupport.h"

#include <cmath>

using namespace MdlTree;
using MdlTest::exitStatusOf;
using MdlTest::makeRoot;
using MdlTest::modelMembers;
using MdlTest::stderrOf;

namespace {

// Holds the tree and the exit status between a read and the checks that follow it. A new read
// replaces both, so one test can read several models in a loop, but pointers and references taken
// from an earlier tree must not be used after that.
class ReaderTest : public MdlTest::CMdlFixture {
protected:
  // Parses the members; returns standard error.
  std::string read(const std::map<std::string, std::string> &members) {
    // The tree is built before the capture starts, so the returned text holds only what Parse
    // itself reports.
    root = makeRoot(members);
    // The status goes into a member because the return value is taken by the text. It is -1 when
    // Parse returns normally, and otherwise the code it stopped with.
    return stderrOf([&] { status = exitStatusOf([&] { root->Parse(nullptr); }); });
  }
  std::shared_ptr<CSystem> system() { return root->modelInformation->model->system; }
  // Nothing here checks i: it must be below the number of blocks, and the read must have got as
  // far as a system. The iterator is stepped forward from begin(), so i counts blocks in file
  // order.
  std::shared_ptr<CBlock> block(int i) {
    auto it = system()->blocks.begin();
    std::advance(it, i);
    return *it;
  }

  std::shared_ptr<CSLXFile> root;
  int status = 0;
};

// Defaults by block type. The character reference &#83; is the letter S, so the third parameter's
// name reaches the reader as ScopeSpecificationString. Terminator has an entry without parameters:
// the type is known, yet it supplies no values.
const char *const TypeDefaults = "<Block BlockType=\"Scope\"><P Name=\"SampleTime\">0.5</P>"
                                 "<P Name=\"NumInputPorts\">1</P><P Name=\"Floating\">off</P>"
                                 "<P Name=\"Scope&#83;pecificationString\">x</P>"
                                 "<P Name=\"DefaultConfigurationName\">x</P></Block>"
                                 "<Block BlockType=\"Terminator\"/>";

TEST_F(ReaderTest, ValidModelReadsSilently) {
  EXPECT_EQ(read(modelMembers("")), "");
  EXPECT_EQ(status, -1);
  EXPECT_EQ(root->modelInformation->version, "1.0");
  ASSERT_TRUE(system());
  EXPECT_TRUE(system()->open);
  EXPECT_EQ(system()->zoomFactor, 100);
  // The active set is held by a weak pointer, so it has to be locked, and tested for null, before
  // its solver is looked at.
  auto set = root->configSetInfo->activeConfigSet.lock();
  ASSERT_TRUE(set && set->solver);
  EXPECT_EQ(set->solver->solverType, 2);
  // The fixed step "auto" in the model's members is kept as infinity, not as zero.
  EXPECT_TRUE(std::isinf(set->solver->fixedStep));
  EXPECT_EQ(set->solver->stopTime, 1.0);
}

// A value on the block itself wins, then the defaults of its type, then those for all blocks.
// Block A sets nothing and so shows the two lower levels: SampleTime 0.5 from its type and ZOrder
// 1 from the general defaults.
TEST_F(ReaderTest, BlocksTakeDefaultsInOrderOfPrecedence) {
  const std::string blocks =
      "<Block BlockType=\"Scope\" Name=\"A\" SID=\"12::3\"/>"
      "<Block BlockType=\"Scope\" Name=\"B\" SID=\"7\"><P Name=\"SampleTime\">[0.1, 0.05]</P>"
      "<P Name=\"ZOrder\">4</P><P Name=\"OutDataTypeStr\">Inherit: auto</P></Block>"
      "<Block BlockType=\"Terminator\" Name=\"C\" SID=\"8\"><P Name=\"SampleTime\">[1,2,3]</P>"
      "<P Name=\"OutDataTypeStr\">double</P><P Name=\"Commented\">on</P></Block>";
  EXPECT_EQ(read(modelMembers(blocks, TypeDefaults)), "");
  ASSERT_EQ(system()->blocks.size(), 3u);
  auto a = block(0), b = block(1), c = block(2);
  // The SID is split at the double colon: "12::3" gives number 12 and sub-number 3.
  EXPECT_EQ(a->sidNumber, 12);
  EXPECT_EQ(a->sidSubNumber, 3);
  EXPECT_EQ(a->sampleTime, 0.5); // type defaults
  EXPECT_EQ(a->zOrder, 1);       // block defaults
  EXPECT_EQ(b->sampleTime, 0.1);
  // In a two-element sample time the first number is the period and the second the offset.
  EXPECT_EQ(b->sampleTimeOffset, 0.05);
  EXPECT_EQ(b->zOrder, 4);
  // "Inherit: auto" is stored as an empty type name, while a plain name such as "double" is kept
  // as it is.
  EXPECT_EQ(b->outDataType, "");
  // Three elements are neither a period nor a period with offset. The result is 0.0, and no
  // message is given.
  EXPECT_EQ(c->sampleTime, 0.0);
  EXPECT_EQ(c->outDataType, "double");
  EXPECT_TRUE(c->commented);
  // Only the distance between neighbours is fixed here, not the number at which the count starts.
  EXPECT_EQ(b->fileOrder, a->fileOrder + 1);
  EXPECT_EQ(a->blockType, "Scope");
}

// Each case stops the read. The expected text may be just a part of the output, since it is
// searched for and not compared whole. Malformed SIDs, an unknown type and a doubled InstanceData
// end with status 1, the refused data type with status 8.
TEST_F(ReaderTest, BlockStops) {
  struct {
    const char *blocks;
    int status;
    const char *err;
  } cases[] = {
      {"<Block BlockType=\"Scope\" Name=\"A\" SID=\"12::\"/>", 1,
       "Invalid value '12::' for attribute SID "
       "(simulink/blockdiagram.xml/ModelInformation/Model/System/Block[@Name='A'])\n"},
      {"<Block BlockType=\"Scope\" Name=\"A\" SID=\" 3\"/>", 1, "Invalid value ' 3'"},
      {"<Block BlockType=\"Fcn\" Name=\"F\" SID=\"1\"/>", 1,
       "Missing block type 'Fcn' in defaults\n"},
      {"<Block BlockType=\"Scope\" Name=\"A\" SID=\"1\"><P Name=\"OutDataTypeStr\">Inherit: "
       "bogus</P>"
       "</Block>",
       8,
       "m.slx(<MdlTree::CSLXFile>/<MdlTree::CModelInformation>/<MdlTree::CModel>/<MdlTree::CSystem>"
       "/A): E00008 Error: Invalid value for attribute 'OutDataTypeStr': 'Inherit: bogus'\n"},
      {"<Block BlockType=\"Reference\" Name=\"R\" SID=\"1\"><InstanceData/><InstanceData/></Block>",
       1, "Block[@Name='R'] - Expecting exact one attribute 'InstanceData'\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.blocks);
    // The error object outlives a single read, so it is reset to keep one case from affecting the
    // next.
    MdlError::Error.Reset();
    std::string err = read(modelMembers(c.blocks, TypeDefaults));
    EXPECT_EQ(status, c.status);
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
  }
}

// TypeDefaults has no entry for Reference. For a type such as Fcn that stops the read; here it
// must pass silently.
TEST_F(ReaderTest, ReferenceBlocksSkipTypeDefaultsAndTakeInstanceData) {
  const std::string blocks = "<Block BlockType=\"Reference\" Name=\"R\" SID=\"1\">"
                             "<P Name=\"SourceType\">Bitwise Operator</P>"
                             "<InstanceData><P Name=\"ZOrder\">9</P>"
                             "<P Name=\"SourceBlock\">simulink/Logic and Bit&#10;Operations/"
                             "Bitwise&#10;Operator</P><P Name=\"BitMaskRealWorld\">Stored "
                             "Integer</P><P Name=\"NumInputPorts\">2</P><P Name=\"logicop\">"
                             "AND</P><P Name=\"BitMask\">'FF'</P><P Name=\"UseBitMask\">on</P>"
                             "</InstanceData></Block>";
  EXPECT_EQ(read(modelMembers(blocks, TypeDefaults)), "");
  EXPECT_EQ(block(0)->blockType, "Reference");
  EXPECT_EQ(block(0)->zOrder, 9);
  // The object's class follows the referenced library block although blockType keeps the text
  // "Reference". Only the cast shows that the source was recognised.
  auto bitwise = std::dynamic_pointer_cast<CBlockBitwiseOperator>(block(0));
  ASSERT_TRUE(bitwise);
  EXPECT_EQ(bitwise->inPorts.size(), 2u);
  // The quoted mask is turned into a MATLAB expression that converts the hexadecimal digits.
  EXPECT_EQ(bitwise->bitMask, "hex2dec('FF')");
}

TEST_F(ReaderTest, LinesAndBranches) {
  const std::string lines =
      "<Line><P Name=\"Src\">1#out:1</P><Branch><P Name=\"Dst\">2#in:1</P></Branch>"
      "<Branch><Branch><P Name=\"Dst\">3#in:1</P></Branch><Branch><P Name=\"Dst\">4#in:1</P>"
      "</Branch></Branch></Line><Annotation><Anything/></Annotation>";
  EXPECT_EQ(read(modelMembers(lines)), "");
  auto line = system()->lines.front();
  // Destinations are collected depth first through nested branches, so the inner pair 3 and 4
  // follows 2 in one flat list.
  EXPECT_EQ(line->getDst(), (std::vector<std::string>{"2#in:1", "3#in:1", "4#in:1"}));
  EXPECT_EQ(line->parentLine, nullptr);
  // A branch points back to the line that holds it; the outermost line has a null parent.
  EXPECT_EQ(line->branches[0]->parentLine, line.get());
  EXPECT_EQ(line->zOrder, 1);
}

TEST_F(ReaderTest, BlockParameterDefaultsByType) {
  const std::string defaults = "<Block BlockType=\"Scope\"><P Name=\"A\">1</P></Block>"
                               "<Block BlockType=\"Scope\"><P Name=\"A\">2</P></Block>"
                               "<Other/>";
  // Two entries for one type are no error: the later one replaces the earlier, so A ends as "2".
  // The unknown element only causes a warning and reading goes on.
  std::string err = read(modelMembers("", defaults));
  EXPECT_EQ(err, "simulink/blockdiagram.xml/ModelInformation/Model/BlockParameterDefaults/Other - "
                 "Warning: Unsupported XML element \n");
  auto &byType = root->modelInformation->model->blockParameterDefaults;
  ASSERT_EQ(byType.size(), 1u);
  EXPECT_EQ(byType.at("Scope")->parameters.at("A"), "2");
}

// Two sets are marked "true" and the later one becomes active. "True" with a capital does not
// count, so the third set is loaded but not chosen.
TEST_F(ReaderTest, ConfigurationSets) {
  auto members = modelMembers("");
  members["simulink/configSetInfo.xml"] =
      "<ConfigSetInfo><ConfigSet PartName=\"/simulink/configSet0.xml\" Active=\"true\"/>"
      "<ConfigSet PartName=\"/simulink/configSet1.xml\" Active=\"true\"/>"
      "<ConfigSet PartName=\"/simulink/configSet2.xml\" Active=\"True\"/></ConfigSetInfo>";
  std::string second = members["simulink/configSet0.xml"];
  // The replaced lengths match the searched words: 4 for auto, 6 for ode1 with its two angle
  // brackets. If the member's text loses one of these words, find returns npos and replace throws.
  second.replace(second.find("auto"), 4, "0.01");
  second.replace(second.find(">ode1<"), 6, ">ode8<");
  // A second solver object replaces the first; other classes are skipped.
  second.insert(second.find("</Array>"),
                "<Object ClassName=\"Other\"><P Name=\"Junk\">1</P></Object>");
  members["simulink/configSet1.xml"] = second;
  // A set without any solver object is accepted silently and keeps a null solver.
  members["simulink/configSet2.xml"] = "<ConfigSet/>";
  EXPECT_EQ(read(members), "");
  auto &info = *root->configSetInfo;
  ASSERT_EQ(info.configSetList.size(), 3u);
  auto active = info.activeConfigSet.lock();
  EXPECT_EQ(active, info.configSetList[1]);
  EXPECT_EQ(active->solver->solverType, 7);
  EXPECT_EQ(active->solver->fixedStep, 0.01);
  EXPECT_EQ(info.configSetList[2]->solver, nullptr);
}

// Type 0 marks names that must be refused. Matching respects case, so "ODE1" fails where "ode1"
// gives 2. The last name is escaped for XML and appears decoded in the message, hence the separate
// shown text.
TEST_F(ReaderTest, SolverNames) {
  struct {
    const char *name;
    int type;
    const char *shown;
  } cases[] = {{"FixedStepDiscrete", 1, ""},
               {"ode1", 2, ""},
               {"ode5", 6, ""},
               {"ode8", 7, ""},
               {"ode45", 0, "ode45"},
               {"ODE1", 0, "ODE1"},
               {"&lt;unknown&gt;", 0, "<unknown>"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string err = read(modelMembers("", "", c.name));
    if (c.type == 0) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(err, std::string("Error: Invalid solver type ('") + c.shown + ")'\n");
    } else {
      EXPECT_EQ(root->configSetInfo->activeConfigSet.lock()->solver->solverType, c.type);
    }
  }
}

TEST_F(ReaderTest, MissingMemberAndStateflow) {
  auto members = modelMembers("");
  // The list of sets still names the erased member, so the read stops when it tries to open it.
  members.erase("simulink/configSet0.xml");
  std::string err = read(members);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "Cannot open file m.slx/simulink/configSet0.xml\n");

  members = modelMembers("");
  members["simulink/stateflow.xml"] = "<Stateflow><machine";
  err = read(members);
  EXPECT_EQ(status, 9);
  // Only the start of the message is compared, which leaves the XML parser's own wording free.
  EXPECT_EQ(err.rfind("m.slx/simulink/stateflow.xml(1): E00009 Error: XML Parsing: ", 0), 0u);
}

} // namespace
