// The MATLAB writer's subsystem calls (plain, atomic, enabled, triggered,
// action, resettable, For and While) and the writers of the control and
// condition blocks that steer them.
#include "ModelGen/Reader/MdlTreeControl.h"
#include "ModelGen/Passes/PassOutput.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/MdlTreePortBlocks.h"
#include "ModelGen/Reader/MdlTreeSystem.h"

#include <cctype>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using MdlTree::CBlock;
using MdlTree::CBlockOutport;
using MdlTree::CBlockSubSystem;
using MdlTree::CSystem;

namespace {

// A block the writer cannot express is reported and skipped.
void refuse(const CBlock &b, const std::string &what) {
  std::cerr << "ERROR: " << b.blockType << " block '" << b.namePath << "' " << what << "\n";
}

// An empty list gives no left-hand side at all, so the call stands as a bare statement; "a, b"
// becomes "[a, b] = ".
std::string results(const std::string &list) { return list.empty() ? "" : "[" + list + "] = "; }

// Replaces every whole word u<i> (1 <= i <= inputs) by its input text in one
// pass, so an input text that itself reads u<j> stays as it is.
std::string replaceInputs(const std::string &text, const std::vector<std::string> &inputs) {
  // The cast matters because std::isalnum is undefined for negative char values.
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // A u that follows a letter, digit or underscore belongs to a longer name, so "mu1" is copied
    // unchanged.
    if (text[i] != 'u' || (i > 0 && word(text[i - 1]))) {
      out += text[i++];
      continue;
    }
    size_t e = i + 1;
    while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e])))
      ++e;
    const std::string digits = text.substr(i + 1, e - i - 1);
    const bool whole = e == text.size() || !word(text[e]);
    // With three inputs, "u2" is replaced, while "u2x", "u02", "u0" and "u12" stay. Limiting the
    // number to nine digits keeps std::stoul from throwing on a long one.
    if (whole && !digits.empty() && digits[0] != '0' && digits.size() < 10) {
      const size_t n = std::stoul(digits);
      if (n >= 1 && n <= inputs.size()) {
        out += inputs[n - 1];
        i = e;
        continue;
      }
    }
    // A u-word that is not an input is copied with its digits and skipped as a unit. The rest of
    // "u1x" cannot start a new match, because the character before it is a digit.
    out += text.substr(i, e - i);
    i = e;
  }
  return out;
}

// Splits at line ends and drops empty pieces, so two line ends in a row make no empty entry. A
// piece holding only blanks is kept.
std::vector<std::string> nonEmptyLines(const std::string &text) {
  std::vector<std::string> out;
  std::string piece;
  for (char c : text) {
    if (c != '\n') {
      piece += c;
      continue;
    }
    if (!piece.empty())
      out.push_back(piece);
    piece.clear();
  }
  if (!piece.empty())
    out.push_back(piece);
  return out;
}

// The call of one subsystem block: its lists and names, shared by all kinds.
struct SSubsystemCall {
  // The references point into the block and the two output streams, so the object must not outlive
  // the outSubSystem call that builds it. main collects step code and init collects initialisation
  // code.
  CPassOutput &w;
  CBlockSubSystem &Q;
  CSystem &I;
  std::ostream &main;
  std::ostream &init;
  std::string U;
  // The suffix C marks lists of constant ports, which are passed to and returned by <U>_init. N
  // marks the non-constant ones, which go through <U>_step.
  std::string insC, insN, outsC, outsN;
  std::vector<std::shared_ptr<CBlockOutport>> outports;

  // Dereferences q.system, so the caller must have ruled out a null system first.
  SSubsystemCall(CPassOutput &writer, CBlockSubSystem &q, SOutBlockInfo &info)
      : w(writer), Q(q), I(*q.system), main(*info.out), init(*info.init),
        U(q.getUniqueOutputName()) {
    insC = w.fmtConstantInPorts(&Q, true, ", ");
    insN = w.fmtConstantInPorts(&Q, false, ", ");
    outsC = w.fmtConstantOutPorts(&Q, true, ", ");
    outsN = w.fmtConstantOutPorts(&Q, false, ", ");
    outports = live(I.outportBlocks);
  }

