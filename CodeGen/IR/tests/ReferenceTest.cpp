// Variable references and their use/definition registration, SSA links,
// parameters and the no-propagation options; a scripted run of edits
// checked by a consistency walker.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <limits>
#include <vector>

#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/Ops/MatrixOperators.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;

namespace {

CDataType Double() {
  CDataType dt;
  dt.set(CDataType::DataType_Float, 64, false, false, -1);
  return dt;
}

std::shared_ptr<CVariableRef> ref(std::shared_ptr<CVariable> v, EUseDef ud) {
  return make_node<CVariableRef>(CPos(), v, ud);
}

// Which of the three sets of v hold r: "U", "D", "P" in that order.
std::string sets(const CVariable &v, CVariableRef *r) {
  return std::string(v.Uses.count(r) ? "U" : "") + (v.Defs.count(r) ? "D" : "") +
         (v.PseudoUses.count(r) ? "P" : "");
}

TEST(VariableRef, RegistrationFollowsEveryKindChange) {
  auto v = make_node<CVariable>(CPos(), "x");
  auto r = ref(v, UseDef_Use);
  // Each row is applied to the same reference, so its starting state is the result of the row
  // before. The repeated Update row checks that setting the same kind twice changes nothing.
  const std::pair<EUseDef, const char *> steps[] = {
      {UseDef_Use, "U"},    {UseDef_Update, "UD"}, {UseDef_Update, "UD"},
      {UseDef_Pseudo, "P"}, {UseDef_Def, "D"},     {UseDef_UseDef, "UD"},
      {UseDef_Use, "U"},    {UseDef_Unknown, ""},  {UseDef_Pseudo, "P"},
  };
  for (auto &[ud, expected] : steps) {
    r->setUseDef(ud);
    EXPECT_EQ(sets(*v, r.get()), expected) << ud;
    // The total size shows that no other entry is left in the sets. For "UD" it must be 2, because
    // one reference then stands in both Uses and Defs.
    EXPECT_EQ(v->Uses.size() + v->Defs.size() + v->PseudoUses.size(), std::string(expected).size());
  }
}

TEST(VariableRef, SetVarMovesTheDefinition) {
  auto a = make_node<CVariable>(CPos(), "a");
  auto b = make_node<CVariable>(CPos(), "b");
  auto d = ref(a, UseDef_Def);
  // The move has two halves: the entry leaves a's set and appears in b's. DebugNodeId must follow
  // as well, or the link would still show the id of a.
  d->setVar(b);
  EXPECT_TRUE(a->Defs.empty());
  EXPECT_EQ(b->Defs.count(d.get()), 1u);
  EXPECT_EQ(d->Var.DebugNodeId, b->Id);
  EXPECT_DEATH(d->setVar(nullptr), "Var");
}

TEST(VariableRef, ConstructionTakesTheVariablesFormat) {
  auto v = make_node<CVariable>(CPos(), "v");
  v->getDT() = Double();
  v->getSize().setConstDimension(CSizeConstVec{2, 3});
  auto plain = ref(v, UseDef_Use);
  EXPECT_EQ(plain->getElement(), CVariableRef::Element_Data);
  EXPECT_EQ(plain->getDT(), Double());
  // The variable is 2 by 3, but a reference takes over that size only when the variable is Fixed.
  // Here it takes the data type alone and its size stays non-constant.
  EXPECT_FALSE(plain->getSize().isConst());
  EXPECT_EQ(plain->SideEffects, SideEffects_No);

  v->Fixed = true;
  auto fixed = ref(v, UseDef_Use);
  EXPECT_EQ(fixed->getSize().format(), v->getSize().format());
  // The sizes print the same but the Format nodes differ, so a change to the reference's format
  // does not reach the variable's.
  EXPECT_NE(fixed->Format.get(), v->Format.get());

  // Fixed and the 2 by 3 size are still set at this point, so this also checks that Scalar wins
  // over them.
  v->Scalar = true;
  auto scalar = ref(v, UseDef_Use);
  EXPECT_EQ(scalar->getElement(), CVariableRef::Element_Scalar);
  EXPECT_TRUE(scalar->getSize().isScalar());

  auto nd = ref(v, UseDef_Use);
  // The element kind decides the format: asking for the number of dimensions turns the Double data
  // reference into an unsigned scalar of the size type, with a value range not yet computed and no
  // upper bound.
  nd->changeElement(CVariableRef::Element_NDim);
  EXPECT_EQ(nd->getDT().Type, CDataType::DataType_SizeT);
  EXPECT_TRUE(nd->getDT().Unsigned);
  EXPECT_TRUE(nd->getDT().CLanguage);
  EXPECT_EQ(nd->getDT().Bits, g_DataTypeDatabase.SizeTypeBits);
  EXPECT_TRUE(nd->getSize().isScalar());
  EXPECT_FALSE(nd->getVR().Computed);
  EXPECT_TRUE(std::isinf(nd->getVR().Upper));
  EXPECT_EQ(nd->getElementStr(), "ndim");
  nd->changeElement(CVariableRef::Element_Size);
  EXPECT_EQ(nd->getElementStr(), "size");
  // The same node was scalar after the change to Element_NDim, so the change to Element_Size has
  // to undo that size as well as the name.
  EXPECT_FALSE(nd->getSize().isScalar());
  nd->changeElement(CVariableRef::Element_Scalar);
  // Only the kinds with a text of their own may be asked for it; for Element_Scalar the call runs
  // into an assertion.
  EXPECT_DEATH(nd->getElementStr(), "false");

  auto named = make_node<CVariable>(CPos(), "x");
  auto r = ref(named, UseDef_Def);
  EXPECT_EQ(r->formatNameId(), "x<" + std::to_string(r->Id) + ">");
  named->bGlobal = true;
  EXPECT_EQ(r->getInfo(), "VariableRef<Def,x (global)>");
}

// The uses of a definition: nothing held until the first insert, then a set
// in id order whatever the order of the inserts; copies stand alone.
TEST(VariableRef, SSAUseSetMadeOnFirstInsert) {
  auto v = make_node<CVariable>(CPos(), "v");
  auto a = ref(v, UseDef_Use);
  auto b = ref(v, UseDef_Use);
  rare_set<CVariableRef::ref_set_t> s;
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.begin(), s.end());
  // Lookup and erase on a set that has held nothing must work without a stored set behind them and
  // report 0.
  EXPECT_EQ(s.count(a.get()), 0u);
  EXPECT_EQ(s.erase(a.get()), 0u);

