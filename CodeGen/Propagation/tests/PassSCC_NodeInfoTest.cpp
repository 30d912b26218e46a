/*
 * Exercises the records a propagation pass keeps for syntax-tree nodes: their dependency edges,
 * their status, the worklist that orders them and the containers that own them. The Graph fixture
 * files a fresh record in Root for each call of exp(); a test then links records with insertDep,
 * moves them with setStatus or ActivateDepNodes, and looks at the outcome in the fields and in
 * State.StatusList. Containers built inside a test take the same State, so their records share one
 * worklist. Later tests read lattices through CLatticeAccess, which demands a dependency edge for
 * what it reads. Broken preconditions are checked as death tests that match the assertion's text,
 * so rewording such an assertion breaks them.
 */
#include "CodeGen/Propagation/PassSCC_NodeInfo.h"

#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_SSA.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace SCC;
using MatrixAST::CPos;
using MatrixAST::make_node;

namespace {

// Several tests rely on ids rising in the order of these calls. The node must also stay an
// expression kind, because the input cache test casts it to CExpression.
std::shared_ptr<MatrixAST::CNode> node(const char *name = "f") {
  return make_node<MatrixAST::CFunctionHandle>(CPos(), name);
}

// Root holds the address of State, so State has to be declared first: members are destroyed in
// reverse order, and the container then goes before the state it points to.
struct Graph : ::testing::Test {
  SPropagationState State;
  std::shared_ptr<CExpInfoContainer> Root = std::make_shared<CExpInfoContainer>(&State);
  std::vector<std::shared_ptr<MatrixAST::CNode>> Nodes;

  // The result is a raw pointer whose record lives on through Root's ownership, since the local
  // shared pointer ends here. Nodes grows by one per call, so Nodes[3] belongs to the fourth
  // record. Without a block the node is filed outside any block.
  CExpInfo *exp(MatrixAST::CBasicBlock *bb = nullptr) {
    Nodes.push_back(node());
    auto r = std::make_shared<CExpInfo>();
    Root->insert(nullptr, bb, Nodes.back(), r);
    return r.get();
  }
};

} // namespace

TEST_F(Graph, EdgesBothWaysAndReplacedKind) {
  CExpInfo *a = exp(), *b = exp();
  a->insertDep(b, EDepType::Child);
  // A pair of records has one edge, so the second insertion replaces Child by Var, and it must do
  // so in Dep and RevDep alike.
  a->insertDep(b, EDepType::Var);
  ASSERT_EQ(a->Dep.size(), 1u);
  EXPECT_EQ(a->Dep.at(b), EDepType::Var);
  EXPECT_EQ(b->RevDep.at(a), EDepType::Var);
  EXPECT_EQ(Root->hasDep(a->Node.get(), b->Node.get(), nullptr), EDepType::Var);
  // The question has a direction: a depends on b, and the swapped pair answers false although b
  // holds a reverse entry for a.
  EXPECT_FALSE(Root->hasDep(b->Node.get(), a->Node.get(), nullptr));
  a->removeDep(b);
  EXPECT_TRUE(a->Dep.empty() && b->RevDep.empty());
  // Removing an edge requires that it exists. A death test runs its statement in a child process,
  // so the graph in this process stays as it was.
  EXPECT_DEATH(a->removeDep(b), "from->Dep.count\\(to\\)");
}

TEST_F(Graph, RemoveKeepsTheRecordUnderADeletedId) {
  // The edges form a chain, c on b and b on a, so removing b has to clean up a neighbour on each
  // side: a's RevDep and c's Dep.
  CExpInfo *a = exp(), *b = exp(), *c = exp();
  b->insertDep(a, EDepType::Child);
  c->insertDep(b, EDepType::Var);
  // This fourth record is removed before b, which makes b the second deletion; the name expected
  // for b below ends in _del1.
  exp();
  Root->remove(Nodes[3].get());
  Root->remove(b->Node.get());
  EXPECT_TRUE(a->RevDep.empty());
  EXPECT_TRUE(c->Dep.empty());
  // The record is still read through its raw pointer after the removal, so the container must not
  // free it; other records or printed output may still refer to it.
  EXPECT_EQ(b->Status, ENodeStatus::Deleted);
  EXPECT_EQ(b->formatNodeId(),
            "n" + std::to_string(Root->Id) + "_" + std::to_string(b->Id) + "_del1");
  EXPECT_FALSE(Root->hasNodeInfo(b->Node.get()));
  EXPECT_DEATH(Root->getNodeInfo(b->Node.get()),
               "Node is not available, either not inserted or already deleted");
  // A container takes one record per node id. Filing a's node a second time is an error, not a
  // replacement.
  EXPECT_DEATH(Root->insert(nullptr, nullptr, a->Node, std::make_shared<CExpInfo>()),
               "Node already existent, clone missing\\?");
}

