// The dimension numbers an assignment pairs between its two sides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace MatrixAST {

// A list of dimension numbers in one word: up to seven numbers below 256
// (every assignment of a real program) sit in the word itself, any other
// list in a vector on the heap. Every assignment node holds two of these,
// and a node copied by a clone copies them without an allocation.
class CDimList {
public:
  class const_iterator {
    const CDimList *L;
    size_t I;

  public:
    const_iterator(const CDimList *l, size_t i) : L(l), I(i) {}
    uint64_t operator*() const { return (*L)[I]; }
    const_iterator &operator++() {
      ++I;
      return *this;
    }
    bool operator==(const const_iterator &o) const { return I == o.I; }
    bool operator!=(const const_iterator &o) const { return I != o.I; }
  };

  CDimList() = default;
  CDimList(std::initializer_list<uint64_t> l) { assign(l.begin(), l.end()); }
  CDimList(const CDimList &o) : W(o.isInline() ? o.W : spill(*o.heap())) {}
  CDimList(CDimList &&o) noexcept : W(o.W) { o.W = EmptyWord; }
  CDimList &operator=(const CDimList &o);
  CDimList &operator=(CDimList &&o) noexcept;
  CDimList &operator=(std::initializer_list<uint64_t> l) {
    clear();
    assign(l.begin(), l.end());
    return *this;
  }
  ~CDimList() { clear(); }

  size_t size() const { return isInline() ? size_t((W >> 1) & 7) : heap()->size(); }
  bool empty() const { return size() == 0; }
  uint64_t operator[](size_t i) const {
    return isInline() ? (W >> (8 + 8 * i)) & 0xFF : (*heap())[i];
  }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  void push_back(uint64_t v);
  void clear();

  friend bool operator==(const CDimList &a, const CDimList &b);
  friend bool operator!=(const CDimList &a, const CDimList &b) { return !(a == b); }

private:
  // Bit 0 set: inline, bits 1-3 the count, byte k + 1 entry k. Bit 0
  // clear: the address of the heap vector.
  static constexpr uint64_t EmptyWord = 1;
  static constexpr size_t InlineCapacity = 7;

  bool isInline() const { return W & 1; }
  std::vector<uint64_t> *heap() const { return reinterpret_cast<std::vector<uint64_t> *>(W); }
  static uint64_t spill(const std::vector<uint64_t> &v) {
    return reinterpret_cast<uint64_t>(new std::vector<uint64_t>(v));
  }
  template <class It> void assign(It first, It last) {
    for (; first != last; ++first)
      push_back(*first);
  }

  uint64_t W = EmptyWord;
};

} // namespace MatrixAST