  EXPECT_TRUE(s.insert(b.get()).second);
  EXPECT_TRUE(s.insert(a.get()).second);
  EXPECT_FALSE(s.insert(a.get()).second);
  // b went in first, but a was created first and so has the lower id; the iteration therefore
  // gives a, b.
  EXPECT_EQ(std::vector<CVariableRef *>(s.begin(), s.end()),
            (std::vector<CVariableRef *>{a.get(), b.get()}));

  auto copy = s;
  EXPECT_EQ(s.erase(a.get()), 1u);
  // The copy was taken with both entries and must keep them after a is erased from s. A shared set
  // behind the two would make this fail.
  EXPECT_EQ(copy, (CVariableRef::ref_set_t{a.get(), b.get()}));
  EXPECT_EQ(s, CVariableRef::ref_set_t{b.get()});
  // Assigning a set that never held anything over a filled one must drop the old entries.
  copy = rare_set<CVariableRef::ref_set_t>();
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(copy.size(), 0u);
  s.clear();
  EXPECT_EQ(s.begin(), s.end());
}

TEST(VariableRef, SSALinksAndDestruction) {
  auto v = make_node<CVariable>(CPos(), "v");
  auto def = ref(v, UseDef_Def);
  auto u1 = ref(v, UseDef_Use);
  auto u2 = ref(v, UseDef_Use);
  // Setting the link on the use side also enters the use in the definition's list; the test never
  // touches that list directly.
  u1->setSSADef(def.get());
  u2->setSSADef(def.get());
  EXPECT_EQ(def->getSSAUse().size(), 2u);

  CVariableRef::ref_set_t defs, uses;
  u1->getAllDefs(defs);
  EXPECT_EQ(defs, CVariableRef::ref_set_t{def.get()});
  def->getAllUses(uses);
  EXPECT_EQ(uses, (CVariableRef::ref_set_t{u1.get(), u2.get()}));
  // The definition is a free reference that belongs to no phi or pi statement, so both lookups
  // give null.
  EXPECT_EQ(u1->getPhiStatement(), nullptr);
  EXPECT_EQ(u1->getPiStatement(), nullptr);

  // Links are cleaned from both ends. A destroyed use leaves the definition's list, and a
  // destroyed definition sets the link of its remaining uses to null. Without this the raw
  // pointers in the sets would dangle.
  u2.reset();
  EXPECT_EQ(def->getSSAUse(), CVariableRef::ref_set_t{u1.get()});
  def.reset();
  EXPECT_EQ(u1->getSSADef(), nullptr);
  EXPECT_TRUE(v->Defs.empty());
  // u2 is gone and u1 lives on: losing its SSA definition does not change its registration with
  // the variable.
  EXPECT_EQ(v->Uses.size(), 1u);
}

