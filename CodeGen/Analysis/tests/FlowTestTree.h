// Small trees for the control-flow and SSA tests: a function with named
// statements, and printers of its blocks and edges.
#pragma once

#include <map>
#include <string>

#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_BasicBlock.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Return.h"
#include "CodeGen/IR/MatrixAST_SSA.h"

namespace flowtest {

using namespace MatrixAST;

// Builds a function from short calls and names its statements, so that a test can compare blocks
// and edges as plain strings. Names go to statements and not to blocks: a pass may make, join or
// drop blocks, and a block is then known by the statements it holds.
class CTree {
public:
  std::shared_ptr<CFunction> Fn = make_node<CFunction>(CPos());
  // Keyed by address, so a name holds only as long as its statement lives and is not replaced.
  // Statements made by a pass have no entry.
  std::map<const CStatement *, std::string> Names;
  // Counts up with each call of pos(), which gives the nodes of one tree different lines.
  int32_t Line = 0;

  // The function comes with an input and an output block that hold a statement each. Naming these
  // here lets In and Out appear in the edges of every tree.
  CTree() {
    Names[Fn->InBlk->Statements.front().get()] = "In";
    Names[Fn->OutBlk->Statements.front().get()] = "Out";
  }

  CPos pos() { return CPos(std::make_shared<std::string>("t.m"), SLineCol(++Line, 1), SLineCol()); }

  std::shared_ptr<CVariable> var(const std::string &name, bool scalar = true) {
    // The variable is entered in the variables of the function's body. With scalar false its size
    // type is left as the insert made it, as the tests do for the range of a for loop.
    auto v = Fn->Body->Variables->insert(CPos(), name);
    v->Scalar = scalar;
    v->getDT() = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
    if (scalar)
      v->getSize().setType(CSize::SizeType_Scalar);
    return v;
  }
  std::shared_ptr<CVariableRef> use(const std::shared_ptr<CVariable> &v) {
    // Each use gets a new reference node, so one variable can stand in several places of the tree.
    return make_node<CVariableRef>(pos(), v, UseDef_Use);
  }
  template <class S> std::shared_ptr<S> name(std::shared_ptr<S> s, const std::string &n) {
    // Handing the statement back with its own type lets callers name it within an expression.
    // Naming it again replaces the earlier name.
    Names[s.get()] = n;
    return s;
  }
  // name: v = e
  std::shared_ptr<CStatement> assign(const std::string &n, const std::shared_ptr<CVariable> &v,
                                     std::shared_ptr<CExpression> e) {
    auto p = pos();
    auto s = make_assignstatement(p, make_node<CVariableRef>(p, v, UseDef_Def), e, false);
    return name(std::static_pointer_cast<CStatement>(s), n);
  }
  std::shared_ptr<CStatement> assign(const std::string &n, const std::shared_ptr<CVariable> &v,
                                     double c) {
    // Whole numbers end up here too, even a literal 0: turning an int into a double is a standard
    // conversion and wins over making a null shared pointer.
    return assign(n, v, make_constdbl(pos(), c));
  }
  std::shared_ptr<CStatement> call(const std::string &n) {
    // The tests use this as the statement that gets a block of its own.
    auto c = make_node<CFuncCallUser>(pos(), std::string("f"));
    return name(
        std::static_pointer_cast<CStatement>(make_node<CExpressionStatement>(pos(), c, false)), n);
  }
  std::shared_ptr<CBlock> block(std::initializer_list<std::shared_ptr<CStatement>> list) {
    auto b = make_node<CBlock>(pos());
    for (auto &s : list)
      b->Statements.push_back(s);
    return b;
  }
  // if c, then: an else branch when `elseBody` is set.
  std::shared_ptr<CIfStatement> ifStmt(const std::string &cond, std::shared_ptr<CExpression> c,
                                       std::shared_ptr<CBlock> then,
                                       std::shared_ptr<CBlock> elseBody = nullptr,
                                       const std::string &elseName = "ElseCond") {
    auto s = make_node<CIfStatement>(pos());
    s->AddIf(pos(), c, then);
    // AddIf and AddElse append to CondBodies, so back() is the part just added. The name must be
    // given before the next part is appended; the else part has a condition statement of its own.
    Names[s->CondBodies.back().Cond.get()] = cond;
    if (elseBody) {
      s->AddElse(pos(), elseBody);
      Names[s->CondBodies.back().Cond.get()] = elseName;
    }
    return s;
  }
  std::shared_ptr<CWhileStatement>
  whileStmt(const std::string &cond, std::shared_ptr<CExpression> c, std::shared_ptr<CBlock> body) {
    auto s = make_node<CWhileStatement>(pos(), c, body);
    Names[s->Cond.get()] = cond;
    return s;
  }
  // for v = r; the header statements are named with the prefix.
  std::shared_ptr<CForStatement> forStmt(const std::string &prefix,
                                         const std::shared_ptr<CVariable> &v,
                                         std::shared_ptr<CExpression> range,
                                         std::shared_ptr<CBlock> body) {
    // The five header statements exist as soon as the loop is made, so they can be named at once.
    // With prefix F they are FRange, FZero, FFirst, FAsg and FCond.
    auto p = pos();
    auto s = make_node<CForStatement>(p, p, make_node<CVariableRef>(p, v, UseDef_Def), range, body);
    Names[s->Range.get()] = prefix + "Range";
    Names[s->AssignZero.get()] = prefix + "Zero";
    Names[s->CondFirst.get()] = prefix + "First";
    Names[s->Assign.get()] = prefix + "Asg";
    Names[s->Cond.get()] = prefix + "Cond";
    return s;
  }
  // for (v = begin; v < end; v++) body; the header blocks are named with
  // the prefix and Var, Begin, End, Inc.
  std::shared_ptr<CCRangeLoop> rangeLoop(const std::string &prefix,
                                         const std::shared_ptr<CVariable> &v,
                                         std::shared_ptr<CExpression> begin,
                                         std::shared_ptr<CExpression> end,
                                         std::initializer_list<std::shared_ptr<CStatement>> body) {
    // No body is passed in, and the statements are added through getBody(). Callers do the same
    // later for jumps that need the finished loop.
    auto s = make_node<CCRangeLoop>(pos(), v, begin, end, nullptr);
    for (auto &b : body)
      s->getBody()->Statements.push_back(b);
    // The name goes to the first statement in each header block, since label() looks up statements
    // and not blocks.
    Names[s->VarDefBlk->Statements.front().get()] = prefix + "Var";
    Names[s->BeginBlk->Statements.front().get()] = prefix + "Begin";
    Names[s->EndBlk->Statements.front().get()] = prefix + "End";
    Names[s->IncrementBlk->Statements.front().get()] = prefix + "Inc";
    return s;
  }
  template <class J>
  std::shared_ptr<CStatement> jump(const std::string &n, std::shared_ptr<CLoopStatement> loop) {
    auto j = make_node<J>(pos());
    // The jump stores its target loop, so the loop must be made before the jump that is to stand
    // in its body.
    j->setLoopStmt(loop);
    return name(std::static_pointer_cast<CStatement>(j), n);
  }
  std::shared_ptr<CStatement> ret(const std::string &n) {
    return name(std::static_pointer_cast<CStatement>(make_node<CReturnStatement>(pos())), n);
  }
  void body(std::initializer_list<std::shared_ptr<CStatement>> list) {
    for (auto &s : list)
      Fn->Body->Statements.push_back(s);
  }

