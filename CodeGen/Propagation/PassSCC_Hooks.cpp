// Loop pre-execution: running a marked loop iteration by iteration, each in
// a context of its own. The debug writers of the propagation follow.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <boost/lexical_cast.hpp>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Propagation/PassSCC.h"
#include "qblib2/Misc/DumpDOT.h"
#include "qblib2/Misc/IndentFilter.h"
#include "qblib2/Types/QBAnyVar.h"
#include "qblib2/Types/Charset.h"

// Setting the status a loop already has does nothing, so its dependents are not activated again
// without need.
void CPassSCC::PreExecution_ChangeStatus(CStmtInfo &loop, EPreExecutionStatus status) {
  if (loop.preExecution().Status == status)
    return;
  loop.editPreExecution().Status = status;
  // Stays true once one loop has succeeded, whatever happens to the others.
  m_RanAhead = m_RanAhead || status == EPreExecutionStatus::Success;
  // The loop-end values and the loop's own readers now take another source.
  loop.ActivateDepNodes(nullptr);
  if (getDebugLevel() >= 2)
    DebugStream << "#" << getStep() << " PreExecution " << status << " " << loop.formatExpPath()
                << "\n";
}

// Called when the back edge of the iteration held by context can execute. The new iteration
// becomes a sibling of context under the same parent, not a child of it, so contexts do not nest
// deeper with each round.
void CPassSCC::PreExecution_StartNewIteration(CExpInfoContainer *context,
                                              std::shared_ptr<MatrixAST::CCtrlFlowEdge> edge) {
  CStmtInfo *loop = context->getSubInfoStmtInfo();
  QTV_ASSERT_NODE(loop, context->LoopStmt.get());
  // A loop already decided, as Success or Failed, gets no further iterations.
  if (loop->preExecution().Status != EPreExecutionStatus::Top)
    return;
  CExpInfoContainer *parent = context->Parent;
  // Iterations are numbered from 0, so the limit admits limit + 1 of them.
  const int64_t next = int64_t(context->Iteration) + 1;
  // With a limit of 2, iteration 1 may still start iteration 2, but iteration 2 would need number
  // 3 and the loop is given up.
  if (next > loop->preExecution().Limit) {
    QTVError::Error.Raise(
        loop->Node->Pos, ErrorInfo_PreExecutionLimit,
        QTVError::SAttr().add("limit", std::to_string(uint64_t(loop->preExecution().Limit))),
        false);
    PreExecution_ChangeStatus(*loop, EPreExecutionStatus::Failed);
    return;
  }
  // Step1 yields the container to fill; Step2 follows only when the records and the link to the
  // previous iteration are in place.
  auto &info = parent->insertPreExecution_Step1({context->LoopStmt, int(next)});
  CExpInfoContainer *sub = info.Container.lock().get();
  CNodeInserter inserter(sub, loop->Function);
  if (auto w = MatrixAST::dyn_pointer_cast<MatrixAST::CWhileStatement>(context->LoopStmt)) {
    // The statement itself keeps its one record, in the parent.
    inserter.InsertNodes(w, true, loop->BB);
  } else if (auto f = MatrixAST::dyn_pointer_cast<MatrixAST::CForStatement>(context->LoopStmt)) {
    // Only these three parts are repeated in each iteration; the range expression is not among
    // them. Either condition or assignment may be null.
    for (MatrixAST::CStatement *part : {f->Cond.get(), f->Assign.get(), f->Body.get()})
      if (part)
        inserter.InsertNodes(part->shared_from_this(), false, loop->BB);
  } else {
    QTV_ASSERT_NODE(false, context->LoopStmt.get());
  }
  inserter.Finish();
  auto to = edge->To.lock();
  QTV_ASSERT_NODE(to, edge.get());
  // The target block in the new context depends on the edge in the old one. CalcBasicBlock finds
  // the edge through this dependency.
  sub->insertDep(to.get(), edge.get(), EDepType::CtrlFlow, context);
  parent->insertPreExecution_Step2(info);
}

namespace {
// Open leaves the decision to the next condition or to a later check; the other two end the
// pre-execution.
enum class ECondResult { Open, Failed, Success };

// What one loop condition, read in the newest iteration, says of the
// pre-execution.
ECondResult readCondition(const SCC::CExpInfoContainer &iteration,
                          const MatrixAST::CCondStatement *cond) {
  if (!cond)
    return ECondResult::Open;
  SCC::CExpInfo *c = iteration.getExpInfo(cond->Cond.get());
  QTV_ASSERT_NODE(c, cond);
  // An unknown condition cannot tell whether another iteration follows, so the loop cannot be run
  // ahead.
  if (c->LatticeVal.isBottom())
    return ECondResult::Failed;
  // Still Top: the value may yet arrive, so nothing is decided.
  if (!c->LatticeVal.isConst())
    return ECondResult::Open;
  auto k = MatrixAST::get_constant(c->LatticeVal.Const);
  // A condition that is not one number is no decision the iterations take.
  if (!k)
    return ECondResult::Failed;
  // Zero means that the loop has ended by itself, which is the success; any other number lets the
  // iteration go on.
  return k->getDouble() == 0 ? ECondResult::Success : ECondResult::Open;
}
} // namespace

