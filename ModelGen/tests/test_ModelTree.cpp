// Model tree nodes: ids and the break hook, links and searches, the
// registry-driven parse order, the visitors.
#include "ModelGen/Reader/MdlTreeStateflow.h"
#include "ModelGen/Reader/MdlTreeBlock.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "ModelGen/Reader/MdlTreeVisitor.h"
#include "ModelGen/tests/TestSupport.h"

using namespace MdlTree;
using MdlTest::stderrOf;

namespace {

class ModelTreeTest : public MdlTest::CMdlFixture {};

// A node that records the order in which its handlers run.
class CRecorder : public CNode {
public:
  // Nodes are made through make_node, which takes the parent first and hands the remaining
  // arguments to construct.
  explicit CRecorder(use_make_node t) : CNode(t) {}
  void construct(std::vector<std::string> *log) {
    CNode::construct();
    // The parameter hides the member of the same name, and the handlers run after construct has
    // returned. They therefore capture this and go through this->log rather than the parameter.
    this->log = log;
    // The true flag marks an entry as required: if it is absent from the parsed element, Parse
    // warns about it, as the tests see with Must.
    for (const char *a : {"a", "b"})
      registerParseAttrFunc(a, AttrType_XMLAttr, true,
                            [this](const SAttrInfo &i) { this->log->push_back("attr " + i.name); });
    for (const char *p : {"Alpha", "Beta", "Must"})
      registerParseAttrFunc(p, AttrType_Param, true, [this](const SAttrInfo &i) {
        this->log->push_back("param " + i.name + "=" + i.value);
      });
    // An optional element, so its absence gives no warning. The handler runs once per matching
    // child, not once per node.
    registerParseElementFunc("child", false, [this](const SXMLNode::ptr &x) {
      this->log->push_back("element " + x->getAttr("n"));
    });
    // Required but never supplied by the tests, so the handler can stay empty; what matters is the
    // missing-element warning.
    registerParseElementFunc("needed", true, [](const SXMLNode::ptr &) {});
  }
  std::vector<std::string> *log = nullptr;
};

TEST_F(ModelTreeTest, ParseOrderAttributesElementsThenParameters) {
  std::vector<std::string> log;
  auto node = make_node<CRecorder>(nullptr, &log);
  // Stands for a value already present before parsing. The element's own Alpha replaces it, and
  // the handler sees "own" and never "inherited".
  node->parameters["Alpha"] = "inherited";
  // The text is deliberately out of order: b before a, parameters mixed with elements, Beta given
  // twice and one unknown element.
  auto xml = CXMLParse::ParseText(
      "f", "<x b=\"2\" a=\"1\"><P Name=\"Beta\">1</P><child n=\"1\"/><P Name=\"Alpha\">own</P>"
           "<child n=\"2\"/><P Name=\"Beta\">2</P><other/></x>");
  // The root element's nameValue becomes the first part of the path in the warnings, as in
  // doc.xml/x/other.
  xml->nameValue = "doc.xml";
  std::string err = stderrOf([&] { node->Parse(xml); });
  // Attributes come first, then elements in document order, then parameters. Parameters wait for
  // the whole element, so Beta is reported once with its last value 2 and Alpha precedes it
  // although it was written later.
  const std::vector<std::string> expected = {"attr a",    "attr b",          "element 1",
                                             "element 2", "param Alpha=own", "param Beta=2"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(err, "doc.xml/x/other - Warning: Unsupported XML element \n"
                 "doc.xml/x - Warning: Missing element needed\n"
                 "doc.xml/x - Warning: Missing attribute Must\n");
  EXPECT_EQ(node->attributes.at("a"), "1");
  EXPECT_EQ(node->xmlNode, xml);
}

TEST_F(ModelTreeTest, PElements) {
  std::vector<std::string> log;
  auto node = make_node<CRecorder>(nullptr, &log);
  // Zed is a parameter nobody registered. The other two P elements carry an extra attribute, once
  // before Name and once after it, and neither position may keep the value from being read.
  auto xml = CXMLParse::ParseText("f", "<x><P Name=\"Zed\">1</P><P Z=\"1\" Name=\"Alpha\">v</P>"
                                       "<P Name=\"Beta\" Zz=\"q\">w</P></x>");
  xml->nameValue = "doc.xml";
  std::string err = stderrOf([&] { node->Parse(xml); });
  EXPECT_NE(err.find("doc.xml/x - Warning: Unsupported attribute Zed\n"), std::string::npos);
  EXPECT_EQ(node->parameters.at("Alpha"), "v");
  EXPECT_EQ(node->parameters.at("Beta"), "w");
  // The extra-attribute warning has level 2: shown only from level 3 on, with the dump.
  EXPECT_EQ(err.find("W00006"), std::string::npos);
  MdlError::Error.warningLevel = 3;
  // A new node starts without the parameters stored by the first parse, while the XML tree can be
  // parsed again.
  auto again = make_node<CRecorder>(nullptr, &log);
  // The dump prints Name before Z although the text has them the other way round, so it does not
  // follow the source order of the attributes.
  err = stderrOf([&] { again->Parse(xml); });
  EXPECT_NE(err.find("(doc.xml/x/P): W00006 Warning: XML Warning: Unknown attribute in P element\n"
                     "  <P Name=\"Alpha\" Z=\"1\">\n"),
            std::string::npos)
      << err;

  auto noName = CXMLParse::ParseText("f", "<x><P>1</P></x>");
  err = stderrOf([&] {
    // A P element without a Name cannot be stored under any key, so this ends the run with status
    // 1 instead of warning. The message is plain text without a number or position.
    EXPECT_EQ(MdlTest::exitStatusOf([&] { make_node<CRecorder>(nullptr, &log)->Parse(noName); }),
              1);
  });
  EXPECT_EQ(err, "Invalid P element\n");
}

TEST_F(ModelTreeTest, SecondRegistrationWarnsOncePerKind) {
  std::vector<std::string> log;
  auto node = make_node<CRecorder>(nullptr, &log);
  std::string err = stderrOf([&] {
    // Registrations are told apart by name and kind. The constructor registered Alpha as a
    // parameter, so this XML attribute is new and silent, while the next line repeats an existing
    // pair and gets the message without ending the run.
    node->registerParseAttrIgnore("Alpha", CNode::AttrType_XMLAttr, false); // other kind
    node->registerParseAttrIgnore("Alpha", CNode::AttrType_Param, false);
  });
  EXPECT_EQ(err, "ASSERT: ParseAttrInfo[Alpha]: Already set\n");
}

TEST_F(ModelTreeTest, DefaultAttrKeepsParametersAndWarnsOnAttributes) {
  auto node = make_node<CDefaultAttr>(nullptr);
  // This node type accepts a parameter of any name without registration, but an XML attribute it
  // does not know still draws a warning.
  auto xml = CXMLParse::ParseText("f", "<D k=\"1\"><P Name=\"Anything\">v</P></D>");
  xml->nameValue = "doc.xml";
  EXPECT_EQ(stderrOf([&] { node->Parse(xml); }), "doc.xml/D - Warning: Unsupported attribute k\n");
  EXPECT_EQ(node->parameters.at("Anything"), "v");
}

TEST_F(ModelTreeTest, IdsFollowCreationAndTheBreakHookFiresTwice) {
  // NextId holds the last id given out, so the next node gets NextId + 1.
  const int32_t first = CObject::NextId + 1;
  auto a = make_node<CDefaultAttr>(nullptr);
  auto b = make_node<CDefaultAttr>(a);
  EXPECT_EQ(a->id, first);
  EXPECT_EQ(b->id, first + 1);
  EXPECT_EQ(a->formatId(), "Id" + std::to_string(first));
  EXPECT_EQ(a->getClassName(), "MdlTree::CDefaultAttr");

  const int before = MdlError::BreakOnDebugCount();
  // Aims at the second node made from here. With NextId at 10 the mark is 12: c takes 11 and
  // passes unnoticed, d takes 12 and fires the hook.
  CObject::BreakNextId = CObject::NextId + 2;
  auto c = make_node<CDefaultAttr>(nullptr);
  EXPECT_EQ(MdlError::BreakOnDebugCount(), before);
  auto d = make_node<CDefaultAttr>(nullptr);
  EXPECT_EQ(MdlError::BreakOnDebugCount(), before + 1);
  // Dropping the last reference destroys the node. For c the count stays, whereas destroying d
  // fires the hook a second time, since it carries the marked id.
  c.reset();
  EXPECT_EQ(MdlError::BreakOnDebugCount(), before + 1);
  d.reset();
  EXPECT_EQ(MdlError::BreakOnDebugCount(), before + 2);
  // The mark is static and outlives this test, so it is cleared for the nodes made later.
  CObject::BreakNextId = 0;
}

// A tree: root system with blocks A and S (S a holder of an inner system with
// block B), and one line with a branch.
struct STree {
  // A root made from no members still has its modelInformation and stateflow nodes, and the
  // visitor test expects to meet both.
  std::shared_ptr<CSLXFile> root = MdlTest::makeRoot({});
  std::shared_ptr<CSystem> system;
  std::shared_ptr<CBlock> a, s, b;
  std::shared_ptr<CSystem> inner;
  std::shared_ptr<CLine> line, branch;
};

// Owns an inner system as a subsystem block does.
class CHolder : public CBlock {
public:
  explicit CHolder(use_make_node t) : CBlock(t) {}
  void construct() { CBlock::construct(); }
  // The visitors reach the inner system and block B through this override alone. The check is
  // needed because inner is filled in after make_node has returned.
  void accept(CVisitor *v) override {
    if (inner)
      v->visit(inner.get(), "System");
  }
  std::shared_ptr<CSystem> inner;
};

// Passing a parent to make_node sets just the upward link. The downward one (model->system,
// blocks, lines, branches) is set by hand; without it findParent would still work, but the
// visitors would miss the node.
STree makeTree() {
  STree t;
  auto model = make_node<CModel>(t.root->modelInformation);
  t.root->modelInformation->model = model;
  t.system = make_node<CSystem>(model);
  model->system = t.system;
  t.a = make_node<CBlock>(t.system);
  // The line break tests the cleaning of names: calcNamePath has to turn it into an underscore,
  // giving A_1.
  t.a->name = "A\n1";
  auto holder = make_node<CHolder>(t.system);
  holder->name = "S";
  t.s = holder;
  // The holder, not the outer system, is the parent. That puts S into the path of B and makes S
  // the nearest enclosing block.
  t.inner = make_node<CSystem>(holder);
  holder->inner = t.inner;
  t.b = make_node<CBlock>(t.inner);
  t.b->name = "B";
  t.inner->blocks.push_back(t.b);
  t.system->blocks.push_back(t.a);
  t.system->blocks.push_back(t.s);
  t.line = make_node<CLine>(t.system);
  t.branch = make_node<CLine>(t.line);
  t.line->branches.push_back(t.branch);
  t.system->lines.push_back(t.line);
  return t;
}

TEST_F(ModelTreeTest, LinksAndSearches) {
  STree t = makeTree();
  // The search starts above the node itself. Block A is a CBlock, yet it gets null because no
  // block encloses it, and the same holds for the root system below.
  EXPECT_EQ(t.a->findParent<CBlock>(), nullptr);
  EXPECT_EQ(t.b->findParent<CBlock>(), t.s);
  EXPECT_EQ(t.inner->findParent<CSystem>(), t.system);
  EXPECT_EQ(t.system->findParent<CSystem>(), nullptr);
  EXPECT_EQ(t.b->findParent<CSLXFile>(), t.root);
  // The typed shared_from_this yields null when the node is not of the requested type, rather than
  // a wrongly typed pointer.
  EXPECT_EQ(t.a->shared_from_this<CLine>(), nullptr);
  EXPECT_EQ(t.a->shared_from_this<CBlock>(), t.a);

  EXPECT_EQ(t.a->calcNamePath(), "model/A_1");
  EXPECT_EQ(t.b->calcNamePath(), "model/S/B");
  // A system adds no name of its own, so the inner system has the same path as the block that
  // holds it, and the root system has the model's.
  EXPECT_EQ(t.inner->calcNamePath(), "model/S");
  EXPECT_EQ(t.system->calcNamePath(), "model");
  // Before PostParse there is no stored name path, so the chain of parents is written out with a
  // class name in angle brackets for nodes that have no name.
  EXPECT_EQ(
      t.system->formatNodePath(),
      "<MdlTree::CSLXFile>/<MdlTree::CModelInformation>/<MdlTree::CModel>/<MdlTree::CSystem>");
  EXPECT_EQ(t.a->formatNodePath(), t.system->formatNodePath() + "/A_1");
  // From here on the block has its name path, and formatNodePath returns that instead of the chain
  // of classes checked just above.
  t.a->PostParse();
  EXPECT_EQ(t.a->formatNodePath(), "model/A_1");
  EXPECT_EQ(t.a->getMdlPos().file, "m.slx");
  EXPECT_EQ(t.root->getMdlPos().file, "");
}

TEST_F(ModelTreeTest, CallbackVisitorOrderAndStop) {
  STree t = makeTree();
  std::vector<CNode *> seen;
  // Returning true lets the visitor go on into the children; a callback that returned false here
  // would cut the expected list short.
  CVisitor_Callback<CNode> all([&](CNode *n) {
    seen.push_back(n);
    return true;
  });
  all.visit(t.root.get(), "");
  // Within a system the blocks come before the lines, and what a block holds is finished before
  // its next sibling: S, its inner system and B precede the line. The stateflow node follows the
  // whole model.
  const std::vector<CNode *> preorder = {t.root.get(),
                                         t.root->modelInformation.get(),
                                         t.root->modelInformation->model.get(),
                                         t.system.get(),
                                         t.a.get(),
                                         t.s.get(),
                                         t.inner.get(),
                                         t.b.get(),
                                         t.line.get(),
                                         t.branch.get(),
                                         t.root->stateflow.get()};
  EXPECT_EQ(seen, preorder);

  std::vector<CSystem *> systems;
  // The callback returns false at the root system, so the inner system below it is not reported.
  CVisitor_Callback<CSystem> first([&](CSystem *s) {
    systems.push_back(s);
    return false;
  });
  first.visit(t.root.get(), "");
  EXPECT_EQ(systems, std::vector<CSystem *>{t.system.get()});

  std::vector<CBlock *> post;
  // The last argument true moves the callback behind the children, so B, which lies inside S, is
  // reported before S.
  CVisitor_Callback<CBlock> childrenFirst(
      [&](CBlock *b) {
        post.push_back(b);
        return true;
      },
      true);
  childrenFirst.visit(t.root.get(), "");
  EXPECT_EQ(post, (std::vector<CBlock *>{t.a.get(), t.b.get(), t.s.get()}));
}

TEST_F(ModelTreeTest, ListVisitorPreOrder) {
  STree t = makeTree();
  // The starting node itself is part of the list if it has the requested type, so S comes first
  // and B after it.
  CVisitor_List<CBlock> fromHolder(t.s);
  std::vector<std::shared_ptr<CBlock>> got(fromHolder.list.begin(), fromHolder.list.end());
  EXPECT_EQ(got, (std::vector<std::shared_ptr<CBlock>>{t.s, t.b}));
  CVisitor_List<CLine> lines(t.root);
  // A branch is itself a CLine below its parent line, so one line with one branch counts as two.
  EXPECT_EQ(lines.list.size(), 2u);
  EXPECT_EQ(lines.list.front(), t.line);
}

} // namespace
