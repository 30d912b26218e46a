// zqv-mdlcodegen converting a chain of 5,000 Abs template blocks against a
// chain of 5,000 Sum blocks, both generated and converted in the same run:
// every template block reads and filters its own copy of the template, and
// that belongs within 2 times of the built-in block. The program exits
// non-zero above it.
#include <benchmark/benchmark.h>

#include "bench/BenchChild.h"
#include "bench/BenchRatio.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Builds two model archives that differ only in the type of their chained blocks, and times the
// converter on each as a child process. The XML text comes from diagram() and configSet(), SModel
// writes and zips it in a temporary folder, and convert() runs the converter there and hands the
// child's wall time to the benchmark library. CLimitReporter picks one time per side out of the
// reported runs, and main turns their ratio into the exit code. Both sides share the block count
// below, so the ratio compares block types and not model sizes.
const int kBlocks = 5000;

// Nothing is escaped here, so names and values must be free of quotes, ampersands and angle
// brackets.
std::string p(const char *name, const std::string &value) {
  return std::string("<P Name=\"") + name + "\">" + value + "</P>";
}

// The type appears only in the chained blocks. The defaults for Abs and Sum are written in both
// documents, so the two inputs carry the same fixed part.
std::string diagram(const char *type) {
  std::string s =
      "<ModelInformation Version=\"1.0\"><Model>" + p("DataTypeOverride", "UseLocalSettings") +
      p("DataTypeOverrideAppliesTo", "AllNumericTypes") + p("DisableAllScopes", "off") +
      p("FPTRunName", "Run 1") + p("MaxMDLFileLineLength", "120") +
      p("MinMaxOverflowArchiveMode", "Overwrite") + p("MinMaxOverflowLogging", "UseLocalSettings") +
      p("OverrideScopeRefreshTime", "on") + p("SavedCharacterEncoding", "windows-1252") +
      p("ScopeRefreshTime", "0.035000");
  s += "<SimulationSettings/><ConcurrentExecutionSettings/><ExternalMode/>"
       "<ModelReferenceSettings/><ConfigManagerSettings/><EditorSettings/><AnnotationDefaults/>"
       "<MaskDefaults/><MaskParameterDefaults/>"
       "<Object PropName=\"HDLParams\" ClassName=\"slprops.hdlmdlprops\"/>"
       "<Object PropName=\"BdWindowsInfo\" ClassName=\"Simulink.BDWindowsInfo\"/>"
       "<SystemDefaults>" +
       p("Location", "[0, 0, 1, 1]") + p("Open", "on") + p("ZoomFactor", "100");
  for (const char *n : {"TiledPaperMargins", "TiledPageScale", "ModelBrowserVisibility",
                        "ModelBrowserWidth", "PaperOrientation", "PaperPositionMode", "PaperType",
                        "PaperUnits", "ScreenColor", "ShowPageBoundaries"})
    s += p(n, "x");
  s += "</SystemDefaults><BlockDefaults>" + p("Position", "[0, 0, 1, 1]") + p("ZOrder", "1");
  for (const char *n :
       {"BackgroundColor", "BlockMirror", "BlockRotation", "DropShadow", "FontAngle", "FontName",
        "FontSize", "FontWeight", "NamePlacement", "ShowName"})
    s += p(n, "x");
  s += "</BlockDefaults><LineDefaults>" + p("ZOrder", "1");
  for (const char *n : {"FontAngle", "FontName", "FontSize", "FontWeight"})
    s += p(n, "x");
  // Sum gets a single input because each chained block receives exactly one line, at in:1.
  s += "</LineDefaults><BlockParameterDefaults><Block BlockType=\"Constant\">" + p("Value", "-1") +
       p("VectorParams1D", "off") + p("SamplingMode", "Sample based") + p("FramePeriod", "inf") +
       p("PreserveConstantTs", "off") +
       "</Block><Block BlockType=\"Terminator\"/><Block BlockType=\"Abs\"/>"
       "<Block BlockType=\"Sum\">" +
       p("Inputs", "1") + p("CollapseMode", "All dimensions") + p("CollapseDim", "1") +
       p("InputSameDT", "off") + p("AccumDataTypeStr", "Inherit: Inherit via internal rule") +
       p("RndMeth", "Floor") + p("SaturateOnIntegerOverflow", "off") +
       "</Block></BlockParameterDefaults>\n<System>\n";
  s += " <Block BlockType=\"Constant\" Name=\"C\" SID=\"1\"/>\n";
  // SIDs run on from the Constant's 1, so block i has SID i + 2 and is fed by SID i + 1. For i = 0
  // the line goes from 1#out:1 to 2#in:1; the last block, i = 4999, has SID 5001.
  for (int i = 0; i < kBlocks; ++i) {
    const std::string sid = std::to_string(i + 2);
    s += std::string(" <Block BlockType=\"") + type + "\" Name=\"B" + sid + "\" SID=\"" + sid +
         "\"/>\n";
    s += " <Line>" + p("Src", std::to_string(i + 1) + "#out:1") + p("Dst", sid + "#in:1") +
         "</Line>\n";
  }
  // The Terminator takes the next free SID, 5002, and closes the chain with a line from 5001.
  const std::string t = std::to_string(kBlocks + 2);
  s += " <Block BlockType=\"Terminator\" Name=\"T\" SID=\"" + t + "\"/>\n";
  s += " <Line>" + p("Src", std::to_string(kBlocks + 1) + "#out:1") + p("Dst", t + "#in:1") +
       "</Line>\n";
  return s + "</System></Model></ModelInformation>\n";
}