  // V names state that must survive from one step to the next, such as the last trigger input. L
  // names a value that is computed and used within the same step.
  std::string V(const std::string &n) { return w.getGlobalVar(&Q, n); }
  std::string L(const std::string &n) { return w.getLocalVar(&Q, n); }
  std::string F(const std::shared_ptr<CBlock::CPort> &p) { return w.fmtPort(p.get()); }
  // The subsystem's output signal of an inner Outport block.
  std::string Y(const CBlockOutport &o) {
    // Port numbers count from 1, so port 2 is outPorts[1]. The range is tested before the
    // subtraction and the index.
    if (o.portNumber < 1 || size_t(o.portNumber) > Q.outPorts.size())
      return " 0 ";
    return F(Q.outPorts[o.portNumber - 1]);
  }
  // Names the variable that keeps an output's last active value while the subsystem is inactive;
  // port 1 uses last_output0.
  std::string H(const CBlockOutport &o) {
    return V("last_output" + std::to_string(o.portNumber - 1));
  }
  std::string initialValue(const CBlockOutport &o) {
    return o.initialOutput == "[]" ? std::string("zqv_undef_weak()") : o.initialOutput;
  }
  // Looks at the inner Outport blocks, not at the formatted lists, to decide whether a call has
  // results to assign.
  bool anyOutput(bool constant) const {
    for (const auto &o : outports)
      if (o->constant == constant)
        return true;
    return false;
  }
  std::string step() { return results(outsN) + U + "_step(" + insN + ");"; }

  // The enable signal passed to <U>_init: only when it is constant and shown.
  std::string enableArgument(const char *separator, const std::string &before) {
    // A non-constant enable signal is left out here because enabledOrTriggered passes it to
    // <U>_step instead. The separator is dropped when no argument comes before it.
    auto E = I.enablePortBlock.lock();
    if (!E || !E->showOutputPort || !E->constant)
      return "";
    return (before.empty() ? "" : separator) + F(Q.enablePort);
  }

  void enabledOrTriggered();
  void forLoop();
  void whileLoop();
  bool whileCondition(std::string &condition);
  void action();
  void resettable();
  void plain();
  void closingInit();
};

