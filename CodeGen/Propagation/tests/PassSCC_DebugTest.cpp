// The breakpoint syntax, the report's range and modulo states and the text of
// a handle call's line.
#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>
#include <cmath>
#include <cstring>
#include <random>
#include <limits>
#include <vector>

#include "CodeGen/Basic/Misc.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixAST_Const.h"
#include "CodeGen/IR/PassMisc.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/Propagation/FormatSpecialLine_FuncCallHandle.h"
#include "CodeGen/Propagation/Visitor_SCCReport.h"
#include "CodeGen/Propagation/tests/SCCPassTest.h"

using namespace MatrixAST;
using Report = CPassSCC::CVisitor_SCCReport;
using ELatticeStatus = CPassSCC::ELatticeStatus;

namespace {
const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

CValRange range(double lo, double hi, double m) {
  CValRange r;
  r.Lower = lo;
  r.Upper = hi;
  r.Modulo = m;
  return r;
}
} // namespace

TEST(SCCReportStates, RangeAndModuloKinds) {
  struct Case {
    double Lo, Hi, Mod;
    int Range, Modulo;
  } cases[] = {
      {0, 10, 1, 2, 2}, {0, Inf, 1, 1, 2},  {-Inf, Inf, NaN, 0, 0}, {0, 10, 0.5, 2, 1},
      {0, 0, 0, 2, 2},  {0, 10, Inf, 2, 2}, {-Inf, 3, 2, 1, 2},     {NaN, NaN, NaN, 0, 0},
      {5, 1, 1, 0, 2},  {NaN, 4, 1, 0, 2},
  };
  for (const Case &c : cases) {
    const CValRange r = range(c.Lo, c.Hi, c.Mod);
    EXPECT_EQ(Report::getRangeKind(r), c.Range) << c.Lo << " " << c.Hi;
    EXPECT_EQ(Report::getModuloKind(r), c.Modulo) << c.Mod;
  }
}

// An empty range is shown like one without known bounds, not as an abort.
TEST(SCCReportStates, EmptyRangeFormatsAsNoBounds) {
  CReport::SSCCInfo info;
  info.ValRangeState = Report::getRangeKind(range(NaN, NaN, NaN));
  EXPECT_EQ(info.ValRangeState, 0);
  CReport::SSCCInfo none;
  EXPECT_EQ(info.formatConstValRange(), none.formatConstValRange());
}

// The record texts made in place read as the general formatting does,
// around the edges of the whole-number shortcut.
// The record's value of a list of numbers is made without format_constant
// but must read as its text; other lists are left to it.
TEST(SCCReportStates, NumberListTextsMatchTheConstantFormatting) {
  const CDataType dbl = CDataType().set(CDataType::DataType_Float, 64, false, false, -1);
  const CDataType ch = CDataType().set(CDataType::DataType_Char, 8, false, false, -1);
  auto list = [](std::vector<std::shared_ptr<CExpression>> e, const CDataType &dt) {
    return make_node<CMatrixData>(CPos(), e, dt);
  };
  auto dbls = [&](std::initializer_list<double> v) {
    std::vector<std::shared_ptr<CExpression>> e;
    for (double d : v)
      e.push_back(make_constdbl(CPos(), d));
    return list(e, dbl);
  };
  for (const auto &md : {dbls({1, 2, 3, 4}), dbls({0.5, -1e300, Inf, 1.0 / 3}), dbls({7})}) {
    std::string text;
    ASSERT_TRUE(Report::appendList(text, *md));
    EXPECT_EQ(text, format_constant(md.get()));
  }
  std::vector<double> many(26, 1.0);
  std::vector<std::shared_ptr<CExpression>> longList;
  for (double d : many)
    longList.push_back(make_constdbl(CPos(), d));
  const std::shared_ptr<CMatrixData> others[] = {
      list({make_node<CConstantChar>('w'), make_node<CConstantChar>('.')}, ch),
      list({make_constdbl(CPos(), 1), make_node<CConstantChar>('a')}, dbl),
      list(longList, dbl),
  };
  for (const auto &md : others) {
    std::string text = "kept";
    EXPECT_FALSE(Report::appendList(text, *md)) << format_constant(md.get());
    EXPECT_EQ(text, "kept");
  }
}

