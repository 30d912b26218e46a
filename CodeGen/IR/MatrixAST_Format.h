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

  // The size expression's slot: a format holding this size tells its
  // expression whenever the slot changes, so that walks passing bare
  // formats over need not open the format to see that it has none.
  class CExpSlot : public node_shared_ptr<CExpression> {
  public:
    using node_shared_ptr<CExpression>::node_shared_ptr;
    CExpSlot() = default;
    CExpSlot(const CExpSlot &o) = default;
    // A bound slot has told its owner already (the format's
    // member_assigned); an unbound one tells nobody.
    CExpSlot &operator=(const std::shared_ptr<CExpression> &p) {
      node_shared_ptr<CExpression>::operator=(p);
      return *this;
    }
    CExpSlot &operator=(std::shared_ptr<CExpression> &&p) {
      node_shared_ptr<CExpression>::operator=(std::move(p));
      return *this;
    }
    CExpSlot &operator=(const node_shared_ptr<CExpression> &o) {
      node_shared_ptr<CExpression>::operator=(o);
      changed();
      return *this;
    }
    CExpSlot &operator=(const CExpSlot &o) {
      node_shared_ptr<CExpression>::operator=(o);
      changed();
      return *this;
    }
    CExpSlot &operator=(std::nullptr_t) { return *this = std::shared_ptr<CExpression>(); }

  private:
    void changed();
  };

  EType Type = SizeType_Unknown;
  dim_t NDim = -1;
  CExpSlot Exp;
  CSizeConstSlot Dim;
  CSizeIntervalSlot Intervals;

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
  // Extents interned already: no lookup.
  void setConstDimension(const CSizeConstSlot &v);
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

private:
  void clearExp();
};

// A copy whose size expression is a deep copy, not yet bound to any format.
CSize clone(const CSize &size);

// No subclass: a clone copies a format without asking for its class.
class CFormat final : public TNode<CFormat, CNode> {
public:
  // Set from the option "breakdt": data-type changes of that format call the
  // break hook.
  static int32_t BreakDataTypeId;

  // The flags first, in one byte: with the pragma link's byte they fill the
  // end of the node base.
  // Inference must not change the data type.
  bool FixedDataType : 1;
  // Set once the format has hung in a second slot: its expressions then
  // look at it for a size expression themselves. Copies start unshared.
  bool Shared : 1;
  // Set for the few values a size pragma governs.
  node_rare_weak_ptr<CFuncCallSpecial> SizePragma;
  CSize Size;
  // The two data types side by side, so that they share no padding.
  CDataType DataType;
  // The data type as the data-type phase found it; the report shows it.
  CDataType SourceDataType;
  CValRange ValRange;

  explicit CFormat(use_make_node t) : TNode(t), FixedDataType(false), Shared(false) {}
  CFormat(const CFormat &o)
      : TNode(o), FixedDataType(o.FixedDataType), Shared(false), SizePragma(o.SizePragma),
        Size(o.Size), DataType(o.DataType), SourceDataType(o.SourceDataType), ValRange(o.ValRange) {
  }
  CFormat &operator=(const CFormat &o);
  void construct(int expressionId = 0);

  // The statement of the expression that holds the format, which a size
  // expression hung in it takes; null for a variable's format or one
  // without holder. Kept by the expression alone: every format has one and
  // only size expressions ask.
  std::shared_ptr<CStatement> statement() const;

  template <class V> void members(V &v) { v(Size.Exp, "Exp", Member_Optional); }
  void post_clone(CNode *source, SCloneInfo &info) override;
  // do_clone2 for a copy whose size expression is empty, without its walk.
  void finishBareCopy(CNode *source, SCloneInfo &info);
  void member_assigned(plain_ptr<CNode> child, EChildLinks links = ChildLinks_Unknown) override;

  // The size expression changed: the expression holding the format learns
  // whether it is bare.
  void sizeExpChanged();
  // The format hangs in a further slot; `former` is the node that held it.
  void markShared(CNode *former);
};

class CExpression : public TNodeBase<CExpression, CNode> {
public:
  // The two small fields first, as bit fields: they fill the end of the
  // node base.
  // The format has no size expression and no other holder; kept by the
  // format and by every assignment of the slot.
  bool FormatBare : 1;
  ESideEffects SideEffects : 8;
  node_shared_ptr<CFormat> Format;
  node_weak_link<CStatement> Statement;