// Writes one if/else around the step call. The trigger edge is computed first and combined with
// the enable test; the active branch initialises, steps and saves held outputs, and the other
// branch restores them or sets initial values.
void SSubsystemCall::enabledOrTriggered() {
  auto E = I.enablePortBlock.lock();
  auto T = I.triggerPortBlock.lock();
  // Type 0 tests rising edges, 1 falling edges and 2 both; -1 means there is no trigger port. Type
  // 3 has already been refused by outSubSystem.
  const int32_t t = T ? T->triggerType : -1;
  const std::string en = E ? F(Q.enablePort) : std::string();
  const std::string u = T ? F(Q.triggerPort) : std::string();

  if (T)
    for (const auto &o : outports)
      if (o->constant)
        main << "%ZQV?: " << Y(*o) << " = zqv_undef_weak();\n";
  // While init_var is 1, <U>_init has not yet delivered the constant outputs. The first active
  // step clears it.
  if (!outsC.empty())
    init << V("init_var") << " = 1;\n";

  std::string condition;
  if (T) {
    const std::string IT = V("input_trigger");
    const std::string LIT = V("last_input_trigger");
    // The starting history is chosen so that the first step sees no edge: a rising test needs a
    // last value of 0 or less, a falling test one of 0 or more. Type 2 needs both starts, hence
    // its second variable last_input_rising.
    if (t == 0)
      init << LIT << " = 1;\n";
    if (t == 1 || t == 2)
      init << LIT << " = -1;\n";
    if (t == 2)
      init << V("last_input_rising") << " = 1;\n";
    // Builds an edge test from the current input, the last input P and the edge's own flag E2. For
    // a rising edge, inputs -1 then 0 fire; a following 1 also matches "last was 0, now above",
    // but the flag still set from the step before suppresses it. The flag must therefore keep its
    // value between steps.
    auto edge = [&](const char *cmp1, const char *cmp2, const char *cmp3, const std::string &P,
                    const std::string &E2) {
      return "(((" + u + " " + cmp1 + " 0) && (" + P + " " + cmp2 + " 0)) || ((" + u + " " + cmp3 +
             " 0) && (" + P + " == 0))) && (~(" + E2 + " == 1));";
    };
    if (t == 1 || t == 2) {
      const std::string FE = V("falling_edge");
      init << FE << " = logical(0);\n";
      main << FE << " = " << edge("<=", ">", "<", LIT, FE) << "\n";
    }
    if (t == 0 || t == 2) {
      // For type 0 the rising flag is input_trigger itself, so no separate variable is merged into
      // it later.
      const std::string RE = t == 2 ? V("rising_edge") : IT;
      const std::string P = t == 2 ? V("last_input_rising") : LIT;
      init << RE << " = logical(0);\n";
      main << RE << " = " << edge(">=", "<", ">", P, RE) << "\n";
    }
    // Merges the edge flags into input_trigger: -1 for falling, 1 for rising, 0 for none.
    if (t == 1 || t == 2) {
      main << "if " << V("falling_edge") << "\n\t" << IT << " = -1;\n";
      if (t == 2)
        main << "elseif " << V("rising_edge") << "\n\t" << IT << " = 1;\n";
      main << "else\n\t" << IT << " = 0;\nend\n";
    }
    // The histories are updated only after both edge tests have read them. Moving these lines up
    // would compare the input with itself, and no edge would be found.
    if (t == 2)
      main << V("last_input_rising") << " = " << u << ";\n";
    main << LIT << " = " << u << ";\n";
    if (t == 0)
      condition = "(" + IT + " == 1)";
    else if (t == 1)
      condition = "(" + IT + " == -1)";
    else
      condition = "(" + IT + " == -1 || " + IT + " == 1)";
  }
  // With both ports present the subsystem runs only if the edge occurred and the enable signal is
  // above 0. The type 2 trigger test carries its own parentheses, so its "||" is evaluated before
  // this "&&".
  if (E)
    condition += (condition.empty() ? "" : " && ") + ("(" + en + " > 0)");
  main << "if " << condition << "\n";

  if (!outsC.empty()) {
    const std::string IV = V("init_var");
    // The constant outputs are fetched before the step call of the same activation, and only once,
    // since init_var is cleared here.
    main << "\tif " << IV << "\n";
    main << "\t\t" << IV << " = 0;\n";
    main << "\t\t[" << outsC << "] = " << U << "_init(" << insC << enableArgument(",", insC)
         << ");\n";
    main << "\tend\n";
  }

  // The argument order is fixed: the non-constant inputs, then the enable signal, then
  // input_trigger.
  std::string args = insN;
  if (E && E->showOutputPort && !E->constant)
    args += (args.empty() ? "" : ",") + en;
  if (T && T->showOutputPort)
    args += (args.empty() ? "" : ",") + V("input_trigger");
  if (!outsN.empty())
    main << "\t[" << outsN << "] = ";
  main << U << "_step(" << args << ");\n";

  // Saving must follow the step call, so that the held value is the one just computed.
  for (const auto &o : outports)
    if (o->outputWhenDisabled == 0)
      main << "\t" << H(*o) << " = " << Y(*o) << ";\n";
  main << "else\n";
  // outputWhenDisabled 0 holds the last active value; other values set the output back to its
  // initial value. The init line gives the held variable a value in case the subsystem is inactive
  // from the first step.
  for (const auto &o : outports) {
    if (o->outputWhenDisabled == 0) {
      main << "\t" << Y(*o) << " = " << H(*o) << ";\n";
      init << H(*o) << " = " << initialValue(*o) << ";\n";
    } else {
      main << "\t" << Y(*o) << " = " << initialValue(*o) << ";\n";
    }
  }
  main << "end\n";
}

