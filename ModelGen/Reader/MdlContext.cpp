/*
 * Drives a conversion from the opened model file through the passes in a fixed order. The passes
 * share the tree under root, and later ones build on what earlier ones left there: the schedule
 * reads the main system chosen before it and follows links between ports. After a pass, finishPass
 * records the state, dumps the tree and checks it.
 */
#include "ModelGen/Reader/MdlContext.h"

#include "ModelGen/Passes/PassConnect.h"
#include "ModelGen/Passes/PassGotoFrom.h"
#include "ModelGen/Passes/PassOutput.h"
#include "ModelGen/Passes/PassOutputName.h"
#include "ModelGen/Passes/PassSchedule.h"
#include "ModelGen/Reader/FindMainBlock.h"
#include "ModelGen/Reader/MdlError.h"
#include "ModelGen/Reader/MdlTreeModel.h"
#include "ModelGen/Reader/MdlTreeVisitor.h"
#include "ModelGen/Reader/PassCheck.h"
#include "ModelGen/Reader/PassPrintXML.h"
#include "qblib2/Misc/ZipFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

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

  root->Parse(nullptr);

  {
    // Runs as a separate walk after Parse has returned, so a node's PostParse can rely on the rest
    // of the tree having been read.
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

// Numbers start at 1, so the fifth pass writes "debug5_Connect.xml" into the working directory. If
// the file cannot be opened, the dump is skipped but the check still runs.
void CMdlContext::finishPass(const char *passName, EState s) {
  ++passNumber;
  state = s;
  char name[256];
  // The scope closes the dump before the check, so the file is complete even if the check ends the
  // run.
  std::snprintf(name, sizeof name, "debug%d_%s.xml", passNumber, passName);
  {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    if (out)
      CPassPrintXML(out).start(root);
  }
  CPassCheck(passName, s).start(root);
}

// Commented blocks are taken out once block classes read their flags.
void CMdlContext::passRemCommented() {}

// The solver settings are settled once blocks carry sample times.
void CMdlContext::passSolver() {}

// The program is written once the writer exists.
void CMdlContext::passWriter() {}
