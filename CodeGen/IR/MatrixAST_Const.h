// Constant leaf expressions and the factories that build them. Every pass
// creates constants only through these factories or make_node, so each
// constant carries its format (scalar size, data type, value range) from the
// start.
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <string>

#include "CodeGen/IR/MatrixAST_Format.h"

namespace sc_dt {
class sc_fix;
}

namespace MatrixAST {

class CConstantReal;

// Shared by real and complex constants.
class IConstant {
public:
  virtual ~IConstant() = default;
  virtual plain_ptr<CConstantReal> getReal() = 0;
  virtual plain_ptr<CConstantReal> getImag() = 0;
};

// A real scalar; the value is fixed at construction.
class CConstantReal : public CTermExpression, public IConstant {
public:
  explicit CConstantReal(use_make_node t) : CTermExpression(t) {}

  plain_ptr<CConstantReal> getReal() override { return this; }
  plain_ptr<CConstantReal> getImag() override { return nullptr; }
  virtual double getDouble() const = 0;
  // The low 32 bits of getInt64.
  int getInt() const { return int(int32_t(uint32_t(uint64_t(getInt64())))); }
  // Truncated toward zero; saturates outside the int64 range, NaN gives 0.
  virtual int64_t getInt64() const = 0;
  // Rounded half away from zero; saturates, NaN gives 0, never throws.
  virtual int64_t getInt64Round() const = 0;
  virtual bool getBool() const = 0;

  // [x, x] with modulo |x|; NaN keeps the unbounded range. Always computed.
  void CalcValRange();

protected:
  // A double of a small whole value x keeps its fresh format promised,
  // the value with the promise; false when the format is to be set.
  bool promiseLiteral(double x);
};

class CConstantInt : public TNode<CConstantInt, CConstantReal> {
public:
  int64_t Value = 0;

  explicit CConstantInt(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, int64_t value, const CDataType *dt = nullptr);

  double getDouble() const override;
  int64_t getInt64() const override { return Value; }
  int64_t getInt64Round() const override { return Value; }
  bool getBool() const override { return Value != 0; }
  std::string getInfo() const override;
};

class CConstantDouble : public TNode<CConstantDouble, CConstantReal> {
public:
  double Value = 0;

  explicit CConstantDouble(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, double value, const CDataType *dt = nullptr);

  double getDouble() const override { return Value; }
  int64_t getInt64() const override;
  int64_t getInt64Round() const override;
  // NaN counts as true.
  bool getBool() const override { return Value != 0; }
  std::string getInfo() const override;
};

class CConstantChar : public TNode<CConstantChar, CConstantReal> {
public:
  int8_t Value = 0;

  explicit CConstantChar(use_make_node t) : TNode(t) {}
  void construct(char c, CPos pos);
  void construct(char c) { construct(c, CPos()); }

  double getDouble() const override { return double(Value); }
  int64_t getInt64() const override { return Value; }
  int64_t getInt64Round() const override { return Value; }
  bool getBool() const override { return Value != 0; }
  std::string getInfo() const override;
};

// A fixed-point value. Clones share the value object, which never changes.
class CConstantFix : public TNode<CConstantFix, CConstantReal> {
public:
  std::shared_ptr<const sc_dt::sc_fix> Fix;
  // The value's to_double, taken at construction.
  double Cached = 0;

  explicit CConstantFix(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, const sc_dt::sc_fix &value);

  double getDouble() const override { return Cached; }
  int64_t getInt64() const override;
  int64_t getInt64Round() const override;
  bool getBool() const override { return Cached != 0; }
  int getWordLength() const;
  int getIntegerWordLength() const;
  std::string getInfo() const override;
};

class CComplexConstant : public TNode<CComplexConstant, CExpression>, public IConstant {
public:
  node_shared_ptr<CConstantReal> Real;
  node_shared_ptr<CConstantReal> Imag;

  explicit CComplexConstant(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::shared_ptr<CConstantReal> re,
                 std::shared_ptr<CConstantReal> im);

  template <class V> void members(V &v) {
    v(Real, "Real");
    v(Imag, "Imag");
  }
  void accept(CNodeModVisitor *v) override;
  using TNode::accept;

  plain_ptr<CConstantReal> getReal() override { return Real.get(); }
  plain_ptr<CConstantReal> getImag() override { return Imag.get(); }
  std::complex<double> getDoubleComplex() const;
  std::string getInfo() const override;
};

// The smallest or largest value of the node's data type.
class CSpecialConstant : public TNode<CSpecialConstant, CTermExpression> {
public:
  enum EType : int32_t { Type_MinVal = 0, Type_MaxVal = 1 };
  int32_t Type = Type_MinVal;

  explicit CSpecialConstant(use_make_node t) : TNode(t) {}
  void construct(int32_t kind, const CDataType &dt);
  std::string formatType() const;
  std::string getInfo() const override { return getClassName() + "<" + formatType() + ">"; }
};

class CUndefValue : public TNode<CUndefValue, CTermExpression> {
public:
  enum EType : int32_t {
    Type_Weak = 0,
    Type_Undef = 1,
    Type_MissingParam = 2,
  };

  int32_t Type = Type_Undef;
  int64_t Index = -1;

  explicit CUndefValue(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, int32_t type = Type_Undef, int64_t index = -1);

  bool isWeak() const { return Type != Type_Undef; }
  std::string getInfo() const override;
};

class CString : public TNode<CString, CTermExpression> {
public:
  std::string Text;
  // False: the C output writes the text verbatim as source text.
  bool Quoted = true;

  explicit CString(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::string text, bool quoted = true);
  std::string getInfo() const override { return getClassName() + "<" + Text + ">"; }
};

// A handle of a named function; its type's bit width is the node's Id, so no
// two handles have the same type.
class CFunctionHandle : public TNode<CFunctionHandle, CTermExpression> {
public:
  std::string Name;
  // The literal's number in the generated code, from 1; 0 until numbered.
  int32_t HandleNumber = 0;

  explicit CFunctionHandle(use_make_node t) : TNode(t) {}
  void construct(const CPos &pos, std::string name);
  std::string getInfo() const override { return getClassName() + "<" + Name + ">"; }
};

std::shared_ptr<CExpression> make_constreal(const CPos &pos, double value, const CDataType &dt);
std::shared_ptr<CExpression> make_constreal(const CPos &pos, int64_t value, const CDataType &dt);
std::shared_ptr<CExpression> make_constreal(const CPos &pos, int value, const CDataType &dt);
std::shared_ptr<CExpression> make_constreal(const CPos &pos, const sc_dt::sc_fix &value,
                                            const CDataType &dt);
std::shared_ptr<CExpression> make_constcomplex(const CPos &pos, double re, double im,
                                               const CDataType &dt);
// A complex type gives a complex constant with imaginary part 0.
std::shared_ptr<CExpression> make_const(const CPos &pos, int64_t value, const CDataType &dt);
std::shared_ptr<CExpression> make_const(const CPos &pos, double value, const CDataType &dt);
std::shared_ptr<CExpression> make_const(const CPos &pos, int value, const CDataType &dt);
// A double.
std::shared_ptr<CExpression> make_constdbl(const CPos &pos, double value);
// An int32.
std::shared_ptr<CExpression> make_cconst_int(const CPos &pos, int value);
std::shared_ptr<CExpression> make_cconst_int(int value);

} // namespace MatrixAST