TEST_F(Graph, ActivationWakesByKind) {
  // Four dependants of src cover the cases: a control flow edge, a child edge to a record that is
  // not executable, and two Var edges, one to a finished record and one to a locked record.
  CExpInfo *src = exp(), *ctrl = exp(), *child = exp(), *done = exp(), *locked = exp();
  ctrl->insertDep(src, EDepType::CtrlFlow);
  child->insertDep(src, EDepType::Child);
  done->insertDep(src, EDepType::Var);
  locked->insertDep(src, EDepType::Var);
  done->setStatus(ENodeStatus::Finish);
  locked->setStatus(ENodeStatus::FinishLocked);
  std::set<int> ids = {7};
  // The control flow edge makes ctrl Ready but passes no ids. The child edge leaves a
  // NotExecutable record asleep. Along the Var edge the finished record becomes Ready and receives
  // 7, while the locked one keeps its status.
  src->ActivateDepNodes(&ids);
  // The count rises by one per activation, not per dependant: four dependants, one change.
  EXPECT_EQ(src->ChangeCount, 1);
  EXPECT_EQ(ctrl->Status, ENodeStatus::Ready);
  EXPECT_EQ(child->Status, ENodeStatus::NotExecutable);
  EXPECT_EQ(done->Status, ENodeStatus::Ready);
  EXPECT_EQ(locked->Status, ENodeStatus::FinishLocked);
  EXPECT_TRUE(ctrl->higherIds().empty());
  EXPECT_EQ(done->higherIds(), std::set<int>{7});
  EXPECT_EQ(done->higherIdSources(), (std::vector<std::pair<int, CNodeInfo *>>{{7, src}}));

  done->setStatus(ENodeStatus::Finish);
  // Emptying the set first lets the check below show that activation with a null id set wakes the
  // record but adds no ids.
  done->rare().HigherIds.clear();
  src->ActivateDepNodes(nullptr);
  EXPECT_EQ(src->ChangeCount, 2);
  EXPECT_EQ(done->Status, ENodeStatus::Ready);
  EXPECT_TRUE(done->higherIds().empty());

  locked->setStatus(ENodeStatus::FinishLocked); // same status: nothing happens
  // FinishLocked is final. Setting it again is accepted, but a move to another status trips the
  // assertion.
  EXPECT_DEATH(locked->setStatus(ENodeStatus::Ready), "OldStatus != ENodeStatus::FinishLocked");
  // The result tells whether the pair of lattice type and id was new, so the same pair answers
  // false the second time.
  EXPECT_TRUE(src->addHigherIdReason(ELatticeType::Size, 3));
  EXPECT_FALSE(src->addHigherIdReason(ELatticeType::Size, 3));
}

TEST_F(Graph, AnIdReachesADependantOncePerSource) {
  // Ids out of order, from two sources, some again: each (id, source) pair
  // is taken once, and only an id new from that source is passed on.
  CExpInfo *s1 = exp(), *s2 = exp(), *dep = exp();
  dep->insertDep(s1, EDepType::Var);
  dep->insertDep(s2, EDepType::Var);
  // One step: who activates, which ids it sends, and which of them dep should see as new from that
  // source.
  struct SCase {
    CExpInfo *Source;
    std::set<int> Ids, New;
  };
  const SCase cases[] = {
      {s1, {5, 9}, {5, 9}}, {s2, {9}, {9}},       {s1, {3, 9}, {3}},
      {s2, {1, 5}, {1, 5}}, {s1, {1, 3, 5}, {1}}, {s2, {1, 5, 9}, {}},
  };
  for (const SCase &k : cases) {
    // This empties what was passed on but not the memory of (id, source) pairs, so the set
    // afterwards holds what this step added. In the third step s1 sends 3 and 9; 9 came from s1
    // before, so 3 alone remains. In the second step 9 counts as new because s2 had not sent it.
    dep->rare().HigherIds.clear();
    k.Source->ActivateDepNodes(&k.Ids);
    EXPECT_EQ(dep->higherIds(), k.New);
  }
  // The steps send 13 ids and 7 distinct pairs remain. The set sorts them by id and then by source
  // pointer, so the comparison does not depend on which of s1 and s2 lies lower in memory.
  std::set<std::pair<int, CNodeInfo *>> all = {{5, s1}, {9, s1}, {9, s2}, {3, s1},
                                               {1, s2}, {5, s2}, {1, s1}};
  EXPECT_EQ(dep->higherIdSources(),
            (std::vector<std::pair<int, CNodeInfo *>>(all.begin(), all.end())));
}