std::string configSet() {
  std::string s = "<ConfigSet><Object ClassName=\"Simulink.ConfigSet\">"
                  "<Array PropName=\"Components\" Type=\"Handle\" Dimension=\"1*1\">"
                  "<Object ClassName=\"Simulink.SolverCC\">" +
                  p("Solver", "FixedStepDiscrete") + p("StartTime", "0") + p("StopTime", "1") +
                  p("FixedStep", "0.1");
  for (const char *n : {"AbsTol",
                        "AlgebraicLoopSolver",
                        "AutoInsertRateTranBlk",
                        "ConcurrentTasks",
                        "ConsecutiveZCsStepRelTol",
                        "EnableConcurrentExecution",
                        "ExtrapolationOrder",
                        "InitialStep",
                        "InsertRTBMode",
                        "IsAutoAppliedInSIP",
                        "MaxConsecutiveMinStep",
                        "MaxConsecutiveZCs",
                        "MaxNumMinSteps",
                        "MaxOrder",
                        "MaxStep",
                        "MinStep",
                        "NumberNewtonIterations",
                        "PositivePriorityOrder",
                        "RelTol",
                        "SampleTimeConstraint",
                        "ShapePreserveControl",
                        "SolverInfoToggleStatus",
                        "SolverJacobianMethodControl",
                        "SolverMode",
                        "SolverName",
                        "SolverResetMethod",
                        "ZcThreshold",
                        "ZeroCrossAlgorithm",
                        "ZeroCrossControl"})
    s += p(n, "x");
  return s + "</Object></Array></Object></ConfigSet>";
}

// A folder holding the archive of a chain of one block type; the converter
// runs there, so its dump files stay inside.
struct SModel {
  std::string folder;
  explicit SModel(const char *type) {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zqv-bench-tpl-XXXXXX";
    if (!mkdtemp(tmpl))
      abort();
    folder = tmpl;
    std::filesystem::create_directories(folder + "/simulink");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete on disk before zip reads them.
    std::ofstream(folder + "/simulink/blockdiagram.xml") << diagram(type);
    std::ofstream(folder + "/simulink/configSetInfo.xml")
        << "<ConfigSetInfo><ConfigSet PartName=\"/simulink/configSet0.xml\" Active=\"true\"/>"
           "</ConfigSetInfo>";
    // The path has to match the PartName written above, whose leading slash stands for the root of
    // the archive.
    std::ofstream(folder + "/simulink/configSet0.xml") << configSet();
    // The cd makes the entry names start at simulink/ and affects only the shell that runs zip; -D
    // leaves out directory entries.
    const std::string cmd = "cd '" + folder + "' && zip -qr -D m.slx simulink";
    if (std::system(cmd.c_str()) != 0)
      abort();
  }
  // The folder belongs to this object. A copy would delete it a second time, or too early, so use
  // references.
  ~SModel() { std::filesystem::remove_all(folder); }
};

void convert(benchmark::State &state, const char *type) {
  // The library may call this function several times while it settles the iteration count. Being
  // static, both archives are built once, on the first call and outside the timed loop, and are
  // removed at normal program exit.
  static SModel abs("Abs"), sum("Sum");
  const SModel &m = std::string(type) == "Abs" ? abs : sum;
  // The converter gets relative file names, so the working directory must be set before the first
  // child starts. It is set on every call because the other side may have run last.
  if (chdir(m.folder.c_str()) != 0)
    abort();
  for (auto _ : state) {
    double wall = 0, cpu = 0;
    Bench::RunChild({ZQV_MDLCODEGEN, "m.slx", "m.m"}, wall, cpu);
    // Only the child's wall time is reported; its CPU time is dropped.
    state.SetIterationTime(wall);
  }
}

void BM_Templates(benchmark::State &state) { convert(state, "Abs"); }
void BM_SumBlocks(benchmark::State &state) { convert(state, "Sum"); }

// With manual time, the three-second minimum counts the reported child times. The "/ours" in the
// name is what CLimitReporter searches for.
BENCHMARK(BM_Templates)
    ->Name("convert/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3.0);
BENCHMARK(BM_SumBlocks)
    ->Name("convert/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3.0);

class CLimitReporter : public Bench::CRatioReporter {
public:
  // Aggregates and failed runs are skipped. The name is searched and not compared whole, since the
  // library appends suffixes such as the minimum time; a name without "/ours" counts as ref. If a
  // side is reported repeatedly, its last run wins.
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred)
        continue;
      (r.benchmark_name().find("/ours") != std::string::npos ? ours : ref) =
          r.GetAdjustedRealTime();
    }
    CRatioReporter::ReportRuns(runs);
  }
  // Zero means that no usable run was seen for that side.
  double ours = 0, ref = 0;
};

} // namespace

int main(int argc, char **argv) {
  CLimitReporter reporter;
  Bench::RunBenchmarks(argc, argv, reporter);
  // A side that was filtered out or failed leaves its zero, which counts as failure and also keeps
  // the division below from using a zero divisor.
  if (!(reporter.ours > 0 && reporter.ref > 0))
    return 1;
  // Both times are in milliseconds, so the units cancel. 300 over 150 gives 2.0 and passes, while
  // 303 over 150 gives 2.02 and exits with 1.
  const double ratio = reporter.ours / reporter.ref;
  std::printf("template blocks / Sum blocks time ratio: %.3f (%s)\n", ratio,
              ratio <= 2.0 ? "within 2" : "ABOVE 2");
  return ratio <= 2.0 ? 0 : 1;
}