  explicit CExpression(use_make_node t)
      : TNodeBase(t), FormatBare(false), SideEffects(SideEffects_Unknown) {}
  // Without statement link, as for formats.
  CExpression(const CExpression &o)
      : TNodeBase(o), FormatBare(o.FormatBare), SideEffects(o.SideEffects), Format(o.Format) {}
  // A format passed in is cloned, never shared.
  void construct(const CPos &pos, ESideEffects effects = SideEffects_Unknown,
                 plain_ptr<CFormat> format = nullptr);

  CSize &getSize() { return Format->Size; }
  // A promised format is read as the fresh format it stands for; a
  // literal's value range is read from the format made.
  const CSize &getSize() const {
    if (Format.promised()) {
      const SFreshFormat &f = freshFormat();
      if (Format.promisedOneByOne())
        return f.OneByOneSize;
      return Format.promisedScalar() ? f.ScalarSize : f.Size;
    }
    return Format->Size;
  }
  // Sets a scalar size; a promised format is promised with it.
  void setScalarSize() {
    if (Format.promised() && !Format.promisedLiteral() && !Format.promisedOneByOne()) {
      Format.promise(Format.promisedId(), true);
      return;
    }
    Format->Size.setType(CSize::SizeType_Scalar);
  }
  CDataType &getDT() { return Format->DataType; }
  const CDataType &getDT() const {
    if (Format.promised())
      return Format.promisedLiteral() ? freshFormat().Double : freshFormat().DataType;
    return Format->DataType;
  }
  CValRange &getVR() { return Format->ValRange; }
  const CValRange &getVR() const {
    return Format.promised() && !Format.promisedLiteral() ? freshFormat().ValRange
                                                          : Format->ValRange;
  }

  template <class V> void members(V &v) {
    v(Format, "Format", FormatBare ? Member_BareFormat : Member_Required);
  }
  void post_clone(CNode *source, SCloneInfo &info) override;
  void member_assigned(plain_ptr<CNode> child, EChildLinks links = ChildLinks_Unknown) override;
  void prefetch_copied_links() const override;
  void updateFormatBare() {
    const CFormat *f = Format.peek();
    FormatBare = Format && (!f || (!f->Shared && !f->Size.Exp));
  }

private:
  // What a fresh format holds, for reading a promise: no node, so no id.
  struct SFreshFormat {
    CSize Size;
    CSize ScalarSize;
    CSize OneByOneSize;
    CDataType DataType;
    CValRange ValRange;
    // A literal's data type.
    CDataType Double;
  };
  static const SFreshFormat &freshFormat();

public:
  // The data type of a literal's promised format: a double.
  static const CDataType &literalType() { return freshFormat().Double; }
};

template <class T> bool isBareFormat(const node_shared_ptr<T> &s, EMember m) {
  if (s.promised())
    return true;
  if (m != Member_BareFormat)
    return !s->Size.Exp;
#if !ZQV_NODE_POOL
  // Sanitizer builds check what the owner knows against the format.
  QTV_ASSERT_NODE(!s->Size.Exp && "bare format with size expression", s.get());
#endif
  return true;
}

template <class T> void checkKnownBareFormat(const node_shared_ptr<T> &s) {
  if (s.promised())
    return;
#if !ZQV_NODE_POOL
  QTV_ASSERT_NODE(!s->Size.Exp && "bare format with size expression", s.get());
  QTV_ASSERT_NODE((!s.ContainingClass || s->ParentId == s.ContainingClass->Id) &&
                      "bare format bound elsewhere",
                  s.get());
#else
  (void)s;
#endif
}

// The extents of a 1x1 value, interned once: every numeric literal's
// wrapper has them.
const CSizeConstSlot &oneByOneExtents();

// Common base of leaf expressions.
class CTermExpression : public CExpression {
public:
  explicit CTermExpression(use_make_node t) : CExpression(t) {}
};

// Positions flow down to expressions that were built without one.
void ExpUpdatePos(plain_ptr<CExpression> e, const CPos &pos);

} // namespace MatrixAST