// Decides a running pre-execution by the conditions of its newest iteration. It can be called
// repeatedly: while both conditions are open nothing changes, and after a decision the first test
// returns.
void CPassSCC::PreExecution_CheckStatus(CStmtInfo &loop) {
  if (loop.preExecution().Status != EPreExecutionStatus::Top)
    return;
  const auto &pre = loop.preExecution();
  QTV_ASSERT_NODE(!pre.Iteration.empty(), loop.Node.get());
  auto latest = loop.getPreExecution(pre.Iteration.size() - 1).Container.lock();
  QTV_ASSERT_NODE(latest, loop.Node.get());
  // The order matters: a decision by CondFirst ends the search, and Cond is then not read.
  for (const MatrixAST::CCondStatement *cond : {pre.CondFirst, pre.Cond}) {
    const ECondResult r = readCondition(*latest, cond);
    if (r == ECondResult::Open)
      continue;
    PreExecution_ChangeStatus(loop, r == ECondResult::Success ? EPreExecutionStatus::Success
                                                              : EPreExecutionStatus::Failed);
    break;
  }
  if (pre.Status != EPreExecutionStatus::Success)
    return;
  // The iterations hold the loop's results; the merged loop body is dead.
  auto stmt = MatrixAST::dyn_pointer_cast<MatrixAST::CLoopStatement>(loop.Node);
  QTV_ASSERT_NODE(stmt, loop.Node.get());
  // Disabled in the loop's own container only; the iterations keep their records of the same body
  // in theirs.
  if (stmt->Body)
    DisableNodes(loop.Container, stmt->Body.get());
}

// Gives up the pre-execution of the loop whose iteration holds this expression, unless the loop is
// being unrolled.
void CPassSCC::PreExecution_BottomVal(CExpInfo &exp) {
  auto e = MatrixAST::dyn_pointer_cast<MatrixAST::CExpression>(exp.Node);
  // A void expression has no value to know, so its Bottom is no reason to fail. The type may be
  // known from the lattice or from the expression's format.
  if (!e || (exp.LatticeDT.isConst() && exp.LatticeDT.Const.isVoid()) ||
      (e->Format && e->Format->DataType.isVoid()))
    return;
  CStmtInfo *loop = exp.Container ? exp.Container->getSubInfoStmtInfo() : nullptr;
  if (!loop || loop->preExecution().Status != EPreExecutionStatus::Top)
    return;
  // Unrolling keeps an unknown value as a run-time one; only the conditions
  // decide.
  if (loop->preExecution().Unroll) {
    PreExecution_CheckStatus(*loop);
    return;
  }
  if (getDebugLevel() >= 2) {
    DebugStream << "#" << getStep() << " PreExecution Failed (Bottom Node) " << e->formatId() << " "
                << e->Pos << ": " << loop->formatExpPath() << "\n";
    // Lives in this block only, so the status line written below is no longer indented.
    COutputFilter_AutoIndent::CAutoIndent indent;
    indent.indent(DebugStream, 1);
    exp.output(DebugStream);
    // The record ends inside its protocol's last line.
    DebugStream << "\n";
  }
  PreExecution_ChangeStatus(*loop, EPreExecutionStatus::Failed);
}

// Text is the value before the change, formatted by the caller. Level 1 and up records the change
// in the node's protocol; level 3 and up prints it to the debug stream as well.
void CPassSCC::OnLatticeChange(int level, CNodeInfo &node, ELatticeType type,
                               const std::string &text, bool higher, bool back) {
  if (level <= 0)
    return;
  if (level >= 3)
    PrintLatticeChange(node, type, text, higher, back);
  ProtocolLatticeChange(node, type, text, higher, back);
}

namespace {
// Formats the new value from the node itself, so it must run after the change has been made.
std::string latticeChangeLine(SCC::CNodeInfo &node, SCC::ELatticeType type, const std::string &name,
                              const std::string &text, bool higher, bool back) {
  std::string line = name + ": " + text + " => " + node.formatLattice(type);
  if (higher)
    line += " [higher]";
  if (back)
    line += " [back]";
  return line + "\n";
}
} // namespace

