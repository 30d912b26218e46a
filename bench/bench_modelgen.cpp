// zqv-mdlcodegen's reader on a generated archive of 20,000 blocks and 10,000
// lines (Constant -> Terminator pairs) into the model tree, against
// Boost.PropertyTree reading the same block-diagram text, in the same run;
// the ratio belongs within 5. Then a chain of 10,000 Sum blocks: the passes
// and the MATLAB writer against reading that archive into the tree; the
// ratio belongs within 3.
#include <benchmark/benchmark.h>

#include "ModelGen/Blocks/BlockFactory.h"
#include "ModelGen/Reader/MdlTreeConfigSet.h"
#include "ModelGen/Passes/PassConnect.h"
#include "ModelGen/Passes/PassGotoFrom.h"
#include "ModelGen/Passes/PassOutput.h"
#include "ModelGen/Passes/PassOutputName.h"
#include "ModelGen/Passes/PassSchedule.h"
#include "ModelGen/Reader/MdlError.h"
#include "ModelGen/Reader/MdlOptions.h"
#include "ModelGen/Reader/MdlTreeVisitor.h"
#include "ModelGen/Reader/MdlTreeModel.h"
#include "ModelGen/Reader/MdlTreeSystem.h"
#include "qblib2/Misc/ZipFile.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Builds two synthetic model archives on disk, one of independent block pairs and one a single
// long chain, and times work on each. The pair archive is read into the model tree and its XML
// text also goes through a general XML parser; the chain archive is read alone, then read untimed
// and put through the passes and the writer. Archives are made once, on first use, and shared by
// the benchmarks that need them. The reporter collects the four times, and main checks the block
// count before it judges the two ratios.
const int kPairs = 10000;
const int kChain = 10000;

// The value goes in without XML escaping, so callers must not pass markup characters such as < or
// &.
std::string p(const char *name, const std::string &value) {
  return std::string("<P Name=\"") + name + "\">" + value + "</P>";
}

// Both shapes share the head with its defaults and differ only in the system part, chosen by the
// flag. Each block needs its own SID, since lines name their ends by it, as in 7#out:1 to 8#in:1.
std::string diagram(bool chain) {
  std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModelInformation Version=\"1.0\">"
                  "<Model>";
  for (const auto &e : MdlTree::ModelExpectedParams)
    s += p(e[0], e[1]);
  s += "<SimulationSettings/><ConcurrentExecutionSettings/><ExternalMode/>"
       "<ModelReferenceSettings/><ConfigManagerSettings/><EditorSettings/><AnnotationDefaults/>"
       "<MaskDefaults/><MaskParameterDefaults/>"
       "<Object PropName=\"HDLParams\" ClassName=\"slprops.hdlmdlprops\"/>"
       "<Object PropName=\"BdWindowsInfo\" ClassName=\"Simulink.BDWindowsInfo\"/>"
       "<SystemDefaults>" +
       p("Location", "[0, 0, 1, 1]") + p("Open", "on") + p("ZoomFactor", "100");
  // The value x is filler: these entries are there for their names.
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
  s += "</LineDefaults><BlockParameterDefaults><Block BlockType=\"Constant\">" + p("Value", "1") +
       p("VectorParams1D", "off") + p("SamplingMode", "Sample based") + p("FramePeriod", "inf") +
       p("PreserveConstantTs", "off") +
       "</Block><Block BlockType=\"Terminator\"/><Block BlockType=\"Sum\">" + p("Inputs", "1") +
       p("CollapseMode", "All dimensions") + p("CollapseDim", "1") + p("InputSameDT", "off") +
       p("AccumDataTypeStr", "x") + p("RndMeth", "Floor") + p("SaturateOnIntegerOverflow", "off") +
       "</Block></BlockParameterDefaults>\n<System>\n";
  if (chain) {
    s += " <Block BlockType=\"Constant\" Name=\"C\" SID=\"1\"/>\n";
    // The Constant has SID 1, so Sum number i gets SID i + 2 and is fed by SID i + 1: for i = 0
    // the line runs from 1#out:1 to 2#in:1. The Sums carry no parameters of their own; the
    // defaults above give Inputs as 1.
    for (int i = 0; i < kChain; ++i) {
      const std::string sid = std::to_string(i + 2);
      s += " <Block BlockType=\"Sum\" Name=\"S" + sid + "\" SID=\"" + sid + "\"/>\n";
      s += " <Line>" + p("Src", std::to_string(i + 1) + "#out:1") + p("Dst", sid + "#in:1") +
           "</Line>\n";
    }
    // With 10,000 Sums the last one has SID 10001 and the Terminator 10002.
    const std::string t = std::to_string(kChain + 2);
    s += " <Block BlockType=\"Terminator\" Name=\"T\" SID=\"" + t + "\"/>\n";
    s += " <Line>" + p("Src", std::to_string(kChain + 1) + "#out:1") + p("Dst", t + "#in:1") +
         "</Line>\n";
    return s + "</System></Model></ModelInformation>\n";
  }
  for (int i = 0; i < kPairs; ++i) {
    // Constants take the odd SIDs and Terminators the even ones: i = 3 gives blocks 7 and 8,
    // joined by one line.
    const std::string c = std::to_string(2 * i + 1), t = std::to_string(2 * i + 2);
    s += " <Block BlockType=\"Constant\" Name=\"C" + c + "\" SID=\"" + c + "\">" +
         p("Position", "[10, 10, 40, 40]") + p("Value", c) + "</Block>\n";
    s += " <Block BlockType=\"Terminator\" Name=\"T" + t + "\" SID=\"" + t + "\">" +
         p("Position", "[90, 10, 110, 30]") + "</Block>\n";
    s += " <Line>" + p("Src", c + "#out:1") + p("Dst", t + "#in:1") + "</Line>\n";
  }
  s += "</System></Model></ModelInformation>\n";
  return s;
}