//---------------------------------------------------------------- parameters

std::shared_ptr<CExpression> text(const std::string &s) {
  CDataType ch;
  ch.set(CDataType::DataType_Char, 8, false, false, -1);
  std::vector<std::shared_ptr<CExpression>> e;
  // Builds the string as a matrix with one constant per character, so "all" becomes three
  // elements.
  for (char c : s)
    e.push_back(make_const(CPos(), double(c), ch));
  return make_node<CMatrixData>(CPos(), e, ch);
}

std::shared_ptr<CFuncCallSpecial> pragma(std::vector<std::string> words) {
  auto call =
      make_node<CFuncCallSpecial>(CPos(), "zqv_nopropagation", SpecialFunc_Pragma, SideEffects_No);
  // The variable takes index 0 of ParamIn, so the option words start at index 1. That is why the
  // cases below parse from 1.
  call->addParamIn(ref(make_node<CVariable>(CPos(), "v"), UseDef_Pseudo));
  for (auto &w : words)
    call->addParamIn(text(w));
  return call;
}

TEST(NoPropagation, ParseParamWords) {
  struct SCase {
    std::vector<std::string> Words;
    int First;
    bool Const, Range;
  };
  // The words apply from left to right on top of each other: "all" sets both flags and a following
  // "none" clears them, while "none", "range", "const" ends with both set. With no words, parsing
  // from 1 stands just at the end of the arguments and means "const"; parsing from 2 is past the
  // end and sets nothing.
  const SCase cases[] = {
      {{}, 1, true, false},
      {{"range"}, 1, false, true},
      {{"const"}, 1, true, false},
      {{"all"}, 1, true, true},
      {{"all", "none"}, 1, false, false},
      {{"none", "range", "const"}, 1, true, true},
      {{}, 2, false, false}, // beyond the arguments: nothing
  };
  for (auto &c : cases) {
    SNoPropagation np;
    np.parseParam(c.First, pragma(c.Words));
    EXPECT_EQ(np.NoConstPropagation, c.Const) << c.Words.size() << " words";
    EXPECT_EQ(np.NoRangePropagation, c.Range) << c.Words.size() << " words";
  }
  // "maybe" stands at ParamIn index 2 and the message counts from 1, hence parameter 3. The
  // predicate asks for a regular exit with a nonzero status, so an abort by signal would not pass.
  EXPECT_EXIT(
      {
        SNoPropagation np;
        np.parseParam(1, pragma({"const", "maybe"}));
      },
      [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; },
      "E00028.*zqv_nopropagation function: Invalid parameter 3");
  // Here the bad word is the first one, at index 1, so the message names parameter 2.
  EXPECT_EXIT(
      {
        SNoPropagation np;
        np.parseParam(1, pragma({"maybe"}));
      },
      [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; },
      "Invalid parameter 2");
}

