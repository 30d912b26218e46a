// Copy-on-write property: random mutation sequences on a variant tree,
// mirrored on a deep-copying model, while snapshot copies are held.
// Snapshots never change and the variant always equals the model.
#include "QBAnyVarTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace qbtest;

namespace {

// Deep-copying model of the subset of values the mutations build.
struct SModel {
  // kind tells which one of the fields below is valid. Mutations assign a fresh SModel before
  // setting a new kind, so no contents of the former kind are left behind.
  enum EKind { eUndef, eInt, eStr, eVec, eHash } kind = eUndef;
  int i = 0;
  std::string s;
  std::vector<SModel> vec;
  // A list of pairs instead of a map, because the variant Hash keeps insertion order and the
  // fingerprints compare that order too.
  std::vector<std::pair<std::string, SModel>> hash;

  // Returns null for an unknown key. The pointer refers into hash and is invalid once an entry is
  // added or erased.
  SModel *member(const std::string &key) {
    for (auto &kv : hash)
      if (kv.first == key)
        return &kv.second;
    return nullptr;
  }
};

// Both fingerprint overloads must produce the same text character for character: a Vector of 1 and
// undefined is "V[I1,U,]" in each. The "?" of the default case never comes from the model, so a
// type the model does not know makes the comparison fail.
std::string fingerprint(const CQBAnyVar &v) {
  switch (v.getType()) {
  case CQBAnyVar::eUndef:
    return "U";
  case CQBAnyVar::eInt32:
    return "I" + std::to_string(v.getInt32());
  case CQBAnyVar::eStringA:
    return "S'" + std::string(v.getStringA()) + "'";
  case CQBAnyVar::eVector: {
    std::string r = "V[";
    for (size_t i = 0; i < v.getCount(); ++i)
      r += fingerprint(v[i]) + ",";
    return r + "]";
  }
  case CQBAnyVar::eHash: {
    std::string r = "H{";
    CQBAnyVar value;
    for (CQBAnyVar k = v.getFirstKey(&value); k.getType(); k = v.getNextKey(k, &value))
      r += std::string(k.getStringA()) + "=" + fingerprint(value) + ";";
    return r + "}";
  }
  default:
    return "?" + std::string(CQBAnyVar::formatTypeA(v.getType()));
  }
}

std::string fingerprint(const SModel &m) {
  switch (m.kind) {
  case SModel::eUndef:
    return "U";
  case SModel::eInt:
    return "I" + std::to_string(m.i);
  case SModel::eStr:
    return "S'" + m.s + "'";
  case SModel::eVec: {
    std::string r = "V[";
    for (const SModel &e : m.vec)
      r += fingerprint(e) + ",";
    return r + "]";
  }
  case SModel::eHash: {
    std::string r = "H{";
    for (const auto &kv : m.hash)
      r += kv.first + "=" + fingerprint(kv.second) + ";";
    return r + "}";
  }
  }
  return "";
}

class CMutator {
public:
  explicit CMutator(unsigned seed) : m_rng(seed) {}

