// If statements and their dead-code removal; loops, break/continue links and
// for references.
#include <gtest/gtest.h>

#include "CodeGen/IR/MatrixASTCtrl.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_SSA.h"
#include "CodeGen/IR/ValRange.h"

using namespace MatrixAST;

namespace {

// The expression is marked scalar and free of side effects by hand. AddIf stores a scalar
// condition as it is, and the dead-code rows rely on the second mark: without it a 'v' branch with
// an empty body could not be dropped.
std::shared_ptr<CExpression> scalarVar(const char *name) {
  auto r = make_node<CVariableRef>(CPos(), make_node<CVariable>(CPos(), name), UseDef_Use);
  r->getSize().setType(CSize::SizeType_Scalar);
  r->SideEffects = SideEffects_No;
  return r;
}

// A block counts as non-empty through a single filler statement of one line; with `empty` set it
// has no statements at all, which lets a branch become removable.
std::shared_ptr<CBlock> body(bool empty = false) {
  auto b = make_node<CBlock>(CPos());
  if (!empty)
    b->Statements.push_back(make_node<CEmptyStatement>(CPos(), 1));
  return b;
}

// A condition: 'f' false, 't' true, 'v' variable, 'e' else, 'c' a call.
struct SBranch {
  char kind;
  bool empty;
};

// Appends each branch's block to `bodies` in branch order, so a test can still name a body by its
// original index after branches were erased. Pass an empty vector, or the indices shift.
std::shared_ptr<CIfStatement> makeIf(std::initializer_list<SBranch> branches,
                                     std::vector<std::shared_ptr<CBlock>> &bodies) {
  auto s = make_node<CIfStatement>(CPos());
  for (auto &b : branches) {
    auto blk = body(b.empty);
    bodies.push_back(blk);
    switch (b.kind) {
    case 'f':
      s->AddIf(CPos(), make_constdbl(CPos(), 0), blk);
      break;
    case 't':
      s->AddIf(CPos(), make_constdbl(CPos(), 1), blk);
      break;
    case 'v':
      s->AddIf(CPos(), scalarVar("c"), blk);
      break;
    case 'c': {
      // Unlike scalarVar, nothing here declares the call free of side effects, so its evaluation
      // has to survive even when the body is empty.
      auto call = make_node<CFuncCallUser>(CPos(), std::string("f"));
      call->getSize().setType(CSize::SizeType_Scalar);
      s->AddIf(CPos(), call, blk);
      break;
    }
    // Every letter without a case of its own ends up here, not just 'e'.
    default:
      s->AddElse(CPos(), blk);
    }
  }
  return s;
}

} // namespace

// Each row builds an if statement, runs the elimination and checks three things: the returned
// node, the branches left in the original statement, and the changed flag.
TEST(IfStatement, EliminateDeadCode) {
  struct Row {
    std::initializer_list<SBranch> branches;
    // -1: an empty statement; -2: the if statement; else the body index
    int result;
    // Counts the branches left in the original statement, even where the result is a body that
    // replaces it: true / else returns body 0 and still leaves one branch.
    size_t remaining;
    // Original indices of the surviving bodies, in order: with false / variable / else, branch 0
    // goes and {1, 2} stay.
    std::vector<size_t> keptBodies;
  };
  const Row rows[] = {
      // false / variable / else: the variable branch and else stay
      {{{'f', false}, {'v', false}, {'e', false}}, -2, 2, {1, 2}},
      // variable / true / variable / else: the last two go
      {{{'v', false}, {'t', false}, {'v', false}, {'e', false}}, -2, 2, {0, 1}},
      // true / else: the first body replaces the statement
      {{{'t', false}, {'e', false}}, 0, 1, {0}},
      // false / else: the else body replaces it
      {{{'f', false}, {'e', false}}, 1, 1, {1}},
      // variable without side effects, empty body: nothing remains
      {{{'v', true}}, -1, 0, {}},
      // a call that may have side effects, empty body: kept
      {{{'c', true}}, -2, 1, {0}},
      // no branches at all
      {{}, -1, 0, {}},
  };
  // The flag pointer is optional, so all rows run once with it and once with null; the outcome
  // must be the same.
  for (bool withChanged : {true, false}) {
    int n = 0;
    for (auto &r : rows) {
      std::vector<std::shared_ptr<CBlock>> bodies;
      auto s = makeIf(r.branches, bodies);
      // The local variable keeps the annotation alive, since the statement's list holds links that
      // must be locked.
      auto annotation = make_constdbl(CPos(), 5);
      s->Annotations.push_back(annotation);
      bool changed = false;
      auto res = s->EliminateDeadCode(withChanged ? &changed : nullptr);
      EXPECT_EQ(s->CondBodies.size(), r.remaining) << n;
      // Bounded by both sizes, so that a wrong branch count is reported above and does not turn
      // into an access past the end.
      for (size_t i = 0; i < r.keptBodies.size() && i < s->CondBodies.size(); ++i)
        EXPECT_EQ(s->CondBodies[i].Body.get(), bodies[r.keptBodies[i]].get()) << n;
      if (r.result == -2) {
        EXPECT_EQ(res, s) << n;
      } else if (r.result == -1) {
        auto e = std::dynamic_pointer_cast<CEmptyStatement>(res);
        ASSERT_TRUE(e) << n;
        // Zero lines tells the replacement apart from the one-line filler that body() puts into a
        // block.
        EXPECT_EQ(e->NoLines, 0);
      } else {
        // A body that takes the statement's place also takes over its annotations, or they would
        // be lost with the if statement.
        EXPECT_EQ(res, bodies[size_t(r.result)]) << n;
        ASSERT_EQ(res->Annotations.size(), 1u);
        EXPECT_EQ(res->Annotations[0].lock(), annotation);
      }
      // Row 5, the call with an empty body, is the one row where nothing goes. The statement
      // without branches counts as a change, because an empty statement replaces it.
      const bool expectChange = n != 5;
      if (withChanged)
        EXPECT_EQ(changed, expectChange) << n;
      ++n;
    }
  }
}

