// CQBAnyVar: the dynamically typed value of the utility library.
//
// A value is one pointer to a shared data block (or null for undefined).
// Copies share the block; every change first makes sure that this value
// alone holds the block it writes (copy-on-write), at every nesting level.
// Holder counts are plain integers: a value and everything that shares
// blocks with it belong to one thread at a time.
#pragma once

#include "qblib2/Types/QBString.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <new>
#include <vector>

template <class C> class CQBAnyVarExt;

class CQBAnyVar {
public:
  enum EType : int32_t {
    eUndef = 0,
    eStringA = 1,
    eStringW = 2,
    eInt32 = 3,
    eFloat = 4,
    ePtr = 5,
    eBool = 6,
    eInt64 = 7,
    eVector = 256,
    eHash = 257,
  };

  // Hash payload (insertion-ordered map of string keys); see QBAnyVarHash.h.
  struct type_hash_t;
  typedef std::vector<CQBAnyVar> type_vector_t;

  // Hasher of hash keys: the key's getHash().
  struct hash {
    size_t operator()(const CQBAnyVar &v) const { return static_cast<size_t>(v.getHash()); }
  };

  constexpr CQBAnyVar() noexcept : m_pData(nullptr) {}
  CQBAnyVar(const CQBAnyVar &other) noexcept : m_pData(other.m_pData) {
    if (m_pData)
      ++m_pData->m_nRefCount;
  }
  CQBAnyVar(CQBAnyVar &&other) noexcept : m_pData(other.m_pData) { other.m_pData = nullptr; }
  ~CQBAnyVar() { RemoveRef(); }
  CQBAnyVar &operator=(const CQBAnyVar &other) noexcept {
    // Take the new block before letting go of the old one: the source may
    // live inside the block this value releases.
    SData *p = other.m_pData;
    if (p)
      ++p->m_nRefCount;
    RemoveRef();
    m_pData = p;
    return *this;
  }
  CQBAnyVar &operator=(CQBAnyVar &&other) noexcept {
    if (this != &other) {
      SData *p = other.m_pData;
      other.m_pData = nullptr;
      RemoveRef();
      m_pData = p;
    }
    return *this;
  }

  // Lets go of the block; the value is undefined afterwards.
  void RemoveRef() noexcept {
    SData *p = m_pData;
    if (!p)
      return;
    m_pData = nullptr;
    if (--p->m_nRefCount == 0)
      FreeBlock(p);
  }

  EType getType() const { return m_pData ? m_pData->m_eType : eUndef; }
  // Whether both values hold the very same block (both undefined counts).
  bool isSameBlock(const CQBAnyVar &other) const { return m_pData == other.m_pData; }
  // Number of holders of the block (0 for undefined).
  uint32_t getRefCount() const { return m_pData ? m_pData->m_nRefCount : 0; }

  // Scalar setters.
  void setInt32(int v);
  void setInt64(long v);
  void setFloat(double v);
  void setBool(bool v);
  void setPtr(void *v);
  void setString(TPLCSTR<char> v);
  void setString(TPLCSTR<wchar_t> v);
  void setHash();

  // Getters; none fails.
  int getInt32() const;
  long getInt64() const;
  double getFloat() const;
  bool getBool() const;
  void *getPtr() const;
  size_t getCount() const;
  uint64_t getHash() const;
  TQBString<char> getStringA() const;
  TQBString<wchar_t> getStringW() const;

  static TQBString<char> formatTypeA(EType t);
  static TQBString<wchar_t> formatTypeW(EType t);

  // Vectors.
  void setArrayCount(size_t n);
  void setEmtpyVector(size_t n);
  void reserve(size_t n);
  CQBAnyVar &newArrayElement();
  void addToArray(CQBAnyVar v);
  void appendArray(CQBAnyVar other);
  static CQBAnyVar makeVector(const CQBAnyVar &a);
  const CQBAnyVar &operator[](size_t i) const;
  CQBAnyVar &operator[](size_t i);
  bool exists(size_t i, bool bDefined = false) const;

  // Hashes.
  CQBAnyVar &operator()(const CQBAnyVar &key);
  const CQBAnyVar &operator()(const CQBAnyVar &key) const;
  CQBAnyVar &operator()(TPLCSTR<char> key);
  CQBAnyVar &operator()(TPLCSTR<wchar_t> key);
  const CQBAnyVar &operator()(TPLCSTR<char> key) const;
  bool exists(TPLCSTR<char> key, bool bDefined = false) const;
  int remove(const CQBAnyVar &key);
  int remove(TPLCSTR<char> key);
  int remove(TPLCSTR<wchar_t> key);
  void mergeHash(const CQBAnyVar &other, bool bOverwrite);
  void merge(const CQBAnyVar &other);

  // Enumeration.
  CQBAnyVar getFirstKey(CQBAnyVar *pValue = nullptr) const;
  CQBAnyVar getNextKey(const CQBAnyVar &key, CQBAnyVar *pValue = nullptr) const;
  CQBAnyVar getKeys(bool bAll) const;
  CQBAnyVar getValues() const;

