// Propagation records: one per expression, block, edge and statement that
// takes part in the propagation, their dependency edges, the containers that
// hold them (the whole program, and one per pre-executed loop iteration),
// and the checked access to the lattices of a node's inputs.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "CodeGen/Propagation/PassSCC_DepList.h"
#include "CodeGen/Propagation/PassSCC_Lattice.h"
#include "CodeGen/Propagation/PassSCC_ReadyQueue.h"
#include "CodeGen/Propagation/PassSCC_RecordTable.h"

class CReport;

namespace MatrixAST {
class CBasicBlock;
class CCondStatement;
class CFunction;
class CPhiExpression;
class CPiLoopEnd;
class CPiSubElement;
class CCloneMap;
} // namespace MatrixAST

namespace SCC {

class CNodeInfo;
class CExpInfoContainer;

// One byte each: they sit beside the record's other small fields.
enum class ENodeStatus : int8_t {
  NotExecutable = 0,
  Ready = 1,
  Finish = 2,
  FinishLocked = 3,
  Deleted = 4,
  NotInserted = 5,
};
enum class ENodePriority : int8_t { CtrlFlowEdge = 0, Default = 1, BasicBlock = 2 };
enum class EPreExecutionStatus : int32_t { Unused = 0, Top = 1, Failed = 2, Success = 3 };

const char *getDepTypeStr(EDepType t);

// Records ordered by (container id, node id), so that runs agree.
struct compare_nodeinfo_t {
  bool operator()(const CNodeInfo *a, const CNodeInfo *b) const;
};

// The worklist: the ready records, smallest (priority, container id, node id)
// first. Of the other statuses only the number of records is kept: nothing
// takes their records in order, and nearly every record ends in one of them.
class CExpInfoStatusList {
public:
  // (priority, container id, node id) in one number, in the same order.
  using key_t = uint64_t;
  static key_t key(const CNodeInfo &record);

  void insert(CNodeInfo *record);
  void erase(CNodeInfo *record);
  // As erase under status `from`, then insert under the record's own.
  void move(CNodeInfo *record, ENodeStatus from);
  // Files the record again after its priority changed from `from`.
  void refile(CNodeInfo *record, ENodePriority from);
  // The next ready record, or null.
  CNodeInfo *first(ENodeStatus s) const;
  size_t size(ENodeStatus s) const;

private:
  CReadyQueue Ready;
  std::array<size_t, 6> Counts{};

  void place(CNodeInfo *record);
  [[noreturn]] static void failKey(const CNodeInfo &record);
};

// What the records read of the running propagation.
struct SPropagationState {
  int DebugLevel = 0;
  // Incremented for every node computation; 0 before the first.
  uint32_t Step = 0;
  CExpInfoStatusList StatusList;
  // Traces go here when set.
  std::ostream *Debug = nullptr;
  // Source excerpts in the node listing, when set.
  const CReport *Report = nullptr;
  // The marks around the node's own text in that excerpt; the graph writer
  // swaps them for ones no source line holds.
  const char *MarkBegin = ">>>>";
  const char *MarkEnd = "<<<<";
};

// The class of a record, kept in it: records are told apart on every
// lattice read, where a dynamic_cast would search the class tree.
enum class ERecordKind : int8_t { Node = 0, Exp = 1, Exec = 2, Stmt = 3 };

class CNodeInfo : public std::enable_shared_from_this<CNodeInfo> {
public:
  static constexpr ERecordKind KindOf = ERecordKind::Node;
  // The fields a walk over all records reads first (the node, the id, the
  // status and kind) share the record's first cache line with its use
  // counts: the walks after the propagation read little else of most
  // records, and the records outgrow the cache on large units.
  std::shared_ptr<MatrixAST::CNode> Node;
  int Id = -1;
  ENodeStatus Status = ENodeStatus::NotInserted;
  ENodePriority Priority = ENodePriority::Default;
  ERecordKind Kind = ERecordKind::Node;
  // The status under which the worklist counts the record (not for Ready,
  // whose list holds the record itself); -1 when it counts it nowhere.
  int8_t CountedAs = -1;
  CExpInfoContainer *Container = nullptr;
  int DelId = -1;
  int ChangeCount = 0;
  std::shared_ptr<MatrixAST::CFunction> Function;
  MatrixAST::CBasicBlock *BB = nullptr;
  CDepList Dep;
  CDepList RevDep;
  std::array<uint32_t, LatticeTypeCount> LastChange{};
  // Beside the lattice stamps, in what would be padding: records are many.
  int LastCheck = 0;

