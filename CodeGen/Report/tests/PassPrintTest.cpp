/*
 * Builds small syntax trees by hand and compares the text that the XML and DOT printers write for
 * them. The helpers xml() and dot() render a tree into a string, while var(), ref() and assign()
 * build its usual parts. Node ids are given at run time, so expected texts are put together from
 * the ids of the nodes under test. Where xmllint or dot is installed, the output also goes through
 * that tool, which shows that it parses as a whole. Two death tests cover the dump written when an
 * assertion fails; they change the working directory and must restore it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Report/PassPrint.h"

using namespace MatrixAST;
namespace fs = std::filesystem;

namespace {

// Holds its child under an empty member name.
class CUnnamedHolder : public TNode<CUnnamedHolder, CNode> {
public:
  node_shared_ptr<CExpression> Child;
  explicit CUnnamedHolder(use_make_node t) : TNode(t) {}
  void construct(std::shared_ptr<CExpression> child) {
    CNode::construct();
    Child = child;
  }
  // The empty name is the point of this class: the XML printer must still find a tag for the
  // child.
  template <class V> void members(V &v) { v(Child, ""); }
};

std::string xml(CNode *node) {
  std::ostringstream os;
  CVisitor_PrintXML(os).start(node);
  return os.str();
}

std::string dot(CNode *node) {
  std::ostringstream os;
  // The root is no member of another node, so it is visited with an empty member name.
  CVisitor_PrintDotCFG(os).visit(node, "");
  return os.str();
}

// The bare digits; callers put "Id" before them for XML ids and captions, or "n" for DOT node
// names.
std::string id(const CNode *n) { return std::to_string(n->Id); }

bool haveTool(const char *tool) {
  // std::system hands the line to a shell, which knows `command -v`; the status is 0 only when the
  // tool is found.
  return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0;
}

// Runs `command` on text stored in a temporary file; its exit status.
int runOn(const std::string &command, const std::string &text, const char *suffix) {
  // The process id keeps test processes running side by side apart. Within one process the name is
  // reused, which works because the file is removed before the return.
  const fs::path file =
      fs::temp_directory_path() / ("zqv_passprint_" + std::to_string(::getpid()) + suffix);
  // The stream is a temporary that is destroyed at the end of this statement, so the text is
  // flushed and the file closed before the command reads it.
  std::ofstream(file, std::ios::binary) << text;
  const int rc = std::system((command + " " + file.string() + " > /dev/null 2>&1").c_str());
  fs::remove(file);
  return rc;
}

void expectValidXML(const std::string &text) {
  // GTEST_SKIP returns from this helper alone: the calling test goes on with its next line and is
  // reported as skipped. Cleanup after the call therefore still runs.
  if (!haveTool("xmllint"))
    GTEST_SKIP() << "xmllint missing";
  EXPECT_EQ(runOn("xmllint --noout", text, ".xml"), 0) << text;
}

void expectValidDOT(const std::string &text) {
  // As with xmllint, a missing tool skips only this check, so callers place their text comparisons
  // before it.
  if (!haveTool("dot"))
    GTEST_SKIP() << "dot missing";
  EXPECT_EQ(runOn("dot -Tsvg -o /dev/null", text, ".dot"), 0) << text;
}

CPos at(int line) {
  return CPos(std::make_shared<std::string>("t.m"), {1u * line, 1}, {1u * line, 3});
}

// The caller gets the owner and must hold it for as long as the variable's name is to appear in a
// dump.
std::shared_ptr<CVariable> var(const std::string &name) {
  return make_node<CVariable>(CPos(), name);
}

// The reference does not keep v alive. Tests rely on this: they reset the last owner to get a
// reference whose variable is gone.
std::shared_ptr<CVariableRef> ref(const std::shared_ptr<CVariable> &v, EUseDef ud) {
  return make_node<CVariableRef>(CPos(), v, ud);
}

std::shared_ptr<CAssignStatement> assign(std::shared_ptr<CVariableRef> left,
                                         std::shared_ptr<CExpression> right) {
  return make_node<CAssignStatement>(
      CPos(), make_node<CAssignExpression>(CPos(), std::move(left), std::move(right)), false);
}

//------------------------------------------------------------------ XML dump

// A constant without position: the declaration, the root with class, id and
// side effects, its value and the format as child, nothing after the root.
TEST(PrintXML, ConstantWithoutPosition) {
  // The sum is 0.30000000000000004 as a double, so the expected 0.3 shows that the value is
  // printed with fewer digits than it would take to restore it.
  auto c = make_node<CConstantDouble>(CPos(), 0.1 + 0.2);
  const std::string f = id(c->Format.get());
  // Compares the whole text, so an added attribute or a newline at the end fails here. Dimension
  // count and value range are read from the node, which leaves the test independent of their
  // defaults.
  EXPECT_EQ(xml(c.get()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
                          "<root class=\"ConstantDouble\" id=\"Id" +
                              id(c.get()) +
                              "\" sideeffects=\"No\">\n"
                              "\t<Val>0.3</Val>\n"
                              "\t<Format class=\"Format\" id=\"Id" +
                              f + "\" DataType=\"double\" DataTypeC=\"0\" Type=\"Scalar\" NDim=\"" +
                              std::to_string(c->getSize().NDim) + "\" ValRange=\"" +
                              c->getVR().format() +
                              "\"/>\n"
                              "</root>");
  // With a position, the pos attribute stands between the id and the side effects.
  auto i = make_node<CConstantInt>(at(2), -7);
  const std::string text = xml(i.get());
  EXPECT_NE(text.find("<root class=\"ConstantInt\" id=\"Id" + id(i.get()) +
                      "\" pos=\"t.m(2:1-3)\" sideeffects=\"No\">\n\t<Val>-7</Val>"),
            std::string::npos)
      << text;
}

TEST(PrintXML, EmptyMemberNameAndSizeKinds) {
  auto c = make_node<CConstantDouble>(CPos(), 1.0);
  // A constant size changes the format's attributes: Type="Const" with Size="2 x 3" takes the
  // place of the scalar's Type and NDim.
  c->getSize().setConstDimension(2, 3);
  c->getDT().CLanguage = true;
  // Printed only when set, as the last attribute of the format; the scalar constant in the test
  // above has no such attribute.
  c->Format->FixedDataType = true;
  auto holder = make_node<CUnnamedHolder>(c);
  const std::string text = xml(holder.get());
  // An XML element cannot go without a name, so a member with an empty one is written as
  // "element".
  EXPECT_NE(text.find("\t<element class=\"ConstantDouble\""), std::string::npos) << text;
  EXPECT_NE(text.find("DataTypeC=\"1\" Type=\"Const\" Size=\"2 x 3\" ValRange="), std::string::npos)
      << text;
  EXPECT_NE(text.find("FixedDataType=\"1\"/>"), std::string::npos) << text;
  expectValidXML(text);
}

TEST(PrintXML, VariablesAndTheirFlags) {
  auto plain = var("x");
  const std::string text = xml(plain.get());
  // The closing bracket right after the name shows that flags which are not set are left out
  // rather than written as 0.
  EXPECT_NE(text.find("<root class=\"Variable\" id=\"Id" + id(plain.get()) + "\" Name=\"x\">"),
            std::string::npos)
      << text;

  auto v = make_node<CVariable>(at(4), "y");
  // All flags at once, so that the expected text below also fixes their order.
  v->Scalar = v->Const = v->Static = v->Ptr = v->bGlobal = v->Fixed = v->Heap = true;
  v->Layout.DimOrder = {1, 0};
  CVariable::SLayout::SSplit split;
  split.Dim = 1;
  split.Parts = 2;
  v->Layout.Split.push_back(split);
  const std::string all = xml(v.get());
  // The layout texts come from the layout's own format functions: this checks that they reach the
  // attributes, not how they look.
  EXPECT_NE(all.find("pos=\"t.m(4:1-3)\" Name=\"y\" Scalar=\"1\" Const=\"1\" Static=\"1\" "
                     "Ptr=\"1\" Global=\"1\" Fixed=\"1\" Heap=\"1\" LayoutDimOrder=\"" +
                     v->Layout.formatDimOrder() + "\" LayoutSplit=\"" + v->Layout.formatSplit() +
                     "\">"),
            std::string::npos)
      << all;
}

// A reference whose variable is gone keeps its Var element, without the
// variable's attributes.
TEST(PrintXML, ReferenceWithAndWithoutVariable) {
  auto v = var("a");
  v->MatrixName = "A";
  auto r = ref(v, UseDef_Update);
  r->Ptr = true;
  // The Var element carries the id of the variable, not that of the reference, and then the
  // reference's own use kind and flags.
  EXPECT_NE(xml(r.get()).find("\t<Var VarId=\"Id" + id(v.get()) +
                              "\" Name=\"a\" MatrixName=\"A\" UseDef=\"Update\" Element=\"1\" "
                              "Ptr=\"1\"/>"),
            std::string::npos)
      << xml(r.get());

  auto gone = var("b");
  auto dangling = ref(gone, UseDef_Def);
  // Changes the kind while the variable still exists; the dump must show this later kind, not the
  // one given at construction.
  dangling->setUseDef(UseDef_Use);
  // Drops the last owner. The id and the name came from the variable and vanish with it, while
  // UseDef and Element belong to the reference and stay.
  gone.reset();
  const std::string text = xml(dangling.get());
  EXPECT_NE(text.find("\t<Var UseDef=\"Use\" Element=\"1\"/>"), std::string::npos) << text;
}

// Statement attributes come before the annotation elements; a dead
// annotation is left out.
TEST(PrintXML, StatementsAndAnnotations) {
  auto empty = make_node<CEmptyStatement>(CPos(), 2);
  empty->Ignore = true;
  std::shared_ptr<CExpression> note = make_node<CConstantInt>(CPos(), 1);
  std::shared_ptr<CExpression> gone = make_node<CConstantInt>(CPos(), 2);
  // Annotations do not own their expressions: note stays alive through the local pointer, while
  // gone dies at the reset below.
  empty->Annotations.push_back(note);
  empty->Annotations.push_back(gone);
  gone.reset();
  const std::string text = xml(empty.get());
  // The root closes right after the one annotation, so a leftover element for the dead one would
  // break the match. An annotation's id is the bare number, without the "Id" that node ids carry.
  EXPECT_NE(text.find("sideeffects=\"Unknown\" ignore=\"1\" NoLines=\"2\">\n\t<Annotation id=\"" +
                      id(note.get()) + "\"/>\n</root>"),
            std::string::npos)
      << text;

  // Holds a quote, both angle brackets and an ampersand, the characters that would end the
  // attribute or break the markup if written as they are.
  auto comment = make_node<CCommentStatement>(CPos(), 0, "a \"quoted\" <comment> & more");
  comment->Annotations.push_back(note);
  const std::string ctext = xml(comment.get());
  EXPECT_NE(ctext.find(" Comment=\"a &#x22;quoted&#x22; &lt;comment&gt; &amp; more\">\n"
                       "\t<Annotation id=\"" +
                       id(note.get()) + "\"/>"),
            std::string::npos)
      << ctext;
  expectValidXML(ctext);
}

TEST(PrintXML, FunctionCallAndParameters) {
  auto fn = make_node<CFunction>(at(1));
  fn->Name = "f";
  // The angle brackets must come out as entities, since this text becomes element content.
  fn->OutputFile = "<default>";
  // The directory kind is written in angle brackets before the file name, so cglib comes out as
  // "&lt;cglib&gt;/".
  fn->Files[CQTVPath(EQTVDirectory::cglib, "zqv_codegen_time.h")] = ECFileType(0);
  auto param = make_node<CParameterExpression>(CPos(), ref(var("x"), UseDef_Def), InOut_Out);
  param->GlobalParameter = true;
  param->NoPropagation.NoRangePropagation = true;
  fn->getParam(InOut_Out).push_back(param);
  auto call = make_node<CFuncCallGeneric>(CPos(), "g");
  fn->Body->Statements.push_back(make_node<CExpressionStatement>(CPos(), call, false));

  const std::string text = xml(fn.get());
  // Only Name was set, yet CName is also f. The match runs on into the opening of InBlk and so
  // fixes that the function's own elements come before its blocks.
  EXPECT_NE(text.find("<root class=\"Function\" id=\"Id" + id(fn.get()) +
                      "\" pos=\"t.m(1:1-3)\">\n"
                      "\t<Name>f</Name>\n"
                      "\t<OutputFileName>&lt;default&gt;</OutputFileName>\n"
                      "\t<CName>f</CName>\n"
                      "\t<IncludeFile>&lt;cglib&gt;/zqv_codegen_time.h</IncludeFile>\n"
                      "\t<InBlk "),
            std::string::npos)
      << text;
  // Both settings made above appear as attributes after the direction; NoRangePropagation comes
  // from the nested NoPropagation member.
  EXPECT_NE(text.find("class=\"ParameterExpression\" id=\"Id" + id(param.get()) +
                      "\" sideeffects=\"Unknown\" IO=\"Out\" GlobalParameter=\"1\" "
                      "NoRangePropagation=\"1\">"),
            std::string::npos)
      << text;
  // The call sits inside a statement of the body, so finding its name shows that the dump goes
  // down through the body.
  EXPECT_NE(text.find("<Name>g</Name>"), std::string::npos) << text;
  expectValidXML(text);
}

// The assertion handler dumps a tree that just failed a check: a reference
// whose variable is gone must still give a well-formed document.
TEST(PrintXMLDeathTest, AssertXmlOfADanglingReference) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/zqv_passprint_XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const fs::path cwd = fs::current_path();
  // The handler writes assert.xml into the working directory, which the child process inherits. A
  // fresh directory keeps the file away from other runs.
  fs::current_path(dir);
  auto gone = var("x");
  auto stmt = make_node<CExpressionStatement>(CPos(), ref(gone, UseDef_Use), false);
  gone.reset();
  // The block runs in the child process, so the handler and the root set there do not carry over
  // to later tests.
  EXPECT_EXIT(
      {
        installAssertXML();
        qtv_assert_setroot(stmt);
        QTV_ASSERT_NODE(false && "Var", stmt.get());
      },
      testing::KilledBySignal(SIGABRT), "Writing AST to assert.xml file");
  // The child has ended by abort, but the file it wrote stays on disk for this process to read.
  std::ifstream in(dir / "assert.xml");
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_NE(s.str().find("<Var UseDef=\"Use\" Element=\"1\"/>"), std::string::npos) << s.str();
  expectValidXML(s.str());
  // Go back first: otherwise the process would be left in a directory that no longer exists, and
  // later tests with it.
  fs::current_path(cwd);
  fs::remove_all(dir);
}

// A check that fails while the tree is dumped (here the visitor base on a
// missing child) ends the run at once and leaves no half-written file.
TEST(PrintXMLDeathTest, FailureInsideTheDump) {
  char tmpl[] = "/tmp/zqv_passprint_XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  // The missing child does no harm while the tree is built; the check on it fails only when the
  // dump visits the statement.
  auto stmt = make_node<CExpressionStatement>(CPos(), nullptr, false);
  // The pattern is anchored at both ends: the first failure, the announcement, the second failure,
  // and nothing more. A handler that started another dump for the second failure would print a
  // further line and fail here.
  EXPECT_EXIT(
      {
        installAssertXML();
        qtv_assert_setroot(stmt);
        QTV_ASSERT(false);
      },
      testing::KilledBySignal(SIGABRT),
      "^Assertion failed: false, [^\n]*\nWriting AST to assert.xml file\n"
      "Assertion failed: node [^\n]*\n$");
  EXPECT_FALSE(fs::exists(dir / "assert.xml"));
  fs::current_path(cwd);
  fs::remove_all(dir);
}

//------------------------------------------------------------------ DOT dump

size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  // The search resumes one character after each hit, so overlapping matches would count too.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// A function: the graph's own caption at level 1, clusters inside, the edge
// and definition lines last, then the closing brace.
TEST(PrintDotCFG, SingleFunctionLayout) {
  auto fn = make_node<CFunction>(CPos());
  fn->Name = "f";
  const std::string text = dot(fn.get());
  // Graphviz draws a subgraph as a box only when its name begins with "cluster", here followed by
  // the node name "n" and the id. The invisible point gives edges something to end at, as DOT
  // edges join nodes and not clusters.
  const std::string head = "digraph G {\n  compound=true;\n  label = \"Function<f> (Id" +
                           id(fn.get()) + ")\";\n  subgraph clustern" + id(fn->InBlk.get()) +
                           " {\n    n" + id(fn->InBlk.get()) +
                           " [shape=point style=invis];\n    label = \"InBlk = Block (Id" +
                           id(fn->InBlk.get()) + ")\";\n";
  EXPECT_EQ(text.substr(0, head.size()), head) << text;
  // Six characters: the last cluster's indented brace with its newline, then the graph's brace
  // with its newline.
  EXPECT_EQ(text.substr(text.size() - 6), "  }\n}\n") << text;
  // The blocks inside the function must come out as subgraphs, not as graphs of their own.
  EXPECT_EQ(count(text, "digraph G {"), 1u);
  expectValidDOT(text);
}

// Statement edges link consecutive statements only; a statement held twice
// is written once.
TEST(PrintDotCFG, StatementEdgesAndRepeatedStatements) {
  auto one = make_node<CBasicBlock>(CPos());
  one->Statements.push_back(make_node<CEmptyStatement>(CPos()));
  // A lone statement has no successor, so no edge at all may appear.
  EXPECT_EQ(count(dot(one.get()), " -> "), 0u);

  auto three = make_node<CBasicBlock>(CPos());
  std::vector<std::shared_ptr<CStatement>> s;
  for (int i = 0; i < 3; ++i) {
    s.push_back(make_node<CEmptyStatement>(CPos()));
    three->Statements.push_back(s.back());
  }
  const std::string text = dot(three.get());
  // Three statements give two edges, 0 to 1 and 1 to 2; a third would mean a link that skips or
  // wraps around.
  EXPECT_EQ(count(text, " -> "), 2u) << text;
  EXPECT_NE(text.find("  n" + id(s[0].get()) + " -> n" + id(s[1].get()) + " [constraint=true]\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  n" + id(s[1].get()) + " -> n" + id(s[2].get()) + " [constraint=true]\n"),
            std::string::npos);

  auto twice = make_node<CBasicBlock>(CPos());
  auto shared = make_node<CEmptyStatement>(CPos());
  twice->Statements.push_back(shared);
  twice->Statements.push_back(shared);
  // Counts the line that declares the node, recognized by its label, and not other mentions of the
  // same name.
  EXPECT_EQ(count(dot(twice.get()), "n" + id(shared.get()) + " [label="), 1u);
}

// Two uses, no definition: the middle cell spans both columns and the last
// row is one empty cell of the same span.
TEST(PrintDotCFG, TableOfUsesAndDefinitions) {
  // The variables are held here because the cells below show their names.
  auto a = var("a"), b = var("b");
  auto ra = ref(a, UseDef_Use), rb = ref(b, UseDef_Use);
  auto stmt =
      make_node<CExpressionStatement>(CPos(), make_node<COperator>(CPos(), nullptr, ra, rb), false);
  auto bb = make_node<CBasicBlock>(CPos());
  bb->Statements.push_back(stmt);
  const std::string n = "n" + id(stmt.get());
  const std::string text = dot(bb.get());
  // The span is 2, from two uses against no definitions. Ports and ids in the cells are those of
  // the references, so two uses of one variable would still get separate ports. "Statements" in
  // the caption is the member that holds the statement.
  const std::string line =
      "  " + n + " [label=<<TABLE BORDER='0' CELLBORDER='1' CELLSPACING='0'><TR><TD PORT=\"n" +
      id(ra.get()) + "_use\">a (Id" + id(ra.get()) + ")</TD><TD PORT=\"n" + id(rb.get()) +
      "_use\">b (Id" + id(rb.get()) +
      ")</TD></TR><TR><TD COLSPAN='2'>Statements = ExpressionStatement (Id" + id(stmt.get()) +
      ")</TD></TR><TR><TD COLSPAN='2'></TD></TR></TABLE>>,shape=\"plaintext\"]\n";
  EXPECT_NE(text.find(line), std::string::npos) << text;
  expectValidDOT(text);
}

// An update is both a use and a definition; the definition lines follow the
// SSA links, also to a definition that is in no table ("_def" alone).
TEST(PrintDotCFG, DefinitionLines) {
  auto x = var("x");
  auto def = ref(x, UseDef_Def);
  auto first = assign(def, make_node<CConstantDouble>(CPos(), 1.0));
  auto upd = ref(x, UseDef_Update);
  auto use = ref(x, UseDef_Use);
  // Builds the chain def, upd, use. The use reads what the update in its own statement defines, so
  // one of the expected lines leads from the second statement back to itself.
  upd->setSSADef(def);
  use->setSSADef(upd);
  auto second = assign(upd, use);
  // This definition is put into no statement, so no table has a port for it.
  auto outside = ref(x, UseDef_Def);
  auto late = ref(x, UseDef_Use);
  late->setSSADef(outside);
  auto third = make_node<CExpressionStatement>(CPos(), late, false);

  auto bb = make_node<CBasicBlock>(CPos());
  for (auto &s : std::vector<std::shared_ptr<CStatement>>{first, second, third})
    bb->Statements.push_back(s);
  const std::string text = dot(bb.get());
  // A statement's node and a reference's port inside it, as in "n5:n7"; the "_def" or "_use" that
  // completes the port name is added at each check.
  auto port = [](auto &stmt, auto &r) { return "n" + id(stmt.get()) + ":n" + id(r.get()); };
  // With constraint=false Graphviz leaves these edges out of the ranking, so the statement order
  // alone sets the layout.
  const std::string blue = " [constraint=false,color=\"blue\"]\n";
  EXPECT_NE(text.find("\n  " + port(first, def) + "_def -> " + port(second, upd) + "_use" + blue),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n  " + port(second, upd) + "_def -> " + port(second, use) + "_use" + blue),
            std::string::npos)
      << text;
  // The newline and indent before "_def" show that nothing stands in front of it; without them the
  // end of a full port name could match.
  EXPECT_NE(text.find("\n  _def -> " + port(third, late) + "_use" + blue), std::string::npos)
      << text;
  // The update needs a cell in both rows, or one of the two lines checked above would point to a
  // port that does not exist.
  EXPECT_NE(text.find("<TD PORT=\"n" + id(upd.get()) + "_def\">"), std::string::npos);
  EXPECT_NE(text.find("<TD PORT=\"n" + id(upd.get()) + "_use\">"), std::string::npos);
  expectValidDOT(text);
}

// Control-flow edges by kind; an edge whose target is gone is left out.
TEST(PrintDotCFG, ControlFlowEdges) {
  auto block = make_node<CBlock>(CPos());
  std::vector<std::shared_ptr<CBasicBlock>> bbs;
  for (int i = 0; i < 5; ++i) {
    bbs.push_back(make_node<CBasicBlock>(CPos()));
    // One statement per block, so that no statement edges arise and the count of arrows at the end
    // covers control flow alone.
    bbs.back()->Statements.push_back(make_node<CEmptyStatement>(CPos()));
    block->Statements.push_back(bbs.back());
  }
  auto edge = [&](int from, std::shared_ptr<CBasicBlock> to,
                  std::initializer_list<CCtrlFlowEdge::EType> types) {
    auto e = make_node<CCtrlFlowEdge>(CPos());
    for (auto t : types)
      e->Types.insert(t);
    e->set(bbs[from], to);
    return e;
  };
  auto t = edge(0, bbs[1], {CCtrlFlowEdge::EdgeType_TruePath});
  auto f = edge(0, bbs[2], {CCtrlFlowEdge::EdgeType_FalsePath});
  auto loop = edge(1, bbs[0], {CCtrlFlowEdge::EdgeType_LoopBack});
  auto zero = edge(2, bbs[3], {CCtrlFlowEdge::EdgeType_ZeroLoop});
  {
    // This scope holds the only owner of the target, so the edge from block 3 has lost it by the
    // time of the dump.
    auto lost = make_node<CBasicBlock>(CPos());
    edge(3, lost, {});
  }
  const std::string text = dot(block.get());
  auto n = [&](int i) { return "n" + id(bbs[size_t(i)].get()); };
  auto clusters = [&](int a, int b) {
    // The edge runs between the points inside the blocks; ltail and lhead make Graphviz cut it at
    // the cluster borders, which takes the compound=true in the graph's header.
    return "ltail=\"cluster" + n(a) + "\",lhead=\"cluster" + n(b) + "\"";
  };
  EXPECT_NE(text.find("  " + n(0) + " -> " + n(1) + " [constraint=true," + clusters(0, 1) +
                      ",color=\"green\",xlabel=\"" + t->formatId() + "\"]\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  " + n(0) + " -> " + n(2) + " [constraint=true," + clusters(0, 2) +
                      ",color=\"red\",xlabel=\"" + f->formatId() + "\"]\n"),
            std::string::npos)
      << text;
  // A back edge must not push its target below its source, hence the constraint set to false;
  // dashes instead of a color mark it.
  EXPECT_NE(text.find("  " + n(1) + " -> " + n(0) + " [constraint=\"false\"," + clusters(1, 0) +
                      ",style=\"dashed\",xlabel=\"" + loop->formatId() + "\"]\n"),
            std::string::npos)
      << text;
  // A zero-loop edge gets neither color nor style, only its label.
  EXPECT_NE(text.find("  " + n(2) + " -> " + n(3) + " [constraint=true," + clusters(2, 3) +
                      ",xlabel=\"" + zero->formatId() + "\"]\n"),
            std::string::npos)
      << text;
  // Five edges were set and four are drawn: the one without a target leaves no line behind.
  EXPECT_EQ(count(text, " -> "), 4u) << text;
  expectValidDOT(text);
}

// Names, comments and lost variables in cells and captions: every file
// renders, names stay as they are.
TEST(PrintDotCFG, EscapedTextsRender) {
  auto bb = make_node<CBasicBlock>(CPos());
  // Ends in a backslash and an n as two characters, followed by a real newline; the two must be
  // told apart in the output.
  bb->Statements.push_back(make_node<CCommentStatement>(CPos(), 0, "x < \"y\" & z\\n\n"));
  auto gone = var("lost");
  auto r = ref(gone, UseDef_Use);
  gone.reset();
  bb->Statements.push_back(make_node<CExpressionStatement>(CPos(), r, false));
  auto named = var("A_b1");
  named->bGlobal = true;
  bb->Statements.push_back(assign(ref(named, UseDef_Def), make_node<CConstantInt>(CPos(), 1)));
  auto block = make_node<CBlock>(CPos());
  block->Statements.push_back(bb);
  // Block variables are shown in a quoted caption rather than a table cell, so this name tests the
  // other kind of escaping.
  block->Variables->insert(make_node<CVariable>(CPos(), "w\"x"));

  const std::string text = dot(block.get());
  // A question mark takes the place of the lost name, while the id is still that of the reference.
  EXPECT_NE(text.find(">? (Id" + id(r.get()) + ")</TD>"), std::string::npos) << text;
  EXPECT_NE(text.find(">A_b1 (global) (Id"), std::string::npos) << text;
  // Inside a cell, brackets and ampersands become entities and quotes stay. The typed backslash
  // and n are kept, while the real newline becomes an entity and a BR tag.
  EXPECT_NE(text.find("CommentStatement&lt;x &lt; \"y\" &amp; z\\n&#xA;<BR/>&gt;"),
            std::string::npos)
      << text;
  // In a quoted DOT string only the quote needs a backslash; the angle brackets around the name
  // stay as they are.
  EXPECT_NE(text.find("label = \"Variable = Variable<w\\\"x> (Id"), std::string::npos) << text;
  expectValidDOT(text);
}

} // namespace
