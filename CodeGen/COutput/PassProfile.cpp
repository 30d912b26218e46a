#include "CodeGen/COutput/PassProfile.h"

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/COutput/PerfInfoContainer.h"
#include "CodeGen/COutput/Visitor_CacheProfile.h"
#include "CodeGen/COutput/Visitor_PerfInfoPragmas.h"
#include "CodeGen/COutput/Visitor_Profile.h"

using namespace MatrixAST;

void CPassProfile::start(std::shared_ptr<CTranslationUnit> tu) {
  const SOptions &o = m_Context.getOptions();
  CPerfInfoContainer average, worst;
  average.FillStaticInfo_Average(tu);
  worst.FillStaticInfo_WorstCase(tu);
  {
    CVisitor_Profile counters(m_Context, average);
    // The visitors take a reference to a CNode pointer, which they may replace, so each gets a
    // local copy of that type.
    std::shared_ptr<CNode> root = tu;
    counters.visit(root, "");
  }
  average.CalcInfo(tu);
  worst.CalcInfo(tu);
  if (!o.ProfileAnnotate.get().empty() || o.PerfInfo.get()) {
    CVisitor_PerfInfoPragmas pragmas(average, "ZQV_PERFINFO");
    std::shared_ptr<CNode> root = tu;
    pragmas.visit(root, "");
  }
  const int wc = o.WCPerfInfo.get();
  if (wc > 1)
    worst.CheckComplete(tu, ErrorInfo_MissingWorstCase);
  if (wc != 0) {
    CVisitor_PerfInfoPragmas pragmas(worst, "ZQV_PERFINFO_WORSTCASE");
    std::shared_ptr<CNode> root = tu;
    pragmas.visit(root, "");
  }
  if (o.ProfileCache.get()) {
    CVisitor_CacheProfile cache(m_Context);
    std::shared_ptr<CNode> root = tu;
    cache.visit(root, "");
  }
}