  // What few records hold: the higher ids delivered and not yet used, their
  // sources, the reasons given for new ones, the debug protocol. Kept apart
  // and made on first write, so that a record stays small.
  struct SRare {
    std::set<int> HigherIds;
    // Sorted, each pair once. A vector: an id that goes round a loop
    // reaches nearly every record of it, and ids come mostly in rising order.
    std::vector<std::pair<int, CNodeInfo *>> HigherIdSources;
    std::set<std::pair<ELatticeType, uint64_t>> HigherIdReasons;
    std::string Protocol;
  };
  SRare &rare();
  const std::set<int> &higherIds() const;
  // Inline: asked on every computation, and nearly always false.
  bool hasHigherIds() const { return m_Rare && !m_Rare->HigherIds.empty(); }
  const std::vector<std::pair<int, CNodeInfo *>> &higherIdSources() const;
  const std::set<std::pair<ELatticeType, uint64_t>> &higherIdReasons() const;
  const std::string &protocol() const;
  std::string &protocol() { return rare().Protocol; }

  CNodeInfo() = default;
  CNodeInfo(const CNodeInfo &o);
  // Not virtual: records are made by allocate_shared, whose handles destroy the
  // class they made, and Kind tells the classes apart. A table pointer
  // would cost every record 8 bytes, and the records outgrow the cache.
  ~CNodeInfo() = default;
  // As the record's own class formats and writes itself.
  std::string formatLattice(ELatticeType t) const;
  void output(std::ostream &os) const;

  void setStatus(ENodeStatus s);
  void setPriority(ENodePriority p);
  void insertDep(CNodeInfo *to, EDepType kind);
  void removeDep(CNodeInfo *to);
  void ActivateDepNodes(const std::set<int> *higherIds);
  bool addHigherIdReason(ELatticeType t, unsigned long reason);

  static const char *getStatusStr(ENodeStatus s);
  std::string formatNodeId() const;
  std::string formatExpPath() const;
  void output1(std::ostream &os) const;
  void output2(std::ostream &os) const;

  SPropagationState *state() const;
  int containerId() const;

protected:
  explicit CNodeInfo(ERecordKind kind) : Kind(kind) {}

private:
  std::unique_ptr<SRare> m_Rare;

  // setStatus after its trace.
  void changeStatus(SPropagationState *st, ENodeStatus s);
};

class CExpInfo : public CNodeInfo {
public:
  static constexpr ERecordKind KindOf = ERecordKind::Exp;
  // The 4-byte aligned members first, packed behind the flag: records are
  // many.
  bool InFormat = false;
  CLatticeNDim LatticeNDim{ELatticeStatus::Top, -1};
  CLatticeDT LatticeDT;
  CLatticeVal LatticeVal;
  CLatticeSize LatticeSize;
  CLatticeValRange LatticeValRange;
  CLatticeSubElement LatticeSubElement;
  CLatticeFuncHandle LatticeFuncHandle;

  CExpInfo() : CNodeInfo(ERecordKind::Exp) {}
  CExpInfo(const CExpInfo &o) = default;

  ELatticeStatus getLatticeStatus(ELatticeType t) const;
  std::string formatLattice(ELatticeType t) const;
  void output(std::ostream &os) const;

