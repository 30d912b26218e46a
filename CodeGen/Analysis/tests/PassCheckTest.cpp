// The tree consistency checker: one planted fault per row of its table stops
// with the assertion handler and the row's condition; what the rows leave
// alone passes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CodeGen/Analysis/NodeAddressSet.h"
#include "CodeGen/Analysis/PassCheck.h"
#include "CodeGen/Analysis/tests/FlowTestTree.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_SSA.h"

using namespace MatrixAST;
using flowtest::CTree;

namespace {

CDataType dbl() { return CDataType().set(CDataType::DataType_Float, 64, false, false, -1); }
CDataType int8() { return CDataType().set(CDataType::DataType_Int, 8, false, false, -1); }

// A unit with one function g: x = 1; y = x; both scalar doubles.
struct SUnit {
  SOptions Options;
  std::shared_ptr<CTranslationUnit> TU = make_node<CTranslationUnit>(Options);
  CTree T;
  std::shared_ptr<CVariable> X = T.var("x");
  std::shared_ptr<CVariable> Y = T.var("y");
  std::shared_ptr<CAssignStatement> S1;
  std::shared_ptr<CAssignStatement> S2;

  SUnit() {
    T.Fn->Name = "g";
    TU->InstFunc->insertFunc(T.Fn);
    T.Fn->Mode = CFunction::Instantiated;
    S1 = std::static_pointer_cast<CAssignStatement>(T.assign("S1", X, 1.0));
    S2 = std::static_pointer_cast<CAssignStatement>(T.assign("S2", Y, T.use(X)));
    for (auto &s : {S1, S2}) {
      s->Exp->getDT() = dbl();
      s->Exp->getSize().setType(CSize::SizeType_Scalar);
      T.Fn->Body->Statements.push_back(s);
    }
    useX()->getDT() = dbl();
    defY()->getDT() = dbl();
    S1->Exp->getLeftVar()->getDT() = dbl();
  }
  // The use of x in y = x.
  std::shared_ptr<CVariableRef> useX() const {
    return std::static_pointer_cast<CVariableRef>(S2->Exp->Right.ptr());
  }
  std::shared_ptr<CVariableRef> defY() const { return S2->Exp->getLeftVar(); }
  void append(std::shared_ptr<CStatement> s) { T.Fn->Body->Statements.push_back(s); }
  void check() {
    CVisitor_Check c;
    std::shared_ptr<CNode> root = TU;
    c.visit_any(root, "");
  }
};

// A second function h of the unit, with one parameter x: h(x).
std::shared_ptr<CFunction> addCallee(SUnit &u) {
  auto h = make_node<CFunction>(CPos());
  h->Name = "h";
  h->Mode = CFunction::Instantiated;
  auto x = h->Body->Variables->insert(CPos(), "x");
  auto pe = h->addParam(CPos(), x, InOut_In);
  pe->getSize().setType(CSize::SizeType_Scalar);
  pe->Exp->getSize().setType(CSize::SizeType_Scalar);
  u.TU->InstFunc->insertFunc(h);
  return h;
}

std::shared_ptr<CFuncCallUser> addCall(SUnit &u, const std::shared_ptr<CFunction> &h) {
  auto call = make_node<CFuncCallUser>(u.T.pos(), std::string("h"));
  auto arg = u.T.use(u.X);
  arg->getDT() = dbl();
  call->addParamIn(arg);
  call->getDT() = CDataType().set(CDataType::DataType_Void, -1, false, false, -1);
  call->getSize().setType(CSize::SizeType_Void);
  u.append(make_node<CExpressionStatement>(call->Pos, call, false));
  call->setFunction(h);
  return call;
}

struct SFault {
  const char *Name;
  std::function<void(SUnit &)> Plant;
  const char *Condition;
  const char *File = "PassCheck.cpp";
};

class PlantedFault : public ::testing::TestWithParam<SFault> {};

TEST_P(PlantedFault, StopsWithTheRowsCondition) {
  const SFault &f = GetParam();
  EXPECT_DEATH(
      {
        SUnit u;
        f.Plant(u);
        u.check();
      },
      std::string("Assertion failed: .*") + f.Condition + ".*" + f.File);
}

const SFault Faults[] = {
    {"WrongParentLink", [](SUnit &u) { u.useX()->Parent = u.S1->shared_from_this(); },
     "n->Parent == Context.Node"},
    {"ExpressionWithoutStatement", [](SUnit &u) { u.useX()->Statement.reset(); },
     "stmt && \"Statement\""},
    {"ExpressionOfAnotherStatement",
     [](SUnit &u) { u.useX()->Statement = std::static_pointer_cast<CStatement>(u.S1); },
     "Path.contains\\(Statement\\)"},
    {"SizeNodeInAnotherFunction",
     [](SUnit &u) {
       auto h = addCallee(u);
       auto pragma = make_node<CFuncCallSpecial>(CPos(), std::string("zqv_size"),
                                                 SpecialFunc_Pragma, SideEffects_Yes);
       h->Body->Statements.push_back(make_node<CExpressionStatement>(CPos(), pragma, false));
       u.useX()->Format->SizePragma = pragma;
     },
     "Size node lies in the same function"},
    {"ExpSizeWithoutExpression", [](SUnit &u) { u.useX()->getSize().Type = CSize::SizeType_Exp; },
     "Size.Exp"},
    // Formats without size expression are checked from their holder's visit.
    {"FormatWithAWrongParentLink",
     [](SUnit &u) { u.useX()->Format->Parent = u.S1->shared_from_this(); },
     "n->Parent == Context.Node"},
    // A holder that checked its own bare format vouches for no other.
    {"FormatLinkedToAnotherBareHolder",
     [](SUnit &u) { u.useX()->Format->Parent = u.defY()->shared_from_this(); },
     "n->Parent == Context.Node"},
    // A bare format's slots are checked in its holder's visit too, for one
    // met below a variable as well as for an expression's.
    {"HeldFormatSlotBoundElsewhere",
     [](SUnit &u) { u.useX()->Format->Size.Exp.changeContainingClass(u.S1.get()); },
     "this->ContainingClass == ContainingClass", "MatrixAST.h"},
    {"VariableFormatSlotBoundElsewhere",
     [](SUnit &u) { u.X->Format->Size.Exp.changeContainingClass(u.S1.get()); },
     "this->ContainingClass == ContainingClass", "MatrixAST.h"},
    {"VariableFormatWithExpSizeWithoutExpression",
     [](SUnit &u) { u.X->getSize().Type = CSize::SizeType_Exp; }, "Size.Exp"},
    // A stale flag that calls the format bare must not hide its size expression.
    {"SizeExpressionBehindABareFlag",
     [](SUnit &u) {
       auto size = make_constdbl(CPos(), 1.0);
       u.useX()->getSize().Type = CSize::SizeType_Exp;
       u.useX()->getSize().Exp = size;
       u.useX()->FormatBare = true;
       size->Parent = u.S1->shared_from_this();
     },
     "n->Parent == Context.Node"},
    {"ReferenceOfKindUnknown", [](SUnit &u) { u.useX()->UseDef = UseDef_Unknown; },
     "UseDef != UseDef_Unknown"},
    {"ReferenceWithoutVariable",
     [](SUnit &u) {
       u.X->Uses.erase(u.useX().get());
       u.useX()->Var.reset();
     },
     "Var\""},
    {"ReadWithoutSSADefinitionInSSA",
     [](SUnit &u) { u.T.Fn->Representation = CFunction::ERepresentation::SSA; },
     "isUse\\(\\) implies SSADef"},
    {"SSADefinitionOutsideSSA", [](SUnit &u) { u.useX()->SSADef = u.S1->Exp->getLeftVar().get(); },
     "!SSADef"},
    // The definition comes first: its check marks the uses it lists.
    {"SSAUseMissingFromItsDefinitionsSet",
     [](SUnit &u) {
       u.T.Fn->Representation = CFunction::ERepresentation::SSA;
       auto def = u.S1->Exp->getLeftVar();
       u.useX()->setSSADef(def.get());
       def->SSAUse.erase(u.useX().get());
     },
     "SSADef->SSAUse.contains\\(this\\)"},
    {"SSAUseThatNamesAnotherDefinition",
     [](SUnit &u) {
       u.T.Fn->Representation = CFunction::ERepresentation::SSA;
       u.useX()->setSSADef(u.S1->Exp->getLeftVar().get());
       u.S1->Exp->getLeftVar()->SSAUse.insert(u.defY().get());
     },
     "SSAUse\\[i\\]->SSADef == this"},
    {"PhiWithMoreUsesThanEdges",
     [](SUnit &u) {
       u.T.Fn->Representation = CFunction::ERepresentation::SSA;
       u.useX()->setSSADef(u.S1->Exp->getLeftVar().get());
       auto phi =
           make_node<CPhiStatement>(u.T.pos(), make_node<CVariableRef>(CPos(), u.X, UseDef_Def));
       auto use = make_node<CVariableRef>(CPos(), u.X, UseDef_Use);
       use->setSSADef(u.S1->Exp->getLeftVar().get());
       phi->Exp->Use.push_back(use);
       u.T.Fn->Body->Statements.push_front(phi);
     },
     "Use.size\\(\\) == UseEdge.size\\(\\)"},
    {"PhiWhoseDefinitionIsUnused",
     [](SUnit &u) {
       u.T.Fn->Representation = CFunction::ERepresentation::SSA;
       u.useX()->setSSADef(u.S1->Exp->getLeftVar().get());
       u.T.Fn->Body->Statements.push_front(
           make_node<CPhiStatement>(u.T.pos(), make_node<CVariableRef>(CPos(), u.X, UseDef_Def)));
     },
     "!Def->SSAUse.empty\\(\\)"},
    // The link remembers x's id, as a stale one would: the def of x met
    // before must not answer for the variable outside the unit.
    {"ReferenceToAVariableOfAnotherTree",
     [](SUnit &u) {
       static std::shared_ptr<CFunction> outside;
       outside = make_node<CFunction>(CPos());
       auto z = outside->Body->Variables->insert(CPos(), "z");
       auto ref = u.useX();
       u.X->Uses.erase(ref.get());
       ref->Var = z;
       z->Uses.insert(ref.get());
       ref->Var.DebugNodeId = u.X->Id;
     },
     "getRootParent\\(this\\) == getRootParent\\(Var\\)"},
    {"UseSetEntryOfAnotherVariable", [](SUnit &u) { u.Y->Uses.insert(u.useX().get()); },
     "Uses\\[i\\]->Var == this"},
    {"GlobalFlagOnALocal", [](SUnit &u) { u.X->bGlobal = true; }, "bGlobal == container"},
    {"InitialiserOfAnotherType",
     [](SUnit &u) {
       u.X->Init = make_constdbl(CPos(), 1.0);
       u.X->Init->getDT() = int8();
     },
     "Format->DataType == Init->DataType"},
    {"ParameterWhoseVariablePointsElsewhere",
     [](SUnit &u) {
       auto h = addCallee(u);
       auto other = h->Body->Variables->insert(CPos(), "z");
       h->addParam(CPos(), other, InOut_In);
       auto x = h->Body->Variables->find("x");
       x->ParamInExp = h->getParam(InOut_In)[1].ptr();
     },
     "Var->ParamInExp == pe"},
    // The parameter named by the variable wraps a reference to another one.
    {"InputParameterOfAVariableWrapsAnother",
     [](SUnit &u) {
       auto h = addCallee(u);
       auto other = h->Body->Variables->insert(CPos(), "z");
       other->ParamInExp = h->Body->Variables->find("x")->ParamInExp.lock();
     },
     "ParamInExp->Exp->Var == this"},
    {"OutputParameterWhoseVariableLinksNoParameter",
     [](SUnit &u) {
       auto h = addCallee(u);
       auto r = h->Body->Variables->insert(CPos(), "r");
       h->addParam(CPos(), r, InOut_Out);
       r->ParamOutExp.reset();
     },
     "Var->ParamOutExp == pe"},
    // The argument's side is told by the class of the parameter's parent.
    {"ArgumentThatWritesAnInput",
     [](SUnit &u) {
       auto call = addCall(u, addCallee(u));
       std::static_pointer_cast<CVariableRef>(call->ParamIn[0]->Exp.ptr())->UseDef = UseDef_Update;
     },
     "reference writes exactly when the argument passes out"},
    {"TwoCallersAndConnectedParameters",
     [](SUnit &u) {
       auto h = addCallee(u);
       auto first = addCall(u, h);
       addCall(u, h);
       first->ParamIn[0]->Connected = h->getParam(InOut_In)[0].ptr();
       h->getParam(InOut_In)[0]->Connected = first->ParamIn[0].ptr();
     },
     "no parameter connected"},
    {"OneCallerAndUnconnectedParameters",
     [](SUnit &u) {
       auto h = addCallee(u);
       auto call = addCall(u, h);
       call->ParamIn[0]->Connected.reset();
       h->getParam(InOut_In)[0]->Connected.reset();
     },
     "parameter and argument connected"},
    {"ConnectedArgumentOfAnotherOrder",
     [](SUnit &u) { addCall(u, addCallee(u))->ParamIn[0]->Order = 5; }, "pe->Order == pe2->Order"},
    {"BreakOutsideItsLoop",
     [](SUnit &u) {
       auto loop = make_node<CWhileStatement>(u.T.pos(), make_constdbl(CPos(), 1.0),
                                              make_node<CBlock>(u.T.pos()));
       auto brk = make_node<CBreakStatement>(u.T.pos());
       brk->setLoopStmt(loop);
       u.append(loop);
       u.append(brk);
     },
     "Path.contains\\(LoopStmt\\)"},
    {"BlockEdgeThatStartsElsewhere",
     [](SUnit &u) {
       auto a = CBasicBlock::make_bb(u.T.pos(), make_node<CEmptyStatement>(u.T.pos()));
       auto b = CBasicBlock::make_bb(u.T.pos(), make_node<CEmptyStatement>(u.T.pos()));
       auto edge = make_node<CCtrlFlowEdge>(CPos());
       edge->set(a, b);
       edge->From = b;
       u.append(a);
       u.append(b);
     },
     "CFGNext\\[i\\]->From == this"},
    {"BlockEdgeThatEndsElsewhere",
     [](SUnit &u) {
       auto a = CBasicBlock::make_bb(u.T.pos(), make_node<CEmptyStatement>(u.T.pos()));
       auto b = CBasicBlock::make_bb(u.T.pos(), make_node<CEmptyStatement>(u.T.pos()));
       auto edge = make_node<CCtrlFlowEdge>(CPos());
       edge->set(a, b);
       edge->To = a;
       u.append(a);
       u.append(b);
     },
     "CFGPrev\\[i\\]->To == this"},
    {"EndBoundToAnotherAccess",
     [](SUnit &u) {
       auto end = make_node<CArrayAccessEndKeyword>(u.T.pos());
       auto inner =
           make_node<CArrayAccess>(u.T.pos(), CArrayAccessBase::Type_SubscriptAccess, u.T.use(u.X),
                                   std::vector<std::shared_ptr<CExpression>>{end});
       auto outer =
           make_node<CArrayAccess>(u.T.pos(), CArrayAccessBase::Type_SubscriptAccess, u.T.use(u.X),
                                   std::vector<std::shared_ptr<CExpression>>{inner});
       end->setAccess(outer, 0);
       u.append(make_node<CExpressionStatement>(u.T.pos(), outer, false));
     },
     "Access == nearest enclosing CArrayAccessBase"},
    {"StructAccessWithoutElement",
     [](SUnit &u) {
       auto s = make_node<CStructAccess>(u.T.pos(), u.T.use(u.X), nullptr, std::string());
       u.append(make_node<CExpressionStatement>(u.T.pos(), s, false));
     },
     "!Element.empty\\(\\)"},
    {"StructOperandThatIsWritten",
     [](SUnit &u) {
       auto s =
           make_node<CStructAccess>(u.T.pos(), make_node<CVariableRef>(u.T.pos(), u.X, UseDef_Def),
                                    nullptr, std::string("a"));
       u.append(make_node<CExpressionStatement>(u.T.pos(), s, false));
     },
     "StructVar kind is Use or Update"},
    {"ConnectedArgumentOfAnotherDirection",
     [](SUnit &u) { addCall(u, addCallee(u))->ParamIn[0]->IO = InOut_InOut; },
     "IO == Connected->IO"},
    {"StorageLinkWithoutBackLink",
     [](SUnit &u) {
       u.X->setReferenceTo(u.Y);
       u.Y->ReferencedBy.clear();
     },
     "Reference->ReferencedBy\\[Id\\] == this"},
    {"LoopRegistryWithAForeignBreak",
     [](SUnit &u) {
       auto brk = make_node<CBreakStatement>(u.T.pos());
       auto inner =
           make_node<CWhileStatement>(u.T.pos(), make_constdbl(CPos(), 1.0), u.T.block({brk}));
       brk->setLoopStmt(inner);
       auto outer =
           make_node<CWhileStatement>(u.T.pos(), make_constdbl(CPos(), 1.0), u.T.block({inner}));
       outer->Breaks[brk->Id] = brk;
       u.append(outer);
     },
     "Breaks\\[i\\]->LoopStmt == this"},
    {"MatrixExpressionAfterLoopLowering",
     [](SUnit &u) {
       u.TU->LoopifyDone = true;
       u.useX()->getSize().setConstDimension(CSizeConstVec{2, 2});
     },
     "size is Scalar or Void"},
    {"NullNode",
     [](SUnit &u) {
       auto s = make_node<CExpressionStatement>(u.T.pos(), make_constdbl(CPos(), 1.0), false);
       u.append(s);
       s->Exp.raw() = nullptr;
     },
     "node", "MatrixAST.cpp"},
};

INSTANTIATE_TEST_SUITE_P(PassCheckDeathTest, PlantedFault, ::testing::ValuesIn(Faults),
                         [](const ::testing::TestParamInfo<SFault> &info) {
                           return std::string(info.param.Name);
                         });

TEST(PassCheck, ConsistentUnitPasses) {
  SUnit u;
  auto h = addCallee(u);
  addCall(u, h);
  u.check();
  u.T.Fn->Mode = CFunction::VariablesDone;
  u.check();
  u.TU->LoopifyDone = true;
  u.check();
}

// After "variables" the stored type must be the recomputed one; before it
// types are not compared.
TEST(PassCheck, DataTypesAreComparedFromTheVariablesPhaseOn) {
  SUnit u;
  u.S2->Exp->getDT() = int8();
  u.T.Fn->Mode = CFunction::Propagated;
  u.check();
  u.T.Fn->Mode = CFunction::VariablesDone;
  EXPECT_DEATH(u.check(), "Calculated data type: double\nExisting data type: int8_t\nAssertion "
                          "failed: .*calculated data type equals the existing data type");
}

// A read of a variable whose type is known takes that type: a read that
// agrees passes (the C-type flag aside), one that differs is reported as the
// recomputed type against the stored one.
TEST(PassCheck, ReadOfTypedVariableIsComparedWithItsType) {
  SUnit u;
  u.T.Fn->Mode = CFunction::VariablesDone;
  u.X->getDT() = dbl();
  u.check();
  u.useX()->getDT().CLanguage = true;
  u.check();
  // y = x all int8 but x, which the read alone then contradicts.
  for (CExpression *e : {(CExpression *)u.useX().get(), (CExpression *)u.S2->Exp.get(),
                         (CExpression *)u.defY().get()})
    e->getDT() = int8();
  u.Y->getDT() = int8();
  EXPECT_DEATH(u.check(), "Calculated data type: double\nExisting data type: int8_t\nAssertion "
                          "failed: .*calculated data type equals the existing data type.*\n.*"
                          "VariableRef<Use,x>");
}

// A definition takes the type of what is assigned, which must agree with
// its variable's: each disagreement is reported at the definition.
TEST(PassCheck, DefinitionIsComparedWithWhatIsAssignedAndItsVariable) {
  SUnit u;
  u.T.Fn->Mode = CFunction::VariablesDone;
  u.X->getDT() = dbl();
  u.Y->getDT() = dbl();
  u.check();
  u.defY()->getDT() = int8();
  EXPECT_DEATH(u.check(), "Calculated data type: double\nExisting data type: int8_t\nAssertion "
                          "failed: .*calculated data type equals the existing data type(.|\n)*"
                          "VariableRef<Def,y>");
  u.defY()->getDT() = dbl();
  u.X->getDT() = int8();
  EXPECT_DEATH(u.check(), "dtVar: int8_t\ndtNode: double\nAssertion failed: "
                          ".*dtNode.equalNoCLang\\(dtVar\\)(.|\n)*VariableRef<Def,x>");
}

// A literal's type is its own, so it is only asked to be a valid one.
TEST(PassCheck, LiteralOfInvalidTypeIsReported) {
  SUnit u;
  u.T.Fn->Mode = CFunction::VariablesDone;
  CExpression *literal = u.S1->Exp->Right.get();
  u.check();
  // x = 1 all invalid, so that the literal is the first to be asked.
  for (CExpression *e :
       {literal, (CExpression *)u.S1->Exp.get(), (CExpression *)u.S1->Exp->getLeftVar().get()})
    e->getDT().Type = CDataType::DataType_Invalid;
  EXPECT_DEATH(u.check(),
               "dtNode.isValid\\(\\)(.|\n)*Node trace:\n\tId[0-9]+\t[^\n]*\tConstantDouble");
}

// The checker passes a reference's walk over once it has checked the held
// format: the format must be all the walk would bring.
TEST(PassCheck, ReferenceWalkBringsItsFormatAlone) {
  struct CSlots : CNodeVisitor {
    std::vector<CNode *> Met;
    void visit(CNode *n, const char *) override { Met.push_back(n); }
  };
  SUnit u;
  for (auto ref : {u.useX(), u.defY()}) {
    CSlots slots;
    ref->accept(&slots);
    ASSERT_EQ(slots.Met.size(), 1u);
    EXPECT_EQ(slots.Met[0], ref->Format.get());
  }
}

// A size pragma link whose call is gone names no function to compare.
TEST(PassCheck, SizePragmaLinkWhoseCallIsGonePasses) {
  SUnit u;
  auto pragma = make_node<CFuncCallSpecial>(CPos(), std::string("zqv_size"), SpecialFunc_Pragma,
                                            SideEffects_Yes);
  u.useX()->Format->SizePragma = pragma;
  pragma.reset();
  ASSERT_TRUE(u.useX()->Format->SizePragma.expired());
  ASSERT_FALSE(u.useX()->Format->SizePragma.empty());
  u.check();
}

// The C-type flag is not compared.
TEST(PassCheck, DataTypesDifferingInTheCTypeFlagOnlyPass) {
  SUnit u;
  u.T.Fn->Mode = CFunction::VariablesDone;
  u.useX()->getDT().CLanguage = true;
  u.check();
}

// An ignored statement may hold anything: it is neither checked nor walked.
TEST(PassCheck, IgnoredStatementMayHoldInconsistencies) {
  SUnit u;
  u.useX()->UseDef = UseDef_Unknown;
  u.useX()->Statement.reset();
  u.S2->Ignore = true;
  u.check();
}

// The initialiser of a variable hangs below the variable, not below a
// statement; a string initialiser counts as a C char array.
TEST(PassCheck, InitialiserNeedsNoStatementLink) {
  SUnit u;
  u.X->Init = make_constdbl(CPos(), 1.0);
  u.X->Init->getDT() = dbl();
  ASSERT_TRUE(u.X->Init->Statement.expired());
  u.check();
  u.X->getDT() = CDataType().set(CDataType::DataType_Char, -1, false, false, -1);
  u.X->getDT().CLanguage = true;
  u.X->Init->getDT() = CDataType().set(CDataType::DataType_String, 0, false, false, -1);
  u.check();
}

// A node in two member slots: one warning per extra owner, and its subtree
// is walked once only (its format would otherwise be met again too).
TEST(PassCheck, SharedNodeWarnsOncePerExtraOwner) {
  SUnit u;
  auto shared = make_constdbl(u.T.pos(), 2.0);
  std::vector<std::shared_ptr<CStatement>> owners;
  for (int i = 0; i < 3; ++i) {
    owners.push_back(make_node<CExpressionStatement>(u.T.pos(), shared, false));
    u.append(owners.back());
  }
  // The first owner is the one the links name, as at its first visit.
  owners.front()->member_assigned(shared);
  ASSERT_EQ(shared->getParentNode(), owners.front());
  testing::internal::CaptureStderr();
  u.check();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string text =
      "W00013 Warning: ConstantDouble " + shared->formatId() + " has multiple references.";
  size_t count = 0;
  for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1))
    ++count;
  EXPECT_EQ(count, 2u) << err;
  EXPECT_EQ(err.find("Format Id"), std::string::npos) << err;
}

