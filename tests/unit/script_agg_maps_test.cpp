// Aggregate maps and vectors: key order, element access and membership, conversions between
// containers, the flat form, regrouping, typed containers, checked positions, set operations.
#include "tests/unit/agg_support.h"

#include <string>
#include <vector>

namespace {

using aggtest::AggTest;
using aggtest::map;
using aggtest::str;
using aggtest::text;
using aggtest::thrownBy;
using aggtest::vec;

// Calling toMap() converts the argument in place when it is of another kind, so it is taken by
// plain reference and may come back as a map. The names keep the map's own order, so one
// comparison with a literal list checks both content and sorting.
std::vector<std::string> keys(CAgg& m) {
  std::vector<std::string> out;
  for (auto& e : m.toMap())
    out.push_back(std::string(MVStrGetBytes(e.first.get()), MVStrGetLen(e.first.get())));
  return out;
}

using AggMapsTest = AggTest;

TEST_F(AggMapsTest, StringKeysOrderNumbersFirst) {
  CAgg m;
  for (const char* k : {"10", "9", "b", "A", "07"})
    m[k] = str(k);
  // Digit keys compare by value, 7 < 9 < 10, and stand before the words, which compare by byte,
  // 'A' (65) before 'b' (98). Plain text order would have put "10" before "9".
  EXPECT_EQ(keys(m), (std::vector<std::string>{"07", "9", "10", "A", "b"}));
  CAgg seven;
  seven["7"] = CAgg(1);
  // Both spellings read as the number 7 and are one key, so this assignment overwrites the 1
  // stored before it.
  seven["007"] = CAgg(2);
  ASSERT_EQ(seven.toMap().size(), 1u);
  EXPECT_EQ(seven["7"].toLSInt32(), 2);
  // The same text in two encodings is two keys; signs and empty keys are not numbers.
  CAgg two;
  MVStr utf16 = MVStrNewImpl("abc", 1);
  MVStrSetEncoding(utf16, 2);
  two["abc"] = CAgg(1);
  two[utf16] = CAgg(2);
  EXPECT_EQ(two.toMap().size(), 2u);
  EXPECT_EQ(two[utf16].toLSInt32(), 2);
  MVStrDelete(utf16);
  CAgg signs;
  for (const char* k : {"-1", "", "+2", "3"})
    signs[k] = CAgg(0);
  // Only "3" is made of digits alone, so it leads. The others sort as bytes: the empty text, then
  // '+' (0x2B), then '-' (0x2D).
  EXPECT_EQ(keys(signs), (std::vector<std::string>{"3", "", "+2", "-1"}));
  // Numbers too long for a 32-bit integer stay apart.
  CAgg longs;
  // This is 2 to the power 32. Cut to 32 bits it would become 0 and fall together with the key "0"
  // below.
  longs["4294967296"] = CAgg(1);
  longs["0"] = CAgg(2);
  EXPECT_EQ(longs.toMap().size(), 2u);
}

TEST_F(AggMapsTest, ElementAccessMembershipAndRemoval) {
  CAgg v;
  // An integer index turns the void value into a vector and grows it to index + 1 elements, here
  // 6. The new element stays void until something is assigned.
  CAgg& last = v[5];
  EXPECT_EQ(last.getType(), CAgg::kvoid);
  EXPECT_EQ(v.toVector().size(), 6u);

  CAgg am;
  // The first key decides which map a void value becomes: an atom gives an atom map, a text gives
  // a text map.
  am[Core_Atom("Key")] = CAgg(1);
  EXPECT_EQ(am.getType(), CAgg::kLSAtommap);
  CAgg sm;
  sm["Key"] = CAgg(1);
  EXPECT_EQ(sm.getType(), CAgg::kmap);
  sm[Core_Atom("Other")] = CAgg(2);
  EXPECT_TRUE(sm.has(Core_Atom("Other")));
  EXPECT_TRUE(sm.has("Key"));
  EXPECT_FALSE(sm.has("key"));
  EXPECT_TRUE(sm.hasSameValue(Core_Atom("Key"), CAgg(1)));
  // The comparison includes the kind, so the integer 1 does not match the double 1.0.
  EXPECT_FALSE(sm.hasSameValue(Core_Atom("Key"), CAgg(1.0)));
  // A missing key is not the same as a key holding void, even when void is the value asked about.
  EXPECT_FALSE(sm.hasSameValue(Core_Atom("Missing"), CAgg()));
  // The new element is void. toLSAtom() converts it where it lies and returns a reference, so the
  // assignment writes into the map.
  am[Core_Atom("A")].toLSAtom() = Core_Atom("B");
  EXPECT_TRUE(am.hasSameAtomValue(Core_Atom("A"), Core_Atom("B")));
  EXPECT_FALSE(am.hasSameAtomValue(Core_Atom("A"), Core_Atom("C")));

  // A text on an atom map: an atom that does not exist is not made.
  LSAtom out;
  EXPECT_FALSE(am.has("NoSuchAtomAnywhere41"));
  // This holds only while nothing else in the test run turns the same name into an atom, so the
  // name must stay unique.
  EXPECT_EQ(Core_AtomExists("NoSuchAtomAnywhere41", &out), 0);
  EXPECT_TRUE(am.has("Key"));
  EXPECT_FALSE(CAgg(3).has("Key"));
  EXPECT_FALSE(CAgg(3).has(Core_Atom("Key")));

  CAgg r = vec({str("x"), str("y"), str("z")});
  CMVStr key(MVStrNewImpl("1", 1));
  r.remove(key);
  // Removing by key does not renumber: the survivors keep "0" and "2", their old positions.
  EXPECT_EQ(keys(r), (std::vector<std::string>{"0", "2"}));
  CAgg ra = vec({str("x"), str("y")});
  ra.remove(Core_Atom("0"));
  // Removing by atom leaves the vector as an atom map, with its positions as keys.
  EXPECT_EQ(ra.getType(), CAgg::kLSAtommap);
  EXPECT_EQ(ra.toLSAtomMap().size(), 1u);
}

TEST_F(AggMapsTest, PositionsAndGroupSizesFromOutsideAreChecked) {
  for (int32_t bad : {-1, INT32_MIN, CAgg::kMaxVectorSize, INT32_MAX}) {
    CAgg v = vec({CAgg(1)});
    EXPECT_EQ(thrownBy([&] { v[bad]; }), LSErrBadParameter) << bad;
    // The refused index must leave the vector as it was, so the check has to come before any
    // growth.
    EXPECT_EQ(v.toVector().size(), 1u);
  }
  for (int32_t bad : {0, -1, INT32_MIN}) {
    CAgg v = vec({CAgg(1), CAgg(2)});
    EXPECT_EQ(thrownBy([&] { v.splitVector(bad); }), LSErrBadParameter) << bad;
  }
  // Keys that read as positions the vector cannot hold are left out.
  CAgg m;
  m["2000000000"] = CAgg(1);
  m["-5"] = CAgg(2);
  m["1"] = CAgg(3);
  CAggVector& v = m.toVector();
  // Only "1" is a usable position. It sets the size to 2, and slot 0 exists merely to fill the
  // gap.
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[1].toLSInt32(), 3);
  // Not a number: position 0, the last one wins.
  CAgg words;
  words["a"] = CAgg(1);
  words["b"] = CAgg(2);
  CAggVector& w = words.toVector();
  ASSERT_EQ(w.size(), 1u);
  // Both words read as position 0. The map is walked in key order, "a" then "b", so the value of
  // "b" is the one left.
  EXPECT_EQ(w[0].toLSInt32(), 2);
}

