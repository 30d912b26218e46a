// The passes around loop generation that shape variables and calls: the C
// variable layout, temporaries for call arguments and operands, parameter
// merging and scalar parameters.
#include <gtest/gtest.h>

#include <filesystem>

#include <sstream>

#include "CodeGen/COutput/PassCOutput.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTC.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/MatrixAST_Lambda.h"
#include "CodeGen/Loops/Visitor_InsertTmp.h"
#include "CodeGen/Loops/Visitor_ParamMerge.h"
#include "CodeGen/Loops/Visitor_Variables.h"
#include "CodeGen/Ops/ExpComplexity.h"
#include "CodeGen/Ops/OpComponent.h"
#include "CodeGen/Ops/OpMatrixProduct.h"
#include "CodeGen/Ops/OpScalarBinary.h"
#include "CodeGen/Ops/ScalarOperators.h"

using namespace MatrixAST;
namespace fs = std::filesystem;

namespace {

// Runs the passes CVisitor_Variables, CVisitor_InsertTmp, CVisitor_ParamScalar and
// CVisitor_MergeParam on programs assembled node by node, and checks the C writer on some results.
// SProgram holds the translation unit and its main function. A test with a user function declares
// the parameters, builds a call with its arguments, puts the call into the main body, and uses
// connectParam to link parameters with arguments before the pass runs. The passes edit the tree in
// place, so many checks look at nodes the test kept pointers to.
const CDataType D = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);

// A translation unit with a main function "g" and helpers to add callees,
// variables and calls.
struct SProgram {
  SOptions Opt;
  std::unique_ptr<CCompileContext> Ctx;
  std::shared_ptr<CTranslationUnit> TU;
  std::shared_ptr<CFunction> G;

  SProgram() {
    Ctx = std::make_unique<CCompileContext>(Opt,
                                            fs::path(ZQV_TEST_SOURCE_DIR).parent_path() / "data");
    TU = make_node<CTranslationUnit>(Opt);
    // The main function is the one with the empty name. TU must exist by now, because function()
    // inserts into it.
    G = function("");
  }
  std::shared_ptr<CFunction> function(const std::string &name) {
    auto f = make_node<CFunction>(CPos());
    f->Name = name;
    f->OrigName = name;
    f->Language = Language_Matlab;
    TU->InstFunc->insertFunc(f);
    return f;
  }
  // With fixed, dims is the exact size. Otherwise each entry is an upper bound with 0 as the lower
  // one: {10, 1} then means 0 to 10 rows and 0 or 1 columns.
  static std::shared_ptr<CVariable> var(const std::shared_ptr<CFunction> &f,
                                        const std::string &name, CSizeConstVec dims,
                                        bool fixed = true) {
    auto v = f->Body->Variables->insert(CPos(), name);
    v->getDT() = D;
    v->Fixed = fixed;
    if (fixed) {
      v->getSize().setConstDimension(dims);
    } else {
      CSizeIntervalVec iv;
      for (int64_t d : dims) {
        CSizeInterval i;
        i.set(0, d);
        iv.push_back(i);
      }
      v->getSize().setConstRangeDimension(iv);
    }
    return v;
  }
  static std::shared_ptr<CVariableRef> use(const std::shared_ptr<CVariable> &v,
                                           CVariableRef::EElement el = CVariableRef::Element_Auto) {
    return make_node<CVariableRef>(CPos(), v, UseDef_Use, el);
  }
  static std::shared_ptr<CVariableRef> def(const std::shared_ptr<CVariable> &v) {
    return make_node<CVariableRef>(CPos(), v, UseDef_Def);
  }
  // A call of f in g; the arguments are added by the caller.
  std::shared_ptr<CFuncCallUser> call(const std::shared_ptr<CFunction> &f) {
    auto c = make_node<CFuncCallUser>(CPos(), f->Name);
    c->setFunction(f);
    return c;
  }
  void statement(std::shared_ptr<CExpression> e) {
    G->Body->Statements.push_back(make_node<CExpressionStatement>(CPos(), e, false));
  }
  void layout() {
    // visit takes a non-const reference to a shared_ptr<CNode>, which TU, a pointer to a derived
    // type, cannot bind to; hence the local copy.
    std::shared_ptr<CNode> root = TU;
    CVisitor_Variables(*Ctx).visit(root, "");
  }
  void temporaries() {
    std::shared_ptr<CNode> root = TU;
    CVisitor_InsertTmp().visit(root, "");
  }
};

// Keeps the order of the container, so the comparisons also check where new variables are
// inserted.
std::vector<std::string> names(const CVariableContainer &c) {
  std::vector<std::string> r;
  for (auto &v : c.Variable)
    r.push_back(v->Name);
  return r;
}

