// The phase pipeline of CCompileContext, function instantiation and options
// set from the compiled source.

#include <filesystem>
#include "CodeGen/IR/NodeCollect.h"
#include <fstream>
#include <sstream>
#include <iostream>

#include "CodeGen/Basic/Assert.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Types/DataType.h"
#include "CodeGen/Driver/DebugPrintFile.h"
#include "CodeGen/Driver/TemplateTakeOver.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Loops/PassAssert.h"
#include "CodeGen/Analysis/PassBuildBB.h"
#include "CodeGen/Analysis/PassCheck.h"
#include "CodeGen/Analysis/PassBuildCFG.h"
#include "CodeGen/COutput/PassCOutput.h"
#include "CodeGen/COutput/PassCOutputSortVars.h"
#include "CodeGen/Analysis/PassCSimplify.h"
#include "CodeGen/Loops/PassComment.h"
#include "CodeGen/Loops/PassConstIndexCheck.h"
#include "CodeGen/Analysis/PassConstPropagation.h"
#include "CodeGen/Analysis/PassDataType.h"
#include "CodeGen/Driver/PassDuplicateFunctions.h"
#include "CodeGen/Frontend/PassGlobal.h"
#include "CodeGen/Frontend/PassMissingParam.h"
#include "CodeGen/Loops/PassLoopRequests.h"
#include "CodeGen/Loops/PassLoopTrans.h"
#include "CodeGen/Loops/PassLoopify.h"
#include "CodeGen/Analysis/PassMakeSSA.h"
#include "CodeGen/Loops/PassMemory.h"
#include "CodeGen/Loops/PassOpenCL.h"
#include "CodeGen/COutput/OpenCLConversions.h"
#include "CodeGen/Loops/PassOptimize.h"
#include "CodeGen/Frontend/PassPostParser.h"
#include "CodeGen/COutput/PassProfile.h"
#include "CodeGen/Propagation/PassSCC.h"
#include "CodeGen/Analysis/PassCalcFormat.h"
#include "CodeGen/Analysis/PassSize.h"
#include "CodeGen/Frontend/PassSpecialFunc.h"
#include "CodeGen/Report/PassStats.h"
#include "CodeGen/Loops/PassStruct.h"
#include "CodeGen/Report/PassSubProcess.h"
#include "CodeGen/Analysis/PassVariables.h"
#include "CodeGen/Report/PassPrint.h"
#include "CodeGen/Report/Report.h"
#include "CodeGen/Driver/Visitor_Range.h"
#include "CodeGen/Driver/Visitor_WarnUnused.h"
#include "qblib2/Misc/OS.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
void addKernelConversions(CCompileContext &ctx,
                          const std::shared_ptr<MatrixAST::CTranslationUnit> &tu,
                          const std::string &key, const CQTVPath &file);
} // namespace

using namespace MatrixAST;

namespace {

// Applies a modifying visitor to the root of a tree.
template <class V, class T> void applyMod(V &&v, const std::shared_ptr<T> &root) {
  std::shared_ptr<CNode> n = root;
  v.visit(n, "");
}

template <class V, class T> void applyRead(V &&v, const std::shared_ptr<T> &root) {
  v.visit_any(root.get(), "");
}

// The SSA form goes, then the blocks; the block walk passes expressions by
// where the first walk met no statement expression, the one expression that
// holds a block. The control-flow graph goes in between when asked.
void removeSSAAndBlocks(const std::shared_ptr<CTranslationUnit> &tu, bool removeCFG) {
  CVisitor_RemoveSSA ssa;
  applyMod(ssa, tu);
  if (removeCFG)
    applyRead(CVisitor_RemoveCFG(!ssa.MetLambda), tu);
  applyMod(CVisitor_RemoveBB(!ssa.MetLambda), tu);
}

// A format whose source type is not set yet takes its current type as
// the source; set as the walk passes, with no list of every format.
class CVisitor_KeepSourceDataType : public CNodeVisitor {
public:
  void visit(CNode *node, const char *) override {
    if (auto *f = dyn_cast<CFormat>(node))
      if (f->SourceDataType.getType() < CDataType::DataType_Undef)
        f->SourceDataType = f->DataType;
    node->accept(this);
  }
};

// Global variables inside a new instance refer to the translation unit's.
class CVisitor_Instantiate_FixGlobal : public CNodeVisitor {
public:
  // A format without size expression holds no reference: passed by unread.
  explicit CVisitor_Instantiate_FixGlobal(std::shared_ptr<CVariableContainer> globals)
      : m_Globals(globals) {
    SkipBareFormats = true;
  }
  void visit(CNode *node, const char *) override {
    if (auto ref = dyn_cast<CVariableRef>(node)) {
      auto var = ref->getVar();
      if (var && var->bGlobal) {
        auto g = CPassGlobal::makeGlobalVar(m_Globals, var);
        if (g != var)
          ref->setVar(g);
      }
    }
    if (auto c = dyn_cast<CVariableContainer>(node); c && c != m_Globals.get())
      m_Containers.push_back(c->shared_from_this<CVariableContainer>());
    node->accept(this);
  }

