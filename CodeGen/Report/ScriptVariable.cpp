#include "CodeGen/Report/ScriptVariable.h"

#include "CodeGen/Basic/Assert.h"
#include "qblib2/Misc/DumpJSON.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr uint64_t Ones = 0x0101010101010101ull;
constexpr uint64_t Highs = 0x8080808080808080ull;

uint64_t load8(const char *p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Non-zero when one of the eight bytes is zero.
uint64_t zeroByte(uint64_t w) { return (w - Ones) & ~w & Highs; }

// What the JSON writer makes of each byte inside a string: the byte
// itself for most. Asked of the writer once, so that both agree.
const struct SEscapes {
  std::string Of[256];
  bool Special[256];
  // Only control bytes, quotes and backslashes change: eight bytes at a
  // time can be tested for them.
  bool Wide = true;
  SEscapes() {
    for (int c = 0; c < 256; ++c) {
      const char b = char(c);
      std::string q;
      AppendJSONString(q, std::string_view(&b, 1));
      Of[c] = q.substr(1, q.size() - 2);
      Special[c] = Of[c] != std::string(1, b);
      if (Special[c] && !(c < 0x20 || c == '"' || c == '\\'))
        Wide = false;
    }
  }
} escapes;

#if defined(__SSE2__)
// The offset of the first of the sixteen bytes at p that hit marks, or 16.
template <class Hit> unsigned firstHit16(const char *p, Hit &&hit) {
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const unsigned mask = unsigned(_mm_movemask_epi8(hit(w)));
  return mask ? unsigned(__builtin_ctz(mask)) : 16u;
}
#endif

// The first position from i on that the JSON writer escapes.
size_t findEscaped(std::string_view text, size_t i) {
  const char *p = text.data();
#if defined(__SSE2__)
  // Sixteen bytes at a time first: a page's records run to megabytes. A
  // control byte, a quote or a backslash stops it; the byte loop decides.
  if (escapes.Wide) {
    const __m128i limit = _mm_set1_epi8(0x1F), quote = _mm_set1_epi8('"'),
                  slash = _mm_set1_epi8('\\');
    auto hit = [&](__m128i w) {
      return _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(w, limit), limit),
                          _mm_or_si128(_mm_cmpeq_epi8(w, quote), _mm_cmpeq_epi8(w, slash)));
    };
    for (; i + 16 <= text.size(); i += 16)
      if (const unsigned at = firstHit16(p + i, hit); at < 16) {
        i += at;
        break;
      }
  }
#endif
  if (escapes.Wide)
    for (; i + 8 <= text.size(); i += 8) {
      const uint64_t w = load8(p + i);
      if (((w - Ones * 0x20) & ~w & Highs) | zeroByte(w ^ (Ones * '"')) |
          zeroByte(w ^ (Ones * '\\')))
        break;
    }
  while (i < text.size() && !escapes.Special[static_cast<unsigned char>(p[i])])
    ++i;
  return i;
}

// The first position from i on whose byte changes in a script: '<' and
// the bytes above 127.
size_t findScriptByte(std::string_view text, size_t i) {
  const char *p = text.data();
#if defined(__SSE2__)
  const __m128i less = _mm_set1_epi8('<');
  auto hit = [&](__m128i w) { return _mm_or_si128(w, _mm_cmpeq_epi8(w, less)); };
  for (; i + 16 <= text.size(); i += 16)
    if (const unsigned at = firstHit16(p + i, hit); at < 16)
      return i + at;
#endif
  for (; i + 8 <= text.size(); i += 8) {
    const uint64_t w = load8(p + i);
    if ((w & Highs) | zeroByte(w ^ (Ones * '<')))
      break;
  }
  while (i < text.size() && static_cast<unsigned char>(p[i]) < 0x80 && p[i] != '<')
    ++i;
  return i;
}