void SSubsystemCall::forLoop() {
  auto F_ = I.forIteratorBlock.lock();
  // The index range depends on the base: a limit of 5 gives "0 : 4" when zero-based and "1 : 5"
  // otherwise. Both run five times.
  const bool zero = F_->zeroBasedIndex == 1;
  if (!F_->externalIterationSource) {
    const int64_t limit = F_->iterationLimit;
    main << "for i = " << (zero ? "0 : " : "1 : ") << (zero ? limit - 1 : limit) << "\n";
  } else {
    // The limit is read from the iterator block's own variable, which outForIterator assigns.
    // Starting it at 1 gives the loop header a value before the body has ever run.
    const std::string in = w.getGlobalVar(F_.get(), "In");
    main << "for i = " << (zero ? "0 : " : "1 : ") << in << (zero ? " - 1" : "") << "\n";
    init << in << " = 1;\n";
    for (const auto &p : Q.outPorts)
      init << F(p) << " = zqv_undef_weak();\n";
  }
  main << (anyOutput(false) ? results(outsN) : "") << U << "_step(" << insN << ");\n";
  main << "end\n";
  // Unless states are held, <U>_init runs after the loop, so the next step's loop begins from
  // initial states.
  if (!F_->statesHeld)
    main << (anyOutput(true) ? results(outsC) : "") << U << "_init(" << insC << ");\n";
}

// The subsystem input that feeds the initial condition of a "while" loop;
// false unless exactly one inner Inport block does.
bool SSubsystemCall::whileCondition(std::string &condition) {
  auto W = I.whileIteratorBlock.lock();
  // The second input of the iterator block carries the initial condition. Its text is compared
  // with the port labels and the inner Inport names to find the outer signal behind it.
  const std::string fed = W->inPorts.size() > 1 ? F(W->inPorts[1]) : std::string(" 0 ");
  size_t matches = 0;
  for (const auto &in : live(I.inportBlocks)) {
    if (in->portNumber < 1 || size_t(in->portNumber) > Q.inPorts.size())
      continue;
    const auto &port = Q.inPorts[in->portNumber - 1];
    if ((port && fed == port->label) || fed == in->getUniqueOutputName()) {
      condition = F(port);
      ++matches;
    }
  }
  return matches == 1;
}

