/*
 * Turns a chosen operator entry and the operand texts into one expression. setOpFormat copies an
 * entry of the derived class's table into opFormat and has to run before fmtOpTable, which reads
 * it. The overload without operands collects the texts of the input ports and passes them to the
 * other one.
 */
#include "ModelGen/Blocks/MdlTreeOpTable.h"

#include "ModelGen/Reader/OutBlockInterface.h"

#include <boost/format.hpp>

#include <iostream>
#include <stdexcept>

namespace MdlTree {

namespace {
// A pattern filled with the operands; a pattern that does not take them
// (an empty one, or fewer placeholders) gives what it can without throwing.
std::string apply(const std::string &pattern, const std::vector<std::string> &args) {
  // A malformed pattern throws in the constructor, before exceptions() has relaxed the checks,
  // hence the try.
  try {
    boost::format f(pattern);
    f.exceptions(boost::io::no_error_bits);
    for (const std::string &a : args)
      f % a;
    return f.str();
  } catch (const boost::io::format_error &) {
    return std::string();
  }
}
} // namespace

void CBlockOpTable::setOpFormat(const std::string &op) {
  const TOpTable table = createOpTable();
  // An unknown name leaves opFormat as it was.
  try {
    opFormat = table.at(op);
  } catch (const std::out_of_range &e) {
    std::cerr << "ERROR: Operation (" << op << ") yet not supported! (" << e.what() << ")\n";
  }
}

std::string CBlockOpTable::fmtOpTable(SOutBlockInfo &, const std::vector<std::string> &ops) const {
  if (opFormat.format.empty())
    std::cerr << "ERROR: "
              << "fmtOpTable"
              << ": operation string does not exist\n";
  std::string result;
  const int64_t count = opFormat.operandCount;
  if (!ops.empty() && count == 1) {
    result = apply(opFormat.format, {ops[0]});
  } else if (ops.size() >= 2 && (count == 0 || count == 2)) {
    std::vector<std::string> level = ops;
    // Each pass joins neighbours, and an odd last operand moves on unchanged: a, b, c with "(%1% +
    // %2%)" become "(a + b)", c and then "((a + b) + c)".
    while (level.size() > 1) {
      std::vector<std::string> next;
      for (size_t i = 0; i + 1 < level.size(); i += 2)
        next.push_back(apply(opFormat.format, {level[i], level[i + 1]}));
      if (level.size() % 2)
        next.push_back(level.back());
      level.swap(next);
    }
    result = level.front();
  } else if (ops.size() == 3 && count == 3) {
    result = apply(opFormat.format, ops);
  }
  // Applied once, after the fold: a negation within each pair would change the meaning for three
  // operands.
  if (!opFormat.postFormat.empty())
    result = apply(opFormat.postFormat, {result});
  return result;
}

std::string CBlockOpTable::fmtOpTable(SOutBlockInfo &info) const {
  // A count of 0 takes all inputs.
  const size_t n = opFormat.operandCount ? size_t(opFormat.operandCount) : inPorts.size();
  std::vector<std::string> ops;
  for (size_t i = 0; i < n && i < inPorts.size(); ++i)
    ops.push_back(info.iface->fmtPort(inPorts[i].get()));
  return fmtOpTable(info, ops);
}

} // namespace MdlTree
