// The writers of the blocks that select, combine or split signals:
// MultiPortSwitch, Selector, the bus blocks, Mux and Demux.
#include "ModelGen/Blocks/MdlTreeRouting.h"
#include "ModelGen/Passes/PassOutput.h"
#include "ModelGen/Passes/PassOutputName.h"
#include "ModelGen/Reader/MdlTreePort.h"
#include "ModelGen/Reader/MdlTreeSystem.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

using MdlTree::CBlock;

namespace {

// A block the writer cannot express is reported and skipped.
void refuse(const CBlock &b, const std::string &what) {
  // This just reports; the caller has to return. The callers check before they write, so a refused
  // block leaves no partial statement in the program.
  std::cerr << "ERROR: " << b.blockType << " block '" << b.namePath << "' " << what << "\n";
}

// Model texts become struct field names only as identifiers: anything else
// would be pasted into the program as code.
bool isIdentifier(const std::string &s) {
  // The plain ASCII ranges do not depend on the locale. "a_1" passes, while "_a", "1a" and the
  // keyword "end" fail.
  if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z')))
    return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return !isMatlabKeyword(s);
}

// A signal of a nested bus is named by its path, "outer.inner".
bool isFieldPath(const std::string &s) {
  // Each piece between dots must be an identifier, so "a.b" passes, while "a..b", ".a" and "a."
  // fail on an empty piece.
  size_t start = 0;
  for (;;) {
    const size_t dot = s.find('.', start);
    if (!isIdentifier(s.substr(start, dot == std::string::npos ? dot : dot - start)))
      return false;
    if (dot == std::string::npos)
      return true;
    start = dot + 1;
  }
}

std::string notAName(const std::string &name) {
  return "has signal name '" + name + "' that is not a MATLAB identifier";
}

} // namespace

void CPassOutput::outMultiPortSwitch(CBlock &block, SOutBlockInfo &info) {
  auto &b = static_cast<MdlTree::CBlockMultiPortSwitch &>(block);
  const size_t n = b.inPorts.size();
  if (n < 2 || b.outPorts.empty()) {
    refuse(b, "has no data input");
    return;
  }
  // The if line always takes the first data input; the later ones but the
  // last get an elseif. Each comparison reads one index in that mode.
  const size_t compared = std::max<size_t>(n, 3) - 2;
  // One index entry is needed per comparison. With four inputs, one control and three data, two
  // comparisons are written and the third data input falls to the else branch, so two entries
  // suffice.
  if (b.dataPortOrder == 2 && b.dataPortIndices.size() < compared) {
    refuse(b, "has " + std::to_string(b.dataPortIndices.size()) + " data port indices for " +
                  std::to_string(n - 1) + " data inputs");
    return;
  }
  std::ostream &out = *info.out;
  const std::string s = getLocalVar(&b, "port_selection");
  const std::string y = fmtPort(b.outPorts[0].get());
  // fix rounds toward zero, so a control value of 2.9 selects like 2.
  out << s << " = fix(" << fmtPort(b.inPorts[0].get()) << ");\n";
  if (b.dataPortOrder < 0 || b.dataPortOrder > 2)
    return;
  // k - 2 counts the comparisons from 0 and k - 1 is the matching input, as input 0 is the
  // control. With four inputs and order 1, the value 1 takes input 1, 2 takes input 2, and other
  // values take input 3. Order 0 compares with 0 and 1 instead.
  for (size_t k = 2; k < 2 + compared; ++k) {
    out << (k == 2 ? "if " : "elseif ");
    // any() reduces the comparison to a single truth value when an entry is a vector of several
    // indices.
    if (b.dataPortOrder == 2)
      out << "any(" << s << " == " << b.dataPortIndices[k - 2] << ")";
    else
      out << s << " == " << (k - 2 + size_t(b.dataPortOrder));
    out << "\n\t" << y << " = " << fmtPort(b.inPorts[k - 1].get()) << ";\n";
  }
  out << "else\n\t" << y << " = " << fmtPort(b.inPorts[n - 1].get()) << ";\nend\n";
}