// A format in a second expression's slot, which both still call bare: the
// second meeting warns, as for any other node.
TEST(PassCheck, SharedBareFormatWarns) {
  SUnit u;
  auto format = u.defY()->Format.ptr();
  u.useX()->Format.raw() = format;
  ASSERT_TRUE(u.useX()->FormatBare && u.defY()->FormatBare);
  testing::internal::CaptureStderr();
  u.check();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Format " + format->formatId() + " has multiple references."),
            std::string::npos)
      << err;
}

// A holder that checks its bare format leaves the format unmarked; a format
// met both so and by the walk (below a size expression, where the walk
// visits every format) still warns once at its second meeting, in either
// order, and no mark outlives the run.
TEST(PassCheck, FormatSharedByAHolderAndTheWalkWarnsOnce) {
  for (bool holderFirst : {true, false}) {
    SUnit u;
    // y's format gets a size expression, whose format the walk meets.
    auto size = make_constdbl(CPos(), 1.0);
    u.defY()->getSize().Type = CSize::SizeType_Exp;
    u.defY()->getSize().Exp = size;
    std::shared_ptr<CFormat> format;
    if (holderFirst) {
      // S1's x is checked by its holder before y = x is reached.
      format = u.S1->Exp->getLeftVar()->Format.ptr();
      size->Format.raw() = format;
    } else {
      format = size->Format.ptr();
      u.useX()->Format.raw() = format;
    }
    ASSERT_FALSE(format->Size.Exp);
    testing::internal::CaptureStderr();
    u.check();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string text = "Format " + format->formatId() + " has multiple references.";
    size_t count = 0;
    for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1))
      ++count;
    EXPECT_EQ(count, 1u) << holderFirst << err;
    CVisitor_List<CNode> all(u.TU.get(), Recursion_All);
    for (auto &n : all.List)
      EXPECT_EQ(n->CheckMarks, 0) << n->getClassName() << " " << n->formatId();
  }
}