  // The instance's own copies of global variables are left without
  // references: only the unit's variable is global.
  void removeLocalCopies() {
    for (auto &c : m_Containers) {
      std::vector<std::shared_ptr<CVariable>> copies;
      for (auto &v : c->Variable)
        if (v && v->bGlobal && v->isUnused(false))
          copies.push_back(v.ptr());
      for (auto &v : copies)
        c->remove(v);
    }
  }

private:
  std::shared_ptr<CVariableContainer> m_Globals;
  std::vector<std::shared_ptr<CVariableContainer>> m_Containers;
};

// The pipeline's services to the passes (see ICompileServices).
class CPipelineServices final : public ICompileServices {
public:
  void LoadFile(CCompileContext &ctx, const CQTVPath &file, MatrixAST::ELanguage lang) override {
    const bool isMain = file.Path == std::filesystem::path(ctx.getInFile());
    CPassParser(ctx, file, lang, isMain).start();
  }
  std::shared_ptr<CFunction> InstantiateFunc(CCompileContext &ctx,
                                             const std::shared_ptr<CFunction> &tmpl,
                                             const std::shared_ptr<CFuncCallUser> &call) override;
  void outputDebugXMLFiles(CCompileContext &ctx, const std::shared_ptr<CNode> &node,
                           const std::string &suffix) override {
    if (const auto &printer = ctx.getDebugPrinter())
      printer->outputXML(ctx.getTranslationUnit(), node.get(), suffix);
  }
};

} // namespace

void CCompileContext::Init() {
  m_Services = std::make_shared<CPipelineServices>();
  SOptions &o = getOptions();
  CNode::BreakCreateId = o.BreakId;
  CNode::BreakAssignId = o.BreakAssign;
  CFormat::BreakDataTypeId = o.BreakDT;

  m_TranslationUnit = make_node<CTranslationUnit>(o);
  m_StructInfo = m_TranslationUnit.get();
  m_Report = std::make_shared<CReport>(this);
  m_FuncContainer = std::make_shared<CMatrixFuncContainer>(*this);
  m_FuncContainer->LoadFuncDirectory(CQTVPath(EQTVDirectory::lib, ""), false);
  m_FuncContainer->LoadFuncDirectory(CQTVPath(EQTVDirectory::mdllib, ""), false);

  if (o.Single.get()) {
    CDataType dt;
    dt.set(CDataType::DataType_Float, 32, false, false, -1);
    m_DefaultDataType = std::make_shared<CDataType>(dt);
  }
}

void CCompileContext::setDefaultDataType(const CDataType &dt) {
  m_DefaultDataType = std::make_shared<CDataType>(dt);
}

int CCompileContext::Run() {
  try {
    return Run2();
  } catch (exception_qtv &e) {
    e.raise();
    return 1;
  }
}

namespace {
// The propagation's tables are freed when "scc" ends, but the heap keeps
// their pages, and the later phases do not reuse them all: the pages that
// came free go back to the system, so that they do not add to the peak of
// the output phases (the report above all). A walk of the whole heap: done
// where much came free, not after every phase.
void releaseFreedHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}
} // namespace