TEST(SCCReportStates, NumberTextsMatchTheGeneralFormatting) {
  const double values[] = {0,
                           -0.0,
                           1,
                           -1,
                           7,
                           999999,
                           -999999,
                           1e6,
                           -1e6,
                           1234567,
                           0.5,
                           -2.5,
                           1.0 / 3,
                           1e-7,
                           1e300,
                           -1e300,
                           Inf,
                           -Inf,
                           NaN,
                           4503599627370496.0,
                           123456.5,
                           0.1,
                           1e15,
                           999999.9,
                           100000.0,
                           1e5 + 0.25,
                           -0.001,
                           1.2e6,
                           -3.4e7,
                           -98765432,
                           1000001,
                           1e7 + 10,
                           9007199254740991.0,
                           9007199254740992.0,
                           123456789012345.0,
                           34.000000000000007,
                           0.1 + 0.2,
                           123456.7,
                           1234567.8,
                           1e-300,
                           5e-324,
                           1.7976931348623157e308,
                           2.5e-5,
                           0.30000001,
                           1e21,
                           1.5e16};
  // Both texts of one value as the stream-based writers give them.
  auto check = [](double v) {
    std::string shown;
    Report::appendShown(shown, v);
    EXPECT_EQ(shown, format_constant(make_constdbl(CPos(), v).get())) << v;
    if (std::isnan(v))
      return;
    std::string exact;
    Report::appendExact(exact, v);
    EXPECT_EQ(exact, format_dbl_exact(v)) << v;
  };
  for (double v : values)
    check(v);
  // Numbers of 16 and 17 digits on both sides of where the general form
  // changes to an exponent, and a power of ten's neighbours.
  for (int e : {-6, -5, -4, -3, 14, 15, 16, 17, 18, 300}) {
    for (double m : {1.234567890123457, 9.876543210987654, 1.2345678901234567, 9.999999999999999})
      check(m * std::pow(10.0, e));
    const double p = std::pow(10.0, e);
    check(std::nextafter(p, 0.0));
    check(std::nextafter(p, 2 * p));
  }
  // Sums and scales of the kinds the propagation makes, and any bits.
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t r = random();
    double v = double(int64_t(r % 20000001) - 10000000);
    if (i % 4 == 1)
      v = v / 10 + 0.1 * double(r >> 60);
    else if (i % 4 == 2)
      v *= std::pow(10.0, double(int(r >> 58) - 32));
    else if (i % 4 == 3)
      std::memcpy(&v, &r, sizeof v);
    check(v);
    if (::testing::Test::HasFailure())
      break;
  }
  const CValRange ranges[] = {range(0, 10, 1),     range(-Inf, Inf, NaN), range(NaN, NaN, NaN),
                              range(5, 1, 1),      range(-0.0, 0.5, 0),   range(1e6, 2e6, 0.25),
                              range(-3, Inf, Inf), range(0.1, 0.2, NaN)};
  for (const CValRange &r : ranges) {
    std::string text;
    Report::appendRange(text, r);
    EXPECT_EQ(text, r.format());
  }
}

struct RecordValue : SCCPassTest {
  // The value text of a record whose value is v, against format_constant's.
  static void expectShownAsWritten(Report &visitor, const std::shared_ptr<CExpression> &v) {
    SCC::CExpInfo info;
    info.LatticeVal.set(ELatticeStatus::Const, v);
    std::string want;
    CReport::SSCCInfo::appendQuoted(want, format_constant(v.get()));
    EXPECT_EQ(visitor.valueText(info), want);
  }
};

// A character scalar, bare or as a matrix of one, reads as format_constant
// writes it, and its number's text is not handed to the equal number, nor
// the other way round.
TEST_F(RecordValue, CharacterScalarsAreShownAsCharacters) {
  Report visitor(*Pass, nullptr, *Ctx);
  const std::shared_ptr<CExpression> values[] = {
      make_node<CConstantChar>('w'),
      make_constdbl(CPos(), 119),
      make_node<CMatrix>(make_node<CConstantChar>('w')),
      make_node<CMatrix>(make_constdbl(CPos(), 119)),
      make_node<CConstantChar>('w'),
      make_node<CMatrix>(make_node<CConstantChar>('w')),
  };
  for (const auto &v : values)
    expectShownAsWritten(visitor, v);
  std::string w;
  CReport::SSCCInfo::appendQuoted(w, "['w']");
  SCC::CExpInfo info;
  info.LatticeVal.set(ELatticeStatus::Const, values[2]);
  EXPECT_EQ(visitor.valueText(info), w);
}

