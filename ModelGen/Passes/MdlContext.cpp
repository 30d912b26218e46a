/*
 * Converts one model archive into a program by reading it into a node tree and running passes over
 * that tree in a fixed order. The passes share root, so later ones see what earlier ones left in
 * it, and finishPass dumps and checks the tree in between. Commented blocks are removed early, so
 * that they affect neither the solver step nor the connections. The writer comes last and sends
 * the result to standard output or to a file.
 */
#include "ModelGen/Passes/MdlContext.h"

#include "ModelGen/Passes/PassConnect.h"
#include "ModelGen/Passes/PassGotoFrom.h"
#include "ModelGen/Passes/PassOutput.h"
#include "ModelGen/Passes/PassOutputName.h"
#include "ModelGen/Passes/PassSchedule.h"
#include "ModelGen/Blocks/BlockFactory.h"
#include "ModelGen/Reader/MdlTreeConfigSet.h"
#include "ModelGen/Reader/FindMainBlock.h"
#include "ModelGen/Reader/MdlTreeBlock.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "ModelGen/Reader/ZQVCodeGen.h"
#include "Shared/GCDDouble.h"
#include "qblib2/Misc/TempOutputFile.h"
#include "ModelGen/Reader/MdlError.h"
#include "ModelGen/Reader/MdlTreeModel.h"
#include "ModelGen/Reader/MdlTreeVisitor.h"
#include "ModelGen/Reader/PassCheck.h"
#include "ModelGen/Reader/PassPrintXML.h"
#include "qblib2/Misc/ZipFile.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <list>
#include <set>

CMdlContext::CMdlContext(SMdlOptions &o)
    : options(o), state(static_cast<EState>(0)), passNumber(0) {}

CMdlContext::~CMdlContext() = default;

bool CMdlContext::process() {
  MdlTree::CObject::BreakNextId = options.breakid;
  MdlError::Error.Init(options.warningLevel, options.noteLevel);

  auto zip = std::make_shared<CZipFile>("unzip");
  if (!zip->open(options.infile)) {
    std::cerr << "Cannot open file " << options.infile << "\n";
    return false;
  }
  root = MdlTree::make_node<MdlTree::CSLXFile>(nullptr, zip);
  root->modelName = std::filesystem::path(options.infile).stem().string();
  root->modelFile = options.infile;

  queryWorkspace();

  MdlTree::installBlockFactory();
  root->Parse(nullptr);

  {
    // PostParse needs a walk of its own after Parse: an S-Function block, for example, looks up a
    // Stateflow chart that may be read later than the block.
    MdlTree::CVisitor_Callback<MdlTree::CNode> post([](MdlTree::CNode *n) {
      n->PostParse();
      return true;
    });
    post.visit(root.get(), "");
  }
  finishPass("PostParse", StateParsed);

  passRemCommented();
  finishPass("RemCommented", StateParsed);

  CFindMainBlock(options).start(root);
  finishPass("FindMainBlock", StateParsed);

  passSolver();
  finishPass("Solver", StateParsed);

  CPassConnect().start(root);
  finishPass("Connect", StateConnected);

  {
    CPassGotoFrom gotoFrom;
    gotoFrom.start(root);
  }
  finishPass("GotoFrom", StateConnected);

  CPassSchedule(options).start(root);
  finishPass("Schedule", StateConnected);

  CPassOutputName().start(root);
  finishPass("OutputName", StateConnected);

  passWriter();
  return true;
}

// The dump goes to the working folder, first as debug1_PostParse.xml. If the file cannot be
// opened, the dump is skipped, but the check still runs with the state given by the caller.
void CMdlContext::finishPass(const char *passName, EState s) {
  ++passNumber;
  state = s;
  char name[256];
  std::snprintf(name, sizeof name, "debug%d_%s.xml", passNumber, passName);
  {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    if (out)
      CPassPrintXML(out).start(root);
  }
  CPassCheck(passName, s).start(root);
}

void CMdlContext::queryWorkspace() {
  const std::filesystem::path infile(options.infile);
  const std::string script = root->modelName + "_workspace";
  const std::filesystem::path path = infile.parent_path() / (script + ".m");
  std::error_code ec;
  // For dir/foo.slx the script is dir/foo_workspace.m. With the error code, a failing lookup
  // counts as no script instead of throwing.
  if (!std::filesystem::is_regular_file(path, ec))
    return;
  root->workspaceScript = script;
  root->workspaceFile = path.string();
  std::string self = GetExecFileName();
  // The name zqv-mdlcodegen becomes zqv-codegen; 10 is the length of the replaced text.
  const size_t at = self.find("mdlcodegen");
  if (at != std::string::npos)
    self.replace(at, 10, "codegen");
  std::list<std::string> globals;
  // A failed query leaves the names as it found them; the run goes on.
  (void)CZQVCodeGen(GetExePath() + self)
      .extractVars(root->workspaceFile, root->workspaceVars, globals);
}