// The marks of a run go with it: a later run from a node that an earlier
// run met, or from the same start node, meets every node afresh, and no
// node keeps a mark between runs. A checker may outlive the tree it walked.
TEST(PassCheck, MarksLastOneRun) {
  {
    CVisitor_Check c;
    SUnit gone;
    c.visit_any(gone.TU.get(), "");
  }
  SUnit u;
  auto loop = make_node<CWhileStatement>(u.T.pos(), make_constdbl(CPos(), 1.0),
                                         make_node<CBlock>(u.T.pos()));
  u.append(loop);
  testing::internal::CaptureStderr();
  u.check();
  {
    CVisitor_Check c;
    c.visit_any(u.S2.get(), "");
  }
  u.check();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("multiple references"), std::string::npos) << err;
  CVisitor_List<CNode> all(u.TU.get(), Recursion_All);
  for (auto &n : all.List)
    EXPECT_EQ(n->CheckMarks, 0) << n->getClassName() << " " << n->formatId();
  // The loop left the path with the run: a break bound to it is outside.
  auto brk = make_node<CBreakStatement>(u.T.pos());
  brk->setLoopStmt(loop);
  u.append(brk);
  EXPECT_DEATH(u.check(), "Path.contains\\(LoopStmt\\)");
}

// The variable entries' answers hold for one run: a run from another tree
// must not take the word of the run before that a variable shares its root.
TEST(PassCheckDeathTest, VariableEntriesLastOneRun) {
  EXPECT_DEATH(
      {
        SUnit u;
        u.check();
        SUnit v;
        auto ref = v.useX();
        v.X->Uses.erase(ref.get());
        ref->Var = u.X;
        u.X->Uses.insert(ref.get());
        v.check();
      },
      "getRootParent\\(this\\) == getRootParent\\(Var\\)");
}

