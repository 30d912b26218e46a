/*
 * Writes a model out as MATLAB source: a driver function, a _step and an _init function for each
 * system visited, and an ODE solver function when the model has continuous states. Control runs
 * from start through outSystem to outBlock, which works out the guard and target stream for a
 * block, and on to outBlock2, which picks the writer for its class. The naming methods also record
 * names: whatever they put into globalVars is later printed as global declarations, so bodies are
 * written before their declarations. globalVars is cleared for every system, while the state and
 * derivative name sets keep growing until the solver is written. The systems must therefore be
 * written before the solver.
 */
#include "ModelGen/Passes/PassOutput.h"

#include "ModelGen/Blocks/MdlTreeArithmetic.h"
#include "ModelGen/Reader/MdlTreeConfigSet.h"
#include "ModelGen/Reader/MdlTreeControl.h"
#include "ModelGen/Blocks/MdlTreeDelay.h"
#include "ModelGen/Blocks/MdlTreeRouting.h"
#include "ModelGen/Blocks/MdlTreeUnknown.h"
#include "ModelGen/Passes/ScriptFunctionEnds.h"
#include "ModelGen/Reader/MdlError.h"
#include "ModelGen/Reader/MdlOptions.h"
#include "ModelGen/Reader/MdlTreeModel.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/MdlTreePortBlocks.h"
#include "ModelGen/Reader/MdlTreeSplitBlock.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "ModelGen/Reader/MdlTreeVisitor.h"
#include "qblib2/Misc/IndentFilter.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

using MdlTree::CBlock;
using MdlTree::CBlockSubSystem;
using MdlTree::CSystem;
typedef COutputFilter_AutoIndent::CAutoIndent CAutoIndent;

namespace {

// A text buffer behind an indentation filter of its own.
struct SBuffer {
  // Declared before os so that it is destroyed after it; the filter chain writes into this buffer
  // up to its own end.
  std::ostringstream text;
  boost::iostreams::filtering_ostream os;
  SBuffer() {
    os.push(COutputFilter_AutoIndent(), 0, 0);
    os.push(text, 0, 0);
  }
  std::string str() {
    // Text may still sit in the filter chain, so it has to be pushed through before the buffer is
    // read.
    os.flush();
    return text.str();
  }
};

// Takes the plain std::ostream base, so the same manipulator serves the filtered output, the
// SBuffer streams and string streams.
std::ostream &endl(std::ostream &os) {
  os << '\n';
  return os.flush();
}

// The separator goes only between items: one item comes back unchanged and an empty list gives an
// empty string.
std::string join(const std::vector<std::string> &items, const char *separator) {
  std::string s;
  for (size_t i = 0; i < items.size(); ++i)
    s += (i ? separator : "") + items[i];
  return s;
}

std::string number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Both members are MATLAB matrix literals that outOdeSolver pastes into the script. Row o of a
// weights the slopes of stages 1 to o when the state after stage o is formed, and the last row
// gives the result of the whole step. Entry o of c is the time offset set after stage o, as a
// fraction of the step.
struct SButcher {
  const char *a;
  const char *c;
};

// Stage matrix and stage times by solver type.
SButcher butcherOf(int32_t type) {
  // Type 3 as an example: after stage 1 the state is y + H*k1 and the time t + H; after stage 2
  // the state is y + H/2*(k1 + k2) and the offset is back to 0. The number of entries in c sets
  // the number of stages, so a and c must have equally many rows and entries.
  switch (type) {
  case 2:
    return {"[1]", "[1]"};
  case 3:
    return {"[1 0; 1/2 1/2]", "[1 0]"};
  case 4:
    return {"[1/2 0 0; 0 3/4 0; 2/9 1/3 4/9]", "[1/2 3/4 1]"};
  case 5:
    return {"[1/2 0 0 0; 0 1/2 0 0; 0 0 1 0; 1/6 2/6 2/6 1/6]", "[1/2 1/2 1 0]"};
  case 6:
    return {"[ 1/5 0 0 0 0 0;\n"
            "3/40 9/40 0 0 0 0; \n"
            "44/45 -56/15 32/9 0 0 0; \n"
            "19372/6561 -25360/2187 64448/6561 -212/729 0 0; \n"
            "9017/3168 -355/33 46732/5247 49./176 -5103/18656 0; \n"
            "35/384 0 500/1113 125/192 -2187/6784, 11/84]",
            "[ 1/5 3/10 4/5 8/9 1 1]"};
  // Prince-Dormand RK8(7)13M, eighth-order weights; one row a line.
  // clang-format off
  case 7:
    return {"[5.555555555555556e-2 0 0 0 0 0 0 0 0 0 0 0 0;\n"
            "  2.083333333333333e-2 6.25e-2 0 0 0 0 0 0 0 0 0 0 0;\n"
            "  3.125e-2 0 9.375e-2 0 0 0 0 0 0 0 0 0 0;\n"
            "  3.125e-1 0 -1.171875 1.171875 0 0 0 0 0 0 0 0 0;\n"
            "  3.75e-2 0 0 1.875e-1 1.5e-1 0 0 0 0 0 0 0 0;\n"
            "  4.791013711111111e-2 0 0 1.122487127777778e-1 -2.550567377777778e-2 1.284682388888889e-2 0 0 0 0 0 0 0;\n"
            "  1.691798978729228e-2 0 0 3.878482784860432e-1 3.597736985150033e-2 1.969702142156661e-1 -1.727138523405018e-1 0 0 0 0 0 0;\n"
            "  6.90957533591923e-2 0 0 -6.342479767288542e-1 -1.611975752246041e-1 1.386503094588253e-1 9.409286140357563e-1 2.11636326481944e-1 0 0 0 0 0;\n"
            "  1.835569968390454e-1, 0 0 -2.468768084315592 -2.912868878163005e-1 -2.647302023311738e-2 2.8478387641928 2.813873314698498e-1 1.237448998633147e-1 0 0 0 0;\n"
            "  -1.215424817395888 0 0 1.667260866594577E1 9.15741828416818e-1 -6.056605804357471 -1.600357359415618E1 1.484930308629766E1 -1.337157573528985E1 5.134182648179638 0 0 0;\n"
            "  2.588609164382643e-1 0 0 -4.774485785489205 -4.350930137770325e-1 -3.049483332072242 5.577920039936099 6.15583158986104 -5.062104586736938 2.193926173180679 1.346279986593349e-1 0 0;\n"
            "  8.224275996265075e-1 0 0 -1.165867325727766E1 -7.576221166909362e-1 7.139735881595815e-1 1.207577498689006E1 -2.127659113920403 1.990166207048955 -2.342864715440403e-1 1.758985777079423e-1 0 0;\n"
            "  4.174749114153025e-2 0 0 0 0 -5.545232861123931e-2 2.393128072011801e-1 7.03510669403443e-1 -7.597596138144609e-1 6.605630309222863e-1 1.581874825101233e-1 -2.381095387528628e-1 2.5e-1]",
            "[5.555555555555556e-2 8.333333333333333e-2 1.25e-1 3.125e-1 3.75e-1 1.475e-1 4.65e-1 5.648654513822596e-1 6.5e-1, 9.246562776405044e-1 1 1 0]"};
  // clang-format on
  default:
    return {"", ""};
  }
}

// The port blocks are held weakly, so a system counts as enabled, triggered or action-driven only
// while such a block exists.
bool isEnabled(const CSystem &s) { return !s.enablePortBlock.expired(); }
bool isTriggered(const CSystem &s) { return !s.triggerPortBlock.expired(); }
bool isIfAction(const CSystem &s) { return !s.actionPortBlock.expired(); }

} // namespace

