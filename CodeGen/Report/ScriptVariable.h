// One variable that a report page's scripts read: a JSON object written
// in the layout of DumpJSONA (members one per line indented by tabs, short
// vectors on one line), built member by member as the page is written.
// Members keep the order in which they were first set; the values are
// held as their JSON text or as the quoted items of a vector of strings,
// so a page of many thousand members builds no variant tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class CScriptVariable {
public:
  // One member of a record: an integer or a text.
  struct SField {
    const char *Name; // a plain word: written without escapes
    std::string_view Text;
    bool IsInt = false;
    int32_t Int = 0;

    SField(const char *name, std::string_view text) : Name(name), Text(text) {}
    SField(const char *name, int32_t value) : Name(name), IsInt(true), Int(value) {}
  };

  // Still undefined (written as null) until a member is set or the
  // variable is made an object.
  bool isDefined() const { return m_Defined; }
  void makeObject() { m_Defined = true; }

  bool has(std::string_view key) const { return find(key) >= 0; }
  size_t size() const { return m_Members.size(); }
  // The number of items of a vector member (0 for any other member).
  size_t itemCount(std::string_view key) const;

  // A text member; setting a key again replaces its value in place.
  // plainKey: the maker vouches that no byte of the key changes in JSON
  // or in a script (SShared::Plain), so it is written without a scan.
  void setText(std::string_view key, std::string_view text, bool plainKey = false);
  // setText of a key and a text that the maker vouches plain both (as
  // SShared::Plain): the text goes in between its quotes without a scan.
  void setPlainText(std::string_view key, std::string_view text);
  // setText of a key not there yet, its text appended by make to an
  // emptied string only then (the key hashed once either way); false,
  // nothing made, for a key there.
  template <class Make> bool setNewText(std::string_view key, Make &&make, bool plainKey = false) {
    SMember *m = newKey(key, plainKey);
    if (!m)
      return false;
    m_Text.clear();
    make(m_Text);
    setValue(*m, m_Text);
    return true;
  }
  // setNewText of a text that make appends in its quoted form (quotes
  // included, as appendQuoted gives it), straight where the value lies:
  // the text is neither copied nor scanned again.
  template <class Make>
  bool setNewQuoted(std::string_view key, Make &&make, bool plainKey = false) {
    SMember *m = newKey(key, plainKey);
    if (!m)
      return false;
    const size_t at = m_Arena.size();
    make(m_Arena);
    setQuotedValue(*m, at);
    return true;
  }
  // A member that is a flat object of the given fields (at most 16), in
  // that order; gives the member's index.
  size_t setRecord(std::string_view key, std::initializer_list<SField> fields);
  // The JSON text setRecord gives such a member's value.
  static void appendRecord(std::string &out, std::initializer_list<SField> fields);
  // A member whose value is that text, which appendRecord made: it is not
  // copied, so it must stay unchanged until the variable is written or
  // dropped. Gives the member's index.
  size_t setRecordText(std::string_view key, std::string_view json);
  // A member holding the value the member of that index holds now (a text
  // or record; many members of a page hold the same record).
  void shareValue(std::string_view key, size_t from);
  // A piece of a text outside the variable that only grows and lives
  // until the variable is written or dropped (a page's selectors): keys
  // and items given so are not copied. One such text per variable.
  struct SShared {
    const std::string *Text = nullptr;
    size_t Off = 0, Len = 0;
    // The maker vouches that no byte of the piece changes in JSON or in a
    // script (a selector made of letters, digits, '.' and '_'): it is not
    // scanned for escapes, a page has several such pieces per token.
    bool Plain = false;
    std::string_view view() const { return std::string_view(*Text).substr(Off, Len); }
  };
  // setRecordText, shareValue and addItem with the key or item in a
  // shared text; an item with bytes to escape is copied as addItem does.
  size_t setRecordText(const SShared &key, std::string_view json);
  // setRecordText of a text already in its script form (appendScriptForm's
  // or pieces of appendScriptQuoted's and plain layout): a script takes it
  // as it is, with no scan for the bytes to change.
  size_t setScriptText(const SShared &key, std::string_view script);
  void shareValue(const SShared &key, size_t from);
  void addItem(int32_t vector, const SShared &item) {
    // A page adds several items per token: a plain piece of the shared
    // text already in use is filed here, without a call.
    if (!item.Plain || item.Text != m_Shared || item.Off > UINT32_MAX || item.Len > INT32_MAX) {
      addSharedItem(vector, item);
      return;
    }
    pushShared(vector, item);
  }

  // Makes the member a vector of strings unless it is one already.
  void ensureVector(std::string_view key);
  // The same, giving the vector's handle for addItem.
  int32_t vectorOf(std::string_view key);
  // Appends a string to the vector member (made when missing).
  void addItem(std::string_view key, std::string_view text);
  // Appends a string to the vector of that handle.
  void addItem(int32_t vector, std::string_view text);

  // Room for that many more members whose keys take about keyBytes, and
  // for itemBytes more of the items of a vector: a large variable is
  // built without growing into fresh memory again and again.
  void reserve(size_t members, size_t keyBytes);
  void reserveItems(int32_t vector, size_t itemBytes);
  // Room for that many more items of a vector, whatever their text.
  void reserveItemCount(int32_t vector, size_t items);

  // About the length of the JSON text (a little less: no escapes).
  size_t textSize() const;
  // The quoted JSON form of a text, as the JSON writer gives it: bytes
  // above 127 stay as they are.
  static void appendQuoted(std::string &out, std::string_view text);
  // The JSON text of appendScript's form: '<' and the bytes above 127
  // changed as there.
  static void appendScriptForm(std::string &out, std::string_view json);
  // appendQuoted's text in that form.
  static void appendScriptQuoted(std::string &out, std::string_view text);
  // The JSON text, byte for byte what DumpJSONA gives for the same tree.
  std::string json() const;
  // `name = <JSON>;` and a line feed, as a script element holds it: "<" is
  // escaped, so a "</script>" of the program's text cannot end the
  // element, and the bytes above 127 are written as UTF-8 of Latin-1.
  void appendScript(std::string &out, const std::string &name) const;
  // The same, handing out to flush whenever it holds more than about
  // flushAt bytes, so that a large variable needs no buffer of its size.
  template <class Flush>
  void appendScript(std::string &out, const std::string &name, size_t flushAt,
                    Flush &&flush) const {
    SFlush sink{flushAt, &flush, [](void *f) { (*static_cast<Flush *>(f))(); }};
    appendScript(out, name, sink);
  }

  // appendScript's text kept in pieces past the variable: the layout, keys
  // and items copied into Own, the values of setScriptText members
  // referred to where they lie, so those texts must outlive the pieces.
  // A page's records run to megabytes, each shown for several tokens.
  struct SPieces {
    // Own's bytes before the text, up to OwnEnd, then the text.
    struct SRef {
      uint32_t OwnEnd = 0;
      uint32_t Len = 0;
      const char *Text = nullptr;
    };
    std::string Own;
    std::vector<SRef> Refs;
    // Calls put with every piece in order (Own's rest last).
    template <class Put> void forEach(Put &&put) const {
      size_t at = 0;
      for (const SRef &r : Refs) {
        put(std::string_view(Own).substr(at, r.OwnEnd - at));
        put(std::string_view(r.Text, r.Len));
        at = r.OwnEnd;
      }
      put(std::string_view(Own).substr(at));
    }
  };
  void appendScriptPieces(SPieces &out, const std::string &name) const;