// Writes either a do-while loop (type 0) or a loop inside an "if" on the initial condition. In
// both forms the body runs first and the iterator block's cond variable is tested after it, so the
// outer "if" is what allows zero iterations.
void SSubsystemCall::whileLoop() {
  auto W = I.whileIteratorBlock.lock();
  const bool held = W->resetStates == 0;
  const bool doWhile = W->whileBlockType == 0;
  const std::string WI = V("while_iterator");

  if (doWhile) {
    for (const auto &o : outports)
      init << V("out" + std::to_string(o->portNumber - 1)) << " = zqv_undef_weak();\n";
    // A held subsystem has its iteration counter cleared explicitly, as <U>_init is not called
    // after the loop. Otherwise that call does it, through the init line from outWhileIterator.
    if (held)
      main << w.getGlobalVar(W.get(), "iterator") << " = 0;\n";
    main << WI << " = 1 ;\n";
  } else {
    std::string condition;
    // The result can be ignored because outSubSystem has already refused a block without exactly
    // one match.
    whileCondition(condition);
    for (const auto &o : outports)
      init << V("out" + std::to_string(o->portNumber - 1)) << " = " << o->initialOutput << ";\n";
    main << "if (" << condition << ")\n";
    if (held)
      main << "\t" << w.getGlobalVar(W.get(), "iterator") << " = 0;\n";
    main << "\t" << WI << " = 1 ;\n";
    // With held states the constant outputs are initialised only on the first entry, guarded by
    // init_var; without them <U>_init runs on each entry.
    if (held)
      main << "\tif " << V("init_var") << "\n\t";
    if (!outsC.empty())
      main << "\t[" << outsC << "] = " << U << "_init(" << insC << ");\n";
    if (held) {
      main << "\t\t " << V("init_var") << " = 0;\n\tend\n";
      init << V("init_var") << " = 1;\n";
    }
    main << "\t";
  }

  if (W->maxIters == -1) {
    main << "while (1)\n";
  } else {
    // while_iterator starts at 1 and is raised before the body: a maximum of 5 gives "< 6" and
    // five passes. The sum is formed in 64 bits so that adding 1 cannot overflow. A maximum of -1
    // means no bound.
    main << "while (" << WI << " < " << int64_t(W->maxIters) + 1 << ")\n";
    init << WI << " = 1 ;\n";
    main << "\t" << WI << " = " << WI << " + 1;\n";
  }
  if (!doWhile)
    main << "\t";
  if (anyOutput(false))
    main << "\t[" << outsN << "] = ";
  main << U << "_step(" << insN << ");\n";
  // This is the variable that outWhileIterator assigns; both sides must use the same block and
  // name.
  const std::string cond = w.getGlobalVar(W.get(), "cond");
  if (doWhile)
    main << "\tif ~(" << cond << ")\n\t\tbreak;\n\tend\n";
  else
    main << "\t\tif ~(" << cond << ")\n\t\t\tbreak;\n\t\tend\n\tend\n";
  // Closes the "while" in the do-while form. In the other form the loop was closed just above, and
  // this "end" closes the outer "if".
  main << "end\n";
  if (!held)
    main << U << "_init(" << insC << ");\n";
}

void SSubsystemCall::action() {
  auto A = I.actionPortBlock.lock();
  main << "if " << F(Q.ifActionPort) << "\n";
  main << "\t" << (anyOutput(false) ? results(outsN) : "") << U << "_step(" << insN << ");\n";
  for (const auto &o : outports)
    if (o->outputWhenDisabled == 0) {
      main << "\t" << H(*o) << " = " << Y(*o) << ";\n";
      init << H(*o) << " = " << initialValue(*o) << ";\n";
    }
  main << "else\n";
  for (const auto &o : outports)
    main << "\t" << Y(*o) << " = " << (o->outputWhenDisabled == 0 ? H(*o) : initialValue(*o))
         << ";\n";
  // The call sits in the else branch, so the states are put back on steps where the action is not
  // taken, ready for its next activation.
  if (A->initializeStates == 1)
    main << (anyOutput(true) ? results(outsC) : "") << U << "_init(" << insC << ");\n";
  main << "end\n";
}

void SSubsystemCall::resettable() {
  auto R = I.resetPortBlock.lock();
  const int32_t t = R->resetTriggerType;
  const std::string r = F(Q.resetPort);
  const std::string LRT = V("last_reset_trigger");
  const std::string PLRT = V("pre_last_reset_trigger");
  // For type 1 the history starts at -1 and for type 0 at 1, so neither finds an edge on the first
  // step.
  const char *start = t == 1 ? " = -1;\n" : " = 1;\n";
  init << LRT << start << PLRT << start;
  // In MATLAB "&&" binds tighter than "||", so the final guard applies only to the "last was 0"
  // case. For inputs 1, 0, -1 the reset fires at 0; at -1 the value before last is still above 0,
  // and the guard prevents a second reset for the same fall.
  if (t == 1 || t == 2)
    main << (t == 2 ? V("falling_edge") : L("reset_trigger")) << " = (" << r << " <= 0) && (" << LRT
         << " > 0) || ((" << r << " < 0) && (" << LRT << " == 0)) &&  (~((0 < " << PLRT << ") && ("
         << LRT << "  == 0)));\n";
  if (t == 0 || t == 2)
    main << (t == 2 ? V("rising_edge") : L("reset_trigger")) << "  = (" << r << " >= 0) && (" << LRT
         << " < 0) || ((" << r << " > 0) && (" << LRT << " == 0)) &&  (~((0 > " << PLRT << ") && ("
         << LRT << "  == 0)));\n";
  // The older value must be copied before the last one is overwritten, or both would hold the
  // current input.
  main << PLRT << " = " << LRT << ";\n";
  main << LRT << " = " << r << ";\n";
  if (t == 2)
    main << "if (" << V("rising_edge") << " || " << V("falling_edge") << ")\n";
  else
    main << "if (" << L("reset_trigger") << ")\n";
  // The reset comes before the step call, which is written for every step, so a resetting step
  // already computes from initial states.
  main << results(outsC) << U << "_init(" << insC << ");\n";
  main << "end\n";
  main << step() << "\n";
}