  // A block's name: the names of its statements joined by "+", "E" when it
  // holds none of them.
  std::string label(const CBasicBlock *bb) const {
    std::string out;
    // Statements without a name are left out, so a block with only such statements is printed as
    // E, just like an empty one.
    for (auto &s : bb->Statements) {
      auto it = Names.find(s.get());
      if (it == Names.end())
        continue;
      out += (out.empty() ? "" : "+") + it->second;
    }
    return out.empty() ? "E" : out;
  }

  // Every edge as From->To{kinds}, in tree order of the source block.
  std::string edges() const {
    std::string out;
    // The list covers the whole function, with the input and output blocks, not only the body.
    // Blocks without outgoing edges print nothing as a source.
    CVisitor_List<CBasicBlock> blocks(Fn.get(), Recursion_All);
    for (auto &b : blocks.List)
      for (auto &e : b->CFGNext)
        out += (out.empty() ? "" : " ") + label(b.get()) + "->" + label(e->To.lock().get()) + "{" +
               e->Types.format() + "}";
    return out;
  }

  // The statement structure: [..] a basic block, {..} a block, (..) the
  // parts of an if or a loop.
  std::string shape(const CNode *n) const {
    if (!n)
      return "null";
    auto list = [&](const node_list_shared_ptr<CStatement> &l) {
      std::string out;
      for (auto &s : l)
        out += (out.empty() ? "" : " ") + shape(s.get());
      return out;
    };
    // The exclamation mark shows a block that holds its statement alone. Thus [!call] is such a
    // block, and [a b] an ordinary one with two statements.
    if (auto *bb = dynamic_cast<const CBasicBlock *>(n))
      return (bb->bSingleBB ? "[!" : "[") + list(bb->Statements) + "]";
    if (auto *b = dynamic_cast<const CBlock *>(n))
      return "{" + list(b->Statements) + "}";
    // Conditions and bodies are printed in turns, so an else appears as its own condition followed
    // by its body, as in if([I]{[]}[ElseCond]{[e]}).
    if (auto *is = dynamic_cast<const CIfStatement *>(n)) {
      std::string out = "if(";
      for (auto &cb : is->CondBodies)
        out += shape(cb.Cond.get()) + shape(cb.Body.get());
      return out + ")";
    }
    // The header parts come before the body here, unlike in edges(), where the body's blocks come
    // first.
    if (auto *fs = dynamic_cast<const CForStatement *>(n))
      return "for(" + shape(fs->Range.get()) + shape(fs->AssignZero.get()) +
             shape(fs->CondFirst.get()) + shape(fs->Assign.get()) + shape(fs->Cond.get()) +
             shape(fs->Body.get()) + ")";
    if (auto *ws = dynamic_cast<const CWhileStatement *>(n))
      return "while(" + shape(ws->Cond.get()) + shape(ws->Body.get()) + ")";
    if (auto *rl = dynamic_cast<const CCRangeLoop *>(n))
      return "range(" + shape(rl->VarDefBlk.get()) + shape(rl->BeginBlk.get()) +
             shape(rl->EndBlk.get()) + shape(rl->IncrementBlk.get()) + shape(rl->Body.get()) + ")";
    // The cast is not checked, so any node that gets this far has to be a statement. One without a
    // name is printed by its class name, such as PhiStatement.
    auto it = Names.find(static_cast<const CStatement *>(n));
    return it == Names.end() ? n->getClassName() : it->second;
  }
  // Covers the body only; a test that wants the input block passes it to the other overload.
  std::string shape() const { return shape(Fn->Body.get()); }
};

} // namespace flowtest
