// Functions, their callers and the translation unit on hand-built trees:
// renaming, parameter services that keep the call sites in step, binding,
// cloning, pragmas and the special calls' argument readers.
#include <gtest/gtest.h>

#include "CodeGen/Builtins/MatrixFuncContainer.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Return.h"
#include "CodeGen/Ops/MatrixOperators.h"

using namespace MatrixAST;

namespace {

const CPos P = CPos::create("f.m");

std::shared_ptr<CFunction> makeFunc(const std::string &name) {
  auto f = make_node<CFunction>(P);
  f->Name = name;
  return f;
}

// A function with the given inputs and outputs.
std::shared_ptr<CFunction> makeFunc(const std::string &name, std::vector<std::string> in,
                                    std::vector<std::string> out) {
  auto f = makeFunc(name);
  for (auto &n : in)
    f->addParam(P, n, InOut_In);
  for (auto &n : out)
    f->addParam(P, n, InOut_Out);
  return f;
}

// The names of the variables a parameter list refers to.
std::string names(const node_vector_shared_ptr<CParameterExpression> &l) {
  std::string s;
  for (auto &p : l) {
    auto ref = std::dynamic_pointer_cast<CVariableRef>(p->Exp.ptr());
    s += (s.empty() ? "" : ",") + (ref && ref->getVar() ? ref->getVar()->Name : "?");
  }
  return s;
}

// A caller that passes variables of its own function `host`, named after
// the callee's parameters with a prefix.
struct SCaller {
  std::shared_ptr<CFunction> Host;
  std::shared_ptr<CFuncCallUser> Call;
};

SCaller makeCaller(std::shared_ptr<CFunction> callee, const std::string &prefix,
                   bool asStatement = true) {
  SCaller c{makeFunc("host_" + prefix), make_node<CFuncCallUser>(P, callee->Name)};
  for (auto io : {InOut_In, InOut_Out}) {
    auto &params = callee->getParam(io);
    for (size_t i = 0; i < params.size(); ++i) {
      auto ref = std::dynamic_pointer_cast<CVariableRef>(params[i]->Exp.ptr());
      auto v = c.Host->Body->Variables->insert(P, prefix + ref->getVar()->Name);
      auto arg = make_node<CVariableRef>(P, v, io == InOut_In ? UseDef_Use : UseDef_Def);
      if (io == InOut_In)
        c.Call->addParamIn(arg);
      else
        c.Call->addParamOut(arg);
    }
  }
  if (asStatement)
    c.Host->Body->Statements.push_back(make_node<CExpressionStatement>(P, c.Call, false));
  c.Call->setFunction(callee);
  return c;
}

} // namespace

TEST(FunctionRename, InstancesCallersAndUserNames) {
  auto c = make_node<CFunctionContainer>();
  std::vector<std::shared_ptr<CFunction>> inst;
  std::vector<SCaller> callers;
  for (int i = 0; i < 4; ++i) {
    inst.push_back(makeFunc("foo"));
    callers.push_back(makeCaller(inst.back(), "c"));
    c->insertFuncRename(inst.back());
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(inst[i]->Name, "foo_" + std::to_string(i + 1));
    EXPECT_EQ(inst[i]->OrigName, "foo");
    EXPECT_EQ(callers[i].Call->Name, inst[i]->Name);
  }

  // A user function foo_2: the second instance skips it; the counter says 2.
  auto c2 = make_node<CFunctionContainer>();
  c2->insertFuncRename(makeFunc("foo_2"));
  auto a = makeFunc("foo"), b = makeFunc("foo");
  c2->insertFuncRename(a);
  c2->insertFuncRename(b);
  EXPECT_EQ(a->Name, "foo_1");
  EXPECT_EQ(b->Name, "foo_3");
  EXPECT_EQ(c2->RenameCounter["foo"], 2);

  // bar beside a user bar_1, with no bar and no counter, keeps its name.
  auto c3 = make_node<CFunctionContainer>();
  c3->insertFuncRename(makeFunc("bar_1"));
  auto bar = makeFunc("bar");
  c3->insertFuncRename(bar);
  EXPECT_EQ(bar->Name, "bar");
}