void SSubsystemCall::plain() {
  // A MATLAB Function block gets all its ports in one call, without the split into constant and
  // non-constant. closingInit writes no <U>_init call for it.
  if (Q.sfBlockType == "MATLAB Function") {
    const std::string outs = w.fmtPorts(Q.outPorts, ", ");
    main << (Q.outPorts.empty() ? "" : "[" + outs + "] = ") << U << "_step("
         << w.fmtPorts(Q.inPorts, ", ") << ");\n";
    return;
  }
  main << step() << "\n";
}

// Adds the <U>_init call to the parent's init code, after the variables set by the kind's own
// writer. The cases differ in whether the constant outputs are assigned here or left to the step
// code.
void SSubsystemCall::closingInit() {
  if (Q.sfBlockType == "MATLAB Function")
    return;
  const bool enabled = !I.enablePortBlock.expired();
  const bool triggered = !I.triggerPortBlock.expired();
  auto W = I.whileIteratorBlock.lock();
  const bool A = enabled || !I.forIteratorBlock.expired() || !I.actionPortBlock.expired() ||
                 !I.resetPortBlock.expired() || Q.atomic;
  if (A && !triggered && !W) {
    init << results(outsC) << U << "_init(" << insC << enableArgument(" ,", insC) << ");\n";
  } else if (triggered || !W) {
    init << U << "_init(" << insC << ");\n";
  } else if (W->whileBlockType == 0) {
    // A do-while loop has no <U>_init call ahead of its body, so its constant outputs are assigned
    // here. For the other form, the call is left out when states are reset and constant outputs
    // exist, because the loop then calls <U>_init on each entry.
    init << results(outsC) << U << "_init(" << insC << ");\n";
  } else if (W->resetStates == 0 || outsC.empty()) {
    init << U << "_init(" << insC << ");\n";
  }
}

} // namespace

void CPassOutput::outSubSystem(CBlock &block, SOutBlockInfo &info) {
  // The cast checks nothing; the caller must have matched the block type. The same holds for the
  // other writers below.
  auto &Q = static_cast<CBlockSubSystem &>(block);
  if (!Q.system)
    return;
  const CSystem &I = *Q.system;
  auto T = I.triggerPortBlock.lock();
  // A function-call trigger has no edge to test: no condition, so no call.
  if (T && T->triggerType == 3)
    return refuse(Q, "has a function-call trigger, which is not supported");

  SSubsystemCall call(*this, Q, info);
  const bool enabledOrTriggered = !I.enablePortBlock.expired() || T;
  // Mirrors the order of the dispatch below, so the loop condition is tested only if whileLoop
  // would be chosen. Refusing here avoids leaving half a loop in the step code.
  if (!enabledOrTriggered && I.forIteratorBlock.expired() && I.resetPortBlock.expired()) {
    auto W = I.whileIteratorBlock.lock();
    std::string condition;
    if (W && W->whileBlockType == 1 && !call.whileCondition(condition))
      return refuse(Q, "has no single Inport block feeding its initial condition");
  }

  // The order decides when several control blocks are present: enable and trigger win over For,
  // then reset, While and action.
  if (enabledOrTriggered)
    call.enabledOrTriggered();
  else if (!I.forIteratorBlock.expired())
    call.forLoop();
  else if (!I.resetPortBlock.expired())
    call.resettable();
  else if (!I.whileIteratorBlock.expired())
    call.whileLoop();
  else if (!I.actionPortBlock.expired())
    call.action();
  else
    call.plain();
  call.closingInit();
}