int CCompileContext::Run2() {
  const uint64_t start = CTimeMS::GetCurTime().Get();
  SOptions &o = getOptions();
  auto tu = m_TranslationUnit;
  qtv_assert_setroot(tu);
  installAssertXML();
  tu->Target = std::filesystem::path(o.In).stem().string();
  m_DebugPrinter = std::make_shared<CDebugPrintFile>(getOutDirectory(), "debug");

  m_FuncContainer->LoadFuncDirectory(CQTVPath(EQTVDirectory::in, ""), false);
  {
    std::error_code ec;
    auto inDir = std::filesystem::absolute(getInDirectory(), ec);
    for (auto &sp : o.SearchPath) {
      auto abs = std::filesystem::absolute(sp, ec);
      m_FuncContainer->LoadFuncDirectory(
          CQTVPath(EQTVDirectory::in, std::filesystem::proximate(abs, inDir, ec)), false);
    }
  }

  CQTVPath inFile(EQTVDirectory::in, getInFile());
  LoadFile(inFile, o.InputLanguage);
  InstantiateFunc("", inFile);
  // The checker's tables, sized for the main instance, would stay taken
  // through the propagation's peak while its checks see a function at a
  // time; the check after it grows them again.
  CVisitor_Check::releaseSharedTables();

  RunPhase("scc", true, [&] {
    bool fileSettings = true;
    {
      CPassSCC scc(*this);
      scc.start(tu);
      fileSettings = scc.keptFileSettings();
    }
    // Reads the settings of the functions' files, now constant; a tree
    // without one is not walked.
    if (fileSettings)
      CPassSpecialFunc(*this, 3).start(tu);
    applyMod(CVisitor_BuildBB(), tu);
    CPassBuildCFG().start(tu);
    CPassMakeSSA(*this, false, false).start(tu);
    CPassMissingParam().start(tu);
  });
  releaseFreedHeap();
  RunPhase("size", true, [&] { CPassPostSize(tu).start(tu); });
  RunPhase("optimize1", true, [&] {
    CPassOptimize optimize(*this, 0);
    optimize.start(tu);
    if (optimize.leftTreeAlone())
      m_DebugPrinter->noteTreeUntouched();
  });
  RunPhase("variables", true, [&] { CPassVariables(m_Report).start(tu); });
  RunPhase("datatype", true, [&] {
    applyRead(CVisitor_KeepSourceDataType(), tu);
    CPassDataType_RemoveCast().start(tu);
    if (o.OptimizeIntConv.get())
      CPassDataType_IntConversion(*this).start(tu);
    CPassDataType_InsertCast().start(tu);
  });
  RunPhase("optimize2", true, [&] {
    CPassOptimize(*this, 1).start(tu);
    removeSSAAndBlocks(tu, false);
    CPassOptimize(*this, 2).start(tu);
  });
  RunPhase("defaultdatatype", true, [&] {
    if (!m_DefaultDataType)
      return m_DebugPrinter->noteTreeUntouched();
    CPassDefaultDataType(CDataType(*m_DefaultDataType)).start(tu);
    CPassDataType_InsertCast().start(tu);
  });
  RunPhase("subprocess", true, [&] {
    CPassSubProcess sub(*this);
    sub.start(tu);
    if (!sub.invokedAny())
      m_DebugPrinter->noteTreeUntouched();
  });
  RunPhase("loopify", true, [&] {
    CPassConstIndexCheck().start(tu);
    CPassComment().start(tu);
    CPassLoopify(*this).start(tu);
    CPassLoopRequests(*this).start(tu);
    CPassDataType().start(tu);
    CPassCalcFormat().start(tu);
    CPassDataType_CConversion(*this).start(tu);
  });
  RunPhase("c-simplify1", true, [&] {
    if (!o.Simplify.get()) {
      // The C must still build in every dialect: C90 cannot initialise the
      // descriptors of unused matrices, which name automatic arrays.
      auto containers = collectNodes<CVariableContainer>(tu);
      for (auto &c : containers)
        c->removeUnused(true);
      return;
    }
    CPassConstPropagation(std::cerr, o.DebugCP.get()).start(tu);
    CPassCSimplify(*this, 0).start(tu);
  });
  RunPhase("c-ssa", true, [&] {
    applyMod(CVisitor_BuildBB(), tu);
    CPassBuildCFG().start(tu);
    CPassMakeSSA(*this, false, false).start(tu);
  });
  RunPhase("c-opt", true, [&] {
    if (!o.Simplify.get())
      return m_DebugPrinter->noteTreeUntouched();
    CPassCSimplify(*this, 1).start(tu);
  });
  RunPhase("c-removessa", true, [&] { removeSSAAndBlocks(tu, true); });
  RunPhase("c-simplify2", true, [&] {
    if (!o.Simplify.get())
      return m_DebugPrinter->noteTreeUntouched();
    CPassCSimplify(*this, 2).start(tu);
  });
  RunPhase("c-intconv", true, [&] {
    if (o.OptimizeIntConv.get())
      CPassDataType_IntConversion(*this).start(tu);
    CPassDataType_InsertCast().start(tu);
    CPassConstPropagation(std::cerr, o.DebugCP.get()).start(tu);
  });
  RunPhase("c-memory", true, [&] {
    CPassMemory memory;
    memory.start(tu);
    if (!memory.changedTree())
      m_DebugPrinter->noteTreeUntouched();
  });
  RunPhase("c-profile", true, [&] {
    // Checks after the copies of shared functions exist, so that every
    // check of the program carries its own number.
    CPassDuplicateFunctions(*this).start(tu);
    CPassAssert().start(tu);
    CPassProfile(*this).start(tu);
  });
  // No phase from here on is checked.
  CVisitor_Check::releaseSharedTables();
  releaseFreedHeap();
  RunPhase("c-output", false, [&] {
    CPassCOutput_SortVars().start(tu);
    CPassStruct_VarInit().start(tu);
    if (o.DebugCOut.get())
      CPassCOutput(*this, CPassCOutput::SLocalOptions()).outputStrm(tu, std::cout);

    // A missing output directory is made for the C files, as a user naming
    // it expects; a failure shows when the first file cannot be written.
    std::error_code dirErr;
    std::filesystem::create_directories(getOutDirectory(), dirErr);

    std::set<CQTVPath> generated;
    for (auto &entry : getOutputFiles()) { // ascending byte order of the keys
      CCompileContext ctx(*this);
      const std::string &key = entry.first;
      const std::string &fileName = entry.second.first;
      const COutLanguage &lang = entry.second.second;
      // Shared by the whole compilation: stays in force for later entries,
      // but for a kernel file, which the host program does not build.
      const COutLanguage hostLanguage = o.OutLanguage ? *o.OutLanguage : COutLanguage();
      if (lang.Lang != 0 && o.OutLanguage)
        *o.OutLanguage = lang;
      const std::string header = ImplToHeader(fileName);

      CPassCOutput::SLocalOptions local;
      local.OutputFile = key;
      local.bIncludeCFiles = o.IncludeCFiles.get() && key == "<default>";
      local.usedLibIncludes = &generated;

      // An OpenCL kernel file is built by the program at run time: no host
      // file includes a header of it.
      const bool kernelFile = lang.Lang == 7;
      local.FileName = std::filesystem::path(header).filename().string();
      local.bImplementation = false;
      local.bHeader = true;
      local.bGenFuncDefinitions = o.GenFuncInHeader.get();
      if (!kernelFile)
        CPassCOutput(ctx, local).outputFile(tu, CQTVPath(EQTVDirectory::out, header));

      local.bImplementation = true;
      local.bHeader = false;
      local.bGenFuncDefinitions = !o.GenFuncInHeader.get() || kernelFile;
      if (!kernelFile)
        local.HeaderFiles.push_back(std::filesystem::path(header).filename().string());
      local.FileName = std::filesystem::path(fileName).filename().string();
      CPassCOutput(ctx, local).outputFile(tu, CQTVPath(EQTVDirectory::out, fileName));
      if (kernelFile && o.OutLanguage)
        *o.OutLanguage = hostLanguage;
      if (kernelFile)
        addKernelConversions(*this, tu, key, CQTVPath(EQTVDirectory::out, fileName));
    }
    CPassCOutput::SLocalOptions defaults;
    defaults.usedLibIncludes = &generated;
    CPassCOutput(*this, defaults).copyIncludeFiles();
    CPassCOutput(*this, defaults).executeCopyFileDirectives();
    CPassCOutput(*this, defaults).executeShellDirectives();
    if (o.Makefile.get() != SOptions::Makefile_None)
      CPassCOutput(*this, defaults).genMakefile(o.Makefile.get());
    CPassCOutput(*this, defaults).genDFile(tu);
  });
  RunPhase("stats", false, [&] {
    CPassStats(*this).start(tu);
    m_Report->Output();
  });

  std::cerr << "Compile time: " << (CTimeMS::GetCurTime().Get() - start) << " ms" << std::endl;
  QTVError::Error.PrintStatus();
  return QTVError::Error.ExitStatus();
}

