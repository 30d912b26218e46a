// Formats (what is known of a value) and the expression base.
#pragma once

#include "CodeGen/Types/DataType.h"
#include "CodeGen/IR/MatrixAST.h"

namespace MatrixAST {

class CExpression;
class CStatement;
class CFuncCallSpecial;

// Shape description of a value; a value type held by CFormat.
class CSize {
public:
  enum EType : int32_t {
    SizeType_Unknown = 0,
    SizeType_Undef = 1,
    SizeType_UndefWeak = 2,
    SizeType_Scalar = 3,
    SizeType_NDim = 4,
    SizeType_Exp = 5,
    SizeType_Const = 6,
    SizeType_ConstInterval = 7,
    SizeType_Void = 8,
    SizeType_MultiResult = 9,
  };

  EType Type = SizeType_Unknown;
  int8_t NDim = -1;
  node_shared_ptr<CExpression> Exp;
  std::vector<int64_t> Dim;

  bool isValid() const { return Type != SizeType_Unknown; }
  bool isScalar() const { return Type == SizeType_Scalar; }
  bool isConst() const { return Type == SizeType_Const; }
  bool isVoid() const { return Type == SizeType_Void; }

  void setType(EType t);
  void setConstDimension(const std::vector<int64_t> &v);

  std::string format() const;
  std::string getTypeStr() const;
};

class CFormat : public TNode<CFormat, CNode> {
public:
  static int32_t BreakDataTypeId;

  node_weak_ptr<CStatement> Statement;
  CSize Size;
  node_weak_ptr<CFuncCallSpecial> SizePragma;
  CDataType DataType;
  bool FixedDataType = false;
  CDataType SourceDataType;

  explicit CFormat(use_make_node t) : TNode(t) {}
  void construct(int expressionId = 0);

  template <class V> void members(V &v) { v(Size.Exp, "Exp", Member_Optional); }
  void post_clone(CNode *source, SCloneInfo &info) override;
  void member_assigned(std::shared_ptr<CNode> child) override;
};

class CExpression : public TNodeBase<CExpression, CNode> {
public:
  node_shared_ptr<CFormat> Format;
  node_weak_ptr<CStatement> Statement;
  ESideEffects SideEffects = SideEffects_Unknown;

  explicit CExpression(use_make_node t) : TNodeBase(t) {}
  void construct(const CPos &pos, ESideEffects effects = SideEffects_Unknown,
                 plain_ptr<CFormat> format = nullptr);

  CSize &getSize() { return Format->Size; }
  CDataType &getDT() { return Format->DataType; }

  template <class V> void members(V &v) { v(Format, "Format"); }
  void post_clone(CNode *source, SCloneInfo &info) override;
  void member_assigned(std::shared_ptr<CNode> child) override;
};

// Common base of leaf expressions.
class CTermExpression : public CExpression {
public:
  explicit CTermExpression(use_make_node t) : CExpression(t) {}
};

// Positions flow down to expressions that were built without one.
void ExpUpdatePos(std::shared_ptr<CExpression> e, CPos pos);

} // namespace MatrixAST