TEST(NoPropagation, Filter) {
  auto range = [](double lo, double up) {
    CValRange vr;
    vr.Computed = true;
    vr.setInterval(lo, up);
    return vr;
  };
  struct SCase {
    bool Const, Range;
    double Lo, Up;
    bool Unknown;
  };
  // The const option drops a range only if it is a single value: 3 to 3 goes, 1 to 2 stays. The
  // range option drops both, the single value included. With neither option even 3 to 3 passes
  // unchanged.
  const SCase cases[] = {
      {true, false, 3, 3, true}, {true, false, 1, 2, false},  {false, true, 1, 2, true},
      {false, true, 3, 3, true}, {false, false, 3, 3, false}, {true, true, 1, 2, true},
  };
  for (auto &c : cases) {
    SNoPropagation np{c.Const, c.Range};
    CValRange vr = range(c.Lo, c.Up);
    np.filter(vr);
    // A dropped range must be reset completely, with infinite bounds and a NaN modulo. Clearing
    // Computed alone would leave the old numbers behind for a reader of the bounds.
    if (c.Unknown) {
      EXPECT_FALSE(vr.Computed);
      EXPECT_EQ(vr.Lower, -std::numeric_limits<double>::infinity());
      EXPECT_EQ(vr.Upper, std::numeric_limits<double>::infinity());
      EXPECT_TRUE(std::isnan(vr.Modulo));
    } else {
      EXPECT_TRUE(vr.Computed);
      EXPECT_EQ(vr.Lower, c.Lo);
      EXPECT_EQ(vr.Upper, c.Up);
    }
  }
}

TEST(ParameterStatement, GlobalParametersComeLast) {
  auto run = [](std::vector<bool> globals) {
    auto s = make_node<CParameterStatement>(CPos(), InOut_In);
    for (bool g : globals) {
      auto p = make_node<CParameterExpression>(
          CPos(), ref(make_node<CVariable>(CPos(), "v"), UseDef_Pseudo), InOut_In);
      p->GlobalParameter = g;
      s->Param.push_back(p);
    }
    s->check();
  };
  // Global parameters may follow one another at the end. In the next call the parameter at index 2
  // is not global but comes after a global one at index 1, which trips the assertion.
  run({false, false, true, true});
  EXPECT_DEATH(run({false, true, false}), "Param\\[i\\]->isGlobalParameter\\(\\)");

  auto s = make_node<CParameterStatement>(CPos(), InOut_In);
  auto p = make_node<CParameterExpression>(CPos(), make_constdbl(CPos(), 1), InOut_In);
  auto other = make_node<CParameterExpression>(CPos(), make_constdbl(CPos(), 1), InOut_In);
  other->GlobalParameter = true;
  // The second rule of check: two connected parameters must agree on being global. The single
  // parameter p keeps the order rule, so the failure can come only from this pair.
  p->Connected = other;
  s->Param.push_back(p);
  EXPECT_DEATH(s->check(), "p->isGlobalParameter\\(\\) == c->isGlobalParameter\\(\\)");
}

TEST(ParameterExpression, IndexDirectionAndLinks) {
  auto call = make_node<CFuncCallSpecial>(CPos(), "f", SpecialFunc_None, SideEffects_No);
  auto v = make_node<CVariable>(CPos(), "v");
  call->addParamIn(ref(v, UseDef_Use));
  call->addParamOut(ref(v, UseDef_Def));
  auto second = call->addParamOut(ref(v, UseDef_Def));
  EXPECT_TRUE(second->InFuncCall());
  EXPECT_FALSE(second->InFunction());
  EXPECT_EQ(second->getFuncCall(), call);
  // The index counts within the output list. The call has one input before it, so a count over
  // both lists would give 2 instead of 1.
  EXPECT_EQ(second->getParamIdx(), 1u);
  EXPECT_EQ(call->ParamIn[0]->getParamIdx(), 0u);
  EXPECT_EQ(second->getExpOuterVref(), second->Exp.ptr());
  EXPECT_EQ(second->getExpInnerVref(), second->Exp.ptr());

  auto f = make_node<CFunction>(CPos());
  f->addParam(CPos(), "a", InOut_In);
  auto b = f->addParam(CPos(), "b", InOut_In);
  EXPECT_EQ(b->getFunction(), f);
  EXPECT_EQ(b->getParamIdx(), 1u);
  // Connects a function's parameter with an argument of a call; getConnectedVref then answers with
  // the reference held by the other side, not with b's own.
  b->Connected = second;
  EXPECT_EQ(b->getConnectedVref(), second->Exp.ptr());

  // An InOut parameter answers true for all three questions, whereas a parameter with one
  // direction answers false when asked for InOut. Both directions must be present, not just one.
  for (auto [io, in, out, both] :
       std::vector<std::tuple<EInOut, bool, bool, bool>>{{InOut_In, true, false, false},
                                                         {InOut_Out, false, true, false},
                                                         {InOut_InOut, true, true, true}}) {
    auto p = make_node<CParameterExpression>(CPos(), make_constdbl(CPos(), 1), io);
    EXPECT_EQ(p->hasIO(InOut_In), in);
    EXPECT_EQ(p->hasIO(InOut_Out), out);
    EXPECT_EQ(p->hasIO(InOut_InOut), both);
  }
  // This parameter hangs in neither a call nor a function, so it has no list in which an index
  // could be found.
  auto loose = make_node<CParameterExpression>(CPos(), make_constdbl(CPos(), 1), InOut_In);
  EXPECT_DEATH(loose->getParamIdx(), "false");
  EXPECT_DEATH(loose->hasIO(EInOut(7)), "false");
}

