/*
 * Streams a module's control-flow graph as one JSON object that maps each function name to an
 * array of blocks. Initialization opens the object and prints the module once to record every
 * instruction's text; each function is then written as the pass manager reaches it, and
 * finalization closes the object. Block counts come from the entry count and branch weights,
 * worked out on demand and kept for the current function. The recorded texts are keyed by
 * instruction address, so the module must not change during the run.
 */
#include "tools/zqv-prof/ProfileJsonPass.h"

#include "tools/zqv-prof/JsonString.h"
#include "tools/zqv-prof/LLVMCompat.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/Analysis/BlockFrequencyInfo.h"
#include "llvm/Analysis/LoopInfo.h"
#include "llvm/IR/AssemblyAnnotationWriter.h"
#include "llvm/IR/CFG.h"
#include "llvm/IR/DebugInfoMetadata.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"
#include "llvm/Pass.h"
#include "llvm/Support/FormattedStream.h"
#include "llvm/Support/raw_ostream.h"

#include <string>
#include <utility>
#include <vector>

using namespace llvm;
using zqvprof::kUnknownCount;

namespace {

// Printing one instruction on its own builds a slot tracker and a type table
// of the whole module each time, which makes large modules quadratic. The
// module is printed once instead, and this writer notes where each
// instruction's text starts and ends in that listing (the text between is
// exactly what printing the instruction alone writes).
class CInstructionTextRecorder : public AssemblyAnnotationWriter {
public:
  DenseMap<const Instruction *, std::pair<size_t, size_t>> Spans;

  void emitInstructionAnnot(const Instruction *inst, formatted_raw_ostream &os) override {
    Pending = inst;
    PendingStart = size_t(os.tell());
  }

  // The printer calls this once an instruction's text is out, which fixes the end of the span.
  // Calls for other values are ignored, and clearing Pending keeps a finished span from being
  // overwritten.
  void printInfoComment(const Value &value, formatted_raw_ostream &os) override {
    if (&value != Pending)
      return;
    Spans[Pending] = {PendingStart, size_t(os.tell())};
    Pending = nullptr;
  }

private:
  const Instruction *Pending = nullptr;
  size_t PendingStart = 0;
};

class ProfileJsonPass : public FunctionPass {
public:
  // LLVM identifies a pass by the address of this variable; its value does not matter.
  static char ID;

  explicit ProfileJsonPass(raw_ostream &os) : FunctionPass(ID), OS(os) {}

  void print(raw_ostream &, const Module *) const override {}

  bool doInitialization(Module &module) override {
    OS << "{\n";
    FirstFunction = true;
    recordInstructionTexts(module);
    return false;
  }

  bool doFinalization(Module &) override {
    OS << "\n}\n";
    return false;
  }

  // runOnFunction may fetch only analyses that are required here. All are preserved because the
  // pass just reads the IR.
  void getAnalysisUsage(AnalysisUsage &usage) const override {
    usage.addRequired<LoopInfoWrapperPass>();
    usage.addRequired<BlockFrequencyInfoWrapperPass>();
    usage.setPreservesAll();
  }

  bool runOnFunction(Function &function) override;

private:
  // How an edge's count is found without looking further back.
  enum EEdgeKind { EDGE_KNOWN, EDGE_FROM_PREDECESSOR };

  void recordInstructionTexts(const Module &module);
  void printBlock(const BasicBlock &block);
  void printBlockId(const BasicBlock *block);
  void printInstruction(const Instruction &inst);
  void printType(Type *type);
  uint64_t getBlockCount(const BasicBlock *block);
  EEdgeKind getEdgeCount(const BasicBlock *pred, const BasicBlock *block, uint64_t &count) const;

  LoopInfo *LI = nullptr;
  BlockFrequencyInfo *BFI = nullptr;
  raw_ostream &OS;
  DenseMap<const BasicBlock *, unsigned> BlockNumbers;
  // Decides whether a comma goes before the next function. With no defined function the document
  // is still valid: an empty object.
  bool FirstFunction = true;

  // Per function: the entry count and the block counts found so far.
  uint64_t EntryCount = kUnknownCount;
  DenseMap<const BasicBlock *, uint64_t> BlockCounts;

