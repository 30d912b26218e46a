#include "CodeGen/Report/ScriptVariable.h"

#include "qblib2/Misc/DumpJSON.h"

#include <cstdio>
#include <functional>

namespace {
// Bit 2: the byte changes in a script.
const struct SByteClass {
  unsigned char Of[256];
  SByteClass() {
    for (int c = 0; c < 256; ++c)
      Of[c] = c >= 0x80 || c == '<' ? 2 : 0;
  }
} byteClass;

// The first position from i on whose byte has one of the bits.
size_t findClass(std::string_view text, size_t i, unsigned char bits) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
  while (i < text.size() && !(byteClass.Of[p[i]] & bits))
    ++i;
  return i;
}

void quoted(std::string &out, std::string_view text) { AppendJSONString(out, text); }

// JSON text as a script holds it (see appendScript), or unchanged.
void appendBytes(std::string &out, std::string_view text, bool script) {
  if (!script) {
    out.append(text);
    return;
  }
  size_t plain = 0;
  for (size_t i = findClass(text, 0, 2); i < text.size(); i = findClass(text, i + 1, 2)) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    if (c == '<') {
      out += "\\u003C";
      continue;
    }
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  }
  out.append(text.data() + plain, text.size() - plain);
}
} // namespace

int64_t CScriptVariable::find(std::string_view key) const {
  if (m_Slots.empty())
    return -1;
  const size_t mask = m_Slots.size() - 1;
  for (size_t i = std::hash<std::string_view>()(key) & mask;; i = (i + 1) & mask) {
    const uint32_t slot = m_Slots[i];
    if (slot == 0)
      return -1;
    if (keyOf(m_Members[slot - 1]) == key)
      return int64_t(slot - 1);
  }
}

void CScriptVariable::grow() {
  m_Slots.assign(m_Slots.empty() ? 64 : m_Slots.size() * 2, 0);
  const size_t mask = m_Slots.size() - 1;
  for (size_t n = 0; n < m_Members.size(); ++n) {
    size_t i = std::hash<std::string_view>()(keyOf(m_Members[n])) & mask;
    while (m_Slots[i] != 0)
      i = (i + 1) & mask;
    m_Slots[i] = uint32_t(n + 1);
  }
}

void CScriptVariable::appendQuoted(std::string &out, std::string_view text) { quoted(out, text); }

CScriptVariable::SMember &CScriptVariable::member(std::string_view key) {
  m_Defined = true;
  const int64_t found = find(key);
  if (found >= 0)
    return m_Members[size_t(found)];
  // At most half the slots are used.
  if (2 * (m_Members.size() + 1) > m_Slots.size())
    grow();
  const size_t mask = m_Slots.size() - 1;
  size_t i = std::hash<std::string_view>()(key) & mask;
  while (m_Slots[i] != 0)
    i = (i + 1) & mask;
  m_Slots[i] = uint32_t(m_Members.size() + 1);
  SMember &m = m_Members.emplace_back();
  m.KeyOff = m_Arena.size();
  m.KeyLen = key.size();
  m_Arena.append(key);
  return m;
}

size_t CScriptVariable::itemCount(std::string_view key) const {
  const int64_t found = find(key);
  if (found < 0)
    return 0;
  const SMember &m = m_Members[size_t(found)];
  return m.Vector >= 0 ? m_Vectors[size_t(m.Vector)].Ends.size() : 0;
}

void CScriptVariable::setText(std::string_view key, std::string_view text) {
  SMember &m = member(key);
  m.Vector = -1;
  m.ValOff = m_Arena.size();
  quoted(m_Arena, text);
  m.ValLen = m_Arena.size() - m.ValOff;
}

size_t CScriptVariable::setRecord(std::string_view key, std::initializer_list<SField> fields) {
  SMember &m = member(key);
  const size_t index = size_t(&m - m_Members.data());
  m.Vector = -1;
  m.ValOff = m_Arena.size();
  // A member of the variable sits at level 1: its fields at two tabs.
  std::string &t = m_Arena;
  t += "{\n";
  bool first = true;
  for (const SField &f : fields) {
    if (!first)
      t += ",\n";
    first = false;
    t += "\t\t\"";
    t += f.Name;
    t += "\":\t";
    if (f.IsInt)
      t += std::to_string(f.Int);
    else
      quoted(t, f.Text);
  }
  t += "\n\t}";
  m.ValLen = m_Arena.size() - m.ValOff;
  return index;
}

void CScriptVariable::shareValue(std::string_view key, size_t from) {
  // The arena only grows: the text stays where the other member found it.
  const size_t off = m_Members[from].ValOff, len = m_Members[from].ValLen;
  SMember &m = member(key);
  m.Vector = -1;
  m.ValOff = off;
  m.ValLen = len;
}

void CScriptVariable::ensureVector(std::string_view key) {
  SMember &m = member(key);
  if (m.Vector >= 0)
    return;
  m.Vector = int32_t(m_Vectors.size());
  m_Vectors.emplace_back();
}

int32_t CScriptVariable::vectorOf(std::string_view key) {
  ensureVector(key);
  return m_Members[size_t(find(key))].Vector;
}

void CScriptVariable::addItem(int32_t vector, std::string_view text) {
  SVector &v = m_Vectors[size_t(vector)];
  quoted(v.Items, text);
  v.Ends.push_back(v.Items.size());
}

void CScriptVariable::addItem(std::string_view key, std::string_view text) {
  SMember &m = member(key);
  if (m.Vector < 0) {
    m.Vector = int32_t(m_Vectors.size());
    m_Vectors.emplace_back();
  }
  SVector &v = m_Vectors[size_t(m.Vector)];
  quoted(v.Items, text);
  v.Ends.push_back(v.Items.size());
}

void CScriptVariable::render(std::string &out, bool script) const {
  if (!m_Defined) {
    out += "null";
    return;
  }
  out += "{\n";
  bool first = true;
  std::string key;
  for (const SMember &m : m_Members) {
    if (!first)
      out += ",\n";
    first = false;
    out += '\t';
    key.clear();
    if (m.KeyLen == 0)
      key = "\"<empty>\"";
    else
      quoted(key, keyOf(m));
    appendBytes(out, key, script);
    out += ":\t";
    if (m.Vector < 0) {
      appendBytes(out, std::string_view(m_Arena).substr(m.ValOff, m.ValLen), script);
      continue;
    }
    // More than ten items go one per line.
    const SVector &v = m_Vectors[size_t(m.Vector)];
    const size_t n = v.Ends.size();
    const bool multiLine = n > 10;
    out += '[';
    size_t begin = 0;
    for (size_t i = 0; i < n; ++i) {
      out += multiLine ? "\n\t\t" : " ";
      appendBytes(out, std::string_view(v.Items).substr(begin, v.Ends[i] - begin), script);
      begin = v.Ends[i];
      if (i + 1 < n)
        out += ',';
    }
    out += multiLine ? "\n\t" : " ";
    out += ']';
  }
  out += "\n}";
}

size_t CScriptVariable::textSize() const {
  // Keys are in the arena once, values once or more; items and layout.
  size_t n = m_Arena.size() + 8 * m_Members.size();
  for (const SVector &v : m_Vectors)
    n += v.Items.size() + 4 * v.Ends.size();
  return n;
}

std::string CScriptVariable::json() const {
  std::string out;
  render(out, false);
  return out;
}

void CScriptVariable::appendScript(std::string &out, const std::string &name) const {
  out += name;
  out += " = ";
  render(out, true);
  out += ";\n";
}