TEST(FunctionRename, RenamedFirstInstanceSkipsUserName) {
  // A user foo_1 and two instances of foo: the first instance, renamed when
  // the second arrives, must not become a second foo_1.
  auto c = make_node<CFunctionContainer>();
  auto user = makeFunc("foo_1");
  c->insertFuncRename(user);
  auto a = makeFunc("foo"), b = makeFunc("foo"), d = makeFunc("foo");
  c->insertFuncRename(a);
  EXPECT_EQ(a->Name, "foo");
  c->insertFuncRename(b);
  c->insertFuncRename(d);
  std::set<std::string> seen;
  for (auto &f : c->Function)
    EXPECT_TRUE(seen.insert(f->Name).second) << "twice: " << f->Name;
  EXPECT_EQ(user->Name, "foo_1");
  EXPECT_EQ(a->Name, "foo_2");
  EXPECT_EQ(b->Name, "foo_3");
  EXPECT_EQ(d->Name, "foo_4");
}

TEST(FunctionParams, AddParamGoesBeforeGlobals) {
  auto f = makeFunc("f", {"a", "b"}, {});
  auto g = f->Body->Variables->insert(P, "g");
  auto caller = makeCaller(f, "c");
  ASSERT_TRUE(f->addGlobalParam(g, InOut_In));
  auto pe = f->addParam(P, "c", InOut_In);
  EXPECT_EQ(names(f->getParam(InOut_In)), "a,b,c,g");
  EXPECT_EQ(f->getParam(InOut_In)[2].ptr(), pe);
  EXPECT_TRUE(f->getParam(InOut_In)[3]->GlobalParameter);
  EXPECT_EQ(f->getRealParamCount(InOut_In), 3u);
  EXPECT_EQ(g->ParamInExp.lock(), nullptr); // global parameters leave it alone
  EXPECT_EQ(pe->Exp->getParentNode(), pe);
}

TEST(FunctionParams, AddGlobalParamReachesEveryCaller) {
  auto f = makeFunc("f", {"a"}, {"r"});
  auto c1 = makeCaller(f, "x"), c2 = makeCaller(f, "y");
  auto a = f->Body->Variables->find("a");
  // Already passed: nothing changes, at the callers neither.
  EXPECT_FALSE(f->addGlobalParam(a, InOut_In));
  EXPECT_EQ(f->getParam(InOut_In).size(), 1u);
  EXPECT_EQ(c1.Call->ParamIn.size(), 1u);

  auto g = make_node<CVariable>(P, "g");
  EXPECT_TRUE(f->addGlobalParam(g, InOut_Out));
  EXPECT_FALSE(f->addGlobalParam(g, InOut_Out));
  for (auto *c : {&c1, &c2}) {
    ASSERT_EQ(c->Call->ParamOut.size(), 2u);
    auto &arg = c->Call->ParamOut[1];
    EXPECT_TRUE(arg->GlobalParameter);
    auto ref = std::dynamic_pointer_cast<CVariableRef>(arg->Exp.ptr());
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->getVar(), g);
    EXPECT_EQ(ref->UseDef, UseDef_Def); // the caller receives the output
    EXPECT_EQ(arg->getParentNode(), c->Call);
    EXPECT_EQ(c->Call->getRealParamCount(InOut_Out), 1u);
  }
  auto own = std::dynamic_pointer_cast<CVariableRef>(f->getParam(InOut_Out)[1]->Exp.ptr());
  EXPECT_EQ(own->UseDef, UseDef_Use);
}

TEST(FunctionParams, MoveAndRemoveFollowAtTheCallers) {
  auto f = makeFunc("f", {"a", "b", "c"}, {"r"});
  auto c1 = makeCaller(f, "x"), c2 = makeCaller(f, "y");
  f->moveParam(InOut_In, 0, 2);
  EXPECT_EQ(names(f->getParam(InOut_In)), "b,a,c");
  EXPECT_EQ(names(c1.Call->ParamIn), "xb,xa,xc");
  EXPECT_EQ(names(c2.Call->ParamIn), "yb,ya,yc");
  f->moveParam(InOut_In, 2, 0);
  EXPECT_EQ(names(f->getParam(InOut_In)), "c,b,a");
  EXPECT_EQ(names(c1.Call->ParamIn), "xc,xb,xa");
  for (auto &p : f->getParam(InOut_In))
    EXPECT_EQ(p->getParentNode(), f->ParamInStmt.lock());

  f->remParam(InOut_In, 1);
  EXPECT_EQ(names(f->getParam(InOut_In)), "c,a");
  EXPECT_EQ(names(c1.Call->ParamIn), "xc,xa");
  EXPECT_EQ(names(c2.Call->ParamIn), "yc,ya");
}