namespace {

// An if statement in control-flow form inside a block; branch 0's condition
// block starts with `phis` joins of x, y, ...
struct SIfInCFG {
  std::shared_ptr<CBlock> outer = make_node<CBlock>(CPos());
  std::shared_ptr<CIfStatement> s = make_node<CIfStatement>(CPos());
  std::vector<std::shared_ptr<CPhiStatement>> phis;

  // Makes one branch per value in `conds`. A `phiBranch` that matches no index, or `nPhis` of 0,
  // gives condition blocks without joins.
  SIfInCFG(std::initializer_list<double> conds, size_t phiBranch, int nPhis) {
    // A filler ahead of the if statement shows that moved joins land directly before the if and
    // not at the start of the block.
    outer->Statements.push_back(make_node<CEmptyStatement>(CPos(), 1));
    outer->Statements.push_back(s);
    size_t i = 0;
    for (double c : conds) {
      CPos p(nullptr, {1, int32_t(i) + 1}, {1, int32_t(i) + 2});
      auto bb = CBasicBlock::make_bb(p, make_node<CCondStatement>(p, make_constdbl(p, c)));
      for (int k = 0; k < nPhis && i == phiBranch; ++k) {
        const std::string name(1, char('x' + k));
        // Each join gets a line of its own, 2 for x and 3 for y, so the test can tell whose
        // position a new block has taken.
        CPos pp(nullptr, {uint64_t(2 + k), 1}, {uint64_t(2 + k), 4});
        auto def = make_node<CVariableRef>(pp, make_node<CVariable>(pp, name), UseDef_Def);
        phis.push_back(make_node<CPhiStatement>(pp, def));
        // Inserting before the last statement keeps the condition at the end of its block and the
        // joins in the order x, y.
        bb->Statements.insert(std::prev(bb->Statements.end()), phis.back());
      }
      // Pushed directly because AddIf takes a bare expression, while this condition already sits
      // in a basic block.
      s->CondBodies.push_back(CIfStatement::CCondBody(bb, body()));
      ++i;
    }
  }
};

} // namespace