  // Gives 0 to n - 1. n must be at least 1, so callers check that a container has members before
  // choosing one.
  int rnd(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
  std::string word() { return std::string(1, char('a' + rnd(5))); }

  // A random existing member: the key path for the variant and the model node.
  SModel *pick(SModel &root, CQBAnyVar &path) {
    // The empty path names the root, which is the result when the loop stops at once.
    path.setEmtpyVector(0);
    SModel *cur = &root;
    // Each round goes one level deeper with a chance of two in three and ends early at a scalar or
    // an empty container. Path and model pointer advance together, so they name the same member.
    while (rnd(3) != 0) {
      if (cur->kind == SModel::eVec && !cur->vec.empty()) {
        int i = rnd(int(cur->vec.size()));
        path.addToArray(I32(i));
        cur = &cur->vec[size_t(i)];
      } else if (cur->kind == SModel::eHash && !cur->hash.empty()) {
        auto &kv = cur->hash[size_t(rnd(int(cur->hash.size())))];
        path.addToArray(S(kv.first));
        cur = &kv.second;
      } else {
        break;
      }
    }
    return cur;
  }

  // Applies one random mutation to both sides. pick chooses an existing member, so v.get(path)
  // creates nothing on the way, but as write access it must detach every block on the path that a
  // snapshot shares.
  void step(CQBAnyVar &v, SModel &m) {
    CQBAnyVar path;
    SModel *node = pick(m, path);
    switch (rnd(10)) {
    case 0: {
      int i = rnd(100);
      v.get(path).setInt32(i);
      *node = SModel();
      node->kind = SModel::eInt;
      node->i = i;
      break;
    }
    case 1: {
      std::string s = word();
      v.get(path).setString(TPLCSTR<char>(s.c_str()));
      *node = SModel();
      node->kind = SModel::eStr;
      node->s = s;
      break;
    }
    case 2: {
      // Write a member, creating the Hash and the entry when missing.
      std::string k = word();
      int i = rnd(100);
      v.get(path)(TPLCSTR<char>(k.c_str())).setInt32(i);
      if (node->kind != SModel::eHash)
        *node = SModel(), node->kind = SModel::eHash;
      SModel *e = node->member(k);
      // The pointer is taken again after emplace_back, because growing the list may move its
      // elements.
      if (!e) {
        node->hash.emplace_back(k, SModel());
        e = &node->hash.back().second;
      }
      *e = SModel();
      e->kind = SModel::eInt;
      e->i = i;
      break;
    }
    case 3: {
      int i = rnd(100);
      v.get(path).addToArray(I32(i));
      if (node->kind != SModel::eVec)
        *node = SModel(), node->kind = SModel::eVec;
      SModel e;
      e.kind = SModel::eInt;
      e.i = i;
      node->vec.push_back(e);
      break;
    }
    case 4: {
      // Remove a member of a container.
      CQBAnyVar &target = v.get(path);
      // For a scalar or an empty container only the write access above takes place, and it must
      // leave the content as it was. Otherwise the variant goes first, since it needs the key text
      // that the erase then destroys.
      if (node->kind == SModel::eHash && !node->hash.empty()) {
        size_t j = size_t(rnd(int(node->hash.size())));
        EXPECT_EQ(target.remove(TPLCSTR<char>(node->hash[j].first.c_str())), 1);
        node->hash.erase(node->hash.begin() + ptrdiff_t(j));
      } else if (node->kind == SModel::eVec && !node->vec.empty()) {
        size_t j = size_t(rnd(int(node->vec.size())));
        EXPECT_EQ(target.remove(I32(int(j))), 1);
        node->vec.erase(node->vec.begin() + ptrdiff_t(j));
      }
      break;
    }
    case 5: {
      if (rnd(2)) {
        v.get(path).setHash();
        *node = SModel();
        node->kind = SModel::eHash;
      } else {
        // n is 0 to 2. The elements added by resize are undefined models, matching the undefined
        // elements of the new variant Vector.
        size_t n = size_t(rnd(3));
        v.get(path).setEmtpyVector(n);
        *node = SModel();
        node->kind = SModel::eVec;
        node->vec.resize(n);
      }
      break;
    }
    case 6:
    case 7: {
      // Share a subtree inside the tree itself (copy = one increment).
      CQBAnyVar from;
      SModel *src = pick(m, from);
      // The source may lie inside the target or contain it, so both sides take their copy before
      // the target is overwritten. If the target is below the source, it receives the earlier
      // state of the tree, and no cycle arises.
      SModel copy = *src;
      CQBAnyVar shared = static_cast<const CQBAnyVar &>(v).get(from);
      v.get(path) = shared;
      *node = copy;
      break;
    }
    case 8: {
      // Sort a Vector of numbers.
      if (node->kind != SModel::eVec)
        break;
      // The model compares only i, so other kinds are left out. An empty Vector passes the test
      // and is sorted without effect.
      bool allInt = std::all_of(node->vec.begin(), node->vec.end(),
                                [](const SModel &e) { return e.kind == SModel::eInt; });
      if (!allInt)
        break;
      v.get(path).sort(CQBAnyVar());
      std::stable_sort(node->vec.begin(), node->vec.end(),
                       [](const SModel &a, const SModel &b) { return a.i < b.i; });
      break;
    }
    case 9: {
      // Write an element by index (growing the Vector).
      size_t i = size_t(rnd(4));
      int x = rnd(100);
      // The index is 0 to 3. A target that is no Vector is replaced by one, and a short one grows
      // with undefined elements, as the resize below repeats for the model.
      v.get(path)[i].setInt32(x);
      if (node->kind != SModel::eVec)
        *node = SModel(), node->kind = SModel::eVec;
      if (node->vec.size() <= i)
        node->vec.resize(i + 1);
      node->vec[i] = SModel();
      node->vec[i].kind = SModel::eInt;
      node->vec[i].i = x;
      break;
    }
    }
  }

private:
  std::mt19937 m_rng;
};

} // namespace

TEST(QBAnyVarCopyOnWrite, RandomMutationsNeverReachSnapshots) {
  for (unsigned seed = 1; seed <= 3000; ++seed) {
    CMutator mut(seed);
    CQBAnyVar v;
    SModel m;
    // Grow a starting tree.
    for (int i = 0; i < 12; ++i)
      mut.step(v, m);
    ASSERT_EQ(fingerprint(v), fingerprint(m)) << "seed " << seed;

    std::vector<std::pair<CQBAnyVar, std::string>> snapshots;
    // The text is taken at once and shares nothing with the variant, so it stays a true record.
    // The held copy keeps the blocks shared, which forces later writes to detach.
    snapshots.emplace_back(v, fingerprint(v));
    for (int i = 0; i < 25; ++i) {
      if (mut.rnd(5) == 0) {
        // Also hold a nested member; it must not change either.
        CQBAnyVar path;
        mut.pick(m, path);
        // The const overload reads the member without detaching it, so the snapshot shares its
        // block with the live tree.
        CQBAnyVar member = static_cast<const CQBAnyVar &>(v).get(path);
        snapshots.emplace_back(member, fingerprint(member));
      }
      mut.step(v, m);
      ASSERT_EQ(fingerprint(v), fingerprint(m)) << "seed " << seed << " step " << i;
    }
    for (const auto &s : snapshots)
      ASSERT_EQ(fingerprint(s.first), s.second) << "seed " << seed;
  }
}

TEST(QBAnyVarCopyOnWrite, NestedWriteThroughCopyLeavesOriginal) {
  CQBAnyVar a = H({{"x", H({{"y", Vec({I32(1), I32(2)})}})}});
  CQBAnyVar b = a;
  // The write goes through three levels that b shares with a. Each of them has to detach, or the
  // 20 would show up in a.
  b(TPLCSTR<char>("x"))(TPLCSTR<char>("y"))[1].setInt32(20);
  EXPECT_EQ(a(TPLCSTR<char>("x"))(TPLCSTR<char>("y"))[1].getInt32(), 2);
  EXPECT_EQ(b(TPLCSTR<char>("x"))(TPLCSTR<char>("y"))[1].getInt32(), 20);

  // Members not on the written path still share their blocks.
  CQBAnyVar c = H({{"p", Vec({I32(1)})}, {"q", Vec({I32(2)})}});
  CQBAnyVar d = c;
  d(TPLCSTR<char>("p"))[0].setInt32(9);
  // The checks need const references: a non-const call is write access and could itself detach the
  // blocks whose sharing is tested.
  const CQBAnyVar &cc = c;
  const CQBAnyVar &dc = d;
  EXPECT_TRUE(cc(TPLCSTR<char>("q")).isSameBlock(dc(TPLCSTR<char>("q"))));
  EXPECT_FALSE(cc(TPLCSTR<char>("p")).isSameBlock(dc(TPLCSTR<char>("p"))));
  EXPECT_EQ(cc(TPLCSTR<char>("p"))[0].getInt32(), 1);
}