TEST_F(Graph, WorklistOrder) {
  // Edges before expressions before blocks; then smaller container id, then node id.
  CExpInfo *e1 = exp(), *e2 = exp();
  auto bb = make_node<MatrixAST::CBasicBlock>(CPos());
  auto edge = node();
  CExecInfo *b = Root->insertExec(nullptr, nullptr, bb, ENodePriority::BasicBlock);
  CExecInfo *g = Root->insertExec(nullptr, nullptr, edge, ENodePriority::CtrlFlowEdge);
  // The records become ready in a mixed order, so the order in which they come out can only stem
  // from their keys.
  for (CNodeInfo *r : std::initializer_list<CNodeInfo *>{e2, b, e1, g})
    r->setStatus(ENodeStatus::Ready);
  std::vector<CNodeInfo *> order;
  // The loop ends because setStatus takes each record out of the ready list; first() by itself
  // leaves the record there and would return it again.
  while (CNodeInfo *r = State.StatusList.first(ENodeStatus::Ready)) {
    order.push_back(r);
    r->setStatus(ENodeStatus::Finish);
  }
  EXPECT_EQ(order, (std::vector<CNodeInfo *>{g, e1, e2, b}));
  EXPECT_EQ(State.StatusList.size(ENodeStatus::Finish), 4u);
}

TEST_F(Graph, WorklistEntriesTakenOutFileRecordsAgain) {
  // Records leave and rejoin the ready list in another order, one under a
  // new priority: each comes out once, in key order.
  CExpInfo *a = exp(), *b = exp(), *c = exp();
  for (CNodeInfo *r : std::initializer_list<CNodeInfo *>{a, b, c})
    r->setStatus(ENodeStatus::Ready);
  // Both a and b leave the ready list and come back in the opposite order. An entry left behind by
  // the first stay would show up as a duplicate in the size check or in the loop.
  a->setStatus(ENodeStatus::Finish);
  b->setStatus(ENodeStatus::NotExecutable);
  b->setStatus(ENodeStatus::Ready);
  a->setStatus(ENodeStatus::Ready);
  // The priority is part of the sort key, so changing it on a ready record must refile the record.
  // As an edge, c then comes out ahead of a and b.
  c->setPriority(ENodePriority::CtrlFlowEdge);
  // After this, b still has status Ready but no entry in the list. The following setStatus must
  // cope with an entry that is already gone.
  State.StatusList.erase(b);
  b->setStatus(ENodeStatus::Finish);
  b->setStatus(ENodeStatus::Ready);
  EXPECT_EQ(State.StatusList.size(ENodeStatus::Ready), 3u);
  std::vector<CNodeInfo *> order;
  while (CNodeInfo *r = State.StatusList.first(ENodeStatus::Ready)) {
    order.push_back(r);
    r->setStatus(ENodeStatus::Finish);
  }
  EXPECT_EQ(order, (std::vector<CNodeInfo *>{c, a, b}));

  // A second record under a held key takes its place, as an assignment.
  CExpInfo twin;
  // Container and id are copied from a and the priority is left at its default, which gives both
  // records the same key. The fields are set by hand so that the insert below is what files the
  // twin.
  twin.Container = a->Container;
  twin.Id = a->Id;
  twin.Status = ENodeStatus::Ready;
  a->setStatus(ENodeStatus::Ready);
  State.StatusList.insert(&twin);
  EXPECT_EQ(State.StatusList.size(ENodeStatus::Ready), 1u);
  EXPECT_EQ(State.StatusList.first(ENodeStatus::Ready), &twin);
  // The twin is a local object while State outlives it, so it must leave the list before the test
  // ends. The null afterwards shows that a's entry was replaced, not hidden underneath.
  State.StatusList.erase(&twin);
  EXPECT_EQ(State.StatusList.first(ENodeStatus::Ready), nullptr);
}

