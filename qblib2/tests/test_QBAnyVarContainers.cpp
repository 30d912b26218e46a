// Variant containers: vectors, hash entries, the insertion-ordered hash,
// enumeration, key paths, removal and merging.
#include "QBAnyVarTestUtil.h"

#include "qblib2/Types/QBAnyVarHash.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qbtest;

namespace {
// Binding to const selects the const overloads of the index, call and get operations, which read
// without creating members. The result refers to the argument itself, so a temporary passed in, as
// in ro(I32(1)), is valid only until the end of that full expression.
const CQBAnyVar &ro(const CQBAnyVar &v) { return v; }
TPLCSTR<char> k(const char *s) { return TPLCSTR<char>(s); }
} // namespace

TEST(QBAnyVarVector, BuildingAndResizing) {
  CQBAnyVar v;
  // Non-const indexing turns the undefined value into a Vector and grows it to index + 1 elements.
  // Index 3 gives a count of 4, with elements 0 to 2 left undefined.
  v[3].setInt32(7); // writing element 3 of an undefined value
  EXPECT_EQ(Show(v), "[U,U,U,7]");
  // The second argument decides whether an undefined element counts. Element 0 has a slot but no
  // value, so it passes with false and fails with true; index 4 is past the end and fails even
  // with false.
  EXPECT_TRUE(v.exists(size_t(0), false));
  EXPECT_FALSE(v.exists(size_t(0), true));
  EXPECT_TRUE(v.exists(size_t(3), true));
  EXPECT_FALSE(v.exists(size_t(4), false));
  EXPECT_TRUE(ro(v)[99].isSameBlock(s_AnyVar_Undef));
  EXPECT_EQ(v.getCount(), 4u); // read-only access created nothing

  CQBAnyVar five = Vec({I32(1), I32(2), I32(3), I32(4), I32(5)});
  CQBAnyVar a = five, b = five, c = five;
  // Resizing keeps the leading elements: 5 to 2 leaves [1,2], and going on to 4 pads with two
  // undefined ones instead of bringing 3 and 4 back. setEmtpyVector drops the old contents, and
  // reserve(1) cuts the count as well. The last check on five shows that each copy detached before
  // it changed.
  a.setArrayCount(2);
  EXPECT_EQ(Show(a), "[1,2]");
  a.setArrayCount(4);
  EXPECT_EQ(Show(a), "[1,2,U,U]");
  b.setEmtpyVector(2);
  EXPECT_EQ(Show(b), "[U,U]");
  c.reserve(1);
  EXPECT_EQ(Show(c), "[1]");
  EXPECT_EQ(Show(five), "[1,2,3,4,5]");

  CQBAnyVar s = I32(3);
  s.reserve(5); // not a Vector: unchanged
  EXPECT_EQ(Show(s), "3");
  // Unlike reserve, setArrayCount converts a scalar. The old number 3 is dropped and does not
  // become element 0.
  s.setArrayCount(2);
  EXPECT_EQ(Show(s), "[U,U]");

  CQBAnyVar n = S("x");
  // Appending to a non-Vector replaces it with an empty Vector first, so the text 'x' is lost.
  // newArrayElement returns a reference to the new, still undefined element for the caller to
  // fill.
  n.newArrayElement().setInt32(1);
  n.addToArray(S("y"));
  EXPECT_EQ(Show(n), "[1,'y']");
  n.appendArray(Vec({I32(2), I32(3)}));
  EXPECT_EQ(Show(n), "[1,'y',2,3]");
  // Source and target are one object here, so the append has to work from the four elements
  // present at the start; following the growing count would never end.
  n.appendArray(n); // appending itself doubles it
  EXPECT_EQ(Show(n), "[1,'y',2,3,1,'y',2,3]");

  CQBAnyVar i = I32(4);
  // The conversion to a Vector happens even though nothing is appended, so the 4 is gone and an
  // empty Vector remains.
  i.appendArray(I32(9)); // a scalar appends nothing
  EXPECT_EQ(Show(i), "[]");

  CQBAnyVar one = CQBAnyVar::makeVector(S("z"));
  EXPECT_EQ(Show(one), "['z']");
}