// The entries must all be real constants, as in a size vector; a "_rtti" descriptor also holds
// references and does not fit. Without an initialiser list the test fails and the result is empty.
std::vector<int64_t> initValues(const std::shared_ptr<CVariable> &v) {
  std::vector<int64_t> r;
  auto init = std::dynamic_pointer_cast<CCVarInit>(v->Init.ptr());
  EXPECT_TRUE(init) << v->Name;
  if (init)
    for (auto &e : init->Initializers)
      r.push_back(std::dynamic_pointer_cast<CConstantReal>(e.ptr())->getInt64());
  return r;
}

// A missing name fails the test but does not stop it, and the caller gets null.
std::shared_ptr<CVariable> find(const CVariableContainer &c, const std::string &name) {
  auto v = c.find(name);
  EXPECT_TRUE(v) << name;
  return v;
}

} // namespace

TEST(LoopifyLayout, MatrixVariablesGetTheirCompanions) {
  SProgram p;
  auto a = SProgram::var(p.G, "a", {2, 3});
  auto b = SProgram::var(p.G, "b", {10, 1}, false);
  auto i = SProgram::var(p.G, "i", {1, 1});
  // The flag, not the 1x1 size, keeps i out of the layout: 1x1 variables without it get companions
  // like any matrix.
  i->Scalar = true;
  // Reads of a's data and size.
  auto dataRef = SProgram::use(a);
  auto sizeRef = SProgram::use(a, CVariableRef::Element_Size);
  auto bSizeRef = SProgram::use(b, CVariableRef::Element_Size);
  p.statement(dataRef);
  p.statement(sizeRef);
  p.statement(bSizeRef);
  // a's size as an output argument is written: the run-time companion.
  auto lib = make_node<CFuncCallLibrary>(CPos(), "getsize", CQTVPath(), SideEffects_No);
  auto outRef = make_node<CVariableRef>(CPos(), a, UseDef_Def, CVariableRef::Element_Size);
  lib->addParamOut(outRef, ParamFormat_Value);
  p.statement(lib);
  p.layout();

  const auto &vars = *p.G->Body->Variables;
  EXPECT_EQ(names(vars), (std::vector<std::string>{"a_data", "a_size", "a_ssize", "a_rtti",
                                                   "b_data", "b_size", "b_ssize", "b_rtti", "i"}));
  // Fixed a: no zero initialiser of its data, the size holds the dimensions.
  EXPECT_FALSE(a->Init);
  // The variable object a lives on as "a_data", now flagged as a plain C object, so existing
  // references to it stay valid.
  EXPECT_TRUE(a->Scalar);
  EXPECT_EQ(initValues(find(vars, "a_size")), (std::vector<int64_t>{2, 3}));
  auto assize = find(vars, "a_ssize");
  EXPECT_TRUE(assize->Const && assize->Static);
  EXPECT_EQ(initValues(assize), (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(assize->getDT().Type, CDataType::DataType_SizeT);
  EXPECT_TRUE(assize->getDT().CLanguage);
  // The descriptor: type code, dimension count, size, capacity, data.
  auto rtti = find(vars, "a_rtti");
  EXPECT_TRUE(rtti->Const);
  auto init = std::dynamic_pointer_cast<CCVarInit>(rtti->Init.ptr());
  ASSERT_TRUE(init);
  // Checked with ASSERT because the lines below index the list up to position 4.
  ASSERT_EQ(init->Initializers.size(), 5u);
  auto code = std::dynamic_pointer_cast<CCTerminator>(init->Initializers[0].ptr());
  ASSERT_TRUE(code);
  // rfind with position 0 is a prefix test; whatever follows the prefix in the type code is left
  // open.
  EXPECT_EQ(code->Name.rfind("matrix_type_float", 0), 0u) << code->Name;
  EXPECT_EQ(std::dynamic_pointer_cast<CConstantReal>(init->Initializers[1].ptr())->getInt64(), 2);
  EXPECT_EQ(std::dynamic_pointer_cast<CVariableRef>(init->Initializers[2].ptr())->getVar(),
            find(vars, "a_size"));
  EXPECT_EQ(std::dynamic_pointer_cast<CVariableRef>(init->Initializers[3].ptr())->getVar(), assize);
  auto data = std::dynamic_pointer_cast<CCExpPrefix>(init->Initializers[4].ptr());
  ASSERT_TRUE(data);
  // The initialiser names the array object itself, so its address has to be taken. A call argument
  // is already a pointer and gets the cast without "&", as DynamicArgumentBecomesFive shows.
  EXPECT_EQ(data->Prefix, "(void*)&");
  EXPECT_EQ(std::dynamic_pointer_cast<CVariableRef>(data->Exp.ptr())->getVar(), a);

  // Variable-size b: zeros in the data and the size, capacities in b_ssize.
  EXPECT_TRUE(b->isZeroInit());
  EXPECT_TRUE(isZeroInit(find(vars, "b_size")->Init.ptr()));
  // The capacities are the upper bounds of the ranges 0 to 10 and 0 to 1.
  EXPECT_EQ(initValues(find(vars, "b_ssize")), (std::vector<int64_t>{10, 1}));

  // References: the data as the plain C object; a fixed size from the
  // static companion, a variable size from the run-time one.
  EXPECT_EQ(dataRef->getElement(), CVariableRef::Element_Scalar);
  EXPECT_EQ(dataRef->getVar(), a);
  EXPECT_EQ(sizeRef->getVar(), assize);
  EXPECT_EQ(sizeRef->getElement(), CVariableRef::Element_Scalar);
  EXPECT_EQ(bSizeRef->getVar(), find(vars, "b_size"));
  EXPECT_EQ(outRef->getVar(), find(vars, "a_size"));
  // Laid out once: the scalar i and the companions are left alone.
  EXPECT_EQ(i->Name, "i");
}

TEST(LoopifyLayout, InOutParameterMerges) {
  // x = f(x): one variable is the input and the output of f.
  SProgram p;
  auto f = p.function("f");
  auto x = SProgram::var(f, "x", {1, 1});
  f->addParam(CPos(), x, InOut_In);
  // Listing the same variable object as input and as output is what makes x an in-out parameter.
  f->addParam(CPos(), x, InOut_Out);
  auto gx = SProgram::var(p.G, "gx", {1, 1});
  auto c = p.call(f);
  // The call uses gx on both sides as well, so one argument can serve both directions.
  c->addParamIn(SProgram::use(gx));
  c->addParamOut(SProgram::def(gx));
  p.statement(c);
  // Comes after the call has its arguments, since it pairs them with the parameters of f.
  f->connectParam();
  p.layout();

  // The input entry is gone and the output entry carries both directions. Its reference becomes an
  // update, which stands for a read and a write; a plain definition would hide that f reads the
  // incoming value.
  EXPECT_TRUE(f->getParam(InOut_In).empty());
  ASSERT_EQ(f->getParam(InOut_Out).size(), 1u);
  auto out = f->getParam(InOut_Out)[0].ptr();
  EXPECT_EQ(out->IO, InOut_InOut);
  EXPECT_EQ(std::dynamic_pointer_cast<CVariableRef>(out->Exp.ptr())->getUseDef(), UseDef_Update);
  EXPECT_TRUE(c->ParamIn.empty());
  ASSERT_EQ(c->ParamOut.size(), 1u);
  EXPECT_EQ(c->ParamOut[0]->IO, InOut_InOut);
  auto arg = std::dynamic_pointer_cast<CVariableRef>(c->ParamOut[0]->Exp.ptr());
  EXPECT_EQ(arg->getUseDef(), UseDef_Update);
  // Passed as a pointer, so that what f writes reaches gx.
  EXPECT_TRUE(arg->Ptr);
}

TEST(LoopifyLayout, VariableSizeArgumentsCarryTheirSize) {
  SProgram p;
  auto f = p.function("f");
  // Not fixed: the actual size is known at run time and may be anything up to 10x1, so the data
  // alone would not tell f how much of y is valid.
  auto y = SProgram::var(f, "y", {10, 1}, false);
  f->addParam(CPos(), y, InOut_In);
  auto gb = SProgram::var(p.G, "gb", {10, 1}, false);
  auto c = p.call(f);
  c->addParamIn(SProgram::use(gb));
  p.statement(c);
  f->connectParam();
  p.layout();

  // The function gets a size parameter after y, the call a size argument.
  ASSERT_EQ(f->getParam(InOut_In).size(), 2u);
  auto fsize = std::dynamic_pointer_cast<CVariableRef>(f->getParam(InOut_In)[1]->Exp.ptr());
  ASSERT_TRUE(fsize);
  EXPECT_EQ(fsize->getVar()->Name, "y_size");
  ASSERT_EQ(c->ParamIn.size(), 2u);
  auto data = std::dynamic_pointer_cast<CVariableRef>(c->ParamIn[0]->Exp.ptr());
  auto size = std::dynamic_pointer_cast<CVariableRef>(c->ParamIn[1]->Exp.ptr());
  ASSERT_TRUE(data && size);
  EXPECT_EQ(data->getVar()->Name, "gb_data");
  EXPECT_TRUE(data->Ptr);
  EXPECT_EQ(size->getVar()->Name, "gb_size");
  // The parameters are linked to the arguments again.
  EXPECT_EQ(f->getParam(InOut_In)[1]->Connected.lock(), c->ParamIn[1].ptr());
}

TEST(LoopifyLayout, DynamicArgumentBecomesFive) {
  SProgram p;
  auto m = SProgram::var(p.G, "m", {4, 4}, false);
  auto c = make_node<CFuncCallLibrary>(CPos(), "lib", CQTVPath(), SideEffects_No);
  // The format asks for a self-describing argument. One entry becomes type code, number of
  // dimensions, size, static size and data, in the same order as the fields of a "_rtti"
  // descriptor.
  c->addParamIn(SProgram::use(m), false, ParamFormat_Dynamic);
  p.statement(c);
  p.layout();

  ASSERT_EQ(c->ParamIn.size(), 5u);
  auto code = std::dynamic_pointer_cast<CCTerminator>(c->ParamIn[0]->Exp.ptr());
  ASSERT_TRUE(code);
  EXPECT_EQ(code->Name.rfind("matrix_type_float", 0), 0u);
  EXPECT_EQ(std::dynamic_pointer_cast<CConstantReal>(c->ParamIn[1]->Exp.ptr())->getInt64(), 2);
  auto size = std::dynamic_pointer_cast<CVariableRef>(c->ParamIn[2]->Exp.ptr());
  auto ssize = std::dynamic_pointer_cast<CVariableRef>(c->ParamIn[3]->Exp.ptr());
  ASSERT_TRUE(size && ssize);
  EXPECT_EQ(size->getVar()->Name, "m_size");
  EXPECT_EQ(ssize->getVar()->Name, "m_ssize");
  auto data = std::dynamic_pointer_cast<CCExpPrefix>(c->ParamIn[4]->Exp.ptr());
  ASSERT_TRUE(data);
  EXPECT_EQ(data->Prefix, "(void*)");
  auto dref = std::dynamic_pointer_cast<CVariableRef>(data->Exp.ptr());
  ASSERT_TRUE(dref);
  EXPECT_EQ(dref->getVar()->Name, "m_data");
  // The reference already yields a pointer, so the prefix around it is just the cast.
  EXPECT_TRUE(dref->Ptr);
}

TEST(LoopifyTemporaries, UsedCallResultMovesIntoItsOwnStatement) {
  // y = 2 * f(x): the call writes call1, the product reads it.
  SProgram p;
  auto f = p.function("f");
  auto fx = SProgram::var(f, "x", {1, 1});
  auto fr = SProgram::var(f, "r", {1, 1});
  f->addParam(CPos(), fx, InOut_In);
  f->addParam(CPos(), fr, InOut_Out);
  auto gx = SProgram::var(p.G, "gx", {1, 1});
  auto y = SProgram::var(p.G, "y", {1, 1});
  auto c = p.call(f);
  c->addParamIn(SProgram::use(gx));
  CSize one;
  one.setConstDimension(1, 1);
  // An output with a type and size but no variable: the result is used inside an expression, and
  // the pass has to find a place for it.
  c->addParamOut(D, one);
  f->connectParam();
  auto prod = MatrixOperators::makeop_scalar_binary(CPos(), ScalarOperators::Mul,
                                                    make_const(CPos(), 2.0, D), c, Language_Matlab);
  p.G->Body->Statements.push_back(make_assignstatement(CPos(), SProgram::def(y), prod, false));
  p.temporaries();

  auto op = std::dynamic_pointer_cast<COperator>(prod);
  ASSERT_TRUE(op);
  // The call was the second operand. In its place now stands a lambda: statements to run first,
  // plus an expression that gives the value.
  auto l = std::dynamic_pointer_cast<CLambdaExpr>(op->Child[1].ptr());
  ASSERT_TRUE(l) << op->Child[1]->getInfo();
  EXPECT_EQ(l->Placement, CLambdaExpr::Placement_BeforeEarly);
  ASSERT_EQ(l->Stmts->Statements.size(), 1u);
  auto st = std::dynamic_pointer_cast<CExpressionStatement>(l->Stmts->Statements.front().ptr());
  ASSERT_TRUE(st);
  // The same call node was moved into the statement, not copied, so f runs once.
  EXPECT_EQ(st->Exp.get(), c.get());
  auto out = std::dynamic_pointer_cast<CVariableRef>(c->ParamOut[0]->Exp.ptr());
  ASSERT_TRUE(out);
  EXPECT_EQ(out->getVar()->Name, "call1");
  EXPECT_EQ(out->getUseDef(), UseDef_Def);
  // A 1x1 temporary, but not flagged as a plain C object, so the variable layout would still treat
  // it as a matrix.
  EXPECT_FALSE(out->getVar()->Scalar);
  auto value = std::dynamic_pointer_cast<CVariableRef>(l->Exp.ptr());
  ASSERT_TRUE(value);
  // The call defines call1 and the product reads it: both references must name the same variable.
  EXPECT_EQ(value->getVar(), out->getVar());
  EXPECT_EQ(value->getUseDef(), UseDef_Use);
}

TEST(LoopifyTemporaries, ArgumentReasons) {
  struct Case {
    const char *Name;
    bool ModifiedInCallee;
    bool Global;
    const char *Reason; // null: no temporary
  };
  // The callee's write to x is what calls for a copy, since it could otherwise change gx in the
  // caller. A global argument is passed without one even then.
  const Case cases[] = {
      {"unchanged", false, false, nullptr},
      {"modified", true, false, "parameter is modified inside function"},
      {"modified global", true, true, nullptr},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.Name);
    // A new program for each case, so that the temporary is named call1 each time.
    SProgram p;
    auto f = p.function("f");
    auto fx = SProgram::var(f, "x", {1, 3});
    f->addParam(CPos(), fx, InOut_In);
    if (k.ModifiedInCallee)
      f->Body->Statements.push_back(
          make_assignstatement(CPos(), SProgram::def(fx), make_const(CPos(), 1.0, D), false));
    auto gx = SProgram::var(p.G, "gx", {1, 3});
    gx->bGlobal = k.Global;
    auto c = p.call(f);
    c->addParamIn(SProgram::use(gx));
    p.statement(c);
    f->connectParam();
    p.temporaries();

    // Null when the argument is still the bare reference, which is the expected result for a case
    // without a reason.
    auto l = std::dynamic_pointer_cast<CLambdaExpr>(c->ParamIn[0]->Exp.ptr());
    if (!k.Reason) {
      EXPECT_FALSE(l);
      continue;
    }
    ASSERT_TRUE(l);
    // First the comment that gives the reason, then the assignment that fills the temporary.
    ASSERT_EQ(l->Stmts->Statements.size(), 2u);
    auto comment = std::dynamic_pointer_cast<CCommentStatement>(l->Stmts->Statements.front().ptr());
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->CommentKind, 0);
    EXPECT_EQ(comment->Comment, std::string("Added temporary variable because of ") + k.Reason);
    auto as = std::dynamic_pointer_cast<CAssignStatement>(l->Stmts->Statements.back().ptr());
    ASSERT_TRUE(as);
    EXPECT_EQ(as->Exp->getLeftVar()->getVar()->Name, "call1");
  }
}