TEST(IfStatement, ErasedBranchMovesItsJoinsBeforeTheStatement) {
  // if 0 (with two joins) / elseif 1: the joins stay, in order, each in a
  // block of its own just before the if statement, which becomes branch 1.
  SIfInCFG f({0, 1}, 0, 2);
  // Fetched before the call, since elimination erases branch 0 and shifts the indices.
  auto keptBody = f.s->CondBodies[1].Body.ptr();
  bool changed = false;
  auto res = f.s->EliminateDeadCode(&changed);
  EXPECT_TRUE(changed);
  // The replacement is only returned. The outer block still holds the if statement, as the end of
  // the walk below shows, so putting the body in its place is left to the caller.
  EXPECT_EQ(res, keptBody);
  // The filler, one block for each of the two joins, and the if statement.
  ASSERT_EQ(f.outer->Statements.size(), 4u);
  auto it = std::next(f.outer->Statements.begin());
  for (auto &phi : f.phis) {
    auto bb = std::dynamic_pointer_cast<CBasicBlock>(it->ptr());
    ASSERT_TRUE(bb);
    EXPECT_EQ(bb->Pos.Begin, phi->Pos.Begin);
    EXPECT_EQ(bb->Pos.End, phi->Pos.End);
    ASSERT_EQ(bb->Statements.size(), 1u);
    EXPECT_EQ(bb->Statements.front().ptr(), phi);
    EXPECT_EQ(phi->getParentNode(), bb);
    EXPECT_EQ(bb->getParentNode(), f.outer);
    ++it;
  }
  EXPECT_EQ(it->ptr(), f.s);
  f.outer->check();

  // A condition block without joins, and the tree form, move nothing.
  SIfInCFG g({0, 1}, 9, 0);
  // Calls the erasing step directly: the outer block keeps its two statements, and the former
  // branch 1 moves to index 0.
  g.s->EraseIf(0);
  EXPECT_EQ(g.outer->Statements.size(), 2u);
  ASSERT_EQ(g.s->CondBodies.size(), 1u);
  EXPECT_TRUE(g.s->CondBodies[0].isConst(true));
}

// Joins can move in front of the statement only from the first condition, which is reached
// directly from there; a later condition is reached after an earlier one failed. Erasing branch 1
// with a join must therefore stop on the assertion.
TEST(IfStatementDeathTest, JoinsOnlyInTheFirstBranch) {
  SIfInCFG f({1, 0}, 1, 1);
  EXPECT_DEATH(f.s->EraseIf(1), "No == 0");
}

TEST(IfStatement, AddIfAndElse) {
  auto s = make_node<CIfStatement>(CPos());
  auto scalar = scalarVar("c");
  s->AddIf(CPos(), scalar, body());
  // A condition already known as scalar is stored as the very same node, with no reduction around
  // it.
  EXPECT_EQ(s->CondBodies[0].getCond()->Cond.get(), scalar.get());

  // A matrix literal is not marked scalar, even with one element, so AddIf wraps it in a reduction
  // that yields a single truth value.
  auto row = make_node<CMatrixData>(
      CPos(), std::vector<std::shared_ptr<CExpression>>{make_constdbl(CPos(), 1)},
      CDataType().set(CDataType::DataType_Float, 64, false, false, -1));
  s->AddIf(CPos(), row, body());
  auto red = std::dynamic_pointer_cast<COperator>(s->CondBodies[1].getCond()->Cond.ptr());
  ASSERT_TRUE(red);
  EXPECT_EQ(red->Name, "Reduce(logical_and_strict)");
  EXPECT_EQ(red->Child[0].get(), row.get());

  auto file = std::make_shared<std::string>("t.m");
  CPos elsePos(file, SLineCol(4, 1), SLineCol(4, 5));
  s->AddElse(elsePos, body());
  auto c = s->CondBodies[2].getCond();
  // For an else spanning columns 1 to 5, the condition statement gets an empty span at column 4,
  // while the constant inside it still begins at column 1.
  EXPECT_EQ(c->Pos.Begin, SLineCol(4, 4));
  EXPECT_EQ(c->Pos.End, SLineCol(4, 4));
  // An else is stored as an ordinary last branch whose condition is constant true, so code walking
  // the branches needs no special case for it.
  EXPECT_TRUE(s->CondBodies[2].isConst(true));
  EXPECT_EQ(c->Cond->Pos.Begin, SLineCol(4, 1));

  // Visiting order: Cond then Body per branch.
  struct CNames : CNodeVisitor {
    // The visitor does not descend, so it records just the direct children.
    std::vector<std::string> Seen;
    void visit(CNode *, const char *m) override { Seen.push_back(m); }
  } names;
  s->accept(&names);
  EXPECT_EQ(names.Seen, (std::vector<std::string>{"Cond", "Body", "Cond", "Body", "Cond", "Body"}));
  s->check();
  auto copy = clone(s);
  copy->check();
  EXPECT_EQ(copy->CondBodies.size(), 3u);
  EXPECT_EQ(copy->CondBodies[0].Body->getParentNode(), copy);
}