// A kernel file includes nothing: the conversions it calls are defined in
// it, after its header comment. A run-time library call that OpenCL C has
// no definition of is not supported in a kernel.
namespace {
void addKernelConversions(CCompileContext &ctx, const std::shared_ptr<CTranslationUnit> &tu,
                          const std::string &key, const CQTVPath &file) {
  const std::filesystem::path path = file.resolveOutputFilePath(ctx);
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      return;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
  }
  const SOpenCLConversions conv = openCLConversions(text);
  if (!conv.Unknown.empty()) {
    CPos pos;
    for (auto &f : tu->InstFunc->Function)
      if (f->OutputFile == key)
        pos = f->Pos;
    QTVError::Error.Raise(pos, ErrorInfo_NotSupportedYet,
                          QTVError::SAttr().add("construct", "The call of " + conv.Unknown.front() +
                                                                 " in an OpenCL kernel"),
                          false);
    return;
  }
  if (conv.Definitions.empty())
    return;
  size_t at = 0;
  while (text.compare(at, 2, "//") == 0) {
    const size_t eol = text.find('\n', at);
    if (eol == std::string::npos)
      break;
    at = eol + 1;
  }
  text.insert(at, "\n" + conv.Definitions);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}
} // namespace

void CCompileContext::RunPhase(const std::string &name, bool finish,
                               const std::function<void()> &body) {
  if (!m_DebugPrinter)
    m_DebugPrinter = std::make_shared<CDebugPrintFile>(getOutDirectory(), "debug");
  // A phase may run per-function phases inside it (instantiation during
  // "scc"): its own name and start come back for its end marker and time.
  CDebugPrintFile &p = *m_DebugPrinter;
  const std::string outerName = p.PhaseName, outerSub = p.SubName;
  const uint64_t outerStart = p.StartTime;
  p.runStart(name, "", m_TranslationUnit);
  body();
  if (finish)
    p.runFinish(m_TranslationUnit, m_TranslationUnit.get());
  p.PhaseName = outerName;
  p.SubName = outerSub;
  p.StartTime = outerStart;
}

