// Constants, ranges, undefined values and operator nodes.
#pragma once

#include <optional>

#include "CodeGen/Basic/InternedText.h"

// The shared predicates (is_equal, get_constant, ...) come along: they are
// used wherever expressions are built.
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Format.h"

namespace MatrixOperators {
class IOp;
}

namespace MatrixAST {

// Start:Step:Stop with scalar operands; an absent step is 1.
class CColonVector : public TNode<CColonVector, CExpression> {
public:
  node_shared_ptr<CExpression> Start;
  node_shared_ptr<CExpression> Stop;
  node_shared_ptr<CExpression> Step;

  explicit CColonVector(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> start,
                 std::shared_ptr<CExpression> stop, std::shared_ptr<CExpression> step = nullptr);

  template <class V> void members(V &v) {
    v(Start, "Start");
    v(Stop, "Stop");
    v(Step, "Step");
  }

  // +1 or -1 when the sign of the step is known.
  std::optional<int> getDirection() const;
  // The number of values; none when a bound is not finite or the count
  // exceeds int. A zero step gives 0.
  static std::optional<int> getConstIterationCount(double start, double stop, double step);
  static std::optional<int> getConstIterationCount(std::shared_ptr<CExpression> start,
                                                   std::shared_ptr<CExpression> stop,
                                                   std::shared_ptr<CExpression> step);
  // The size_t count, folded when constant.
  static std::shared_ptr<CExpression> getIterationCount(std::shared_ptr<CExpression> start,
                                                        std::shared_ptr<CExpression> stop,
                                                        std::shared_ptr<CExpression> step);
  // The offset added to the truncated quotient: 1 for integral operands or
  // a unit step, else a little more so that rounding keeps the last value.
  static double getIterationCountOffset(const CExpression &start, const CExpression &stop,
                                        const CExpression &step);
};

// Every operation that is not a user call; the operator object decides
// what the operation means.
class COperator : public TNode<COperator, CExpression> {
public:
  // The operator's name, kept while the operator changes or goes.
  CInternedText Name;
  node_vector_shared_ptr<CExpression> Child;
  std::shared_ptr<MatrixOperators::IOp> Op;
  // Operands beside the operator's own (a filter's condition, a fill
  // value): few operators have any, and every parsed operator is one node.
  node_rare_vector_shared_ptr<CExpression> OpParam;

  explicit COperator(use_make_node t) : TNode(t) {}
  ~COperator() override;
  void construct(const CPos &pos, std::shared_ptr<MatrixOperators::IOp> op,
                 const std::vector<std::shared_ptr<CExpression>> &operands);
  // The leading non-null operands.
  void construct(const CPos &pos, std::shared_ptr<MatrixOperators::IOp> op,
                 std::shared_ptr<CExpression> a, std::shared_ptr<CExpression> b = nullptr,
                 std::shared_ptr<CExpression> c = nullptr);

  // Stores the operator (may be null), takes its name and lets it inspect
  // the node.
  void SetOp(std::shared_ptr<MatrixOperators::IOp> op);
  std::vector<CDataType> GetChildDataType() const;
  // The node itself, its replacement, or null when the result is no
  // expression. The node must be owned by a shared pointer.
  std::shared_ptr<CExpression> ConstPropagation(ELanguage language);

  template <class V> void members(V &v) {
    v(Child, "Child");
    if (auto *params = OpParam.box())
      v(*params, "OpParam");
  }
  std::string getInfo() const override;
  void post_clone(CNode *source, SCloneInfo &info) override;
  void prefetch_copied_links() const override;
};

// An n-dimensional array literal. Elements are kept in one list in which the
// last index varies fastest; the shape is the node's constant size.
class CNDArray : public TNodeBase<CNDArray, CExpression> {
public:
  node_vector_shared_ptr<CExpression> Data;

  explicit CNDArray(use_make_node t) : TNodeBase(t) {}

  template <class V> void members(V &v) { v(Data, "Data"); }

  // Sets the size to the shape and the element count to its product; added
  // elements are clones of `fill`, or empty without one.
  void init(const CSizeConstVec &shape, std::shared_ptr<CExpression> fill);
  const CSizeConstVec &getShape() const { return getSize().Dim; }
  // Storage number of an index vector (last index fastest); no checks.
  int64_t idx2no(const std::vector<int64_t> &idx) const;
  int64_t getLinearIndex(const CSizeConstVec &idx) const;
  CSizeConstVec no2idx(int64_t no) const;
  // MATLAB's linear subscripts run column-major (first index fastest); both
  // zero-based. Folding, scalarisation and loop generation use these.
  CSizeConstVec linearSubscript2idx(int64_t k) const;
  // The same for an array of that shape, which need not exist.
  static CSizeConstVec linearSubscript2idx(const CSizeConstVec &shape, int64_t k);
  int64_t idx2linearSubscript(const CSizeConstVec &idx) const;
  // Every entry in [0, extent), entries beyond the shape 0.
  bool in(const CSizeConstVec &idx) const;
  // 1 x n, or 0 x 0.
  bool isVector() const;
  int64_t vectorSize() const;
  void updateVectorSize(bool column);
  void vectorPush(std::shared_ptr<CExpression> e);
  void linearSet(int64_t no, std::shared_ptr<CExpression> e);
  void set(const CSizeConstVec &idx, std::shared_ptr<CExpression> e) {
    linearSet(getLinearIndex(idx), std::move(e));
  }
};

// A numeric or character array literal.
class CMatrixData : public TNode<CMatrixData, CNDArray> {
public:
  explicit CMatrixData(use_make_node t) : TNode(t) {}