TEST(LoopifyTemporaries, SecondSideEffectLibraryCallWarns) {
  SProgram p;
  // Builds a new node on each use, so the three calls in this test are separate nodes in the tree.
  auto rnd = [] {
    auto c = make_node<CFuncCallLibrary>(CPos(), "rand", CQTVPath(), SideEffects_Yes);
    c->SideEffects = SideEffects_Yes;
    c->getDT() = D;
    c->getSize().setType(CSize::SizeType_Scalar);
    return c;
  };
  auto sum = MatrixOperators::makeop_scalar_binary(CPos(), ScalarOperators::Add, rnd(), rnd(),
                                                   Language_Matlab);
  p.statement(sum);
  p.statement(rnd());
  // The counter is global and may already hold warnings from earlier tests, so the difference is
  // what counts.
  int before = QTVError::Error.WarningCount;
  p.temporaries();
  // Three calls give one warning. Two of them share the first statement, where C leaves the
  // evaluation order of the operands of + open; the third stands alone in its statement and adds
  // none.
  EXPECT_EQ(QTVError::Error.WarningCount - before, 1);
}

TEST(LoopifyParams, OneElementArgumentsPassByValue) {
  struct Case {
    const char *Name;
    CSizeConstVec Dims;
    bool Struct;
    bool Global;
    EParamFormat Expect;
  };
  // One element is necessary but not enough: the struct and the global argument are 1x1 as well
  // and keep the default format.
  const Case cases[] = {
      {"1x1", {1, 1}, false, false, ParamFormat_Value},
      {"1x2", {1, 2}, false, false, ParamFormat_Default},
      {"struct", {1, 1}, true, false, ParamFormat_Default},
      {"global", {1, 1}, false, true, ParamFormat_Default},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.Name);
    SProgram p;
    auto f = p.function("f");
    auto fx = SProgram::var(f, "x", k.Dims);
    f->addParam(CPos(), fx, InOut_In);
    auto gx = SProgram::var(p.G, "gx", k.Dims);
    // Changes the type of the argument alone; the parameter x stays a float.
    if (k.Struct)
      gx->getDT() = CDataType().set(CDataType::DataType_Struct, 1, false, false, -1);
    auto c = p.call(f);
    auto arg = c->addParamIn(SProgram::use(gx));
    arg->GlobalParameter = k.Global;
    p.statement(c);
    f->connectParam();
    std::shared_ptr<CNode> root = p.TU;
    CVisitor_ParamScalar().visit(root, "");
    EXPECT_EQ(arg->ParamFormat, k.Expect);
    // Both sides must agree. If one passed a value while the other expected a pointer, the call
    // would not match the function.
    EXPECT_EQ(f->getParam(InOut_In)[0]->ParamFormat, k.Expect);
  }
  // A size that is not known exactly keeps the matrix format.
  SProgram p;
  auto f = p.function("f");
  f->addParam(CPos(), SProgram::var(f, "x", {1, 1}), InOut_In);
  auto c = p.call(f);
  // The size of v ranges from 0x0 to 1x1, so there may be no element to pass by value.
  auto arg = c->addParamIn(SProgram::use(SProgram::var(p.G, "v", {1, 1}, false)));
  p.statement(c);
  f->connectParam();
  std::shared_ptr<CNode> root = p.TU;
  CVisitor_ParamScalar().visit(root, "");
  EXPECT_EQ(arg->ParamFormat, ParamFormat_Default);
}