void CCompileContext::RunFuncPhase(const std::string &name, const std::shared_ptr<CFunction> &func,
                                   bool finish, const std::function<void()> &body) {
  // Instances made outside Run2 (tools, tests) get a printer of their own.
  if (!m_DebugPrinter)
    m_DebugPrinter = std::make_shared<CDebugPrintFile>(getOutDirectory(), "debug");
  // An instance made during a whole-program phase (scc) gives that phase its
  // name back, so that its markers and dumps stay its own.
  const CDebugPrintFile::SRunState outer = m_DebugPrinter->saveRun();
  m_DebugPrinter->runStart(name, func->getCName(), m_TranslationUnit);
  body();
  if (finish)
    m_DebugPrinter->runFinish(m_TranslationUnit, func.get());
  m_DebugPrinter->restoreRun(outer);
}

std::shared_ptr<CFunction> CCompileContext::InstantiateFunc(const std::string &name,
                                                            const CQTVPath &file) {
  auto UF = m_FuncContainer->GetUserFunc(Language_Unknown, name, file);
  QTV_ASSERT(UF);
  QTV_ASSERT(UF->Func.size() == 1);
  return InstantiateFunc(UF->Func.front(), nullptr);
}

std::shared_ptr<CFunction>
CPipelineServices::InstantiateFunc(CCompileContext &ctx, const std::shared_ptr<CFunction> &tmpl,
                                   const std::shared_ptr<CFuncCallUser> &call) {
  // The copy of a function starts without callers, but copying the node
  // copies its registry of them first: the template's holds every call not
  // instantiated yet, which made each instance cost as much as all calls.
  // Calls the copy adds (a recursive call) are merged back.
  std::shared_ptr<CFunction> inst;
  if (!call) {
    inst = takeOverTemplate(tmpl);
  } else if (tmpl->Mode == CFunction::Parsed) {
    decltype(tmpl->Caller) callers;
    callers.swap(tmpl->Caller);
    inst = clone(tmpl);
    callers.swap(tmpl->Caller);
    tmpl->Caller.insert(callers.begin(), callers.end());
  } else {
    inst = clone(tmpl);
  }
  inst->Template = tmpl;
  if (inst->OrigName.empty())
    inst->OrigName = inst->Name;
  ctx.getTranslationUnit()->InstFunc->insertFuncRename(inst);

  // A global variable is made either in the registry's container (a
  // global statement met by the parser) or in the unit's, and an instance's
  // copies of one come from there: with both empty the instance holds no
  // global reference to fix.
  auto holds = [](const CVariableContainer *c) { return c && !c->Variable.empty(); };
  const auto &globals = ctx.getTranslationUnit()->GlobalVars;
  const auto &registry = ctx.getFuncContainer();
  if (holds(globals.get()) || !registry || holds(registry->getVariables().get())) {
    CVisitor_Instantiate_FixGlobal fixGlobal(globals.ptr());
    applyRead(fixGlobal, inst);
    fixGlobal.removeLocalCopies();
  }

  std::shared_ptr<CFunction> caller;
  CPos callPos;
  if (call) {
    caller = call->findParent<CFunction>();
    callPos = call->Pos;
    call->setFunction(inst);
    if (inst->OutputFile == "<default>" && caller)
      inst->OutputFile = caller->OutputFile;
    if (inst->VarArgIn) {
      const size_t declared = inst->getRealParamCount(InOut_In);
      const size_t passed = call->getRealParamCount(InOut_In);
      for (size_t i = declared; i < passed; ++i)
        inst->addParam(inst->Pos, "varargin" + std::to_string(i - declared + 1), InOut_In);
    }
  }
  ctx.getReport()->AddInstFunc(inst, callPos, caller);

  const bool specialCalls = ctx.PreprocessFunc(inst);

  if (call) {
    while (call->getRealParamCount(InOut_Out) < inst->getRealParamCount(InOut_Out))
      inst->remParam(InOut_Out, call->getRealParamCount(InOut_Out));
    while (call->getRealParamCount(InOut_In) < inst->getRealParamCount(InOut_In)) {
      CPos p = call->Pos;
      if (p.End.Col > 1)
        --p.End.Col;
      p.Begin = p.End;
      call->addParamIn(make_node<CUndefValue>(p, CUndefValue::Type_MissingParam,
                                              int64_t(call->getRealParamCount(InOut_In))));
    }
  }
  // Only a special call starts a mapping.
  if (specialCalls) {
    CVisitor_HandleMapSpecialFunc mapSpecial(ctx);
    applyRead(mapSpecial, inst);
  }
  if (call)
    inst->connectParam();
  ctx.addDependentFile(inst->getFileName());
  inst->changeMode(CFunction::Parsed, CFunction::Instantiated);
  return inst;
}