// ---- the blocks inside and around conditional subsystems

void CPassOutput::outForIterator(CBlock &block, SOutBlockInfo &info) {
  auto &b = static_cast<MdlTree::CBlockForIterator &>(block);
  const std::string in1 = b.inPorts.empty() ? std::string(" 0 ") : fmtPort(b.inPorts[0].get());
  const bool zero = b.zeroBasedIndex == 1;
  if (b.showIterationPort && !b.outPorts.empty()) {
    *info.out << fmtPort(b.outPorts[0].get()) << " = ";
    if (b.externalIterationSource)
      *info.out << in1 << (zero ? " - 1;\n" : ";\n");
    else
      *info.out << (zero ? int64_t(b.iterationLimit) - 1 : int64_t(b.iterationLimit)) << ";\n";
  }
  if (b.externalIterationSource)
    *info.out << getGlobalVar(&b, "In") << " = " << in1 << ";\n";
}

void CPassOutput::outWhileIterator(CBlock &block, SOutBlockInfo &info) {
  auto &b = static_cast<MdlTree::CBlockWhileIterator &>(block);
  auto in = [&](size_t i) {
    return i < b.inPorts.size() ? fmtPort(b.inPorts[i].get()) : std::string(" 0 ");
  };
  const std::string iterator = getGlobalVar(&b, "iterator");
  const std::string cond = getGlobalVar(&b, "cond");
  *info.init << iterator << " = 0;\n";
  if (b.whileBlockType == 0) {
    *info.init << cond << " = logical(0);\n";
  } else {
    // The initial condition is evaluated in the step code. In the init code, init_cond must be set
    // before cond, which reads it.
    const std::string initCond = getGlobalVar(&b, "init_cond");
    *info.out << initCond << " = logical(" << in(1) << ");\n";
    *info.init << initCond << " = logical(0);\n";
    *info.init << cond << " = logical(" << initCond << ");\n";
  }
  *info.out << cond << " = logical(" << in(0) << ");\n";
  *info.out << iterator << " = " << iterator << " + 1;\n";
  if (b.showIterationPort && !b.outPorts.empty())
    *info.out << fmtPort(b.outPorts[0].get()) << " = " << iterator << ";\n";
}

void CPassOutput::outEnablePort(CBlock &block, SOutBlockInfo &info) {
  auto &b = static_cast<MdlTree::CBlockEnablePort &>(block);
  // Same test as in SSubsystemCall::enableArgument: only a constant, shown enable signal is
  // handled at initialisation, so it is stored once and not on every step.
  if (!b.constant || !b.showOutputPort)
    return;
  setBlockGlobalVar(&b);
  *info.init << b.getUniqueOutputName() << " = " << b.outputName << ";\n";
}

void CPassOutput::outTriggerPort(CBlock &block, SOutBlockInfo &info) {
  auto &b = static_cast<MdlTree::CBlockTriggerPort &>(block);
  if (b.showOutputPort)
    *info.out << "%ZQV?: zqv_var_nopropagation(" << b.outputName << ");\n";
}

// Reset and action ports need no code of their own: resettable and action write the tests around
// the subsystem call.
void CPassOutput::outResetPort(CBlock &, SOutBlockInfo &) {}
void CPassOutput::outActionPort(CBlock &, SOutBlockInfo &) {}