TEST_F(Graph, BlocksEnableTheirNodes) {
  auto bb = make_node<MatrixAST::CBasicBlock>(CPos());
  CExecInfo *block = Root->insertExec(nullptr, nullptr, bb, ENodePriority::BasicBlock);
  CExpInfo *before = exp(bb.get());
  EXPECT_EQ(before->Status, ENodeStatus::NotExecutable);
  // The flag decides the status of nodes filed from now on; nodes already in the block wait for
  // enableNodes. Hence the record made next starts as Ready.
  block->Enabled = true;
  CExpInfo *after = exp(bb.get());
  EXPECT_EQ(after->Status, ENodeStatus::Ready);
  // Pins the starting status, so that Ready below can come only from the enableNodes call.
  before->setStatus(ENodeStatus::NotExecutable);
  Root->enableNodes(bb.get());
  EXPECT_EQ(before->Status, ENodeStatus::Ready);
  EXPECT_EQ(Root->BBNodes[bb.get()].size(), 2u);

  // Being enabled does not make a block executable: Enabled is already true here, and canExecute
  // changes its answer once Exec is set.
  EXPECT_FALSE(block->canExecute());
  block->Exec.set(ELatticeStatus::Bottom);
  EXPECT_TRUE(block->canExecute());
  EXPECT_EQ(block->formatLattice(ELatticeType::Val), "bottom");
}

// A block's nodes: id order whatever the order of arrival, one per id.
TEST(BlockNodes, IdOrderAndOnePerId) {
  std::vector<std::shared_ptr<MatrixAST::CNode>> n;
  for (int i = 0; i < 4; ++i)
    n.push_back(node());
  CExpInfoContainer::CBlockNodes set;
  for (int i : {2, 0, 3, 1})
    EXPECT_TRUE(set.insert(n[size_t(i)].get()));
  EXPECT_FALSE(set.insert(n[0].get()));
  // A different node object given the id of n[3]. The set compares ids, not pointers, so it
  // refuses the twin, and count(twin) below is 1 although the twin was never stored.
  auto twin = node();
  twin->Id = n[3]->Id;
  EXPECT_FALSE(set.insert(twin.get()));
  std::vector<MatrixAST::CNode *> order(set.begin(), set.end());
  EXPECT_EQ(order,
            (std::vector<MatrixAST::CNode *>{n[0].get(), n[1].get(), n[2].get(), n[3].get()}));
  EXPECT_EQ(set.erase(n[1].get()), 1u);
  EXPECT_EQ(set.erase(n[1].get()), 0u);
  EXPECT_EQ(set.count(n[1].get()), 0u);
  EXPECT_EQ(set.count(twin.get()), 1u);
  EXPECT_EQ(set.size(), 3u);
}

// The walks over all records read the node, the id, the status and the kind
// first: with the use counts that precede a record made by make_shared, they
// must fit one cache line, or each walk reads two lines per record.
TEST(RecordLayout, WalkedFieldsShareTheFirstLine) {
  CExpInfo r;
  // Offsets are measured from the CNodeInfo part, and the lambda below gives the offset just past
  // a field, so the largest result is what counts.
  const auto *base = reinterpret_cast<const char *>(static_cast<CNodeInfo *>(&r));
  auto end = [&](const auto &field) {
    return size_t(reinterpret_cast<const char *>(&field) - base) + sizeof field;
  };
  // With 16 bytes ahead of the record, a field may end at byte 48 at the latest, since 48 + 16 =
  // 64. A new member placed before these fields can push one over that limit.
  constexpr size_t UseCounts = 16, Line = 64;
  for (size_t e : {end(r.Node), end(r.Id), end(r.Status), end(r.Kind), end(r.CountedAs)})
    EXPECT_LE(e + UseCounts, Line);
}

TEST_F(Graph, ConstantsAreLockedAtInsertion) {
  auto one = MatrixAST::make_constreal(
      CPos(), 1.0, CDataType().set(CDataType::DataType_Float, 64, false, false, -1));
  // Inserting a literal settles its lattices at once. Its locked status then keeps a later
  // activation from reopening it.
  CExpInfo *c = Root->insertExp(nullptr, nullptr, one, false, ENodePriority::Default);
  EXPECT_EQ(c->Status, ENodeStatus::FinishLocked);
  EXPECT_EQ(c->LatticeVal.Const, one);
  // A number has no fields and no function handles. That is stored as a constant empty list, which
  // differs from top, where nothing is known yet.
  EXPECT_TRUE(c->LatticeSubElement.isConst() && c->LatticeSubElement.Const.Data->empty());
  EXPECT_TRUE(c->LatticeFuncHandle.isConst() && c->LatticeFuncHandle.Const.Handles->empty());
  EXPECT_TRUE(c->LatticeDT.isConst());
  EXPECT_EQ(State.StatusList.size(ENodeStatus::FinishLocked), 1u);
}