TEST(FunctionParams, RemoveOutputBesideCallWithFewerOutputs) {
  // One caller passes both outputs, one none (a call as a statement); both
  // receive the global the function writes, after their real outputs.
  auto f = makeFunc("f", {"a"}, {"r", "s"});
  auto both = makeCaller(f, "x");
  auto none = makeCaller(f, "y");
  none.Call->remParamOut(1);
  none.Call->remParamOut(0);
  auto g = make_node<CVariable>(P, "g");
  ASSERT_TRUE(f->addGlobalParam(g, InOut_Out));
  ASSERT_EQ(names(none.Call->ParamOut), "g");

  // A real output the call does not pass leaves its global in place.
  f->remParam(InOut_Out, 1);
  EXPECT_EQ(names(f->getParam(InOut_Out)), "r,g");
  EXPECT_EQ(names(both.Call->ParamOut), "xr,g");
  EXPECT_EQ(names(none.Call->ParamOut), "g");
  // The global is found at each call's own place.
  f->remParam(InOut_Out, 1);
  EXPECT_EQ(names(f->getParam(InOut_Out)), "r");
  EXPECT_EQ(names(both.Call->ParamOut), "xr");
  EXPECT_EQ(names(none.Call->ParamOut), "");
}

TEST(FunctionParams, ConnectParamOneOrTwoCallers) {
  auto f = makeFunc("f", {"a", "b"}, {"r"});
  f->Mode = CFunction::Instantiated;
  f->getParam(InOut_In)[1]->ParamFormat = EParamFormat(2);
  auto c1 = makeCaller(f, "x");
  for (auto io : {InOut_In, InOut_Out}) {
    auto &params = f->getParam(io);
    auto &args = io == InOut_In ? c1.Call->ParamIn : c1.Call->ParamOut;
    for (size_t i = 0; i < params.size(); ++i) {
      EXPECT_EQ(params[i]->Connected.lock(), args[i].ptr());
      EXPECT_EQ(args[i]->Connected.lock(), params[i].ptr());
      EXPECT_EQ(args[i]->Connected.DebugNodeId, params[i]->Id);
    }
  }
  EXPECT_EQ(c1.Call->ParamIn[1]->ParamFormat, EParamFormat(2));

  // A second caller: no links, but both callers' arguments take the format.
  auto c2 = makeCaller(f, "y");
  for (auto *c : {&c1, &c2})
    for (auto &arg : c->Call->ParamIn) {
      EXPECT_FALSE(arg->Connected.lock());
      EXPECT_EQ(arg->Connected.DebugNodeId, -1);
    }
  for (auto &p : f->getParam(InOut_In))
    EXPECT_FALSE(p->Connected.lock());
  EXPECT_EQ(c2.Call->ParamIn[1]->ParamFormat, EParamFormat(2));

  // Unbinding one caller reconnects the other.
  c2.Call->setFunction(nullptr);
  EXPECT_EQ(f->getParam(InOut_In)[0]->Connected.lock(), c1.Call->ParamIn[0].ptr());
  EXPECT_EQ(c1.Call->ParamOut[0]->Connected.lock(), f->getParam(InOut_Out)[0].ptr());
}

// A call that goes away (folded, its statement dropped, a copy discarded)
// leaves the callee's registry, and the one caller left is connected again.
TEST(FunctionParams, DroppedCallLeavesTheRegistry) {
  auto f = makeFunc("f", {"a"}, {"r"});
  f->Mode = CFunction::Instantiated;
  auto c1 = makeCaller(f, "x");
  {
    auto c2 = makeCaller(f, "y");
    EXPECT_EQ(f->Caller.size(), 2u);
    EXPECT_FALSE(f->getParam(InOut_In)[0]->Connected.lock());
  }
  ASSERT_EQ(f->Caller.size(), 1u);
  EXPECT_EQ(f->Caller.begin()->first, c1.Call->Id);
  EXPECT_EQ(f->getParam(InOut_In)[0]->Connected.lock(), c1.Call->ParamIn[0].ptr());
  EXPECT_EQ(c1.Call->ParamOut[0]->Connected.lock(), f->getParam(InOut_Out)[0].ptr());
  c1 = SCaller();
  EXPECT_TRUE(f->Caller.empty());
}

