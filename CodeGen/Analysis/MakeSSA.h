// On-the-fly SSA construction over the basic blocks and the control-flow
// graph of one function: local value numbering per chain of blocks,
// recursive lookup through predecessors, incomplete phis in chains not yet
// sealed, and recursive removal of trivial phis. No new variables are made:
// a value is a defining reference of the variable itself.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <map>
#include <memory_resource>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_SSA.h"

namespace MatrixAST {
class CClearStatement;
class CFunction;
class CStructAccess;
} // namespace MatrixAST

class CMakeSSA {
public:
  enum EMatch : int32_t { Match_Yes = 0, Match_No = 1, Match_Maybe = 2 };

  using accessvector_t = std::vector<std::shared_ptr<MatrixAST::CStructAccess>>;

  struct compare_var_by_id_less {
    bool operator()(const std::shared_ptr<MatrixAST::CVariable> &a,
                    const std::shared_ptr<MatrixAST::CVariable> &b) const {
      return a->Id < b->Id;
    }
  };

  // Definitions of one variable visible in a chain, newest at the back. A
  // lone one stays in place: most variables have one in most chains.
  class SVarSet {
  public:
    using entry_t = std::pair<MatrixAST::CVariableRef *, accessvector_t>;
    using reverse_iterator = std::reverse_iterator<entry_t *>;

    entry_t *begin() { return Count <= 1 ? &One : More.data(); }
    entry_t *end() { return begin() + Count; }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    // Drops the entries that address the same element, then appends.
    void setEnd(MatrixAST::CVariableRef *def, const accessvector_t &access);

  private:
    entry_t One;
    // Every entry, once there are two or more.
    std::vector<entry_t> More;
    size_t Count = 0;
  };

  // A run [Begin, End) of one of the function walk's lists.
  struct SRange {
    uint32_t Begin = 0;
    uint32_t End = 0;
  };

  struct SBasicBlockInfo;
  // The edges live in the blocks' lists, unchanged while the SSA is built.
  using edgelist_t = std::pmr::vector<std::pair<SBasicBlockInfo *, MatrixAST::CCtrlFlowEdge *>>;
  // Looked up, never walked in order: hashed by the variable's address. The
  // function's scopes keep the variables.
  using varmap_t = std::pmr::unordered_map<const MatrixAST::CVariable *, SVarSet>;

  // One block, or one chain of blocks joined by single edges. Its records
  // come from the builder's arena, given back at once with it.
  struct SBasicBlockInfo {
    explicit SBasicBlockInfo(std::pmr::memory_resource *arena)
        : blks(arena), BlkStmts(arena), NextCache(arena), PrevCache(arena), CurrentDefs(arena),
          EndDefs(arena), SubElementCache(arena), IncompletePhis(arena) {}

    CMakeSSA *owner = nullptr;
    std::pmr::vector<MatrixAST::CBasicBlock *> blks;
    // Beside blks, each block's statements in ScanStmts; empty when the
    // blocks are walked instead.
    std::pmr::vector<SRange> BlkStmts;
    edgelist_t NextCache;
    edgelist_t PrevCache;
    bool NextCached = false;
    bool PrevCached = false;
    bool Sealed = false;
    bool Filled = false;
    // Waiting in the repair's work list.
    bool Queued = false;
    // While a read walks back through this block's only predecessor: the
    // count of phis made when it began, plus one.
    uint64_t ReadingAt = 0;
    // Position in the walk, and the latest position of a chain reaching
    // this one (itself included).
    int Order = -1;
    int ReachMax = -1;
    varmap_t CurrentDefs;
    varmap_t EndDefs;
    std::pmr::map<std::pair<MatrixAST::CVariableRef *, MatrixAST::CVariable *>,
                  std::shared_ptr<MatrixAST::CVariableRef>>
        SubElementCache;
    std::pmr::vector<std::tuple<std::shared_ptr<MatrixAST::CVariable>,
                                std::shared_ptr<MatrixAST::CPhiStatement>, accessvector_t>>
        IncompletePhis;

    const edgelist_t &getCFGPrev();
    const edgelist_t &getCFGNext();
  };

