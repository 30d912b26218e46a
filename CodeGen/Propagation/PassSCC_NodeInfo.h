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

#include "CodeGen/Propagation/PassSCC_Lattice.h"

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

enum class ENodeStatus : int32_t {
  NotExecutable = 0,
  Ready = 1,
  Finish = 2,
  FinishLocked = 3,
  Deleted = 4,
  NotInserted = 5,
};
enum class EDepType : int32_t { Child = 0, Format = 1, Var = 2, Func = 3, CtrlFlow = 4 };
enum class ENodePriority : int32_t { CtrlFlowEdge = 0, Default = 1, BasicBlock = 2 };
enum class EPreExecutionStatus : int32_t { Unused = 0, Top = 1, Failed = 2, Success = 3 };

const char *getDepTypeStr(EDepType t);

// Records ordered by (container id, node id), so that runs agree.
struct compare_nodeinfo_t {
  bool operator()(const CNodeInfo *a, const CNodeInfo *b) const;
};
using dep_map_t = std::map<CNodeInfo *, EDepType, compare_nodeinfo_t>;

// The records of each status, smallest (priority, container id, node id) first.
class CExpInfoStatusList {
public:
  using key_t = std::tuple<int, int, int>;
  std::array<std::map<key_t, CNodeInfo *>, 6> Lists;

  void insert(CNodeInfo *record);
  void erase(CNodeInfo *record);
  // As erase under status `from`, then insert under the record's own.
  void move(CNodeInfo *record, ENodeStatus from);
  // The next record of that status, or null.
  CNodeInfo *first(ENodeStatus s) const;
  size_t size(ENodeStatus s) const { return Lists[size_t(s)].size(); }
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

class CNodeInfo : public std::enable_shared_from_this<CNodeInfo> {
public:
  CExpInfoContainer *Container = nullptr;
  int Id = -1;
  int DelId = -1;
  int ChangeCount = 0;
  int LastCheck = 0;
  std::shared_ptr<MatrixAST::CNode> Node;
  std::shared_ptr<MatrixAST::CFunction> Function;
  MatrixAST::CBasicBlock *BB = nullptr;
  dep_map_t Dep;
  dep_map_t RevDep;
  ENodeStatus Status = ENodeStatus::NotInserted;
  ENodePriority Priority = ENodePriority::Default;
  std::set<std::pair<int, CNodeInfo *>> HigherIdSources;
  std::set<int> HigherIds;
  std::set<std::pair<ELatticeType, uint64_t>> HigherIdReasons;
  std::array<uint32_t, LatticeTypeCount> LastChange{};
  std::string Protocol;

  CNodeInfo() = default;
  CNodeInfo(const CNodeInfo &o);
  virtual ~CNodeInfo() = default;
  virtual std::string formatLattice(ELatticeType t) const;
  virtual void output(std::ostream &os) const;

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
};

class CExpInfo : public CNodeInfo {
public:
  bool InFormat = false;
  CLatticeVal LatticeVal;
  CLatticeSize LatticeSize;
  CLatticeNDim LatticeNDim{ELatticeStatus::Top, -1};
  CLatticeDT LatticeDT;
  CLatticeValRange LatticeValRange;
  CLatticeSubElement LatticeSubElement;
  CLatticeFuncHandle LatticeFuncHandle;

  CExpInfo() = default;
  CExpInfo(const CExpInfo &o) = default;

  ELatticeStatus getLatticeStatus(ELatticeType t) const;
  std::string formatLattice(ELatticeType t) const override;
  void output(std::ostream &os) const override;

  bool requireFullSize() const;
  bool allowBottom() const;
  bool allowUndef(bool defAllowed) const;
  void applyLattices(std::shared_ptr<MatrixAST::CExpression> exp) const;
  std::string formatLastChangeBreakpoint() const;
};

class CExecInfo : public CNodeInfo {
public:
  CLatticeVal Exec;
  bool Enabled = false;

  bool canExecute() const;
  std::string formatLattice(ELatticeType t) const override;
};

class CStmtInfo : public CNodeInfo {
public:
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
  SPreExecution PreExecution;

  SPreExecution::SIterationInfo &getPreExecution(size_t i);
};

class CExpInfoContainer : public std::enable_shared_from_this<CExpInfoContainer> {
public:
  struct SSubInfo {
    std::shared_ptr<MatrixAST::CNode> LoopStmt;
    int Iteration = 0;
  };
  struct compare_bb_t {
    bool operator()(const MatrixAST::CBasicBlock *a, const MatrixAST::CBasicBlock *b) const;
  };
  struct compare_node_t {
    bool operator()(const MatrixAST::CNode *a, const MatrixAST::CNode *b) const {
      return a->Id < b->Id;
    }
  };

