/*
 * Gathers figures about a finished translation unit: memory per function and along the call
 * chains, operations by data type, and the report's own function statistics. The pass first
 * updates the report, if there is one, then fills a single variant document and prints the memory
 * totals on standard error. The document is encoded and written only when the options name a
 * statistics file. The operator table is a separate static helper that this pass does not call.
 */
#include "CodeGen/Report/PassStats.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/Basic/Error.h"
#include "CodeGen/Basic/ErrorInfo.h"
#include "CodeGen/Basic/Options.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixASTVar.h"
#include "CodeGen/IR/MatrixASTVisitor.h"
#include "CodeGen/IR/MatrixAST_FuncCall.h"
#include "CodeGen/IR/MatrixAST_Function.h"
#include "CodeGen/IR/OpInterface.h"
#include "CodeGen/Report/Report.h"
#include "Shared/GCDDouble.h"
#include "qblib2/Misc/DumpJSON.h"
#include "qblib2/Misc/File.h"
#include "qblib2/Types/QBAnyVar.h"

using namespace MatrixAST;

namespace {

// A function without a body or variable list counts as 0 bytes.
int64_t ownMemory(const CFunction &f, bool heap, bool isStatic) {
  if (!f.Body || !f.Body->Variables)
    return 0;
  return f.Body->Variables->getMemConsumption(heap, isStatic);
}

// Totals per instance, shared by the calls of one computation.
class CMemoryWalk {
public:
  explicit CMemoryWalk(bool heap) : Heap(heap) {}

  int64_t total(const std::shared_ptr<CFunction> &f) {
    // A finished function is answered from the table, so one reached through several callers is
    // walked once.
    if (auto it = Done.find(f.get()); it != Done.end())
      return it->second;
    // The insertion fails when f is already being computed further up, which is what ends a
    // recursion.
    if (!OnPath.insert(f.get()).second)
      return 0;
    int64_t maximum = 0;
    CVisitor_Callback<CFuncCallUser>(
        f.get(),
        [&](CFuncCallUser *call) {
          // Callees do not run at the same time, so the largest counts and not the sum: own memory
          // of 100 with callees of 40 and 70 gives 170.
          if (auto callee = call->getFunction())
            maximum = std::max(maximum, total(callee));
          return true;
        },
        Recursion_All);
    OnPath.erase(f.get());
    // Static memory is left out here; start adds it to the global figure.
    const int64_t result = ownMemory(*f, Heap, false) + maximum;
    Done[f.get()] = result;
    return result;
  }

private:
  bool Heap;
  std::set<CFunction *> OnPath;
  std::unordered_map<CFunction *, int64_t> Done;
};

TPLCSTR<char> key(const std::string &s) { return TPLCSTR<char>(s.c_str()); }

} // namespace

int64_t CalcFuncMemoryRecursive(std::shared_ptr<CFunction> f, bool heap) {
  if (!f)
    return 0;
  return CMemoryWalk(heap).total(f);
}

std::string CPassStats::encodeStatsFile(const CQBAnyVar &doc) {
  const TQBString<wchar_t> text = DumpJSON(doc, false);
  std::string bytes = "\xFF\xFE";
  // The two zero bytes that complete the mark are appended separately, since a string built from a
  // literal ends at its first zero.
  bytes.append(2, '\0');
  // Writes the lowest byte first: 'A' becomes 41 00 00 00.
  auto put = [&](uint32_t c) {
    for (int i = 0; i < 4; ++i)
      bytes += char((c >> (8 * i)) & 0xFF);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    // A line feed gets a carriage return unless one precedes it, so existing CR LF pairs are not
    // doubled.
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r'))
      put('\r');
    put(uint32_t(text[i]));
  }
  return bytes;
}