  // Declared first: the records it holds go before it.
  std::pmr::monotonic_buffer_resource Arena;
  // By address: the walks through the predecessors ask for every block's
  // info; the one walk whose order counts (mergeBBInfo) sorts by id. The
  // pool holds the infos, those of chains merged into others included; they
  // lie in the arena.
  std::pmr::unordered_map<MatrixAST::CBasicBlock *, SBasicBlockInfo *> bbInfo{&Arena};
  std::vector<SBasicBlockInfo *> InfoPool;
  std::unordered_map<MatrixAST::CVariableRef *,
                     std::vector<std::pair<const MatrixAST::CVariable *, SBasicBlockInfo *>>>
      DefSites;
  std::unordered_set<MatrixAST::CStatement *> CreatedPhis;
  // Phis whose operands are being read: trivial-phi removal of their users
  // waits until they are complete.
  std::unordered_set<MatrixAST::CStatement *> InProgress;
  // The values of phis removed while a removal of trivial phis runs, each
  // with its replacement: a later removal in the same run may drop the phi
  // of the replacement a caller holds. The values stay alive until the
  // outermost removal returns, so that no new node takes their address.
  std::unordered_map<const MatrixAST::CVariableRef *, MatrixAST::CVariableRef *> Replaced;
  std::vector<std::shared_ptr<MatrixAST::CNode>> ReplacedKeep;
  int32_t RemovalDepth = 0;
  // From the function's one walk: each term statement's references in
  // ScanRefs, in walking order.
  std::vector<SRange> ScanStmts;
  std::vector<MatrixAST::CVariableRef *> ScanRefs;
  // One reference of the statement being processed.
  struct SRef {
    MatrixAST::CVariableRef *Ref;
    std::shared_ptr<MatrixAST::CVariable> Var;
    accessvector_t Access;
  };
  std::vector<SRef> RefScratch;
  uint64_t NumIncompletePhis = 0;
  uint64_t NumPhis = 0;
  // Extractions recorded in any chain's cache.
  uint64_t NumCachedElements = 0;
  // Set when the function has one chain without predecessors and it reaches
  // every chain: a variable none of whose definitions reach a chain then has
  // the entry's undefined value there, without walking the chains between.
  SBasicBlockInfo *Entry = nullptr;
  std::unordered_map<const MatrixAST::CVariable *, int> FirstDefOrder;
  // The ids a join's phi and each of its operands take, for a variable of
  // no fixed format; 0 until one was made.
  int32_t JoinPhiIds = 0;
  int32_t JoinOpIds = 0;
  // Set by processFunction: the function holds a loop statement.
  bool HasLoop = false;
  MatrixAST::CVariable *RestrictVar = nullptr;
  // With RestrictVar: the blocks holding one of its uses or definitions (and
  // the blocks around those), the only ones whose statements a repair reads.
  std::unordered_set<const MatrixAST::CBasicBlock *> RestrictBlocks;
  std::shared_ptr<MatrixAST::CFunction> Function;
  std::ostream &Debug;

  explicit CMakeSSA(std::ostream &debug) : Debug(debug) {}
  CMakeSSA(const CMakeSSA &) = delete;
  CMakeSSA &operator=(const CMakeSSA &) = delete;
  ~CMakeSSA();

  void processFunction(std::shared_ptr<MatrixAST::CFunction> fn);
  void handleClear(std::shared_ptr<MatrixAST::CNode> node);
  void handleClear(const std::vector<std::shared_ptr<MatrixAST::CClearStatement>> &clears);
  SBasicBlockInfo &loadBBInfo(MatrixAST::plain_ptr<MatrixAST::CBasicBlock> bb);
  SBasicBlockInfo &getBBInfo(MatrixAST::CBasicBlock *bb);
  void mergeBBInfo();
  void orderChains(const std::vector<SBasicBlockInfo *> &chains);
  bool reachedByNoDef(const MatrixAST::CVariable *var, const SBasicBlockInfo &info) const;
  bool mergeBBInfoIfPossible(SBasicBlockInfo &info);
  void processBlock(SBasicBlockInfo &info);
  void processStmt(SBasicBlockInfo &info, std::shared_ptr<MatrixAST::CStatement> stmt);
  // The references of one statement, in walking order.
  void processRefs(SBasicBlockInfo &info, MatrixAST::CVariableRef *const *begin,
                   MatrixAST::CVariableRef *const *end);