  bool requireFullSize() const;
  bool allowBottom() const;
  bool allowUndef(bool defAllowed) const;
  void applyLattices(MatrixAST::CExpression &exp) const;
  std::string formatLastChangeBreakpoint() const;

private:
  [[noreturn]] void failLatticeType() const;
};

class CExecInfo : public CNodeInfo {
public:
  static constexpr ERecordKind KindOf = ERecordKind::Exec;
  CLatticeVal Exec;
  bool Enabled = false;

  CExecInfo() : CNodeInfo(ERecordKind::Exec) {}
  bool canExecute() const;
  std::string formatLattice(ELatticeType t) const;
};

class CStmtInfo : public CNodeInfo {
public:
  static constexpr ERecordKind KindOf = ERecordKind::Stmt;
  CStmtInfo() : CNodeInfo(ERecordKind::Stmt) {}
  struct SPreExecution {
    struct SIterationInfo {
      std::weak_ptr<CExpInfoContainer> Container;
      int64_t Pending = 0;
    };
    bool Unroll = false;
    EPreExecutionStatus Status = EPreExecutionStatus::Unused;
    std::map<size_t, SIterationInfo> Iteration;
    int64_t Limit = 100;
    MatrixAST::CCondStatement *CondFirst = nullptr;
    MatrixAST::CCondStatement *Cond = nullptr;
  };
  // Made for the loops run ahead only: nearly every statement is none, and
  // reads the default (not run ahead).
  const SPreExecution &preExecution() const;
  SPreExecution &editPreExecution();

  SPreExecution::SIterationInfo &getPreExecution(size_t i);

private:
  std::unique_ptr<SPreExecution> m_PreExecution;
};

// The record as a T, or null, as dynamic_cast<T *> answers for the record
// classes above.
template <class T> T *record_cast(CNodeInfo *r) {
  return r && r->Kind == T::KindOf ? static_cast<T *>(r) : nullptr;
}
template <class T> const T *record_cast(const CNodeInfo *r) {
  return record_cast<T>(const_cast<CNodeInfo *>(r));
}
// The same for a handle, as dynamic_pointer_cast answers.
template <class T> std::shared_ptr<T> record_pointer_cast(std::shared_ptr<CNodeInfo> r) {
  if (!record_cast<T>(r.get()))
    return nullptr;
  return std::static_pointer_cast<T>(std::move(r));
}

class CExpInfoContainer : public std::enable_shared_from_this<CExpInfoContainer> {
public:
  struct SSubInfo {
    std::shared_ptr<MatrixAST::CNode> LoopStmt;
    int Iteration = 0;
  };
  struct compare_bb_t {
    bool operator()(const MatrixAST::CBasicBlock *a, const MatrixAST::CBasicBlock *b) const;
  };

  static int s_NextContainerId;

  SPropagationState *Pass = nullptr;
  CExpInfoContainer *Parent = nullptr;
  int Id = 0;
  std::shared_ptr<MatrixAST::CNode> LoopStmt;
  int Iteration = 0;
  std::vector<std::shared_ptr<CExpInfoContainer>> SubContainers;
  CRecordTable NodeInfo;
  std::vector<std::shared_ptr<CNodeInfo>> Removed;
  // The nodes with records of one block, in id order, each id once. Nodes
  // come mostly in id order and leave seldom: a sorted vector, 8 bytes a
  // node where a tree spends 48.
  class CBlockNodes {
  public:
    using const_iterator = std::vector<MatrixAST::CNode *>::const_iterator;
    // False when a node of the same id is held.
    bool insert(MatrixAST::CNode *node);
    size_t erase(const MatrixAST::CNode *node);
    size_t count(const MatrixAST::CNode *node) const;
    size_t size() const { return Nodes.size(); }
    bool empty() const { return Nodes.empty(); }
    const_iterator begin() const { return Nodes.begin(); }
    const_iterator end() const { return Nodes.end(); }