// The part name must match the place where SArchive puts the configuration file inside the zip.
const char *const ConfigSetInfo =
    "<ConfigSetInfo><ConfigSet PartName=\"/simulink/configSet0.xml\" Active=\"true\"/>"
    "</ConfigSetInfo>";

std::string configSet() {
  std::string s = "<ConfigSet><Object ClassName=\"Simulink.ConfigSet\">"
                  "<Array PropName=\"Components\" Type=\"Handle\" Dimension=\"1*1\">"
                  "<Object ClassName=\"Simulink.SolverCC\">" +
                  p("Solver", "FixedStepDiscrete") + p("StartTime", "0") + p("StopTime", "1") +
                  p("FixedStep", "0.1");
  for (const char *n : MdlTree::SolverIgnoredParams)
    s += p(n, "x");
  return s + "</Object></Array></Object></ConfigSet>";
}

// Owns a temporary folder with the XML parts and the zip made from them; the destructor deletes it
// all, so a copy would remove the files of its source. The text is kept so that the property tree
// parses exactly what was packed.
struct SArchive {
  std::string folder;
  std::string path;
  std::string text;
  explicit SArchive(bool chain) {
    char tmpl[] = "/tmp/zqv-bench-mdl-XXXXXX";
    if (!mkdtemp(tmpl))
      abort();
    folder = tmpl;
    text = diagram(chain);
    std::filesystem::create_directories(folder + "/simulink");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before zip runs.
    std::ofstream(folder + "/simulink/blockdiagram.xml") << text;
    std::ofstream(folder + "/simulink/configSetInfo.xml") << ConfigSetInfo;
    std::ofstream(folder + "/simulink/configSet0.xml") << configSet();
    path = folder + "/m.slx";
    // Running zip from inside the folder makes the entry names start with simulink/, and -D leaves
    // out entries for directories.
    const std::string cmd = "cd " + folder + " && zip -qr -D m.slx simulink";
    if (std::system(cmd.c_str()) != 0)
      abort();
  }
  ~SArchive() { std::filesystem::remove_all(folder); }
};

SArchive &archive() {
  // Built on the first call, which the benchmarks make before their loops, so packing is not
  // timed. The folder goes when statics are destroyed at exit.
  static SArchive a(false);
  return a;
}

SArchive &chainArchive() {
  static SArchive a(true);
  return a;
}

// Opens the zip anew and parses it into a fresh tree on every call, so a timed call includes the
// archive access. Returns null when the archive cannot be opened.
std::shared_ptr<MdlTree::CSLXFile> readArchive(const SArchive &a) {
  auto zip = std::make_shared<CZipFile>("unzip");
  if (!zip->open(a.path))
    return nullptr;
  auto root = MdlTree::make_node<MdlTree::CSLXFile>(nullptr, zip);
  root->modelFile = a.path;
  root->modelName = "m";
  // The factory is installed before Parse, which is where the blocks are read.
  MdlTree::installBlockFactory();
  root->Parse(nullptr);
  return root;
}

size_t g_Written = 0;

// Discards what it is given, counting the bytes.
class CCountBuf : public std::streambuf {
protected:
  int overflow(int c) override {
    ++g_Written;
    return c;
  }
  std::streamsize xsputn(const char *, std::streamsize n) override {
    g_Written += size_t(n);
    return n;
  }
};