// Doubles each single quote, as a MATLAB character literal requires: it's becomes it''s. The
// surrounding quotes are left to the caller.
std::string matlabQuote(const std::string &text) {
  std::string s;
  for (char c : text) {
    s += c;
    if (c == '\'')
      s += '\'';
  }
  return s;
}

// Builds a MATLAB comment line that ties the code after it to a block by file path and SID, or to
// 'root' when there is no block, as for the top system. The text already ends in a newline, so a
// caller that adds endl gets an empty line after it.
std::string formatMapping(const std::string &kind, const std::shared_ptr<MdlTree::CSLXFile> &file,
                          const std::shared_ptr<CBlock> &block) {
  const std::string path = matlabQuote(file ? file->modelFile : std::string());
  if (block)
    return "%ZQV?: zqv_" + kind + "_custommapping('" + path + "', '" +
           std::to_string(block->sidNumber) + "');\n";
  return "%ZQV?: zqv_" + kind + "_custommapping('" + path + "', 'root');\n";
}

// The order of the pushes matters: text enters the indentation filter first and the caller's
// stream last. That stream has to outlive this object, because the destructor still flushes into
// it.
CPassOutput::CPassOutput(std::ostream &stream, const SMdlOptions &o) : options(o) {
  output.push(COutputFilter_AutoIndent(), 0, 0);
  output.push(stream, 0, 0);
}

CPassOutput::~CPassOutput() {
  output.flush();
  // Closes the chain, which lets go of the caller's stream after the last text has reached it.
  output.reset();
}

void CPassOutput::start(const std::shared_ptr<MdlTree::CSLXFile> &root) {
  // Set before anything is written, since the driver, the mapping comments and the sampling guards
  // all read it.
  file = root;
  auto model = root->modelInformation ? root->modelInformation->model : nullptr;
  if (!model || !model->system)
    return;
  // A live main system selects the short driver for that subtree; otherwise the whole model with
  // its time loop is written. A root without a model or top system produces no output.
  if (auto main = root->mainSystem.lock())
    outPartialModel(model, main.get());
  else
    outFullSimulationModel(model);
  output.flush();
}

// ---- the script

void CPassOutput::outFullSimulationModel(const std::shared_ptr<MdlTree::CModel> &model) {
  // These calls do more than build names: each one also records its name in globalVars, so they
  // must come before outGlobalVars below for the driver to declare them.
  const std::string inttime = getGlobalMdlVar_NoCheck(model.get(), "inttime");
  const std::string time = getGlobalMdlVar_NoCheck(model.get(), "time");
  const std::string start = getGlobalMdlVar_NoCheck(model.get(), "time_start");
  const std::string step = getGlobalMdlVar_NoCheck(model.get(), "time_step");
  const std::string stop = getGlobalMdlVar_NoCheck(model.get(), "time_stop");
  const std::string M = model->system->getUniqueOutputName();
  const bool continuous = file->modelInformation->hasContinuousStates;
  auto set = file->configSetInfo->activeConfigSet.lock();
  auto solver = set ? set->solver : nullptr;
  // The step, start and stop times come from the solver and are read through this pointer further
  // down, so this branch relies on ErrorExit not returning.
  if (!solver) {
    std::cerr << "Error: No active configuration set with solver settings\n";
    MdlError::ErrorExit();
  }

  output << "function " << file->modelName << "()" << endl;
  {
    CAutoIndent body(output, 1);
    std::vector<std::string> ws(file->workspaceVars.begin(), file->workspaceVars.end());
    if (!ws.empty())
      output << "global " << join(ws, " ") << endl;
    outGlobalVars(output);
    {
      // Cancels the indentation of the function body for the marker line; the addpath line between
      // the two markers is indented again.
      CAutoIndent column1(output, -1);
      output << "%{ZQV~:" << endl;
    }
    output << "addpath('" << matlabQuote(GetMatrixLibDirPath()) << "');" << endl;
    {
      CAutoIndent column1(output, -1);
      output << "%}" << endl << endl;
    }
    // Counts whole steps as an integer. The sampling guards from outBlock apply mod to it, which
    // would be unreliable on an accumulated floating-point time.
    output << inttime << " = uint64(0);" << endl;
    output << step << " = " << number(solver->fixedStep) << ";" << endl;
    output << start << " = " << number(solver->startTime) << ";" << endl;
    output << stop << " = " << number(solver->stopTime) << ";" << endl << endl;
    // Adding the step repeatedly gathers rounding error, so the limit is moved up by a tenth of a
    // step. With step 0.1 and stop 1 the limit is 1.01: a t slightly above 1 still runs, while 1.1
    // does not.
    output << stop << " = " << stop << " + " << step << "/10;" << endl << endl;
    // Placed after the time settings and before the _init call, so the initialisation code can use
    // the variables this script sets.
    if (!file->workspaceScript.empty())
      output << file->workspaceScript << ";" << endl << endl;
    output << M << "_init()"
           << ";" << endl
           << endl;
    // The loop keeps its own t because the solver moves the model's time variable between stages;
    // that variable is set from t again at the start of each turn.
    output << "t = " << start << ";" << endl;
    output << "while "
           << "t"
           << " <= " << stop << endl;
    {
      CAutoIndent loop(output, 1);
      output << time << " = t;" << endl << endl;
      // With continuous states the solver function is called instead, and it calls _step once per
      // stage.
      output << M << (continuous ? "_odesolver()" : "_step()") << ";" << endl << endl;
      output << inttime << " = " << inttime << " + 1;" << endl;
      output << "t = t + " << step << ";" << endl;
    }
    output << "end" << endl;
  }
  output << "end" << endl << endl;

  // Writing the systems also fills the state and derivative name sets through getCstateVar, so
  // this visit has to be finished before outOdeSolver reads them.
  MdlTree::CVisitor_Callback<CSystem> systems([this](CSystem *s) {
    outSystem(s->shared_from_this<CSystem>());
    return true;
  });
  systems.visit(model.get(), "");

  if (continuous) {
    // Drops the names left over from the last system, which would otherwise be declared in the
    // solver function too.
    globalVars.clear();
    outOdeSolver(model);
  }
}