private:
  // Keys (as they are) and value texts (quoted JSON) lie in one arena, so
  // a member costs no allocation of its own; a value set again is appended
  // anew and the old text is left unused.
  struct SMember {
    // Offsets and lengths of 32 bits: a page has many thousand members.
    uint32_t KeyOff = 0, KeyLen = 0;
    uint32_t ValOff = 0, ValLen = 0;
    // A value kept outside the arena (setRecordText), or null.
    const char *External = nullptr;
    // Index into m_Vectors for a vector member, -1 otherwise.
    int32_t Vector = -1;
    // The key lies in m_Shared.
    bool SharedKey = false;
    // The key was vouched plain (SShared::Plain).
    bool PlainKey = false;
    // The value is in its script form (setScriptText).
    bool ScriptValue = false;
  };
  // An item: its quoted text in Items, or its plain text in m_Shared
  // (written with its quotes).
  struct SItem {
    uint32_t Off = 0;
    uint32_t Len : 31;
    uint32_t Shared : 1;
  };
  struct SVector {
    std::string Items; // the quoted items one after another
    std::vector<SItem> List;
    size_t SharedBytes = 0; // of the shared items, quotes included
  };

  std::string_view keyOf(const SMember &m) const {
    return std::string_view(m.SharedKey ? *m_Shared : m_Arena).substr(m.KeyOff, m.KeyLen);
  }
  std::string_view itemOf(const SVector &v, const SItem &i) const {
    return std::string_view(i.Shared ? *m_Shared : v.Items).substr(i.Off, i.Len);
  }
  // The member's index, or -1.
  int64_t find(std::string_view key) const;
  int64_t find(std::string_view key, size_t hash) const;
  SMember &member(std::string_view key, bool plainKey = false);
  // The member made for a key not there yet, or null.
  SMember *newKey(std::string_view key, bool plainKey);
  // The value of a text member.
  void setValue(SMember &m, std::string_view text);
  // The value of a text member as the quoted text in the arena from at on.
  void setQuotedValue(SMember &m, size_t at);
  // The same for a key in a shared text: a new member refers to it.
  SMember &member(const SShared &key);
  // A member not there yet whose key has that hash.
  SMember &newMember(size_t hash);
  void useShared(const SShared &piece);
  // addItem of any piece.
  void addSharedItem(int32_t vector, const SShared &item);
  // Files a piece of m_Shared as an item of the vector.
  void pushShared(int32_t vector, const SShared &item) {
    SVector &v = m_Vectors[size_t(vector)];
    SItem &i = v.List.emplace_back();
    i.Off = uint32_t(item.Off);
    i.Len = uint32_t(item.Len);
    i.Shared = 1;
    v.SharedBytes += item.Len + 2;
  }
  size_t setRecordText(SMember &m, std::string_view json, bool scriptForm = false);
  void shareValue(SMember &m, const SMember &source);
  static void pushItem(SVector &v, size_t begin);
  // Rehashes into slots (a power of two, twice the members at least).
  void grow(size_t slots);
  struct SFlush {
    size_t At = 0;
    void *Fn = nullptr;
    void (*Call)(void *) = nullptr;
  };
  std::string_view valueOf(const SMember &m) const {
    return m.External ? std::string_view(m.External, m.ValLen)
                      : std::string_view(m_Arena).substr(m.ValOff, m.ValLen);
  }
  void appendScript(std::string &out, const std::string &name, const SFlush &flush) const;
  // refs: setScriptText values are referred to there instead of copied.
  void render(std::string &out, bool script, const SFlush *flush = nullptr,
              SPieces *refs = nullptr) const;

  bool m_Defined = false;
  std::string m_Arena;
  std::vector<SMember> m_Members;
  std::vector<SVector> m_Vectors;
  // Open addressing, a power of two of slots: member index + 1 in the low
  // half (0 for a free slot), the low half of the key's hash in the high
  // half, so that a probe compares keys only on equal hashes and a growth
  // hashes no key again.
  std::vector<uint64_t> m_Slots;
  const std::string *m_Shared = nullptr;
  size_t m_SharedKeyBytes = 0;
  // setNewText's text while it is made.
  std::string m_Text;
};
