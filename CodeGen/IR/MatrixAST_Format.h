// Formats (what is known of a value: shape, data type, value range) and the
// expression base, whose only child is its format.
#pragma once

#include <optional>

#include "CodeGen/IR/MatrixAST.h"
#include "CodeGen/Types/DataType.h"
#include "CodeGen/IR/Size.h"
#include "CodeGen/IR/ValRange.h"

namespace MatrixAST {

class CExpression;
class CStatement;
class CFuncCallSpecial;

// Shape description of a value; a value type held by CFormat. Its size
// expression is a slot of the format that holds the size.
class CSize {
public:
  enum EType : int32_t {
    SizeType_Unknown = 0,
    SizeType_Undef = 1,
    // Undefined, but yields to any other size when merged.
    SizeType_UndefWeak = 2,
    SizeType_Scalar = 3,
    // Only the number of dimensions is known.
    SizeType_NDim = 4,
    // The extents are the row vector Exp.
    SizeType_Exp = 5,
    SizeType_Const = 6,
    SizeType_ConstInterval = 7,
    SizeType_Void = 8,
    SizeType_MultiResult = 9,
  };

  EType Type = SizeType_Unknown;
  dim_t NDim = -1;
  node_shared_ptr<CExpression> Exp;
  CSizeConstVec Dim;
  CSizeIntervalVec Intervals;

  CSize() = default;
  CSize(const CSize &o) = default;
  CSize &operator=(const CSize &o);
  CSize &operator=(CSize &&o);

  bool isValid() const { return Type != SizeType_Unknown; }
  bool isScalar() const { return Type == SizeType_Scalar; }
  bool isConst() const { return Type == SizeType_Const; }
  bool isVoid() const { return Type == SizeType_Void; }

  void setType(EType t);
  void setConstNDim(dim_t n);
  void setConstDimension(const CSizeConstVec &v);
  // Each extent only when it is not -1.
  void setConstDimension(int64_t rows, int64_t cols);
  void setConstRangeDimension(const CSizeIntervalVec &v);
  void setExp(std::shared_ptr<CExpression> e, bool checkNDim = false);
  // The number of dimensions must already be the number of extents.
  void setDimension(const std::vector<std::shared_ptr<CExpression>> &dims);
  void setDimension(std::shared_ptr<CExpression> a, std::shared_ptr<CExpression> b = nullptr);
  // The leading non-empty arguments.
  static std::vector<std::shared_ptr<CExpression>>
  make_expvector(std::shared_ptr<CExpression> a, std::shared_ptr<CExpression> b = nullptr,
                 std::shared_ptr<CExpression> c = nullptr,
                 std::shared_ptr<CExpression> d = nullptr);

  dim_t getConstNDim(bool mustKnow = false) const;
  dim_t getConstNDim_IgnoreTrailingSingleton(bool mustKnow = false) const;
  std::shared_ptr<CExpression> getNDim() const;
  CSizeConstVec getConstDimension() const;
  CSizeIntervalVec getConstInterval(bool bounded) const;
  bool hasConst() const;
  bool hasConstFullInterval() const;
  bool hasConstPartialInterval() const;
  // Turns an expression size into intervals, single-valued intervals into
  // constants.
  void optimize(bool bounded);

  std::optional<bool> isMatrixScalarOptional(bool optimistic) const;
  int isMatrixScalarTri(bool optimistic) const;
  bool isMatrixScalar(bool optimistic) const;

  std::vector<std::shared_ptr<CExpression>> getDimension() const;
  std::shared_ptr<CExpression> getDim(dim_t d, bool mustKnow = false) const;
  int64_t getConstDim(dim_t d) const;
  // The size as a row vector of size values.
  std::shared_ptr<CExpression> getExp() const;
  static std::shared_ptr<CExpression> getDimFormula(std::shared_ptr<CExpression> e, dim_t d);

  std::string format() const;
  std::string getTypeStr() const;
};

// A copy whose size expression is a deep copy, not yet bound to any format.
CSize clone(const CSize &size);

class CFormat : public TNode<CFormat, CNode> {
public:
  // Set from the option "breakdt": data-type changes of that format call the
  // break hook.
  static int32_t BreakDataTypeId;

  node_weak_ptr<CStatement> Statement;
  CSize Size;
  node_weak_ptr<CFuncCallSpecial> SizePragma;
  CDataType DataType;
  CValRange ValRange;
  // Inference must not change the data type.
  bool FixedDataType = false;
  // The data type as the data-type phase found it; the report shows it.
  CDataType SourceDataType;

  explicit CFormat(use_make_node t) : TNode(t) {}
  // A copy starts without statement link, so that the clone step hangs its
  // children without passing a stale link down.
  CFormat(const CFormat &o)
      : TNode(o), Size(o.Size), SizePragma(o.SizePragma), DataType(o.DataType),
        ValRange(o.ValRange), FixedDataType(o.FixedDataType), SourceDataType(o.SourceDataType) {}
  void construct(int expressionId = 0);

  template <class V> void members(V &v) { v(Size.Exp, "Exp", Member_Optional); }
  void post_clone(CNode *source, SCloneInfo &info) override;
  void member_assigned(const std::shared_ptr<CNode> &child) override;
};

class CExpression : public TNodeBase<CExpression, CNode> {
public:
  node_shared_ptr<CFormat> Format;
  node_weak_ptr<CStatement> Statement;
  ESideEffects SideEffects = SideEffects_Unknown;

  explicit CExpression(use_make_node t) : TNodeBase(t) {}
  // Without statement link, as for formats.
  CExpression(const CExpression &o) : TNodeBase(o), Format(o.Format), SideEffects(o.SideEffects) {}
  // A format passed in is cloned, never shared.
  void construct(const CPos &pos, ESideEffects effects = SideEffects_Unknown,
                 plain_ptr<CFormat> format = nullptr);

  CSize &getSize() { return Format->Size; }
  const CSize &getSize() const { return Format->Size; }
  CDataType &getDT() { return Format->DataType; }
  const CDataType &getDT() const { return Format->DataType; }
  CValRange &getVR() { return Format->ValRange; }
  const CValRange &getVR() const { return Format->ValRange; }

  template <class V> void members(V &v) { v(Format, "Format"); }
  void post_clone(CNode *source, SCloneInfo &info) override;
  void member_assigned(const std::shared_ptr<CNode> &child) override;
  void prefetch_copied_links() const override;
};

// Common base of leaf expressions.
class CTermExpression : public CExpression {
public:
  explicit CTermExpression(use_make_node t) : CExpression(t) {}
};

// Positions flow down to expressions that were built without one.
void ExpUpdatePos(const std::shared_ptr<CExpression> &e, const CPos &pos);

} // namespace MatrixAST