TEST(FunctionParamsDeathTest, ConnectParamCountMismatch) {
  auto f = makeFunc("f", {"a", "b"}, {});
  auto c1 = makeCaller(f, "x");
  c1.Call->remParamIn(1);
  f->Mode = CFunction::Instantiated;
  EXPECT_DEATH(f->connectParam(), "false && \"Parameter count mismatch\"");
}

TEST(FunctionParams, ChangeParamToReturn) {
  auto f = makeFunc("f", {"a"}, {"x", "y"});
  f->Mode = CFunction::Instantiated;
  // An early return inside the body and one that the change appends.
  auto early = make_node<CReturnStatement>(P);
  f->Body->Statements.push_back(early);
  auto caller = makeCaller(f, "c");
  auto y = f->Body->Variables->find("y");
  auto pe = f->getParam(InOut_Out)[1].ptr();
  f->changeParamToReturn(pe);

  EXPECT_EQ(f->getParam(InOut_Out)[0].ptr(), pe);
  EXPECT_EQ(names(f->getParam(InOut_Out)), "@return,x");
  EXPECT_EQ(names(caller.Call->ParamOut), "cy,cx");
  EXPECT_EQ(pe->ParamFormat, ParamFormat_Return);
  EXPECT_EQ(caller.Call->ParamOut[0]->ParamFormat, ParamFormat_Return);
  EXPECT_EQ(f->Body->Variables->find("y"), y); // names of the body stay
  ASSERT_TRUE(f->Body->Variables->find("@return"));
  EXPECT_FALSE(y->ParamOutExp.lock());

  auto rets = CVisitor_List<CReturnStatement>(f->Body.get(), Recursion_All).List;
  ASSERT_EQ(rets.size(), 2u);
  EXPECT_EQ(rets.front(), early);
  for (auto &r : rets) {
    auto ref = std::dynamic_pointer_cast<CVariableRef>(r->Exp.ptr());
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->getVar(), y);
    EXPECT_EQ(ref->UseDef, UseDef_Use);
  }
}

TEST(FunctionParamsDeathTest, ChangeParamToReturnOnlyInNormalForm) {
  auto f = makeFunc("f", {}, {"x", "y"});
  f->Mode = CFunction::Instantiated;
  auto caller = makeCaller(f, "c");
  f->Representation = CFunction::ERepresentation::CFG;
  auto pe = f->getParam(InOut_Out)[1].ptr();
  EXPECT_DEATH(f->changeParamToReturn(pe),
               "this->Representation == CFunction::ERepresentation::Normal");
}

TEST(FunctionBinding, LastCallerLeavesUnitSecondCallerDisconnects) {
  SOptions opt;
  auto tu = make_node<CTranslationUnit>(opt);
  auto tmpl = makeFunc("foo", {"a"}, {});
  auto i1 = clone(tmpl), i2 = clone(tmpl);
  i1->Template = tmpl;
  i2->Template = tmpl;
  tu->InstFunc->insertFuncRename(i1);
  tu->InstFunc->insertFuncRename(i2);
  auto c = makeCaller(i1, "x");
  EXPECT_EQ(i1->Caller.size(), 1u);
  c.Call->setFunction(i2);
  EXPECT_EQ(tu->InstFunc->Function.size(), 1u);
  EXPECT_EQ(tu->InstFunc->Function.front().ptr(), i2);
  EXPECT_EQ(c.Call->Name, i2->getCName());
  EXPECT_EQ(i2->Caller.count(c.Call->Id), 1u);

  // A template that loses its last caller stays where it is.
  auto c2 = makeCaller(tmpl, "y");
  c2.Call->setFunction(i2);
  EXPECT_TRUE(tmpl->Caller.empty());

  // A cloned call is one more caller, under its own id.
  auto copy = clone(c.Call);
  EXPECT_EQ(i2->Caller.size(), 3u);
  EXPECT_EQ(i2->Caller.count(copy->Id), 1u);
  EXPECT_EQ(copy->getFunction(), i2);
}