bool CCompileContext::PreprocessFunc(const std::shared_ptr<CFunction> &inst) {
  bool specialCalls = false;
  // No expression holds statements (a lambda): the walks after that look
  // for statements and variables only pass expressions by.
  bool plainExpressions = false;
  RunFuncPhase("postinstance", inst, true, [&] {
    CPassParserPostInstance post(*this);
    post.start(inst);
    specialCalls = post.hasSpecialCalls();
    plainExpressions = !post.hasLambdas();
    CPassSpecialFunc pre(*this, 1);
    if (!specialCalls && plainExpressions)
      pre.setPlainExpressions();
    pre.start(inst);
    CVisitor_Range range(*this);
    applyRead(range, inst);
  });
  RunFuncPhase("cfg", inst, true, [&] {
    CPassMakeSSA_PiNodes(*this).start(inst);
    applyMod(CVisitor_BuildBB(), inst);
    CPassBuildCFG().start(inst);
  });
  RunFuncPhase("ssa", inst, true, [&] {
    CPassGlobal global(*this);
    if (plainExpressions)
      global.setPlainExpressions();
    global.start(inst);
    // The variable and size pragmas are special calls: without one these
    // walks change nothing.
    if (specialCalls)
      CPassSpecialFunc(*this, 2).start(inst);
    if (!inst->getOptions().ExtractVars.get()) {
      CVisitor_WarnUnused warn;
      warn.SkipExpressions = plainExpressions;
      applyRead(warn, inst);
    }
    CPassMakeSSA(*this, true, true).start(inst);
    if (specialCalls)
      CPassSizePragmas().start(inst);
  });
  return specialCalls;
}

void CCompileContext::setOption(const std::string &name, const std::string &value,
                                const std::shared_ptr<CFunction> &func) {
  setOptionIn(func ? func->getOptionsRef(getOptions()) : getOptions(), name, value);
}

// Builds on the translation unit, so it lives with the pipeline.

CCompileContext::output_files_t CCompileContext::getOutputFiles() const {
  output_files_t files = m_TranslationUnit->getAdditionalOutputFiles();
  files["<default>"] = {getMainOutFile(), COutLanguage()};
  return files;
}