// Writes a driver that calls _init and then _step of the chosen system once each, with no time
// loop and no solver, followed by the functions of the systems reached from it.
void CPassOutput::outPartialModel(const std::shared_ptr<MdlTree::CModel> &model, CSystem *system) {
  for (const char *n : {"inttime", "time", "time_start", "time_step", "time_stop"})
    getGlobalMdlVar_NoCheck(model.get(), n);
  const std::string S = system->getUniqueOutputName();
  output << "function " << file->modelName << "()" << endl;
  {
    CAutoIndent body(output, 1);
    output << "%ZQV?: zqv_perf_initcode()" << endl;
    output << S << "_init()"
           << ";" << endl
           << endl;
    output << S << "_step()"
           << ";" << endl;
  }
  output << "end" << endl << endl;

  MdlTree::CVisitor_Callback<CSystem> systems([this](CSystem *s) {
    outSystem(s->shared_from_this<CSystem>());
    return true;
  });
  systems.visit(system, "");
}

// ---- system functions

void CPassOutput::outSystem(const std::shared_ptr<CSystem> &system) {
  // Every MATLAB function needs its own global declarations, so the names are collected afresh for
  // each system.
  globalVars.clear();
  auto P = system->getParent<CBlockSubSystem>();
  const std::string S = system->getUniqueOutputName();

  // For these blocks the user's script is the function body. The parameters and results take the
  // port labels, since those are the names the script uses, and the body comes from the first
  // S-Function block found. No _init function is written, hence the early return.
  if (P && P->sfBlockType == "MATLAB Function") {
    std::vector<std::string> outs, ins;
    for (const auto &p : P->outPorts)
      outs.push_back(p ? p->label : std::string());
    for (const auto &p : P->inPorts)
      ins.push_back(p ? p->label : std::string());
    output << "function ";
    if (!outs.empty())
      output << "[" << join(outs, ", ") << "] = ";
    output << S << "_step(" << join(ins, ", ") << ")" << endl;
    for (const auto &b : system->blocks)
      if (auto fn = std::dynamic_pointer_cast<MdlTree::CBlockSFunction>(b)) {
        for (const auto &line : MdlTree::closeScriptFunctions(fn->scriptLines))
          output << line << endl;
        break;
      }
    output << endl;
    return;
  }

  if (P)
    outBlockDebug(output, P, false);

  const auto inports = live(system->inportBlocks);
  const auto outports = live(system->outportBlocks);
  auto enable = system->enablePortBlock.lock();
  auto trigger = system->triggerPortBlock.lock();

  // Step head.
  {
    // Constant signals are left out of the step head because they travel through _init instead.
    // The parameters carry the inport blocks' output names, the same text fmtPort returns for a
    // non-constant inport, so head and body agree.
    std::vector<std::string> results, params;
    for (const auto &o : outports)
      if (!o->constant)
        results.push_back(o->outputName);
    for (const auto &i : inports)
      if (!i->constant)
        params.push_back(i->outputName);
    if (P && enable && enable->showOutputPort && !enable->constant)
      params.push_back(enable->outputName);
    if (P && trigger && trigger->showOutputPort)
      params.push_back(trigger->outputName);
    output << "function ";
    // Tests the outports and not the collected results, so a system whose outputs are all constant
    // gets an empty result list, [] = , which MATLAB accepts.
    if (!outports.empty())
      output << "[" << join(results, ", ") << "] = ";
    output << S << "_step(" << join(params, ", ") << ")" << endl;
  }

  // Declarations stand above the body in the script, but which globals are needed is known only
  // once the blocks have been written. Each part therefore gets its own buffer, and they are
  // joined at the end.
  SBuffer initDecl, initBody, stepDecl, stepBody;
  stepDecl.os << formatMapping("func", file, P) << endl;
  initDecl.os << formatMapping("func", file, P) << endl;

  for (const auto &block : system->blocks) {
    stepBody.os << formatMapping("stmt", file, block) << endl;
    outBlockDebug(stepBody.os, block, false);
    // A separate buffer for each block shows whether it has any initialisation code; the mapping
    // comment goes into _init only if it does.
    std::ostringstream blockInit;
    outBlock(stepBody.os, stepDecl.os, blockInit, block);
    stepBody.os << endl;
    if (!blockInit.str().empty())
      initBody.os << formatMapping("stmt", file, block) << endl << blockInit.str();
  }

  std::vector<std::string> ws(file->workspaceVars.begin(), file->workspaceVars.end());
  if (!ws.empty())
    initDecl.os << "global " << join(ws, " ") << endl;

  for (const auto &b : system->blocks) {
    auto Q = std::dynamic_pointer_cast<CBlockSubSystem>(b);
    if (!Q || !Q->system)
      continue;
    const CSystem &I = *Q->system;
    std::vector<std::string> lines;
    // Port numbers start at 1 and the generated names at 0, so the outport with number 1 uses
    // last_output0.
    const auto innerOut = live(I.outportBlocks);
    if (isEnabled(I) || isTriggered(I) || isIfAction(I))
      for (const auto &o : innerOut)
        if (o->outputWhenDisabled == 0)
          lines.push_back("global " +
                          getGlobalVar(Q.get(), "last_output" + std::to_string(o->portNumber - 1)));
    // Constant outputs are results of the inner _init and not of its _step. The variable that
    // receives them must be visible in both functions of this system, so it is declared global.
    // The range test keeps portNumber - 1 a valid index into outPorts.
    if (!isTriggered(I) && (Q->atomic || isEnabled(I)) && I.whileIteratorBlock.expired() &&
        Q->sfBlockType != "MATLAB Function")
      for (const auto &o : innerOut)
        if (o->constant && o->portNumber >= 1 && size_t(o->portNumber) <= Q->outPorts.size())
          lines.push_back("global " + fmtPort(Q->outPorts[o->portNumber - 1].get()));
    // The outputs of an externally driven loop keep their value from init.
    auto loop = I.forIteratorBlock.lock();
    if (loop && loop->externalIterationSource)
      for (const auto &o : innerOut)
        if (!o->constant)
          lines.push_back("global " +
                          getGlobalVar(Q.get(), "out" + std::to_string(o->portNumber - 1)));
    // Goes into both functions, because a MATLAB global is shared only between functions that each
    // declare it.
    for (const auto &l : lines) {
      initDecl.os << l << "\n";
      stepDecl.os << l << "\n";
    }
  }

  // Has to follow the block loop and the getGlobalVar calls above, all of which add names to
  // globalVars.
  outGlobalVars(initDecl.os);
  if (!ws.empty())
    stepDecl.os << "global " << join(ws, " ") << endl;
  outGlobalVars(stepDecl.os);

  {
    CAutoIndent body(output, 1);
    const std::string decl = stepDecl.str();
    if (!decl.empty())
      output << decl << endl;
    output << stepBody.str();
  }
  output << "end" << endl << endl;

  // Init head.
  {
    // The counterpart of the step head, with the constant signals. An inport parameter is called,
    // for example, X_constant2 for output name X and port 2; outInport reads exactly this name to
    // copy the value into a global, so the two must be changed together.
    std::vector<std::string> results, params;
    for (const auto &o : outports)
      if (o->constant)
        results.push_back(o->outputName);
    for (const auto &i : inports)
      if (i->constant)
        params.push_back(i->outputName + "_constant" + std::to_string(i->portNumber));
    if (P && enable && enable->showOutputPort && enable->constant)
      params.push_back(enable->outputName);
    if (P && trigger && trigger->showOutputPort && trigger->constant)
      params.push_back(trigger->outputName);
    output << "function ";
    if (!outports.empty())
      output << "[" << join(results, ", ") << "] = ";
    output << S << "_init(" << join(params, ", ") << ")" << endl;
  }
  {
    CAutoIndent body(output, 1);
    const std::string decl = initDecl.str();
    if (!decl.empty())
      output << decl << endl;
    output << initBody.str();
  }
  output << "end" << endl << endl;
}