// Intervals of numbers, bare or as matrices of one, read as format_constant
// writes them, the cached text of one not handed to another that differs
// in a bound's bits or brackets; one of a character takes the general way.
TEST_F(RecordValue, IntervalsReadAsFormatConstantWritesThem) {
  Report visitor(*Pass, nullptr, *Ctx);
  const double inf = std::numeric_limits<double>::infinity();
  auto num = [](double d) { return make_constdbl(CPos(), d); };
  auto boxed = [](double d) { return make_node<CMatrix>(make_constdbl(CPos(), d)); };
  auto interval = [](std::shared_ptr<CExpression> a, std::shared_ptr<CExpression> b) {
    auto i = make_node<CAllInterval>(CPos(), a, b);
    i->getVR().Computed = true; // as the propagation leaves a value
    return i;
  };
  const std::shared_ptr<CExpression> values[] = {
      interval(num(57), num(inf)),       interval(boxed(57), num(inf)),
      interval(num(57), boxed(inf)),     interval(boxed(57), boxed(inf)),
      interval(num(57), num(inf)),       interval(num(0.0), num(1.5)),
      interval(num(-0.0), num(1.5)),     interval(num(-inf), num(1e-7)),
      interval(num(1e6), num(123456.7)), interval(make_node<CConstantChar>('w'), num(120)),
      interval(num(119), num(120)),
  };
  for (int round = 0; round < 2; ++round)
    for (const auto &v : values)
      expectShownAsWritten(visitor, v);
}

// The debug notes are put together in their quoted form piece by piece:
// they must read as the plain notes of makeInfo quoted whole, for a use
// and a definition, with and without a protocol, and whatever bytes the
// file name of a source position holds.
TEST_F(RecordValue, QuotedDebugNotesEqualThePlainNotesQuoted) {
  Report visitor(*Pass, nullptr, *Ctx);
  auto v = make_node<CVariable>(CPos(), "v");
  auto at = [](const char *file, int line) {
    return CPos(std::make_shared<std::string>(file), SLineCol(line, 3), SLineCol(line, 4));
  };
  for (const char *file : {"a.m", "a<\"b\\\xE4\x01\n.m"})
    for (const char *protocol : {"", "Val12: [1] <- \"<x>\"\n\xC3\n"}) {
      auto def = make_node<CVariableRef>(at(file, 2), v, UseDef_Def);
      auto use = make_node<CVariableRef>(at("a.m", 5), v, UseDef_Use);
      use->setSSADef(def.get());
      SCC::CExpInfo info;
      info.LastCheck = 7;
      for (size_t t = 0; t < info.LastChange.size(); ++t)
        info.LastChange[t] = uint32_t(t * 1000003);
      if (*protocol)
        info.protocol() = protocol;
      for (CExpression *e :
           {static_cast<CExpression *>(use.get()), static_cast<CExpression *>(def.get())}) {
        CTextArena texts;
        const std::string record(Report::makeInfo(texts, *e, info).Record);
        const std::string key = "\"Debug\":\t";
        const size_t from = record.find(key);
        ASSERT_NE(from, std::string::npos);
        const std::string want =
            record.substr(from + key.size(), record.size() - 3 - from - key.size());
        EXPECT_EQ(visitor.debugText(*e, info), want) << file << " / " << protocol;
        // The record the walk files, its notes written in place or not.
        EXPECT_EQ(visitor.quotedInfo(texts, *e, info).Record, record) << file << " / " << protocol;
      }
      use->setSSADef(nullptr);
    }
}

struct Breakpoint : SCCPassTest {};

TEST_F(Breakpoint, LatticeNameAndNumberSetTheBreak) {
  EXPECT_EQ(Pass->BreakLatticeType, 7);
  Pass->SetBreakpoint("Size120");
  EXPECT_EQ(Pass->BreakLatticeType, int(CPassSCC::ELatticeType::Size));
  EXPECT_EQ(Pass->BreakStep, 120);
  Pass->SetBreakpoint("Val-3");
  EXPECT_EQ(Pass->BreakLatticeType, int(CPassSCC::ELatticeType::Val));
  EXPECT_EQ(Pass->BreakStep, -3);
}