namespace {
std::shared_ptr<CForStatement> makeFor(std::shared_ptr<CExpression> range,
                                       std::shared_ptr<CBlock> b = nullptr) {
  auto file = std::make_shared<std::string>("t.m");
  CPos pos(file, SLineCol(1, 1), SLineCol(3, 3));
  CPos header(file, SLineCol(1, 1), SLineCol(1, 12));
  auto v = make_node<CVariable>(CPos(), "i");
  return make_node<CForStatement>(pos, header, make_node<CVariableRef>(CPos(), v, UseDef_Def),
                                  range, b ? b : body());
}

// Gives null when the expression is not an operator, so check the result before use where the
// shape is in doubt.
std::shared_ptr<COperator> op(const node_shared_ptr<CExpression> &e) {
  return std::dynamic_pointer_cast<COperator>(e.ptr());
}
} // namespace

TEST(ForStatement, Construction) {
  auto file = std::make_shared<std::string>("t.m");
  // The range starts at column 9 and the loop at column 1, so the checks can tell which of the two
  // positions a generated node took.
  auto range = make_node<CColonVector>(CPos(file, SLineCol(1, 9), SLineCol(1, 12)),
                                       make_constdbl(CPos(), 1), make_constdbl(CPos(), 3));
  auto f = makeFor(range);
  const SLineCol header(1, 12);

  auto rs = std::dynamic_pointer_cast<CExpressionStatement>(f->Range.ptr());
  ASSERT_TRUE(rs);
  EXPECT_TRUE(rs->IsCondition);
  EXPECT_EQ(f->getRange(), range);
  EXPECT_EQ(f->getColonRange(), range);
  EXPECT_EQ(rs->Pos.Begin, SLineCol(1, 9));

  // i = CastLike(zeros(0,0), Range)
  auto az = std::dynamic_pointer_cast<CAssignStatement>(f->AssignZero.ptr());
  ASSERT_TRUE(az);
  EXPECT_EQ(az->Pos.End, header);
  // If the range has no columns, the first condition fails and the loop variable is left with this
  // empty value, which takes its type from the range.
  auto like = op(az->Exp->Right);
  ASSERT_TRUE(like);
  EXPECT_EQ(like->Name, "CastLike");
  EXPECT_TRUE(std::dynamic_pointer_cast<CMatrixData>(like->Child[0].ptr()));
  auto model = std::dynamic_pointer_cast<CForReference>(like->Child[1].ptr());
  ASSERT_TRUE(model);
  EXPECT_EQ(model->Type, CForReference::Type_Range);
  EXPECT_EQ(model->getRefExp(), range);

  // 0 < DimOf(Range, 1)
  auto first = op(f->getCondFirst()->Cond);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Name, "less");
  EXPECT_EQ(get_constant(first->Child[0].ptr())->getInt64(), 0);
  auto cols = std::dynamic_pointer_cast<CDimOf>(first->Child[1].ptr());
  ASSERT_TRUE(cols);
  EXPECT_EQ(cols->Dim, 1);

  // i = For(Range, Iterator)
  auto as = f->getAssign();
  ASSERT_TRUE(as);
  EXPECT_FALSE(as->Print);
  auto col = op(as->Exp->Right);
  EXPECT_EQ(col->Name, "For");
  EXPECT_EQ(std::dynamic_pointer_cast<CForReference>(col->Child[1].ptr())->Type,
            CForReference::Type_Iterator);
  EXPECT_EQ(col->Pos.Begin, SLineCol(1, 9));
  EXPECT_TRUE(std::dynamic_pointer_cast<CVariableRef>(f->getVar()));

  // Scalarize<1st>(Iterator) + 1 < DimOf(Range, 1)
  auto cond = op(f->getCond()->Cond);
  EXPECT_EQ(cond->Name, "less");
  auto plus = op(cond->Child[0]);
  EXPECT_EQ(plus->Name, "add");
  EXPECT_EQ(op(plus->Child[0])->Name, "Scalarize<1st>");
  EXPECT_EQ(get_constant(plus->Child[1].ptr())->getInt64(), 1);

  // Six references registered; the iterator's type is size_t.
  EXPECT_EQ(f->ForReferences.size(), 6u);
  for (auto &e : f->ForReferences) {
    // The registry maps an id to a weak link, so it does not keep a reference alive; each entry
    // must still lock and agree with its key.
    auto r = e.second.lock();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Id, e.first);
    EXPECT_EQ(r->ForStmt.lock(), f);
    if (r->Type == CForReference::Type_Iterator) {
      EXPECT_EQ(r->getDT(), CDataType().setSizeType());
      EXPECT_EQ(r->getInfo(), "ForReference<Iterator>");
    }
  }
  f->check();
  // This visitor does descend, so every node reachable below the loop is checked.
  struct CCheck : CNodeVisitor {
    void visit(CNode *n, const char *) override {
      n->check();
      n->accept(this);
    }
  } checker;
  f->accept(&checker);

  struct CNames : CNodeVisitor {
    std::vector<std::string> Seen;
    void visit(CNode *, const char *m) override { Seen.push_back(m); }
  } names;
  f->accept(&names);
  // The body is visited first, ahead of the range and the first condition, so visiting order is
  // not execution order.
  EXPECT_EQ(names.Seen, (std::vector<std::string>{"Body", "Range", "AssignZero", "CondFirst",
                                                  "Assign", "Cond"}));

  // A reference outside its loop fails the check.
  auto stray = make_node<CForReference>(CPos(), f, CForReference::Type_Range);
  // Construction alone registers a reference, even one that hangs nowhere in the tree.
  EXPECT_EQ(f->ForReferences.size(), 7u);
  EXPECT_DEATH(stray->check(), "ForStmt is no ancestor");
  // The node is made inside the death test's child process, so this process's registry still has
  // seven entries, and dropping `stray` brings it back to six.
  EXPECT_DEATH(make_node<CForReference>(CPos(), f, CForReference::Type_Size)->getRefExp(), "false");
  stray.reset();
  EXPECT_EQ(f->ForReferences.size(), 6u);
}