// Builds one index expression per dimension and joins them into a single subscript of the data
// input. The text is collected first and written at the end, so a refusal in the middle of the
// loop writes nothing.
void CPassOutput::outSelector(CBlock &block, SOutBlockInfo &info) {
  typedef MdlTree::CBlockSelector S;
  auto &b = static_cast<S &>(block);
  if (b.inPorts.empty() || b.outPorts.empty()) {
    refuse(b, "has no data input");
    return;
  }
  const bool one = b.indexBase == 1;
  std::string text;
  size_t p = 0; // index inputs used
  size_t q = 0; // dialog indices used
  int separators = 0;
  // p and q advance just for options that consume a port or a dialog index, while output sizes are
  // looked up by dimension d. With a dialog index, then select-all, then a port, the third
  // dimension uses index input 1.
  for (size_t d = 0; d < b.indexOptions.size(); ++d) {
    const S::EIndexOptions o = b.indexOptions[d];
    std::string D, P, L;
    if (o == S::IndexVectorDialog || o == S::StartingIndexDialog) {
      if (q >= b.indices.size()) {
        refuse(b, "has fewer indices than its index options use");
        return;
      }
      D = b.indices[q++];
    }
    if (o == S::IndexVectorPort || o == S::StartingIndexPort || o == S::StartingEndingIndicesPort) {
      // Input 0 carries the data, so index input p is found at position p + 1.
      if (p + 1 >= b.inPorts.size()) {
        refuse(b, "has fewer index inputs than its index options use");
        return;
      }
      P = fmtPort(b.inPorts[1 + p++].get());
    }
    if (o == S::StartingIndexDialog || o == S::StartingIndexPort) {
      if (d >= b.outputSizes.size()) {
        refuse(b, "has fewer output sizes than its index options use");
        return;
      }
      L = std::to_string(b.outputSizes[d]);
    }
    switch (o) {
    case S::SelectAll:
      text += "1:end";
      break;
    case S::IndexVectorDialog:
      // MATLAB counts from 1, so a zero-based index vector is shifted by one.
      text += "[" + D + "]" + (one ? "" : " + 1");
      break;
    case S::IndexVectorPort:
      text += "[" + P + "]" + (one ? "" : " + 1");
      break;
    case S::StartingIndexDialog:
      // Start 3 with size 4 gives 3:3+4 - 1, elements 3 to 6, when one-based, and 3 + 1 : 3+4,
      // elements 4 to 7, when zero-based.
      text += one ? D + ":" + D + "+" + L + " - 1" : D + " + 1 : " + D + "+" + L;
      break;
    case S::StartingIndexPort:
      text += one ? P + ":" + P + " + " + L + " - 1" : P + " + 1 : " + P + " + " + L;
      break;
    case S::StartingEndingIndicesPort:
      // The port delivers start and end as a pair: 2 and 5 select elements 2 to 5 one-based, or 3
      // to 6 zero-based.
      text += one ? P + "(1) : " + P + "(2)" : P + "(1) + 1 : " + P + "(2) + 1";
      break;
    }
    // At most one comma fewer than there are dimensions, so a one-dimensional selection gets none.
    if (separators < b.numberOfDimensions - 1) {
      text += ", ";
      ++separators;
    }
  }
  *info.out << fmtPort(b.outPorts[0].get()) << " = " << fmtPort(b.inPorts[0].get()) << "(" << text
            << ");\n";
}

void CPassOutput::outBusCreator(CBlock &block, SOutBlockInfo &info) {
  auto &b = static_cast<MdlTree::CBlockBusCreator &>(block);
  if (b.outPorts.empty()) {
    refuse(b, "has no output");
    return;
  }
  // The names are settled and checked before the first assignment is written, so a bad name in a
  // later input cannot leave a half-filled bus.
  std::vector<std::string> names;
  for (size_t k = 0; k < b.inPorts.size(); ++k) {
    std::string name = k < b.signalNames.size() ? b.signalNames[k] : std::string();
    if (name.empty() && b.inPorts[k])
      if (auto line = b.inPorts[k]->line.lock())
        name = line->name;
    // The block's own name takes precedence, then the name of the connected line, and last a
    // numbered one: an unnamed second input becomes signal2.
    if (name.empty()) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "signal%d", int(k + 1));
      name = buf;
    }
    if (!isIdentifier(name)) {
      refuse(b, notAName(name));
      return;
    }
    names.push_back(name);
  }
  const std::string y = fmtPort(b.outPorts[0].get());
  for (size_t k = 0; k < names.size(); ++k)
    *info.out << y << "." << names[k] << " = " << fmtPort(b.inPorts[k].get()) << ";\n";
}

