#include "CodeGen/Propagation/PassSCC_RecordTable.h"

#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/Propagation/PassSCC_NodeInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace SCC;

namespace {

std::shared_ptr<CNodeInfo> record(int id) {
  auto r = std::make_shared<CNodeInfo>();
  r->Id = id;
  return r;
}

std::vector<int> ids(const CRecordTable &t) {
  std::vector<int> out;
  for (auto &r : t)
    out.push_back(r->Id);
  return out;
}

} // namespace

// Both layouts answer alike: the whole program's (by index) and that of an
// iteration (by map), whatever order the ids come in and however far apart.
TEST(RecordTable, BothLayoutsKeepIdOrderAndTheFirstRecordOfAnId) {
  const std::vector<int> inserted = {7, 0, 5000, 3, 1023, 1024, 2'000'000, 4};
  for (bool dense : {true, false}) {
    SCOPED_TRACE(dense ? "dense" : "map");
    CRecordTable t(dense);
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t.begin(), t.end());
    std::vector<std::shared_ptr<CNodeInfo>> held;
    for (int id : inserted) {
      held.push_back(record(id));
      EXPECT_TRUE(t.insert(id, held.back()));
    }
    EXPECT_EQ(ids(t), (std::vector<int>{0, 3, 4, 7, 1023, 1024, 5000, 2'000'000}));
    EXPECT_EQ(t.size(), inserted.size());
    EXPECT_EQ(t.find(5000), held[2].get());
    EXPECT_EQ(t.find(5001), nullptr);
    EXPECT_EQ(t.find(-1), nullptr);
    EXPECT_EQ(t.find(3'000'000), nullptr);

    // insert keeps what is there, assign replaces it.
    auto other = record(7);
    EXPECT_FALSE(t.insert(7, other));
    EXPECT_EQ(t.find(7), held[0].get());
    t.assign(7, other);
    EXPECT_EQ(t.find(7), other.get());
    EXPECT_EQ(t.size(), inserted.size());
    ASSERT_NE(t.findShared(7), nullptr);
    EXPECT_EQ(*t.findShared(7), other);

    EXPECT_EQ(t.erase(0), 1u);
    EXPECT_EQ(t.erase(0), 0u);
    EXPECT_EQ(t.erase(2'000'000), 1u);
    EXPECT_EQ(t.erase(-5), 0u);
    EXPECT_EQ(ids(t), (std::vector<int>{3, 4, 7, 1023, 1024, 5000}));
    EXPECT_EQ(t.count(0), 0u);
    EXPECT_EQ(t.count(3), 1u);
    t.clear();
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(ids(t), std::vector<int>{});
  }
}

// Pages emptied by erase stay: the walk passes them, and it finds records
// on the first and the last slot of a page.
TEST(RecordTable, WalkPassesEmptiedPagesAndFindsPageEdges) {
  CRecordTable t(true);
  std::vector<std::shared_ptr<CNodeInfo>> held;
  for (int id : {5, 1500, 2047, 2048, 3071, 4096, 9000}) {
    held.push_back(record(id));
    t.insert(id, held.back());
  }
  t.erase(5);
  t.erase(1500);
  t.erase(9000);
  EXPECT_EQ(ids(t), (std::vector<int>{2047, 2048, 3071, 4096}));
  t.erase(2047);
  t.erase(2048);
  t.erase(3071);
  EXPECT_EQ(ids(t), std::vector<int>{4096});
  t.erase(4096);
  EXPECT_EQ(t.begin(), t.end());
}

namespace {
// Notes the order in which records go.
struct CTracedRecord : CNodeInfo {
  std::vector<int> *Freed = nullptr;
  ~CTracedRecord() { Freed->push_back(Id); }
};
} // namespace

