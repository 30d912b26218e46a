// Reading built-in arguments and the frame of the built-in operator classes.
#include <gtest/gtest.h>

#include "CodeGen/Ops/Visitor_ConstPropagation.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/Builtins/Func.h"
#include "CodeGen/Builtins/MatrixFunc.h"
#include "CodeGen/Builtins/MatrixFuncParam.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Access.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
using namespace MatrixFunc;
using MatrixOperators::exp_ptr;

namespace {

// D is the default type of the numbers and variables built below. Chr marks a matrix as text, so
// str gives its node that type.
const CDataType D = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
const CDataType Chr = CDataType().set(CDataType::DataType_Char, -1, false, false, -1);

// The line number is the useful part: error tests look for it to see which node was blamed. at(7)
// shows up in a message as "t.m(7:".
CPos at(int line) {
  return CPos(std::make_shared<std::string>("t.m"), SLineCol(line, 1), SLineCol(line, 4));
}

// Builds a text the way a literal is held, as a matrix of Chr type with one character constant per
// letter. "ab" gives two elements.
std::shared_ptr<CExpression> str(const std::string &s, int line = 1) {
  std::vector<std::shared_ptr<CExpression>> chars;
  for (char c : s)
    chars.push_back(make_node<CConstantChar>(c));
  return make_node<CMatrixData>(at(line), chars, Chr);
}
std::shared_ptr<CExpression> num(double v, int line = 1) { return make_const(at(line), v, D); }

struct BuiltinArgs : ::testing::Test {
  // A CVariableRef reaches its variable through a weak pointer (see the Var.lock() calls below),
  // so the fixture has to own the variables. Without this list they would die when var returns,
  // and lock() would yield null.
  std::vector<std::shared_ptr<CVariable>> Vars;
  std::shared_ptr<CVariableRef> var(const std::string &n, const CDataType &dt = D) {
    Vars.push_back(make_node<CVariable>(CPos(), n));
    auto r = make_node<CVariableRef>(at(3), Vars.back(), UseDef_Use);
    r->getDT() = dt;
    return r;
  }
};

TEST_F(BuiltinArgs, StringsAndKeys) {
  EXPECT_EQ(GetParameterString("f", 0, str("native")), "native");
  EXPECT_EXIT(GetParameterString("f", 1, num(3, 7)), ::testing::ExitedWithCode(42),
              "t.m\\(7:.*E00042 Error: f function: Expecting parameter 2 to be a string");
  EXPECT_EXIT(GetParameterString("f", 0, var("x")), ::testing::ExitedWithCode(42), "parameter 1");
  EXPECT_TRUE(IsParameterString(str("ab")));
  // A string held in a variable is no parameter string.
  EXPECT_FALSE(IsParameterString(var("s", Chr)));
  EXPECT_TRUE(IsParameterKey(str("native"), "native"));
  // Keys are compared with case, so "Native" does not match "native".
  EXPECT_FALSE(IsParameterKey(str("Native"), "native"));

  arg_list args = {var("x"), str("native", 2), var("dim"), str("double", 4), str("native", 5)};
  auto keys = ExtractParameterKeys("f", CPos(), 1, args);
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(std::static_pointer_cast<CVariableRef>(args[0])->Var.lock()->Name, "x");
  EXPECT_EQ(std::static_pointer_cast<CVariableRef>(args[1])->Var.lock()->Name, "dim");
  std::vector<std::string> order;
  for (auto &k : keys)
    order.push_back(k.first);
  // The keys come out sorted by name, not in argument order: "native" was given first, yet
  // "double" leads.
  EXPECT_EQ(order, (std::vector<std::string>{"double", "native"}));
  // The first occurrence wins.
  EXPECT_EQ(keys.at("native").Begin.Line, 2);
  // Arguments before `first` stay even when they are text.
  arg_list lead = {str("a"), str("b")};
  // With first = 1, "a" at index 0 stays an argument and only "b" is returned as a key. The
  // argument list is changed in place.
  EXPECT_EQ(ExtractParameterKeys("f", CPos(), 1, lead).size(), 1u);
  EXPECT_EQ(lead.size(), 1u);
}

TEST_F(BuiltinArgs, ConstantsVariablesAndTypes) {
  arg_list args = {num(4), var("x")};
  EXPECT_EQ(GetParameterConst("f", at(1), 0, args)->getDouble(), 4);
  EXPECT_EXIT(GetParameterConst("f", at(9), 1, args), ::testing::ExitedWithCode(27),
              "t.m\\(9:.*f function: Expecting parameter 2 to be constant");

  // s.a.b with the pseudo flag marks the reference to s.
  auto s = var("s");
  auto sa = make_node<CStructAccess>(CPos(), s, nullptr, "a");
  auto sab = make_node<CStructAccess>(CPos(), sa, nullptr, "b");
  auto r = GetParameterVar("f", CPos(), 0, sab, true);
  // The search goes down through both struct accesses and returns the very node of s, not a copy.
  // That is why the change of UseDef from Use to Pseudo is visible through s.
  EXPECT_EQ(r, s);
  EXPECT_EQ(s->UseDef, UseDef_Pseudo);
  EXPECT_EXIT(GetParameterVar("f", at(2), 0, args, false), ::testing::ExitedWithCode(41),
              "f function: Expecting parameter 1 to be a variable");

  EXPECT_EQ(GetParameterDataType("f", CPos(), 1, args).Type, CDataType::DataType_Float);
  // A default-constructed CDataType counts as having no type, so asking for it is an error instead
  // of a result.
  arg_list untyped = {var("u", CDataType())};
  EXPECT_EXIT(GetParameterDataType("f", CPos(), 0, untyped), ::testing::ExitedWithCode(64),
              "parameter 1 to be a data type");

  CDataType u32 = GetParameterDataTypeStr("f", CPos(), 0, str("uint32"), true);
  EXPECT_EQ(u32.Type, CDataType::DataType_Int);
  EXPECT_EQ(u32.Bits, 32);
  EXPECT_TRUE(u32.Unsigned);
  // The last argument decides what an unknown type name does: with false the caller gets
  // DataType_Unknown and must check for it, with true the process exits with code 70.
  EXPECT_EQ(GetParameterDataTypeStr("f", CPos(), 0, str("bogus"), false).Type,
            CDataType::DataType_Unknown);
  EXPECT_EXIT(GetParameterDataTypeStr("f", CPos(), 0, str("bogus"), true),
              ::testing::ExitedWithCode(70), "data type string, e.g. 'uint32'");
}

TEST_F(BuiltinArgs, RaisersNumberParametersFromOne) {
  // The raisers print the number as given, unlike the getters, which add one to an index. Zero
  // therefore means that no particular parameter is to blame and prints "n/a".
  EXPECT_EXIT(RaiseError_ParamInvalid(CPos(), "sum", 0), ::testing::ExitedWithCode(28),
              "sum function: Invalid parameter n/a");
  EXPECT_EXIT(RaiseError_ParamInvalid(CPos(), "cat", 1), ::testing::ExitedWithCode(28),
              "cat function: Invalid parameter 1");
  EXPECT_EXIT(RaiseError_InvalidParamCount(CPos(), "disp", 3), ::testing::ExitedWithCode(6),
              "function disp: Function with 3 parameters not supported");
  // The largest size_t stands for a count that cannot be named and also prints "n/a".
  EXPECT_EXIT(RaiseError_InvalidParamCount(CPos(), "sum", size_t(-1)), ::testing::ExitedWithCode(6),
              "Function with n/a parameters");
  EXPECT_EXIT(RaiseError_ParamConst(CPos(), "g", 2), ::testing::ExitedWithCode(27),
              "g function: Expecting parameter 2 to be constant");
}

TEST_F(BuiltinArgs, SizeParameterBecomesAnInterval) {
  // Reads an interval back as a pair of numbers. A node of another kind, or a bound that is not
  // constant, yields -1, which no expected pair contains, so the comparison fails as well.
  auto bounds = [](const exp_ptr &e) {
    auto i = std::dynamic_pointer_cast<CAllInterval>(e);
    EXPECT_TRUE(i) << (e ? e->getClassName() : "null");
    if (!i)
      return std::pair<double, double>(-1, -1);
    // Each bound is the constant, cast to the size type.
    auto value = [](exp_ptr b) {
      EXPECT_EQ(b->getDT().Type, CDataType::DataType_SizeT);
      auto c = get_constant(b);
      // When the bound itself is not a constant, it may be an operator around one, such as the
      // cast; one level is looked through.
      if (!c)
        if (auto op = std::dynamic_pointer_cast<COperator>(b))
          c = get_constant(op->Child[0].ptr());
      return c ? c->getDouble() : -1.0;
    };
    return std::pair<double, double>(value(i->Start.ptr()), value(i->Stop.ptr()));
  };
  // Puts arg at index 1 behind a filler, then lets constant propagation replace the node. The
  // result arrives through slot, a second pointer, so n keeps the operator alive while slot is
  // overwritten.
  auto check = [&](exp_ptr arg) {
    auto n =
        std::static_pointer_cast<COperator>(GetParameterSize("zqv_argv", CPos(), 1, {num(0), arg}));
    EXPECT_EQ(n->Name, "ParamSize<zqv_argv>");
    EXPECT_NE(n->Child[0].get(), arg.get()); // a copy
    EXPECT_TRUE(n->getSize().isScalar());
    EXPECT_EQ(n->getDT().Type, CDataType::DataType_SizeT);
    exp_ptr slot = n;
    EXPECT_TRUE(n->Op->ConstPropagation(slot, n, SConstPropagationOptions(Language_Matlab)));
    return bounds(slot);
  };
  // A single number gives an interval with equal ends: 3 becomes 3 to 3.
  EXPECT_EQ(check(num(3)), (std::pair<double, double>(3, 3)));
  EXPECT_EQ(check(make_node<CColonVector>(CPos(), num(2), num(5))),
            (std::pair<double, double>(2, 5)));
  // The step does not matter.
  EXPECT_EQ(check(make_node<CColonVector>(CPos(), num(1), num(9), num(2))),
            (std::pair<double, double>(1, 9)));

  // Not constant: silent in constant propagation, E00047 after the sizes.
  auto n = std::static_pointer_cast<COperator>(
      GetParameterSize("zqv_load", CPos(), 2, {num(0), num(0), var("x")}));
  exp_ptr slot = n;
  // False means nothing was replaced, and slot must still hold n. The error waits for
  // PostCalcSize, since x might still become constant in between.
  EXPECT_FALSE(n->Op->ConstPropagation(slot, n, SConstPropagationOptions(Language_Matlab)));
  EXPECT_EQ(slot, n);
  EXPECT_EXIT(n->Op->PostCalcSize(nullptr, slot, n.get()), ::testing::ExitedWithCode(47),
              "zqv_load function: Expecting parameter 3 to be a constant range");

  // A copy of the operator is independent.
  auto op = std::static_pointer_cast<COp_ParamSize>(n->Op);
  auto copy = std::static_pointer_cast<COp_ParamSize>(op->cloneOp());
  EXPECT_EQ(copy->funcName, "zqv_load");
  EXPECT_EQ(copy->paramIndex, 2u);
  copy->paramIndex = 5;
  EXPECT_EQ(op->paramIndex, 2u);
}

// A built-in class of the frame, as the concrete built-ins derive from it.
class CFuncProbe : public CFunc_ReplaceInCalcSize {
public:
  CFuncProbe() : CFunc_ReplaceInCalcSize("probe") {}
  std::shared_ptr<MatrixOperators::IOp> cloneOp() const override {
    // Cloning goes through the copy constructor, so the name held by the base class comes along.
    return MatrixOperators::make_op<CFuncProbe>(*this);
  }
  using COp::CalcDataType;
  // Declaring this override hides the other base overloads of the same name, which is why the
  // using line above brings them back.
  CDataType CalcDataType(std::vector<CDataType> &, COperator *, ELanguage) override { return D; }
  void CalcSize(COperator *, CalcFormat::ICalcSize &) override {}
  CValRange CalcValRange(COperator *, CalcFormat::ICalcValRange &) override { return {}; }
};

TEST_F(BuiltinArgs, FrameOfBuiltinClasses) {
  auto n = make_node<COperator>(at(5), MatrixOperators::make_op<CFuncProbe>(), num(2), var("x"));
  // A plain pointer into n->Op, valid only as long as n keeps its operator.
  auto *f = static_cast<CFuncProbe *>(n->Op.get());
  EXPECT_EQ(n->Name, "func_probe");
  EXPECT_EQ(f->name, "probe");
  EXPECT_EQ(int(f->Kind), 1);
  EXPECT_EQ(get_constant(f->GetParameterConst(0, n.get()))->getDouble(), 2);
  EXPECT_EXIT(f->GetParameterConst(1, n.get()), ::testing::ExitedWithCode(27),
              "t.m\\(5:.*probe function: Expecting parameter 2 to be constant");
  // An argument that folds to a constant counts as one; the node keeps its own.
  auto sum =
      MatrixOperators::makeop_scalar_binary_noopt(at(5), ScalarOperators::Add, num(2), num(3));
  // The type is set by hand, as no type calculation has run on the sum.
  sum->getDT() = D;
  auto folds = make_node<COperator>(at(5), MatrixOperators::make_op<CFuncProbe>(), sum);
  // The arguments are read from the node passed in, so f can serve folds although it belongs to n.
  // Folding 2 + 3 gives 5 without touching the child.
  EXPECT_EQ(get_constant(f->GetParameterConst(0, folds.get()))->getDouble(), 5);
  EXPECT_EQ(folds->Child[0].get(), sum.get());
  exp_ptr slot = n;
  EXPECT_FALSE(f->ConstPropagation(slot, n, SConstPropagationOptions(Language_Matlab)));
  // Such a node must be gone before the end of the size phase.
  EXPECT_DEATH(f->PostCalcSize(nullptr, slot, n.get()), "false");
  auto copy = std::static_pointer_cast<CFuncProbe>(f->cloneOp());
  EXPECT_EQ(copy->name, "probe");
  EXPECT_EQ(copy->Name(), "func_probe");
  // Deleting through the interface is safe.
  std::unique_ptr<MatrixOperators::IOp> owned(new CFuncProbe());
  // The delete runs through an IOp pointer, which C++ defines for a derived object only if the
  // destructor of IOp is virtual.
  owned.reset();
}

} // namespace