TEST_F(Graph, ChildContainersFallBackToTheirParent) {
  CExpInfo *a = exp();
  auto child = std::make_shared<CExpInfoContainer>(&State, Root.get());
  child->LoopStmt = node("loop");
  child->Iteration = 1;
  // The worklist puts smaller container ids first, so at equal priority the records of the parent
  // come out before those of the child.
  EXPECT_GT(child->Id, Root->Id);
  EXPECT_EQ(child->getExpInfo(a->Node.get()), a);
  // The two lookups differ: getExpInfo above climbed to the parent, while hasNodeInfo asks this
  // container alone.
  EXPECT_FALSE(child->hasNodeInfo(a->Node.get()));
  EXPECT_EQ(Root->formatIterationPath(), "");
  auto grand = std::make_shared<CExpInfoContainer>(&State, child.get());
  grand->LoopStmt = node("inner");
  // The path runs from the outermost loop inwards. Root has no loop statement and adds nothing,
  // and grand was given no iteration number, so it prints 0.
  EXPECT_EQ(grand->formatIterationPath(), "Iteration 1 => Iteration 0 => ");

  // Moving keeps the target's own record of an id.
  auto mine = std::make_shared<CExpInfo>();
  child->insert(nullptr, nullptr, a->Node, mine);
  auto other = node();
  child->insert(nullptr, nullptr, other, std::make_shared<CExpInfo>());
  // Both containers hold a record for a's id. Root keeps its own, mine is not taken over, and the
  // record of other moves because Root had none; the child ends up empty either way.
  child->moveContentTo(*Root);
  EXPECT_TRUE(child->NodeInfo.empty());
  EXPECT_EQ(Root->getExpInfo(a->Node.get()), a);
  EXPECT_TRUE(Root->hasNodeInfo(other.get()));
}

// The walks for back-propagation flags and short-circuit operators read
// only the ids noted here: every record of such a node must be among them,
// in id order, through moves and copies.
TEST_F(Graph, SparseKindIdsFollowTheirRecords) {
  auto flagNode = [] { return make_node<MatrixAST::CPiSize>(CPos(), nullptr); };
  // A function handle is neither of the noted kinds, so its record is filed between the other two
  // but its id must not appear in the list.
  auto plain = node();
  auto flag = flagNode();
  auto opless = make_node<MatrixAST::COperator>(
      CPos(), nullptr, std::vector<std::shared_ptr<MatrixAST::CExpression>>{});
  // Filed out of id order.
  for (auto &n :
       {std::shared_ptr<MatrixAST::CNode>(opless), plain, std::shared_ptr<MatrixAST::CNode>(flag)})
    Root->insert(nullptr, nullptr, n, std::make_shared<CExpInfo>());
  std::vector<int> want = {flag->Id, opless->Id};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Root->sparseKindIds(), want);

  // A flag filed in a pre-executed iteration is noted where it moves to.
  auto child = std::make_shared<CExpInfoContainer>(&State, Root.get());
  auto moved = flagNode();
  child->insert(nullptr, nullptr, moved, std::make_shared<CExpInfo>());
  child->moveContentTo(*Root);
  EXPECT_TRUE(child->sparseKindIds().empty());
  // This node was created last and has the highest id, so appending keeps the expected list
  // sorted.
  want.push_back(moved->Id);
  EXPECT_EQ(Root->sparseKindIds(), want);

  // Copies rekey the records: the ids follow, the old ones go.
  auto flagCopy = flagNode();
  auto plainCopy = node();
  MatrixAST::CCloneMap map;
  map[flag->Id] = flagCopy;
  map[plain->Id] = plainCopy;
  // The flag's id gives way to that of its copy, which is the highest so far and goes last. The
  // other two noted nodes are not in the map and keep their ids; the copied plain node is rekeyed
  // without being noted.
  Root->applyCloneMap(map);
  want = {opless->Id, moved->Id, flagCopy->Id};
  EXPECT_EQ(Root->sparseKindIds(), want);
}