TEST(QBAnyVarVector, OversizedWritesThrowLengthError) {
  CQBAnyVar v;
  // size_t(-1) is the largest index, and index + 1 would wrap to 0, so growth must be refused
  // before such a sum is used. The value has already become a Vector when the exception leaves, as
  // the type check shows.
  EXPECT_THROW(v[size_t(-1)], std::length_error);
  EXPECT_EQ(v.getType(), CQBAnyVar::eVector);
  CQBAnyVar w;
  // On write access a negative path index ends in the same exception. Read access with -1 answers
  // the static undefined value instead, see GetAndExists.
  EXPECT_THROW(w.get(Vec({I32(-1)})), std::length_error);
}

TEST(QBAnyVarHash, KeysAndEntries) {
  CQBAnyVar h;
  h(I32(5)).setInt32(1); // a number key becomes the text of the number
  EXPECT_EQ(Show(h), "{'5':1}");
  EXPECT_EQ(ro(h)(S("5")).getInt32(), 1);
  EXPECT_EQ(ro(h)(k("5")).getInt32(), 1);
  // An undefined key is accepted too and is stored under the text 'undef'.
  h(U()).setInt32(2);
  EXPECT_EQ(Show(h), "{'5':1,'undef':2}");

  // Narrow and wide keys of the same text are one entry; the first form stays.
  CQBAnyVar x;
  x(k("xx")).setInt32(1);
  x(TPLCSTR<wchar_t>(L"xx")).setString(TPLCSTR<char>("s"));
  EXPECT_EQ(x.getCount(), 1u);
  EXPECT_EQ(Show(x), "{'xx':'s'}");

  // Read access creates nothing and answers the static undefined value.
  EXPECT_TRUE(ro(x)(k("none")).isSameBlock(s_AnyVar_Undef));
  EXPECT_TRUE(ro(I32(1))(k("a")).isSameBlock(s_AnyVar_Undef));
  EXPECT_EQ(x.getCount(), 1u);

  EXPECT_TRUE(x.exists(k("xx"), true));
  // The bare non-const call is already a write access: it creates entry 'u' with an undefined
  // value. That is why exists finds it with false but not with true.
  x(k("u"));
  EXPECT_TRUE(x.exists(k("u"), false));
  EXPECT_FALSE(x.exists(k("u"), true));
  EXPECT_FALSE(x.exists(k("v"), false));

  // Write access replaces a non-Hash.
  CQBAnyVar s = S("text");
  s(k("a")).setInt32(1);
  EXPECT_EQ(Show(s), "{'a':1}");
}