TEST(LoopifyParams, MergePragmaJoinsParametersThatShareMemory) {
  for (bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared" : "separate");
    SProgram p;
    auto f = p.function("f");
    auto out = SProgram::var(f, "o", {1, 3});
    auto in = SProgram::var(f, "i", {1, 3});
    if (shared)
      in->setReferenceTo(out);
    f->addParam(CPos(), in, InOut_In);
    f->addParam(CPos(), out, InOut_Out);
    auto read = SProgram::use(in);
    f->Body->Statements.push_back(make_assignstatement(CPos(), SProgram::def(out), read, false));
    auto pragma = make_node<CFuncCallSpecial>(CPos(), "zqv_func_paramcanmerge",
                                              SpecialFunc_ParamCanMerge, SideEffects_No);
    pragma->addParamIn(SProgram::use(out));
    pragma->addParamIn(SProgram::use(in));
    f->Body->Statements.push_back(make_node<CExpressionStatement>(CPos(), pragma, false));
    f->Annotations.push_back(node_weak_ptr<CExpression>(pragma));
    // Taken before the pass, which moves this link from i to o when they merge.
    auto inParam = in->ParamInExp.lock();

    std::shared_ptr<CNode> root = p.TU;
    CVisitor_MergeParam().visit(root, "");
    if (shared) {
      EXPECT_EQ(read->getVar(), out);
      EXPECT_EQ(out->ParamInExp.lock(), inParam);
      EXPECT_TRUE(in->ParamInExp.expired());
      // After the merge o holds the input link as well as its output link, which is the in-out
      // state that the variable layout joins into one parameter.
      EXPECT_TRUE(CVisitor_Variables::isInOutParameter(*out));
    } else {
      EXPECT_EQ(read->getVar(), in);
      EXPECT_EQ(in->ParamInExp.lock(), inParam);
      EXPECT_FALSE(CVisitor_Variables::isInOutParameter(*out));
    }
  }
}