TEST_F(Graph, CloneMapRekeysRecordsAndTheLoopsOfIterations) {
  CExpInfo *a = exp();
  auto loop = node("loop"), inner = node("inner");
  auto outer = std::make_shared<CExpInfoContainer>(&State, Root.get());
  outer->LoopStmt = loop;
  // The parent pointer given to the constructor serves lookups going up. This list is the way
  // down, by which a map applied to Root reaches the nested containers.
  Root->SubContainers.push_back(outer);
  auto nested = std::make_shared<CExpInfoContainer>(&State, outer.get());
  nested->LoopStmt = inner;
  outer->SubContainers.push_back(nested);
  auto inNested = std::make_shared<CExpInfo>();
  // The node of a now has two records, one in Root and one two levels below, and each must be
  // rekeyed in its own container.
  nested->insert(nullptr, nullptr, a->Node, inNested);

  // Taken before the map is applied, so that the count below asks for the key that should be gone.
  const int oldId = a->Id;
  auto aCopy = node(), innerCopy = node("inner");
  MatrixAST::CCloneMap map;
  map[a->Node->Id] = aCopy;
  map[inner->Id] = innerCopy;
  Root->applyCloneMap(map);
  // Records follow their copies, in every container below.
  EXPECT_EQ(a->Node, aCopy);
  EXPECT_EQ(Root->getExpInfo(aCopy.get()), a);
  EXPECT_EQ(Root->NodeInfo.count(oldId), 0u);
  // The lookup falls back to the parents. Had the nested container kept the old key, this would
  // find Root's record a instead of its own.
  EXPECT_EQ(nested->getExpInfo(aCopy.get()), inNested.get());
  // An inner loop run ahead is found again in the copy; a loop the map
  // does not name keeps its statement.
  EXPECT_EQ(nested->LoopStmt, innerCopy);
  EXPECT_EQ(outer->LoopStmt, loop);
  // The worklist knows the records under their new ids.
  a->setStatus(ENodeStatus::Ready);
  EXPECT_EQ(State.StatusList.first(ENodeStatus::Ready), a);
  // Leaving the list needs the entry to be found again under the new key; a stale key would leave
  // a behind as ready.
  a->setStatus(ENodeStatus::Finish);
  EXPECT_EQ(State.StatusList.first(ENodeStatus::Ready), nullptr);
}

TEST_F(Graph, PrintedForms) {
  CExpInfo *a = exp();
  a->LastCheck = 17;
  // LastChange is indexed by lattice type, and entries that were never set print as 0.
  a->LastChange[int(ELatticeType::VR)] = 15;
  EXPECT_EQ(a->formatLastChangeBreakpoint(), " Check17 Size0 NDim0 DT0 SE0 FH0 VR15 Val0");
  EXPECT_EQ(a->formatLattice(ELatticeType::NDim), "top");
  std::ostringstream top;
  a->output(top);
  EXPECT_NE(top.str().find("  FH      : top\n"), std::string::npos);
  a->LatticeVal.set(ELatticeStatus::Bottom);
  a->LatticeSize.set(ELatticeStatus::Bottom);
  a->LatticeNDim.set(ELatticeStatus::Bottom);
  a->LatticeDT.set(ELatticeStatus::Bottom);
  // BottomRecalc has to print like plain Bottom here, or the search for a lattice line below would
  // find one.
  a->LatticeValRange.set(ELatticeStatus::BottomRecalc);
  a->LatticeSubElement.set(ELatticeStatus::Bottom);
  a->LatticeFuncHandle.set(ELatticeStatus::Bottom);
  a->protocol() = "one\ntwo\n";
  std::ostringstream os;
  a->output(os);
  std::string s = os.str();
  // Lattices at bottom are left out of the output, unlike the top one found above. The breakpoint
  // line has no space before its colon, so it does not match this search.
  EXPECT_EQ(s.find(" : "), std::string::npos) << s;
  // The second space after the colon belongs to the breakpoint text, which itself begins with a
  // space.
  EXPECT_NE(s.find("  LastChangeBreakpoint:  Check17"), std::string::npos) << s;
  EXPECT_NE(s.find("  one\n  two\n"), std::string::npos) << s;
  EXPECT_NE(s.find("[noparent] FunctionHandle<f>"), std::string::npos) << s;
  EXPECT_STREQ(getDepTypeStr(EDepType::CtrlFlow), "CtrlFlow");
  EXPECT_STREQ(CNodeInfo::getStatusStr(ENodeStatus::FinishLocked), "FinishLocked");
}

