// Identification: the parse-table lookup and its scoring rules, the sniffer and the subclass
// determiner, over objects of the test object model.
#include "fake_kel.h"
#include "host/core/memory.h"
#include "plugin/framework/SnifferTable.h"
#include "plugin/framework/SubclassDeterminer.h"
#include "plugin/framework/docparsetable.h"
#include "tests/support/plugin_env.h"

namespace {

using fakekel::array;
using fakekel::dict;
using fakekel::integer;
using fakekel::name;

class Identification : public testenv::LibraryTest {
protected:
  void SetUp() override {
    testenv::LibraryTest::SetUp();
    fakekel::install();
    InitSubclassHashTable();
    DocParseTableInit();
    InitPDFObjTypeSniffer();
  }
  void TearDown() override {
    host::failAllocation(0);
    FinishPDFObjTypeSniffer();
    FinishSubclassHashTable();
    DocParseTableTerm();
    testenv::LibraryTest::TearDown();
  }

  struct Result {
    tagPDFObjType type;
    uint16_t refine;
  };
  static Result lookup(KelObj obj, tagPDFObjType parent, const char* key) {
    Result r{0, 0};
    r.refine = LookupPDFObjType(obj, parent, key, &r.type);
    return r;
  }
};

#define EXPECT_TYPED(call, t, flag)                                                                \
  do {                                                                                             \
    Result r_ = (call);                                                                            \
    EXPECT_EQ(r_.type, tagPDFObjType(t));                                                          \
    EXPECT_EQ(r_.refine, flag);                                                                    \
  } while (0)

TEST_F(Identification, NullObjectsAndUnidentifiedParents) {
  EXPECT_TYPED(lookup(fakekel::null(), 23, "Pages"), 315, 0);
  EXPECT_TYPED(lookup(fakekel::null(), 316, nullptr), 316, 0);
  EXPECT_TYPED(lookup(dict(), 316, "Pages"), 316, 0);
  EXPECT_TYPED(lookup(dict(), 315, "Pages"), 316, 0);
  EXPECT_TYPED(lookup(dict(), 317, "Pages"), 316, 0);
}

TEST_F(Identification, CatalogChildren) {
  // OpenAction: the defining S makes an action to refine; Type Action alone wins by share.
  EXPECT_TYPED(lookup(dict({{"S", name("GoTo")}}), 23, "OpenAction"), 3, 1);
  EXPECT_TYPED(lookup(dict({{"Type", name("Action")}}), 23, "OpenAction"), 3, 1);
  EXPECT_TYPED(lookup(dict({{"D", array()}}), 23, "OpenAction"), 316, 0);
  EXPECT_TYPED(lookup(array(), 23, "OpenAction"), 30, 0);
  EXPECT_TYPED(lookup(dict(), 23, "Outlines"), 90, 0);
  EXPECT_TYPED(lookup(fakekel::stream(dict({{"Subtype", name("XML")}})), 23, "Metadata"), 234, 0);
  EXPECT_TYPED(lookup(fakekel::stream(dict()), 23, "Metadata"), 316, 0);
  // JT: mode 0 never wins by share; both defining keys are needed.
  EXPECT_TYPED(lookup(dict({{"A", dict()}, {"Cn", array()}, {"R", array()}}), 23, "JT"), 316, 0);
  EXPECT_TYPED(lookup(dict({{"A", dict()}, {"V", integer(1)}}), 23, "JT"), 374, 0);
  // Case never matters, in keys or in values.
  EXPECT_TYPED(lookup(dict({{"type", name("pages")}}), 23, "PAGES"), 94, 0);
  EXPECT_TYPED(lookup(fakekel::string("en"), 23, "Lang"), 227, 0);
  EXPECT_TYPED(lookup(fakekel::string("en"), 23, "Pages"), 316, 0);
  EXPECT_TYPED(lookup(integer(4), 23, nullptr), 316, 0);
}

TEST_F(Identification, ActionsAndSuperclassBlocks) {
  EXPECT_TYPED(lookup(array(), 3, "Next"), 4, 0);
  EXPECT_TYPED(lookup(dict({{"S", name("URI")}}), 3, "Next"), 3, 1);
  EXPECT_TYPED(lookup(dict({{"Type", name("Action")}}), 3, "Next"), 3, 1);
  EXPECT_TYPED(lookup(dict(), 3, "Next"), 316, 0);
  // A subclass of 3 without a block of its own types its children through the block of 3.
  ASSERT_EQ(PrevPDFObjTypeLookup[219], nullptr);
  EXPECT_TYPED(lookup(array(), 219, "Next"), 4, 0);
  // A subclass with a block that leaves the object unidentified hands over as well: the
  // Type1 font's block knows ToUnicode only, the font's block knows Encoding.
  ASSERT_NE(PrevPDFObjTypeLookup[127], nullptr);
  EXPECT_TYPED(lookup(name("WinAnsiEncoding"), 127, "Encoding"), 46, 0);
  // An annotation's action, through the block of 13 from a link annotation.
  EXPECT_TYPED(lookup(dict({{"S", name("URI")}}), 61, "A"), 3, 1);
  EXPECT_TYPED(lookup(dict({{"S", name("URI")}}), 61, "PA"), 249, 0);
}

TEST_F(Identification, PageTreeAnnotationsFontsAndStructure) {
  KelObj kids = array();
  EXPECT_TYPED(lookup(kids, 94, "Kids"), 92, 0);
  EXPECT_TYPED(lookup(dict({{"Type", name("Page")}}), 92, nullptr), 91, 0);
  EXPECT_TYPED(lookup(dict({{"Type", name("Pages")}, {"Kids", kids}}), 92, nullptr), 94, 0);
  EXPECT_TYPED(lookup(array(), 91, "Annots"), 14, 0);
  EXPECT_TYPED(lookup(dict({{"Subtype", name("Link")}}), 14, nullptr), 13, 1);
  EXPECT_TYPED(lookup(fakekel::stream(dict()), 91, "Contents"), 181, 0);
  EXPECT_TYPED(lookup(fakekel::stream(dict()), 91, "Thumb"), 278, 0);
  EXPECT_TYPED(lookup(dict(), 91, "Resources"), 100, 0);
  EXPECT_TYPED(lookup(dict(), 100, "Font"), 47, 0);
  EXPECT_TYPED(lookup(dict({{"Subtype", name("Type1")}}), 47, "F1"), 43, 1);
  EXPECT_TYPED(lookup(dict({{"Type", name("FontDescriptor")}}), 43, "FontDescriptor"), 44, 0);
  EXPECT_TYPED(lookup(fakekel::stream(dict({{"Subtype", name("Image")}})), 152, "Im1"), 56, 0);
  EXPECT_TYPED(lookup(fakekel::stream(dict({{"Subtype", name("Form")}})), 152, "Fm1"), 48, 0);
  EXPECT_TYPED(lookup(dict({{"S", name("P")}, {"P", dict()}}), 114, "K"), 114, 0);
  EXPECT_TYPED(lookup(dict({{"Type", name("MCR")}}), 114, "K"), 62, 0);
  EXPECT_TYPED(lookup(dict({{"Title", fakekel::string("x")}}), 89, "Next"), 89, 0);
  EXPECT_TYPED(lookup(array({name("ICCBased"), fakekel::stream(dict())}), 28, "CS0"), 179, 1);
}

// Scoring rules, over candidate rows made here.
const tagKeyValuePair kA[] = {{"A", nullptr}, {nullptr, nullptr}};
const tagKeyValuePair kAB[] = {{"A", nullptr}, {"B", nullptr}, {nullptr, nullptr}};
const tagKeyValuePair kTypeX[] = {{"Type", "X"}, {nullptr, nullptr}};
const tagKeyValuePair kNone[] = {{nullptr, nullptr}};

tagLookupScore freshScore() {
  return tagLookupScore{0, 316, 0.0f, 0};
}

TEST_F(Identification, ScoringRules) {
  KelObj ab = dict({{"A", integer(1)}, {"B", integer(1)}, {"Type", name("X")}});
  {
    // Equal shares at level 3: the later row wins. Mode 0 never wins by share.
    const tagFinalTypeLookup rows[] = {{1, kA, nullptr, 501, 0},
                                       {1, kA, nullptr, 502, 1},
                                       {0, kA, nullptr, 503, 0},
                                       {0, nullptr, nullptr, 315, 0}};
    tagLookupScore s = freshScore();
    ParseTableKeyValueLookup(rows, ab, &s);
    EXPECT_EQ(s.level, 3);
    EXPECT_EQ(s.type, 502u);
    EXPECT_EQ(s.refine, 1);
    EXPECT_FLOAT_EQ(s.fraction, 1.0f);
  }
  {
    // Level 4 beats a higher share at level 3; among level 4 the greater share wins.
    const tagFinalTypeLookup rows[] = {{1, kAB, nullptr, 501, 0},
                                       {0, nullptr, kA, 502, 0},
                                       {0, kTypeX, kA, 503, 0},
                                       {0, nullptr, kA, 504, 0},
                                       {0, nullptr, nullptr, 315, 0}};
    tagLookupScore s = freshScore();
    ParseTableKeyValueLookup(rows, ab, &s);
    EXPECT_EQ(s.level, 4);
    EXPECT_EQ(s.type, 503u);
  }
  {
    // A valued pair never counts in an array; a bare key is any name element.
    const tagFinalTypeLookup rows[] = {{1, kTypeX, nullptr, 501, 0},
                                       {0, nullptr, kNone, 315, 0}, // an end row by its type
                                       {0, nullptr, kA, 502, 0}};
    tagLookupScore s = freshScore();
    ParseTableKeyValueLookup(rows, array({name("Type"), name("X"), name("A")}), &s);
    EXPECT_EQ(s.level, 0);
    EXPECT_EQ(s.type, 316u);
    const tagFinalTypeLookup more[] = {{0, nullptr, kA, 502, 0}, {0, nullptr, nullptr, 0, 0}};
    ParseTableKeyValueLookup(more, array({name("A")}), &s);
    EXPECT_EQ(s.type, 502u);
  }
  {
    // A stream is scored by its dictionary; strings are not scored at all.
    const tagFinalTypeLookup rows[] = {{0, nullptr, kTypeX, 505, 0}, {0, nullptr, nullptr, 0, 0}};
    tagLookupScore s = freshScore();
    ParseTableKeyValueLookup(rows, fakekel::string("A"), &s);
    EXPECT_EQ(s.type, 316u);
    ParseTableKeyValueLookup(rows, fakekel::stream(dict({{"Type", name("x")}})), &s);
    EXPECT_EQ(s.type, 505u);
    tagLookupScore t = freshScore();
    ObjInspectKeyValuePairs(rows, ab, &t);
    EXPECT_EQ(t.type, 505u);
    EXPECT_EQ(t.level, 4);
  }
}

TEST_F(Identification, HelpersCompareWithoutCase) {
  EXPECT_EQ(CompareStrings(nullptr, nullptr), 1);
  EXPECT_EQ(CompareStrings("a", nullptr), 0);
  EXPECT_EQ(CompareStrings("Pages", "pAGES"), 1);
  EXPECT_EQ(CompareStrings("Page", "Pages"), 0);
  // Bytes above 127 compare as themselves, not as negative values.
  EXPECT_EQ(CompareStrings("caf\xC3\xA9", "CAF\xC3\xA9"), 1);
  EXPECT_EQ(CompareStrings("\xC3", "\xE3"), 0);
  EXPECT_EQ(strcmp_ex(nullptr, "a"), -1);
  EXPECT_EQ(strcmp_ex("a", nullptr), 1);
  EXPECT_EQ(strcmp_ex("b", "a"), 1);
  EXPECT_EQ(strcmp_ex_nocase("ab", "ABC"), -1);
  EXPECT_EQ(strcmp_ex_nocase("TYPE", "type"), 0);
  EXPECT_EQ(strcmp_ex_nocase("\xE9", "\xC9"), 1);
  _t_SnifferTableEntry a = {"A", nullptr, 0}, b = {"\xC3", "B", 0};
  EXPECT_EQ(SnifferEntryHashFunction(&a), 65);
  EXPECT_EQ(SnifferEntryHashFunction(&b), uint16_t((131u * 0xFFC3u + 66u) & 0xFFFFu));
}

TEST_F(Identification, TypeIdsOutOfRangeAreRefused) {
  KelObj d = dict();
  tagPDFObjType t = 0;
  EXPECT_EQ(testenv::raisedBy([&] { LookupPDFObjType(d, 515, "Pages", &t); }), LSErrBadParameter);
  EXPECT_EQ(testenv::raisedBy([&] { LookupPDFObjType(d, 0xFFFFFFFFu, nullptr, &t); }),
            LSErrBadParameter);
  EXPECT_EQ(testenv::raisedBy([&] { GetSuperclass(600); }), LSErrBadParameter);
  SubclassDeterminer determiner;
  EXPECT_EQ(testenv::raisedBy([&] { determiner.DeduceSubtype(515, d); }), LSErrBadParameter);
  EXPECT_EQ(testenv::raisedBy([&] { determiner.DeduceSubtypeInChain(9999, d); }),
            LSErrBadParameter);
  EXPECT_EQ(GetSuperclass(514), 315u);
  EXPECT_EQ(GetSuperclass(160), 48u);
}

TEST_F(Identification, OneEnumerationPerLookupAndNoneWithoutCandidates) {
  KelObj action = dict({{"S", name("GoTo")}, {"D", array()}});
  fakekel::resetEnumCalls();
  EXPECT_TYPED(lookup(action, 0, "D"), 3, 1);
  EXPECT_EQ(fakekel::enumCalls(), 1u);
  // A structure element's K: a key row and candidates of several types, one enumeration.
  fakekel::resetEnumCalls();
  EXPECT_TYPED(lookup(dict({{"S", name("P")}, {"P", dict()}}), 114, "K"), 114, 0);
  EXPECT_EQ(fakekel::enumCalls(), 1u);
  // Typed by the key alone: the object's keys are never read.
  fakekel::resetEnumCalls();
  EXPECT_TYPED(lookup(dict(), 23, "AA"), 0, 0);
  EXPECT_TYPED(lookup(dict(), 91, "Resources"), 100, 0);
  EXPECT_EQ(fakekel::enumCalls(), 0u);
  // The subclass chain: one enumeration for the type and its superclasses.
  SubclassDeterminer determiner;
  fakekel::resetEnumCalls();
  EXPECT_EQ(determiner.DeduceSubtypeInChain(53, dict({{"S", name("URI")}, {"URI", integer(1)}})),
            293u);
  EXPECT_EQ(fakekel::enumCalls(), 1u);
  fakekel::resetEnumCalls();
  EXPECT_EQ(determiner.DeduceSubtype(23, action), 315u);
  EXPECT_EQ(fakekel::enumCalls(), 0u);
}

TEST_F(Identification, AKeyListWithoutMemoryRaisesToTheCaller) {
  DocParseTableTerm();
  KelObj action = dict({{"S", name("GoTo")}});
  tagPDFObjType t = 0;
  host::failAllocation(2); // the list is made, its first array is refused
  EXPECT_EQ(testenv::raisedBy([&] { LookupPDFObjType(action, 0, "D", &t); }), LSErrNoMemory);
  host::failAllocation(0);
  EXPECT_TYPED(lookup(action, 0, "D"), 3, 1);
}

TEST_F(Identification, SnifferNamesAndTheirCase) {
  struct Case {
    std::initializer_list<std::pair<const char*, KelObj>> entries;
    tagPDFObjType type;
  };
  const Case cases[] = {
      {{{"Type", name("Font")}}, 43},
      {{{"Type", name("Font")}, {"Subtype", name("Type1")}}, 127},
      {{{"Type", name("Font")}, {"FontType", name("Type1")}}, 43},
      {{{"FT", name("Btn")}}, 316},
      {{{"Title", name("x")}}, 316},
      {{{"Type", name("Annot")}, {"Subtype", name("Link")}}, 61},
      {{{"TYPE", name("Annot")}, {"s", name("Link")}}, 61},
      {{{"Type", name("Annot")}, {"Subtype", name("link")}}, 316},
      {{{"Type", name("Font")}, {"FT", name("Annot")}, {"Subtype", name("Link")}}, 61},
      {{{"S", name("Movie")}}, 235},
      {{{"Subtype", name("Sound")}}, 264},
      {{{"Type", name("Halftone")}}, 217},
      {{{"Subtype", name("Sound")}, {"S", name("Movie")}}, 235},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SniffPDFObjType(dict(c.entries)), c.type);
  EXPECT_EQ(SniffPDFObjType(fakekel::stream(dict({{"Subtype", name("Image")}}))), 56u);
  EXPECT_EQ(SniffPDFObjType(array({name("Type"), name("Font")})), 316u);
  EXPECT_EQ(SniffPDFObjType(fakekel::string("Font")), 316u);
  EXPECT_EQ(SniffPDFObjType(integer(1)), 316u);
  // The same answers before any traversal made the table.
  FinishPDFObjTypeSniffer();
  ASSERT_EQ(gpSnifferHashTable, nullptr);
  for (const Case& c : cases)
    EXPECT_EQ(SniffPDFObjType(dict(c.entries)), c.type);
  InitPDFObjTypeSniffer();
}

TEST_F(Identification, SubclassDeterminerDescriptions) {
  SubclassDeterminer determiner;
  struct Case {
    tagPDFObjType type;
    KelObj obj;
    tagPDFObjType subtype;
  };
  const Case cases[] = {
      {3, dict({{"S", name("Setstate")}, {"T", integer(1)}, {"AS", integer(1)}}), 259},
      {3, dict({{"S", name("SetState")}, {"T", integer(1)}, {"AS", integer(1)}}), 259},
      {3, dict({{"S", name("GoTo")}, {"D", array()}}), 53},
      {3, dict({{"N", name("NextPage")}}), 237},
      {13, dict({{"Subtype", name("Link")}}), 315},
      {13, dict({{"Subtype", name("Link")}, {"Dest", array()}, {"A", dict()}}), 61},
      {13, dict({{"Subtype", name("3D")}}), 512},
      {51, dict({{"FunctionType", integer(0)}}), 103},
      {51, dict({{"FunctionType", integer(2)}}), 38},
      {51, fakekel::stream(dict({{"FunctionType", integer(4)}})), 248},
      {51, dict({{"FunctionType", name("2")}}), 38},
      {179, array({name("ICCBased"), fakekel::stream(dict())}), 55},
      {179, array({name("Indexed"), name("DeviceRGB"), integer(255)}), 191},
      {43, fakekel::string("Type1"), 315},
      {23, dict({{"S", name("GoTo")}}), 315},
  };
  for (const Case& c : cases)
    EXPECT_EQ(determiner.DeduceSubtype(c.type, c.obj), c.subtype);
  // Through the superclass chain: a GoTo action without its destination is refined as an
  // action; a form XObject has no descriptions anywhere up its chain.
  EXPECT_EQ(determiner.DeduceSubtypeInChain(219, dict({{"S", name("Hide")}})), 219u);
  EXPECT_EQ(determiner.DeduceSubtypeInChain(160, dict({{"BBox", array()}})), 315u);
}

TEST_F(Identification, DescriptionTableLivesWhileADeterminerDoes) {
  EXPECT_EQ(SubclassDeterminer::m_pSubclassDetTable, nullptr);
  auto* a = new SubclassDeterminer;
  auto* b = new SubclassDeterminer;
  EXPECT_EQ(a->DeduceSubtype(43, dict({{"Subtype", name("TrueType")}})), 126u);
  EXPECT_NE(SubclassDeterminer::m_pSubclassDetTable, nullptr);
  delete a;
  EXPECT_NE(SubclassDeterminer::m_pSubclassDetTable, nullptr);
  delete b;
  EXPECT_EQ(SubclassDeterminer::m_pSubclassDetTable, nullptr);
  EXPECT_EQ(SubclassDeterminer::m_RefCount, 0);
  // A table the host has no memory for raises, and the next call builds it.
  SubclassDeterminer c;
  host::failAllocation(3);
  EXPECT_EQ(testenv::raisedBy([&] { c.DeduceSubtype(43, dict()); }), LSErrNoMemory);
  EXPECT_EQ(SubclassDeterminer::m_pSubclassDetTable, nullptr);
  host::failAllocation(0);
  EXPECT_EQ(c.DeduceSubtype(43, dict({{"Subtype", name("Type3")}})), 128u);
}

TEST_F(Identification, TablesWithoutMemoryRaiseAndCountTheirUsers) {
  FinishSubclassHashTable();
  ASSERT_EQ(gpPDFObjTypeSubclasses, nullptr);
  host::failAllocation(5); // a chain node while adding the pairs
  EXPECT_EQ(testenv::raisedBy([] { InitSubclassHashTable(); }), LSErrNoMemory);
  EXPECT_EQ(gpPDFObjTypeSubclasses, nullptr);
  EXPECT_EQ(iSubClassTableRefCount, 0);
  host::failAllocation(0);
  // Without the table the superclasses are answered all the same.
  EXPECT_EQ(GetSuperclass(53), 3u);
  InitSubclassHashTable();
  InitSubclassHashTable();
  FinishSubclassHashTable();
  EXPECT_NE(gpPDFObjTypeSubclasses, nullptr);
  EXPECT_EQ(GetSuperclass(53), 3u);

  FinishPDFObjTypeSniffer();
  host::failAllocation(7);
  EXPECT_EQ(testenv::raisedBy([] { InitPDFObjTypeSniffer(); }), LSErrNoMemory);
  EXPECT_EQ(gpSnifferHashTable, nullptr);
  host::failAllocation(0);
  InitPDFObjTypeSniffer();
}

} // namespace