void CMdlContext::passRemCommented() {
  MdlTree::CVisitor_List<MdlTree::CBlock> blocks(root);
  for (const auto &block : blocks.list) {
    if (!block->commented)
      continue;
    auto system = block->findParent<MdlTree::CSystem>();
    if (!system)
      continue;
    // Collected again for each commented block, since the removal of an earlier one may have taken
    // lines out of the tree.
    MdlTree::CVisitor_List<MdlTree::CLine> lines(root);
    auto names = [&block](const std::string &end) {
      // The sid is the part before the hash: for sid 12, the end 12#out:1 matches and 121#out:1
      // does not. An end without a hash is compared whole.
      const size_t hash = end.find('#');
      return end.substr(0, hash) == block->sid;
    };
    for (const auto &line : lines.list) {
      if (!names(line->src) && !names(line->dst))
        continue;
      // A branch sits in its parent's list, other lines in the system's. The loop stops right
      // after erase, which makes the iterator invalid.
      if (MdlTree::CLine *owner = line->parentLine) {
        auto &b = owner->branches;
        for (auto it = b.begin(); it != b.end(); ++it)
          if (*it == line) {
            b.erase(it);
            break;
          }
      } else {
        system->lines.remove(line);
      }
    }
    system->blocks.remove(block);
  }
}

void CMdlContext::passSolver() {
  std::shared_ptr<MdlTree::CConfigSet> set = root->configSetInfo->activeConfigSet.lock();
  if (!set || !set->solver) {
    std::cerr << "Error: No active configuration set with solver settings\n";
    MdlError::ErrorExit();
  }
  MdlTree::CConfigSolverCC &solver = *set->solver;
  MdlTree::CVisitor_List<MdlTree::CBlock> blocks(root);

  // Positive infinity asks for a derived step. Zero, negative and non-finite sample times take no
  // part. With no usable time, start 0 and stop 10 give 10 / 50 = 0.2, the same value as for an
  // endless run.
  if (std::isinf(solver.fixedStep) && solver.fixedStep > 0) {
    std::set<double> times;
    for (const auto &b : blocks.list)
      if (b->sampleTime > 0 && std::isfinite(b->sampleTime))
        times.insert(b->sampleTime);
    if (times.empty()) {
      solver.fixedStep =
          std::isinf(solver.stopTime) ? 0.2 : (solver.stopTime - solver.startTime) / 50;
    } else {
      solver.fixedStep = foldFixedStep(times);
    }
    // A step that ends at zero or below, or is not finite, cannot drive the loop.
    if (!std::isfinite(solver.fixedStep) || !(solver.fixedStep > 0)) {
      std::cerr << "Error: Cannot determine fixed step size\n";
      MdlError::ErrorExit();
    }
  }

  // Commented blocks are gone from the tree by now, so their states do not count.
  bool continuous = false;
  for (const auto &b : blocks.list)
    if (dynamic_cast<MdlTree::CBlockAttr_ContinousState *>(b.get()))
      continuous = true;
  root->modelInformation->hasContinuousStates = continuous;
  if (continuous && solver.solverType == 1) {
    std::cerr << "Error: Model has continuous states and discrete solver\n";
    MdlError::ErrorExit();
  }
}

double CMdlContext::foldFixedStep(const std::set<double> &times) {
  // The set is sorted, so the smallest time is folded in first; 0.2 and 0.3 give about 0.1. An
  // empty set would return infinity, so passSolver handles that case itself.
  double step = std::numeric_limits<double>::infinity();
  for (double t : times)
    step = gcd_double(step, t);
  return step;
}

void CMdlContext::passWriter() {
  if (options.outfile.empty() || options.outfile == "-") {
    {
      CPassOutput writer(std::cout, options);
      writer.start(root);
    }
    std::cout.flush();
    return;
  }
  // The program appears under its name only when it is complete.
  CTempOutputFile target(options.outfile);
  std::ofstream out(target.tempPath(), std::ios::binary | std::ios::trunc);
  if (!out) {
    std::cerr << "Cannot open file " << options.outfile << "\n";
    MdlError::ErrorExit();
  }
  {
    CPassOutput writer(out, options);
    writer.start(root);
  }
  // Closing first lets fail() see late write errors and releases the file before commit. After a
  // failed write commit is not called.
  out.flush();
  out.close();
  if (out.fail() || !target.commit()) {
    std::cerr << "Cannot write file " << options.outfile << "\n";
    MdlError::ErrorExit();
  }
}