TEST(QBAnyVarHash, KeepsInsertionOrder) {
  CQBAnyVar h;
  for (const char *key : {"c", "a", "b"})
    h(k(key)).setInt32(1);
  EXPECT_EQ(KeyOrder(h), "c,a,b");
  h(k("a")).setInt32(2); // writing an existing key does not move it
  EXPECT_EQ(KeyOrder(h), "c,a,b");

  CQBAnyVar abc = H({{"a", I32(1)}, {"b", I32(2)}, {"c", I32(3)}});
  // Removing a key gives up its place. Writing 'b' again appends it, so a,b,c becomes a,c,b.
  EXPECT_EQ(abc.remove(k("b")), 1);
  abc(k("b")).setInt32(4);
  EXPECT_EQ(Show(abc), "{'a':1,'c':3,'b':4}");
  EXPECT_EQ(abc.remove(k("nope")), 0);

  CQBAnyVar hundred;
  // Keys go in from k99 down to k0, so the insertion order is not the order of the key texts. Key
  // k50 holds 49, and only the copy gets -1 there.
  for (int i = 0; i < 100; ++i)
    hundred(k(("k" + std::to_string(99 - i)).c_str())).setInt32(i);
  EXPECT_EQ(hundred.getCount(), 100u);
  CQBAnyVar copy = hundred;
  copy(k("k50")).setInt32(-1);
  int i = 0;
  CQBAnyVar vs, vc;
  // Both hashes are walked in lockstep. The walk ends when the next key is undefined, whose type
  // tests as zero; the final check on i catches a walk that stops early.
  for (CQBAnyVar ks = hundred.getFirstKey(&vs), kc = copy.getFirstKey(&vc); ks.getType();
       ks = hundred.getNextKey(ks, &vs), kc = copy.getNextKey(kc, &vc), ++i) {
    EXPECT_EQ(std::string(ks.getStringA()), "k" + std::to_string(99 - i));
    EXPECT_EQ(std::string(kc.getStringA()), std::string(ks.getStringA()));
    EXPECT_EQ(vs.getInt32(), i);
    EXPECT_EQ(vc.getInt32(), ks.getStringA() == "k50" ? -1 : i);
  }
  EXPECT_EQ(i, 100);
}

TEST(QBAnyVarHash, ContainerDirectly) {
  CQBAnyVar::type_hash_t h;
  EXPECT_EQ(h.erase(S("x")), 0); // erasing from an empty hash
  h.findOrAppend(S("x")).m_value.setInt32(1);
  // The wide key finds the entry made with the narrow one, so its value is overwritten while the
  // stored key keeps the type eStringA.
  h.findOrAppend(W(L"x")).m_value.setInt32(2);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h.first()->m_key.getType(), CQBAnyVar::eStringA);
  EXPECT_EQ(h.first()->m_value.getInt32(), 2);
  h.findOrAppend(S("y"));
  h.findOrAppend(S("z"));
  // Copying the container gives it its own list of entries, but each value still shares its block
  // with the source. Erasing 'y' from h therefore leaves all three entries in copy.
  CQBAnyVar::type_hash_t copy(h);
  EXPECT_EQ(copy.size(), 3u);
  EXPECT_TRUE(copy.find(S("x"))->m_value.isSameBlock(h.find(S("x"))->m_value));
  EXPECT_EQ(h.erase(S("y")), 1);
  EXPECT_EQ(h.size(), 2u);
  EXPECT_EQ(copy.size(), 3u);
  std::string order;
  for (const CQBAnyVar::type_hash_t::SElement *e = copy.first(); e; e = copy.next(*e))
    order += e->m_key.getStringA();
  EXPECT_EQ(order, "xyz");
  h.clear();
  EXPECT_EQ(h.size(), 0u);
  EXPECT_EQ(h.first(), nullptr);
}

TEST(QBAnyVarHash, SortsOrderByValueStably) {
  CQBAnyVar h = H({{"x", I32(3)}, {"y", I32(1)}, {"z", I32(2)}});
  // An undefined sort key means that the values themselves are compared, while each key moves
  // along with its value.
  h.sort(CQBAnyVar());
  EXPECT_EQ(Show(h), "{'y':1,'z':2,'x':3}");
  CQBAnyVar s = H({{"x", I32(2)}, {"y", I32(1)}, {"z", I32(2)}});
  s.sort(CQBAnyVar());
  // The values of x and z are both 2, so they keep their insertion order behind y.
  EXPECT_EQ(Show(s), "{'y':1,'x':2,'z':2}");
  CQBAnyVar t = H({{"a", I32(10)}, {"b", I32(5)}, {"c", I32(7)}});
  CQBAnyVar before = t;
  t.sort(CQBAnyVar());
  EXPECT_EQ(KeyOrder(t), "b,c,a");
  EXPECT_EQ(KeyOrder(before), "a,b,c"); // the shared original keeps its order

  // By a member; entries without it sort as undefined, first.
  CQBAnyVar r =
      H({{"p", H({{"n", I32(2)}})}, {"q", H({{"m", I32(0)}})}, {"s", H({{"n", I32(1)}})}});
  r.sort(S("n"));
  EXPECT_EQ(KeyOrder(r), "q,s,p");
  CQBAnyVar w = H({{"p", S("b")}, {"q", S("A")}, {"s", S("a")}});
  w.sortNoCase(CQBAnyVar());
  // Ignoring case, 'A' and 'a' are equal, so q stays before s. The case-sensitive sort below gives
  // the same order for another reason: 'A' has the lower character code.
  EXPECT_EQ(KeyOrder(w), "q,s,p");
  w.sort(CQBAnyVar());
  EXPECT_EQ(KeyOrder(w), "q,s,p");
}

