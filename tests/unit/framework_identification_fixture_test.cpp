// Identification over a real document: a small walk from the catalog types every object the
// way the navigator does (tables, then the sniffer for what they leave unidentified, then the
// subclass determiner when the tables ask for it).
#include "host/kel/document.h"
#include "plugin/framework/SnifferTable.h"
#include "plugin/framework/SubclassDeterminer.h"
#include "plugin/framework/docparsetable.h"
#include "plugin/shell/miHFT.h"
#include "tests/support/plugin_env.h"
#include "tests/support/files.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The common shape for dictionary and array children, so that visit can type both in one loop. An
// empty key is passed to the lookup as a null key.
struct Entry {
  std::string key; // empty for an array element
  KelObj value;
};

// Pairs whose key is not a name are skipped. The client pointer must be the vector of Entry that
// visit passes.
LSBool collectEntry(KelObj a, KelObj b, void* client) {
  auto* out = static_cast<std::vector<Entry>*>(client);
  if (Kel_GetType(a) == KelName) out->push_back({Core_AtomText(Kel_NameValue(a)), b});
  return true;
}

// An array element arrives as the first argument, where a dictionary has its key; the second is
// ignored.
LSBool collectElement(KelObj a, KelObj, void* client) {
  static_cast<std::vector<Entry>*>(client)->push_back({std::string(), a});
  return true;
}

// Depth-first walk in which the type given to an object becomes the parent type for looking up its
// children.
class TypedWalk {
public:
  std::map<uint32_t, std::set<tagPDFObjType>> types; // indirect objects: every type met

  void visit(KelObj obj, tagPDFObjType type, int depth) {
    if (Kel_IsIndirect(obj)) {
      uint32_t n = Kel_ObjNumber(obj);
      // Recorded before the check for a repeat visit, so an object reached by two paths keeps both
      // types, as 31 does (widget annotation and text field). Its children are walked once, under
      // the type of the first visit, which also ends cycles through indirect objects.
      types[n].insert(type);
      if (!walked_.insert(n).second) return;
    }
    if (depth > 64) return;
    KelType kind = Kel_GetType(obj);
    // A stream's entries are read from its dictionary, but the stream itself is what gets
    // identified.
    KelObj container = kind == KelStream ? Kel_StreamDict(obj) : obj;
    std::vector<Entry> children;
    if (kind == KelDict || kind == KelStream)
      Kel_Enum(container, collectEntry, &children);
    else if (kind == KelArray)
      Kel_Enum(container, collectElement, &children);
    // Children are typed after the enumeration: lookups must not nest inside one.
    for (const Entry& c : children)
      visit(c.value, identify(c.value, type, c.key.empty() ? nullptr : c.key.c_str()), depth + 1);
  }

private:
  // For example, a dictionary with S URI under the A of a link annotation (61) is looked up as 3
  // with refine 1, and the determiner can then narrow it to 293.
  tagPDFObjType identify(KelObj obj, tagPDFObjType parent, const char* key) {
    tagPDFObjType t = 0;
    uint16_t refine = LookupPDFObjType(obj, parent, key, &t);
    if (t == kPDFTypeNotIdentified) return SniffPDFObjType(obj);
    if (refine) {
      tagPDFObjType sub = determiner_.DeduceSubtypeInChain(t, obj);
      // No matching description keeps the broader type: an annotation with Subtype Link but
      // neither Dest nor A stays 13.
      if (sub != kPDFTypeNone) t = sub;
    }
    return t;
  }

  std::set<uint32_t> walked_;
  // One determiner serves the whole walk, because the shared description table is released with
  // its last user.
  SubclassDeterminer determiner_;
};

class FixtureIdentification : public testenv::LibraryTest {
protected:
  void SetUp() override {
    testenv::LibraryTest::SetUp();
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

// The type itself comes first, then each superclass upwards; a type without one gives a chain of
// one.
std::vector<tagPDFObjType> chainOf(tagPDFObjType t) {
  std::vector<tagPDFObjType> chain{t};
  while ((t = GetSuperclass(t)) != kPDFTypeNone)
    chain.push_back(t);
  return chain;
}

TEST_F(FixtureIdentification, EveryObjectOfASmallDocumentGetsItsRole) {
  host::kel::Document& doc = host::kel::openDocument(testenv::fixture("types/identification.pdf"));
  KelObj catalog = Kel_Catalog(host::kel::kelDocOf(doc));
  TypedWalk walk;
  walk.visit(catalog, kPDFTypeCatalog, 0);
  // The walk keeps only object numbers and types, so its results outlive the document.
  host::kel::closeDocument(doc);

  // 36 pairs for 35 objects, since 31 appears twice. A pair requires that type among those met and
  // does not exclude others.
  const std::pair<uint32_t, tagPDFObjType> expected[] = {
      {1, kPDFType_Catalog},
      {2, kPDFType_PageTree},
      {3, kPDFType_Page},
      {4, kPDFType_Page},
      {5, kPDFType_Resources},
      {6, kPDFType_ContentStream},
      {7, kPDFType_ContentStream},
      {8, kPDFType_Thumbnail},
      {10, kPDFType_Outlines},
      {11, kPDFType_LinkAnnot},
      {12, kPDFType_TextAnnot},
      {13, kPDFType_HighlightAnnot},
      {14, kPDFType_SquareAnnot},
      {15, kPDFType_Type1Font},
      {16, kPDFType_TrueTypeFont},
      {17, kPDFType_ImageXObject},
      {18, kPDFType_FormXObject},
      {19, kPDFType_ICCProfile},
      {20, kPDFType_GoToAction},
      {21, kPDFType_OutlineItem},
      {22, kPDFType_OutlineItem},
      {23, kPDFType_URIAction},
      {24, kPDFType_GoToAction},
      {25, kPDFType_PopupAnnot},
      {26, kPDFType_FontDescriptor},
      {30, kPDFType_AcroForm},
      {31, kPDFType_WidgetAnnot},
      {31, kPDFType_TextField},
      {40, kPDFType_NamesDict},
      {41, kPDFType_JavaScriptNameTree},
      {42, kPDFType_JavaScriptAction},
      {50, kPDFType_StructTreeRoot},
      {51, kPDFType_StructElem},
      {52, kPDFType_StructElem},
      {53, kPDFType_ParentTree},
      {60, kPDFType_Metadata},
  };
  // Must precede the loop below, whose operator[] would add an empty set for an object that was
  // not reached.
  EXPECT_EQ(walk.types.size(), 35u) << "every indirect object is reached";
  for (const auto& e : expected)
    EXPECT_TRUE(walk.types[e.first].count(e.second))
        << "object " << e.first << " is not typed " << PDFObjTypeName(e.second);

  EXPECT_EQ(chainOf(kPDFType_LinkAnnot), (std::vector<tagPDFObjType>{61, 13}));
  EXPECT_EQ(chainOf(kPDFType_URIAction), (std::vector<tagPDFObjType>{293, 3}));
  EXPECT_EQ(chainOf(kPDFType_Type1Font), (std::vector<tagPDFObjType>{127, 43}));
  EXPECT_EQ(chainOf(kPDFType_TextField), (std::vector<tagPDFObjType>{275, 41}));
  // Two steps up: 193 to 160, then 160 to 48.
  EXPECT_EQ(chainOf(kPDFType_AppearanceDownStream), (std::vector<tagPDFObjType>{193, 160, 48}));
  EXPECT_EQ(chainOf(kPDFType_ThreeDAnnot), (std::vector<tagPDFObjType>{512, 13}));
}

} // namespace