// Writes comment lines only. The SID and path are written for every call, the dependency and
// sample time details only when writeDependsContinuous is set.
void CPassOutput::outBlockDebug(std::ostream &os, const std::shared_ptr<CBlock> &block, bool) {
  os << "% Module SID:" << block->sidNumber << " " << block->namePath << "\n";
  if (!options.writeDependsContinuous)
    return;
  os << "% DependsContinuous: " << int(block->dependsContinuous) << "\n";
  os << "% Pure: " << int(block->pure) << "\n";
  os << "% Constant: " << int(block->constant) << "\n";
  os << "% SampleTime = " << block->activation.period << "\n";
  os << "% SampleTimeOffset = " << block->activation.offset << "\n";
}

// Writes one block or one part of a split block, with the condition under which it runs. The given
// block decides the timing, while its origin, if it is a part, supplies the ports and parameters
// for the writer.
void CPassOutput::outBlock(std::ostream &stepBody, std::ostream &stepDecl, std::ostream &blockInit,
                           const std::shared_ptr<CBlock> &given) {
  auto set = file->configSetInfo->activeConfigSet.lock();
  const double fixedStep = set && set->solver ? set->solver->fixedStep : 0.0;

  SOutBlockInfo info;
  info.iface = this;
  std::shared_ptr<CBlock> block = given;
  auto part = std::dynamic_pointer_cast<MdlTree::CSplitBlock>(given);
  if (part) {
    // The name of a part tells its role. "Update" is tested first, so a name containing both words
    // counts as an update part. None of the parts writes the output; that is left to the block
    // itself.
    const std::string &n = part->name;
    info.outputPart = false;
    if (n.find("Update") != std::string::npos) {
      info.updatePart = true;
      info.statePart = false;
    } else if (n.find("State") != std::string::npos) {
      info.statePart = true;
      info.updatePart = false;
    } else {
      info.statePart = false;
      info.updatePart = part->splitParts.empty();
    }
    if (auto origin = part->origin.lock())
      block = origin;
  } else {
    info.outputPart = true;
    info.statePart = false;
    // An unsplit block does its output and its update in one go; once it has parts, the update is
    // left to them.
    info.updatePart = given->splitParts.empty();
  }

  std::vector<std::string> conditions;
  // The solver sets this flag in its first stage only, so the block runs once per step and not
  // once per stage.
  if (given->odeActivation == CBlock::ACT_MAJOR_STEP)
    conditions.push_back("(" + getGlobalMdlVar(given.get(), "is_major_step") + ")");
  // A block slower than the base step, or shifted against it, runs only on matching step counts.
  // With a fixed step of 0.1, a period of 0.5 and an offset of 0.1 the guard is mod(inttime, 5) ==
  // 1, true at steps 1, 6, 11 and so on.
  if (given->activation.period != fixedStep || given->activation.offset != 0) {
    auto model = given->findParent<MdlTree::CModel>();
    const std::string inttime = getGlobalMdlVar_NoCheck(model.get(), "inttime");
    // Rounded and not truncated: 0.3 / 0.1 is slightly below 3 in floating point and would be cut
    // to 2.
    const int32_t periodSteps = int32_t(std::lround(given->activation.period / fixedStep));
    const int32_t offsetSteps = int32_t(std::lround(given->activation.offset / fixedStep));
    char buf[512];
    std::snprintf(buf, sizeof buf, "mod(%s, %d) == %d", inttime.c_str(), periodSteps, offsetSteps);
    conditions.push_back(buf);
  }

  // Optional because the indentation exists only with a guard, and because it must be ended by
  // hand before the closing end is written.
  std::optional<CAutoIndent> guarded;
  if (!conditions.empty()) {
    stepBody << "if " << join(conditions, " && ") << endl;
    guarded.emplace(stepBody, 1);
    if (!part) {
      const bool inport = std::dynamic_pointer_cast<MdlTree::CBlockInport>(block) != nullptr;
      // A guarded block may leave its outputs unassigned in a step, so they are marked beforehand.
      // Inports are left out, as their values arrive as parameters.
      if (!inport)
        for (const auto &port : block->outPorts) {
          if (!port || port->kind == CBlock::CPort::PortType_Pseudo)
            continue;
          // A buffered port lives in a global and keeps its value between steps, so its mark
          // belongs in _init. An unbuffered one is a local that starts anew with each call, so its
          // mark goes to the top of _step.
          const std::string line = "%ZQV?: " + fmtPort(port.get()) + " = zqv_undef_weak();\n";
          (isPortBuffered(port.get()) ? blockInit : stepDecl) << line;
        }
      if (std::dynamic_pointer_cast<MdlTree::CBlockOutport>(block))
        stepDecl << "%ZQV?: " << block->outputName << " = zqv_undef_weak();\n";
    }
  }

  // Code of a constant block is run once: the writer's normal output is sent to _init, and out and
  // init are then the same stream.
  info.out = given->odeActivation == CBlock::ACT_CONSTANT ? &blockInit : &stepBody;
  info.init = &blockInit;
  outBlock2(block, info);

  if (guarded) {
    guarded.reset();
    stepBody << "end" << endl;
  }
}