TEST(QBAnyVarHash, RemoveRules) {
  CQBAnyVar v = Vec({S("a"), S("b"), S("c")});
  // A Vector argument is a list of keys removed one after the other. Index 0 takes 'a' and leaves
  // ['b','c'], so index 1 then means 'c'. The result counts the removals.
  EXPECT_EQ(v.remove(Vec({I32(0), I32(1)})), 2); // indexes follow the earlier removals
  EXPECT_EQ(Show(v), "['b']");
  EXPECT_EQ(v.remove(S("b")), 0);
  EXPECT_EQ(v.remove(I32(-1)), 0);
  EXPECT_EQ(v.remove(I32(1)), 0);
  EXPECT_EQ(v.remove(I64(0)), 1);
  EXPECT_EQ(Show(v), "[]");

  CQBAnyVar h = H({{"a", I32(1)}, {"b", I32(2)}});
  EXPECT_EQ(h.remove(I32(0)), 0);
  EXPECT_EQ(h.remove(TPLCSTR<wchar_t>(L"a")), 1);
  // Keys in the list that are not found are skipped without stopping the rest: 'b' counts, 'zz'
  // does not.
  EXPECT_EQ(h.remove(Vec({S("b"), S("zz")})), 1);
  EXPECT_EQ(Show(h), "{}");
  CQBAnyVar sc = I32(1);
  EXPECT_EQ(sc.remove(S("a")), 0);

  // A shared container detaches even when nothing is removed.
  CQBAnyVar s = H({{"a", I32(1)}});
  CQBAnyVar t = s;
  EXPECT_EQ(t.remove(k("zz")), 0);
  EXPECT_FALSE(t.isSameBlock(s));
}