TEST(LoopifyTemporaries, ReasonCommentIsWrittenAsACommentLine) {
  for (const char *lang : {"c99", "c90"}) {
    SOptions opt;
    ASSERT_TRUE(opt.OutLanguage->set(lang));
    CCompileContext ctx(opt, fs::path(ZQV_TEST_SOURCE_DIR).parent_path() / "data");
    // Drives the C writer directly, without a pass; the comment node below is the whole input.
    CPassCOutput::CVisitor_COutput w(ctx, CPassCOutput::SLocalOptions(), std::set<CFunction *>());
    auto c = make_node<CCommentStatement>(
        CPos(), 0, "Added temporary variable because of calculation at function call");
    std::ostringstream os;
    w.outStmt(c)->output(os);
    const std::string body = "Added temporary variable because of calculation at function call";
    // C90 has no "//" comments, so the same node must come out in the block form there.
    EXPECT_EQ(os.str(), std::string(lang) == "c99" ? "// " + body + "\n" : "/* " + body + " */\n")
        << lang;
  }
}

TEST(LoopifyLayout, StructFieldsKeepDataAndSizeInsideTheStruct) {
  SProgram p;
  auto s = SProgram::var(p.G, "s", {1, 1});
  s->getDT() = CDataType().set(CDataType::DataType_Struct, -1, false, false, -1);
  auto f = s->getSubElementCreate("f", CPos());
  f->getDT() = D;
  f->Fixed = true;
  f->getSize().setConstDimension(1, 3);
  // A special type has no run-time type code.
  auto h = SProgram::var(p.G, "h", {1, 1});
  h->getDT() = CDataType().setSpecial("struct matrix_rtti_t", 16);
  p.layout();

  const auto &vars = *p.G->Body->Variables;
  // "s_f_ssize" stands beside the struct, because a C struct cannot have a static member. Its name
  // carries the path s, f, which keeps it apart from the static size of s itself.
  EXPECT_EQ(names(vars), (std::vector<std::string>{"s_data", "s_f_ssize", "s_size", "s_ssize",
                                                   "s_rtti", "h_data", "h_size", "h_ssize"}));
  std::vector<std::string> fields;
  for (auto &e : s->SubElements)
    fields.push_back(e.first);
  // Data and run-time size stay in the struct, so they are copied along with it. A field gets no
  // "_rtti".
  EXPECT_EQ(fields, (std::vector<std::string>{"f_data", "f_size"}));
  // The field object is the same one, now stored under its new name in the map; the old key "f" is
  // gone.
  EXPECT_EQ(s->SubElements.find("f_data")->second.get(), f.get());
  EXPECT_EQ(initValues(find(vars, "s_f_ssize")), (std::vector<int64_t>{1, 3}));
}