void BM_ChainRead(benchmark::State &state) {
  SArchive &a = chainArchive();
  for (auto _ : state) {
    // The tree goes out of scope inside the iteration, so its release is part of the read time.
    auto root = readArchive(a);
    benchmark::DoNotOptimize(root);
  }
}

void BM_ChainPassesAndWriter(benchmark::State &state) {
  SArchive &a = chainArchive();
  SMdlOptions options;
  options.writeDependsContinuous = true;
  for (auto _ : state) {
    // Every iteration gets a new tree, so the passes do not run on one they have already worked
    // on; reading it is kept out of the time because BM_ChainRead measures that.
    state.PauseTiming();
    auto root = readArchive(a);
    state.ResumeTiming();
    // Calls PostParse on the nodes the visitor reaches, before the passes start; this step is
    // timed with them.
    MdlTree::CVisitor_Callback<MdlTree::CNode> post([](MdlTree::CNode *n) {
      n->PostParse();
      return true;
    });
    post.visit(root.get(), "");
    CPassConnect().start(root);
    CPassGotoFrom().start(root);
    CPassSchedule(options).start(root);
    CPassOutputName().start(root);
    // Reset each round, so the count printed by main is the size of one program and not the sum
    // over iterations.
    g_Written = 0;
    CCountBuf buf;
    std::ostream sink(&buf);
    {
      // The inner scope ends the writer while the clock still runs and before the stream and its
      // buffer go away.
      CPassOutput writer(sink, options);
      writer.start(root);
    }
    state.PauseTiming();
    // Releasing the tree is left out of this time.
    root.reset();
    state.ResumeTiming();
  }
}

size_t g_Blocks = 0;

void BM_ModelTree(benchmark::State &state) {
  SArchive &a = archive();
  for (auto _ : state) {
    auto root = readArchive(a);
    if (!root) {
      state.SkipWithError("cannot open the archive");
      break;
    }
    // Recorded for main, which expects 2 * 10,000 = 20,000 blocks; this guards against timing a
    // reader that dropped some.
    g_Blocks = root->modelInformation->model->system->blocks.size();
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.text.size()));
}

void BM_PropertyTree(benchmark::State &state) {
  SArchive &a = archive();
  for (auto _ : state) {
    // Copying the text into the stream is inside the timed loop.
    std::istringstream in(a.text);
    boost::property_tree::ptree tree;
    boost::property_tree::read_xml(in, tree, 0);
    benchmark::DoNotOptimize(tree);
  }
  // Both readers count the bytes of the XML text, not of the zip, so their throughput figures
  // share one base.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.text.size()));
}

BENCHMARK(BM_ModelTree)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PropertyTree)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ChainRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ChainPassesAndWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      // Aggregate rows such as mean or median are skipped, so they cannot replace a measured time.
      if (r.run_type != Run::RT_Iteration)
        continue;
      // The value is in the benchmark's own unit; the ratios hold because all four are registered
      // in milliseconds.
      const double t = r.GetAdjustedRealTime();
      if (r.benchmark_name().find("BM_ModelTree") == 0)
        ours = t;
      else if (r.benchmark_name().find("BM_PropertyTree") == 0)
        floor = t;
      else if (r.benchmark_name().find("BM_ChainRead") == 0)
        chainRead = t;
      else if (r.benchmark_name().find("BM_ChainPassesAndWriter") == 0)
        chainRest = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double ours = 0, floor = 0, chainRead = 0, chainRest = 0;
};

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The count stays 0 when BM_ModelTree did not run, so a filter that leaves it out ends here with
  // exit code 1.
  if (g_Blocks != size_t(2 * kPairs)) {
    printf("model tree holds %zu blocks, expected %d\n", g_Blocks, 2 * kPairs);
    return 1;
  }
  int status = 0;
  if (reporter.ours > 0 && reporter.floor > 0) {
    const double ratio = reporter.ours / reporter.floor;
    printf("model tree / property tree time ratio: %.3f (%s)\n", ratio,
           ratio <= 5.0 ? "within 5" : "ABOVE 5");
    status |= ratio <= 5.0 ? 0 : 1;
  }
  // The passes and writer are judged against the read: 450 ms over 200 ms gives 2.25, which is
  // within the limit, and exactly 3.0 still passes.
  if (reporter.chainRead > 0 && reporter.chainRest > 0) {
    const double ratio = reporter.chainRest / reporter.chainRead;
    printf("passes and writer / read time ratio: %.3f (%s), %zu bytes per program\n", ratio,
           ratio <= 3.0 ? "within 3" : "ABOVE 3", g_Written);
    // Or-ing keeps a failure from the first ratio, so both are printed and either one can make the
    // exit code 1.
    status |= ratio <= 3.0 ? 0 : 1;
  }
  return status;
}
