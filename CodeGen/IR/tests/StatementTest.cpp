// Statement lists and their blank-line bookkeeping, annotations, basic
// blocks and control-flow edges.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "CodeGen/Basic/Error.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Return.h"
#include "CodeGen/Ops/OpTypeCast.h"

using namespace MatrixAST;

namespace {

using stmt_ptr = std::shared_ptr<CStatement>;

std::shared_ptr<CExpression> num(double v) { return make_node<CConstantDouble>(CPos(), v); }

// Named statements; the list is shown as "X A E(2) R1".
struct SNames {
  // Keyed by address without owning the statement, so names hold only while the nodes live. A
  // statement not entered here makes show throw from at(), unless it is null, an empty statement
  // or a block.
  std::map<const CStatement *, std::string> Names;

  // The first letter picks the kind: "R1" becomes a return, "X" an expression statement. The
  // difference matters because InsertStmts treats returns specially.
  stmt_ptr stmt(const std::string &name) {
    stmt_ptr s = name[0] == 'R' ? stmt_ptr(make_node<CReturnStatement>(CPos()))
                                : stmt_ptr(make_node<CExpressionStatement>(CPos(), num(1), false));
    Names[s.get()] = name;
    return s;
  }
  // Nested blocks are shown recursively in brackets and blank lines by their count, so neither
  // needs a name.
  std::string show(const CBlockBase &b) const {
    std::string out;
    for (auto &s : b.Statements) {
      out += out.empty() ? "" : " ";
      if (!s)
        out += "null";
      else if (auto e = dynamic_cast<const CEmptyStatement *>(s.get()))
        out += "E(" + std::to_string(e->NoLines) + ")";
      else if (auto b2 = dynamic_cast<const CBlock *>(s.get()))
        out += "[" + show(*b2) + "]";
      else
        out += Names.at(s.get());
    }
    return out;
  }
};

// The link does not own the call: the caller must hold the call for as long as the annotation is
// to be found.
node_weak_ptr<CExpression> note(const std::shared_ptr<CFuncCallSpecial> &call) {
  return std::shared_ptr<CExpression>(call);
}

std::shared_ptr<CEmptyStatement> E(int n) { return make_node<CEmptyStatement>(CPos(), n); }

TEST(StatementList, InsertStmtsAndEmptyLines) {
  // Run builds its own small tree, performs one operation and returns the resulting list as text,
  // which is compared with Expected.
  struct SCase {
    const char *What;
    std::function<std::string(SNames &)> Run;
    const char *Expected;
  };
  const SCase cases[] = {
      {"End behind a list ending in returns",
       [](SNames &n) {
         auto b = make_node<CBlock>(CPos());
         for (auto s : {"X", "R1", "R2"})
           b->Statements.push_back(n.stmt(s));
         // End steps back over the whole run of returns at the tail, as statements behind a return
         // would not be reached. The blank lines follow the inserted statement.
         b->InsertStmts(End, 2, n.stmt("A"));
         return n.show(*b);
       },
       "X A E(2) R1 R2"},
      {"End into an empty list",
       [](SNames &n) {
         auto b = make_node<CBlock>(CPos());
         b->InsertStmts(End, 2, n.stmt("A"));
         return n.show(*b);
       },
       "A E(2)"},
      {"After a return lands before it",
       [](SNames &n) {
         auto b = make_node<CBlock>(CPos());
         auto r = n.stmt("R");
         b->Statements.push_back(r);
         // After gives way to Before when the anchor is a return, and a count of 0 adds no empty
         // statement.
         b->InsertStmts(After, 0, n.stmt("A"), r.get());
         return n.show(*b);
       },
       "A R"},
      {"Begin with two statements",
       [](SNames &n) {
         auto b = make_node<CBlock>(CPos());
         b->Statements.push_back(n.stmt("X"));
         // The vector keeps its order and the blank line is added once, behind the group rather
         // than behind each statement.
         b->InsertStmts(Begin, 1, std::vector<stmt_ptr>{n.stmt("A"), n.stmt("B")});
         return n.show(*b);
       },
       "A B E(1) X"},
      {"Before",
       [](SNames &n) {
         auto b = make_node<CBlock>(CPos());
         auto x = n.stmt("X");
         b->Statements.push_back(x);
         // With Before the blank lines go ahead of the inserted statement, the reverse of Begin
         // and End.
         b->InsertStmts(Before, 1, n.stmt("A"), x.get());
         return n.show(*b);
       },
       "E(1) A X"},
      {"insertAfter with both counts",
       [](SNames &n) {
         auto b = make_node<CBlock>(CPos());
         auto x = n.stmt("X");
         b->Statements.push_back(x);
         b->Statements.push_back(n.stmt("Y"));
         // Called on the statement, which finds its list through its parent. The second count
         // lands directly behind S and the first one after that, as two separate empty statements.
         x->insertAfter(n.stmt("S"), 1, 2);
         return n.show(*b);
       },
       "X S E(2) E(1) Y"},
      {"mergeEmptyLines adds",
       [](SNames &n) {
         auto b = make_node<CBlock>(CPos());
         for (int k : {1, 2, 0, 3})
           b->Statements.push_back(E(k));
         // The zero entry ends a run and disappears: 1 + 2 = 3 in front of it, 3 behind it.
         // Without that split the sum would be 6.
         b->mergeEmptyLines(false);
         return n.show(*b);
       },
       "E(3) E(3)"},
      {"mergeEmptyLines takes the larger",
       [](SNames &n) {
         auto b = make_node<CBlock>(CPos());
         for (int k : {1, 2, 0, 3})
           b->Statements.push_back(E(k));
         // The same two runs, now with the larger count of each: max(1, 2) = 2, then 3.
         b->mergeEmptyLines(true);
         return n.show(*b);
       },
       "E(2) E(3)"},
      {"removeUnnecessaryChildBlocks in a function body",
       [](SNames &n) {
         auto f = make_node<CFunction>(CPos());
         auto &body = *f->Body;
         body.Statements.push_back(n.stmt("X"));
         auto inner = make_node<CBlock>(CPos(), E(2));
         inner->Statements.push_back(n.stmt("S"));
         body.Statements.push_back(inner);
         // The child's statements take its place in the function body. Its leading blank lines
         // stay in front of S and appear again behind it, so S remains set off on both sides.
         body.removeUnnecessaryChildBlocks();
         return n.show(body);
       },
       "X E(2) S E(2)"},
      {"removeUnnecessaryChildBlocks in a nested block",
       [](SNames &n) {
         auto outer = make_node<CBlock>(CPos());
         auto nested = make_node<CBlock>(CPos(), E(1));
         auto inner = make_node<CBlock>(CPos(), E(2));
         inner->Statements.push_back(n.stmt("S"));
         nested->Statements.push_back(inner);
         outer->Statements.push_back(nested);
         // Here the parent is a block and not a function, and the blank lines go as well: neither
         // the E(1) of the block nor the E(2) of its child is left.
         nested->removeUnnecessaryChildBlocks();
         return n.show(*nested);
       },
       "S"},
      {"a child block with a variable or an annotation stays",
       [](SNames &n) {
         auto f = make_node<CFunction>(CPos());
         auto withVar = make_node<CBlock>(CPos(), n.stmt("S"));
         // The variable belongs to this block's own scope, so the block cannot be dissolved into
         // the body; the annotation below holds its block in the same way. The brackets in the
         // expected text show that both survive.
         withVar->Variables->insert(CPos(), "v");
         auto withNote = make_node<CBlock>(CPos(), n.stmt("T"));
         auto call = make_node<CFuncCallSpecial>(CPos(), "p", SpecialFunc_Pragma, SideEffects_No);
         withNote->Annotations.push_back(note(call));
         f->Body->Statements.push_back(withVar);
         f->Body->Statements.push_back(withNote);
         f->Body->removeUnnecessaryChildBlocks();
         return n.show(*f->Body);
       },
       "[S] [T]"},
  };
  for (auto &c : cases) {
    // A fresh map for each case, because the nodes of the previous one are freed and a new node
    // may get an old address.
    SNames names;
    EXPECT_EQ(c.Run(names), c.Expected) << c.What;
  }
}

TEST(StatementList, InsertedStatementsHangUnderTheBlock) {
  SNames n;
  auto b = make_node<CBlock>(CPos());
  auto x = n.stmt("X");
  b->Statements.push_back(x);
  auto a = n.stmt("A");
  b->InsertStmts(Before, 3, a, x.get());
  EXPECT_EQ(a->getParent<CBlock>(), b);
  // The front entry is the empty statement made for the three blank lines; it needs its parent set
  // just like the statement passed in.
  EXPECT_EQ(b->Statements.front()->getParent<CBlock>(), b);
  // The local pointer keeps x alive after it leaves the list, which is what allows the second
  // removal below.
  x->removeFromParent();
  EXPECT_EQ(n.show(*b), "E(3) A");
  x->removeFromParent(); // no longer held: nothing happens
  EXPECT_EQ(n.show(*b), "E(3) A");
  // The anchor is no longer in the list, so there is no place to insert at and the assertion
  // fires. Its parentheses are escaped because the expected text is a regular expression.
  EXPECT_DEATH(b->InsertStmts(Before, 0, n.stmt("B"), x.get()), "it != Statements.end\\(\\)");
}

// Releasing a block fetches the statements ahead of the one released; a
// format still promised is no node to fetch, and making it there would
// allocate a node per statement and operand only to free it again.
TEST(StatementList, ReleaseMakesNoPromisedFormat) {
  auto leaf = [] {
    return make_node<COperator>(CPos(), nullptr, std::vector<std::shared_ptr<CExpression>>());
  };
  // Assignments "leaf = op(leaf, leaf)", enough for every look-ahead level.
  auto block = [&](std::vector<int32_t> &promised) {
    // Builds eight assignments and notes the ids of the formats still promised on four nodes of
    // each: the assignment, its right side and that side's two operands. Reading an id must not
    // make the format.
    auto b = make_node<CBlock>(CPos());
    for (int i = 0; i < 8; ++i) {
      auto right = make_node<COperator>(CPos(), nullptr, leaf(), leaf());
      auto a = make_node<CAssignExpression>(CPos(), leaf(), right);
      b->Statements.push_back(make_node<CAssignStatement>(CPos(), a, false));
      for (const CExpression *e :
           {static_cast<CExpression *>(a.get()), static_cast<CExpression *>(right.get()),
            right->Child[0].get(), right->Child[1].get()})
        if (e->Format.promised())
          promised.push_back(e->Format.promisedId());
    }
    return b;
  };
  std::vector<int32_t> ids;
  block(ids);
  // Guards the loop below: with no promised formats it would run zero times and pass without
  // testing anything.
  ASSERT_EQ(ids.size(), 8u * 4) << "the formats are promised before the release";
  // Watched one at a time: a promised format made fires the hook.
  const int32_t saved = CNode::BreakAssignId;
  // Each round needs a new block, since releasing it is the event under test, and takes the id
  // from that block's own list rather than from ids.
  for (size_t i = 0; i < ids.size(); ++i) {
    std::vector<int32_t> promised;
    auto b = block(promised);
    // Set after the block is built, so that only the release can trigger the hook; the call count
    // is read just before it for comparison.
    CNode::BreakAssignId = promised[i];
    const int32_t calls = QTVError::BreakOnDebugCalls;
    b.reset();
    EXPECT_EQ(QTVError::BreakOnDebugCalls, calls) << "format " << i;
  }
  // The watched id is static and shared with the other tests. The loop uses a non-fatal check, so
  // this line is reached even after a mismatch.
  CNode::BreakAssignId = saved;
}

TEST(StatementList, InsertBeforeTheIteratorAssignmentLandsBeforeTheLoop) {
  SNames n;
  auto x = make_node<CVariable>(CPos(), "i");
  auto range = make_node<CColonVector>(CPos(), num(1), num(3), nullptr);
  auto loop =
      make_node<CForStatement>(CPos(), CPos(), make_node<CVariableRef>(CPos(), x, UseDef_Def),
                               range, make_node<CBlock>(CPos()));
  // The loop was not made through stmt, so it is entered by hand; show would throw on it
  // otherwise.
  n.Names[loop.get()] = "L";
  auto b = make_node<CBlock>(CPos(), loop);
  auto assign = loop->getAssign();
  ASSERT_TRUE(assign);
  // The iterator assignment belongs to the loop and is no entry in the block's list, so the
  // insertion has to move up to the loop itself.
  assign->insertBefore(n.stmt("A"));
  EXPECT_EQ(n.show(*b), "A L");
}

TEST(Statement, Annotations) {
  auto s = make_node<CEmptyStatement>(CPos(), 0);
  auto kind = ESpecialFuncType(5);
  auto a1 = make_node<CFuncCallSpecial>(CPos(), "a1", kind, SideEffects_No);
  auto other = make_node<CFuncCallSpecial>(CPos(), "o", SpecialFunc_Pragma, SideEffects_No);
  auto a2 = make_node<CFuncCallSpecial>(CPos(), "a2", kind, SideEffects_No);
  std::vector<node_weak_ptr<CExpression>> list{note(other), note(a1), note(a2)};
  {
    auto gone = make_node<CFuncCallSpecial>(CPos(), "gone", kind, SideEffects_No);
    // The call dies at the closing brace, leaving an expired link at the front of the list, where
    // a search meets it first.
    list.insert(list.begin(), note(gone));
  }
  s->moveAnnotations(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(s->getAnnotation(kind), a1); // the expired link is skipped
  // Counts live annotations of this kind: a1 and a2, without the expired link and the one of
  // another kind.
  EXPECT_EQ(s->getAnnotations(kind).size(), 2u);
  EXPECT_EQ(s->popAnnotation(kind), a1);
  EXPECT_EQ(s->getAnnotation(kind), a2);
  // Four links were moved in and one was popped. The expired one is still an entry, so popping
  // does not tidy the list.
  EXPECT_EQ(s->Annotations.size(), 3u);
  // A kind that is absent yields null and leaves the list as it was.
  EXPECT_EQ(s->popAnnotation(ESpecialFuncType(7)), nullptr);
  EXPECT_EQ(s->Annotations.size(), 3u);
}

TEST(Statement, ExpressionStatementQueries) {
  auto of = [](std::shared_ptr<CExpression> e) {
    return make_node<CExpressionStatement>(CPos(), e, false);
  };
  auto special = [](int kind) {
    return make_node<CFuncCallSpecial>(CPos(), "s", ESpecialFuncType(kind), SideEffects_No);
  };
  auto user = make_node<CFuncCallUser>(CPos(), "f");
  EXPECT_TRUE(of(user)->isUserCall());
  EXPECT_FALSE(of(user)->isSpecialFunction());
  EXPECT_TRUE(of(special(5))->isSpecialFunction());
  EXPECT_FALSE(of(special(5))->isPragma());
  EXPECT_TRUE(of(special(13))->isPragma());
  EXPECT_TRUE(of(special(14))->isPragma());
  // A statement may hold no expression at all; the three queries must then answer false instead of
  // looking into it.
  auto none = of(nullptr);
  EXPECT_FALSE(none->isUserCall() || none->isSpecialFunction() || none->isPragma());
}

TEST(Statement, CloneRedirectsAnnotationsOnlyToClonedCalls) {
  auto b = make_node<CBlock>(CPos());
  auto call = make_node<CFuncCallSpecial>(CPos(), "p", SpecialFunc_Pragma, SideEffects_No);
  auto pragma = make_node<CExpressionStatement>(CPos(), call, false);
  auto s = make_node<CEmptyStatement>(CPos(), 1);
  s->Annotations.push_back(note(call));
  b->Statements.push_back(pragma);
  b->Statements.push_back(s);

  // The annotated call sits in the same block and is cloned with it, so the copied link has to
  // lead to the new call; otherwise the copy would refer into the old tree.
  auto whole = clone(b);
  auto clonedCall = dynamic_pointer_cast<CExpressionStatement>(whole->Statements.front())->Exp;
  auto clonedS = whole->Statements.back();
  EXPECT_EQ(clonedS->Annotations.at(0).lock().get(), clonedCall.get());

  // Only the annotated statement is cloned here. There is no new call to redirect to, so the link
  // still names the first one.
  auto alone = clone(std::static_pointer_cast<CStatement>(s));
  EXPECT_EQ(alone->Annotations.at(0).lock(), call);
}

TEST(Statement, AssignmentFactories) {
  CDataType i32, dbl;
  i32.set(CDataType::DataType_Int, 32, false, false, -1);
  dbl.set(CDataType::DataType_Float, 64, false, false, -1);
  auto x = make_node<CVariable>(CPos(), "x");
  x->getDT() = i32;

  // Equal types: no cast.
  auto same = make_assignstatement_cast(CPos(), x, make_const(CPos(), 1, i32));
  EXPECT_TRUE(dynamic_pointer_cast<CConstantReal>(same->Exp->Right));

  // The variable is a 32-bit integer and the constant a double, so the right side is wrapped in a
  // cast operator whose target is the variable's type.
  auto cast = make_assignstatement_cast(CPos(), x, make_const(CPos(), 1.5, dbl));
  auto op = dynamic_pointer_cast<COperator>(cast->Exp->Right);
  ASSERT_TRUE(op);
  auto tc = std::dynamic_pointer_cast<MatrixOperators::COpTypeCast>(op->Op);
  ASSERT_TRUE(tc);
  EXPECT_EQ(tc->DataType, i32);
  EXPECT_EQ(tc->CastRound, ScalarOperators::CastRound_Default);
  EXPECT_EQ(op->getDT(), i32);
  std::vector<CDataType> operands{dbl};
  // The result type comes from the cast's target, not from the double operand.
  EXPECT_EQ(tc->CalcDataType(operands, op.get(), Language_Matlab), i32);
  auto left = dynamic_pointer_cast<CVariableRef>(cast->Exp->Left);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->getUseDef(), UseDef_Def);
  EXPECT_FALSE(cast->Print);

  // Undefined types are not compared; defined unequal ones are a fault.
  auto undefined = make_node<CVariableRef>(CPos(), make_node<CVariable>(CPos(), "u"), UseDef_Def);
  // No type was set on "u", so the equality check is passed over and the double constant is
  // accepted; the last argument ends up in Print.
  EXPECT_TRUE(make_assignstatement(CPos(), undefined, make_const(CPos(), 1, dbl), true)->Print);
  auto typed = make_node<CVariableRef>(CPos(), x, UseDef_Def);
  EXPECT_DEATH(make_assignstatement(CPos(), typed, make_const(CPos(), 1, dbl), false),
               "Left->getDT\\(\\) == Right->getDT\\(\\)");

  // A scalar right side makes the assignment scalar. Constants carry their
  // type, so the right side has the variable's.
  auto fmt = make_assignstatement_fmt(CPos(), make_node<CVariableRef>(CPos(), x, UseDef_Def), [&] {
    auto c = make_const(CPos(), 2, i32);
    // Has to be done before the statement is made, because the factory takes the assignment's size
    // from the right side it is given.
    c->getSize().setType(CSize::SizeType_Scalar);
    return c;
  }());
  EXPECT_TRUE(fmt->Exp->getSize().isScalar());
  EXPECT_FALSE(fmt->Exp->DimsMapped);

  // Gives a reference to the same variable marked as a use, so a value just written can be read in
  // a following expression.
  auto rv = dynamic_pointer_cast<CVariableRef>(CAssignExpression::lvalue2rvalue(typed));
  ASSERT_TRUE(rv);
  EXPECT_EQ(rv->getVar(), x);
  EXPECT_EQ(rv->getUseDef(), UseDef_Use);
  // A constant is nothing that can be assigned to, so there is no reference to convert and the
  // call aborts.
  EXPECT_DEATH(CAssignExpression::lvalue2rvalue(num(1)), "false");
}

//------------------------------------------------------------ basic blocks

std::shared_ptr<CBasicBlock> bb() { return make_node<CBasicBlock>(CPos()); }

TEST(ControlFlowEdge, KindsAndInfo) {
  auto e = make_node<CCtrlFlowEdge>(CPos());
  EXPECT_EQ(e->getInfo(), "CtrlFlowEdge<>");
  e->Types.insert(CCtrlFlowEdge::EdgeType_LoopBack);
  e->Types.insert(CCtrlFlowEdge::EdgeType_TruePath);
  // The kinds come out in the order of the set, not of insertion: LoopBack went in first but is
  // printed second.
  EXPECT_EQ(e->getInfo(), "CtrlFlowEdge<TruePath,LoopBack>");
  // A value without a name gets a fallback text instead of failing.
  EXPECT_EQ(CCtrlFlowEdge::Type2Str(CCtrlFlowEdge::EType(9)), "Unknown");
  EXPECT_EQ(CCtrlFlowEdge::Type2Str(CCtrlFlowEdge::EdgeType_ZeroLoop), "ZeroLoop");
}

TEST(ControlFlowEdge, SetMovesBothEnds) {
  auto a = bb(), b = bb(), c = bb(), d = bb();
  auto e = make_node<CCtrlFlowEdge>(CPos());
  // Connecting an edge updates three things together: its parent becomes the source block, the
  // source lists it as outgoing and the target as incoming.
  e->set(a, b);
  EXPECT_EQ(e->getParent<CBasicBlock>(), a);
  EXPECT_EQ(a->getCFGNextBB(), std::vector<std::shared_ptr<CBasicBlock>>{b});
  EXPECT_EQ(b->getCFGPrevBB(), std::vector<std::shared_ptr<CBasicBlock>>{a});

  // Moving the target must also take the edge out of b's incoming list, while a keeps a single
  // outgoing entry.
  e->set(a, c);
  EXPECT_TRUE(b->getCFGPrevEdge().empty());
  EXPECT_EQ(c->getCFGPrevEdge(), std::vector<std::shared_ptr<CCtrlFlowEdge>>{e});
  EXPECT_EQ(a->CFGNext.size(), 1u);

  e->set(a, c); // the same ends change nothing
  EXPECT_EQ(c->CFGPrev.size(), 1u);
  EXPECT_EQ(a->CFGNext.size(), 1u);

  // Now the source changes: the edge leaves a's outgoing list and hangs under d, while its entry
  // at c remains valid.
  e->set(d, c);
  EXPECT_TRUE(a->CFGNext.empty());
  EXPECT_EQ(d->CFGNext.size(), 1u);
  EXPECT_EQ(e->getParent<CBasicBlock>(), d);

  // Null for both ends detaches the edge, and neither block keeps an entry for it.
  e->set(nullptr, nullptr);
  EXPECT_TRUE(d->CFGNext.empty());
  EXPECT_TRUE(c->CFGPrev.empty());
}

TEST(ControlFlowEdge, ConditionIsTheSourcesLastStatement) {
  auto to = bb();
  auto edge = [&](std::shared_ptr<CBasicBlock> from) {
    auto e = make_node<CCtrlFlowEdge>(CPos());
    e->set(from, to);
    return e;
  };
  // An edge without a source, or with an empty source block as below, has no last statement and so
  // no condition.
  EXPECT_EQ(make_node<CCtrlFlowEdge>(CPos())->getCond(), nullptr);
  auto empty = bb();
  EXPECT_EQ(edge(empty)->getCond(), nullptr);

  auto cond = make_node<CCondStatement>(CPos(), num(1));
  auto a = CBasicBlock::make_bb(CPos(), cond);
  auto ea = edge(a);
  EXPECT_EQ(ea->getCond(), cond);
  // The last statement is reported through one of two queries: a condition by getCond, another
  // statement by getZeroLoopStmt. The other query gives null.
  EXPECT_EQ(ea->getZeroLoopStmt(), nullptr);

  // A condition that does not end the block decides none of its edges.
  a->Statements.push_back(make_node<CExpressionStatement>(CPos(), num(2), false));
  EXPECT_EQ(ea->getCond(), nullptr);
  EXPECT_EQ(ea->getZeroLoopStmt(), a->Statements.back().ptr());

  // Held outside the scope so that the edge outlives its source block; getCond must then give null
  // rather than reach into the freed block.
  std::shared_ptr<CCtrlFlowEdge> orphan;
  {
    auto gone = CBasicBlock::make_bb(CPos(), make_node<CCondStatement>(CPos(), num(1)));
    orphan = edge(gone);
    EXPECT_TRUE(orphan->getCond());
  }
  EXPECT_EQ(orphan->getCond(), nullptr);
}

TEST(ControlFlowEdge, DestroyedSuccessorShowsAsEmptyEntry) {
  auto a = bb(), keep = bb();
  {
    auto gone = bb();
    // The temporary pointer to the edge ends here, but the source block owns its outgoing edges
    // and keeps it alive.
    make_node<CCtrlFlowEdge>(CPos())->set(a, gone);
  }
  make_node<CCtrlFlowEdge>(CPos())->set(a, keep);
  auto next = a->getCFGNextBB();
  ASSERT_EQ(next.size(), 2u);
  // The edge outlives its target, so its place stays in the list as null. Code walking the
  // successors has to test each entry.
  EXPECT_EQ(next[0], nullptr);
  EXPECT_EQ(next[1], keep);
  // The successor's incoming list skips an edge whose source died.
  {
    auto src = bb();
    make_node<CCtrlFlowEdge>(CPos())->set(src, keep);
  }
  // An incoming entry does not own its edge: the one from src died with that block, and the one
  // from a is left.
  EXPECT_EQ(keep->getCFGPrevEdge().size(), 1u);
}

TEST(BasicBlock, MakeSkipAndSingleExpression) {
  // For a basic block, skip gives its last statement, or null if it has none; another statement is
  // handed back unchanged.
  EXPECT_EQ(CBasicBlock::skip(bb()), nullptr);
  auto s = make_node<CEmptyStatement>(CPos(), 1);
  EXPECT_EQ(CBasicBlock::skip(s), s);
  auto blk = CBasicBlock::make_bb(CPos(), s);
  blk->Statements.push_back(make_node<CEmptyStatement>(CPos(), 2));
  EXPECT_EQ(CBasicBlock::skip(blk), blk->Statements.back().ptr());
  EXPECT_FALSE(blk->bSingleBB);
  // A block is no terminal statement, and a basic block takes only those, so nesting one aborts.
  EXPECT_DEATH(CBasicBlock::make_bb(CPos(), make_node<CBlock>(CPos())),
               "dynamic_pointer_cast<CTermStatement>\\(stmt\\)");

  auto e = num(1);
  // Wraps the expression in an expression statement marked as a condition and sets bSingleBB,
  // which refSingleExp requires.
  auto single = CBasicBlock::make_singlebb(e);
  EXPECT_TRUE(single->bSingleBB);
  auto es = dynamic_pointer_cast<CExpressionStatement>(single->Statements.back());
  ASSERT_TRUE(es);
  EXPECT_TRUE(es->IsCondition);
  EXPECT_EQ(single->refSingleExp().get(), e.get());
  auto e2 = num(2);
  // The reference leads to the statement's own expression slot, so assigning replaces the
  // expression in the tree and also updates the new one's parent and its Statement link.
  single->refSingleExp() = e2;
  EXPECT_EQ(es->Exp.get(), e2.get());
  EXPECT_EQ(e2->getParent<CExpressionStatement>(), es);
  EXPECT_EQ(e2->Statement.lock(), es);
  EXPECT_DEATH(blk->refSingleExp(), "bSingleBB");

  // A block without edges clones; its statements come along.
  auto copy = clone(std::static_pointer_cast<CStatement>(single));
  auto c = std::dynamic_pointer_cast<CBasicBlock>(copy);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->bSingleBB);
  // The copy has an expression of its own, so replacing it there leaves the first block alone.
  EXPECT_NE(c->refSingleExp().get(), e2.get());
}

} // namespace
