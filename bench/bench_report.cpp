// The report output of one compilation, in process: bench_e2e's 1,000-line
// program is compiled once; job "Report" times CReport::Output (pages with
// linked assets and the position map) against the c-output phase's writing
// of the same unit's files (header and implementation of every output
// file), in the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/COutput/PassCOutput.h"
#include "CodeGen/Report/Report.h"
#include "bench/BenchPrograms.h"
#include "bench/BenchRatio.h"

namespace fs = std::filesystem;

namespace {

// Holds the compiled unit with its settings and its scratch directory for the whole run; the one
// instance is allocated on the heap and stays alive until the process ends.
struct SCompiled {
  SOptions Options;
  std::unique_ptr<CCompileContext> Context;
  fs::path Dir;
};

// The first call compiles the program and later calls return the same object. Both benchmarks call
// it ahead of their timing loop, so the compilation stays out of the measured time.
SCompiled &compiled() {
  static SCompiled *s = [] {
    auto *c = new SCompiled;
    // The process id in the name keeps the files of two runs at the same time apart.
    c->Dir = fs::temp_directory_path() / ("zqv_bench_report_" + std::to_string(::getpid()));
    fs::create_directories(c->Dir);
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the compiler opens it.
    std::ofstream(c->Dir / "main.m") << Bench::compileProgram(1000);
    std::ofstream(c->Dir / "addsub.m") << Bench::AddSubFunction;
    c->Options.In = (c->Dir / "main.m").string();
    c->Options.OutDir = (c->Dir / "o").string();
    c->Options.ReportIncludeFiles = false;
    c->Context = std::make_unique<CCompileContext>(c->Options, fs::path(ZQV_STAGE_DIR));
    QTVError::Error.Init(*c->Context);
    c->Context->Init();
    // The report is fetched from the context after its Init, and errors raised during Run then
    // have a report to go to.
    QTVError::Error.setReport(c->Context->getReport());
    std::ostringstream sink;
    // Messages of the compilation are collected in sink rather than printed. The old buffer has to
    // go back before sink is destroyed, and it goes back before the status check so that the
    // failure text reaches the real error stream.
    auto *old = std::cerr.rdbuf(sink.rdbuf());
    const int status = c->Context->Run();
    std::cerr.rdbuf(old);
    if (status != 0) {
      std::cerr << "bench_report: the program did not compile:\n" << sink.str();
      std::exit(1);
    }
    return c;
  }();
  return *s;
}

// What the c-output phase writes for every output file.
void writeFiles(CCompileContext &ctx) {
  auto tu = ctx.getTranslationUnit();
  // Shared by all passes of one call and empty again at the next, so one iteration does not
  // inherit the library includes of the one before.
  std::set<CQTVPath> generated;
  for (auto &entry : ctx.getOutputFiles()) {
    const std::string &fileName = entry.second.first;
    const std::string header = ctx.ImplToHeader(fileName);
    // Built anew per output file; otherwise the header names pushed below would pile up from file
    // to file.
    CPassCOutput::SLocalOptions local;
    local.OutputFile = entry.first;
    local.usedLibIncludes = &generated;
    local.FileName = fs::path(header).filename().string();
    local.bImplementation = false;
    local.bHeader = true;
    CPassCOutput(ctx, local).outputFile(tu, CQTVPath(EQTVDirectory::out, header));
    local.bImplementation = true;
    local.bHeader = false;
    // Added after the header has been written, so the list is empty for the header pass and names
    // that header for the implementation pass.
    local.HeaderFiles.push_back(fs::path(header).filename().string());
    local.FileName = fs::path(fileName).filename().string();
    CPassCOutput(ctx, local).outputFile(tu, CQTVPath(EQTVDirectory::out, fileName));
  }
}

void Report_ours(benchmark::State &state) {
  SCompiled &c = compiled();
  for (auto _ : state)
    c.Context->getReport()->Output();
}

void Report_ref(benchmark::State &state) {
  SCompiled &c = compiled();
  for (auto _ : state)
    writeFiles(*c.Context);
}

BENCHMARK(Report_ours)->Name("Report/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Report_ref)->Name("Report/ref")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return Bench::RunRatioBenchmarks(argc, argv); }
