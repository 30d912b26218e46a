// Whole-program lattice propagation: the pass of the "scc" phase.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "CodeGen/IR/Pass.h"
#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Analysis/PassDebugStream.h"
#include "CodeGen/Propagation/PassSCC_DepAnalysis.h"

struct SOptions;
class CBlockPostDominators;

namespace MatrixAST {
class CCtrlFlowEdge;
class CFuncCallHandle;
class CFuncCallSpecial;
class CFuncCallUser;
class CFunctionHandle;
} // namespace MatrixAST

// Whole-program lattice propagation.
class CPassSCC : public CPass {
public:
  // The propagation's records and lattices under the pass's name.
  using ELatticeType = SCC::ELatticeType;
  using ELatticeStatus = SCC::ELatticeStatus;
  using ENodeStatus = SCC::ENodeStatus;
  using EDepType = SCC::EDepType;
  using ENodePriority = SCC::ENodePriority;
  using EPreExecutionStatus = SCC::EPreExecutionStatus;
  using EMayMust = SCC::EMayMust;
  template <class TYPE, ELatticeType LTYPE, class SELF>
  using CLattice = SCC::CLattice<TYPE, LTYPE, SELF>;
  using CLatticeSize = SCC::CLatticeSize;
  using CLatticeNDim = SCC::CLatticeNDim;
  using CLatticeDT = SCC::CLatticeDT;
  using CLatticeSubElement = SCC::CLatticeSubElement;
  using CLatticeFuncHandle = SCC::CLatticeFuncHandle;
  using CLatticeValRange = SCC::CLatticeValRange;