  // Empty, 0 x 0.
  void construct(const CPos &pos, const CDataType &dt);
  // 1 x n (n x 1 with `column`) of scalar elements.
  void construct(const CPos &pos, const std::vector<std::shared_ptr<CExpression>> &elements,
                 const CDataType &dt, bool column = false);
  // The shape filled with clones of `fill`.
  void construct(const CPos &pos, const CSizeConstVec &shape, std::shared_ptr<CExpression> fill);
  // The shape filled with zeros of the data type.
  void construct(const CPos &pos, const CSizeConstVec &shape, const CDataType &dt);
  // The shape for a maker that writes every element next: the zeros the
  // form above holds are not made, but their ids are taken all the same,
  // so that the nodes made after keep their numbers.
  struct SElementsWritten {};
  void construct(const CPos &pos, const CSizeConstVec &shape, const CDataType &dt,
                 SElementsWritten);

  // Stores `e` converted to the array's data type.
  void setCast(const CSizeConstVec &idx, std::shared_ptr<CExpression> e, ELanguage language);
  // Appends the characters of a character vector; false (with the
  // characters so far appended) for anything else.
  bool toString(std::string &out) const;
};

// A cell array literal.
class CCellData : public TNode<CCellData, CNDArray> {
public:
  explicit CCellData(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos);
  void construct(const CPos &pos, const CSizeConstVec &shape, std::shared_ptr<CExpression> fill);
};

// A 1 x 1 structure literal: field name to value.
class CStructData : public TNode<CStructData, CExpression> {
public:
  node_map_shared_ptr<std::string, CExpression> Data;

  explicit CStructData(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos);

  template <class V> void members(V &v) { v(Data, "Data"); }
};

// The targets of a multiple assignment [a, b] = ...
class CMultiResult : public TNode<CMultiResult, CExpression> {
public:
  node_vector_shared_ptr<CExpression> Results;

  explicit CMultiResult(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> first = nullptr);

  template <class V> void members(V &v) { v(Results, "Results"); }
};

// "~" as an assignment target: an ignored output.
class CEmptyLValue : public TNode<CEmptyLValue, CTermExpression> {
public:
  explicit CEmptyLValue(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, plain_ptr<CFormat> format = nullptr) {
    CExpression::construct(pos, SideEffects_No, format);
  }
};

// A 1 x 1 wrapper of one scalar element; size inference may widen it.
class CMatrix : public TNode<CMatrix, CExpression> {
public:
  node_shared_ptr<CExpression> Data;

  explicit CMatrix(use_make_node t) : TNode(t) {}
  void construct(std::shared_ptr<CExpression> data);

  template <class V> void members(V &v) { v(Data, "Data"); }
};

// A CMatrix over e at e's position; e's own position collapses to its
// last character.
std::shared_ptr<CExpression> make_matrix(std::shared_ptr<CExpression> e);

// The values from Start to Stop.
class CAllInterval : public TNode<CAllInterval, CExpression> {
public:
  node_shared_ptr<CExpression> Start;
  node_shared_ptr<CExpression> Stop;
  // The flag of the size interval it stands for.
  bool Flag = false;

  explicit CAllInterval(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CExpression> start,
                 std::shared_ptr<CExpression> stop);

  template <class V> void members(V &v) {
    v(Start, "Start");
    v(Stop, "Stop");
  }
};

// Base of the size queries.
class CSizeExpression : public TNodeBase<CSizeExpression, CExpression> {
public:
  node_shared_ptr<CExpression> Exp;

  explicit CSizeExpression(use_make_node t) : TNodeBase(t) {}

  template <class V> void members(V &v) { v(Exp, "Exp"); }
};

// Extent `Dim` (zero-based) of an expression.
class CDimOf : public TNode<CDimOf, CSizeExpression> {
public:
  int32_t Dim = 0;

  explicit CDimOf(use_make_node t) : TNode(t) {}
  void construct(std::shared_ptr<CExpression> e, int32_t dim);
  void construct(std::shared_ptr<CExpression> e, dim_t dim) { construct(e, int32_t(dim)); }
};

// The number of dimensions of an expression.
class CNDimOf : public TNode<CNDimOf, CSizeExpression> {
public:
  explicit CNDimOf(use_make_node t) : TNode(t) {}
  void construct(std::shared_ptr<CExpression> e);
};

// The size vector of an expression; size inference sets its size.
class CSizeOf : public TNode<CSizeOf, CSizeExpression> {
public:
  explicit CSizeOf(use_make_node t) : TNode(t) {}
  void construct(std::shared_ptr<CExpression> e);
};

// The index of the current element along `Dim`, inside element-wise
// definitions.
class CDimensionRef : public TNode<CDimensionRef, CTermExpression> {
public:
  int32_t Dim = 0;

  explicit CDimensionRef(use_make_node t) : TNode(t) {}
  void construct(int32_t dim);
};

} // namespace MatrixAST
