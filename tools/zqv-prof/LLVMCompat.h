// The LLVM API calls whose form changed since the exporter was first
// written, kept in one place so that a move to another LLVM release touches
// only this file.
#pragma once

#include "llvm/IR/DiagnosticInfo.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/IntrinsicInst.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/InitLLVM.h"
#include "llvm/Support/ToolOutputFile.h"

#include <cstdint>
#include <memory>
#include <system_error>

namespace zqvprof {

// Counts are unsigned 64-bit values; all bits set means unknown.
constexpr uint64_t kUnknownCount = ~uint64_t(0);

// Stack traces on error signals, the pretty stack trace of the program and
// the shutdown guard, in one object that lives for the whole of main.
using CToolInit = llvm::InitLLVM;

using DiagnosticCallback = void (*)(const llvm::DiagnosticInfo &, void *);

inline void setDiagnosticCallback(llvm::LLVMContext &context, DiagnosticCallback callback,
                                  void *callbackContext) {
  context.setDiagnosticHandlerCallBack(callback, callbackContext);
}

// Called for LLVM's fatal errors (a module that the reader's own check
// finds broken, for one); it must not return.
using FatalErrorCallback = void (*)(void *, const char *reason, bool);

inline void setFatalErrorCallback(FatalErrorCallback callback, void *callbackContext) {
  llvm::install_fatal_error_handler(callback, callbackContext);
}

// An output file that is removed again unless keep() is called; "-" is
// standard output. Bytes are written as they are (no text-mode translation).
inline std::unique_ptr<llvm::ToolOutputFile> openToolOutput(llvm::StringRef name,
                                                            std::error_code &ec) {
  auto out = std::make_unique<llvm::ToolOutputFile>(name, ec, llvm::sys::fs::OF_None);
  if (ec)
    return nullptr;
  return out;
}

// The function's profile entry count, or unknown.
inline uint64_t functionEntryCount(const llvm::Function &f) {
  auto count = f.getEntryCount();
  if (!count)
    return kUnknownCount;
  return count->getCount();
}

// Calls that only carry variable locations. dbg.addr and dbg.label are
// debug intrinsics too but stay in the listing.
inline bool isVariableLocationCall(const llvm::Instruction &inst) {
  return llvm::isa<llvm::DbgDeclareInst>(inst) || llvm::isa<llvm::DbgValueInst>(inst);
}

} // namespace zqvprof