TEST(LoopifyLayout, NamesTakenByUserVariablesAreNotReused) {
  // A, A_size and A_data in one program: the user's C-level variables keep
  // their names, the new ones move aside.
  SProgram p;
  auto a = SProgram::var(p.G, "A", {2, 3});
  auto size = SProgram::var(p.G, "A_size", {1, 1});
  size->Scalar = true;
  auto data = SProgram::var(p.G, "A_data", {1, 1});
  data->Scalar = true;
  // A global, unlike the two locals above: a new local A_ssize would hide it inside the function,
  // so the search for a free name has to cover both scopes.
  auto gsize = make_node<CVariable>(CPos(), "A_ssize");
  gsize->getDT() = D;
  gsize->Scalar = true;
  gsize->getSize().setType(CSize::SizeType_Scalar);
  p.TU->GlobalVars->insert(gsize);
  p.layout();
  // Each companion is renamed on its own: A_rtti was free and has no number, while the other three
  // names were taken. The new variables take the place of A, ahead of the user's.
  EXPECT_EQ(
      names(*p.G->Body->Variables),
      (std::vector<std::string>{"A_data2", "A_size2", "A_ssize2", "A_rtti", "A_size", "A_data"}));
  EXPECT_EQ(a->Name, "A_data2");
}

TEST(LoopifyLayout, DeclarationsOfAFixedMatrix) {
  // A 64-bit size type, as on the host.
  struct SWidth {
    int32_t Saved = g_DataTypeDatabase.SizeTypeBits;
    SWidth() { g_DataTypeDatabase.SizeTypeBits = 64; }
    ~SWidth() { g_DataTypeDatabase.SizeTypeBits = Saved; }
  } width;
  SProgram p;
  ASSERT_TRUE(p.Opt.OutLanguage->set("c99"));
  SProgram::var(p.G, "A", {2, 3});
  p.layout();
  CPassCOutput::CVisitor_COutput w(*p.Ctx, CPassCOutput::SLocalOptions(), std::set<CFunction *>());
  std::ostringstream os;
  w.outVariableContainer(p.G->Body->Variables.get())->output(os);
  const std::string c = os.str();
  // The "ul" suffix follows from the 64-bit size type set above.
  EXPECT_NE(c.find("static const size_t A_ssize[2] = {2ul, 3ul};"), std::string::npos) << c;
  EXPECT_NE(c.find("A_size[2] = {2ul, 3ul};"), std::string::npos) << c;
  // The dimensions are reversed: the 2x3 matrix is stored column by column, while in C the last
  // index runs fastest. Counted from 0, row r and column c is A_data[c][r].
  EXPECT_NE(c.find("A_data[3][2]"), std::string::npos) << c;
  EXPECT_NE(c.find("A_rtti"), std::string::npos) << c;
}