// ---- block writers

void CPassOutput::outBlock2(const std::shared_ptr<CBlock> &block, SOutBlockInfo &info) {
  // The first matching class wins, so a class derived from one listed here must be tested before
  // its base. The writers cast back with static_cast and rely on this choice being right. Classes
  // not listed write their own code through outBlock.
  CBlock &b = *block;
  using namespace MdlTree;
  if (dynamic_cast<CBlockSumProduct *>(&b))
    return outSumProduct(b, info);
  if (dynamic_cast<CBlockMinMax *>(&b))
    return outMinMax(b, info);
  if (dynamic_cast<CBlockConcatenate *>(&b))
    return outConcatenate(b, info);
  if (dynamic_cast<CBlockIntegrator *>(&b))
    return outIntegrator(b, info);
  if (dynamic_cast<CBlockInport *>(&b))
    return outInport(b, info);
  if (dynamic_cast<CBlockOutport *>(&b))
    return outOutport(b, info);
  // Displays only, so it needs no code in the script.
  if (dynamic_cast<CBlockScope *>(&b))
    return;
  // A Terminator only ends a signal: no code, and no internal-error report.
  if (dynamic_cast<CBlockTerminator *>(&b))
    return;
  if (dynamic_cast<CBlockDelayBase *>(&b))
    return outDelay(b, info);
  if (dynamic_cast<CBlockSubSystem *>(&b))
    return outSubSystem(b, info);
  if (dynamic_cast<CBlockForIterator *>(&b))
    return outForIterator(b, info);
  if (dynamic_cast<CBlockWhileIterator *>(&b))
    return outWhileIterator(b, info);
  if (dynamic_cast<CBlockEnablePort *>(&b))
    return outEnablePort(b, info);
  if (dynamic_cast<CBlockResetPort *>(&b))
    return outResetPort(b, info);
  if (dynamic_cast<CBlockActionPort *>(&b))
    return outActionPort(b, info);
  if (dynamic_cast<CBlockTriggerPort *>(&b))
    return outTriggerPort(b, info);
  if (dynamic_cast<CBlockMultiPortSwitch *>(&b))
    return outMultiPortSwitch(b, info);
  if (dynamic_cast<CBlockSelector *>(&b))
    return outSelector(b, info);
  if (dynamic_cast<CBlockIf *>(&b))
    return outIf(b, info);
  if (dynamic_cast<CBlockSwitchCase *>(&b))
    return outSwitchCase(b, info);
  if (dynamic_cast<CBlockBusCreator *>(&b))
    return outBusCreator(b, info);
  if (dynamic_cast<CBlockBusSelector *>(&b))
    return outBusSelector(b, info);
  if (dynamic_cast<CBlockBusAssignment *>(&b))
    return outBusAssignment(b, info);
  if (dynamic_cast<CBlockMux *>(&b))
    return outMux(b, info);
  if (dynamic_cast<CBlockDemux *>(&b))
    return outDemux(b, info);
  if (dynamic_cast<CBlockDiscreteIntegrator *>(&b))
    return outDiscreteIntegrator(b, info);
  if (dynamic_cast<CBlockFcn *>(&b))
    return outFcn(b, info);
  if (dynamic_cast<CBlockOpTable *>(&b))
    return outOpTable(b, info);
  b.outBlock(info);
}

namespace {
// A block the writer cannot express is reported and skipped.
bool refuse(CBlock &b, const char *what) {
  std::cerr << "ERROR: " << b.blockType << " block '" << b.namePath << "' " << what << "\n";
  return false;
}
} // namespace