  std::string Listing;
  DenseMap<const Instruction *, std::pair<size_t, size_t>> TextSpans;
  DenseMap<Type *, std::string> TypeTexts;
};

char ProfileJsonPass::ID = 0;

// Listing is empty at this point, so stream positions serve directly as indexes into it. It has to
// stay unchanged for as long as TextSpans is in use.
void ProfileJsonPass::recordInstructionTexts(const Module &module) {
  CInstructionTextRecorder recorder;
  raw_string_ostream listing(Listing);
  module.print(listing, &recorder);
  listing.flush();
  TextSpans = std::move(recorder.Spans);
}

bool ProfileJsonPass::runOnFunction(Function &function) {
  LI = &getAnalysis<LoopInfoWrapperPass>().getLoopInfo();
  BFI = &getAnalysis<BlockFrequencyInfoWrapperPass>().getBFI();
  EntryCount = zqvprof::functionEntryCount(function);
  BlockCounts.clear();

  if (FirstFunction)
    FirstFunction = false;
  else
    OS << ",\n";
  OS << "  ";
  writeJsonString(OS, function.getName());
  OS << ": [\n";
  for (auto it = function.begin(), end = function.end(); it != end;) {
    const BasicBlock &block = *it;
    OS << "    {\n";
    printBlock(block);
    bool firstInst = true;
    for (const Instruction &inst : block) {
      // Skipped instructions leave firstInst alone, so a block that starts with phis gets no
      // leading comma.
      if (isa<PHINode>(inst) || zqvprof::isVariableLocationCall(inst))
        continue;
      if (!firstInst)
        OS << ",\n";
      firstInst = false;
      printInstruction(inst);
    }
    // Closes the "Inst" array and the block object that printBlock left open.
    OS << "\n      ]\n    }";
    // The iterator moves on here so that the comma is written only if another block follows.
    if (++it != end)
      OS << ",";
    OS << "\n";
  }
  OS << "  ]";
  return false;
}

void ProfileJsonPass::printBlock(const BasicBlock &block) {
  OS << "      \"Id\": ";
  printBlockId(&block);
  OS << ",\n      \"Pred\": [";
  const char *sep = "";
  // There is one entry per edge, so a block that branches here twice is listed twice.
  for (const BasicBlock *pred : predecessors(&block)) {
    OS << sep;
    sep = ", ";
    printBlockId(pred);
  }
  OS << "],\n      \"Succ\": [";
  sep = "";
  if (const Instruction *term = block.getTerminator()) {
    for (const BasicBlock *succ : successors(term)) {
      OS << sep;
      sep = ", ";
      printBlockId(succ);
    }
  }
  OS << "],\n      \"LoopDepth\": " << LI->getLoopDepth(&block) << ",\n";
  // The signed cast prints the unknown count as -1.
  OS << "      \"Freq\": " << int64_t(getBlockCount(&block)) << ",\n";
  OS << "      \"Inst\": [\n";
}

void ProfileJsonPass::printBlockId(const BasicBlock *block) {
  if (block->hasName()) {
    writeJsonString(OS, block->getName());
    return;
  }
  // Numbers run across the whole module, in the order blocks are first written.
  auto inserted = BlockNumbers.try_emplace(block, unsigned(BlockNumbers.size() + 1));
  OS << "\"#" << inserted.first->second << '"';
}

void ProfileJsonPass::printType(Type *type) {
  // LLVM keeps one Type object per distinct type in a context, so the pointer is a sufficient key
  // and each type is printed once.
  auto found = TypeTexts.find(type);
  if (found == TypeTexts.end()) {
    std::string text;
    raw_string_ostream textOS(text);
    type->print(textOS);
    textOS.flush();
    found = TypeTexts.try_emplace(type, std::move(text)).first;
  }
  writeJsonString(OS, found->second);
}

void ProfileJsonPass::printInstruction(const Instruction &inst) {
  OS << "        { \"Opcode\": ";
  writeJsonString(OS, inst.getOpcodeName());
  OS << ",\t\"Type\": ";
  printType(inst.getType());
  OS << ",\t\"Operands\": [";
  const char *sep = "";
  // The callee is an operand of a call as well, so its type comes last in the list.
  for (const Use &op : inst.operands()) {
    OS << sep;
    sep = ", ";
    printType(op->getType());
  }
  OS << "], ";
  if (const auto *call = dyn_cast<CallInst>(&inst)) {
    // An indirect call has no known callee and gets no "FnName".
    if (const Function *callee = call->getCalledFunction()) {
      OS << "\"FnName\": ";
      writeJsonString(OS, callee->getName());
      OS << ",\t";
    }
  }
  // Without a debug location "File", "Line" and "Col" are left out; with one, a missing scope
  // gives an empty file name.
  if (const DebugLoc &loc = inst.getDebugLoc()) {
    StringRef file;
    if (const auto *scope = dyn_cast_or_null<DIScope>(loc.getScope()))
      file = scope->getFilename();
    OS << "\"File\": ";
    writeJsonString(OS, file);
    OS << ",\t\"Line\": " << loc.getLine() << ",\t\"Col\": " << loc.getCol() << ",\t";
  }
  OS << "\"Text\": \"";
  auto span = TextSpans.find(&inst);
  // Printing alone is the slow path, used only for an instruction with no recorded span.
  if (span != TextSpans.end()) {
    writeJsonEscaped(OS, StringRef(Listing).slice(span->second.first, span->second.second));
  } else {
    std::string text;
    raw_string_ostream textOS(text);
    inst.print(textOS);
    writeJsonEscaped(OS, textOS.str());
  }
  OS << "\"}";
}

ProfileJsonPass::EEdgeKind ProfileJsonPass::getEdgeCount(const BasicBlock *pred,
                                                         const BasicBlock *block,
                                                         uint64_t &count) const {
  // EDGE_KNOWN means that the search is over, not that a number was found: the count stays unknown
  // for a switch, an invoke or a conditional branch without weights.
  count = kUnknownCount;
  const auto *branch = dyn_cast_or_null<BranchInst>(pred->getTerminator());
  if (!branch)
    return EDGE_KNOWN;
  if (branch->isConditional()) {
    uint64_t first = 0, second = 0;
    // With weights 4 and 6, the edge to the first successor counts 4 and the edge to the second 6.
    if (!branch->extractProfMetadata(first, second))
      return EDGE_KNOWN;
    if (branch->getSuccessor(0) == block)
      count = first;
    else if (branch->getSuccessor(1) == block)
      count = second;
    return EDGE_KNOWN;
  }
  // An unconditional branch: its weights if it has any, else everything
  // that ran the predecessor.
  const MDNode *prof = branch->getMetadata(LLVMContext::MD_prof);
  // More than one operand is required: the name and at least one weight.
  const auto *name = prof && prof->getNumOperands() > 1
                         ? dyn_cast_or_null<MDString>(prof->getOperand(0).get())
                         : nullptr;
  if (name && name->getString() == "branch_weights") {
    uint64_t total = 0;
    for (unsigned i = 1, n = prof->getNumOperands(); i < n; ++i) {
      const auto *weight = mdconst::dyn_extract_or_null<ConstantInt>(prof->getOperand(i));
      if (!weight)
        return EDGE_KNOWN;
      total += weight->getValue().getLimitedValue();
    }
    count = total;
    return EDGE_KNOWN;
  }
  return EDGE_FROM_PREDECESSOR;
}

// Counts flow back through unconditional branches without weights. The walk
// keeps its own stack (chains of such blocks can be very long), remembers
// every result, and gives unknown to a block whose count would depend on
// itself: an endless loop of such branches has no count to find.
uint64_t ProfileJsonPass::getBlockCount(const BasicBlock *block) {
  // The map holds finished results, unknown ones included, so no block is worked out twice.
  auto known = BlockCounts.find(block);
  if (known != BlockCounts.end())
    return known->second;
  if (block->isEntryBlock())
    return BlockCounts[block] = EntryCount;

  // One block being summed: the predecessors still to visit and the total so far. A block that is
  // not the entry and has no predecessors ends with 0, not unknown.
  struct SFrame {
    const BasicBlock *Block;
    const_pred_iterator Next, End;
    uint64_t Sum;
  };
  std::vector<SFrame> stack;
  DenseSet<const BasicBlock *> inProgress;
  auto enter = [&](const BasicBlock *b) {
    inProgress.insert(b);
    stack.push_back({b, pred_begin(b), pred_end(b), 0});
  };
  enter(block);
  while (!stack.empty()) {
    SFrame &top = stack.back();
    const BasicBlock *descend = nullptr;
    while (top.Next != top.End) {
      const BasicBlock *pred = *top.Next;
      uint64_t edge;
      // If b3 is asked for first in a chain entry, b1, b2, b3 with entry count 7, then b3, b2 and
      // b1 are stacked. b1 takes 7 from the entry, and each popped block passes it on to the one
      // below.
      if (getEdgeCount(pred, top.Block, edge) == EDGE_FROM_PREDECESSOR) {
        auto predCount = BlockCounts.find(pred);
        if (predCount != BlockCounts.end())
          edge = predCount->second;
        else if (pred->isEntryBlock())
          edge = BlockCounts[pred] = EntryCount;
        else if (inProgress.count(pred))
          edge = kUnknownCount;
        else {
          descend = pred;
          break;
        }
      }
      // Reached only when the edge has its answer. After a descent Next still points at the same
      // predecessor, whose count is then found in BlockCounts.
      ++top.Next;
      // One unknown edge makes the whole sum unknown. Adding it would wrap instead: 5 plus all
      // bits set gives 4.
      if (edge == kUnknownCount) {
        top.Sum = kUnknownCount;
        top.Next = top.End;
        break;
      }
      top.Sum += edge;
    }
    if (descend) {
      enter(descend); // `top` is not used again: the push may move it
      continue;
    }
    // The result must be stored before the frame goes, because the frame below looks it up next.
    BlockCounts[top.Block] = top.Sum;
    inProgress.erase(top.Block);
    stack.pop_back();
  }
  return BlockCounts[block];
}

} // namespace

// The caller owns the new pass until it is added to a pass manager, which then deletes it.
FunctionPass *createProfileJsonPass(raw_ostream &os) { return new ProfileJsonPass(os); }