TEST(LoopifyTemporaries, CostlyOperandOfAMatrixProductGetsAChain) {
  // A * (B + B + B + B): each element of the product reads its operands
  // several times, so the sum is computed once into chain1; A stays.
  SProgram p;
  auto a = SProgram::var(p.G, "A", {2, 2});
  auto b = SProgram::var(p.G, "B", {2, 2});
  auto c = SProgram::var(p.G, "C", {2, 2});
  std::shared_ptr<CExpression> sum = SProgram::use(b);
  // Formats as the propagation leaves them.
  auto settle = [&](const std::shared_ptr<COperator> &op) {
    op->getDT() = D;
    op->getSize().setConstDimension(2, 2);
    op->Op->PostSCC(p.G, op.get());
    return op;
  };
  // Three rounds, starting from a plain B, give B + B + B + B.
  for (int k = 0; k < 3; ++k)
    sum = settle(
        MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Add, sum, SProgram::use(b)));
  auto prod = settle(MatrixOperators::makeop_matrixmul(CPos(), SProgram::use(a), sum));
  p.G->Body->Statements.push_back(make_assignstatement(CPos(), SProgram::def(c), prod, false));
  // Guards the setup: with a cheap operand the checks below would not test the cost rule.
  ASSERT_GT(getExpComplexity(sum), 3);
  p.temporaries();

  EXPECT_TRUE(std::dynamic_pointer_cast<CVariableRef>(prod->Child[0].ptr()));
  auto l = std::dynamic_pointer_cast<CLambdaExpr>(prod->Child[1].ptr());
  ASSERT_TRUE(l);
  // Just the assignment. The product has 4 elements that each read 2 elements of the sum, so 8
  // reads at 3 additions would cost 24 additions; filling chain1 once takes 12.
  ASSERT_EQ(l->Stmts->Statements.size(), 1u);
  auto as = std::dynamic_pointer_cast<CAssignStatement>(l->Stmts->Statements.front().ptr());
  ASSERT_TRUE(as);
  auto tmp = as->Exp->getLeftVar()->getVar();
  EXPECT_EQ(tmp->Name, "chain1");
  // The temporary takes the exact 2x2 size of the sum, so it is a fixed variable.
  EXPECT_TRUE(tmp->Fixed);
  EXPECT_EQ(tmp->getSize().getConstDimension(), (CSizeConstVec{2, 2}));
}