  private:
    std::vector<MatrixAST::CNode *> Nodes;
  };
  std::map<MatrixAST::CBasicBlock *, CBlockNodes, compare_bb_t> BBNodes;
  // The ids, in increasing order, of the records filed for a node of a kind
  // that a walk after the propagation looks for (a back-propagation flag, a
  // short-circuit operator): those walks go over these records, not over
  // every record and its node. More ids than that: the walks test the
  // record filed under each id again.
  const std::vector<int> &sparseKindIds() const { return SparseKindIds; }

  explicit CExpInfoContainer(SPropagationState *pass, CExpInfoContainer *parent = nullptr);

  std::shared_ptr<CNodeInfo> getNodeInfo(const MatrixAST::CNode *node) const;
  template <class T> std::shared_ptr<T> getNodeInfo(const MatrixAST::CNode *node) const;
  CExpInfo *getExpInfo(const MatrixAST::CNode *node) const;
  // Null where the node has no record (an operand folded to a constant).
  CExpInfo *findExpInfo(const MatrixAST::CNode *node) const;
  // The record of any kind, without a counted reference; fails as
  // getNodeInfo does when the node has none.
  CNodeInfo *lookupChecked(const MatrixAST::CNode *node) const;
  CExecInfo *getExecInfo(const MatrixAST::CNode *node) const;
  CStmtInfo *getStmtInfo(const MatrixAST::CNode *node) const;
  bool hasNodeInfo(const MatrixAST::CNode *node) const;
  bool hasFunc(const MatrixAST::CFunction &function) const;
  std::optional<EDepType> hasDep(const MatrixAST::CNode *from, const MatrixAST::CNode *to,
                                 const CExpInfoContainer *containerOfTo) const;
  // hasDep for records at hand.
  static std::optional<EDepType> hasDep(const CNodeInfo &from, const CNodeInfo &to);
  std::vector<CExpInfoContainer *> getSubContainerRecursive() const;
  CStmtInfo *getSubInfoStmtInfo() const;
  std::shared_ptr<CNodeInfo> getNodeInfo_PrevIteration(const MatrixAST::CNode *node) const;
  std::string formatIterationPath() const;

  void insert(const std::shared_ptr<MatrixAST::CFunction> &function, MatrixAST::CBasicBlock *bb,
              const std::shared_ptr<MatrixAST::CNode> &node, std::shared_ptr<CNodeInfo> record);
  // `exp` holds an expression.
  CExpInfo *insertExp(const std::shared_ptr<MatrixAST::CFunction> &function,
                      MatrixAST::CBasicBlock *bb, const std::shared_ptr<MatrixAST::CNode> &exp,
                      bool inFormat, ENodePriority priority);
  CExecInfo *insertExec(const std::shared_ptr<MatrixAST::CFunction> &function,
                        MatrixAST::CBasicBlock *bb, const std::shared_ptr<MatrixAST::CNode> &node,
                        ENodePriority priority);
  CStmtInfo *insertStmt(const std::shared_ptr<MatrixAST::CFunction> &function,
                        MatrixAST::CBasicBlock *bb, const std::shared_ptr<MatrixAST::CNode> &node);
  void insertDep(const MatrixAST::CNode *from, const MatrixAST::CNode *to, EDepType kind,
                 const CExpInfoContainer *containerOfTo);
  // insertDep for records at hand: the insertion walk has most of them
  // without a search of the table.
  void insertDep(CNodeInfo &from, CNodeInfo &to, EDepType kind);

  void enableNodes(MatrixAST::CBasicBlock *bb);
  void remove(const MatrixAST::CNode *node);
  void moveContentTo(CExpInfoContainer &other);
  void applyCloneMap(const MatrixAST::CCloneMap &map);

  CStmtInfo::SPreExecution::SIterationInfo &insertPreExecution_Step1(const SSubInfo &sub);
  void insertPreExecution_Step2(CStmtInfo::SPreExecution::SIterationInfo &info);

