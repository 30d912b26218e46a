/*
 * Gives a counter number to each block whose relative frequency is still unknown and uses the
 * numbers in one of two ways. With an instrument file name set, each numbered block gets an
 * increment of a global array, and the script body ends with a call that hands the array to the
 * run-time library. With only an annotate file name set, the counts of an earlier run are read
 * into the shared container. The numbers are the only link between the two runs, so both must walk
 * the same tree in the same order with the same static counts.
 */
#include "CodeGen/COutput/Visitor_Profile.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/COutput/PerfInfoContainer.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;

namespace {

CDataType counterType() {
  CDataType dt;
  // Unsigned and 64 bits wide, matching the eight bytes per counter that LoadProfileData reads.
  dt.set(CDataType::DataType_Int, 64, true, false, -1);
  return dt;
}

std::shared_ptr<CVariableRef> counterRef(const std::shared_ptr<CVariable> &var, EUseDef ud) {
  return make_node<CVariableRef>(CPos(), var, ud, CVariableRef::Element_Auto);
}

} // namespace

std::shared_ptr<CStatement> CVisitor_Profile::makeCounter(int n) {
  const CDataType dt = counterType();
  // Writing one element keeps the others, so the target both uses and defines the array variable.
  auto left = make_node<CArrayAccessLValue>(
      CPos(), CArrayAccessBase::Type_CArrayAccess, counterRef(ProfileVar, UseDef_Use),
      counterRef(ProfileVar, UseDef_Def),
      std::vector<std::shared_ptr<CExpression>>{make_cconst_int(CPos(), n)});
  auto read = make_node<CArrayAccess>(CPos(), CArrayAccessBase::Type_CArrayAccess,
                                      counterRef(ProfileVar, UseDef_Use));
  read->addAccess(make_cconst_int(CPos(), n), -1, false);
  for (CExpression *e :
       {static_cast<CExpression *>(left.get()), static_cast<CExpression *>(read.get())}) {
    e->getDT() = dt;
    e->getSize().setType(CSize::SizeType_Scalar);
  }
  auto sum = MatrixOperators::makeop_scalar_binary(CPos(), ScalarOperators::Add, read,
                                                   make_const(CPos(), 1, dt), Language_Unknown);
  sum->getDT() = dt;
  auto stmt = make_assignstatement_fmt(CPos(), left, sum);
  // Marks the statement so that CVisitor_CacheProfile does not wrap the counter's own array
  // accesses.
  stmt->ProfileKind = 1;
  return stmt;
}

void CVisitor_Profile::makeProfileStatement(std::shared_ptr<CBlock> block, int n) {
  if (ProfileVar) {
    block->Statements.push_front(makeCounter(n));
    return;
  }
  // Without a counter array the block is only remembered, until LoadProfileData looks it up by its
  // number.
  CounterBlocks[n] = block;
}

void CVisitor_Profile::numberBlock(std::shared_ptr<CBlock> block) {
  // A block directly inside another block takes over the parent's counts in CalcInfo, so it needs
  // no counter.
  if (dyn_cast<CBlock>(block->getParentNode().get()))
    return;
  // The static counts must be filled in before this walk; a loop with a constant trip count, for
  // example, is left out here.
  if (PerfInfo->lookup(block.get()).Relative >= 0)
    return;
  makeProfileStatement(block, NumCounters++);
}

void CVisitor_Profile::visit(std::shared_ptr<CNode> &node, const char *) {
  if (auto tu = std::dynamic_pointer_cast<CTranslationUnit>(node)) {
    const SOptions &o = Context.getOptions();
    const std::string instrumentFile = o.ProfileInstrument.get();
    const std::string annotateFile = o.ProfileAnnotate.get();
    if (!instrumentFile.empty()) {
      instrument(tu, instrumentFile);
      return;
    }
    if (annotateFile.empty())
      return;
    tu->accept(this);
    if (!LoadProfileData(annotateFile))
      QTVError::Error.Raise(CPos(), ErrorInfo_InvalidProfileData);
    return;
  }
  // Post-order: the blocks inside a block are numbered before it.
  node->accept(this);
  if (auto block = std::dynamic_pointer_cast<CBlock>(node))
    numberBlock(block);
}

void CVisitor_Profile::instrument(std::shared_ptr<CTranslationUnit> tu, const std::string &file) {
  ProfileVar = tu->GlobalVars->insert(CPos(), "__PROFILE");
  ProfileVar->getDT() = counterType();
  ProfileVar->Scalar = true;
  ProfileVar->bGlobal = true;
  // This walk does the numbering, so the array's extent and the count passed to the library are
  // known only afterwards: 5 numbered blocks give an array of 5.
  tu->accept(this);
  ProfileVar->getSize().setConstDimension(CSizeConstVec{NumCounters});

  auto call = make_node<CFuncCallLibrary>(
      CPos(), "ZQV_profile", CMatrixFuncContainer::BuildIncludeFile("Profile"), SideEffects_Yes);
  call->addParamIn(counterRef(ProfileVar, UseDef_Use));
  call->addParamIn(make_cconst_int(CPos(), NumCounters));
  call->addParamIn(make_node<CString>(CPos(), file, true));
  auto stmt = make_node<CExpressionStatement>(CPos(), call, false);
  stmt->ProfileKind = 1;
  if (auto main = tu->InstFunc->getDefault(); main && main->Body)
    main->Body->InsertStmts(End, 1, stmt);
}

bool CVisitor_Profile::LoadProfileData(const std::string &path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // The file must hold exactly eight bytes per counter, so 3 counters need 24 bytes. NumCounters
  // is final only after the walk.
  if (ec || size != uint64_t(NumCounters) * 8)
    return false;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  for (int i = 0; i < NumCounters; ++i) {
    char bytes[8];
    if (!in.read(bytes, sizeof bytes))
      return false;
    uint64_t count = 0;
    std::memcpy(&count, bytes, sizeof count);
    auto it = CounterBlocks.find(i);
    if (it != CounterBlocks.end())
      (*PerfInfo)[it->second.get()].Absolute = double(count);
  }
  return true;
}