  static int s_NextContainerId;

  SPropagationState *Pass = nullptr;
  CExpInfoContainer *Parent = nullptr;
  int Id = 0;
  std::shared_ptr<MatrixAST::CNode> LoopStmt;
  int Iteration = 0;
  std::vector<std::shared_ptr<CExpInfoContainer>> SubContainers;
  std::map<int, std::shared_ptr<CNodeInfo>> NodeInfo;
  std::vector<std::shared_ptr<CNodeInfo>> Removed;
  std::map<MatrixAST::CBasicBlock *, std::set<MatrixAST::CNode *, compare_node_t>, compare_bb_t>
      BBNodes;

  explicit CExpInfoContainer(SPropagationState *pass, CExpInfoContainer *parent = nullptr);

  std::shared_ptr<CNodeInfo> getNodeInfo(const MatrixAST::CNode *node) const;
  template <class T> std::shared_ptr<T> getNodeInfo(const MatrixAST::CNode *node) const {
    return std::dynamic_pointer_cast<T>(getNodeInfo(node));
  }
  CExpInfo *getExpInfo(const MatrixAST::CNode *node) const;
  // Null where the node has no record (an operand folded to a constant).
  CExpInfo *findExpInfo(const MatrixAST::CNode *node) const;
  CExecInfo *getExecInfo(const MatrixAST::CNode *node) const;
  CStmtInfo *getStmtInfo(const MatrixAST::CNode *node) const;
  bool hasNodeInfo(const MatrixAST::CNode *node) const;
  bool hasFunc(const MatrixAST::CFunction &function) const;
  std::optional<EDepType> hasDep(const MatrixAST::CNode *from, const MatrixAST::CNode *to,
                                 const CExpInfoContainer *containerOfTo) const;
  std::vector<CExpInfoContainer *> getSubContainerRecursive() const;
  CStmtInfo *getSubInfoStmtInfo() const;
  std::shared_ptr<CNodeInfo> getNodeInfo_PrevIteration(const MatrixAST::CNode *node) const;
  std::string formatIterationPath() const;

  void insert(std::shared_ptr<MatrixAST::CFunction> function, MatrixAST::CBasicBlock *bb,
              std::shared_ptr<MatrixAST::CNode> node, std::shared_ptr<CNodeInfo> record);
  CExpInfo *insertExp(std::shared_ptr<MatrixAST::CFunction> function, MatrixAST::CBasicBlock *bb,
                      std::shared_ptr<MatrixAST::CExpression> exp, bool inFormat,
                      ENodePriority priority);
  CExecInfo *insertExec(std::shared_ptr<MatrixAST::CFunction> function, MatrixAST::CBasicBlock *bb,
                        std::shared_ptr<MatrixAST::CNode> node, ENodePriority priority);
  CStmtInfo *insertStmt(std::shared_ptr<MatrixAST::CFunction> function, MatrixAST::CBasicBlock *bb,
                        std::shared_ptr<MatrixAST::CNode> node);
  void insertDep(const MatrixAST::CNode *from, const MatrixAST::CNode *to, EDepType kind,
                 const CExpInfoContainer *containerOfTo);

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
  // lookup that fails as getNodeInfo does when the node has no record.
  CNodeInfo *lookupChecked(const MatrixAST::CNode *node) const;
};

// The constant number of dimensions of a size; -1 when not known.
int getConstNDim2(const MatrixAST::CSize &size);

enum class EMayMust : int32_t { May = 0, Must = 1 };

// Read access to the lattices of one input of the node being computed.
class CLatticeAccess {
public:
  struct SEntry {
    CExpInfo *OrgEI = nullptr;
    bool *SelfRead = nullptr;
    bool InputTop = false;
    bool RecalcBottom = false;
  };

  CExpInfo *EI = nullptr;
  std::shared_ptr<SEntry> Entry;

  CLatticeAccess() = default;
  CLatticeAccess(CExpInfo *ei, std::shared_ptr<SEntry> entry) : EI(ei), Entry(std::move(entry)) {}

  CLatticeAccess getLA(CExpInfo *ei) const;
  CLatticeAccess getLA(MatrixAST::CExpression *exp) const;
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
};

} // namespace SCC
