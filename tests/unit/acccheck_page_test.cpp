// The page checks over small pages of the host: alternate text, language and structure of
// content elements, comments and form fields, tab order, character maps, and the document's
// security word and fonts.
#include "plugin/acccheck/AccCheckData.h"
#include "plugin/acccheck/AccPageChecks.h"
#include "host/pdmodel/pdmodel.h"
#include "plugin/shell/PIMain.h"
#include "plugin/shell/miAtoms.h"
#include "tests/unit/spaceaudit_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Objects = std::map<int, std::pair<int, std::string>>;

// /Length counts only the content bytes, not the line break put before endstream: "/Fm Do" gives
// 6. Content may therefore hold binary bytes, as the inline image does.
std::string streamOf(const std::string& content) {
  return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// The space after \x80 ends the hex escape; without it the E of EI would be read as another hex
// digit. The q and Q keep the scaling matrix inside the string, so text and paths joined after it
// keep their own coordinates.
const char* kImage = "q 10 0 0 10 0 0 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI Q";
// F1 has to be in the font resources of whatever runs this: onePage puts it on the page, and the
// form in SecurityWordAndFonts carries its own.
const char* kText = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET";
const char* kPath = "0 0 10 10 re f";

// One page (object 3) with this content (4) and font F1 (5). With structure, the catalog's
// root is object 6, its parent tree 7, and the page's /StructParents 0: extra holds them.
std::string onePage(const std::string& content, const Objects& extra = {},
                    const std::string& pageExtra = "", bool tagged = false) {
  // Objects 1 to 5 are written over the copy of extra, so an extra entry with one of those numbers
  // is lost. Callers number theirs from 6 up.
  Objects o = extra;
  // tagged only decides whether the catalog and page refer to the structure. The tree objects in
  // extra stay in the file either way, but without these entries nothing leads to them from the
  // catalog.
  o[1] = {0, std::string("<< /Type /Catalog /Pages 2 0 R") +
                 (tagged ? " /StructTreeRoot 6 0 R /MarkInfo << /Marked true >>" : "") + " >>"};
  o[2] = {0, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
  o[3] = {0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << /Font << /F1 5 0 R >> >>" +
                 std::string(tagged ? " /StructParents 0" : "") + pageExtra + " >>"};
  o[4] = {0, streamOf(content)};
  o[5] = {0, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  return satest::pdfOf(o);
}

// A structure tree of one element 8 of type s (with the element's own extra entries) owning
// MCID 0 of the page, under an optional parent 9 of type parentType.
Objects oneElement(const std::string& s, const std::string& extra = "",
                   const std::string& parentType = "") {
  // s and parentType are pasted unescaped after /S, so a caller can append entries to the type: "P
  // /ActualText (x)" makes a parent of type P that also has ActualText.
  Objects o;
  std::string parent = parentType.empty() ? "6 0 R" : "9 0 R";
  // The root's child is element 8 itself, or 9 when there is a parent, which then holds 8. The
  // role map lets a test use /Picture as a nonstandard name for a Figure.
  o[6] = {0, "<< /Type /StructTreeRoot /K [" + std::string(parentType.empty() ? "8" : "9") +
                 " 0 R] /ParentTree 7 0 R /RoleMap << /Picture /Figure >> >>"};
  // Key 0 matches the page's /StructParents 0, and the array under it is indexed by MCID. MCID 0
  // therefore leads to element 8, the way a check gets from marked content to its owner.
  o[7] = {0, "<< /Nums [0 [8 0 R]] >>"};
  o[8] = {0, "<< /Type /StructElem /S /" + s + " /P " + parent + " /Pg 3 0 R /K 0" + extra + " >>"};
  if (!parentType.empty())
    o[9] = {0, "<< /Type /StructElem /S /" + parentType + " /P 6 0 R /K [8 0 R] >>"};
  return o;
}

// What a test asks for, with everything on by default. checkDoc still turns structure and tabs off
// for a document without a structure tree.
struct Switches {
  bool alt = true, lang = true, structure = true, charEnc = true, fields = true, tabs = true;
};

// Runs the page checks on one page at a time and owns what they need: the check data, the page and
// the word finder. A test that checks several documents calls release() between them, because
// checkDoc overwrites these handles without freeing the old ones.
class PageCheckTest : public satest::AuditTest {
protected:
  void SetUp() override {
    satest::AuditTest::SetUp();
    host::guarded([] { LSAtomsInitialize(); });
  }
  void TearDown() override {
    // The page and finder go back before the base class takes down its environment.
    release();
    satest::AuditTest::TearDown();
  }
  // Gives back what the last check held.
  void release() {
    // The data goes first because it was made from the page and the finder.
    data_.reset();
    host::guarded([&] {
      // The null tests, with the resets below, let release() run again with nothing held, as
      // happens when a test's loop has released its last case and TearDown calls it once more.
      if (page_) {
        PagePDEContent_ReleasePageContent(page_, gExtensionID);
        PDModel_PageRelease(page_);
      }
      if (finder_) PDModel_WordFinderDestroy(finder_);
    });
    page_ = nullptr;
    finder_ = nullptr;
  }
  // Checks page 0 of the document as the run does; the page content stays held until the
  // test ends, so that the elements listed can be read.
  AccCheckData& check(const std::string& bytes, Switches sw = {}) {
    // The reference returned points into data_ and is good only until the next release() or check.
    return checkDoc(pdOf(openBytes(bytes)), sw);
  }
  AccCheckData& checkDoc(PDDoc doc, Switches sw = {}) {
    ok_ = false;
    // raisedBy gives the error code a host call raised, or 0 for none, so this expects the whole
    // run to finish without a host error.
    EXPECT_EQ(testenv::raisedBy([&] {
                bool hvs = PDSRead_GetStructTreeRoot(doc, nullptr) != 0;
                finder_ = PDModel_DocCreateWordFinder(doc, 0, 2, nullptr);
                page_ = PDModel_DocAcquirePage(doc, 0);
                // This hold is separate from the check itself. The lists keep element handles
                // rather than copies, and types() reads them after the check has returned.
                PagePDEContent_AcquirePageContent(page_, gExtensionID);
                AccPageSwitches on;
                on.bHasValidStructure = hvs;
                on.bCheckAltText = sw.alt;
                on.bCheckLang = sw.lang;
                // Structure and tab order are checked only where a structure tree exists. In an
                // untagged document the structure list then stays null and the tab order flag
                // stays 0.
                on.bCheckStruct = hvs && sw.structure;
                on.bCheckCharEnc = sw.charEnc;
                on.bCheckFieldNames = sw.fields;
                on.bCheckTabOrder = hvs && sw.tabs;
                data_ = std::make_unique<AccCheckData>(page_, on, finder_);
                ok_ = AccessibilityCheckOnePage(data_.get());
              }),
              0u);
    EXPECT_TRUE(ok_);
    return *data_;
  }
  // The element types of a list, in order.
  std::vector<int32_t> types(const DynamicArray<PDEElement>* list) {
    std::vector<int32_t> out;
    // A missing list gives the same result as an empty one. A test that cares about the
    // difference, such as the one for a page without a structure tree, compares the pointer
    // itself.
    if (!list) return out;
    host::guarded([&] {
      for (uint32_t i = 0; i < list->GetCount(); ++i)
        out.push_back(PDFEditRead_ElementGetType((*list)[i]));
    });
    return out;
  }
  template <class T> static uint32_t count(const DynamicArray<T>* list) {
    return list ? list->GetCount() : 0;
  }
  std::unique_ptr<AccCheckData> data_;
  // Raw host handles owned by the fixture. They are null when nothing is held, which is what
  // release() tests.
  PDWordFinder finder_ = nullptr;
  PDPage page_ = nullptr;
  bool ok_ = false;
};

using V = std::vector<int32_t>;

// The cases separate three outcomes for an image: it has alternate text, it lacks it and is
// listed, or it does not need it here. An empty /Alt does not count as text, so the search goes on
// to /ActualText, and with neither the image is listed.
TEST_F(PageCheckTest, AlternateText) {
  const struct {
    const char* what;
    std::string bytes;
    // Element types as the host numbers them: in these tests 1 is text and 3 is an image.
    V listed;
    // Starts at 1 and is cleared once an image with alternate text is found. It therefore stays 1
    // when the page has no image, or only images that need none, such as an artifact: 1 with an
    // empty list is a valid result.
    uint16_t noImageHasAlt;
  } cases[] = {
      {"an image outside containers", onePage(kImage), V{3}, 1},
      {"paths and forms never need it outside a Figure", onePage(kPath), V{}, 1},
      {"an artifact", onePage(std::string("/Artifact BMC ") + kImage + " EMC"), V{}, 1},
      {"empty Alt, then ActualText",
       onePage(std::string("/Span <</Alt () /ActualText (dot)>> BDC ") + kImage + " EMC"), V{}, 0},
      {"an empty Alt alone", onePage(std::string("/Span <</Alt ()>> BDC ") + kImage + " EMC"), V{3},
       1},
      {"inside a Figure without alternate text: the structure checks report it",
       onePage(std::string("/Figure <</MCID 0>> BDC ") + kImage + " EMC", oneElement("Figure"), "",
               true),
       V{}, 1},
      {"a role-mapped Figure with Alt",
       onePage(std::string("/Figure <</MCID 0>> BDC ") + kImage + " EMC",
               oneElement("Picture", " /Alt (A dot)"), "", true),
       V{}, 0},
      {"under a Table nothing needs it",
       onePage(std::string("/TD <</MCID 0>> BDC ") + kImage + " EMC", oneElement("TD", "", "Table"),
               "", true),
       V{}, 1},
      {"a parent with ActualText",
       onePage(std::string("/P <</MCID 0>> BDC ") + kImage + " EMC",
               oneElement("Span", "", "P /ActualText (x)"), "", true),
       V{}, 0},
  };
  for (const auto& c : cases) {
    AccCheckData& d = check(c.bytes);
    EXPECT_EQ(types(d.pAltTextElements), c.listed) << c.what;
    EXPECT_EQ(d.bNoImageHasAlt, c.noImageHasAlt) << c.what;
    // Frees this case's page and finder before the next check replaces the handles.
    release();
  }
}

// Only a string /Lang on a Span settles the language from the content side; a name value or
// another container type does not. Otherwise the search goes up the structure tree, where the
// parent's /Lang (de) serves for element 8 below it.
TEST_F(PageCheckTest, Language) {
  const struct {
    const char* what;
    std::string bytes;
    uint32_t listed;
    // Cleared only when text with a language is found. An artifact is not listed but leaves this
    // at 1, since it needs no language rather than having one.
    uint16_t allLack;
  } cases[] = {
      {"text without containers", onePage(kText), 1, 1},
      {"a Span with a Lang string",
       onePage(std::string("/Span <</Lang (en)>> BDC ") + kText + " EMC"), 0, 0},
      {"a Span with a Lang name is not settled by it",
       onePage(std::string("/Span <</Lang /en>> BDC ") + kText + " EMC"), 1, 1},
      {"Lang on a container other than Span",
       onePage(std::string("/P <</Lang (en)>> BDC ") + kText + " EMC"), 1, 1},
      {"an artifact needs none", onePage(std::string("/Artifact BMC ") + kText + " EMC"), 0, 1},
      {"a structure ancestor's language",
       onePage(std::string("/Span <</MCID 0>> BDC ") + kText + " EMC",
               oneElement("Span", "", "P /Lang (de)"), "", true),
       0, 0},
      {"a structure tree without a language",
       onePage(std::string("/Span <</MCID 0>> BDC ") + kText + " EMC", oneElement("Span"), "",
               true),
       1, 1},
  };
  for (const auto& c : cases) {
    AccCheckData& d = check(c.bytes);
    EXPECT_EQ(count(d.pLangElements), c.listed) << c.what;
    EXPECT_EQ(d.bAllTextLacksLang, c.allLack) << c.what;
    release();
  }
}

// Content belongs to the structure when some container around it, not just the nearest, carries an
// integer MCID. Unlike in the alternate text and language checks, an artifact here clears the flag
// as well as staying off the list.
TEST_F(PageCheckTest, ContentInTheStructureTree) {
  std::string both = std::string(kText) + " " + kImage;
  const struct {
    const char* what;
    std::string content;
    V listed;
    uint16_t nothing;
  } cases[] = {
      {"untagged text and image", both, V{1, 3}, 1},
      {"an integer MCID", "/P <</MCID 0>> BDC " + both + " EMC", V{}, 0},
      {"a real MCID does not count", "/P <</MCID 0.0>> BDC " + both + " EMC", V{1, 3}, 1},
      {"an artifact", "/Artifact BMC " + both + " EMC", V{}, 0},
      {"an enclosing container further out", "/P <</MCID 0>> BDC /Span BMC " + both + " EMC EMC",
       V{}, 0},
  };
  for (const auto& c : cases) {
    AccCheckData& d = check(onePage(c.content, oneElement("P"), "", true));
    EXPECT_EQ(types(d.pStructElements), c.listed) << c.what;
    EXPECT_EQ(d.bNothingInStruct, c.nothing) << c.what;
    release();
  }
  // Without a structure tree the structure check does not run.
  AccCheckData& d = check(onePage(kText));
  // The list is null, not empty: CheckAlone below relies on the same sign to know that structure
  // is not being checked.
  EXPECT_EQ(d.pStructElements, nullptr);
}

// The page checks of each element one by one, from every container around it: what the walk's
// checks must find however many elements share their containers.
uint16_t CheckAlone(const tagContentState* current, const ContentStack* stack, void* client) {
  // The traversal also calls back without an element; there is nothing to check then.
  if (!current->element) return 1;
  auto* data = static_cast<AccCheckData*>(client);
  PDEElement e = current->element;
  KelObj page = PDModel_PageGetKelObj(data->pPage);
  if (NeedsAltText(e)) {
    uint16_t needed = 1;
    KelObj figure = Kel_GetNull();
    // CheckForAltTag reports through three values. A true result clears the flag. On false, an
    // image is listed only if no Figure was handed back and needed is still 1; a Figure without
    // text is left to the structure checks, and an artifact or table content needs none.
    if (CheckForAltTag(stack, page, data->bHasValidStructure, e, &figure, &needed))
      data->bNoImageHasAlt = 0;
    else if (Kel_Equal(figure, Kel_GetNull()) && needed)
      data->pAltTextElements->Append(e);
  }
  if (NeedsLangSpec(e)) {
    uint16_t needed = 1;
    // On false, needed tells text that lacks a language from text that needs none. Only the first
    // is listed.
    if (CheckForLangSpec(stack, page, data->bHasValidStructure, &needed))
      data->bAllTextLacksLang = 0;
    else if (needed)
      data->pLangElements->Append(e);
  }
  if (data->pStructElements && NeedsStructure(e)) {
    if (CheckForStructure(stack))
      data->bNothingInStruct = 0;
    else
      data->pStructElements->Append(e);
  }
  return 1;
}

// The client of CheckBoth. It borrows both pointers, so the two check data objects must outlive
// the traversal.
struct TwoChecks {
  AccCheckData* walk;
  AccCheckData* alone;
};

// Both checks see the same element and stack in one traversal, so their lists hold the same
// handles and can be compared with plain equality.
uint16_t CheckBoth(const tagContentState* current, const ContentStack* stack, void* client) {
  auto* both = static_cast<TwoChecks*>(client);
  ContentCheck(current, stack, both->walk);
  return CheckAlone(current, stack, both->alone);
}

// Guards against an answer worked out for one container being used for an element it does not fit.
// Bare text, image and path follow closed containers, so a leftover answer would show, and MCIDs 0
// and 1 come back at the end in new containers, one of them after content with a different
// outcome.
TEST_F(PageCheckTest, ElementsSharingContainersAreDecidedAsEachAlone) {
  std::string t = std::string(kText) + " ", i = std::string(kImage) + " ",
              p = std::string(kPath) + " ";
  // Nested and sibling containers that decide at different depths, or not at all: a Span with
  // a language, an Artifact, alternate text on a container, a Figure owner without and with
  // Alt, a cell of a Table, containers of no consequence around and between them, and
  // containers of one owner.
  std::string content =
      "/Span <</Lang (en)>> BDC /P <</MCID 0>> BDC " + t + i + p + " /Artifact BMC " + t + i +
      " EMC EMC /Span BMC " + t + " /Span <</Alt (x)>> BDC " + i + t + " EMC " + i +
      " EMC EMC\n/Figure <</MCID 1>> BDC " + i + p + t + " /Span BMC " + i +
      " EMC EMC\n/Figure <</MCID 2>> BDC " + i + " /Span BMC " + t +
      " EMC EMC\n/TD <</MCID 3>> BDC " + i + t + " EMC\n" + t + i + p +
      "\n/Span <</Alt (x)>> BDC " + i + " EMC /Span BMC " + i +
      " EMC\n/Span BMC /Span BMC /Span BMC " + i + " EMC " + t + " EMC " + i + " EMC\n" +
      // Containers sharing an owner with those above.
      "/Figure <</MCID 1>> BDC " + i + " EMC /P <</MCID 0>> BDC " + t + i + " EMC\n";
  Objects tree;
  tree[6] = {0, "<< /Type /StructTreeRoot /K [12 0 R] /ParentTree 7 0 R >>"};
  // The array position is the MCID: 0 leads to element 8, 1 to 9, 2 to 10 and 3 to 11.
  tree[7] = {0, "<< /Nums [0 [8 0 R 9 0 R 10 0 R 11 0 R]] >>"};
  tree[8] = {0, "<< /Type /StructElem /S /P /P 12 0 R /Pg 3 0 R /K 0 /Lang (de) >>"};
  tree[9] = {0, "<< /Type /StructElem /S /Figure /P 12 0 R /Pg 3 0 R /K 1 >>"};
  // Differs from element 9 only in its MCID and /Alt, so the two Figures must come out differently
  // although their containers look alike.
  tree[10] = {0, "<< /Type /StructElem /S /Figure /P 12 0 R /Pg 3 0 R /K 2 /Alt (A) >>"};
  tree[11] = {0, "<< /Type /StructElem /S /TD /P 13 0 R /Pg 3 0 R /K 3 >>"};
  tree[12] = {0, "<< /Type /StructElem /S /Document /P 6 0 R /K [8 0 R 9 0 R 10 0 R 13 0 R] >>"};
  // The cell is reached through this Table and not directly from the Document, so the table is
  // found only by going up from element 11.
  tree[13] = {0, "<< /Type /StructElem /S /Table /P 12 0 R /K [11 0 R] >>"};
  // The second round keeps the same content and MCIDs but has no tree for them to lead to, so only
  // properties on the containers themselves can settle an element.
  for (bool tagged : {true, false}) {
    PDDoc doc = pdOf(openBytes(onePage(content, tagged ? tree : Objects{}, "", tagged)));
    std::unique_ptr<AccCheckData> walk, alone;
    EXPECT_EQ(testenv::raisedBy([&] {
                page_ = PDModel_DocAcquirePage(doc, 0);
                AccPageSwitches on;
                on.bHasValidStructure = tagged;
                on.bCheckAltText = on.bCheckLang = 1;
                on.bCheckStruct = tagged;
                // The finder can be null because the character map check is off.
                walk = std::make_unique<AccCheckData>(page_, on, nullptr);
                alone = std::make_unique<AccCheckData>(page_, on, nullptr);
                TwoChecks both{walk.get(), alone.get()};
                PDPageTraverseContent(page_, &CheckBoth, &both, gExtensionID);
                // Pairs with the content release that release() makes for page_.
                PagePDEContent_AcquirePageContent(page_, gExtensionID);
              }),
              0u);
    auto same = [&](const DynamicArray<PDEElement>* a, const DynamicArray<PDEElement>* b,
                    const char* what) {
      // The assertion leaves only this lambda, so a length mismatch skips the element comparison,
      // which could read past the shorter list, while the other lists are still compared.
      ASSERT_EQ(count(a), count(b)) << what << (tagged ? " (tagged)" : "");
      for (uint32_t k = 0; k < count(a); ++k)
        EXPECT_EQ((*a)[k], (*b)[k]) << what << " " << k;
    };
    same(walk->pAltTextElements, alone->pAltTextElements, "alternate text");
    same(walk->pLangElements, alone->pLangElements, "language");
    same(walk->pStructElements, alone->pStructElements, "structure");
    EXPECT_EQ(walk->bNoImageHasAlt, alone->bNoImageHasAlt);
    EXPECT_EQ(walk->bAllTextLacksLang, alone->bAllTextLacksLang);
    EXPECT_EQ(walk->bNothingInStruct, alone->bNothingInStruct);
    // Two empty lists would also be equal. These bounds make sure that the content did give the
    // checks something to find.
    EXPECT_GT(count(walk->pAltTextElements), 2u);
    EXPECT_GT(count(walk->pLangElements), 2u);
    release();
  }
}

// A page whose /Annots lists these annotation objects (from 20 on).
std::string annotated(const std::vector<std::string>& annots, const std::string& annotsArray = "",
                      bool tagged = true, const std::string& pageExtra = "") {
  Objects o = oneElement("P");
  std::string refs;
  for (size_t i = 0; i < annots.size(); ++i) {
    o[20 + int(i)] = {0, annots[i]};
    refs += std::to_string(20 + i) + " 0 R ";
  }
  // The parent tree: MCID 0 of the page, and key 1 for an annotation with /StructParent 1.
  o[7] = {0, "<< /Nums [0 [8 0 R] 1 8 0 R] >>"};
  // The content stream is empty, so the structure and field results come from the annotations
  // alone.
  return onePage("", o, " /Annots [" + (annotsArray.empty() ? refs : annotsArray) + "]" + pageExtra,
                 tagged);
}

// A widget is looked at twice: for its place in the structure and for a description, /TU, on
// itself or up its /Parent chain. In the looping case the chain runs 20, 21, 22 and back to 21;
// the walk has to stop there, and as no /TU was met the widget is listed.
TEST_F(PageCheckTest, CommentsAndFields) {
  const char* link = "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>";
  const char* taggedLink = "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /StructParent 1 >>";
  const char* popup = "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] >>";
  const struct {
    const char* what;
    std::string bytes;
    uint32_t structAnnots, fieldAnnots;
    // Both start at 1. The first is cleared by an annotation in the structure tree, the second by
    // a field with a description, even an empty one. A page without fields therefore keeps
    // noFieldHasDesc at 1.
    uint16_t nothingInStruct, noFieldHasDesc;
  } cases[] = {
      {"a link outside the structure", annotated({link}), 1, 0, 1, 1},
      {"a link in it", annotated({taggedLink}), 0, 0, 0, 1},
      {"a popup is never listed", annotated({popup}), 0, 0, 1, 1},
      {"a link listed twice is checked once", annotated({link}, "20 0 R 20 0 R"), 1, 0, 1, 1},
      {"a widget without a description",
       annotated({"<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /StructParent 1 >>"}), 0, 1, 0,
       1},
      {"a widget whose parent field has one",
       annotated({"<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /StructParent 1 /Parent 21 "
                  "0 R >>",
                  "<< /FT /Tx /TU (Name) >>"},
                 "20 0 R"),
       0, 0, 0, 0},
      {"an empty description counts",
       annotated({"<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /StructParent 1 /TU () >>"}), 0,
       0, 0, 0},
      {"a /Parent chain that loops is walked once",
       annotated({"<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /StructParent 1 /Parent 21 "
                  "0 R >>",
                  "<< /FT /Tx /Parent 22 0 R >>", "<< /Parent 21 0 R >>"},
                 "20 0 R"),
       0, 1, 0, 1},
      {"without a structure tree only fields are checked",
       annotated({"<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] >>"}, "", false), 0, 1, 1, 1},
  };
  for (const auto& c : cases) {
    AccCheckData& d = check(c.bytes);
    EXPECT_EQ(count(d.pStructAnnots), c.structAnnots) << c.what;
    EXPECT_EQ(count(d.pFieldAnnots), c.fieldAnnots) << c.what;
    EXPECT_EQ(d.bNothingInStruct, c.nothingInStruct) << c.what;
    EXPECT_EQ(d.bNoFieldHasDesc, c.noFieldHasDesc) << c.what;
    release();
  }
}

TEST_F(PageCheckTest, AnAnnotationSeveralPagesListIsCheckedOnTheFirstOfARun) {
  // Pages 3 and 11 both list link 20; page 11 also lists link 21. Neither is in the tree.
  Objects o = oneElement("P");
  o[1] = {0, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R >>"};
  // The pages are written by hand because onePage makes a document with a single page.
  o[2] = {0, "<< /Type /Pages /Kids [3 0 R 11 0 R] /Count 2 >>"};
  o[3] = {0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /StructParents 0 "
             "/Annots [20 0 R] >>"};
  o[11] = {0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [20 0 R 21 0 R] >>"};
  o[20] = {0, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>"};
  o[21] = {0, "<< /Type /Annot /Subtype /Link /Rect [20 0 30 10] >>"};
  PDDoc doc = pdOf(openBytes(satest::pdfOf(o)));
  // The annotations each page lists as outside the tree, by object number.
  auto listed = [&](int32_t index, DynamicArray<KelObj>* run) {
    std::vector<uint32_t> numbers;
    EXPECT_EQ(testenv::raisedBy([&] {
                PDPage p = PDModel_DocAcquirePage(doc, index);
                AccPageSwitches on;
                on.bHasValidStructure = on.bCheckStruct = 1;
                AccCheckData d(p, on, nullptr);
                // The annotations already seen in this run. Null means nothing is remembered
                // between pages.
                d.pRunAnnots = run;
                CheckAnnotations(&d);
                // The numbers are copied out here because the list goes away with d at the end of
                // the lambda.
                for (uint32_t i = 0; i < count(d.pStructAnnots); ++i)
                  numbers.push_back(Kel_ObjNumber((*d.pStructAnnots)[i]));
                PDModel_PageRelease(p);
              }),
              0u);
    return numbers;
  };
  DynamicArray<KelObj>* run = AccCheckNewAnnotList();
  // Page 0 reports 20 and records it, so page 1 has only 21 left. Checking page 1 again gives
  // nothing, as both are recorded by then: what counts is the annotation, not the page.
  EXPECT_EQ(listed(0, run), std::vector<uint32_t>{20});
  EXPECT_EQ(listed(1, run), std::vector<uint32_t>{21});
  EXPECT_EQ(listed(1, run), std::vector<uint32_t>{});
  AccCheckDeleteAnnotList(run);
  // A new run checks them again.
  run = AccCheckNewAnnotList();
  // With the pages in the other order, the page checked first reports the shared link, whatever
  // its place in the document.
  EXPECT_EQ(listed(1, run), (std::vector<uint32_t>{20, 21}));
  EXPECT_EQ(listed(0, run), std::vector<uint32_t>{});
  AccCheckDeleteAnnotList(run);
  EXPECT_EQ(listed(1, nullptr), (std::vector<uint32_t>{20, 21})) << "without a run's list";
}

// A page that has annotations must have /Tabs with the name S. The string (S) is not accepted, and
// a page with an empty /Annots array is fine without the entry.
TEST_F(PageCheckTest, TabOrder) {
  const char* link = "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /StructParent 1 >>";
  const struct {
    const char* what;
    std::string bytes;
    uint16_t bad;
  } cases[] = {
      {"no annotations and no /Tabs", annotated({}), 0},
      {"annotations without /Tabs", annotated({link}), 1},
      {"/Tabs /S", annotated({link}, "", true, " /Tabs /S"), 0},
      {"/Tabs /R", annotated({link}, "", true, " /Tabs /R"), 1},
      {"/Tabs as a string", annotated({link}, "", true, " /Tabs (S)"), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check(c.bytes).bTabOrderBad, c.bad) << c.what;
    release();
  }
  Switches off;
  off.tabs = false;
  // The same page gives 1 above with the check on, so the 0 here comes from the switch.
  EXPECT_EQ(check(annotated({link}), off).bTabOrderBad, 0) << "not checked";
}

TEST_F(PageCheckTest, CharacterMaps) {
  // Page 1: "AB" and "CD" map through /ToUnicode, "xy" through made-up glyph names does not.
  AccCheckData& d = checkDoc(pdOf(openFixture("content_fonts.pdf")));
  // A null list would crash the reads below, so the test stops here.
  ASSERT_NE(d.pCharMapQuads, nullptr);
  EXPECT_EQ(d.pCharMapQuads->GetCount(), 1u);
  // Cleared as soon as some text maps, so it can be 0 while a word is still listed.
  EXPECT_EQ(d.bNoTextMapped, 0);
  // The quadrilateral is the word's.
  const LSFixedQuad& q = (*d.pCharMapQuads)[0];
  // The coordinates are 16.16 fixed point, so dividing by 65536 gives points: a left edge at 72 is
  // stored as 4718592.
  EXPECT_NEAR(q.bl.v / 65536.0, 650, 4);
  EXPECT_NEAR(q.bl.h / 65536.0, 72, 1);
  // The quadrilateral above refers into the list this frees, so it has to be read first.
  release();

  // Only good text: nothing listed, the flag cleared.
  AccCheckData& good = check(onePage(kText));
  EXPECT_EQ(good.pCharMapQuads->GetCount(), 0u);
  EXPECT_EQ(good.bNoTextMapped, 0);
}

// The missing finder is reported through the return value and not as a raised error. The image is
// one that AlternateText sees listed, so the empty list shows that the content was not reached.
TEST_F(PageCheckTest, WithoutAWordFinderTheEncodingCheckCannotRunAndTheContentIsNotWalked) {
  PDDoc doc = pdOf(openBytes(onePage(kImage)));
  // Starts at 1 so that the 0 expected below must come from the check.
  uint16_t ok = 1;
  EXPECT_EQ(testenv::raisedBy([&] {
              page_ = PDModel_DocAcquirePage(doc, 0);
              AccPageSwitches on;
              on.bCheckAltText = on.bCheckLang = on.bCheckCharEnc = on.bCheckFieldNames = 1;
              data_ = std::make_unique<AccCheckData>(page_, on, nullptr);
              ok = AccessibilityCheckOnePage(data_.get());
            }),
            0u);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(data_->pAltTextElements->GetCount(), 0u);
}

TEST_F(PageCheckTest, ContentPastTheHostsLimitsEndsThePageWithItsError) {
  PDDoc doc = pdOf(openFixture("content_deep.pdf"));
  EXPECT_EQ(testenv::raisedBy([&] {
              page_ = PDModel_DocAcquirePage(doc, 0);
              AccPageSwitches on;
              // The encoding check is left off: with a null finder it would end the page before
              // the content is read, and the limit would not be met.
              on.bCheckAltText = on.bCheckLang = on.bCheckFieldNames = 1;
              data_ = std::make_unique<AccCheckData>(page_, on, nullptr);
              AccessibilityCheckOnePage(data_.get());
            }),
            LSErrContentLimit);
}

// The security word is a set of bits, so refused comments add to the granted bit instead of
// replacing it. The font search has to go beyond the page's own resources into forms, and has to
// cope with a document without pages.
TEST_F(PageCheckTest, SecurityWordAndFonts) {
  struct Case {
    const char* what;
    // A function, so that each document is opened when its case runs and not while the table is
    // built.
    std::function<PDDoc()> doc;
    uint32_t security;
    bool fonts;
  };
  const std::vector<Case> cases = {
      {"a plain document with a font", [&] { return pdOf(openBytes(onePage(kText))); },
       kAccSecurityGranted, true},
      {"comments refused", [&] { return pdOf(openFixture("restricted.pdf")); },
       kAccSecurityGranted | kAccSecurityNoComments, true},
      {"no font anywhere",
       [&] {
         Objects o;
         o[1] = {0, "<< /Type /Catalog /Pages 2 0 R >>"};
         o[2] = {0, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
         o[3] = {0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>"};
         return pdOf(openBytes(satest::pdfOf(o)));
       },
       kAccSecurityGranted, false},
      {"a font only in a form",
       [&] {
         Objects o;
         o[1] = {0, "<< /Type /Catalog /Pages 2 0 R >>"};
         o[2] = {0, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
         // The page's resources name only the form, so the font can be found only through the
         // form's own resources.
         o[3] = {0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Contents 4 0 R "
                    "/Resources << /XObject << /Fm 6 0 R >> >> >>"};
         o[4] = {0, streamOf("/Fm Do")};
         o[5] = {0, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
         std::string form = std::string(kText);
         o[6] = {0, "<< /Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /Font << /F1 "
                    "5 0 R >> >> /Length " +
                        std::to_string(form.size()) + " >>\nstream\n" + form + "\nendstream"};
         return pdOf(openBytes(satest::pdfOf(o)));
       },
       kAccSecurityGranted, true},
      {"no pages",
       [&] {
         Objects o;
         o[1] = {0, "<< /Type /Catalog /Pages 2 0 R >>"};
         o[2] = {0, "<< /Type /Pages /Kids [] /Count 0 >>"};
         return pdOf(openBytes(satest::pdfOf(o)));
       },
       kAccSecurityGranted, false},
  };
  for (const Case& c : cases) {
    PDDoc doc = c.doc();
    uint32_t security = 0;
    bool fonts = false;
    EXPECT_EQ(testenv::raisedBy([&] {
                security = PDDocGetAccSecurity(doc);
                fonts = PDDocHasFonts(doc);
              }),
              0u)
        << c.what;
    EXPECT_EQ(security, c.security) << c.what;
    EXPECT_EQ(fonts, c.fonts) << c.what;
  }
  // This setting belongs to the host and not to a document, so it is turned off again at the end
  // for the tests that follow. The check between uses EXPECT, which lets a failing test still
  // reach that line.
  host::pdmodel::refuseAccessibility(true);
  PDDoc doc = pdOf(openBytes(onePage(kText)));
  // The same document gives the granted bit in the table above. Here the word must equal the
  // refused value exactly, with no granted bit left beside it.
  EXPECT_EQ(host::guarded([&] { return PDDocGetAccSecurity(doc); }), kAccSecurityRefused);
  host::pdmodel::refuseAccessibility(false);
}

} // namespace