TEST(LoopifyTemporaries, CalculatedArguments) {
  for (int64_t n : {3, 1}) {
    SCOPED_TRACE(n);
    SProgram p;
    auto f = p.function("f");
    f->addParam(CPos(), SProgram::var(f, "x", {1, n}), InOut_In);
    auto a = SProgram::var(p.G, "a", {1, n});
    auto sum = MatrixOperators::makeop_comp_binary(CPos(), ScalarOperators::Add, SProgram::use(a),
                                                   SProgram::use(a));
    sum->getDT() = D;
    sum->getSize().setConstDimension(1, n);
    sum->Op->PostSCC(p.G, sum.get());
    auto c = p.call(f);
    c->addParamIn(sum);
    p.statement(c);
    f->connectParam();
    p.temporaries();

    auto arg = c->ParamIn[0]->Exp.ptr();
    if (n == 1) {
      // One element: passed as that element.
      EXPECT_FALSE(std::dynamic_pointer_cast<CLambdaExpr>(arg));
      auto op = std::dynamic_pointer_cast<COperator>(arg);
      ASSERT_TRUE(op);
      // The original sum is kept as the operand of a new operator that selects the element.
      EXPECT_EQ(op->Child[0].get(), sum.get());
      continue;
    }
    auto l = std::dynamic_pointer_cast<CLambdaExpr>(arg);
    ASSERT_TRUE(l);
    auto comment = std::dynamic_pointer_cast<CCommentStatement>(l->Stmts->Statements.front().ptr());
    ASSERT_TRUE(comment);
    // With three elements the sum has no storage that a pointer could refer to, so it is
    // calculated into a temporary first.
    EXPECT_EQ(comment->Comment, "Added temporary variable because of calculation at function call");
  }
}

TEST(LoopifyTemporaries, InOutArgumentIsCopiedToTheOutputFirst) {
  // gb = f(ga) where f reads and writes one variable: gb = ga runs before
  // the call, which then reads gb.
  SProgram p;
  auto f = p.function("f");
  auto x = SProgram::var(f, "x", {1, 1});
  f->addParam(CPos(), x, InOut_In);
  f->addParam(CPos(), x, InOut_Out);
  auto ga = SProgram::var(p.G, "ga", {1, 1});
  auto gb = SProgram::var(p.G, "gb", {1, 1});
  auto c = p.call(f);
  c->addParamIn(SProgram::use(ga));
  c->addParamOut(SProgram::def(gb));
  p.statement(c);
  f->connectParam();
  p.temporaries();

  // The copy is a statement of its own in front of the call, not a lambda inside the argument.
  ASSERT_EQ(p.G->Body->Statements.size(), 2u);
  auto copy = std::dynamic_pointer_cast<CAssignStatement>(p.G->Body->Statements.front().ptr());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Exp->getLeftVar()->getVar(), gb);
  auto from = std::dynamic_pointer_cast<CVariableRef>(copy->Exp->Right.ptr());
  ASSERT_TRUE(from);
  EXPECT_EQ(from->getVar(), ga);
  auto in = std::dynamic_pointer_cast<CVariableRef>(c->ParamIn[0]->Exp.ptr());
  ASSERT_TRUE(in);
  // Input and output now name the same variable, as in x = f(x), which is the form that the layout
  // merges into one in-out argument. Since gb = ga has already run, f still sees the value of ga.
  EXPECT_EQ(in->getVar(), gb);
  EXPECT_EQ(in->getUseDef(), UseDef_Use);
}

TEST(LoopifyTemporaries, InputThatAliasesAnOutputIsCopied) {
  // x = lib(x): the library writes x while it reads it.
  SProgram p;
  auto x = SProgram::var(p.G, "x", {1, 3});
  auto lib = make_node<CFuncCallLibrary>(CPos(), "lib", CQTVPath(), SideEffects_No);
  // A library call has no body to inspect here, so the shared variable x on both sides is the
  // reason for the copy. Without it, elements already written could be read back as input.
  lib->addParamIn(SProgram::use(x));
  lib->addParamOut(SProgram::def(x));
  p.statement(lib);
  p.temporaries();
  auto l = std::dynamic_pointer_cast<CLambdaExpr>(lib->ParamIn[0]->Exp.ptr());
  ASSERT_TRUE(l);
  auto comment = std::dynamic_pointer_cast<CCommentStatement>(l->Stmts->Statements.front().ptr());
  ASSERT_TRUE(comment);
  EXPECT_EQ(comment->Comment, "Added temporary variable because of alias to output parameter");
  // The output itself is a plain variable of the default layout: no copy.
  EXPECT_TRUE(std::dynamic_pointer_cast<CVariableRef>(lib->ParamOut[0]->Exp.ptr()));
}