TEST(FunctionBinding, ClonedInstanceHasOwnPragmasAndPositions) {
  auto f = makeFunc("foo", {"a"}, {"r"});
  auto pragma = f->addPragma(P, "zqv_inline");
  auto c = makeCaller(f, "x");
  auto copy = clone(f);
  EXPECT_TRUE(copy->Caller.empty());
  EXPECT_EQ(f->Caller.size(), 1u);
  ASSERT_EQ(copy->Annotations.size(), 1u);
  auto cp = std::dynamic_pointer_cast<CFuncCallSpecial>(copy->Annotations[0].lock());
  ASSERT_TRUE(cp);
  EXPECT_NE(cp, pragma);
  EXPECT_EQ(cp->findParent<CFunction>(), copy);
  EXPECT_EQ(copy->getAnnotation(SpecialFunc_PragmaFunc), cp);
  EXPECT_EQ(copy->ParamInStmt.lock(), copy->getParamStmtIntern(InOut_In));
  EXPECT_NE(copy->ParamInStmt.lock(), f->ParamInStmt.lock());
  EXPECT_EQ(copy->Pos.Instance, copy->Id);
  auto all = CVisitor_List<CNode>(copy.get(), Recursion_All).List;
  EXPECT_GT(all.size(), 10u);
  for (auto &n : all)
    EXPECT_EQ(n->Pos.Instance, copy->Id) << n->getInfo();
  EXPECT_NE(f->Body->Pos.Instance, copy->Id);
}

// A function copied as the root of a free clone marks its nodes from the
// copy's list; one copied inside a larger clone, or under a map of the
// caller's, walks its own. Each must mark its nodes, and only its own.
TEST(FunctionBinding, ClonedFunctionsMarkOnlyTheirOwnNodes) {
  auto all = [](const std::shared_ptr<CNode> &n) {
    return CVisitor_List<CNode>(n.get(), Recursion_All).List;
  };
  auto expectMarked = [&](const std::shared_ptr<CFunction> &copy) {
    EXPECT_EQ(copy->Pos.Instance, copy->Id);
    for (auto &n : all(copy))
      EXPECT_EQ(n->Pos.Instance, copy->Id) << n->getInfo();
  };
  auto f = makeFunc("foo", {"a"}, {"r"});
  auto g = makeFunc("bar", {"b", "c"}, {"s"});
  auto container = make_node<CFunctionContainer>();
  container->insertFunc(f);
  container->insertFunc(g);

  auto copies = clone(container);
  ASSERT_EQ(copies->Function.size(), 2u);
  for (auto &c : copies->Function)
    expectMarked(c.ptr());
  EXPECT_NE(copies->Pos.Instance, copies->Function.front()->Id);

  CCloneMap map;
  auto mapped = clone(f, &map);
  expectMarked(mapped);
  EXPECT_EQ(map.getClone(std::shared_ptr<CNode>(f))->Id, mapped->Id);

  auto lone = clone(g);
  expectMarked(lone);
  EXPECT_EQ(names(lone->getParam(InOut_In)), "b,c");
  EXPECT_NE(lone->ParamInStmt.lock(), g->ParamInStmt.lock());
  for (auto &n : all(g))
    EXPECT_NE(n->Pos.Instance, lone->Id) << n->getInfo();
}

TEST(FunctionCall, UseReturnAndOutputFormats) {
  auto f = makeFunc("f", {"a"}, {"r"});
  auto stmt = makeCaller(f, "s", true);
  EXPECT_FALSE(stmt.Call->useReturn());
  auto op = makeCaller(f, "o", false);
  auto sum = MatrixOperators::makeop_comp_binary(P, ScalarOperators::Add, op.Call,
                                                 make_node<CConstantDouble>(P, 1.0));
  EXPECT_TRUE(op.Call->useReturn());
  // A special call returning its first output uses it wherever it stands.
  auto sp = make_node<CFuncCallSpecial>(P, "s", SpecialFunc_None, SideEffects_No);
  EXPECT_FALSE(sp->useReturn());
  sp->addParamOut(make_node<CConstantDouble>(P, 1.0), ParamFormat_Return);
  EXPECT_TRUE(sp->useReturn());

  // The first output gives the call its format; a second leaves it.
  auto call = make_node<CFuncCallUser>(P, "g");
  auto o1 = make_node<CConstantDouble>(P, 1.0);
  o1->getSize().setConstDimension(2, 3);
  auto o2 = make_node<CConstantDouble>(P, 1.0);
  o2->getSize().setConstDimension(4, 5);
  call->addParamOut(o1);
  call->addParamOut(o2);
  EXPECT_EQ(call->getSize().Dim, (CSizeConstVec{2, 3}));
  EXPECT_NE(call->Format.get(), o1->Format.get());
  sum->Child.push_back(call); // used as operand
  call->remParamOut(0);
  EXPECT_EQ(call->getSize().Dim, (CSizeConstVec{4, 5}));
  // The only output of a call statement removed: the call is void.
  stmt.Call->remParamOut(0);
  EXPECT_TRUE(stmt.Call->getSize().isVoid());
  EXPECT_EQ(stmt.Call->getDT().Type, CDataType::DataType_Void);
}