// SSA links pass whether the walk meets the definition before its use or
// after it, in one run and the next, and leave no mark behind.
TEST(PassCheck, SSALinksPassInEitherOrder) {
  SUnit u;
  u.T.Fn->Representation = CFunction::ERepresentation::SSA;
  u.useX()->setSSADef(u.S1->Exp->getLeftVar().get());
  auto early = u.T.use(u.Y);
  early->getDT() = dbl();
  early->setSSADef(u.defY().get());
  auto s = make_node<CExpressionStatement>(u.T.pos(), early, false);
  u.T.Fn->Body->Statements.push_front(s);
  u.check();
  u.check();
  CVisitor_List<CNode> all(u.TU.get(), Recursion_All);
  for (auto &n : all.List)
    EXPECT_EQ(n->CheckMarks, 0) << n->getClassName() << " " << n->formatId();
  // A run that starts below the definition meets the use only.
  {
    CVisitor_Check c;
    c.visit_any(u.S2.get(), "");
  }
  for (auto &n : all.List)
    EXPECT_EQ(n->CheckMarks, 0) << n->getClassName() << " " << n->formatId();
  u.S1->Exp->getLeftVar()->SSAUse.erase(u.useX().get());
  EXPECT_DEATH(u.check(), "SSADef->SSAUse.contains\\(this\\)");
  // The tree is released with its links whole again: a use its definition
  // does not list would be left pointing at it.
  u.S1->Exp->getLeftVar()->SSAUse.insert(u.useX().get());
}

