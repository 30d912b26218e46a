// Records the settled lattices of every expression in the report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "CodeGen/IR/MatrixAST_Format.h"
#include "CodeGen/Propagation/PassSCC.h"
#include "CodeGen/Report/Report.h"

namespace MatrixAST {
class CAllInterval;
class CMatrixData;
} // namespace MatrixAST

class CPassSCC::CVisitor_SCCReport : public MatrixAST::CNodeVisitor {
public:
  CVisitor_SCCReport(CPassSCC &pass, CExpInfoContainer *root, CCompileContext &ctx);
  void visit(MatrixAST::CNode *node, const char *member) override;
  // After the walk: the room reserved for the records and not filled, given
  // back before the report is written (the records stay to the end).
  void finish();

  // The report's state numbers of a constant value range: the number of
  // finite bounds (none for an empty range or a bound that is not a
  // number) and how the modulo is known.
  static int getRangeKind(const CValRange &range);
  static int getModuloKind(const CValRange &range);
  // The texts of CValRange::format, of format_dbl_exact and of a number
  // written to a stream (format_constant of a real), made without streams
  // or temporaries for the whole numbers most records hold.
  static void appendRange(std::string &out, const CValRange &range);
  static void appendExact(std::string &out, double d);
  static void appendShown(std::string &out, double d);
  // The text format_constant gives of a list of up to 25 numbers (no
  // characters); false, out untouched, for another list.
  static bool appendList(std::string &out, const MatrixAST::CMatrixData &md);
  // The record of one expression's settled lattices, its text in texts.
  static CReport::SSCCInfo makeInfo(CTextArena &texts, MatrixAST::CExpression &exp,
                                    const CExpInfo &info);
  // The quoted form of the record's value text (SSCCInfo::appendQuoted's,
  // as the page's script holds it); kept until the next call.
  const std::string &valueText(const CExpInfo &info);
  // The same of its debug notes; kept until the next call.
  const std::string &debugText(MatrixAST::CExpression &exp, const CExpInfo &info);
  // The record the walk files: makeInfo's, laid out from the quoted texts.
  CReport::SSCCInfo quotedInfo(CTextArena &texts, MatrixAST::CExpression &exp,
                               const CExpInfo &info);

  CPassSCC &Pass;
  CExpInfoContainer *Root;
  CCompileContext &Context;
  MatrixAST::CFunction *CurrentFunction = nullptr;

private:
  // Most expressions of a program share a few value ranges, whose exact
  // decimal text is dear: the last texts by the bounds' bits.
  struct SRangeText {
    uint64_t Bits[3] = {};
    bool Set = false;
    std::string Text;
  };
  SRangeText m_RangeText[1024];
  // So do their sizes and constant values: the texts of the last ones, by
  // what the text is made of.
  struct SSizeText {
    bool Set = false;
    MatrixAST::CSize::EType Type = MatrixAST::CSize::SizeType_Unknown;
    dim_t NDim = -1;
    CSizeConstVec Dim;
    CSizeIntervalVec Intervals;
    std::string Text;
  };
  SSizeText m_SizeText[64];
  struct SValueText {
    bool Set = false;
    bool Bracketed = false;
    uint64_t Bits = 0;
    std::string Text;
  };
  SValueText m_ValueText[64];
  // Most other constant values are short lists of numbers: by their bits.
  struct SMatrixText {
    bool Set = false;
    std::vector<uint64_t> Bits;
    std::string Text;
  };
  SMatrixText m_MatrixText[64];
  // And intervals of two numbers (the values of bounds): by their bits
  // and brackets.
  struct SIntervalText {
    bool Set = false;
    uint64_t Bits[2] = {};
    uint8_t Brackets = 0; // 1 the start, 2 the stop in brackets
    std::string Text;
  };
  SIntervalText m_IntervalText[64];
  std::vector<uint64_t> m_Bits;
  // And their classes: a variable reference's text is made of its class,
  // use and variable's shown name, which stay the same through the walk.
  struct SClassText {
    int UseDef = -1;
    bool Global = false;
    std::string Name;
    std::string Text;
  };
  SClassText m_ClassText[256];
  // The texts of the classes kindText knows, by class and what else the
  // text is made of.
  struct SKindText {
    const std::type_info *Type = nullptr;
    uint64_t Bits = 0;
    std::string Name;
    std::string Text;
  };
  SKindText m_KindText[256];
  struct SInfoText {
    bool Set = false;
    std::string Raw;
    std::string Text;
  };
  SInfoText m_InfoText[64];
  // The quoted line of the sources of a definition's uses, by the
  // definition (its node and id).
  struct SSourceText {
    const void *Def = nullptr;
    int32_t DefId = 0;
    std::string Text;
  };
  SSourceText m_SourceText[256];
  // The quoted line of a use's sources (without the opening quote), empty
  // for an expression that shows none; kept until the next call.
  std::string_view sourcesText(MatrixAST::CExpression &exp);
  std::string m_Sources;
  // The texts of a size and a value the caches do not keep.
  std::string m_SizeScratch;
  std::string m_ValueScratch;
  // The report's record of CurrentFunction, looked up once per function.
  MatrixAST::CFunction *m_InstOf = nullptr;
  std::shared_ptr<CReport::SInstFunc> m_Inst;
  // The instance whose records got room for the whole table.
  std::shared_ptr<CReport::SInstFunc> m_Reserved;
  // The debug notes of the record being made and the quoted forms of
  // them and of its data type, kept for their room; the data type's text
  // that m_DTQuoted quotes, and the type it was made of.
  std::string m_Debug;
  std::string m_DebugQuoted;
  std::string m_DTQuoted;
  std::string m_DTRaw;
  CDataType m_DTType;
  bool m_DTSet = false;
  // A text being made before it is quoted.
  std::string m_Raw;
  // The records found by the walk and not yet made, in the walk's order.
  struct SPending {
    MatrixAST::CExpression *Exp = nullptr;
    const CExpInfo *Info = nullptr;
    CReport::SInstFunc *Inst = nullptr;
    CReport *Report = nullptr;
  };
  static constexpr size_t PendingBatch = 16;
  SPending m_Pending[PendingBatch];
  size_t m_PendingCount = 0;

  void walk(MatrixAST::CNode *node);
  // Makes and files the record of one expression.
  void record(MatrixAST::CExpression &exp, const CExpInfo &info, CReport::SInstFunc &inst,
              CReport &report);
  // Files the pending records.
  void flush();

  // m_DTQuoted for the record of an expression.
  void dataTypeText(const CExpInfo &info);
  // out emptied, then the quoted form of text (SSCCInfo::appendQuoted's).
  static void quote(std::string &out, std::string_view text);
  // The quoted forms of the record's texts: the caches keep them quoted
  // in the script's form, so that a record is laid out from them without
  // a scan and the page writes it without one.
  const std::string &rangeText(const CValRange &range);
  const std::string &sizeText(const MatrixAST::CSize &size);
  const std::string &classText(const MatrixAST::CExpression &exp);
  // That of an expression of a class whose text is cached without making
  // it; null for another class.
  const std::string *kindText(const MatrixAST::CExpression &exp);
  // That of a list of real numbers; null for another list.
  const std::string *matrixText(const MatrixAST::CMatrixData &md);
  // That of an interval of two real numbers, each maybe a scalar matrix;
  // null for another interval.
  const std::string *intervalText(const MatrixAST::CAllInterval &interval);
};