void CPassOutput::outBusSelector(CBlock &block, SOutBlockInfo &info) {
  auto &b = static_cast<MdlTree::CBlockBusSelector &>(block);
  // Surplus names are accepted, since the loops run over the outputs.
  if (b.inPorts.empty() || b.signalNames.size() < b.outPorts.size()) {
    refuse(b, "has fewer output signals than outputs");
    return;
  }
  for (size_t k = 0; k < b.outPorts.size(); ++k)
    if (!isFieldPath(b.signalNames[k])) {
      refuse(b, notAName(b.signalNames[k]));
      return;
    }
  const std::string u = fmtPort(b.inPorts[0].get());
  for (size_t k = 0; k < b.outPorts.size(); ++k)
    *info.out << fmtPort(b.outPorts[k].get()) << " = " << u << "." << b.signalNames[k] << ";\n";
}

void CPassOutput::outBusAssignment(CBlock &block, SOutBlockInfo &info) {
  auto &b = static_cast<MdlTree::CBlockBusAssignment &>(block);
  // Input 0 is the bus and input k + 1 the new value of signal k, hence one input more than there
  // are names.
  if (b.outPorts.empty() || b.inPorts.size() < b.signalNames.size() + 1) {
    refuse(b, "has fewer inputs than assigned signals");
    return;
  }
  for (const auto &name : b.signalNames)
    if (!isFieldPath(name)) {
      refuse(b, notAName(name));
      return;
    }
  std::ostream &out = *info.out;
  const std::string y = fmtPort(b.outPorts[0].get());
  // The whole bus is copied first and the named fields are overwritten afterwards; in the other
  // order the copy would undo the assignments.
  out << y << " = " << fmtPort(b.inPorts[0].get()) << ";\n";
  for (size_t k = 0; k < b.signalNames.size(); ++k)
    out << y << "." << b.signalNames[k] << " = " << fmtPort(b.inPorts[k + 1].get()) << ";\n";
}

void CPassOutput::outMux(CBlock &block, SOutBlockInfo &info) {
  auto &b = static_cast<MdlTree::CBlockMux &>(block);
  if (b.inPorts.empty() || b.outPorts.empty()) {
    refuse(b, "has no input");
    return;
  }
  std::ostream &out = *info.out;
  const std::string y = fmtPort(b.outPorts[0].get());
  // The shape of the first input decides at run time: columns are stacked, anything else is joined
  // side by side. A scalar counts as a column, so scalar inputs give a column vector.
  out << "if (iscolumn(" << fmtPort(b.inPorts[0].get()) << "))\n";
  out << "  " << y << " = [" << fmtPorts(b.inPorts, "; ") << "];\n";
  out << "else\n";
  out << "  " << y << " = [" << fmtPorts(b.inPorts, ", ") << "];\n";
  out << "end\n";
}

void CPassOutput::outDemux(CBlock &block, SOutBlockInfo &info) {
  auto &b = static_cast<MdlTree::CBlockDemux &>(block);
  if (b.inPorts.empty()) {
    refuse(b, "has no input");
    return;
  }
  std::ostream &out = *info.out;
  const std::string u = fmtPort(b.inPorts[0].get());
  const size_t m = b.outPorts.size();
  // The input is cut into m equal parts, by rows for a column and by columns otherwise. With 6
  // elements and 3 outputs, output k = 1 gets 6/3*1+1 to 6/3*2, elements 3 to 4. The length has to
  // be a multiple of m for the bounds to be whole numbers.
  out << "if (iscolumn(" << u << "))\n";
  for (size_t k = 0; k < m; ++k)
    out << " " << fmtPort(b.outPorts[k].get()) << " = " << u << "(end/" << m << "*" << k
        << "+1:end/" << m << "*" << k + 1 << ", :);\n";
  out << "else\n";
  for (size_t k = 0; k < m; ++k)
    out << " " << fmtPort(b.outPorts[k].get()) << " = " << u << "(:, end/" << m << "*" << k
        << "+1:end/" << m << "*" << k + 1 << ");\n";
  out << "end\n";
}