// Fields are in SSA form like any variable: a field read and the read of
// its structure need their definitions.
TEST(PassCheckDeathTest, SSARowsCheckStructureElements) {
  {
    SUnit u;
    u.T.Fn->Representation = CFunction::ERepresentation::SSA;
    u.useX()->setSSADef(u.S1->Exp->getLeftVar().get());
    auto field = u.X->getSubElementCreate("a", CPos());
    auto sa = make_node<CStructAccess>(u.T.pos(), u.T.use(u.X),
                                       make_node<CVariableRef>(u.T.pos(), field, UseDef_Use),
                                       std::string("a"));
    sa->getDT() = dbl();
    u.append(make_node<CExpressionStatement>(u.T.pos(), sa, false));
    EXPECT_DEATH(u.check(), "isUse\\(\\) implies SSADef");
  }
  {
    // Outside SSA form a field carries no links.
    SUnit u;
    auto field = u.X->getSubElementCreate("a", CPos());
    auto def = make_node<CVariableRef>(u.T.pos(), field, UseDef_Def);
    auto use = make_node<CVariableRef>(u.T.pos(), field, UseDef_Use);
    use->setSSADef(def.get());
    auto sa = make_node<CStructAccess>(u.T.pos(), u.T.use(u.X), use, std::string("a"));
    sa->getDT() = dbl();
    u.append(make_node<CExpressionStatement>(u.T.pos(), sa, false));
    EXPECT_DEATH(u.check(), "!SSADef");
  }
}