// Builds one expression from the inputs and their operator texts. Operators "", "+" and "-" on a,
// b and c give a + b - c; an operator ending in a letter becomes a call, such as sum(a).
void CPassOutput::outSumProduct(CBlock &block, SOutBlockInfo &info) {
  auto &b = static_cast<MdlTree::CBlockSumProduct &>(block);
  // Each operator takes the input of the same index, so there may be more inputs than operators
  // but not fewer.
  if (b.outPorts.empty() || b.operators.size() > b.inPorts.size() || b.operators.empty()) {
    refuse(b, "has fewer inputs than operators");
    return;
  }
  std::ostream &out = *info.out;
  std::vector<std::string> in;
  for (size_t i = 0; i < b.operators.size(); ++i)
    in.push_back(fmtPort(b.inPorts[i].get()));
  for (size_t i = 0; i < b.operators.size(); ++i)
    if (b.operators[i] == "sum")
      out << in[i] << " = " << in[i] << "(:);\n";
  out << fmtPort(b.outPorts[0].get()) << " = ";
  for (size_t i = 0; i < b.operators.size(); ++i) {
    const std::string &s = b.operators[i];
    if (s.empty())
      out << in[i];
    else if (std::isalpha(static_cast<unsigned char>(s.back())))
      out << s << "(" << in[i] << ")";
    else
      out << " " << s << " " << in[i];
  }
  out << ";\n";
}

// The generated calls take two arguments each, so several inputs are paired level by level into a
// tree. Inputs a, b, c with min give min(a, b) and min(c), then min(min(a, b), min(c)). A single
// input becomes min(a), the smallest element of a vector.
void CPassOutput::outMinMax(CBlock &block, SOutBlockInfo &info) {
  auto &b = static_cast<MdlTree::CBlockMinMax &>(block);
  if (b.inPorts.empty() || b.functions.empty() || b.outPorts.empty()) {
    refuse(b, "has no input or no function");
    return;
  }
  const std::string f = b.functions[0];
  std::vector<std::string> L;
  for (const auto &p : b.inPorts)
    L.push_back(fmtPort(p.get()));
  if (L.size() == 1)
    L[0] = f + "(" + L[0] + ")";
  // Each level halves the count, rounding up: 3 inputs need 2 levels, 4 need 2 and 5 need 3. One
  // input needs none, since it was wrapped above.
  const int levels = int(std::ceil(std::log2(double(L.size()))));
  for (int level = 0; level < levels; ++level) {
    const size_t n = L.size();
    for (size_t j = 0; 2 * j < n; ++j) {
      if (2 * j + 1 < n) {
        // Results overwrite the front of the list. This works because the pair read for j lies at
        // 2j and 2j + 1, at or beyond the place written.
        L[j] = f + "(" + L[2 * j] + ", " + L[2 * j + 1] + ")";
      } else {
        L[j] = L[2 * j];
        if (L[j].compare(0, 3, "min") != 0 && L[j].compare(0, 3, "max") != 0)
          L[j] = f + "(" + L[j] + ")";
      }
    }
    L.resize((n + 1) / 2);
  }
  *info.out << fmtPort(b.outPorts[0].get()) << " = " << L[0] << ";\n";
}

// The dimension is the first argument: function cat, dimension 2 and inputs a and b give cat(2,a,
// b).
void CPassOutput::outConcatenate(CBlock &block, SOutBlockInfo &info) {
  auto &b = static_cast<MdlTree::CBlockConcatenate &>(block);
  if (b.functions.empty() || b.outPorts.empty()) {
    refuse(b, "has no function");
    return;
  }
  std::vector<std::string> in;
  for (const auto &p : b.inPorts)
    in.push_back(fmtPort(p.get()));
  *info.out << fmtPort(b.outPorts[0].get()) << " = " << b.functions[0] << "(" << b.dimension << ","
            << join(in, ", ") << ");\n";
}

void CPassOutput::outIntegrator(CBlock &block, SOutBlockInfo &info) {
  auto &b = static_cast<MdlTree::CBlockIntegrator &>(block);
  // Both names are fetched whichever part is being written, so a state is registered together with
  // its derivative, as the solver needs.
  const std::string s = getCstateVar(&b, "", false);
  const std::string ds = getCstateVar(&b, "", true);
  // The output is the state itself; it is the solver that advances the state from the derivative
  // stored in the update part.
  if (info.outputPart && !b.outPorts.empty()) {
    *info.out << fmtPort(b.outPorts[0].get()) << " = " << s << ";\n";
    *info.init << s << " = " << b.initialCondition << ";\n";
  }
  // The initial derivative takes its size from the state, so the state's own initial value must
  // come earlier in _init. For an unsplit block the branch above sees to that.
  if (info.updatePart) {
    const std::string u = b.inPorts.empty() ? std::string(" 0 ") : fmtPort(b.inPorts[0].get());
    *info.out << ds << " = " << u << ";\n";
    *info.init << ds << " = zeros(size(" << s << "));\n";
  }
}

void CPassOutput::outInport(CBlock &block, SOutBlockInfo &info) {
  auto &b = static_cast<MdlTree::CBlockInport &>(block);
  // A non-constant inport is already a parameter of _step and needs no code. Outside a subsystem
  // nothing is written either.
  if (!b.constant || !b.findParent<CBlockSubSystem>())
    return;
  // Copies the _init parameter into a global so that _step can read it; fmtPort returns this same
  // unique name for a constant inport.
  setBlockGlobalVar(&b);
  *info.init << b.getUniqueOutputName() << " = " << b.outputName << "_constant" << b.portNumber
             << ";\n";
}

// Assigns to the name listed as a result in the function head, which is how the value leaves the
// system. An outport without input yields 0.
void CPassOutput::outOutport(CBlock &block, SOutBlockInfo &info) {
  const std::string in =
      block.inPorts.empty() ? std::string(" 0 ") : fmtPort(block.inPorts[0].get());
  *info.out << block.outputName << " = " << in << ";\n";
}

