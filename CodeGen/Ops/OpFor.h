// Operators between matrix values and scalar code: the column of a for
// range in one iteration, the first element of a value, the scalar test of
// a size vector; the size formulas built from them; and the enumeration of
// the index tuples of a constant shape.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CodeGen/Basic/MatrixAST_Pos.h"
#include "CodeGen/Ops/Op.h"
#include "CodeGen/Ops/OpScalar.h"
#include "CodeGen/IR/Size.h"

namespace CalcFormat {
class ICalcSize;
}

namespace MatrixOperators {

// Every index tuple of a constant shape, last index fastest.
class CEnumArrayElements {
public:
  std::vector<int64_t> ConstFormat;
  std::vector<int64_t> Index;

  explicit CEnumArrayElements(const CSizeConstVec &shape);
  bool valid() const { return Index[0] < ConstFormat[0]; }
  void next();
  CSizeConstVec index() const { return CSizeConstVec(Index.begin(), Index.end()); }
};

// Column `counter` (zero-based) of the range value.
class COp_For final : public COp {
public:
  COp_For();
  std::shared_ptr<IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  void CalcSize(MatrixAST::COperator *node, CalcFormat::ICalcSize &calc) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool CalcVal(MatrixAST::COperator *node, CalcFormat::ICalcVal &calc) override;
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostCalcSize(std::shared_ptr<MatrixAST::CFunction> f, exp_ptr &slot,
                    MatrixAST::COperator *node) override;
  void Loopify(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, exp_list &indices,
               std::shared_ptr<MatrixAST::CFunction> f, ILoopifyCallback &callback) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  std::shared_ptr<SOutToken> COutput(CCompileContext &ctx, MatrixAST::COperator *node,
                                     std::vector<std::shared_ptr<SOutToken>> &operands) override;
};

// The first element of the operand; mode 1 also rejects, after the
// propagation, an operand known not to be 1 x 1.
class COp_Scalarize final : public COpScalar {
public:
  int32_t Mode = 0;

  explicit COp_Scalarize(int32_t mode);
  void Init(MatrixAST::COperator *node) override;
  std::shared_ptr<IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  void PostSCC(std::shared_ptr<MatrixAST::CFunction> f, MatrixAST::COperator *node) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  void LoopifyChild(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, size_t index,
                    exp_list &indices, ILoopifyCallback &callback) override;
};

// Whether a size vector describes a 1 x 1 value; resolved at compile time.
class COp_IsScalar final : public COpScalar {
public:
  COp_IsScalar();
  void Init(MatrixAST::COperator *node) override;
  std::shared_ptr<IOp> cloneOp() const override;
  using COp::CalcDataType;
  CDataType CalcDataType(std::vector<CDataType> &operandTypes, MatrixAST::COperator *node,
                         MatrixAST::ELanguage lang) override;
  CValRange CalcValRange(MatrixAST::COperator *node, CalcFormat::ICalcValRange &calc) override;
  bool ConstPropagation(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node,
                        const SConstPropagationOptions &options) override;
  unsigned LoopifyExpComplexityOp(MatrixAST::COperator *node) override;
  void LoopifyChild(exp_ptr &slot, std::shared_ptr<MatrixAST::COperator> node, size_t index,
                    exp_list &indices, ILoopifyCallback &callback) override;
};

std::shared_ptr<MatrixAST::COperator> makeop_isscalar(const MatrixAST::CPos &pos, exp_ptr v);
// True when e is 1 x 1 (not, with `negate`).
exp_ptr make_scalar_compare_formula(CalcFormat::ICalcSize &calc, exp_ptr e, bool negate);
// The size vector of e.
exp_ptr makeop_size(CalcFormat::ICalcSize &calc, const MatrixAST::CPos &pos, exp_ptr e);

} // namespace MatrixOperators