// A sub-element is referred to only inside a structure access.
TEST(PassCheckDeathTest, SubElementOutsideAStructAccess) {
  SUnit u;
  auto field = u.X->getSubElementCreate("a", CPos());
  u.append(make_node<CExpressionStatement>(
      u.T.pos(), make_node<CVariableRef>(u.T.pos(), field, UseDef_Use), false));
  EXPECT_DEATH(u.check(), "Path.containsClass<CStructAccess>\\(\\)");
}

// The visited table grows while nodes are on the path: their marks and
// entries must follow, or a later break no longer finds its loop on the
// path and an unmarked node stays marked.
TEST(NodeAddressSet, EntriesAndMarksFollowTheTableAsItGrows) {
  std::vector<std::shared_ptr<CNode>> nodes;
  nodes.push_back(make_node<CEmptyStatement>(CPos()));
  CNodeAddressSet set;
  size_t slot = 0;
  ASSERT_TRUE(set.insert(nodes[0].get(), slot));
  set.setMarkAt(slot, true);
  const uint32_t rehashes = set.rehashes();
  // Made after the table was sized for the ids given out then (with room
  // for more): nodes come until it has grown, and some after that.
  for (int i = 0; set.rehashes() == rehashes && i < (1 << 22); ++i) {
    nodes.push_back(make_node<CEmptyStatement>(CPos()));
    ASSERT_TRUE(set.insert(nodes.back().get()));
  }
  for (int i = 0; i < 5000; ++i) {
    nodes.push_back(make_node<CEmptyStatement>(CPos()));
    ASSERT_TRUE(set.insert(nodes.back().get()));
  }
  EXPECT_GT(set.rehashes(), rehashes);
  EXPECT_TRUE(set.marked(nodes[0].get()));
  EXPECT_FALSE(set.marked(nodes[1].get()));
  size_t again = 0;
  EXPECT_FALSE(set.insert(nodes[0].get(), again));
  EXPECT_EQ(again, set.slotOf(nodes[0].get()));
  set.setMarkAt(again, false);
  EXPECT_FALSE(set.marked(nodes[0].get()));
  EXPECT_EQ(set.size(), nodes.size());
  set.clear();
  EXPECT_FALSE(set.contains(nodes[0].get()));
}