TEST(QBAnyVarHash, EnumerationAndKeys) {
  CQBAnyVar h = H({{"a", I32(1)}, {"b", U()}, {"c", I32(3)}});
  CQBAnyVar value;
  CQBAnyVar first = h.getFirstKey(&value);
  EXPECT_EQ(Show(first), "'a'");
  EXPECT_EQ(value.getInt32(), 1);
  // The walk holds no state of its own: getNextKey looks up the key it is given and steps on from
  // there. An unknown key therefore gives the same undefined answer as the end of the container.
  EXPECT_EQ(Show(h.getNextKey(S("b"), &value)), "'c'");
  EXPECT_EQ(h.getNextKey(S("c")).getType(), CQBAnyVar::eUndef);
  EXPECT_EQ(h.getNextKey(S("zz")).getType(), CQBAnyVar::eUndef);
  EXPECT_EQ(h.getNextKey(I32(0)).getType(), CQBAnyVar::eUndef);
  // With false, getKeys leaves out entries whose value is undefined. getValues has no such filter,
  // so its positions match those of getKeys(true).
  EXPECT_EQ(Show(h.getKeys(false)), "['a','c']");
  EXPECT_EQ(Show(h.getKeys(true)), "['a','b','c']");
  EXPECT_EQ(Show(h.getValues()), "[1,U,3]");

  CQBAnyVar v = Vec({S("x"), U()});
  EXPECT_EQ(Show(v.getFirstKey(&value)), "0");
  EXPECT_EQ(Show(value), "'x'");
  // The 42 is a marker. It proves that getNextKey really writes the undefined element 1 into value
  // rather than leaving the old content there.
  value = I32(42);
  EXPECT_EQ(Show(v.getNextKey(I32(0), &value)), "1");
  EXPECT_EQ(value.getType(), CQBAnyVar::eUndef);
  EXPECT_EQ(v.getNextKey(I32(1)).getType(), CQBAnyVar::eUndef);
  EXPECT_EQ(v.getNextKey(I32(-1)).getType(), CQBAnyVar::eUndef);
  EXPECT_EQ(Show(v.getKeys(false)), "[0]");
  EXPECT_EQ(Show(v.getKeys(true)), "[0,1]");
  // A Vector is its own list of values, so the same block comes back and no new container is
  // built.
  EXPECT_TRUE(v.getValues().isSameBlock(v));

  // Empty containers and scalars give no key and leave the value alone.
  value = I32(7);
  EXPECT_EQ(H({}).getFirstKey(&value).getType(), CQBAnyVar::eUndef);
  EXPECT_EQ(I32(1).getFirstKey(&value).getType(), CQBAnyVar::eUndef);
  EXPECT_EQ(value.getInt32(), 7);
  EXPECT_EQ(I32(1).getKeys(true).getType(), CQBAnyVar::eUndef);
  EXPECT_EQ(Show(H({}).getKeys(true)), "[]");
}

TEST(QBAnyVarHash, MergeHashAndMerge) {
  CQBAnyVar a = H({{"x", I32(1)}, {"u", U()}});
  CQBAnyVar b = H({{"x", I32(2)}, {"u", I32(5)}, {"y", I32(3)}});
  CQBAnyVar keep = a;
  // Without overwriting, an entry is taken over only if the target lacks it or holds it undefined:
  // x keeps 1, u becomes 5 and y is appended.
  keep.mergeHash(b, false);
  EXPECT_EQ(Show(keep), "{'x':1,'u':5,'y':3}");
  CQBAnyVar over = a;
  over.mergeHash(b, true);
  EXPECT_EQ(Show(over), "{'x':2,'u':5,'y':3}");
  CQBAnyVar s = I32(1);
  // With no Hash on either side the target still ends up as an empty Hash, and its number is lost.
  s.mergeHash(I32(2), true);
  EXPECT_EQ(Show(s), "{}");

  CQBAnyVar d =
      H({{"h", H({{"p", I32(1)}, {"q", I32(2)}})}, {"s", I32(1)}, {"v", Vec({I32(1), I32(2)})}});
  CQBAnyVar e = H({{"h", H({{"q", I32(20)}, {"r", I32(30)}})},
                   {"s", S("new")},
                   {"v", Vec({U(), U(), I32(3)})},
                   {"n", I32(9)}});
  CQBAnyVar original = d;
  // Merging descends where both sides hold a Hash: h keeps p, takes the new q and gains r. Other
  // values are replaced whole, so v becomes [U,U,3] and not [1,2,3].
  d.merge(e);
  EXPECT_EQ(Show(d), "{'h':{'p':1,'q':20,'r':30},'s':'new','v':[U,U,3],'n':9}");
  EXPECT_EQ(Show(original), "{'h':{'p':1,'q':2},'s':1,'v':[1,2]}");
  CQBAnyVar self = original;
  self.merge(self);
  EXPECT_TRUE(self.isSameBlock(original));
  self.merge(U());
  EXPECT_EQ(self.getType(), CQBAnyVar::eUndef);
}

