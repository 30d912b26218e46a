#include "CodeGen/Loops/LoopNest.h"

#include "CodeGen/Driver/Assert.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"

namespace MatrixAST {

void insertLoopNest(CLambdaExpr &lambda, int n, const CPos &, std::shared_ptr<CFunction>,
                    std::vector<std::shared_ptr<CCRangeLoop>> &loops, const CDataType &) {
  QTV_ASSERT(n >= 1 && loops.empty() && "n >= 1 && loops.empty()");
  // The counted C loop comes with the loop generation.
  QTV_ASSERT_NODE(false && "insertLoopNest needs the counted C loop", &lambda);
}

} // namespace MatrixAST