//------------------------------------------------------ consistency walker

// Walks a tree and checks every parent link, every slot binding and the
// registration of every reference and variable; returns the faults found.
class CConsistencyWalker : public CNodeVisitor {
public:
  std::vector<std::string> Faults;
  std::vector<CNode *> Stack;
  std::set<CVariableRef *> Refs;
  std::set<CVariable *> Vars;

  void fault(const CNode *n, const std::string &what) {
    Faults.push_back(n->getClassName() + " " + n->formatId() + ": " + what);
  }

  void visit(CNode *node, const char *) override {
    // The top of Stack is the node whose accept led here, so it must be the parent. The root comes
    // with an empty stack and is exempt, which allows a walk to start at a subtree.
    if (!Stack.empty() && node->Parent.lock().get() != Stack.back())
      fault(node, "parent link");
    if (!Stack.empty() && node->ParentId != Stack.back()->Id)
      fault(node, "parent id");
    if (auto r = dynamic_cast<CVariableRef *>(node))
      Refs.insert(r);
    if (auto v = dynamic_cast<CVariable *>(node))
      Vars.insert(v);
    // Slot bindings and the node's own invariants; a fault aborts.
    node->check();
    // The push must come before accept, because the children compare their parent link with the
    // top of the stack, and the pop must follow, so that the next sibling sees the same parent
    // again.
    Stack.push_back(node);
    node->accept(this);
    Stack.pop_back();
  }

  // Works in two phases. The walk checks the parent links and collects references and variables;
  // the registrations are compared afterwards, since a variable's sets can name references that
  // the walk meets later.
  std::vector<std::string> run(CNode *root) {
    Faults.clear();
    Refs.clear();
    Vars.clear();
    visit(root, "root");
    for (CVariableRef *r : Refs) {
      auto v = r->getVar();
      std::string expected;
      switch (r->getUseDef()) {
      case UseDef_Use:
        expected = "U";
        break;
      case UseDef_Def:
        expected = "D";
        break;
      case UseDef_Pseudo:
        expected = "P";
        break;
      case UseDef_UseDef:
      case UseDef_Update:
        expected = "UD";
        break;
      default:
        fault(r, "kind unknown");
      }
      if (!v) {
        // A pseudo reference may stand without a variable. For the other kinds this is a fault,
        // and in both cases the checks below are skipped because they need the variable.
        if (r->getUseDef() != UseDef_Pseudo)
          fault(r, "no variable");
        continue;
      }
      if (sets(*v, r) != expected)
        fault(r, "registered as '" + sets(*v, r) + "'");
      // The SSA link is stored on both sides, so it is checked in both directions: the definition
      // must list this use, and the uses listed here must point back.
      if (r->getSSADef() && !r->getSSADef()->getSSAUse().count(r))
        fault(r, "SSA def does not list the use");
      for (CVariableRef *u : r->getSSAUse())
        if (u->getSSADef().get() != r)
          fault(r, "SSA use points elsewhere");
    }
    for (CVariable *v : Vars)
      for (auto *set : {&v->Uses, &v->Defs, &v->PseudoUses})
        for (CVariableRef *r : *set) {
          if (r->getVar().get() != v)
            fault(v, "holds a reference to another variable");
          // Uses and pseudo uses may come from outside the tree, but a definition may not. A
          // cloned statement that defines a variable of the tree must therefore be inserted before
          // the next run.
          if (set == &v->Defs && !Refs.count(r))
            fault(v, "definition outside the tree");
        }
    return Faults;
  }
};