  std::vector<std::shared_ptr<CExpInfo>>
  getPhiExpUse(std::shared_ptr<MatrixAST::CPhiExpression> phi, bool noExecCheck);
  CExpInfo *getPiLoopEndExpInfo(std::shared_ptr<MatrixAST::CPiLoopEnd> pi);

private:
  CNodeInfo *lookup(const MatrixAST::CNode *node) const;
  [[noreturn]] static void failMissing(const MatrixAST::CNode *node);

  // The block list insert filed into last, and its block's id: the nodes of
  // a block come one after another, and the map is keyed by id. Entries of
  // the map stay where they are and none is erased.
  CBlockNodes *LastBlockNodes = nullptr;
  int LastBlockId = -1;
  std::vector<int> SparseKindIds;

  // Notes the record's id in SparseKindIds when its node is of such a kind.
  void noteSparseKind(const CNodeInfo &record);
};

template <class T>
std::shared_ptr<T> CExpInfoContainer::getNodeInfo(const MatrixAST::CNode *node) const {
  return record_pointer_cast<T>(getNodeInfo(node));
}

// Inline: the dependency lists and the worklist order records by these on
// every search.
inline int CNodeInfo::containerId() const { return Container ? Container->Id : -1; }

// Inline: every status change asks them.
inline SPropagationState *CNodeInfo::state() const { return Container ? Container->Pass : nullptr; }

inline CExpInfoStatusList::key_t CExpInfoStatusList::key(const CNodeInfo &r) {
  const int container = r.containerId();
  if (container < 0 || r.Id < 0)
    failKey(r);
  return key_t(r.Priority) << 62 | key_t(uint32_t(container)) << 31 | key_t(uint32_t(r.Id));
}

// Inline: the lattice reads of every rule go through these, about a
// million times at 8,000 lines.
inline ELatticeStatus CExpInfo::getLatticeStatus(ELatticeType t) const {
  switch (t) {
  case ELatticeType::Size:
    return LatticeSize.Status;
  case ELatticeType::NDim:
    return LatticeNDim.Status;
  case ELatticeType::DT:
    return LatticeDT.Status;
  case ELatticeType::SE:
    return LatticeSubElement.Status;
  case ELatticeType::FH:
    return LatticeFuncHandle.Status;
  case ELatticeType::VR:
    return LatticeValRange.Status;
  case ELatticeType::Val:
    return LatticeVal.Status;
  }
  failLatticeType();
}

inline CNodeInfo *CExpInfoContainer::lookup(const MatrixAST::CNode *node) const {
  const int id = node->Id;
  for (const CExpInfoContainer *c = this; c; c = c->Parent)
    if (CNodeInfo *r = c->NodeInfo.find(id))
      return r;
  return nullptr;
}

inline CNodeInfo *CExpInfoContainer::lookupChecked(const MatrixAST::CNode *node) const {
  CNodeInfo *r = lookup(node);
  if (!r)
    failMissing(node);
  return r;
}

inline CExpInfo *CExpInfoContainer::getExpInfo(const MatrixAST::CNode *node) const {
  return record_cast<CExpInfo>(lookupChecked(node));
}

inline CExpInfo *CExpInfoContainer::findExpInfo(const MatrixAST::CNode *node) const {
  return record_cast<CExpInfo>(lookup(node));
}

inline bool compare_nodeinfo_t::operator()(const CNodeInfo *a, const CNodeInfo *b) const {
  const int ca = a->containerId(), cb = b->containerId();
  if (ca != cb)
    return ca < cb;
  return a->Id < b->Id;
}

// The constant number of dimensions of a size; -1 when not known.
int getConstNDim2(const MatrixAST::CSize &size);

enum class EMayMust : int32_t { May = 0, Must = 1 };

// Read access to the lattices of one input of the node being computed.
class CLatticeAccess {
public:
  // The records of the computed node's inputs found so far in one
  // computation of all its lattices: each lattice's rule reads the same few
  // operands again. Only records found from the computed node itself and
  // checked as its inputs are kept; a computation that drops records
  // (replacing its node) ends the computation, and inputs are never
  // unlinked during one.
  struct SInputCache {
    static constexpr unsigned Size = 4;
    MatrixAST::CExpression *Exp[Size] = {};
    CExpInfo *Record[Size] = {};
    unsigned Next = 0;