// An output made from a type and a size is an ignored output ("~").
// A call whose value is not used has the type the data-type rule gives it.
TEST(FunctionCall, VoidCallHasTheVoidTypeOfTheRule) {
  auto call = make_node<CFuncCallLibrary>(P, std::string("exit"), CQTVPath(), SideEffects_Yes);
  EXPECT_EQ(call->getSize().Type, CSize::SizeType_Void);
  EXPECT_TRUE(call->getDT() == CDataType().set(CDataType::DataType_Void, -1, false, false, -1));
}

TEST(FunctionCall, IgnoredOutputOfTypeAndSize) {
  auto call = make_node<CFuncCallUser>(P, "g");
  CSize size;
  size.setConstDimension(2, 3);
  auto pe = call->addParamOut(CDataType().setSizeType(), size);
  EXPECT_TRUE(pe->isEmpty());
  EXPECT_EQ(pe->Exp->getDT().Type, CDataType::DataType_SizeT);
  EXPECT_EQ(pe->Exp->getSize().Dim, (CSizeConstVec{2, 3}));
}

TEST(FunctionBody, NewLocalVariablesAndPragma) {
  auto f = makeFunc("f");
  f->Body->Variables->insert(P, "tmp1");
  auto v2 = f->getNewLocalVariable(P, "tmp");
  EXPECT_EQ(v2->Name, "tmp2");
  EXPECT_EQ(v2->BaseName, "tmp");
  EXPECT_EQ(f->NewVarCounter["tmp"], 2);
  auto fmt = make_node<CFormat>();
  fmt->Size.setType(CSize::SizeType_Scalar);
  auto v3 = f->getNewLocalVariable(P, "tmp", fmt);
  EXPECT_EQ(v3->Name, "tmp3");
  EXPECT_TRUE(v3->Scalar);
  EXPECT_NE(v3->Format.get(), fmt.get());
  auto like = f->getNewLocalVariableLike(P, "t", v3);
  EXPECT_EQ(like->Name, "t1");
  EXPECT_TRUE(like->Scalar);

  f->Body->Statements.push_back(make_node<CEmptyStatement>(P));
  auto call = f->addPragma(P, "zqv_nopropagation");
  auto first = std::dynamic_pointer_cast<CExpressionStatement>(f->Body->Statements.front().ptr());
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->Ignore);
  EXPECT_FALSE(first->Print);
  EXPECT_EQ(first->Exp.ptr(), call);
  EXPECT_EQ(call->Kind, 16);
  EXPECT_EQ(call->Name, "pragma");
  EXPECT_EQ(call->CalleeSideEffects, SideEffects_No);
  ASSERT_EQ(call->ParamIn.size(), 1u);
  auto term = std::dynamic_pointer_cast<CCTerminator>(call->ParamIn[0]->Exp.ptr());
  ASSERT_TRUE(term);
  EXPECT_EQ(term->Name, "zqv_nopropagation");
  EXPECT_EQ(term->getDT().Type, CDataType::DataType_String);
  ASSERT_EQ(f->Annotations.size(), 1u);
  EXPECT_EQ(f->Annotations[0].lock(), call);
  EXPECT_EQ(f->getAnnotations(SpecialFunc_PragmaFunc).size(), 1u);
  EXPECT_EQ(f->getAnnotation(SpecialFunc_None), nullptr);
}

TEST(FunctionQueries, FindParamAndSingleCaller) {
  auto f = makeFunc("f", {"x"}, {"x2"});
  f->Body->Variables->find("x2")->Name = "x"; // an output also named x
  EXPECT_EQ(f->findParam("x", InOut_InOut), f->getParam(InOut_In)[0].ptr());
  EXPECT_EQ(f->findParam("x", InOut_Out), f->getParam(InOut_Out)[0].ptr());
  EXPECT_EQ(f->findParam("z", InOut_InOut), nullptr);
  EXPECT_EQ(f->getSingleCaller(), nullptr);
  auto c = makeCaller(f, "c");
  EXPECT_EQ(f->getSingleCaller(), c.Call);
  auto c2 = makeCaller(f, "d");
  EXPECT_DEATH(f->getSingleCaller(), "Caller.size\\(\\) == 1");
}

