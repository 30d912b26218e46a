// How often each block of the program runs: per run of its enclosing block
// and per run of the program, as average or as worst-case information.
#pragma once

#include <map>
#include <memory>

namespace QTVError {
class CStaticInfo;
}
namespace MatrixAST {
class CBlock;
class CNode;
class CTranslationUnit;
} // namespace MatrixAST

class CPerfInfoContainer {
public:
  // A negative count is unknown.
  struct SPerfInfo {
    double Relative = -1;
    double Absolute = -1;
  };

  SPerfInfo Unknown;
  std::map<MatrixAST::CBlock *, SPerfInfo> Info;

  // The block's entry, or the unknown answer when it has none.
  const SPerfInfo &lookup(MatrixAST::CBlock *block);
  // Creates the entry.
  SPerfInfo &operator[](MatrixAST::CBlock *block) { return Info[block]; }

  // Counts that hold in both variants: the script body runs once, every
  // function body once per call.
  void FillStaticInfo(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  void FillStaticInfo_Average(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  void FillStaticInfo_WorstCase(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  // Derives missing counts top-down from the script body.
  void CalcInfo(std::shared_ptr<MatrixAST::CTranslationUnit> tu);
  // Raises info at the first block under a control-flow statement without
  // an absolute count.
  void CheckComplete(std::shared_ptr<MatrixAST::CNode> root, const QTVError::CStaticInfo &info);
};
