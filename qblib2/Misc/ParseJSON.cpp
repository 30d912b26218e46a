#include "qblib2/Misc/ParseJSON.h"

#include "qblib2/Misc/TextFile.h"
#include "qblib2/Types/QBAnyVar.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <unordered_map>

namespace {

using json = nlohmann::json;

// Deeper documents are refused: the variant tree is built and released
// recursively, and a crafted file must not exhaust the stack.
constexpr int kMaxDepth = 1000;

// Key variants met during one conversion: member names repeat across the
// objects of a document, and a hash stores the key it is given (shared), so
// each distinct short name is allocated once.
class CKeyCache {
public:
  const CQBAnyVar &get(const std::string &name) {
    if (name.size() > kMaxKeyLength || m_Keys.size() >= kMaxKeys) {
      m_Scratch.setString(TPLCSTR<char>(name.data(), name.size()));
      return m_Scratch;
    }
    auto [it, added] = m_Keys.try_emplace(name);
    if (added)
      it->second.setString(TPLCSTR<char>(name.data(), name.size()));
    return it->second;
  }

private:
  static constexpr size_t kMaxKeyLength = 64;
  static constexpr size_t kMaxKeys = 4096;
  std::unordered_map<std::string, CQBAnyVar> m_Keys;
  CQBAnyVar m_Scratch;
};

CQBAnyVar ToQBAnyVar(const json &j, int depth);

[[noreturn]] void throwTooDeep() {
  throw json::parse_error::create(101, 0, "JSON nesting deeper than " + std::to_string(kMaxDepth),
                                  nullptr);
}

// Converts j into out. The parsed document stays whole until the tree is
// built: releasing it piecemeal in between leaves malloc merging freed
// blocks over and over, which costs more than the larger peak.
void convertInto(CQBAnyVar &out, const json &j, int depth, CKeyCache &keys) {
  switch (j.type()) {
  case json::value_t::object: {
    if (depth >= kMaxDepth)
      throwTooDeep();
    // The object keeps its members sorted by key; that is the hash's order.
    for (const auto &member : j.get_ref<const json::object_t &>())
      convertInto(out(keys.get(member.first)), member.second, depth + 1, keys);
    return;
  }
  case json::value_t::array: {
    if (depth >= kMaxDepth)
      throwTooDeep();
    const auto &elements = j.get_ref<const json::array_t &>();
    out.setEmtpyVector(elements.size());
    for (size_t i = 0; i < elements.size(); ++i)
      convertInto(out[i], elements[i], depth + 1, keys);
    return;
  }
  case json::value_t::string: {
    const std::string &s = j.get_ref<const std::string &>();
    out.setString(TPLCSTR<char>(s.data(), s.size()));
    return;
  }
  case json::value_t::boolean:
    out.setBool(j.get<bool>());
    return;
  case json::value_t::number_integer:
    out.setInt64(j.get<int64_t>());
    return;
  case json::value_t::number_unsigned:
    out.setInt64(static_cast<int64_t>(j.get<uint64_t>()));
    return;
  case json::value_t::number_float:
    out.setFloat(j.get<double>());
    return;
  default:
    return; // null stays undefined
  }
}

CQBAnyVar ToQBAnyVar(const json &j, int depth) {
  CQBAnyVar v;
  CKeyCache keys;
  convertInto(v, j, depth, keys);
  return v;
}

} // namespace

CQBAnyVar ParseJSON(const TQBString<char> &text) {
  json j = json::parse(text.data(), text.data() + text.size(), nullptr, true, false);
  return ToQBAnyVar(j, 0);
}

CQBAnyVar LoadJSON(const TQBString<char> &fileName) {
  // A plain file only (no name flags): names starting with "|" or "-" are
  // not commands or standard input here. A failed load leaves the text empty.
  CQBTextFile file;
  file.Load(fileName.c_str());
  return ParseJSON(file.GetTextA());
}