TEST_F(Graph, LatticeAccessNeedsADependency) {
  CExpInfo *org = exp(), *in = exp(), *stranger = exp();
  org->insertDep(in, EDepType::Child);
  CLatticeAccess::SEntry entry;
  // OrgEI is the record being computed. Reads are allowed on that record and on those it depends
  // on, which ties every value used to an edge that can wake the record later.
  entry.OrgEI = org;
  CLatticeAccess la(org, &entry);
  EXPECT_EQ(la.getLA(org).EI, org);
  EXPECT_EQ(la.getLA(in).EI, in);
  // A null input gives an access without a record, not a failure. The casts pick the overload, for
  // a record here and for an expression below.
  EXPECT_EQ(la.getLA(static_cast<CExpInfo *>(nullptr)).EI, nullptr);
  EXPECT_EQ(la.getLA(static_cast<MatrixAST::CExpression *>(nullptr)).EI, nullptr);
  EXPECT_DEATH(la.getLA(stranger), "Entry->OrgEI->Dep.count\\(EI\\)");

  // A top sub-element lattice: no entry, and the input was top.
  CLatticeAccess inLA = la.getLA(in);
  EXPECT_EQ(
      inLA.getSubElement(EMayMust::May, "x", MatrixAST::CArrayAccessBase::Type_SubscriptAccess, {})
          .EI,
      nullptr);
  EXPECT_TRUE(entry.InputTop);
  la.getSubElementNoPhi(EMayMust::May, "x", MatrixAST::CArrayAccessBase::Type_SubscriptAccess, {});
  // This read went through org's own access, so it is noted in SelfRead, one bit per lattice type.
  EXPECT_EQ(entry.SelfRead, 1u << int(ELatticeType::SE));
}

TEST_F(Graph, InputCacheServesTheComputedNodesOwnAccessOnly) {
  CExpInfo *org = exp(), *other = exp(), *stranger = exp();
  std::vector<CExpInfo *> in;
  for (int i = 0; i < 6; ++i) {
    in.push_back(exp());
    org->insertDep(in.back(), EDepType::Child);
  }
  auto expOf = [](CExpInfo *r) { return static_cast<MatrixAST::CExpression *>(r->Node.get()); };
  CLatticeAccess::SInputCache cache;
  CLatticeAccess::SEntry entry;
  entry.OrgEI = org;
  entry.Inputs = &cache;
  CLatticeAccess la(org, &entry);

  // More inputs than the cache holds, read twice over: every read answers
  // the input's own record, from the cache or not.
  for (int round = 0; round < 2; ++round)
    for (CExpInfo *r : in)
      EXPECT_EQ(la.recordOf(expOf(r)), r);
  // After the second round the inputs read last are still held, while the first one has been
  // pushed out by those after it.
  EXPECT_EQ(cache.find(expOf(in.back())), in.back());
  EXPECT_EQ(cache.find(expOf(in.front())), nullptr);

  // A read that fails its check leaves nothing behind: it fails again.
  EXPECT_DEATH(la.recordOf(expOf(stranger)), "Entry->OrgEI->Dep.count\\(EI\\)");
  EXPECT_EQ(cache.find(expOf(stranger)), nullptr);

  // Another record's access neither reads nor fills the cache: a cached
  // answer stands for the computed node's container and inputs only.
  cache.add(expOf(other), in[0]);
  EXPECT_EQ(la.recordOf(expOf(other)), in[0]);
  CLatticeAccess fromOther(other, &entry);
  // The same entry and cache, but the access belongs to other, so it finds the real record instead
  // of the planted one.
  EXPECT_EQ(fromOther.recordOf(expOf(other)), other);
  EXPECT_EQ(cache.find(expOf(org)), nullptr);
}