void CPassSCC::PrintLatticeChange(CNodeInfo &node, ELatticeType type, const std::string &text,
                                  bool higher, bool back) {
  DebugStream << latticeChangeLine(node, type, LatticeTypeStr[int(type)], text, higher, back);
}

// The name carries the step number: a type named Val at step 12 is written as Val12, the form that
// SetBreakpoint reads.
void CPassSCC::ProtocolLatticeChange(CNodeInfo &node, ELatticeType type, const std::string &text,
                                     bool higher, bool back) {
  const std::string name = LatticeTypeStr[int(type)] + std::to_string(m_State.Step);
  node.protocol() += latticeChangeLine(node, type, name, text, higher, back);
}

namespace {
// Every record of the root context and of its sub-contexts.
std::vector<std::shared_ptr<SCC::CNodeInfo>> allRecords(SCC::CExpInfoContainer &root) {
  // The root is added by hand because the recursive list holds its sub-contexts only.
  std::vector<std::shared_ptr<SCC::CNodeInfo>> all;
  all.assign(root.NodeInfo.begin(), root.NodeInfo.end());
  for (auto *c : root.getSubContainerRecursive())
    all.insert(all.end(), c->NodeInfo.begin(), c->NodeInfo.end());
  return all;
}

// Statuses past FinishLocked are bookkeeping of the worklist.
const char *statusName(SCC::ENodeStatus s) {
  return int(s) <= 3 ? SCC::CNodeInfo::getStatusStr(s) : "-";
}

// Marks no source text holds: the label turns them into bold text.
constexpr const char *DotMarkBegin = "\x01";
// Both marks must stay single characters and agree with the cases in dotLabel, which would
// otherwise turn them into spaces.
constexpr const char *DotMarkEnd = "\x02";

// The enclosing angle brackets make this an HTML-like label for Graphviz, so the ampersands and
// angle brackets of the text itself have to be escaped.
std::string dotLabel(const std::string &text) {
  std::string out = "<";
  for (char c : text) {
    switch (c) {
    case '\t':
      out += ' ';
      break;
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '\x01':
      out += "<B>";
      break;
    case '\x02':
      out += "</B>";
      break;
    // The cast keeps the bytes of UTF-8 characters, which are negative where char is signed, from
    // being taken for control characters.
    default:
      // Other control characters are not allowed in a label.
      out += (unsigned char)c < 0x20 && c != '\n' && c != '\r' ? ' ' : c;
      break;
    }
  }
  return out + ">";
}

bool isEdgeNode(const SCC::CNodeInfo *r) {
  return r && MatrixAST::dyn_cast<MatrixAST::CCtrlFlowEdge>(r->Node.get()) != nullptr;
}
} // namespace

void CPassSCC::OutputNodeList(std::ostream &os) {
  if (!m_Root)
    return;
  auto all = allRecords(*m_Root);
  // Ordered by container first: record 9 of container 0 comes before record 2 of container 1.
  std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) {
    return std::make_pair(a->containerId(), a->Id) < std::make_pair(b->containerId(), b->Id);
  });
  os << "\n\n";
  for (auto &r : all) {
    r->output(os);
    os << "  Status: " << statusName(r->Status) << "\n";
    for (auto &[d, kind] : r->Dep)
      os << "  Dep: " << d->formatNodeId() << " " << getDepTypeStr(kind) << "\n";
    for (auto &[d, kind] : r->RevDep)
      os << "  RevDep: " << d->formatNodeId() << " " << getDepTypeStr(kind) << "\n";
    os << "\n";
  }
  os << "\n\n";
}

// Without a root it still writes a valid, empty graph.
void CPassSCC::OutputNodeDot(std::ostream &os) {
  os << "digraph G {\n";
  if (m_Root) {
    // The marks are shared state of the pass, so they are put back after the loop; otherwise later
    // text output would carry the label marks.
    const char *begin = m_State.MarkBegin, *end = m_State.MarkEnd;
    m_State.MarkBegin = DotMarkBegin;
    m_State.MarkEnd = DotMarkEnd;
    std::vector<CExpInfoContainer *> containers = m_Root->getSubContainerRecursive();
    containers.push_back(m_Root.get());
    for (auto *c : containers) {
      for (auto &r : c->NodeInfo)
        OutputNodeDot(os, r);
      // Removed records are drawn too, whereas OutputNodeList shows only the current ones.
      for (auto &r : c->Removed)
        OutputNodeDot(os, r);
    }
    m_State.MarkBegin = begin;
    m_State.MarkEnd = end;
  }
  os << "}\n";
}