void CPassOutput::outIf(CBlock &block, SOutBlockInfo &info) {
  auto &b = static_cast<MdlTree::CBlockIf &>(block);
  std::vector<std::string> in;
  for (const auto &p : b.inPorts)
    in.push_back(fmtPort(p.get()));
  std::string elseIf;
  for (size_t i = 0; i < b.elseIfExpressions.size(); ++i)
    elseIf += (i ? "\n" : "") + b.elseIfExpressions[i];
  // The rewritten condition is stored back in the block, so later readers of the tree see the
  // input texts in place of u1, u2 and so on.
  b.ifExpression = replaceInputs(b.ifExpression, in);
  std::string rewritten = replaceInputs(elseIf, in);
  for (char &c : rewritten)
    if (c == ',')
      c = '\n';
  b.elseIfExpressions = nonEmptyLines(rewritten);

  const size_t m = b.outPorts.size();
  const size_t elseOutputs = b.showElse ? 1 : 0;
  // Checked before the subtraction, which is unsigned and would wrap. With four outputs and an
  // else, k is 2: one if, two else-ifs and the else.
  if (m < 1 + elseOutputs)
    return refuse(b, "has fewer outputs than its conditions");
  const size_t k = m - 1 - elseOutputs;
  if (b.elseIfExpressions.size() < k)
    return refuse(b, "has fewer else-if conditions than else-if outputs");

  std::vector<std::string> out;
  for (const auto &p : b.outPorts)
    out.push_back(fmtPort(p.get()));
  std::ostream &os = *info.out;
  os << out[0] << " = " << b.ifExpression << ";\n";
  // Each else-if output is prefixed with the negation of the outputs before it; the second begins
  // "~(out[0]) & ~(out[1]) & ".
  for (size_t i = 1; i <= k; ++i) {
    os << out[i] << " = ";
    for (size_t j = 0; j < i; ++j)
      os << "~(" << out[j] << ") & ";
    os << b.elseIfExpressions[i - 1] << ";\n";
  }
  if (b.showElse) {
    os << out[m - 1] << " = ";
    // The last negation is written after the loop so that no "&" trails. An else implies at least
    // two outputs here, so m - 2 is valid.
    for (size_t j = 0; j + 2 < m; ++j)
      os << "~(" << out[j] << ") & ";
    os << "~(" << out[m - 2] << ");\n";
  }
}

void CPassOutput::outSwitchCase(CBlock &block, SOutBlockInfo &info) {
  auto &b = static_cast<MdlTree::CBlockSwitchCase &>(block);
  const size_t m = b.outPorts.size();
  const size_t defaults = b.showDefaultCase ? 1 : 0;
  // The first test keeps m - defaults from wrapping. Surplus case conditions are accepted and
  // ignored.
  if (m < defaults || m - defaults > b.caseConditions.size())
    return refuse(b, "has fewer case conditions than case outputs");
  const size_t c = m - defaults;
  const std::string in1 = b.inPorts.empty() ? std::string(" 0 ") : fmtPort(b.inPorts[0].get());
  std::vector<std::string> out;
  for (const auto &p : b.outPorts)
    out.push_back(fmtPort(p.get()));
  std::ostream &os = *info.out;
  for (size_t k = 0; k < c; ++k) {
    const std::string &e = b.caseConditions[k];
    // A case such as "[1 2]" compares with a vector, so any() reduces the result to one logical.
    // "[3]" has only three characters and is compared directly.
    os << out[k] << " = " << (e.size() > 3 && e[0] == '[' ? "any" : "") << "(" << in1 << " == " << e
       << ");\n";
  }
  if (!b.showDefaultCase)
    return;
  // A default without cases is always taken.
  if (m == 1) {
    os << out[0] << " = true;\n";
    return;
  }
  // The default is true when no case output is; with three outputs it reads "~(out[0]) &
  // ~(out[1])". The return above for a single output keeps m - 2 in range.
  os << out[m - 1] << " = ";
  for (size_t j = 0; j + 2 < m; ++j)
    os << "~(" << out[j] << ") & ";
  os << "~(" << out[m - 2] << ");\n";
}