    CExpInfo *find(const MatrixAST::CExpression *exp) const {
      for (unsigned i = 0; i < Size; ++i)
        if (Exp[i] == exp)
          return Record[i];
      return nullptr;
    }
    void add(MatrixAST::CExpression *exp, CExpInfo *record) {
      Exp[Next] = exp;
      Record[Next] = record;
      Next = (Next + 1) % Size;
    }
  };

  struct SEntry {
    CExpInfo *OrgEI = nullptr;
    // Null where the computation keeps none.
    SInputCache *Inputs = nullptr;
    // Bit t: lattice t of the computed node itself was read. A mask, so
    // that the computation finds the lattices to redo without a loop.
    uint8_t SelfRead = 0;
    bool InputTop = false;
    bool RecalcBottom = false;
  };

  CExpInfo *EI = nullptr;
  // Not owned: the entry lives as long as the lattice computation that made
  // it, and so does every access made from it. A plain pointer: accesses
  // are copied on every read of an input.
  SEntry *Entry = nullptr;

  CLatticeAccess() = default;
  CLatticeAccess(CExpInfo *ei, SEntry *entry) : EI(ei), Entry(entry) {}

  CLatticeAccess getLA(CExpInfo *ei) const;
  CLatticeAccess getLA(MatrixAST::CExpression *exp) const;
  // The record getLA(exp) reads, checked as it checks it, without an access
  // (and its entry's handle) made for it: null for a null exp.
  CExpInfo *recordOf(MatrixAST::CExpression *exp) const;
  std::vector<CLatticeAccess> getPhiExpUse(std::shared_ptr<MatrixAST::CPhiExpression> phi) const;
  CLatticeAccess getPiLoopEndExpInfo(std::shared_ptr<MatrixAST::CPiLoopEnd> pi) const;
  CLatticeAccess getSubElementNoPhi(EMayMust mode, const std::string &name,
                                    MatrixAST::CArrayAccessBase::EType type,
                                    const std::vector<double> &indices) const;
  CLatticeAccess getSubElement(EMayMust mode, const std::string &name,
                               MatrixAST::CArrayAccessBase::EType type,
                               const std::vector<double> &indices) const;
  CLatticeAccess getSubElement(EMayMust mode, std::shared_ptr<MatrixAST::CPiSubElement> pi) const;

private:
  void checkDep(CExpInfo *r) const;
  [[noreturn]] static void failDep(CExpInfo *r);
};

inline void CLatticeAccess::checkDep(CExpInfo *r) const {
  if (r && r != EI && !Entry->OrgEI->Dep.count(r))
    failDep(r);
}

inline CLatticeAccess CLatticeAccess::getLA(CExpInfo *ei) const {
  checkDep(ei);
  return CLatticeAccess(ei, Entry);
}

inline CExpInfo *CLatticeAccess::recordOf(MatrixAST::CExpression *exp) const {
  if (!exp)
    return nullptr;
  // Only the computed node's own access answers from the cache: another
  // record's container and check may differ.
  SInputCache *cache = EI == Entry->OrgEI ? Entry->Inputs : nullptr;
  if (cache)
    if (CExpInfo *r = cache->find(exp))
      return r;
  // A null handle still reads from the computed node's container.
  CExpInfoContainer *c = EI ? EI->Container : Entry->OrgEI->Container;
  CExpInfo *r = c->getExpInfo(exp);
  checkDep(r);
  if (cache && r)
    cache->add(exp, r);
  return r;
}

inline CLatticeAccess CLatticeAccess::getLA(MatrixAST::CExpression *exp) const {
  return CLatticeAccess(recordOf(exp), Entry);
}

} // namespace SCC