// Loops and their breaks, continues and references point at each other. A clone must have both
// directions rebuilt with new ids, and the source must keep its own.
TEST(ForStatement, CloneRetargetsRegistries) {
  auto b = body();
  auto f = makeFor(
      make_node<CColonVector>(CPos(), make_constdbl(CPos(), 1), make_constdbl(CPos(), 3)), b);
  auto br1 = make_node<CBreakStatement>(CPos());
  auto br2 = make_node<CBreakStatement>(CPos());
  auto cont = make_node<CContinueStatement>(CPos());
  for (auto &s : std::vector<std::shared_ptr<CStatement>>{br1, br2, cont})
    b->Statements.push_back(s);
  // Linking also enters the statement in the loop's registry under its id; being in the body is
  // not enough.
  br1->setLoopStmt(f);
  br2->setLoopStmt(f);
  cont->setLoopStmt(f);
  EXPECT_EQ(f->Breaks.size(), 2u);
  EXPECT_EQ(f->Continues.size(), 1u);

  auto c = clone(f);
  ASSERT_EQ(c->Breaks.size(), 2u);
  auto cb = std::dynamic_pointer_cast<CBlock>(c->Body.ptr());
  std::set<int32_t> clonedIds;
  for (auto &s : cb->Statements)
    if (auto br = std::dynamic_pointer_cast<CBreakStatement>(s.ptr())) {
      clonedIds.insert(br->Id);
      EXPECT_EQ(br->LoopStmt.lock(), c);
      EXPECT_EQ(br->LoopStmtId, c->Id);
    }
  std::set<int32_t> keys;
  for (auto &e : c->Breaks) {
    keys.insert(e.first);
    EXPECT_EQ(e.second.lock()->Id, e.first);
  }
  // The registry's keys must be exactly the ids of the breaks found in the cloned body, which
  // rules out keys carried over from the source.
  EXPECT_EQ(keys, clonedIds);
  EXPECT_EQ(c->Continues.size(), 1u);
  EXPECT_NE(c->Continues.begin()->first, cont->Id);
  // The references follow the clone.
  EXPECT_EQ(c->ForReferences.size(), 6u);
  for (auto &e : c->ForReferences)
    EXPECT_EQ(e.second.lock()->ForStmt.lock(), c);
  // The source is unchanged.
  EXPECT_EQ(f->Breaks.count(br1->Id), 1u);
  EXPECT_EQ(br1->LoopStmt.lock(), f);
  for (auto &e : f->ForReferences)
    EXPECT_EQ(e.second.lock()->ForStmt.lock(), f);

  // A break cloned without its loop is refused.
  EXPECT_DEATH(clone(br1), "it != end\\(\\)");

  // Moving a break between loops; destroying it unregisters it.
  auto w = make_node<CWhileStatement>(CPos(), scalarVar("c"), body());
  // Relinking takes the break out of the old loop's registry and enters it in the new one, though
  // it still sits in the for loop's body.
  br1->setLoopStmt(w);
  EXPECT_EQ(f->Breaks.count(br1->Id), 0u);
  EXPECT_EQ(w->Breaks.count(br1->Id), 1u);
  // Saved now, because the break is gone by the time its entry is looked up.
  const int32_t id = br1->Id;
  // Position 1 follows the filler from body(). The block and the local variable both own the
  // break, so both must let go before it is destroyed.
  b->Statements.erase(std::next(b->Statements.begin())); // br1
  br1.reset();
  EXPECT_EQ(w->Breaks.count(id), 0u);
  // Null unlinks the break and resets its stored loop id to -1. With br1 already moved away, the
  // for loop has no breaks left.
  br2->setLoopStmt(nullptr);
  EXPECT_EQ(f->Breaks.size(), 0u);
  EXPECT_EQ(br2->LoopStmtId, -1);
}