// Entries sit at the node's id; a node whose id another node holds (ids
// start again after a reset of the counter) or that has none must still be
// a node of its own, with a mark of its own.
TEST(NodeAddressSet, NodesSharingAnIdOrWithoutOneStayApart) {
  auto a = make_node<CEmptyStatement>(CPos());
  auto b = make_node<CEmptyStatement>(CPos());
  auto c = make_node<CEmptyStatement>(CPos());
  b->Id = a->Id;
  c->Id = 0;
  CNodeAddressSet set;
  size_t slotA = 0, slotB = 0;
  ASSERT_TRUE(set.insert(a.get(), slotA));
  EXPECT_FALSE(set.contains(b.get()));
  ASSERT_TRUE(set.insert(b.get(), slotB));
  ASSERT_TRUE(set.insert(c.get()));
  EXPECT_NE(slotA, slotB);
  EXPECT_FALSE(set.insert(a.get()));
  EXPECT_FALSE(set.insert(b.get()));
  EXPECT_FALSE(set.insert(c.get()));
  set.setMarkAt(slotB, true);
  set.setMark(c.get(), true);
  EXPECT_FALSE(set.marked(a.get()));
  EXPECT_TRUE(set.marked(b.get()));
  EXPECT_TRUE(set.marked(c.get()));
  EXPECT_EQ(set.slotOf(b.get()), slotB);
  EXPECT_EQ(set.size(), 3u);
  set.clear();
  for (auto *n : {a.get(), b.get(), c.get()}) {
    EXPECT_FALSE(set.contains(n));
    EXPECT_FALSE(set.marked(n));
  }
  // Id 0 is also the unset break id, which a destructor would stop at.
  c->Id = ++CNode::NextId;
}