// The first position from i on whose byte the JSON writer escapes or a
// script changes; only for a writer that escapes control bytes, quotes
// and backslashes alone (SEscapes::Wide).
size_t findQuotedScriptByte(std::string_view text, size_t i) {
  const char *p = text.data();
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi8(0x1F), quote = _mm_set1_epi8('"'),
                slash = _mm_set1_epi8('\\'), less = _mm_set1_epi8('<');
  // A byte above 127 hits by its own top bit.
  auto hit = [&](__m128i w) {
    return _mm_or_si128(
        _mm_or_si128(w, _mm_cmpeq_epi8(_mm_max_epu8(w, limit), limit)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, quote), _mm_cmpeq_epi8(w, slash)),
                     _mm_cmpeq_epi8(w, less)));
  };
  for (; i + 16 <= text.size(); i += 16)
    if (const unsigned at = firstHit16(p + i, hit); at < 16)
      return i + at;
#endif
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (escapes.Special[c] || c == '<' || c >= 0x80)
      break;
  }
  return i;
}

// The JSON writer's quoted form of text, its plain runs copied whole.
void quoted(std::string &out, std::string_view text) {
  out += '"';
  size_t plain = 0;
  for (size_t i = findEscaped(text, 0); i < text.size(); i = findEscaped(text, i + 1)) {
    out.append(text.data() + plain, i - plain);
    out += escapes.Of[static_cast<unsigned char>(text[i])];
    plain = i + 1;
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

// The JSON text of a script form (appendBytes's): the escapes of '<'
// undone and the UTF-8 of each byte above 127 read back. An escape of
// the JSON writer is passed over whole, so an escaped backslash before
// "u003C" stays as it is.
void appendUnscripted(std::string &out, std::string_view text) {
  QTV_ASSERT(!escapes.Special[static_cast<unsigned char>('<')] &&
             "the JSON writer leaves '<' as it is");
  constexpr std::string_view less = "\\u003C";
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' && text.compare(i, less.size(), less) == 0) {
      out.append(text.data() + plain, i - plain);
      out += '<';
      i += less.size() - 1;
      plain = i + 1;
    } else if (c == '\\') {
      ++i;
    } else if (c >= 0x80 && i + 1 < text.size()) {
      out.append(text.data() + plain, i - plain);
      out += char(((c & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
      ++i;
      plain = i + 1;
    }
  }
  out.append(text.data() + plain, text.size() - plain);
}

// JSON text as a script holds it (see appendScript), or unchanged.
void appendBytes(std::string &out, std::string_view text, bool script) {
  if (!script) {
    out.append(text);
    return;
  }
  size_t plain = 0;
  for (size_t i = findScriptByte(text, 0); i < text.size(); i = findScriptByte(text, i + 1)) {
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

namespace {
// A text that neither JSON nor a script changes.
bool writtenAsIs(std::string_view text) {
  return findEscaped(text, 0) == text.size() && findScriptByte(text, 0) == text.size();
}

// Keys are short (selectors of some twenty bytes, hashed once each as
// they are made and again as the table grows): eight bytes at a time,
// then a 64-bit finaliser, so that the low bits, which pick the slot,
// depend on every byte.
size_t hashOf(std::string_view key) {
  const char *p = key.data();
  size_t n = key.size();
  uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  auto step = [&h](uint64_t w) {
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
  };
  for (; n >= 8; p += 8, n -= 8)
    step(load8(p));
  if (n) {
    // The last eight bytes of a longer key (overlapping the words before),
    // the bytes one by one of a shorter one: no copy of a variable length.
    uint64_t w = 0;
    if (key.size() >= 8)
      w = load8(key.data() + key.size() - 8);
    else
      for (size_t k = 0; k < n; ++k)
        w |= uint64_t(static_cast<unsigned char>(p[k])) << (8 * k);
    step(w);
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return size_t(h);
}

// A short item is copied at this fixed size, the room for it made past the
// vector's text, which a buffer made to measure must hold too.
constexpr size_t ShortItem = 32;

// An offset or length of a member: a variable's own texts stay below 4 GB.
uint32_t narrow(size_t v) {
  QTV_ASSERT(v <= UINT32_MAX && "a script variable's texts take less than 4 GB");
  return uint32_t(v);
}
} // namespace

int64_t CScriptVariable::find(std::string_view key) const { return find(key, hashOf(key)); }

int64_t CScriptVariable::find(std::string_view key, size_t hash) const {
  if (m_Slots.empty())
    return -1;
  const size_t mask = m_Slots.size() - 1;
  const uint32_t tag = uint32_t(hash);
  for (size_t i = tag & mask;; i = (i + 1) & mask) {
    const uint64_t slot = m_Slots[i];
    if (slot == 0)
      return -1;
    const uint32_t index = uint32_t(slot) - 1;
    if (uint32_t(slot >> 32) == tag && keyOf(m_Members[index]) == key)
      return int64_t(index);
  }
}

void CScriptVariable::grow(size_t slots) {
  std::vector<uint64_t> old(slots, 0);
  old.swap(m_Slots);
  const size_t mask = m_Slots.size() - 1;
  for (const uint64_t slot : old) {
    if (slot == 0)
      continue;
    size_t i = uint32_t(slot >> 32) & mask;
    while (m_Slots[i] != 0)
      i = (i + 1) & mask;
    m_Slots[i] = slot;
  }
}

void CScriptVariable::appendQuoted(std::string &out, std::string_view text) { quoted(out, text); }

void CScriptVariable::appendScriptForm(std::string &out, std::string_view json) {
  appendBytes(out, json, true);
}

void CScriptVariable::appendScriptQuoted(std::string &out, std::string_view text) {
  if (!escapes.Wide) {
    std::string json;
    quoted(json, text);
    appendBytes(out, json, true);
    return;
  }
  // The escapes of such a writer hold no byte a script changes: both
  // changes are made in one scan.
  out += '"';
  size_t plain = 0;
  for (size_t i = findQuotedScriptByte(text, 0); i < text.size();
       i = findQuotedScriptByte(text, i + 1)) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    if (escapes.Special[c]) {
      out += escapes.Of[c];
    } else if (c == '<') {
      out += "\\u003C";
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

CScriptVariable::SMember &CScriptVariable::member(std::string_view key, bool plainKey) {
  m_Defined = true;
  const size_t hash = hashOf(key);
  const int64_t found = find(key, hash);
  if (found >= 0)
    return m_Members[size_t(found)];
  SMember &m = newMember(hash);
  m.PlainKey = plainKey;
  m.KeyOff = narrow(m_Arena.size());
  m.KeyLen = narrow(key.size());
  m_Arena.append(key);
  return m;
}

CScriptVariable::SMember *CScriptVariable::newKey(std::string_view key, bool plainKey) {
  const size_t hash = hashOf(key);
  if (find(key, hash) >= 0)
    return nullptr;
  m_Defined = true;
  SMember &m = newMember(hash);
  m.PlainKey = plainKey;
  m.KeyOff = narrow(m_Arena.size());
  m.KeyLen = narrow(key.size());
  m_Arena.append(key);
  return &m;
}

void CScriptVariable::useShared(const SShared &piece) {
  QTV_ASSERT((!m_Shared || m_Shared == piece.Text) && "one shared text per variable");
  m_Shared = piece.Text;
}

CScriptVariable::SMember &CScriptVariable::member(const SShared &key) {
  m_Defined = true;
  const std::string_view k = key.view();
  const size_t hash = hashOf(k);
  const int64_t found = find(k, hash);
  if (found >= 0)
    return m_Members[size_t(found)];
  useShared(key);
  SMember &m = newMember(hash);
  m.SharedKey = true;
  m.PlainKey = key.Plain;
  m.KeyOff = narrow(key.Off);
  m.KeyLen = narrow(key.Len);
  m_SharedKeyBytes += key.Len;
  return m;
}

CScriptVariable::SMember &CScriptVariable::newMember(size_t hash) {
  // At most half the slots are used.
  if (2 * (m_Members.size() + 1) > m_Slots.size())
    grow(m_Slots.empty() ? 64 : m_Slots.size() * 2);
  const size_t mask = m_Slots.size() - 1;
  const uint32_t tag = uint32_t(hash);
  size_t i = tag & mask;
  while (m_Slots[i] != 0)
    i = (i + 1) & mask;
  QTV_ASSERT(m_Members.size() < UINT32_MAX && "a variable has less than 4 G members");
  m_Slots[i] = uint64_t(tag) << 32 | uint32_t(m_Members.size() + 1);
  return m_Members.emplace_back();
}

namespace {
// Room for more, at least doubling what a container holds, so that
// repeated calls stay linear in all.
template <class C> void reserveMore(C &c, size_t more) {
  if (c.capacity() - c.size() < more)
    c.reserve(std::max(c.size() + more, 2 * c.capacity()));
}
} // namespace

void CScriptVariable::reserve(size_t members, size_t keyBytes) {
  reserveMore(m_Members, members);
  reserveMore(m_Arena, keyBytes);
  size_t slots = m_Slots.empty() ? 64 : m_Slots.size();
  while (2 * (m_Members.size() + members) > slots)
    slots *= 2;
  if (slots != m_Slots.size())
    grow(slots);
}

void CScriptVariable::reserveItems(int32_t vector, size_t itemBytes) {
  reserveMore(m_Vectors[size_t(vector)].Items, itemBytes);
}

void CScriptVariable::reserveItemCount(int32_t vector, size_t items) {
  reserveMore(m_Vectors[size_t(vector)].List, items);
}

size_t CScriptVariable::itemCount(std::string_view key) const {
  const int64_t found = find(key);
  if (found < 0)
    return 0;
  const SMember &m = m_Members[size_t(found)];
  return m.Vector >= 0 ? m_Vectors[size_t(m.Vector)].List.size() : 0;
}

void CScriptVariable::setText(std::string_view key, std::string_view text, bool plainKey) {
  setValue(member(key, plainKey), text);
}

void CScriptVariable::setPlainText(std::string_view key, std::string_view text) {
  SMember &m = member(key, true);
  const size_t at = m_Arena.size();
  m_Arena += '"';
  m_Arena += text;
  m_Arena += '"';
  setQuotedValue(m, at);
}

void CScriptVariable::setValue(SMember &m, std::string_view text) {
  const size_t at = m_Arena.size();
  quoted(m_Arena, text);
  setQuotedValue(m, at);
}

void CScriptVariable::setQuotedValue(SMember &m, size_t at) {
  m.Vector = -1;
  m.External = nullptr;
  m.ScriptValue = false;
  m.ValOff = narrow(at);
  m.ValLen = narrow(m_Arena.size() - at);
}

namespace {
// The plain bytes from plain up to the byte at i, then that byte's escape.
char *putEscaped(char *o, std::string_view text, size_t &plain, size_t i) {
  std::memcpy(o, text.data() + plain, i - plain);
  o += i - plain;
  const std::string &e = escapes.Of[static_cast<unsigned char>(text[i])];
  std::memcpy(o, e.data(), e.size());
  plain = i + 1;
  return o + e.size();
}

// quoted() into room already made.
char *putQuoted(char *o, std::string_view text) {
  *o++ = '"';
  if (text.empty()) { // its data may be null
    *o++ = '"';
    return o;
  }
  size_t plain = 0;
  for (size_t i = findEscaped(text, 0); i < text.size(); i = findEscaped(text, i + 1))
    o = putEscaped(o, text, plain, i);
  std::memcpy(o, text.data() + plain, text.size() - plain);
  o += text.size() - plain;
  *o++ = '"';
  return o;
}
} // namespace

namespace {
// Where a field's text has bytes to escape, found while it is measured so
// that the writing copies the runs between them without a second scan;
// a text with more of them is scanned again.
struct SEscapeList {
  static constexpr size_t Max = 8;
  uint32_t At[Max];
  size_t Count = 0;
  bool Complete = true;
};

size_t measureQuoted(std::string_view text, SEscapeList &list) {
  size_t n = text.size();
  for (size_t i = findEscaped(text, 0); i < text.size(); i = findEscaped(text, i + 1)) {
    n += escapes.Of[static_cast<unsigned char>(text[i])].size() - 1;
    if (list.Count < SEscapeList::Max)
      list.At[list.Count++] = uint32_t(i);
    else
      list.Complete = false;
  }
  return n;
}

char *putListed(char *o, std::string_view text, const SEscapeList &list) {
  if (!list.Complete || text.size() > UINT32_MAX)
    return putQuoted(o, text);
  *o++ = '"';
  size_t plain = 0;
  for (size_t k = 0; k < list.Count; ++k)
    o = putEscaped(o, text, plain, list.At[k]);
  if (text.size() > plain) // the data of an empty text may be null
    std::memcpy(o, text.data() + plain, text.size() - plain);
  o += text.size() - plain;
  *o++ = '"';
  return o;
}
} // namespace

void CScriptVariable::appendRecord(std::string &t, std::initializer_list<SField> fields) {
  // A member of the variable sits at level 1: its fields at two tabs.
  // Every expression of a program has a record: its text is measured,
  // then laid out at its size without an append per piece.
  constexpr size_t MaxFields = 16;
  QTV_ASSERT(fields.size() <= MaxFields && "a record has at most 16 fields");
  char numbers[MaxFields][12];
  size_t valueLen[MaxFields], nameLen[MaxFields];
  SEscapeList escaped[MaxFields];
  size_t size = 5, n = 0;
  for (const SField &f : fields) {
    nameLen[n] = std::strlen(f.Name);
    if (f.IsInt)
      valueLen[n] =
          size_t(std::to_chars(numbers[n], numbers[n] + sizeof numbers[n], f.Int).ptr - numbers[n]);
    else
      valueLen[n] = measureQuoted(f.Text, escaped[n]) + 2;
    size += 8 + nameLen[n] + valueLen[n];
    ++n;
  }
  const size_t at = t.size();
  t.resize(at + size - (n ? 2 : 0));
  char *o = &t[at];
  auto put = [&](const char *p, size_t len) {
    std::memcpy(o, p, len);
    o += len;
  };
  put("{\n", 2);
  n = 0;
  for (const SField &f : fields) {
    if (n)
      put(",\n", 2);
    put("\t\t\"", 3);
    put(f.Name, nameLen[n]);
    put("\":\t", 3);
    if (f.IsInt)
      put(numbers[n], valueLen[n]);
    else
      o = putListed(o, f.Text, escaped[n]);
    ++n;
  }
  put("\n\t}", 3);
}

size_t CScriptVariable::setRecord(std::string_view key, std::initializer_list<SField> fields) {
  SMember &m = member(key);
  const size_t index = size_t(&m - m_Members.data());
  m.Vector = -1;
  m.External = nullptr;
  m.ScriptValue = false;
  const size_t at = m_Arena.size();
  appendRecord(m_Arena, fields);
  m.ValOff = narrow(at);
  m.ValLen = narrow(m_Arena.size() - at);
  return index;
}

size_t CScriptVariable::setRecordText(std::string_view key, std::string_view json) {
  return setRecordText(member(key), json);
}

size_t CScriptVariable::setRecordText(const SShared &key, std::string_view json) {
  return setRecordText(member(key), json);
}

size_t CScriptVariable::setScriptText(const SShared &key, std::string_view script) {
  return setRecordText(member(key), script, true);
}

size_t CScriptVariable::setRecordText(SMember &m, std::string_view json, bool scriptForm) {
  const size_t index = size_t(&m - m_Members.data());
  m.Vector = -1;
  m.ScriptValue = scriptForm;
  m.External = json.data();
  m.ValOff = 0;
  m.ValLen = narrow(json.size());
  return index;
}

void CScriptVariable::shareValue(std::string_view key, size_t from) {
  // The arena only grows: the text stays where the other member found it.
  const SMember source = m_Members[from];
  shareValue(member(key), source);
}

void CScriptVariable::shareValue(const SShared &key, size_t from) {
  const SMember source = m_Members[from];
  shareValue(member(key), source);
}

void CScriptVariable::shareValue(SMember &m, const SMember &source) {
  m.Vector = -1;
  m.ScriptValue = source.ScriptValue;
  m.External = source.External;
  m.ValOff = source.ValOff;
  m.ValLen = source.ValLen;
}

void CScriptVariable::ensureVector(std::string_view key) { vectorOf(key); }

int32_t CScriptVariable::vectorOf(std::string_view key) {
  SMember &m = member(key);
  if (m.Vector < 0) {
    m.Vector = int32_t(m_Vectors.size());
    m_Vectors.emplace_back();
  }
  return m.Vector;
}

void CScriptVariable::pushItem(SVector &v, size_t begin) {
  QTV_ASSERT(v.Items.size() <= UINT32_MAX && v.Items.size() - begin <= INT32_MAX &&
             "an item lies in the first 4 GB of its vector's text");
  SItem &i = v.List.emplace_back();
  i.Off = uint32_t(begin);
  i.Len = uint32_t(v.Items.size() - begin);
  i.Shared = 0;
}

void CScriptVariable::addItem(int32_t vector, std::string_view text) {
  SVector &v = m_Vectors[size_t(vector)];
  const size_t begin = v.Items.size();
  quoted(v.Items, text);
  pushItem(v, begin);
}

void CScriptVariable::addSharedItem(int32_t vector, const SShared &item) {
  // Only a text written as it is, quotes around it, is left where it lies.
  // A page adds several items per token: a plain one is not looked at.
  if (item.Off > UINT32_MAX || item.Len > INT32_MAX || (!item.Plain && !writtenAsIs(item.view()))) {
    addItem(vector, item.view());
    return;
  }
  if (m_Shared != item.Text)
    useShared(item);
  pushShared(vector, item);
}

void CScriptVariable::addItem(std::string_view key, std::string_view text) {
  SMember &m = member(key);
  if (m.Vector < 0) {
    m.Vector = int32_t(m_Vectors.size());
    m_Vectors.emplace_back();
  }
  SVector &v = m_Vectors[size_t(m.Vector)];
  const size_t begin = v.Items.size();
  quoted(v.Items, text);
  pushItem(v, begin);
}

void CScriptVariable::render(std::string &out, bool script, const SFlush *flush,
                             SPieces *refs) const {
  if (!m_Defined) {
    out += "null";
    return;
  }
  out += "{\n";
  bool first = true;
  std::string key;
  for (const SMember &m : m_Members) {
    if (flush && out.size() >= flush->At)
      flush->Call(flush->Fn);
    const std::string_view k = keyOf(m);
    constexpr size_t ShortKey = 200;
    if (!k.empty() && (m.PlainKey || (findEscaped(k, 0) == k.size() &&
                                      (!script || findScriptByte(k, 0) == k.size())))) {
      // A plain key (a selector, as most are) is written as it is; a short
      // one with the separators around it in one piece.
      if (k.size() <= ShortKey) {
        char buf[ShortKey + 8];
        char *o = buf;
        if (!first) {
          *o++ = ',';
          *o++ = '\n';
        }
        *o++ = '\t';
        *o++ = '"';
        std::memcpy(o, k.data(), k.size());
        o += k.size();
        *o++ = '"';
        *o++ = ':';
        *o++ = '\t';
        out.append(buf, size_t(o - buf));
      } else {
        out += first ? "\t\"" : ",\n\t\"";
        out += k;
        out += "\":\t";
      }
    } else {
      out += first ? "\t" : ",\n\t";
      key.clear();
      if (k.empty())
        key = "\"<empty>\"";
      else
        quoted(key, k);
      appendBytes(out, key, script);
      out += ":\t";
    }
    first = false;
    if (m.Vector < 0) {
      if (!m.ScriptValue)
        appendBytes(out, valueOf(m), script);
      else if (script && refs && m.External)
        refs->Refs.push_back({narrow(out.size()), m.ValLen, m.External});
      else if (script)
        out += valueOf(m);
      else
        appendUnscripted(out, valueOf(m));
      continue;
    }
    // More than ten items go one per line.
    const SVector &v = m_Vectors[size_t(m.Vector)];
    const size_t n = v.List.size();
    const bool multiLine = n > 10;
    out += '[';
    const std::string_view items(v.Items);
    // A shared item is written as it is, with its quotes.
    if (n && (!script || findScriptByte(items, 0) == items.size())) {
      // No item changes in a script: the items are laid out at their size.
      const size_t gapLen = multiLine ? 3 : 1;
      auto sizeOf = [&](size_t i) {
        const SItem &item = v.List[i];
        return gapLen + item.Len + (item.Shared ? 2 : 0) + (i + 1 < n ? 1 : 0);
      };
      // With a sink, in pieces of about its size: a vector of many
      // thousand items does not grow the buffer to its megabytes.
      const size_t piece = flush ? flush->At : SIZE_MAX;
      for (size_t begin = 0; begin < n;) {
        size_t end = begin, size = 0;
        if (piece == SIZE_MAX) {
          end = n;
          size = items.size() + v.SharedBytes + n * gapLen + n - 1;
        } else {
          for (; end < n && (end == begin || size < piece); ++end)
            size += sizeOf(end);
        }
        // Room for a short item's copy of a fixed size past the last one;
        // the text is cut to its size after.
        constexpr size_t Short = ShortItem;
        const size_t at = out.size();
        out.resize(at + size + Short);
        char *o = &out[at];
        // Items are mostly selectors of some twenty bytes, a few per token:
        // the separators are put byte by byte, a short item copied at the
        // fixed size where its text runs on that far.
        const std::string_view sharedText = m_Shared ? std::string_view(*m_Shared) : "";
        const std::string_view ownText = v.Items;
        for (size_t i = begin; i < end; ++i) {
          if (multiLine) {
            o[0] = '\n';
            o[1] = '\t';
            o[2] = '\t';
          } else {
            o[0] = ' ';
          }
          o += gapLen;
          const SItem &item = v.List[i];
          const std::string_view t = itemOf(v, item);
          if (item.Shared)
            *o++ = '"';
          const std::string_view from = item.Shared ? sharedText : ownText;
          if (t.size() <= Short && size_t(from.data() + from.size() - t.data()) >= Short)
            std::memcpy(o, t.data(), Short);
          else if (!t.empty())
            std::memcpy(o, t.data(), t.size());
          o += t.size();
          if (item.Shared)
            *o++ = '"';
          if (i + 1 < n)
            *o++ = ',';
        }
        out.resize(size_t(o - out.data()));
        begin = end;
        if (flush && out.size() >= flush->At)
          flush->Call(flush->Fn);
      }
      out += multiLine ? "\n\t" : " ";
      out += ']';
      continue;
    }
    for (size_t i = 0; i < n; ++i) {
      if (flush && out.size() >= flush->At)
        flush->Call(flush->Fn);
      out += multiLine ? "\n\t\t" : " ";
      const SItem &item = v.List[i];
      if (item.Shared) {
        out += '"';
        out += itemOf(v, item);
        out += '"';
      } else {
        appendBytes(out, itemOf(v, item), script);
      }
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
  size_t n = m_Arena.size() + m_SharedKeyBytes + 8 * m_Members.size();
  for (const SMember &m : m_Members)
    if (m.External)
      n += m.ValLen;
  for (const SVector &v : m_Vectors)
    n += v.Items.size() + v.SharedBytes + 4 * v.List.size();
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

void CScriptVariable::appendScript(std::string &out, const std::string &name,
                                   const SFlush &flush) const {
  out += name;
  out += " = ";
  render(out, true, &flush);
  out += ";\n";
}

void CScriptVariable::appendScriptPieces(SPieces &out, const std::string &name) const {
  // Kept past the variable: room for about what is copied, made at once.
  size_t own = textSize(), refs = 0;
  for (const SMember &m : m_Members)
    if (m.ScriptValue && m.External) {
      own -= m.ValLen;
      ++refs;
    }
  // The layout's few bytes beyond textSize and the room of a short item's
  // copy: the text grows into no second buffer.
  out.Own.reserve(out.Own.size() + name.size() + own + 16 + ShortItem);
  out.Refs.reserve(out.Refs.size() + refs);
  out.Own += name;
  out.Own += " = ";
  render(out.Own, true, nullptr, &out);
  out.Own += ";\n";
}
