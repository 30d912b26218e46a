#include "CodeGen/Report/ScriptVariable.h"

#include <cstdio>

namespace {
// The quoted JSON form of a text; bytes above 127 stay as they are.
void appendQuoted(std::string &out, std::string_view text) {
  out += '"';
  size_t plain = 0; // start of the bytes not yet copied
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\')
      continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default: {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
      out += buf;
    }
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

// JSON text as a script holds it (see appendScript), or unchanged.
void appendBytes(std::string &out, std::string_view text, bool script) {
  if (!script) {
    out.append(text);
    return;
  }
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80 && c != '<')
      continue;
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

CScriptVariable::SMember &CScriptVariable::member(std::string_view key) {
  m_Defined = true;
  auto it = m_Index.find(key);
  if (it != m_Index.end())
    return m_Members[it->second];
  SMember &m = m_Members.emplace_back();
  m.Key.assign(key);
  m_Index.emplace(std::string_view(m.Key), m_Members.size() - 1);
  return m;
}

size_t CScriptVariable::itemCount(std::string_view key) const {
  auto it = m_Index.find(key);
  if (it == m_Index.end())
    return 0;
  const SMember &m = m_Members[it->second];
  return m.IsVector ? m.ItemEnds.size() : 0;
}

void CScriptVariable::setText(std::string_view key, std::string_view text) {
  SMember &m = member(key);
  m.IsVector = false;
  m.ItemEnds.clear();
  m.Text.clear();
  appendQuoted(m.Text, text);
}

void CScriptVariable::setRecord(std::string_view key, std::initializer_list<SField> fields) {
  SMember &m = member(key);
  m.IsVector = false;
  m.ItemEnds.clear();
  // A member of the variable sits at level 1: its fields at two tabs.
  std::string &t = m.Text;
  t.assign("{\n");
  bool first = true;
  for (const SField &f : fields) {
    if (!first)
      t += ",\n";
    first = false;
    t += "\t\t";
    appendQuoted(t, f.Name);
    t += ":\t";
    if (f.IsInt)
      t += std::to_string(f.Int);
    else
      appendQuoted(t, f.Text);
  }
  t += "\n\t}";
}

void CScriptVariable::ensureVector(std::string_view key) {
  SMember &m = member(key);
  if (m.IsVector)
    return;
  m.IsVector = true;
  m.Text.clear();
}

void CScriptVariable::addItem(std::string_view key, std::string_view text) {
  ensureVector(key);
  SMember &m = member(key);
  appendQuoted(m.Text, text);
  m.ItemEnds.push_back(uint32_t(m.Text.size()));
}

void CScriptVariable::render(std::string &out, bool script) const {
  if (!m_Defined) {
    out += "null";
    return;
  }
  out += "{\n";
  bool first = true;
  for (const SMember &m : m_Members) {
    if (!first)
      out += ",\n";
    first = false;
    out += '\t';
    if (m.Key.empty()) {
      appendBytes(out, "\"<empty>\"", script);
    } else {
      std::string key;
      appendQuoted(key, m.Key);
      appendBytes(out, key, script);
    }
    out += ":\t";
    if (!m.IsVector) {
      appendBytes(out, m.Text, script);
      continue;
    }
    // More than ten items go one per line.
    const size_t n = m.ItemEnds.size();
    const bool multiLine = n > 10;
    out += '[';
    uint32_t begin = 0;
    for (size_t i = 0; i < n; ++i) {
      out += multiLine ? "\n\t\t" : " ";
      appendBytes(out, std::string_view(m.Text).substr(begin, m.ItemEnds[i] - begin), script);
      begin = m.ItemEnds[i];
      if (i + 1 < n)
        out += ',';
    }
    out += multiLine ? "\n\t" : " ";
    out += ']';
  }
  out += "\n}";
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