// The id table is made in pages as ids come: asking for a node whose page
// was never made must answer "absent", and a page made later must leave
// the entries and marks of the earlier ones alone.
TEST(NodeAddressSet, NodesOnPagesNotMadeYet) {
  auto a = make_node<CEmptyStatement>(CPos());
  auto far = make_node<CEmptyStatement>(CPos());
  const int32_t savedId = far->Id;
  far->Id = a->Id + 5 * 32768;
  CNodeAddressSet set;
  size_t slotA = 0;
  ASSERT_TRUE(set.insert(a.get(), slotA));
  set.setMarkAt(slotA, true);
  EXPECT_FALSE(set.contains(far.get()));
  EXPECT_FALSE(set.marked(far.get()));
  set.setMark(far.get(), true);
  EXPECT_FALSE(set.contains(far.get()));
  ASSERT_TRUE(set.insert(far.get()));
  EXPECT_FALSE(set.marked(far.get()));
  EXPECT_TRUE(set.contains(a.get()));
  EXPECT_TRUE(set.marked(a.get()));
  EXPECT_EQ(set.slotOf(a.get()), slotA);
  EXPECT_EQ(set.size(), 2u);
  set.clear();
  EXPECT_FALSE(set.contains(a.get()));
  EXPECT_FALSE(set.contains(far.get()));
  far->Id = savedId;
}

TEST(PassCheck, LoopStaysOnThePathWhileTheTableGrows) {
  SUnit u;
  auto body = make_node<CBlock>(u.T.pos());
  auto loop = make_node<CWhileStatement>(u.T.pos(), make_constdbl(CPos(), 1.0), body);
  // More nodes than any earlier run of the shared table has seen: it grows
  // while the loop is on the path.
  for (int i = 0; i < 40000; ++i)
    body->Statements.push_back(make_node<CEmptyStatement>(u.T.pos()));
  auto brk = make_node<CBreakStatement>(u.T.pos());
  brk->setLoopStmt(loop);
  body->Statements.push_back(brk);
  u.append(loop);
  // Once its walk is over the loop is off the path again: a break after it
  // is outside its loop.
  auto outside = make_node<CBreakStatement>(u.T.pos());
  outside->setLoopStmt(loop);
  u.append(outside);
  EXPECT_DEATH(u.check(), "Path.contains\\(LoopStmt\\)");
  u.T.Fn->Body->Statements.pop_back();
  u.check();
}

} // namespace