  // Removes the parameters nothing needs from every function until a whole
  // round removes none.
  static void RemoveParam(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  using CLatticeVal = SCC::CLatticeVal;
  using SSubElement = SCC::SSubElement;
  using SSubElementList = SCC::SSubElementList;
  using SFuncHandleList = SCC::SFuncHandleList;
  using CNodeInfo = SCC::CNodeInfo;
  using CExpInfo = SCC::CExpInfo;
  using CExecInfo = SCC::CExecInfo;
  using CStmtInfo = SCC::CStmtInfo;
  using CExpInfoContainer = SCC::CExpInfoContainer;
  using CExpInfoStatusList = SCC::CExpInfoStatusList;
  using CLatticeAccess = SCC::CLatticeAccess;
  using CVisitor_DependencyAnalysis = SCC::CVisitor_DependencyAnalysis;
  using CNodeInserter = SCC::CNodeInserter;
  using exception_lattice = SCC::exception_lattice;
  using exception_lattice_deleted = SCC::exception_lattice_deleted;

  // Decision values and the call-path cache of one run.
  class CDecisionContainer {
  public:
    struct SDecision {
      // NaN: no value given on the command line.
      double Value;
      std::weak_ptr<CNodeInfo> Reader;
      std::weak_ptr<CNodeInfo> Setter;
      SDecision();
    };
    std::map<int, std::string> CallPathCache;
    std::map<std::string, SDecision> Decisions;

    void initDecision(const SOptions &options);
    std::string getCallPath(std::shared_ptr<MatrixAST::CFunction> function);
    static std::string getCallPath_NoCache(std::shared_ptr<MatrixAST::CFunction> function);
  };

  // Visitors run by `start` and `Apply` (own files each).
  class CVisitor_SCCReport;
  class CVisitor_SCCApply_PreExecute;
  class CVisitor_FuncCallHandle;
  class CVisitor_Decision;
  class CVisitor_ConstSizeInfo;

  // The lattice names by type: "Size", "NDim", "DT", "SE", "FH", "VR", "Val".
  static constexpr const char *const *LatticeTypeStr = SCC::LatticeTypeStr;
  static const char *getDepTypeStr(EDepType t) { return SCC::getDepTypeStr(t); }

  explicit CPassSCC(CCompileContext &ctx);
  ~CPassSCC();

  // The whole pass over the translation unit.
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;
  // After start: whether the tree still holds a setting of a function's
  // files (the SSA removal's walk saw one), which a later walk reads.
  bool keptFileSettings() const { return m_KeptFileSettings; }
  // A fresh worklist, root context and decisions (the first step of `start`).
  void InitRun();
  // Rewrites the program with the settled lattices.
  void Apply(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  // Drops function instances the propagation never reached.
  void RemoveUnusedFunctions(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  // The right operand of a short-circuit operator decided by its left one
  // is not executable.
  void UpdateExecutable();

  // Worklist engine.
  void Run();
  void CalcNode(std::shared_ptr<CNodeInfo> node);
  void InsertNodes(CExpInfoContainer *container, std::shared_ptr<MatrixAST::CNode> node,
                   bool childrenOnly, bool enable);
  void RemoveNodes(CExpInfoContainer *container, MatrixAST::plain_ptr<MatrixAST::CNode> node);
  void DisableNodes(CExpInfoContainer *container, MatrixAST::plain_ptr<MatrixAST::CNode> node);

  // Reachability of blocks and edges; function instances.
  void CalcEdge(CExecInfo &edge);
  void CalcBasicBlock(CExecInfo &block);
  void CalcStmt(CStmtInfo &stmt);
  void EnableBB(CExpInfoContainer *container, MatrixAST::CBasicBlock *bb);
  void InsertFunc(CExpInfoContainer *container, std::shared_ptr<MatrixAST::CFunction> function);
  // Instantiates the template a call refers to for this call; E00076 at the
  // recursion limit.
  std::shared_ptr<MatrixAST::CFunction> LoadFunc(std::shared_ptr<MatrixAST::CFuncCallUser> call);

  // Loop pre-execution.
  void PreExecution_ChangeStatus(CStmtInfo &loop, EPreExecutionStatus status);
  void PreExecution_StartNewIteration(CExpInfoContainer *container,
                                      std::shared_ptr<MatrixAST::CCtrlFlowEdge> edge);
  void PreExecution_CheckStatus(CStmtInfo &loop);
  void PreExecution_BottomVal(CExpInfo &exp);

  // Back-propagation of pi facts.
  void RunBack();
  void CalcBack(CExpInfo &target, CExpInfo &source);
  void CalcBack(MatrixAST::plain_ptr<MatrixAST::CExpression> target, CExpInfo &source);
  // Every path from `from` leaves through `through` (see PassSCC_Back.cpp).
  bool backPathsPass(MatrixAST::CBasicBlock *from, MatrixAST::CBasicBlock *through);
  void runBackFacts();

  // Debug output.
  void OnLatticeChange(int level, CNodeInfo &node, ELatticeType type, const std::string &text,
                       bool higher, bool back);
  void PrintLatticeChange(CNodeInfo &node, ELatticeType type, const std::string &text, bool higher,
                          bool back);
  void ProtocolLatticeChange(CNodeInfo &node, ELatticeType type, const std::string &text,
                             bool higher, bool back);
  void OutputNodeList(std::ostream &os);
  void OutputNodeDot(std::ostream &os);
  void OutputNodeDot(std::ostream &os, std::shared_ptr<CNodeInfo> node);
  void SetBreakpoint(const std::string &text);
  // Inline: asked by every lattice computation, and nearly never set.
  void CheckBreakpoint(ELatticeType type) {
    if (BreakLatticeType == int(type) && BreakStep >= 0 && uint32_t(BreakStep) == m_State.Step)
      breakNow();
  }
  // debug_scc.dot, .bat and .txt into the output directory.
  void WriteDebugFiles();

  // --- result checks (begin) ---
  // When given, the root's records that CheckTop reports go to `rootTop`
  // on the same walk, and CheckTop walks only the iterations' records. With
  // `operators`, the walk also writes each executable expression's lattices
  // into its format (the checks read records, not formats) and collects the
  // operators' records there.
  void CheckBottom(std::vector<std::shared_ptr<CExpInfo>> *rootTop = nullptr,
                   std::vector<std::shared_ptr<CNodeInfo>> *operators = nullptr);
  void CheckTop(const std::vector<std::shared_ptr<CExpInfo>> *rootTop = nullptr);
  class CVisitor_SCCApply;
  // Apply's per-function rewrite with the settled lattices.
  void ApplyFunctions(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  // --- result checks (end) ---

  // --- expression evaluation (begin) ---
  // The inference rules' queries answered from lattices.
  class ICalcFormat_Lattice;
  class ICalcSize_Lattice;
  class ICalcDataType_Lattice;
  class ICalcValRange_Lattice;
  class ICalcVal_Lattice;

  // Recomputes the lattices of one expression and wakes its dependants.
  void CalcExp(CExpInfo &exp);
  // The record's computation would leave it top: it and every record it
  // reads are top, and its rule reads one of them before anything else.
  static bool staysTop(const CExpInfo &record);
  // One lattice with its acceptance rule; true when the stored one changed.
  // `selfReads` gets the node's own lattices the rule read, one bit each.
  // `inputs` keeps the inputs' records over the lattices of one computation.
  bool CalcLattice(CExpInfo &exp, ELatticeType type, uint8_t &selfReads, bool recalc, bool &raised,
                   std::vector<unsigned long> &reasons,
                   SCC::CLatticeAccess::SInputCache *inputs = nullptr);

  // The calculators; the bool is the recalc mode, which they may switch on.
  CLatticeSize CalcLattice_Size(CLatticeAccess &access, bool &recalc,
                                std::vector<CSizeInterval> &limits);
  CLatticeNDim CalcLattice_NDim(CLatticeAccess &access);
  CLatticeDT CalcLattice_DataType(CLatticeAccess &access);
  CLatticeValRange CalcLattice_ValRange(CLatticeAccess &access, bool &recalc);
  CLatticeVal CalcLattice_Val(CLatticeAccess &access, bool &recalc);
  CLatticeSubElement CalcLattice_SubElement(CLatticeAccess &access);
  // Gives an element read from a structure phi a phi of its own: one
  // extracting pi per incoming edge; returns the new phi's definition.
  std::shared_ptr<MatrixAST::CVariableRef>
  SubElement_InsertPhi(CExpInfo &phiInfo, MatrixAST::plain_ptr<MatrixAST::CPiSubElement> pi);
  // The fields of one element s(i) of a struct array s, or none where the
  // element's records are not those of s.
  std::optional<CLatticeSubElement> elementOfStructArray(CLatticeAccess &a,
                                                         const MatrixAST::CArrayAccess &aa);
  CLatticeFuncHandle CalcLattice_FuncHandle(CLatticeAccess &access);
  std::optional<CLatticeVal> CalcLattice_RValue(CLatticeAccess &access, bool &recalc);
  CLatticeVal calcDecision(CLatticeAccess &access, MatrixAST::CFuncCallSpecial &call, bool &recalc);
  CLatticeVal calcSetDecision(CLatticeAccess &access, MatrixAST::CFuncCallSpecial &call);
  // Cases shared by several lattices: outputs of handle calls, indexing of
  // a handle, multiple results.
  template <class L> std::optional<L> CalcLattice_Generic(CLatticeAccess &access);
  // Replaces an index into a handle by a call through it.
  void createFuncCallHandle(CLatticeAccess &access, std::shared_ptr<MatrixAST::CExpression> &exp,
                            std::shared_ptr<MatrixAST::CArrayAccess> access2);
  // One more call for every handle of the callee's set not expanded yet.
  void ExpandFuncCallHandle(CLatticeAccess &access, MatrixAST::CFuncCallHandle &call);
  // The size rule with size formulas folded.
  void CalcSize(MatrixAST::CNode *node, ICalcSize_Lattice &calc);
  // --- expression evaluation (end) ---

  CCompileContext &getContext() const { return m_Context; }
  CExpInfoContainer *getRootContainer() const { return m_Root.get(); }
  SCC::SPropagationState &getState() { return m_State; }
  CDecisionContainer &getDecisions() { return *m_Decisions; }
  int getDebugLevel() const { return m_State.DebugLevel; }
  uint32_t getStep() const { return m_State.Step; }

  // Nested propagation traces.
  CPassDebugStream DebugStream;

  // Break hook: lattice type (7: none) and step.
  int BreakLatticeType = 7;
  int BreakStep = 0;
  // Next free higher id handed out by expression evaluation.
  int NextHigherId = 1;
  // Per call on a recursion chain, how often it was loaded again.
  std::map<int, int> RecursionCount;

private:
  // The break hook's stop.
  void breakNow();
  // How often a record may change before its propagation counts as one that
  // never settles.
  int changeLimit(const CNodeInfo &node);
  // Ends the run with an error at the statement the record is stuck in.
  [[noreturn]] void failInfiniteLoop(CNodeInfo &node);
  void expandHandle(CExpInfoContainer *container, MatrixAST::CFuncCallHandle &call,
                    std::shared_ptr<MatrixAST::CFunction> holder,
                    std::shared_ptr<MatrixAST::CFunctionHandle> handle, bool used);
  // The outputs of a handle call join those of its call `index`.
  void linkHandleCall(CExpInfoContainer *container, MatrixAST::CFuncCallHandle &call, size_t index);

  CCompileContext &m_Context;
  // The postdominators of each function while RunBack runs (the graph does
  // not change there); outside it, the paths are walked.
  bool m_BackPathsCached = false;
  // Set while the top records are computed once more at the end: a rule's
  // own diagnostic, held back while the propagation ran, is then raised.
  bool m_RaiseRuleErrors = false;
  // Whether some loop was run ahead with success: only such a loop makes
  // the walk before the write-back change the tree.
  bool m_RanAhead = false;
  bool m_KeptFileSettings = true;
  std::map<const MatrixAST::CFunction *, std::shared_ptr<CBlockPostDominators>> m_PostDominators;
  // Step counter, debug level, the worklist; the records point here.
  SCC::SPropagationState m_State;
  std::shared_ptr<CExpInfoContainer> m_Root;
  std::shared_ptr<CDecisionContainer> m_Decisions;
  // changeLimit's answers by (container id, record id): asked on every
  // computation of a record past the common bound.
  std::map<uint64_t, int> m_ChangeLimits;
  // Reads of a missing input in the right operand of "&&" or "||": an
  // error only where that operand runs.
  std::vector<std::pair<std::shared_ptr<MatrixAST::CNode>, MatrixAST::CPos>> m_MissingParamUses;
};

std::ostream &operator<<(std::ostream &os, CPassSCC::EPreExecutionStatus s);
CPassSCC::ELatticeType &operator++(CPassSCC::ELatticeType &t);