// Thousands of records, places freed and taken again, ids filed out of
// order: every id still finds its own record, the walk stays in id order,
// and clear frees the records in id order, not in the order they came.
TEST(RecordTable, ReusedPlacesKeepEachIdsRecordAndClearFreesInIdOrder) {
  CRecordTable t(true);
  std::vector<int> freed;
  std::map<int, CNodeInfo *> expect;
  auto add = [&](int id) {
    auto r = std::make_shared<CTracedRecord>();
    r->Id = id;
    r->Freed = &freed;
    expect[id] = r.get();
    EXPECT_TRUE(t.insert(id, std::move(r)));
  };
  for (int i = 2999; i >= 0; --i)
    add(i * 7);
  for (int i = 0; i < 3000; i += 3) {
    EXPECT_EQ(t.erase(i * 7), 1u);
    expect.erase(i * 7);
  }
  EXPECT_EQ(freed.size(), 1000u);
  for (int i = 0; i < 1500; ++i)
    add(i * 7 + 3);
  // Assigning over a record frees it; assigning nothing empties the slot.
  add(100'000);
  t.assign(100'000, nullptr);
  expect.erase(100'000);
  EXPECT_EQ(t.find(100'000), nullptr);
  EXPECT_EQ(t.size(), expect.size());
  std::vector<int> want;
  for (auto &[id, r] : expect) {
    EXPECT_EQ(t.find(id), r) << id;
    want.push_back(id);
  }
  EXPECT_EQ(ids(t), want);
  freed.clear();
  t.clear();
  EXPECT_EQ(freed, want);
  EXPECT_TRUE(t.empty());
}

namespace {
struct Worklist : ::testing::Test {
  SPropagationState State;
  std::shared_ptr<CExpInfoContainer> Root = std::make_shared<CExpInfoContainer>(&State);
  std::vector<std::shared_ptr<MatrixAST::CNode>> Nodes;

  CExecInfo *exec(ENodePriority p) {
    Nodes.push_back(MatrixAST::make_node<MatrixAST::CBasicBlock>(MatrixAST::CPos()));
    return Root->insertExec(nullptr, nullptr, Nodes.back(), p);
  }
};
} // namespace

// Only ready records are kept in order; the others are counted, and a
// record changing priority or status keeps both right.
TEST_F(Worklist, PriorityChangesRefileReadyRecordsAndKeepCounts) {
  CExecInfo *a = exec(ENodePriority::BasicBlock), *b = exec(ENodePriority::BasicBlock);
  CExecInfo *c = exec(ENodePriority::Default);
  EXPECT_EQ(State.StatusList.size(ENodeStatus::NotExecutable), 3u);
  a->setStatus(ENodeStatus::Ready);
  b->setStatus(ENodeStatus::Ready);
  EXPECT_EQ(State.StatusList.first(ENodeStatus::Ready), a);
  b->setPriority(ENodePriority::CtrlFlowEdge);
  EXPECT_EQ(State.StatusList.first(ENodeStatus::Ready), b);
  EXPECT_EQ(State.StatusList.size(ENodeStatus::Ready), 2u);
  // Not ready: the count stays, and it comes back under its new priority.
  c->setPriority(ENodePriority::BasicBlock);
  EXPECT_EQ(State.StatusList.size(ENodeStatus::NotExecutable), 1u);
  c->setStatus(ENodeStatus::Ready);
  b->setStatus(ENodeStatus::Finish);
  EXPECT_EQ(State.StatusList.first(ENodeStatus::Ready), a);
  a->setStatus(ENodeStatus::Finish);
  EXPECT_EQ(State.StatusList.first(ENodeStatus::Ready), c);
  EXPECT_EQ(State.StatusList.size(ENodeStatus::Finish), 2u);
  EXPECT_EQ(State.StatusList.size(ENodeStatus::NotExecutable), 0u);
  // A removed record leaves the count of its status.
  Root->remove(a->Node.get());
  EXPECT_EQ(State.StatusList.size(ENodeStatus::Finish), 1u);
  Root->remove(c->Node.get());
  EXPECT_EQ(State.StatusList.first(ENodeStatus::Ready), nullptr);
}

// The class kept in a record names the class made, copies included; the
// record's own class formats it, asked through the base.
TEST(RecordTable, RecordCastNamesTheClassMade) {
  CExpInfo original;
  original.LastCheck = 3;
  original.LatticeNDim.set(ELatticeStatus::Const, 2);
  std::vector<std::pair<std::shared_ptr<CNodeInfo>, ERecordKind>> records = {
      {std::make_shared<CNodeInfo>(), ERecordKind::Node},
      {std::make_shared<CExpInfo>(), ERecordKind::Exp},
      {std::make_shared<CExecInfo>(), ERecordKind::Exec},
      {std::make_shared<CStmtInfo>(), ERecordKind::Stmt},
      {std::make_shared<CExpInfo>(original), ERecordKind::Exp}};
  for (auto &[r, kind] : records) {
    CNodeInfo *p = r.get();
    EXPECT_EQ(record_cast<CExpInfo>(p) != nullptr, kind == ERecordKind::Exp);
    EXPECT_EQ(record_cast<CExecInfo>(p) != nullptr, kind == ERecordKind::Exec);
    EXPECT_EQ(record_cast<CStmtInfo>(p) != nullptr, kind == ERecordKind::Stmt);
    EXPECT_EQ(record_pointer_cast<CExpInfo>(r).get(), record_cast<CExpInfo>(p));
  }
  auto *copy = record_cast<CExpInfo>(records.back().first.get());
  EXPECT_EQ(copy->LastCheck, 3);
  EXPECT_EQ(records.back().first->formatLattice(ELatticeType::NDim),
            copy->formatLattice(ELatticeType::NDim));
  EXPECT_EQ(records[2].first->formatLattice(ELatticeType::Val),
            record_cast<CExecInfo>(records[2].first.get())->formatLattice(ELatticeType::Val));
  EXPECT_EQ(record_cast<CExpInfo>(static_cast<CNodeInfo *>(nullptr)), nullptr);
}
