#include "CodeGen/COutput/PassCOutputSortVars.h"
#include "CodeGen/IR/NodeCollect.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "CodeGen/COutput/NodeKind.h"
#include "CodeGen/IR/MatrixASTStmt.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_Function.h"

using namespace MatrixAST;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

int CompareNum(const char *a, size_t aLen, const char *b, size_t bLen) {
  size_t i = 0, j = 0;
  for (;;) {
    if (i == aLen)
      return j == bLen ? 0 : -1;
    if (j == bLen)
      return 1;
    const bool da = isDigit(a[i]), db = isDigit(b[j]);
    if (da != db)
      return da ? 1 : -1;
    if (da) {
      // Wraps like the 32-bit counter it is; leading zeros do not count.
      uint32_t na = 0, nb = 0;
      for (; i < aLen && isDigit(a[i]); ++i)
        na = na * 10u + uint32_t(a[i] - '0');
      for (; j < bLen && isDigit(b[j]); ++j)
        nb = nb * 10u + uint32_t(b[j] - '0');
      if (na != nb)
        return na < nb ? -1 : 1;
      continue;
    }
    const signed char ca = (signed char)a[i], cb = (signed char)b[j];
    if (ca != cb)
      return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
}

namespace {

void sortContainer(CVariableContainer &c) {
  if (c.Variable.size() < 2)
    return;
  std::vector<std::shared_ptr<CVariable>> vars(c.Variable.begin(), c.Variable.end());
  std::sort(vars.begin(), vars.end(),
            [](const std::shared_ptr<CVariable> &x, const std::shared_ptr<CVariable> &y) {
              // The name up to its first zero character.
              const char *a = x->Name.c_str(), *b = y->Name.c_str();
              return CompareNum(a, std::strlen(a), b, std::strlen(b)) < 0;
            });
  // C reads an initialiser where it is declared: a variable goes after the
  // variables of its container that its initialiser names (an rtti
  // descriptor after the size arrays it points to).
  std::set<CVariable *> inContainer, placed;
  for (auto &v : vars)
    inContainer.insert(v.get());
  std::vector<std::shared_ptr<CVariable>> ordered;
  std::function<void(const std::shared_ptr<CVariable> &)> place =
      [&](const std::shared_ptr<CVariable> &v) {
        if (!placed.insert(v.get()).second)
          return;
        if (v->Init) {
          auto refs = collectNodes<CVariableRef>(v->Init.get());
          for (auto &r : refs) {
            auto dep = r->getVar();
            if (dep && inContainer.count(dep.get()))
              place(dep);
          }
        }
        ordered.push_back(v);
      };
  for (auto &v : vars)
    place(v);
  c.Variable = ordered;
}

// Every container below the start, those inside containers too; the class
// test is cached per class. Containers belong to blocks, and by C output no
// expression holds a block any more (the statements of lambda expressions
// have left them), so expressions, most of the nodes, are not entered; nor
// are the statements that hold nothing but expressions (assignments,
// calls, conditions), whose children would only be met to be left.
class CVisitor_SortContainers : public CNodeVisitor {
  using Kind = TNodeKind<CVariableContainer, CExpression, CTermStatement>;

public:
  void visit(CNode *node, const char *) override {
    const int kind = Kind::of(node);
    if (kind == Kind::index<CExpression>() || kind == Kind::index<CTermStatement>())
      return;
    if (auto *c = Kind::as<CVariableContainer>(kind, node))
      sortContainer(*c);
    node->accept(this);
  }
};

} // namespace

void CPassCOutput_SortVars::startFunction(std::shared_ptr<CFunction> func) {
  CVisitor_SortContainers sorter;
  sorter.visit(func.get(), "");
}
