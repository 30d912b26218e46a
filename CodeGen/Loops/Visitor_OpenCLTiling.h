// Tiling of an OpenCL kernel body: one work item computes T consecutive
// iterations of a nest loop. The body is wrapped in a loop over the tile,
// the variables it writes get one element per tile position, each statement
// gets a tile loop of its own, a tile loop around a loop moves inside it,
// and the tile loops are unrolled. Positions past the loop's end do not run.
#pragma once

#include <memory>
#include <vector>

#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {
class CBlock;
class CCRangeLoop;
class CExpression;
class CFunction;
class CStatement;
class CVariable;
} // namespace MatrixAST

class CVisitor_OpenCLTiling {
public:
  using loop_list_t = std::vector<std::shared_ptr<MatrixAST::CCRangeLoop>>;

  // body: the statements that become the kernel, in func; list: the nest,
  // outermost first.
  CVisitor_OpenCLTiling(std::shared_ptr<MatrixAST::CFunction> func,
                        std::shared_ptr<MatrixAST::CBlock> body, loop_list_t list);

  // Tiles nest loop k by tiles[k], in order. Sizes of 1 or less, sizes past
  // the nest and a body whose writes cannot be given a tile dimension
  // change nothing.
  void start(const std::vector<int> &tiles);

  // Multiplies loop k's increment by t and wraps the body in the tile loop,
  // nest loop k's variable v replaced by v + t * increment; returns the tile
  // loop, or null with nothing changed.
  std::shared_ptr<MatrixAST::CCRangeLoop> performLoopTiling(size_t k, int t);
  // Expands the written variables and distributes the tile loop over its
  // statements, which take its place; returns the tile-loop copies.
  loop_list_t performLoopSplitting(const std::shared_ptr<MatrixAST::CCRangeLoop> &tileLoop);
  // Puts every statement of the block (blocks entered) into a copy of the
  // loop; returns the copies.
  loop_list_t performLoopSplitting2(const std::shared_ptr<MatrixAST::CCRangeLoop> &loop,
                                    const std::shared_ptr<MatrixAST::CBlock> &block);
  // Gives every variable the tile loop writes, other than at elements it
  // already selects by the tile variable, the tile dimension.
  void
  performLoopSplitting_AddVarDimension(const std::shared_ptr<MatrixAST::CCRangeLoop> &tileLoop);

private:
  std::shared_ptr<MatrixAST::CFunction> Function;
  std::shared_ptr<MatrixAST::CBlock> Body;
  loop_list_t List;
  // The test that a tile position lies before the loop's end; null when
  // every position does.
  std::shared_ptr<MatrixAST::CExpression> Guard;
  int Tile = 1;
  // Each guarded tiling's start of the work item's iterations, for the
  // front of the body.
  std::vector<std::shared_ptr<MatrixAST::CStatement>> Starts;

  void interchange(const loop_list_t &copies);
  void guard(const loop_list_t &copies);
  void unroll(const loop_list_t &copies);
};