void CPassSCC::OutputNodeDot(std::ostream &os, std::shared_ptr<CNodeInfo> node) {
  if (!node || !node->Node)
    return;
  std::ostringstream text;
  node->output(text);
  CQBAnyVar attributes;
  auto set = [&](const char *key, const std::string &value) {
    attributes(key).setString(TPLCSTR<char>(value.data(), value.size()));
  };
  set("shape", "box");
  set("labeljust", "l");
  if (node->Status == ENodeStatus::NotExecutable)
    set("color", "gray");
  set("label", dotLabel(text.str()));
  const TQBString<char> list = UnicodeToUTF8(TPLCSTR<wchar_t>(FormatDOTAttrList(attributes)));
  const std::string id = node->formatNodeId();
  os << "  " << id << " " << std::string(list.data(), list.size()) << ";\n";
  // Arrows run from the dependency to the dependent. Walking Dep alone is enough, as RevDep would
  // draw the same links from the other end.
  for (auto &[d, kind] : node->Dep) {
    os << "  " << d->formatNodeId() << " -> " << id;
    // Dashed when either end is a control flow edge, which sets control apart from data.
    if (isEdgeNode(d) || isEdgeNode(node.get()))
      os << " [style = dashed]";
    os << "\n";
  }
  // A record that lies in a block also gets a red arrow from the record of that block, if its
  // container has one.
  if (!node->BB || !node->Container)
    return;
  auto bb = node->Container->getNodeInfo(node->BB);
  if (bb)
    os << "  " << bb->formatNodeId() << " -> " << id << " [style = dashed, color = red]\n";
}

// Expects a lattice type name directly followed by a step number. The first type whose name begins
// the text is taken; if none does, the breakpoint stays as it was.
void CPassSCC::SetBreakpoint(const std::string &text) {
  for (ELatticeType t = ELatticeType(0); int(t) < SCC::LatticeTypeCount; ++t) {
    const std::string name = LatticeTypeStr[int(t)];
    if (text.compare(0, name.size(), name) != 0)
      continue;
    // Throws bad_lexical_cast on an empty or non-numeric rest; the run ends.
    const int step = boost::lexical_cast<int>(text.substr(name.size()));
    BreakLatticeType = int(t);
    BreakStep = step;
    return;
  }
}

void CPassSCC::breakNow() { QTVError::BreakOnDebug(); }

void CPassSCC::WriteDebugFiles() {
  const std::filesystem::path dir = m_Context.getOutDirectory();
  // A missing output folder is made, as for the C files.
  std::error_code dirErr;
  // The error code is not examined here: if the folder could not be made, opening the first file
  // fails and is reported there.
  std::filesystem::create_directories(dir, dirErr);
  auto write = [&](const char *name, const std::string &text, bool announce) {
    const std::filesystem::path path = dir / name;
    std::ofstream os(path, std::ios::binary | std::ios::trunc);
    const bool opened = bool(os);
    if (opened)
      os.write(text.data(), (std::streamsize)text.size());
    // Closed before the test, since closing flushes the buffer and a full disk may show only then.
    os.close();
    if (!os) {
      // No half-written trace is left behind; what could not be opened is
      // not ours to remove.
      std::error_code removeErr;
      if (opened)
        std::filesystem::remove(path, removeErr);
      QTVError::Error.Raise(MatrixAST::CPos::create(path.string()), ErrorInfo_FileCannotWrite);
    }
    if (announce) {
      DebugStream << "Output " << path.string() << "\n";
      DebugStream.flush();
    }
  };
  std::ostringstream dot;
  OutputNodeDot(dot);
  write("debug_scc.dot", dot.str(), true);
  // A Windows script that renders the graph with Graphviz and opens the picture. Its names are
  // relative, so it has to be run from the output folder.
  write("debug_scc.bat", "dot debug_scc.dot -Tsvg -odebug_scc.svg\nexplorer debug_scc.svg\n",
        false);
  std::ostringstream list;
  OutputNodeList(list);
  write("debug_scc.txt", list.str(), true);
}

std::ostream &operator<<(std::ostream &os, CPassSCC::EPreExecutionStatus s) {
  // Indexed by the enumerator's value, so a new status needs its name here in the same position
  // and a wider range in the assertion.
  static const char *const names[] = {"Unused", "Top", "Failed", "Success"};
  QTV_ASSERT(int(s) >= 0 && int(s) <= 3);
  return os << names[int(s)];
}

// Does no range check: stepping past the last type is what ends the loop in SetBreakpoint, which
// compares with LatticeTypeCount.
CPassSCC::ELatticeType &operator++(CPassSCC::ELatticeType &t) {
  t = CPassSCC::ELatticeType(int(t) + 1);
  return t;
}