TEST_F(Graph, SubElementReads) {
  using T = MatrixAST::CArrayAccessBase;
  CExpInfo *org = exp(), *s = exp();
  // At the start org depends on s alone. The stored records are reached through the lattice of s,
  // not through edges made here.
  org->insertDep(s, EDepType::Var);
  std::vector<std::shared_ptr<CExpInfo>> stored;
  for (int i = 0; i < 4; ++i) {
    Nodes.push_back(node());
    stored.push_back(std::make_shared<CExpInfo>());
    Root->insert(nullptr, nullptr, Nodes.back(), stored.back());
  }
  const double inf = std::numeric_limits<double>::infinity();
  SSubElementList list;
  // An infinite index stands for one that is not known, so this entry may concern any element of
  // the field, including element 2.
  SSubElement maybe{stored[0], T::Type_SubscriptAccess, {inf}};
  SSubElement exact{stored[1], T::Type_SubscriptAccess, {2}};
  list.setSubElement("a", maybe);
  list.setSubElement("a", exact);
  list.setSubElementNoAccess("%phi", stored[2]);
  list.setSubElementNoAccess("b", stored[3]);
  s->LatticeSubElement.set(ELatticeStatus::Const, list);
  // The whole-struct phi holds a field c.
  SSubElementList phiList;
  phiList.setSubElementNoAccess("c", stored[1]);
  stored[2]->LatticeSubElement.set(ELatticeStatus::Const, phiList);

  CLatticeAccess::SEntry entry;
  entry.OrgEI = org;
  CLatticeAccess la = CLatticeAccess(org, &entry).getLA(s);
  EXPECT_EQ(la.getSubElement(EMayMust::May, "a", T::Type_SubscriptAccess, {2}).EI, stored[0].get());
  // May accepts the entry with the unknown index. Must finds no certain answer, although an entry
  // for exactly 2 is in the list, because the unknown index may refer to element 2 as well.
  EXPECT_EQ(la.getSubElement(EMayMust::Must, "a", T::Type_SubscriptAccess, {2}).EI, nullptr);
  EXPECT_EQ(la.getSubElement(EMayMust::Must, "b", T::Type_SubscriptAccess, {}).EI, stored[3].get());
  // The list of s has no c, so the read goes on into the %phi record and finds the field in that
  // record's own list.
  EXPECT_EQ(la.getSubElement(EMayMust::Must, "c", T::Type_SubscriptAccess, {}).EI, stored[1].get());
  EXPECT_EQ(la.getSubElement(EMayMust::Must, "d", T::Type_SubscriptAccess, {}).EI, nullptr);
  // The missing field d gave null as well, but from constant lists. InputTop stays false, which
  // keeps a known absence apart from an input that is not computed yet.
  EXPECT_FALSE(entry.InputTop);
  for (int i : {0, 1, 2, 3})
    EXPECT_EQ(org->Dep.at(stored[i].get()), EDepType::Var) << i;
}

TEST_F(Graph, SubElementFromAStructAccess) {
  // s(2, k).f with k not known: kind 1, indices 2 and inf.
  CDataType dbl = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
  auto two = MatrixAST::make_constreal(CPos(), 2.0, dbl);
  auto k = MatrixAST::make_constreal(CPos(), 5.0, dbl);
  auto var = make_node<MatrixAST::CVariable>(CPos(), "s");
  auto base = make_node<MatrixAST::CVariableRef>(CPos(), var, MatrixAST::UseDef_Use);
  auto aa = make_node<MatrixAST::CArrayAccess>(
      CPos(), MatrixAST::CArrayAccessBase::Type_SubscriptAccess, base,
      std::vector<std::shared_ptr<MatrixAST::CExpression>>{two, k});
  auto sa = make_node<MatrixAST::CStructAccess>(CPos(), aa, nullptr, "f");
  // The operands must have records before fill runs, since it takes the index values from their
  // lattices in the container.
  Root->insertExp(nullptr, nullptr, two, false, ENodePriority::Default);
  CExpInfo *kInfo = Root->insertExp(nullptr, nullptr, k, false, ENodePriority::Default);
  // The insertion has already settled k as the constant 5, so the status is overwritten directly.
  // The 5 must not be used as an index afterwards, and fill has to write inf.
  kInfo->LatticeVal.Status = ELatticeStatus::Bottom; // a value known only by its range
  SSubElement e;
  e.fill(*Root, *sa);
  EXPECT_EQ(e.Type, MatrixAST::CArrayAccessBase::Type_SubscriptAccess);
  ASSERT_EQ(e.Index.size(), 2u);
  EXPECT_EQ(e.Index[0], 2);
  EXPECT_TRUE(std::isinf(e.Index[1]));

  // Without an array access the entry stands for the whole field.
  auto whole = make_node<MatrixAST::CStructAccess>(
      CPos(), make_node<MatrixAST::CVariableRef>(CPos(), var, MatrixAST::UseDef_Use), nullptr, "f");
  // The same entry is filled again on purpose: the two indices of the first call must be dropped,
  // not kept or added to.
  e.fill(*Root, *whole);
  EXPECT_TRUE(e.Index.empty());
}