void CPassStats::showOperatorStats(std::shared_ptr<CNode> node, std::ostream &out) {
  std::map<std::string, uint64_t> counts;
  CVisitor_List<COperator> ops(node.get(), Recursion_All);
  for (auto &op : ops.List) {
    if (!op->Op)
      continue;
    std::string type = typeid(*op->Op).name();
    if (!type.empty() && type[0] == '*')
      type.erase(0, 1);
    ++counts[simplifyClassName(type)];
  }
  // The map is ordered by name, so its entries are copied for sorting by count; classes with equal
  // counts may come in any order.
  std::vector<std::pair<std::string, uint64_t>> list(counts.begin(), counts.end());
  std::sort(list.begin(), list.end(),
            [](const auto &a, const auto &b) { return a.second > b.second; });
  out << std::endl << "Operator stats:" << std::endl;
  for (auto &[name, count] : list)
    out << "\t" << name << ": " << count << std::endl;
  out << std::endl;
}

void CPassStats::start(std::shared_ptr<CTranslationUnit> tu) {
  if (!tu)
    return;
  auto report = m_Context.getReport();
  if (report) {
    // The functions that exlining made have no record of their own.
    if (tu->InstFunc)
      for (auto &f : tu->InstFunc->Function)
        if (f && !f->Exlined)
          report->UpdateInstFunc(f);
    CVisitor_List<CVariable> vars(tu.get(), Recursion_All);
    for (auto &v : vars.List)
      report->AddCVariable(v.get());
  }

  CQBAnyVar doc;
  doc.setHash();
  CQBAnyVar &memory = doc("Memory");
  CQBAnyVar &byFunc = memory("ByFunc");
  // Makes ByFunc an empty object even if the unit has no functions.
  byFunc.setHash();
  int64_t global = tu->GlobalVars ? tu->GlobalVars->getMemConsumption(false, false) : 0;
  std::shared_ptr<CFunction> main;
  if (tu->InstFunc) {
    main = tu->InstFunc->getDefault();
    for (auto &f : tu->InstFunc->Function) {
      if (!f)
        continue;
      // Entries are keyed by name and hold the function's own memory without its callees.
      // Functions of the same name share an entry, and the last one stays.
      CQBAnyVar &entry = byFunc(key(f->Name));
      entry("Stack").setInt64(ownMemory(*f, false, false));
      entry("Heap").setInt64(ownMemory(*f, true, false));
      // Static variables live as long as the program, so they join the global figure whichever
      // function declares them.
      global += ownMemory(*f, false, true);
    }
  }
  const int64_t stack = CalcFuncMemoryRecursive(main, false);
  const int64_t heap = CalcFuncMemoryRecursive(main, true);
  memory("Stack").setInt64(stack);
  memory("Heap").setInt64(heap);
  memory("Global").setInt64(global);
  std::cerr << "Memory Stats: " << stack << " stack, " << heap << " heap, " << global << " global"
            << std::endl;

  if (report) {
    doc("GeneratedFunc") = report->GetGeneratedFuncStats();
  } else {
    doc("GeneratedFunc").setHash();
  }

  std::map<std::string, int32_t> byType;
  CVisitor_List<COperator> ops(tu.get(), Recursion_All);
  for (auto &op : ops.List)
    if (op->Format)
      ++byType[op->getDT().formatShow(CDataType::ShowOpt_C)];
  CQBAnyVar &operations = doc("Operations");
  // Counts operators without a format too, so it can exceed the sum of the entries by data type.
  operations("Count").setInt64(int64_t(ops.List.size()));
  CQBAnyVar &types = operations("DataType");
  for (auto &[name, count] : byType)
    types(key(name)).setInt32(count);

  // Options attached to the unit take precedence over those of the context.
  const SOptions &o = tu->Options ? *tu->Options : m_Context.getOptions();
  const std::string file = o.Stats.get();
  // Without a file name the pass ends here, after the report and the printed totals have been
  // dealt with.
  if (file.empty())
    return;
  const std::string bytes = encodeStatsFile(doc);
  if (!CQBFile::WriteBytes(file.c_str(), CQBFile::eWrite, bytes.data(), bytes.size()))
    QTVError::Error.Raise(CPos::create(file), ErrorInfo_FileCannotWrite);
}