  // Key paths.
  const CQBAnyVar &get(const CQBAnyVar &path) const;
  CQBAnyVar &get(const CQBAnyVar &path);
  bool exists(const CQBAnyVar &path, bool bDefined = false) const;
  CQBAnyVar getFirstKeyPath(CQBAnyVar *pValue = nullptr) const;
  CQBAnyVar getNextKeyPath(CQBAnyVar path, CQBAnyVar *pValue = nullptr) const;
  CQBAnyVar findKeyPath(const CQBAnyVar &target) const;
  bool findKeyPath2(int depth, CQBAnyVar &path, const CQBAnyVar &target) const;
  void removeUndef(bool bRecursive);
  TQBString<char> formatKeyPathA() const;
  TQBString<wchar_t> formatKeyPathW() const;

  // Comparison and sorting.
  int compare2(const CQBAnyVar &other, int depth, CQBAnyVar *path, bool bCase) const;
  bool operator<(const CQBAnyVar &other) const { return compare2(other, 0, nullptr, true) < 0; }
  bool operator==(const CQBAnyVar &other) const { return compare2(other, 0, nullptr, true) == 0; }
  void sort(CQBAnyVar path);
  void sortNoCase(CQBAnyVar path);

  // Multi-line dumps (see CQBAnyVarExt::dump2).
  TQBString<char> dumpA(CQBAnyVar options) const;
  TQBString<wchar_t> dumpW(CQBAnyVar options) const;

protected:
  struct SData {
    uint32_t m_nRefCount;
    EType m_eType;
  };

  // Gives this value a fresh block of count 1 with an uninitialised payload
  // of the given size; the caller constructs the payload.
  void AllocData(EType type, size_t payloadSize);
  // Destroys the payload of this value's block (only when the count is 0).
  void DestructData();

  // The payload follows the header at this offset.
  static constexpr size_t kPayloadOffset = 8;
  template <class P> P &payload() const {
    return *std::launder(reinterpret_cast<P *>(reinterpret_cast<char *>(m_pData) + kPayloadOffset));
  }
  template <class P, class... A> static SData *NewBlock(EType type, A &&...args);
  static void FreeBlock(SData *p) noexcept;
  // Replaces this value's block by a fresh one whose payload is built from args.
  template <class P, class... A> void Install(EType type, A &&...args);
  // Whether this value alone holds a block of this type (writable in place).
  bool OwnsBlock(EType type) const {
    return m_pData && m_pData->m_nRefCount == 1 && m_pData->m_eType == type;
  }
  // Writes a scalar payload in place when possible, else installs it.
  template <class P> void SetScalar(EType type, P v);
  template <class C> void SetText(TPLCSTR<C> v);
  template <class P> P &WriteContainer(EType type);
  template <class C> CQBAnyVar &TextMember(TPLCSTR<C> key);
  void SortBy(const CQBAnyVar &path, bool bCase);
  // f applied to a view of the text of a string value (narrow or wide).
  template <class F> auto VisitText(F f) const;

  // Unshared payload of a container of this type: a value of another type
  // is replaced by an empty container, a shared block copied first.
  type_vector_t &writeVector();
  type_hash_t &writeHash();
  const type_vector_t *readVector() const;
  const type_hash_t *readHash() const;

  SData *m_pData;

  template <class C> friend class CQBAnyVarExt;
};

// Static undefined value answered by read-only lookups that find nothing.
extern const CQBAnyVar s_AnyVar_Undef;

// Character-typed view of a value: the same single field, the text
// operations for one character type.
template <class C> class CQBAnyVarExt : public CQBAnyVar {
public:
  CQBAnyVarExt() {}
  CQBAnyVarExt(const CQBAnyVar &v) : CQBAnyVar(v) {}

  TQBString<C> getString() const;
  TQBString<C> FormatString(bool bDoubleQuote) const;
  TQBString<C> formatKeyPath() const;
  TQBString<C> dump2(int level, TQBString<C> name, CQBAnyVar options, CQBAnyVar refs) const;
  TQBString<C> dump2_hashitem(int level, TQBString<C> name, bool &first, const CQBAnyVar &key,
                              CQBAnyVar options, CQBAnyVar refs) const;
};

template <> TQBString<char> CQBAnyVarExt<char>::getString() const;
template <> TQBString<wchar_t> CQBAnyVarExt<wchar_t>::getString() const;
template <> TQBString<char> CQBAnyVarExt<char>::FormatString(bool bDoubleQuote) const;
template <> TQBString<wchar_t> CQBAnyVarExt<wchar_t>::FormatString(bool bDoubleQuote) const;
extern template class CQBAnyVarExt<char>;
extern template class CQBAnyVarExt<wchar_t>;

// Sort predicates.
bool QBAnyVarLower(const CQBAnyVar &a, const CQBAnyVar &b, const CQBAnyVar &path);
bool QBAnyVarLowerNoCase2(const CQBAnyVar &a, const CQBAnyVar &b, const CQBAnyVar &path);
bool QBAnyVarLowerNoCase(const CQBAnyVar &a, const CQBAnyVar &b);

std::ostream &operator<<(std::ostream &os, const CQBAnyVar &v);
std::wostream &operator<<(std::wostream &os, const CQBAnyVar &v);