TEST_F(AggMapsTest, ContainersConvertIntoEachOther) {
  CAgg v = vec({str("x"), str("y"), str("z")});
  // Conversions work in place, so each one runs on a copy and v stays as the reference for the
  // round trips.
  CAgg m(v);
  m.toMap();
  EXPECT_EQ(keys(m), (std::vector<std::string>{"0", "1", "2"}));
  m.toVector();
  EXPECT_EQ(m, v);
  CAgg am(v);
  am.toLSAtomMap();
  EXPECT_EQ(am[Core_Atom("2")], str("z"));
  am.toMap();
  EXPECT_EQ(text(am["1"]), "y");
  CAgg back(v);
  back.toLSAtomMap();
  back.toVector();
  EXPECT_EQ(back, v);
  // A UTF-16 key finds its atom through PDFDocEncoding.
  CAgg u;
  MVStr k = MVStrNewImpl("Name", 1);
  MVStrSetEncoding(k, 2);
  u[k] = CAgg(1);
  MVStrDelete(k);
  // count() does not insert, so a key that failed to convert shows up as 0 instead of being
  // created by the lookup.
  EXPECT_EQ(u.toLSAtomMap().count(Core_Atom("Name")), 1u);
}

TEST_F(AggMapsTest, FlatFormRegroupingAndTypedContainers) {
  CAgg flat = vec({str("a"), CAgg(1), str("b"), CAgg(2), str("a"), CAgg(3), str("c")});
  CAgg m(flat);
  // Elements are read as key and value in turn: a=1, b=2, then a=3 replaces the first. The
  // trailing "c" has no value and is dropped.
  m.vector2MapPERLStyle();
  EXPECT_EQ(m, map({{"a", CAgg(3)}, {"b", CAgg(2)}}));
  CAgg am(flat);
  am.vector2LSAtomMapPERLStyle();
  EXPECT_EQ(am.toLSAtomMap().size(), 2u);
  EXPECT_EQ(am[Core_Atom("a")].toLSInt32(), 3);
  CAgg again(m);
  again.map2VectorPERLStyle();
  // Keys and values alternate in map order, so the repeated "a" and the lone "c" of the first list
  // do not return.
  EXPECT_EQ(again, vec({str("a"), CAgg(3), str("b"), CAgg(2)}));
  CAgg atomFlat(am);
  atomFlat.map2VectorPERLStyle();
  ASSERT_EQ(atomFlat.toVector().size(), 4u);
  // Keys of an atom map stay atoms in the flat form; they are not turned into texts.
  EXPECT_EQ(atomFlat.toVector()[0].getType(), CAgg::kLSAtom);

  CAgg s = vec({CAgg(1), CAgg(2), CAgg(3), CAgg(4), CAgg(5)});
  // Five elements in groups of two give 2, 2 and 1; the last group may be short.
  s.splitVector(2);
  EXPECT_EQ(s, vec({vec({CAgg(1), CAgg(2)}), vec({CAgg(3), CAgg(4)}), vec({CAgg(5)})}));
  s.joinVector();
  EXPECT_EQ(s, vec({CAgg(1), CAgg(2), CAgg(3), CAgg(4), CAgg(5)}));
  CAgg j = vec({vec({CAgg(1)}), CAgg(7), vec({CAgg(2)})});
  j.joinVector();
  // Only elements that are vectors are joined, so the 7 between them is lost.
  EXPECT_EQ(j, vec({CAgg(1), CAgg(2)}));
  CAgg e = vec({});
  e.splitVector(3);
  // An empty vector splits into no groups, not into one empty group.
  EXPECT_TRUE(e.toVector().empty());

  CAgg t = vec({CAgg(1), str("2.5"), CAgg()});
  t.toVector()[2].toLSBool() = 1;
  // Each element is converted by itself: 1 gives 1.0, "2.5" is parsed, and the true value gives
  // 1.0.
  t.toVectorOf(CAgg::kdouble);
  EXPECT_EQ(t, vec({CAgg(1.0), CAgg(2.5), CAgg(1.0)}));
  CAgg tm = map({{"a", CAgg(1)}, {"b", CAgg(2.0)}});
  // The closing kvoid ends the list of kinds. The integer prefers double to text, although text is
  // named first, and the double is already of an allowed kind.
  tm.toMapOf(CAgg::kMVStr, CAgg::kdouble, CAgg::kvoid);
  EXPECT_EQ(tm["a"].getType(), CAgg::kdouble);
  EXPECT_EQ(tm["b"].getType(), CAgg::kdouble);
  CAgg ta;
  ta[Core_Atom("x")] = CAgg(3);
  ta.toLSAtomMapOf(std::vector<CAgg::CAggType>{CAgg::kMVStr});
  EXPECT_EQ(text(ta[Core_Atom("x")]), "3");
}

