// zqv-prof: reads an LLVM module (bitcode or text) and writes the
// control-flow graph of every defined function, with profile counts, as JSON.
#include "tools/zqv-prof/LLVMCompat.h"
#include "tools/zqv-prof/ProfileJsonPass.h"

#include "llvm/IR/DiagnosticPrinter.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/Verifier.h"
#include "llvm/IRReader/IRReader.h"
#include "llvm/InitializePasses.h"
#include "llvm/PassRegistry.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/Signals.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <memory>
#include <string>

using namespace llvm;

namespace {

cl::opt<std::string> InputFilename(cl::Positional, cl::desc("<input bitcode>"), cl::init("-"));

cl::opt<std::string> OutputFilename("o", cl::desc("Override output filename"),
                                    cl::value_desc("filename"));

cl::opt<bool> Force("f", cl::desc("Enable binary output on terminals"));

cl::opt<bool> DontPrint("disable-output", cl::desc("Don't output the .ll file"), cl::Hidden);

cl::opt<bool> MaterializeMetadata(
    "materialize-metadata",
    cl::desc("Load module without materializing metadata, then materialize only the metadata"));

void reportDiagnostic(const DiagnosticInfo &info, void *context) {
  raw_ostream &os = errs();
  os << *static_cast<const char **>(context) << ": ";
  switch (info.getSeverity()) {
  case DS_Error:
    os << "error: ";
    break;
  case DS_Warning:
    os << "warning: ";
    break;
  case DS_Remark:
    os << "remark: ";
    break;
  case DS_Note:
    os << "note: ";
    break;
  }
  DiagnosticPrinterRawOStream printer(os);
  info.print(printer);
  os << '\n';
  if (info.getSeverity() == DS_Error)
    std::exit(1);
}

// A fatal error inside LLVM (the reader checks modules that carry debug
// information and gives up on a broken one) ends the run like any other bad
// input: a message naming the input, a partial output removed, status 1.
void reportFatalError(void *context, const char *reason, bool) {
  errs() << *static_cast<const char **>(context) << ": " << InputFilename << ": error: " << reason
         << '\n';
  sys::RunInterruptHandlers();
  std::exit(1);
}

// The default output name: the input without one ".bc", then without one
// ".ll", with ".json" appended.
std::string defaultOutputName(StringRef input) {
  if (input == "-")
    return "-";
  input.consume_back(".bc");
  input.consume_back(".ll");
  return (input + ".json").str();
}

} // namespace

int main(int argc, char **argv) {
  zqvprof::CToolInit init(argc, argv);
  LLVMContext context;
  PassRegistry &registry = *PassRegistry::getPassRegistry();
  initializeCore(registry);
  initializeAnalysis(registry);

  const char *programName = argv[0];
  zqvprof::setDiagnosticCallback(context, reportDiagnostic, &programName);
  zqvprof::setFatalErrorCallback(reportFatalError, &programName);

  cl::ParseCommandLineOptions(argc, argv, "llvm .bc -> .ll disassembler\n");

  SMDiagnostic err;
  std::unique_ptr<Module> module = parseIRFile(InputFilename, err, context);
  if (!module) {
    err.print(programName, errs());
    return 1;
  }
  // A module that breaks the IR's rules (a !prof entry that is no count, a
  // block without terminator) would make the analyses read garbage.
  std::string problems;
  raw_string_ostream problemsOS(problems);
  if (verifyModule(*module, &problemsOS)) {
    errs() << programName << ": " << InputFilename << ": error: input module is broken:\n"
           << problemsOS.str();
    return 1;
  }

  if (DontPrint)
    OutputFilename = "-";
  if (OutputFilename.empty())
    OutputFilename = defaultOutputName(InputFilename);

  std::error_code ec;
  std::unique_ptr<ToolOutputFile> out = zqvprof::openToolOutput(OutputFilename, ec);
  if (!out) {
    errs() << ec.message() << '\n';
    return 1;
  }

  legacy::PassManager passes;
  passes.add(createProfileJsonPass(out->os()));
  passes.run(*module);

  // A short write (a full disk) must not leave a cut document behind.
  out->os().flush();
  if (out->os().has_error()) {
    errs() << programName << ": " << OutputFilename << ": " << out->os().error().message() << '\n';
    out->os().clear_error();
    if (!sys::fs::is_regular_file(OutputFilename))
      out->keep(); // never remove a device or pipe named as output
    return 1;
  }
  out->keep();
  return 0;
}