TEST(QBAnyVarKeyPath, GetAndExists) {
  CQBAnyVar t = H({{"a", Vec({I32(10), H({{"b", S("deep")}, {"u", U()}})})}});
  // Undefined, an empty path, a floating-point number, a boolean and a Hash name no step, so get
  // answers the value itself and not the undefined value.
  EXPECT_TRUE(ro(t).get(U()).isSameBlock(t));
  EXPECT_TRUE(ro(t).get(Vec({})).isSameBlock(t));
  EXPECT_TRUE(ro(t).get(F(1.5)).isSameBlock(t));
  EXPECT_TRUE(ro(t).get(B(true)).isSameBlock(t));
  EXPECT_TRUE(ro(t).get(H({{"x", U()}})).isSameBlock(t));
  EXPECT_EQ(Show(ro(t).get(Vec({S("a"), I32(1), S("b")}))), "'deep'");
  EXPECT_EQ(Show(ro(t).get(Vec({W(L"a"), I64(0)}))), "10");
  CQBAnyVar a = ro(t).get(S("a"));
  EXPECT_TRUE(ro(a).get(I32(-1)).isSameBlock(s_AnyVar_Undef));
  EXPECT_TRUE(ro(a).get(I32(2)).isSameBlock(s_AnyVar_Undef));

  EXPECT_TRUE(t.exists(U(), true));
  EXPECT_TRUE(U().exists(U(), false));
  EXPECT_FALSE(U().exists(U(), true));
  // On a path the last step must be defined even with false. This differs from the single text key
  // in KeysAndEntries, where an undefined entry exists when false is passed.
  EXPECT_TRUE(t.exists(Vec({S("a"), I32(1), S("b")}), false));
  EXPECT_FALSE(t.exists(Vec({S("a"), I32(1), S("u")}), false)); // last step undefined
  EXPECT_FALSE(t.exists(Vec({S("a"), I32(5)}), false));
  EXPECT_TRUE(t.exists(Vec({}), true));
  EXPECT_TRUE(a.exists(I32(1), true));
  EXPECT_FALSE(a.exists(I32(-1), false));
  // A floating-point key does not exist, although get with such a key answers the whole value.
  // Code must not take a result from get as proof that the key is there.
  EXPECT_FALSE(t.exists(F(1.0), false));
  EXPECT_TRUE(t.exists(S("a"), true));
  EXPECT_FALSE(t.exists(S("zz"), false));

  // Write access creates every missing step.
  CQBAnyVar w;
  // The steps choose the containers: 'x' makes w a Hash, 2 makes that entry a Vector of three
  // elements, and 'y' makes element 2 a Hash.
  w.get(Vec({S("x"), I32(2), S("y")})).setInt32(1);
  EXPECT_EQ(Show(w), "{'x':[U,U,{'y':1}]}");
  EXPECT_TRUE(w.get(F(0.5)).isSameBlock(w));
  CQBAnyVar copy = w;
  w.get(Vec({S("x"), I32(2), S("y")})).setInt32(2);
  EXPECT_EQ(Show(copy), "{'x':[U,U,{'y':1}]}");
}

