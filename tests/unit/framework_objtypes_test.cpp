// The object type tables: their counts, the catalog's block as it must stand, and every fact
// of the data file checked through identification itself.
#include "fake_kel.h"
#include "plugin/framework/SnifferTable.h"
#include "plugin/framework/SubclassDeterminer.h"
#include "plugin/framework/docparsetable.h"
#include "tests/support/plugin_env.h"

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// The tests below write ids as bare numbers such as 23 and 512, so a renumbered id would make them
// check another type. Pinning a few ids here turns that into a build error.
static_assert(kPDFType_AdditionalActions == 0, "ids are generated from the data file");
static_assert(kPDFType_Catalog == 23 && kPDFType_Page == 91 && kPDFType_ThreeDReference == 514,
              "ids keep their numbers");
static_assert(kPDFType_None == kPDFTypeNone && kPDFType_NotIdentified == kPDFTypeNotIdentified &&
                  kPDFType_Any == kPDFTypeAny && kPDFType_KindStream == kPDFTypeKindBase + 8,
              "the fixed ids");

namespace {

// An object of this kind, found under key in a parent of the given type, is to be identified as
// type. A null key is a row that applies without a key; defining and bonus are texts for
// splitPairs; line serves the failure message.
struct RowFact {
  tagPDFObjType type, parent;
  KelType kind;
  const char* key;
  bool kindDefault;
  const char* defining;
  const char* bonus;
  int line;
};
// Either name may be null, and the test then leaves that entry out of the dictionary.
struct NamedFact {
  tagPDFObjType type;
  const char* typeName;
  const char* subtypeName;
};
// Null pairs mean that the type has a superclass but no description to deduce it by.
struct SubtypeFact {
  tagPDFObjType type, superclass;
  const char* pairs;
};

// The data file is included three times. Each time one macro expands to an initializer and the
// other two to nothing, so each array picks its own sort of fact out of the same text.
// FACT_SUBTYPE stays empty through the second pass and is therefore undefined only after it.
#define FACT_ROW(t, p, k, key, any, def, bonus, line) {t, p, k, key, any, def, bonus, line},
#define FACT_NAMED(t, a, b)
#define FACT_SUBTYPE(t, s, pairs)
const RowFact kRowFacts[] = {
#include "plugin/framework/objtypes_facts.inc"
};
#undef FACT_ROW
#undef FACT_NAMED
#define FACT_ROW(t, p, k, key, any, def, bonus, line)
#define FACT_NAMED(t, a, b) {t, a, b},
const NamedFact kNamedFacts[] = {
#include "plugin/framework/objtypes_facts.inc"
};
#undef FACT_NAMED
#undef FACT_SUBTYPE
#define FACT_NAMED(t, a, b)
#define FACT_SUBTYPE(t, s, pairs) {t, s, pairs},
const SubtypeFact kSubtypeFacts[] = {
#include "plugin/framework/objtypes_facts.inc"
};
#undef FACT_ROW
#undef FACT_NAMED
#undef FACT_SUBTYPE

// Splits at white space, then at the first equals sign: "Type=Action S" gives {Type, Action} and
// {S, ""}. A null text gives no pairs, and a value cannot contain a space.
std::vector<std::pair<std::string, std::string>> splitPairs(const char* text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(text ? text : "");
  std::string item;
  while (in >> item) {
    std::size_t eq = item.find('=');
    out.push_back(eq == std::string::npos
                      ? std::make_pair(item, std::string())
                      : std::make_pair(item.substr(0, eq), item.substr(eq + 1)));
  }
  return out;
}

// Accepts plain digits only. A sign or a decimal point makes the value a name in objectWith.
bool isNumber(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// An object of the kind that carries the given pairs: a dictionary gets them as entries (a
// bare key holds an integer), an array holds the keys as names.
KelObj objectWith(KelType kind, const std::vector<std::pair<std::string, std::string>>& pairs) {
  if (kind == KelArray) {
    KelObj a = fakekel::array();
    for (auto& p : pairs)
      fakekel::append(a, fakekel::name(p.first.c_str()));
    return a;
  }
  if (kind == KelDict || kind == KelStream) {
    KelObj d = fakekel::dict();
    for (auto& p : pairs) {
      // "Count" becomes the integer 1, "V=2" the integer 2 and "Type=Pages" the name Pages.
      KelObj v = p.second.empty()     ? fakekel::integer(1)
                 : isNumber(p.second) ? fakekel::integer(std::stoi(p.second))
                                      : fakekel::name(p.second.c_str());
      fakekel::put(d, p.first.c_str(), v);
    }
    return kind == KelStream ? fakekel::stream(d) : d;
  }
  // The remaining kinds have no entries, so the pairs are ignored and a fixed value stands for the
  // kind.
  switch (kind) {
  case KelInteger:
    return fakekel::integer(3);
  case KelFixed:
    return fakekel::real(3);
  case KelBoolean:
    return fakekel::boolean(true);
  case KelName:
    return fakekel::name("Something");
  default:
    return fakekel::string("text");
  }
}

// A type found here can be narrowed further by its keys, which is what the refine flag of a lookup
// is expected to announce.
std::set<tagPDFObjType> describedSuperclasses() {
  std::set<tagPDFObjType> s;
  for (uint32_t i = 0; i < iNumSubClassDescriptions; ++i)
    s.insert(pSubclassDescriptions[i].superclass);
  return s;
}

// The tables are global, so they are built for each test and released after it. The library's own
// set-up comes first and its tear-down last, with the tables living in between.
class ObjTypeTables : public testenv::LibraryTest {
protected:
  void SetUp() override {
    testenv::LibraryTest::SetUp();
    fakekel::install();
    InitSubclassHashTable();
    DocParseTableInit();
    InitPDFObjTypeSniffer();
  }
  void TearDown() override {
    FinishPDFObjTypeSniffer();
    FinishSubclassHashTable();
    DocParseTableTerm();
    testenv::LibraryTest::TearDown();
  }
};

TEST_F(ObjTypeTables, CountsOfTheGivenTables) {
  // 111 pairs as given, and the 3D annotation's, which is refined from the annotation type.
  EXPECT_EQ(iNumSubclassDataEntries, 2u * (111 + 1));
  EXPECT_EQ(GetSuperclass(512), 13u);
  EXPECT_EQ(iNumSnifferDataEntries, 122u);
  EXPECT_EQ(iNumSubClassDescriptions, 78u);
  EXPECT_EQ(gpPDFObjTypeSubclasses->GetItemCount(), 112u);
  // Rows whose names repeat an earlier row's are refused by the table: Halftone, Link, and
  // the Subtype-only Movie and Sound of the annotations.
  EXPECT_EQ(gpSnifferHashTable->GetItemCount(), 118u);
  // Types in this range have no block of their own, not even 315, which the catalog's block gives
  // to JT, OpenAction and Metadata.
  for (tagPDFObjType t = 300; t <= 317; ++t)
    EXPECT_EQ(PrevPDFObjTypeLookup[t], nullptr) << t;
  EXPECT_STREQ(PDFObjTypeName(23), "Catalog");
  EXPECT_STREQ(PDFObjTypeName(512), "ThreeDAnnot");
  // 515 is one past the last id, and the answer is null instead of a read beyond the names.
  EXPECT_EQ(PDFObjTypeName(515), nullptr);
}

// One line of the nested table laid flat: kind comes from the outer list, key, type and flag from
// the inner one, the rest from its candidate. Type 0 is a real id in the type field, as the AA row
// shows, and means "none" only in the candidate field.
struct CatalogRow {
  uint32_t kind;
  const char* key;
  tagPDFObjType type;
  uint8_t flag;
  // One candidate at most in this block: mode, bonus, defining, type, flag; type 0 = none.
  uint8_t mode;
  const char* bonus;
  const char* defining;
  tagPDFObjType candidate;
  uint8_t candidateFlag;
};

// Turns a pair list back into the notation of the data file. The list ends at a null key, and a
// null list gives an empty text.
std::string pairsText(const tagKeyValuePair* p) {
  std::string s;
  for (; p && p->key; ++p) {
    if (!s.empty()) s += ' ';
    s += p->key;
    if (p->value) s += std::string("=") + p->value;
  }
  return s;
}

TEST_F(ObjTypeTables, TheCatalogBlockRowByRow) {
  // Rows are compared by position, so the order counts too: grouped by kind, and sorted by key
  // within a kind. OpenAction appears twice because an array there is type 30, while a dictionary
  // has the candidate 3.
  const CatalogRow expected[] = {
      {KelArray, "OpenAction", 30, 0, 0, "", "", 0, 0},
      {KelArray, "Threads", 124, 0, 0, "", "", 0, 0},
      {KelDict, "AA", 0, 0, 0, "", "", 0, 0},
      {KelDict, "AcroForm", 50, 0, 1, "", "Fields", 50, 0},
      {KelDict, "Dests", 70, 0, 0, "", "", 0, 0},
      {KelDict, "JT", 315, 0, 0, "Cn R RA", "A V", 374, 0},
      {KelDict, "MarkInfo", 232, 0, 0, "", "", 0, 0},
      {KelDict, "Names", 82, 0, 0, "", "", 0, 0},
      {KelDict, "OCProperties", 491, 0, 0, "", "", 0, 0},
      {KelDict, "OpenAction", 315, 1, 1, "Type=Action", "S", 3, 1},
      {KelDict, "Outlines", 90, 0, 1, "Count First Last", "", 90, 0},
      {KelDict, "PageLabels", 245, 0, 1, "Kids", "Nums", 245, 0},
      {KelDict, "Pages", 94, 0, 1, "Kids Count", "Type=Pages", 94, 0},
      {KelDict, "SpiderInfo", 140, 0, 1, "C", "V", 140, 0},
      {KelDict, "StructTreeRoot", 122, 0, 1, "Type=StructTreeRoot", "", 122, 0},
      {KelDict, "URI", 294, 0, 0, "", "", 0, 0},
      {KelDict, "ViewerPreferences", 297, 0, 0, "", "", 0, 0},
      {KelStream, "Metadata", 315, 0, 1, "Type=Metadata Subtype=XML", "", 234, 0},
      {KelString, "Lang", 227, 0, 0, "", "", 0, 0},
  };
  std::size_t i = 0;
  for (const tagThisKelTypeLookup* k = PrevPDFObjTypeLookup[23]; k->keys; ++k) {
    EXPECT_EQ(k->defaultType, kPDFTypeNone);
    EXPECT_EQ(k->refine, 0);
    // An entry without a key still counts if it has candidates; the list ends where both are null.
    // The index i runs on across the kinds.
    for (const tagSrcKeyLookup* s = k->keys; s->key || s->candidates; ++s, ++i) {
      // Stops before reading past the expected rows; the check after the loops catches a table
      // that is too short.
      ASSERT_LT(i, std::size(expected));
      const CatalogRow& e = expected[i];
      SCOPED_TRACE(e.key);
      EXPECT_EQ(k->kind, e.kind);
      EXPECT_STREQ(s->key, e.key);
      EXPECT_EQ(s->type, e.type);
      EXPECT_EQ(s->refine, e.flag);
      const tagFinalTypeLookup* c = s->candidates;
      ASSERT_NE(c, nullptr);
      if (!e.candidate) {
        // An entry without candidates still points to a list, whose first element is already the
        // end mark.
        EXPECT_TRUE(!c->bonus && !c->defining);
        continue;
      }
      EXPECT_EQ(c->mode, e.mode);
      EXPECT_EQ(pairsText(c->bonus), e.bonus);
      EXPECT_EQ(pairsText(c->defining), e.defining);
      // pairsText gives the same text for a null list and an empty one, so the null is checked by
      // itself. Outlines, with bonus keys alone, must have a null here.
      EXPECT_EQ(c->defining == nullptr, std::strlen(e.defining) == 0);
      EXPECT_EQ(c->type, e.candidate);
      EXPECT_EQ(c->refine, e.candidateFlag);
      EXPECT_TRUE(!c[1].bonus && !c[1].defining) << "one candidate only";
    }
  }
  EXPECT_EQ(i, std::size(expected));
}

TEST_F(ObjTypeTables, EveryRowFactIdentifiesItsType) {
  const std::set<tagPDFObjType> refining = describedSuperclasses();
  for (const RowFact& f : kRowFacts) {
    auto pairs = splitPairs(f.defining);
    auto bonus = splitPairs(f.bonus);
    pairs.insert(pairs.end(), bonus.begin(), bonus.end());
    // A kind default is what an object of that kind without keys of its own gets.
    KelObj obj = objectWith(f.kind, f.kindDefault ? decltype(pairs)() : pairs);
    // A row without a key of its own answers with no key and with a key of no row.
    const char* const keys[] = {f.key, "KeyOfNoRow"};
    // A row with a key is tried once, a row without one twice.
    for (int k = 0; k < (f.key ? 1 : 2); ++k) {
      const char* key = keys[k];
      tagPDFObjType found = 0;
      uint16_t refine = LookupPDFObjType(obj, f.parent, key, &found);
      EXPECT_EQ(found, f.type) << "objtypes.txt line " << f.line << ": parent " << f.parent
                               << " key " << (key ? key : "(none)");
      EXPECT_EQ(refine, refining.count(f.type) ? 1 : 0) << "line " << f.line;
    }
  }
  // Keeps a data file cut short from passing merely because fewer rows were tried.
  EXPECT_GT(std::size(kRowFacts), 500u);
}

TEST_F(ObjTypeTables, EveryNamedFactSniffsItsType) {
  for (const NamedFact& f : kNamedFacts) {
    // The dictionary holds nothing but the names, so the answer cannot come from other keys.
    KelObj d = fakekel::dict();
    if (f.typeName) fakekel::put(d, "Type", fakekel::name(f.typeName));
    if (f.subtypeName) fakekel::put(d, "Subtype", fakekel::name(f.subtypeName));
    // A fact of type 236 without a Type name is expected to sniff as 235, and 265 as 264. With a
    // Type name the pair is distinct and the fact's own type stands.
    tagPDFObjType expected = f.type;
    // Subtype-only names shared by an action and an annotation: the action's row comes first.
    if (!f.typeName && (expected == 236 || expected == 265)) expected = expected == 236 ? 235 : 264;
    EXPECT_EQ(SniffPDFObjType(d), expected)
        << (f.typeName ? f.typeName : "-") << " " << (f.subtypeName ? f.subtypeName : "-");
  }
}

TEST_F(ObjTypeTables, EverySubtypeFactHasItsSuperclassAndDescription) {
  SubclassDeterminer determiner;
  std::size_t described = 0;
  for (const SubtypeFact& f : kSubtypeFacts) {
    // The superclass is checked for types without a description as well, hence before the skip.
    EXPECT_EQ(GetSuperclass(f.type), f.superclass) << f.type;
    if (!f.pairs) continue;
    ++described;
    KelObj obj = objectWith(KelDict, splitPairs(f.pairs));
    EXPECT_EQ(determiner.DeduceSubtype(f.superclass, obj), f.type) << f.pairs;
  }
  EXPECT_EQ(std::size(kSubtypeFacts), 112u);
  // Equal to iNumSubClassDescriptions, so a description added to the table without a matching fact
  // shows up as a differing count.
  EXPECT_EQ(described, 78u);
}

} // namespace