void CPassOutput::outFcn(CBlock &block, SOutBlockInfo &info) {
  auto &b = static_cast<MdlTree::CBlockFcn &>(block);
  std::string e = b.expression;
  // Square-bracket indexing turns into MATLAB parentheses before u itself is replaced, because
  // this pattern needs the literal u. With input x, sin(u[1])+u[2] becomes sin(u(1))+u(2) and then
  // sin(x(1))+x(2). The word boundaries leave the u inside names such as sum alone.
  e = std::regex_replace(e, std::regex("\\bu\\[([^\\]]*)\\]"), "u($1)");
  const std::string in1 = b.inPorts.empty() ? std::string(" 0 ") : fmtPort(b.inPorts[0].get());
  e = std::regex_replace(e, std::regex("\\bu\\b"), in1);
  if (b.outPorts.empty())
    return;
  *info.out << fmtPort(b.outPorts[0].get()) << " = " << e << ";\n";
}

void CPassOutput::outOpTable(CBlock &block, SOutBlockInfo &info) {
  auto &b = static_cast<MdlTree::CBlockOpTable &>(block);
  // The operation's format refers to a fixed number of operands, so the input count is checked
  // before the text is built.
  if (b.outPorts.empty() || size_t(b.opFormat.operandCount) > b.inPorts.size()) {
    refuse(b, "has fewer inputs than its operation needs");
    return;
  }
  *info.out << fmtPort(b.outPorts[0].get()) << " = " << b.fmtOpTable(info) << ";\n";
}

// ---- the solver

void CPassOutput::outOdeSolver(const std::shared_ptr<MdlTree::CModel> &model) {
  // The name calls register the time variables in globalVars, which is why they precede
  // outGlobalVars. States and derivatives are paired by index below, so both lists need the same
  // length and order.
  const std::string M = model->system->getUniqueOutputName();
  const std::string T = getGlobalMdlVar_NoCheck(model.get(), "time");
  const std::string H = getGlobalMdlVar_NoCheck(model.get(), "time_step");
  const std::string E = getGlobalMdlVar_NoCheck(model.get(), "time_stop");
  const std::string J = getGlobalMdlVar_NoCheck(model.get(), "is_major_step");
  const std::vector<std::string> S(cstateVars.begin(), cstateVars.end());
  const std::vector<std::string> D(cstateDotVars.begin(), cstateDotVars.end());
  auto set = file->configSetInfo->activeConfigSet.lock();
  const int32_t type = set && set->solver ? set->solver->solverType : 0;

  output << "function " << M << "_odesolver()" << endl;
  std::optional<CAutoIndent> body;
  body.emplace(output, 1);
  outGlobalVars(output);
  output << "global " << join(S, " ") << endl;
  output << "global " << join(D, " ") << endl << endl;
  const SButcher table = butcherOf(type);
  if (!*table.a)
    std::cerr << "Error: Invalid solver type\n";
  // Both tables are scaled by the step here, so the loop can add slopes and time offsets without
  // multiplying by it again.
  output << "butcher_ab = " << table.a << " .* " << H << ";" << endl;
  output << "butcher_c = " << table.c << " .* " << H << ";" << endl;
  output << "order = length(butcher_c);" << endl;
  // One row per stage and one column per state element, so a state of any shape is stored
  // flattened.
  for (size_t i = 0; i < S.size(); ++i)
    output << "k" << i << " = zeros(order, numel(" << S[i] << "));" << endl;
  output << endl;
  for (size_t i = 0; i < S.size(); ++i)
    output << "y" << i << " = " << S[i] << "(:);" << endl;
  output << "t = " << T << ";" << endl << endl;
  output << "for o=1:order" << endl;
  {
    CAutoIndent loop(output, 1);
    // At the last step the first stage still runs, but a later stage time can pass the limit. With
    // step 0.1 and limit 1.01, a step from t = 1 moves on to 1.05 or 1.1, and the loop then ends.
    output << "if (" << T << " > " << E << ")" << endl;
    // Leaving early puts the states back to where the step started.
    for (size_t i = 0; i < S.size(); ++i)
      output << "  " << S[i] << "(:) = y" << i << ";" << endl;
    output << "  break;" << endl;
    output << "end" << endl << endl;
    // Must be set before the _step call, whose guards read it.
    output << J << " = o == 1;" << endl;
    output << M << "_step()"
           << ";" << endl
           << endl;
    for (size_t i = 0; i < D.size(); ++i)
      output << "k" << i << "(o, :) = " << D[i] << "(:);" << endl;
    // Each stage starts again from the saved y and adds the weighted slopes so far, without
    // building on the previous stage's state. For type 5, stage 1 gives y + H/2*k1 and stage 4
    // gives y + H/6*(k1 + 2*k2 + 2*k3 + k4).
    for (size_t i = 0; i < D.size(); ++i)
      output << "x" << i << " = y" << i << ";" << endl;
    output << "for i = 1:o" << endl;
    for (size_t i = 0; i < D.size(); ++i)
      output << "  x" << i << " = x" << i << " + butcher_ab(o, i) .* k" << i << "(i, :)';" << endl;
    output << "end" << endl;
    // Assigning through (:) keeps the shape the state had, although x is a column.
    for (size_t i = 0; i < S.size(); ++i)
      output << S[i] << "(:) = x" << i << "(:);" << endl;
    output << endl;
    output << T << " = t + butcher_c(o);" << endl;
  }
  output << "end" << endl;
  body.reset();
  output << "end" << endl;
}

// ---- names

