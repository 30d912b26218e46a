// Least form: the interface is final, the work comes later.
#pragma once

#include "CodeGen/Analysis/Pass.h"
#include "CodeGen/Analysis/PassDebugStream.h"
#include "CodeGen/Propagation/PassSCC_DepAnalysis.h"

namespace MatrixAST {
class CFuncCallUser;
}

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
  template <class TYPE, ELatticeType LTYPE> using CLattice = SCC::CLattice<TYPE, LTYPE>;
  using CLatticeSize = SCC::CLatticeSize;
  using CLatticeNDim = SCC::CLatticeNDim;
  using CLatticeDT = SCC::CLatticeDT;
  using CLatticeSubElement = SCC::CLatticeSubElement;
  using CLatticeFuncHandle = SCC::CLatticeFuncHandle;
  using CLatticeValRange = SCC::CLatticeValRange;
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

  explicit CPassSCC(CCompileContext &ctx);
  // Until the propagation runs, only its closing steps: SSA form, graph and
  // blocks go, and statement expressions leave their expressions.
  void start(std::shared_ptr<MatrixAST::CTranslationUnit> tu) override;

  // Loads a call: instantiates the template it refers to for this call.
  std::shared_ptr<MatrixAST::CFunction> LoadFunc(std::shared_ptr<MatrixAST::CFuncCallUser> call);

  // Nested propagation traces.
  CPassDebugStream DebugStream;

private:
  CCompileContext &m_Context;
};
