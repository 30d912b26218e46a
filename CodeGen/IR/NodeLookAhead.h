// Fetching ahead in walks over long statement lists. A program's nodes are
// far larger than the cache and lie apart in memory, so a walk that meets
// them one after the other waits for memory at every level of every
// statement. A look-ahead goes a few statements ahead of the walk, one tree
// level further each step, and asks for the nodes it will meet: by the time
// the walk reaches a statement, its nodes are on their way or there.
#pragma once

#include <cstddef>
#include <list>
#include <vector>

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {

class CStatement;

class CNodeLookAhead {
public:
  // Statements ahead of the walk; also the tree levels fetched ahead.
  static constexpr size_t Distance = 6;
  using list_t = std::list<node_shared_ptr<CStatement>>;

  // Starts before the first statement of the list.
  void start(const list_t &statements);
  // The walk is at the next statement of the list.
  void step();

private:
  void enter();

  list_t::const_iterator m_Next{};
  list_t::const_iterator m_End{};
  bool m_Active = false;
  // The nodes still to be opened, per statement ahead, as a ring: slot
  // m_Oldest is the statement the walk reaches next.
  std::vector<CNode *> m_Level[Distance];
  std::vector<CNode *> m_Scratch;
  size_t m_Oldest = 0;
  size_t m_Count = 0;
};

} // namespace MatrixAST