std::string CPassOutput::fmtPort(MdlTree::plain_ptr<CBlock::CPort> port) {
  // Returns the MATLAB text by which a port's value is read or written. Input-like ports take the
  // name of the first port driving them, so writer and reader meet on the same variable; an
  // unconnected one reads as 0.
  if (!port)
    return " 0 ";
  std::shared_ptr<CBlock::CPort> driver;
  switch (port->kind) {
  case CBlock::CPort::PortType_In:
  case CBlock::CPort::PortType_Enable:
  case CBlock::CPort::PortType_Trigger:
  case CBlock::CPort::PortType_Reset:
  case CBlock::CPort::PortType_IfAction:
    for (const auto &p : port->getConnected())
      if (p) {
        driver = p;
        break;
      }
    if (!driver)
      return " 0 ";
    break;
  default:
    break;
  }
  CBlock::CPort *d = driver ? driver.get() : port.get();
  // Asked of the driving port and not of the reader, so that all users of one signal get the same
  // answer.
  const bool buffered = isPortBuffered(d);
  std::shared_ptr<CBlock> B = d->getBlock();
  if (!B)
    return " 0 ";
  // These names must match the parameters in the function heads of outSystem; a constant one is
  // read from the global that _init fills.
  if (std::dynamic_pointer_cast<MdlTree::CBlockInport>(B) ||
      std::dynamic_pointer_cast<MdlTree::CBlockEnablePort>(B))
    return B->constant ? B->getUniqueOutputName() : B->outputName;
  if (std::dynamic_pointer_cast<MdlTree::CBlockTriggerPort>(B) ||
      std::dynamic_pointer_cast<MdlTree::CBlockActionPort>(B))
    return B->outputName;
  const std::string k = std::string(CBlock::CPort::PortTypeStr[d->kind]) + std::to_string(d->index);
  // Reading a buffered port registers the global in the current system as well, so that both the
  // writing and the reading function declare it.
  if (buffered)
    return getGlobalVar(B.get(), k);
  return B->outputName + "_" + k;
}

// Tells whether an output must live in a global because some reader runs at another time than its
// writer. A block with period 0.5 read by one with period 0.1 leaves its reader without a fresh
// value in most steps, so the last one must survive. The answer depends on the activations, which
// therefore must not change while code is being written.
bool CPassOutput::isPortBuffered(MdlTree::plain_ptr<CBlock::CPort> port) {
  if (!port || port->kind != CBlock::CPort::PortType_Out)
    return false;
  auto A = port->getBlock();
  if (!A)
    return false;
  for (const auto &p : port->getConnected()) {
    auto C = p ? p->getBlock() : nullptr;
    if (!C)
      continue;
    if (C->activation.kind != A->activation.kind ||
        !(C->activation.period == A->activation.period) ||
        !(C->activation.offset == A->activation.offset) || C->odeActivation != A->odeActivation)
      return true;
  }
  return false;
}

// Registers the name twice: in globalVars for the current function and in the state or derivative
// set, which survives from system to system and later feeds the solver.
std::string CPassOutput::getCstateVar(MdlTree::plain_ptr<CBlock> block, const std::string &suffix,
                                      bool derivative) {
  const std::string name =
      block->getUniqueOutputName() + (derivative ? "_cstatedot" : "_cstate") + suffix;
  globalVars.insert(name);
  (derivative ? cstateDotVars : cstateVars).insert(name);
  return name;
}

// Asking for the name is enough to have it declared global, provided this happens before
// outGlobalVars runs for the function.
std::string CPassOutput::getGlobalVar(MdlTree::plain_ptr<CBlock> block, const std::string &name) {
  const std::string v = block->getUniqueOutputName() + "_" + name;
  globalVars.insert(v);
  return v;
}

std::string CPassOutput::getGlobalMdlVar(MdlTree::plain_ptr<CBlock> block,
                                         const std::string &name) {
  // The block's dependence on time must be known beforehand; a block that reads time without being
  // marked so ends the run with an error.
  if (name == "time" && !block->dependsTime()) {
    std::cerr << block->namePath << ": Block uses time variable but does not depend on time\n";
    MdlError::ErrorExit();
  }
  auto model = block->findParent<MdlTree::CModel>();
  return getGlobalMdlVar_NoCheck(model.get(), name);
}

std::string CPassOutput::getGlobalMdlVar_NoCheck(MdlTree::plain_ptr<MdlTree::CModel> model,
                                                 const std::string &suffix) {
  // Prefixes the name with the top system's unique name, so every function arrives at the same
  // global. Without a model or top system the file's model name is used.
  const std::string M = model && model->system ? model->system->getUniqueOutputName()
                                               : (file ? file->modelName : std::string());
  const std::string v = M + "_" + suffix;
  globalVars.insert(v);
  return v;
}

// Unlike getGlobalVar this registers nothing, so the variable stays local to the generated
// function.
std::string CPassOutput::getLocalVar(MdlTree::plain_ptr<CBlock> block, const std::string &name) {
  return block->outputName + "_" + name;
}

// Unconnected ports appear as 0 and are not dropped, which keeps the positions in the list.
std::string CPassOutput::fmtPorts(const TPorts &ports, const char *separator) {
  std::vector<std::string> texts;
  for (const auto &p : ports)
    texts.push_back(fmtPort(p.get()));
  return join(texts, separator);
}

// Lists the outer ports whose inner outport has the given constancy. It walks the inner outports
// in the same order as the function heads in outSystem, so constant = false lines up with the
// results of _step and true with those of _init.
std::string CPassOutput::fmtConstantOutPorts(MdlTree::plain_ptr<CBlockSubSystem> s, bool constant,
                                             const char *separator) {
  std::vector<std::string> texts;
  if (s->system)
    for (const auto &o : live(s->system->outportBlocks))
      if (o->constant == constant && o->portNumber >= 1 &&
          size_t(o->portNumber) <= s->outPorts.size())
        texts.push_back(fmtPort(s->outPorts[o->portNumber - 1].get()));
  return join(texts, separator);
}

// The input side works the same way: false matches the inport parameters of _step, true those of
// _init.
std::string CPassOutput::fmtConstantInPorts(MdlTree::plain_ptr<CBlockSubSystem> s, bool constant,
                                            const char *separator) {
  std::vector<std::string> texts;
  if (s->system)
    for (const auto &i : live(s->system->inportBlocks))
      if (i->constant == constant && i->portNumber >= 1 &&
          size_t(i->portNumber) <= s->inPorts.size())
        texts.push_back(fmtPort(s->inPorts[i->portNumber - 1].get()));
  return join(texts, separator);
}

void CPassOutput::setBlockGlobalVar(MdlTree::plain_ptr<CBlock> block) {
  globalVars.insert(block->getUniqueOutputName());
}

// Prints only what has been registered so far, so it has to come after the code that asks for the
// names.
void CPassOutput::outGlobalVars(std::ostream &os) {
  for (const auto &v : globalVars)
    os << "global " << v << endl;
}