TEST(ForStatement, IteratorAndTripCount) {
  auto i32 = CDataType().set(CDataType::DataType_Int, 32, false, false, -1);
  auto dbl = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
  // The type is set on the finished vector, so the integer rows differ from the double one in that
  // type alone, not in their bounds.
  auto range = [&](const CDataType &dt, std::shared_ptr<CExpression> step) {
    auto cv =
        make_node<CColonVector>(CPos(), make_constdbl(CPos(), 1), make_constdbl(CPos(), 9), step);
    cv->getDT() = dt;
    return cv;
  };
  // A range of -1 to 1 leaves the sign of the step open, so counting upwards cannot be assumed.
  auto unknownStep = [] {
    auto v = scalarVar("s");
    v->getVR().setInterval(-1, 1);
    return v;
  };
  struct Row {
    std::shared_ptr<CExpression> range;
    bool iterator;
  };
  // Of these, only the integer range with a step known to be positive can serve as the iterator
  // itself; a double type, a negative or open step, or a range that is no colon vector rules it
  // out.
  const Row rows[] = {
      {range(i32, make_constdbl(CPos(), 1)), true},
      {range(dbl, make_constdbl(CPos(), 1)), false},
      {range(i32, make_constdbl(CPos(), -1)), false},
      {range(i32, unknownStep()), false},
      {scalarVar("r"), false},
  };
  int n = 0;
  for (auto &r : rows)
    EXPECT_EQ(makeFor(r.range)->useColonVectorAsIterator(), r.iterator) << n++;

  struct TripRow {
    CSizeIntervalVec size;
    dim_t dim;
    // The trip count before and after the call, where -1 stands for no known bound.
    int64_t before, after;
  };
  auto iv = [](int64_t lo, int64_t hi) {
    CSizeInterval i;
    i.set(lo, hi);
    return i;
  };
  // The upper end of the chosen dimension becomes the bound: 2 to 7 gives 7. An unbounded end
  // changes nothing, so -1 stays -1 and a known 4 stays 4. Dimension 2 lies past the two listed
  // extents and also leaves the count alone.
  const TripRow trips[] = {
      {{iv(1, 1), iv(2, 7)}, 1, -1, 7},
      {{iv(1, 1), iv(2, CSizeInterval::Unbounded)}, 1, -1, -1},
      {{iv(1, 1), iv(2, CSizeInterval::Unbounded)}, 1, 4, 4},
      {{iv(1, 1), iv(2, 7)}, 2, -1, -1},
      {{iv(3, 3), iv(2, 7)}, 0, -1, 3},
  };
  for (auto &t : trips) {
    auto e = scalarVar("x");
    e->getSize().setConstRangeDimension(t.size);
    auto w = make_node<CWhileStatement>(CPos(), scalarVar("c"), body());
    w->WorstCaseTripCount = t.before;
    w->setWorstCaseTripCount_FromSize(e, t.dim);
    EXPECT_EQ(w->WorstCaseTripCount, t.after) << int(t.dim) << " " << t.before;
  }
}

// Unlike AddIf, the while constructor wraps even a scalar condition in the reduction, so the
// original is found as the operator's child.
TEST(WhileStatement, ConditionIsReduced) {
  auto c = scalarVar("c");
  auto w = make_node<CWhileStatement>(CPos(), c, body());
  auto red = std::dynamic_pointer_cast<COperator>(w->getCond()->Cond.ptr());
  ASSERT_TRUE(red);
  EXPECT_EQ(red->Name, "Reduce(logical_and_strict)");
  EXPECT_EQ(red->Child[0].get(), c.get());
  EXPECT_EQ(w->WorstCaseTripCount, -1);
}