TEST_F(Breakpoint, NameWithoutNumberThrowsAndUnknownNameSetsNothing) {
  EXPECT_THROW(Pass->SetBreakpoint("Val"), boost::bad_lexical_cast);
  EXPECT_THROW(Pass->SetBreakpoint("VR12x"), boost::bad_lexical_cast);
  EXPECT_EQ(Pass->BreakLatticeType, 7);
  Pass->SetBreakpoint("X12");
  EXPECT_EQ(Pass->BreakLatticeType, 7);
  EXPECT_EQ(Pass->BreakStep, 0);
}

TEST_F(Breakpoint, CheckCallsTheHookOnlyAtItsStep) {
  Pass->SetBreakpoint("DT0");
  const int32_t before = QTVError::BreakOnDebugCalls;
  Pass->CheckBreakpoint(CPassSCC::ELatticeType::Val);
  EXPECT_EQ(QTVError::BreakOnDebugCalls, before);
  Pass->CheckBreakpoint(CPassSCC::ELatticeType::DT);
  EXPECT_EQ(QTVError::BreakOnDebugCalls, before + 1);
}

TEST(FuncCallHandleLine, OutputsCallAndPositions) {
  // References do not own their variables.
  std::vector<std::shared_ptr<CVariable>> vars;
  auto var = [&](const char *name) {
    vars.push_back(make_node<CVariable>(CPos(), name));
    return vars.back();
  };
  auto a = make_node<CVariableRef>(CPos(), var("a"), UseDef_Def);
  auto b = make_node<CVariableRef>(CPos(), var("b"), UseDef_Def);
  auto x = make_node<CVariableRef>(CPos(), var("x"), UseDef_Use);
  auto y = make_node<CVariableRef>(CPos(), var("y"), UseDef_Use);
  auto call = make_node<CFuncCallUser>(CPos(), "f");
  call->addParamOut(a);
  call->addParamOut(b);
  call->addParamIn(x);
  call->addParamIn(y);

  CMatrixParserTokenBuilder builder(7, 2, "  ");
  FormatSpecialLine_FuncCallHandle(builder, call.get());
  EXPECT_EQ(builder.Text, "  [a, b] = f(x, y)");
  // The call spans the text after its outputs; each name spans itself.
  EXPECT_EQ(call->Pos.Begin, SLineCol(7, 2, 12));
  EXPECT_EQ(call->Pos.End, SLineCol(7, 2, 19));
  EXPECT_EQ(a->Pos.Begin, SLineCol(7, 2, 4));
  EXPECT_EQ(a->Pos.End, SLineCol(7, 2, 5));
  EXPECT_EQ(y->Pos.Begin, SLineCol(7, 2, 17));
  ASSERT_FALSE(builder.Tokens.empty());
  EXPECT_EQ(builder.Tokens.front().kind, TokenType_Operator);
  int functions = 0, variables = 0;
  for (auto &t : builder.Tokens) {
    functions += t.kind == TokenType_Function;
    variables += t.kind == TokenType_Variable;
  }
  EXPECT_EQ(functions, 1);
  EXPECT_EQ(variables, 4);
}

struct LatticeChange : SCCPassTest {};

// Level 1 writes the protocol only; level 3 the debug line too, the
// protocol's with the step number after the lattice name.
TEST_F(LatticeChange, LevelsPickTheWriters) {
  SCC::CExpInfo r;
  r.LatticeValRange.set(ELatticeStatus::Const, range(0, 10, 1));
  const std::string now = r.formatLattice(CPassSCC::ELatticeType::VR);
  Pass->getState().Step = 12;

  testing::internal::CaptureStderr();
  Pass->OnLatticeChange(0, r, CPassSCC::ELatticeType::VR, "top", false, false);
  EXPECT_EQ(r.protocol(), "");
  Pass->OnLatticeChange(1, r, CPassSCC::ELatticeType::VR, "top", true, false);
  EXPECT_EQ(r.protocol(), "VR12: top => " + now + " [higher]\n");
  r.protocol().clear();
  Pass->OnLatticeChange(3, r, CPassSCC::ELatticeType::VR, "top", true, true);
  Pass->DebugStream.flush();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.protocol(), "VR12: top => " + now + " [higher] [back]\n");
  EXPECT_NE(err.find("VR: top => " + now + " [higher] [back]\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("VR: top => " + now + " [higher]\n"), std::string::npos) << err;
}
