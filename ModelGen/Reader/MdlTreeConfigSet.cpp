/*
 * Reads the model's configuration sets down to the solver settings. For each "ConfigSet" element,
 * CConfigSetInfo loads the named archive member and parses it into a CConfigSet, which works
 * through nested "Object" elements until it meets the solver object and passes that to
 * CConfigSolverCC. The handlers are registered in construct and run during Parse, so the fields
 * hold their initial values until then. Input that cannot be used here ends the run through
 * ErrorExit.
 */
#include "ModelGen/Reader/MdlTreeConfigSet.h"

#include "ModelGen/Reader/MdlTreeModel.h"

#include <iostream>
#include <limits>

namespace MdlTree {

// The index in this table is the solverType value, and entry 0 stands for no match. The loop in
// CConfigSolverCC has the length 8 written out, so it must change with the table.
const char *const SolverStr[8] = {
    "<unknown>", "FixedStepDiscrete", "ode1", "ode2", "ode3", "ode4", "ode5", "ode8"};

// The header declares the same length, so adding or removing a name means changing the number in
// both places.
const char *const SolverIgnoredParams[29] = {"AbsTol",
                                             "AlgebraicLoopSolver",
                                             "AutoInsertRateTranBlk",
                                             "ConcurrentTasks",
                                             "ConsecutiveZCsStepRelTol",
                                             "EnableConcurrentExecution",
                                             "ExtrapolationOrder",
                                             "InitialStep",
                                             "InsertRTBMode",
                                             "IsAutoAppliedInSIP",
                                             "MaxConsecutiveMinStep",
                                             "MaxConsecutiveZCs",
                                             "MaxNumMinSteps",
                                             "MaxOrder",
                                             "MaxStep",
                                             "MinStep",
                                             "NumberNewtonIterations",
                                             "PositivePriorityOrder",
                                             "RelTol",
                                             "SampleTimeConstraint",
                                             "ShapePreserveControl",
                                             "SolverInfoToggleStatus",
                                             "SolverJacobianMethodControl",
                                             "SolverMode",
                                             "SolverName",
                                             "SolverResetMethod",
                                             "ZcThreshold",
                                             "ZeroCrossAlgorithm",
                                             "ZeroCrossControl"};

CConfigSetInfo::~CConfigSetInfo() = default;

void CConfigSetInfo::construct() {
  CNode::construct();
  // Held weakly, so the handler does not keep the archive alive; the lock inside fails once the
  // archive is gone.
  std::weak_ptr<CSLXFile> archive = findParent<CSLXFile>();
  registerParseElementFunc("ConfigSet", false, [this, archive](const SXMLNode::ptr &x) {
    const std::string partName = x->getAttr("PartName");
    const bool active = x->getAttr("Active") == "true";
    auto root = archive.lock();
    if (partName.empty() || !root) {
      // No member to read: the configuration cannot be known.
      std::cerr << "Error: Configuration set without PartName (" << x->formatPath() << ")\n";
      MdlError::ErrorExit();
    }
    auto set = make_node<CConfigSet>(this);
    // Drops the first character, so "/a/b.xml" is loaded as "a/b.xml". The check above guarantees
    // that there is one to drop.
    set->Parse(root->LoadXMLFile(partName.substr(1)));
    configSetList.push_back(set);
    // configSetList owns the set and this is only a weak reference. If several sets are marked
    // active, the last one read stays; if none is, the reference remains empty.
    if (active)
      activeConfigSet = set;
  });
}

void CConfigSetInfo::accept(CVisitor *visitor) {
  for (const auto &s : configSetList)
    visitor->visit(s.get(), "ConfigSets");
}

CConfigSet::~CConfigSet() = default;

void CConfigSet::construct() {
  CNode::construct();
  registerParseElementFunc("Object", false, [this](const SXMLNode::ptr &x) {
    const std::string className = x->getAttr("ClassName");
    if (className == "Simulink.ConfigSet") {
      // Only the first child that is not a comment is parsed, and into this same node, so "Object"
      // elements inside it come back to this handler. That is how the solver object further down
      // is found. Objects of other classes are passed over.
      for (const SXMLNode::ptr &c : x->children) {
        if (c->tag == "<xmlcomment>")
          continue;
        Parse(c);
        break;
      }
    } else if (className == "Simulink.SolverCC") {
      solver = make_node<CConfigSolverCC>(this);
      solver->Parse(x);
    }
  });
  for (const char *n : {"Dimension", "PropName", "Type"})
    registerParseAttrIgnore(n, AttrType_XMLAttr, false);
}

// The solver pointer is null when no solver object was read, so the visitor is then not called.
void CConfigSet::accept(CVisitor *visitor) {
  if (solver)
    visitor->visit(solver.get(), "SolverCC");
}

void CConfigSolverCC::construct() {
  CNode::construct();
  for (const char *n : {"ClassName", "ObjectID", "Version"})
    registerParseAttrIgnore(n, AttrType_XMLAttr, false);
  registerParseAttrFunc("Solver", AttrType_Param, true, [this](const SAttrInfo &a) {
    // "ode4" gives 5. A text that matches nothing leaves solverType at its initial 0, and so does
    // "<unknown>" itself; both end the run below.
    for (int i = 0; i < 8; ++i)
      if (a.value == SolverStr[i])
        solverType = i;
    if (solverType == 0) {
      std::cerr << "Error: Invalid solver type ('" << a.value << ")'\n";
      MdlError::ErrorExit();
    }
  });
  registerParseAttrFunc("StartTime", AttrType_Param, true,
                        [this](const SAttrInfo &a) { startTime = a.getDoubleValue(); });
  registerParseAttrFunc("StopTime", AttrType_Param, true,
                        [this](const SAttrInfo &a) { stopTime = a.getDoubleValue(); });
  registerParseAttrFunc("FixedStep", AttrType_Param, true, [this](const SAttrInfo &a) {
    // Infinity marks the step size "auto", so code that calculates with fixedStep has to test for
    // it first.
    fixedStep = a.value == "auto" ? std::numeric_limits<double>::infinity() : a.getDoubleValue();
  });
  for (const char *n : SolverIgnoredParams)
    registerParseAttrIgnore(n, AttrType_Param, true);
}

} // namespace MdlTree