  MatrixAST::CVariableRef *readVariable(const MatrixAST::CPos &pos,
                                        const std::shared_ptr<MatrixAST::CVariable> &var,
                                        const accessvector_t &access, SBasicBlockInfo &info);
  // A read that may address several recorded partial definitions: a pi-phi
  // merging them.
  MatrixAST::CVariableRef *readPartial(const MatrixAST::CPos &pos,
                                       const std::shared_ptr<MatrixAST::CVariable> &var,
                                       const accessvector_t &access, SVarSet &entries,
                                       SBasicBlockInfo &info);
  // A field of a structure defined as a whole in the chain, or null.
  MatrixAST::CVariableRef *readFromParent(const MatrixAST::CPos &pos,
                                          const std::shared_ptr<MatrixAST::CVariable> &var,
                                          const accessvector_t &access, SBasicBlockInfo &info);
  MatrixAST::CVariableRef *
  makeSubElementAccess(const MatrixAST::CPos &pos, const std::shared_ptr<MatrixAST::CVariable> &var,
                       MatrixAST::plain_ptr<MatrixAST::CVariableRef> parentDef,
                       const accessvector_t &access, SBasicBlockInfo &info);
  void insertPiStatement(std::shared_ptr<MatrixAST::CPiStatement> stmt,
                         std::shared_ptr<MatrixAST::CAssignExpression> assign,
                         MatrixAST::CVariableRef *after);
  MatrixAST::CVariableRef *readVariableRecursive(const MatrixAST::CPos &pos,
                                                 const std::shared_ptr<MatrixAST::CVariable> &var,
                                                 const accessvector_t &access,
                                                 SBasicBlockInfo &info);
  // Whether no path from the join leads back to one of its predecessors.
  bool joinOutsideCycles(SBasicBlockInfo &info);
  // A whole variable at such a join: its phi, or the one value all its
  // predecessors have.
  MatrixAST::CVariableRef *readJoin(const MatrixAST::CPos &pos,
                                    const std::shared_ptr<MatrixAST::CVariable> &var,
                                    SBasicBlockInfo &info);
  void writeVariable(const std::shared_ptr<MatrixAST::CVariable> &var, const accessvector_t &access,
                     SBasicBlockInfo &info, MatrixAST::CVariableRef *def);
  void writeVariable_removeSubElement(const std::shared_ptr<MatrixAST::CVariable> &var,
                                      SBasicBlockInfo &info);
  std::shared_ptr<MatrixAST::CPhiStatement> addPhi(const MatrixAST::CPos &pos,
                                                   const std::shared_ptr<MatrixAST::CVariable> &var,
                                                   SBasicBlockInfo &info);
  MatrixAST::CVariableRef *addPhiOperands(const MatrixAST::CPos &pos,
                                          const std::shared_ptr<MatrixAST::CVariable> &var,
                                          const accessvector_t &access,
                                          std::shared_ptr<MatrixAST::CPhiStatement> phi,
                                          SBasicBlockInfo &info);
  MatrixAST::CVariableRef *tryRemoveTrivialPhi(MatrixAST::CPhiStatement *phi);

  void sealBlock(SBasicBlockInfo &info);
  void sealBlockCheck(SBasicBlockInfo &info);
  void filledBlock(SBasicBlockInfo &info);

  // Repair after `def` stopped being a definition.
  void Maintain_RemoveDef(std::shared_ptr<MatrixAST::CVariableRef> def);
  // Back to the state of a new builder, the blocks' infos and their edge
  // lists kept: a repair after another in the same function walks the same
  // graph, which repairs leave as it is.
  void resetRepair();

  static EMatch matchStructAccess(const std::shared_ptr<MatrixAST::CStructAccess> &sa1,
                                  const std::shared_ptr<MatrixAST::CStructAccess> &sa2);
  static EMatch matchAccess(const accessvector_t &access1, const accessvector_t &access2);
};

namespace SSA {
// Links the former uses of `def` to the definitions that reach them once
// `def` no longer defines its variable.
void MaintainSSA_RemoveDef(std::shared_ptr<MatrixAST::CVariableRef> def);

// The same repairs one after another, while no block or edge changes
// between them: the repairs in one function share the tables of its blocks
// instead of building them anew each.
class CRemoveDefs {
public:
  void remove(std::shared_ptr<MatrixAST::CVariableRef> def);

private:
  std::unique_ptr<CMakeSSA> m_Builder;
};
} // namespace SSA