TEST(Consistency, ScriptedEditsKeepTheTreeConsistent) {
  CConsistencyWalker walker;
  auto f = make_node<CFunction>(CPos());
  auto &vars = *f->Body->Variables;
  auto x = vars.insert(CPos(), "x");
  auto y = vars.insert(CPos(), "y");
  f->addParam(CPos(), "p", InOut_In);
  f->addParam(CPos(), "q", InOut_Out);

  // Build: x = p; y = x + 1; q = y.
  auto p = vars.find("p");
  auto q = vars.find("q");
  auto s1 = make_assignstatement(CPos(), x, ref(p, UseDef_Use));
  auto s2 = make_assignstatement(CPos(), y,
                                 MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Add,
                                                                     ref(x, UseDef_Use),
                                                                     make_constdbl(CPos(), 1)));
  auto s3 = make_assignstatement(CPos(), q, ref(y, UseDef_Use));
  f->Body->InsertStmts(End, 0, std::vector<std::shared_ptr<CStatement>>{s1, s2, s3});
  EXPECT_EQ(walker.run(f.get()), std::vector<std::string>{});

  // Move: s3 into a nested block, the block after s1.
  auto nested = make_node<CBlock>(CPos());
  // The local pointer keeps s3 alive between leaving the body and entering the nested block. It is
  // taken out first because a node has one parent link.
  s3->removeFromParent();
  nested->Statements.push_back(s3);
  s1->insertAfter(nested, 1, 0);
  EXPECT_EQ(walker.run(f.get()), std::vector<std::string>{});
  EXPECT_EQ(s3->findParent<CFunction>(), f);

  // Replace: the right side of s2 by a plain use of p; x's use goes away.
  replace_child(s2->Exp.ptr(), s2->Exp->Right.get(), ref(p, UseDef_Use));
  // The sum x + 1 held the sole use of x. Replacing it destroys that reference, and its
  // destruction has to take it out of the set.
  EXPECT_TRUE(x->Uses.empty());
  EXPECT_EQ(walker.run(f.get()), std::vector<std::string>{});

  // Retarget and re-kind.
  auto left = dynamic_pointer_cast<CVariableRef>(s2->Exp->Left);
  // Moves the definition from y to x, then makes it an update, so the reference now stands in both
  // the uses and the definitions of x, and y has no definition left.
  left->setVar(x);
  left->setUseDef(UseDef_Update);
  EXPECT_EQ(walker.run(f.get()), std::vector<std::string>{});
  EXPECT_TRUE(y->Defs.empty());

  // SSA links inside the tree.
  auto use = dynamic_pointer_cast<CVariableRef>(s2->Exp->Right);
  auto def = dynamic_pointer_cast<CVariableRef>(s1->Exp->Left);
  // The use names p and the definition names x. The walker accepts this, since it checks that the
  // two sides of the link agree and not that the variables match.
  use->setSSADef(def.get());
  EXPECT_EQ(walker.run(f.get()), std::vector<std::string>{});

  // Clone the whole function: the copy is consistent on its own and the
  // original keeps its registrations.
  size_t usesBefore = p->Uses.size();
  auto f2 = clone(f);
  EXPECT_EQ(walker.run(f2.get()), std::vector<std::string>{});
  EXPECT_EQ(walker.run(f.get()), std::vector<std::string>{});
  // The copied references must name the copied variables. If they still named p, its count would
  // grow here and the copy's own p would come out short below.
  EXPECT_EQ(p->Uses.size(), usesBefore);
  auto p2 = f2->Body->Variables->find("p");
  EXPECT_EQ(p2->Uses.size(), usesBefore);
  // The variable's link to its parameter is carried over too and must lead to the parameter of the
  // copy, not to that of the original function.
  EXPECT_EQ(p2->ParamInExp.lock(), f2->getParam(InOut_In).at(0).ptr());

  // Clone one statement alone: its references name the original variables.
  size_t xDefs = x->Defs.size();
  auto s2copy = clone(std::static_pointer_cast<CStatement>(s2));
  // x is defined on the left of s1 and of s2, so the count goes from 2 to 3. A statement cloned
  // alone has no copied variable to refer to.
  EXPECT_EQ(x->Defs.size(), xDefs + 1);
  f->Body->InsertStmts(End, 2, s2copy);
  EXPECT_EQ(walker.run(f.get()), std::vector<std::string>{});

  // Basic blocks with an edge hang under the body.
  auto b1 = CBasicBlock::make_singlebb(ref(x, UseDef_Use));
  auto b2 = CBasicBlock::make_singlebb(ref(y, UseDef_Use));
  f->Body->InsertStmts(End, 0, std::vector<std::shared_ptr<CStatement>>{b1, b2});
  make_node<CCtrlFlowEdge>(CPos())->set(b1, b2);
  EXPECT_EQ(walker.run(f.get()), std::vector<std::string>{});

  // Destroy: dropping statements unregisters their references.
  s2copy->removeFromParent();
  s2copy.reset();
  EXPECT_EQ(x->Defs.size(), xDefs);
  b1->removeFromParent();
  b1.reset();
  // Destroying b1 must also take away the edge that b2 listed as incoming; otherwise b2 would keep
  // an edge from a block that no longer exists.
  EXPECT_TRUE(b2->getCFGPrevEdge().empty());
  f->Body->removeUnnecessaryChildBlocks();
  EXPECT_EQ(walker.run(f.get()), std::vector<std::string>{});
  // The locals may still own these nodes after the blocks were tidied up. Letting go of them must
  // leave the tree consistent.
  s3.reset();
  nested.reset();
  EXPECT_EQ(walker.run(f.get()), std::vector<std::string>{});

  // A fault the walker must see: a reference registered under the wrong set.
  auto r = dynamic_pointer_cast<CVariableRef>(s1->Exp->Right);
  r->getVar()->Uses.erase(r.get());
  // Exactly one fault is expected: the reference finds itself registered as '' instead of 'U'. The
  // check from the variable's side sees nothing, as the entry is simply absent there.
  EXPECT_EQ(walker.run(f.get()).size(), 1u);
  // Puts the entry back, so that the sets match the tree again when the function is destroyed.
  r->getVar()->Uses.insert(r.get());
}

} // namespace