TEST(QBAnyVarKeyPath, WalkVisitsEveryMemberInOrder) {
  CQBAnyVar t = H({{"a", Vec({I32(1), I32(2)})}, {"b", I32(1)}});
  std::vector<std::string> visited;
  CQBAnyVar value;
  // The path returned is the only state of the walk and is passed back in to get the next one.
  // value receives the member found at that path.
  for (CQBAnyVar p = t.getFirstKeyPath(&value); p.getType(); p = t.getNextKeyPath(p, &value))
    visited.push_back(std::string(p.formatKeyPathA()) + "=" + Show(value));
  const std::vector<std::string> expected = {"['a']=[1,2]", "['a'][0]=1", "['a'][1]=2", "['b']=1"};
  EXPECT_EQ(visited, expected);

  // Empty containers are leaves; parents come before children.
  CQBAnyVar u = Vec({H({}), Vec({H({{"k", U()}})}), S("s")});
  visited.clear();
  for (CQBAnyVar p = u.getFirstKeyPath(&value); p.getType(); p = u.getNextKeyPath(p, &value))
    visited.push_back(std::string(p.formatKeyPathA()));
  const std::vector<std::string> expected2 = {"[0]", "[1]", "[1][0]", "[1][0]['k']", "[2]"};
  EXPECT_EQ(visited, expected2);

  // A scalar has no members to visit. A Hash as path, or a path with a floating-point step, cannot
  // be located and gives undefined, the same as the end of the walk.
  EXPECT_EQ(I32(1).getFirstKeyPath().getType(), CQBAnyVar::eUndef);
  EXPECT_EQ(t.getNextKeyPath(H({{"a", U()}})).getType(), CQBAnyVar::eUndef);
  EXPECT_EQ(t.getNextKeyPath(Vec({F(1.0)})).getType(), CQBAnyVar::eUndef);
  // A single key stands for the path of that key.
  EXPECT_EQ(std::string(t.getNextKeyPath(S("a")).formatKeyPathA()), "['a'][0]");
  // An undefined path stands for the root, so the walk starts at the first member. A loop that
  // passes its end result back in would therefore begin again.
  EXPECT_EQ(std::string(t.getNextKeyPath(U()).formatKeyPathA()), "['a']");
}

TEST(QBAnyVarKeyPath, FindKeyPathBySharedBlock) {
  CQBAnyVar leaf = S("needle");
  CQBAnyVar equal = S("needle");
  CQBAnyVar t = H({{"a", I32(1)}, {"b", Vec({I32(0), H({{"c", leaf}})})}, {"d", U()}});
  EXPECT_EQ(std::string(t.findKeyPath(leaf).formatKeyPathA()), "['b'][1]['c']");
  EXPECT_EQ(t.findKeyPath(equal).getType(), CQBAnyVar::eUndef); // equal is not the same block
  // Finding the value itself gives an empty path, while a failed search gives undefined. Callers
  // must test the type, since both format as empty text.
  EXPECT_EQ(Show(t.findKeyPath(t)), "[]");
  EXPECT_EQ(std::string(t.findKeyPath(U()).formatKeyPathA()), "['d']");
  CQBAnyVar path;
  EXPECT_FALSE(I32(1).findKeyPath2(0, path, leaf));
  EXPECT_EQ(path.getType(), CQBAnyVar::eUndef);
}

TEST(QBAnyVarKeyPath, RemoveUndef) {
  CQBAnyVar v = Vec({I32(1), U(), I32(3), U()});
  // In a Vector only trailing undefined elements are cut; the one in the middle stays, so the
  // index of 3 does not change.
  v.removeUndef(false);
  EXPECT_EQ(Show(v), "[1,U,3]");
  CQBAnyVar h = H({{"a", U()}, {"b", U()}});
  // A container left without members becomes undefined itself, and so does one that was empty from
  // the start.
  h.removeUndef(false);
  EXPECT_EQ(h.getType(), CQBAnyVar::eUndef);
  CQBAnyVar e = Vec({});
  e.removeUndef(false);
  EXPECT_EQ(e.getType(), CQBAnyVar::eUndef);

  CQBAnyVar r = H({{"a", H({{"x", U()}})}, {"b", Vec({I32(1), Vec({U()})})}, {"c", I32(2)}});
  CQBAnyVar before = r;
  r.removeUndef(false);
  EXPECT_EQ(Show(r), "{'a':{'x':U},'b':[1,[U]],'c':2}");
  // The recursive form works from the inside out. {'x':U} empties and becomes undefined, so 'a' is
  // dropped; [U] does the same, is then a trailing element of 'b' and is cut, leaving [1].
  r.removeUndef(true);
  EXPECT_EQ(Show(r), "{'b':[1],'c':2}");
  EXPECT_EQ(Show(before), "{'a':{'x':U},'b':[1,[U]],'c':2}");
  CQBAnyVar s = S("x");
  s.removeUndef(true);
  EXPECT_EQ(Show(s), "'x'");
}