TEST_F(AggMapsTest, SetOperations) {
  // A and B are functions because the operations change their left side; each call gives a fresh
  // map.
  auto A = [] { return map({{"a", CAgg(1)}, {"b", map({{"x", CAgg(1)}})}}); };
  auto B = [] { return map({{"b", map({{"y", CAgg(2)}})}, {"c", CAgg(3)}}); };
  struct Case {
    const char* name;
    CAgg self, other;
    int op; // 0 combine, 1 intersect, 2 difference
    // Deep applies to combine and difference; the loop does not pass it to intersect.
    bool deep;
    CAgg expected;
  } cases[] = {
      {"combine deep", A(), B(), 0, true,
       map({{"a", CAgg(1)}, {"b", map({{"x", CAgg(1)}, {"y", CAgg(2)}})}, {"c", CAgg(3)}})},
      {"combine", A(), B(), 0, false,
       map({{"a", CAgg(1)}, {"b", map({{"y", CAgg(2)}})}, {"c", CAgg(3)}})},
      {"combine replaces another kind", map({{"b", CAgg(5)}}), map({{"b", map({{"y", CAgg(2)}})}}),
       0, true, map({{"b", map({{"y", CAgg(2)}})}})},
      {"intersect", map({{"a", CAgg(1)}, {"b", CAgg(2)}, {"c", CAgg(3)}}),
       map({{"a", CAgg(1)}, {"b", CAgg(5)}}), 1, false, map({{"a", CAgg(1)}})},
      {"difference deep", map({{"a", CAgg(1)}, {"b", map({{"x", CAgg(1)}, {"y", CAgg(2)}})}}),
       map({{"a", CAgg(1)}, {"b", map({{"x", CAgg(1)}})}}), 2, true,
       map({{"b", map({{"y", CAgg(2)}})}})},
      {"difference", map({{"a", CAgg(1)}, {"b", map({{"x", CAgg(1)}, {"y", CAgg(2)}})}}),
       map({{"a", CAgg(1)}, {"b", map({{"x", CAgg(1)}})}}), 2, false,
       map({{"b", map({{"x", CAgg(1)}, {"y", CAgg(2)}})}})},
      {"difference empties", map({{"b", map({{"x", CAgg(1)}})}}),
       map({{"b", map({{"x", CAgg(1)}})}}), 2, true, map({})},
      {"combine into void", CAgg(), map({{"k", CAgg(1)}}), 0, false, map({{"k", CAgg(1)}})},
      {"combine with a vector", map({}), vec({CAgg(4), CAgg(5)}), 0, false,
       map({{"0", CAgg(4)}, {"1", CAgg(5)}})},
  };
  // With deep set, maps under the same key are treated key by key: "b" combines to x and y, and a
  // difference takes x out of "b" and leaves y. Without it, "b" is replaced or kept as a whole. A
  // nested map left with nothing loses its key too. Intersect also compares values, so b=2 against
  // b=5 drops out. A vector on the right acts as a map with its positions as keys.
  for (Case& c : cases) {
    if (c.op == 0)
      c.self.combine(c.other, c.deep);
    else if (c.op == 1)
      c.self.intersect(c.other);
    else
      c.self.difference(c.other, c.deep);
    EXPECT_EQ(c.self, c.expected) << c.name;
  }
  // The map forms leave the other map alone; a map taken from itself empties.
  CAgg self = A();
  // Both sides are one object here, so entries disappear from the very map that is being compared
  // against.
  self.difference(self, true);
  EXPECT_TRUE(self.toMap().empty());
  CAgg same = A();
  same.intersect(same);
  EXPECT_EQ(same, A());
  CAgg other = B();
  CAgg target = A();
  target.combine(other.toMap(), true);
  EXPECT_EQ(other, B());
  CAgg atoms, atomOther;
  atoms[Core_Atom("p")] = CAgg(1);
  atomOther[Core_Atom("q")] = CAgg(2);
  atoms.combine(atomOther, false);
  EXPECT_EQ(atoms.toLSAtomMap().size(), 2u);
  // Only q, with the equal value 2, is taken out, which leaves p. The intersect with {q} then has
  // nothing in common and empties the map.
  atoms.difference(atomOther, false);
  EXPECT_EQ(atoms.toLSAtomMap().size(), 1u);
  atoms.intersect(atomOther);
  EXPECT_TRUE(atoms.isCollectionTypeEmpty());
  EXPECT_TRUE(isCollectionType(CAgg::kmap));
  // A vector does not count as a collection type here, though it is a container.
  EXPECT_FALSE(isCollectionType(CAgg::kvector));
}

} // namespace