// A use reached through a phi lists the definitions behind the phi's
// operands, not the phi's own definition; a loop phi fed by itself ends.
TEST(VariableRef, AllDefsLookThroughPhis) {
  auto v = make_node<CVariable>(CPos(), "v");
  auto d1 = ref(v, UseDef_Def);
  auto d2 = ref(v, UseDef_Def);
  auto p = ref(v, UseDef_Def);
  auto phi = make_node<CPhiStatement>(CPos(), p);
  p->Statement = phi;
  auto o1 = ref(v, UseDef_Use);
  auto o2 = ref(v, UseDef_Use);
  phi->Exp->Use.push_back(o1);
  phi->Exp->Use.push_back(o2);
  o1->setSSADef(d1.get());
  o2->setSSADef(d2.get());
  auto use = ref(v, UseDef_Use);
  // The chain is use to p, p to its phi, then through o1 and o2 to d1 and d2. p itself must not
  // appear in the result.
  use->setSSADef(p.get());

  CVariableRef::ref_set_t defs;
  use->getAllDefs(defs);
  EXPECT_EQ(defs, (CVariableRef::ref_set_t{d1.get(), d2.get()}));

  // The loop's back edge brings the phi's own definition.
  o2->setSSADef(p.get());
  defs.clear();
  use->getAllDefs(defs);
  // Now o2 leads back to p, which is the phi already being looked at. The search must neither
  // follow it again nor list p, so d1 alone remains.
  EXPECT_EQ(defs, CVariableRef::ref_set_t{d1.get()});
}