TEST(FunctionUnit, AdditionalOutputFiles) {
  SOptions opt;
  auto tu = make_node<CTranslationUnit>(opt);
  tu->InstFunc->insertFuncRename(makeFunc("a"));
  tu->InstFunc->insertFuncRename(makeFunc("b"));
  auto files = tu->getAdditionalOutputFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.begin()->first, "<default>");
  EXPECT_EQ(files.begin()->second.second.Lang, 0);

  auto k = makeFunc("k");
  k->Kernel = 1;
  k->OutputFile = "kern.cl";
  tu->InstFunc->insertFuncRename(k);
  files = tu->getAdditionalOutputFiles();
  ASSERT_EQ(files.count("kern.cl"), 1u);
  EXPECT_EQ(files["kern.cl"].first, "kern.cl");
  EXPECT_EQ(files["kern.cl"].second.Lang, 7);
  EXPECT_STREQ(files["kern.cl"].second.getName(), "OpenCL");
  EXPECT_EQ(k->getTU(), tu);
}

namespace {
std::shared_ptr<CFuncCallSpecial> specialWith(std::shared_ptr<CExpression> arg) {
  auto c = make_node<CFuncCallSpecial>(CPos::create("s.m"), "zqv_probe", SpecialFunc_Pragma,
                                       SideEffects_No);
  c->addParamIn(make_node<CConstantDouble>(CPos::create("s.m"), 3.0));
  c->addParamIn(arg);
  return c;
}
} // namespace

TEST(SpecialCallDeathTest, ParameterReadersRaiseWithNameAndIndex) {
  auto x = make_node<CVariable>(P, "x");
  auto notConst = make_node<CVariableRef>(P, x, UseDef_Use);
  auto c = specialWith(notConst);
  EXPECT_EQ(c->GetParameterConst(0)->getDouble(), 3.0);
  EXPECT_FALSE(c->IsParameterString(1));
  EXPECT_EXIT(c->GetParameterConst(1), testing::ExitedWithCode(27),
              "E00027 Error: zqv_probe function: Expecting parameter 2 to be constant");
  EXPECT_EXIT(c->GetParameterString(1), testing::ExitedWithCode(42),
              "E00042 Error: zqv_probe function: Expecting parameter 2 to be a string");
  EXPECT_EXIT(c->RaiseError_ParamInvalid(0), testing::ExitedWithCode(28),
              "E00028 Error: zqv_probe function: Invalid parameter 1");

  CDataType str;
  str.Type = CDataType::DataType_String;
  auto s = specialWith(make_node<CCTerminator>("abc", str));
  EXPECT_TRUE(s->IsParameterString(1));
  EXPECT_EQ(s->GetParameterString(1), "abc");
}

TEST(FunctionCallLoad, LoadFuncBindsTheRegisteredDefinition) {
  SOptions opt;
  opt.In = "t.m";
  CCompileContext ctx(opt, ZQV_STAGE_DIR);
  ctx.Init();
  auto caller = makeFunc("main_f");
  caller->Language = Language_Matlab;
  auto g = makeFunc("g", {"a"}, {"r"});
  g->Language = Language_Matlab;
  g->changeMode(CFunction::Created, CFunction::Parsed);
  ctx.getFuncContainer()->AddUserFunc(g);
  // z = 1 + g(x): a call inside an expression asks for one result.
  auto call = make_node<CFuncCallUser>(P, "g");
  call->addParamIn(make_constdbl(P, 2.0));
  auto sum =
      MatrixOperators::makeop_comp_binary(P, ScalarOperators::Add, make_constdbl(P, 1.0), call);
  loadFunc(ctx, *call, caller, 1);
  EXPECT_EQ(call->getFunction(), g);
  EXPECT_EQ(call->NumOut, 1);
  EXPECT_FALSE(call->getSize().isVoid()); // the chosen definition has an output
  EXPECT_FALSE(call->isFuncLoaded());     // still a template
  EXPECT_EQ(g->Caller.count(call->Id), 1u);
}
