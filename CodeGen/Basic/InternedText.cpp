/*
 * Stores each distinct text once in a process-wide set, so that CInternedText can compare two
 * texts by address alone.
 */
#include "CodeGen/Basic/InternedText.h"

#include <ostream>
#include <unordered_set>

namespace {
// Never released: the texts outlive every holder, static ones included.
std::unordered_set<std::string> &table() {
  static auto *kept = new std::unordered_set<std::string>();
  return *kept;
}
} // namespace

const std::string &CInternedText::none() {
  static const std::string &kept = keep(std::string());
  return kept;
}

const std::string &CInternedText::keep(const std::string &text) {
  auto &kept = table();
  auto it = kept.find(text);
  if (it == kept.end())
    it = kept.insert(text).first;
  // The reference stays valid as the set grows: rehashing moves buckets, not the elements.
  return *it;
}

std::ostream &operator<<(std::ostream &os, const CInternedText &text) { return os << text.str(); }
