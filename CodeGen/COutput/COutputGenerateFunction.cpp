// The helper functions of one output file part: the scalar operations
// written as calls need their helpers' texts in the file, from the
// operators' templates, each once and after the helpers it calls.
#include "CodeGen/COutput/PassCOutput.h"

#include <cctype>
#include <iterator>
#include <regex>
#include <sstream>

#include "CodeGen/COutput/NodeKind.h"
#include "CodeGen/Basic/CompileContext.h"
#include "CodeGen/IR/MatrixASTExp.h"
#include "CodeGen/IR/MatrixAST_Format.h"
#include "CodeGen/IR/NodeCast.h"
#include "CodeGen/IR/OpInterface.h"
#include "CodeGen/Ops/ScalarOperators.h"
#include "CodeGen/Report/Report.h"

using namespace MatrixAST;
namespace SO = ScalarOperators;

CPassCOutput::CVisitor_COutput_GenerateFunction::CVisitor_COutput_GenerateFunction(
    CCompileContext &ctx, const SLocalOptions *local, ECFileType type)
    : Functions(makeToken(CPos())), Prototypes(makeToken(CPos())), m_Context(ctx), m_Local(local),
      m_Type(type) {}

namespace {
// The walk meets every node of the part: its class tests are cached.
using HelperKinds = TNodeKind<CFunction, COperator, CFormat>;
// The operator and the types of a need, as bytes: two needs with the same
// key name the same helper.
std::string depKey(const SO::SGenerateFuncDep &dep) {
  std::string key;
  key.reserve(sizeof(void *) + (dep.Operands.size() + 1) * 16);
  auto add = [&](const void *p, size_t n) { key.append(static_cast<const char *>(p), n); };
  add(&dep.Op, sizeof dep.Op);
  auto addType = [&](const CDataType &t) {
    const int32_t fields[6] = {int32_t(t.Type), t.CLanguage, t.Complex,
                               t.Unsigned,      t.Bits,      t.FracBits};
    add(fields, sizeof fields);
  };
  addType(dep.Result);
  for (const CDataType &t : dep.Operands)
    addType(t);
  return key;
}

} // namespace

void CPassCOutput::CVisitor_COutput_GenerateFunction::nodeDeps(
    CNode *node, std::list<SO::SGenerateFuncDep> &deps) {
  // Appended in place and dropped again where written inline: most
  // operations need no helper, and the walk asks for every one.
  const bool wasEmpty = deps.empty();
  auto last = wasEmpty ? deps.end() : std::prev(deps.end());
  if (auto *op = dyn_cast<COperator>(node)) {
    if (op->Op)
      op->Op->COutput_ScalarOpDeps(op, deps);
  } else if (auto *format = dyn_cast<CFormat>(node)) {
    const CDataType &dt = format->DataType;
    if (!dt.isComplex())
      return;
    CDataType part = dt;
    part.Complex = false;
    deps.push_back({SO::Complex, dt, {part, part}});
  }
  for (auto it = wasEmpty ? deps.begin() : std::next(last); it != deps.end();) {
    auto *op = const_cast<SO::COp *>(it->Op);
    if (op && op->RequireFuncGeneration(it->Result, it->Operands))
      ++it;
    else
      it = deps.erase(it);
  }
}

void CPassCOutput::CVisitor_COutput_GenerateFunction::visit(CNode *node, const char *) {
  if (!node)
    return;
  const int kind = HelperKinds::of(node);
  if (auto *fn = HelperKinds::as<CFunction>(kind, node)) {
    if (!m_Local->OutputFile.empty() && fn->OutputFile != m_Local->OutputFile)
      return;
    node->accept(this);
    return;
  }
  const bool op = HelperKinds::as<COperator>(kind, node) != nullptr;
  // Nested operations first: their helpers come first in the file.
  if (op)
    node->accept(this);
  if (!op && !HelperKinds::as<CFormat>(kind, node)) {
    node->accept(this);
    return;
  }
  std::list<SO::SGenerateFuncDep> deps;
  nodeDeps(node, deps);
  handleDeps(deps);
}

void CPassCOutput::CVisitor_COutput_GenerateFunction::handleDeps(
    const std::list<SO::SGenerateFuncDep> &deps) {
  const bool source = int32_t(m_Type) == 1;
  for (const auto &dep : deps) {
    // The interface's name and dependency queries are not const.
    auto *op = const_cast<SO::COp *>(dep.Op);
    if (!op || !op->RequireFuncGeneration(dep.Result, dep.Operands))
      continue;
    // The complex constructors (make_complex_double, ...) come with the
    // run-time header's complex types: no template writes them again.
    if (op == SO::Complex)
      continue;
    // A part repeats the same few operations many times: one that has been
    // handled names the same helper again, so its name is not formed anew.
    if (!m_Seen.insert(depKey(dep)).second)
      continue;
    const std::string name = op->GetFuncName(m_Context, dep.Result, dep.Operands);
    // In the set before its dependencies: a cycle ends here.
    if (name.empty() || !m_Names.insert(name).second)
      continue;
    if (auto report = m_Context.getReport())
      report->AddGeneratedFunc(name, dep.Result, dep.Operands);
    std::vector<SO::SGenerateFuncDep> inner =
        op->GenerateFunction_Dependencies(dep.Result, dep.Operands);
    handleDeps(std::list<SO::SGenerateFuncDep>(inner.begin(), inner.end()));

    std::ostringstream text;
    op->GenerateFunction(m_Context, text, dep.Result, dep.Operands, m_Type);
    const std::string body = text.str();
    if (body.empty())
      continue;
    if (source) {
      static const std::regex head("^([^\n]*)\\s*\\{$");
      std::smatch m;
      if (std::regex_search(body, m, head)) {
        std::string proto = m[1].str();
        while (!proto.empty() && std::isspace(static_cast<unsigned char>(proto.back())))
          proto.pop_back();
        Prototypes << makeToken(proto + ";", UnknownC) << "\n";
      }
    }
    const SOptions &o = m_Context.getOptions();
    const bool guard = source && (o.GenFuncInHeader.get() || o.IncludeCFiles.get());
    if (guard)
      Functions << makeToken("#ifndef ZQV_GENFUNC_" + name + "\n#define ZQV_GENFUNC_" + name + "\n",
                             UnknownC);
    Functions << makeToken(body, UnknownC);
    if (guard)
      Functions << makeToken("#endif\n", UnknownC);
    Functions << "\n";
  }
}
