// The document model: viewer documents, pages, annotations, bookmarks, name trees, flags,
// permissions, action removal, saving, and the facts of the file.
#include "kel_test_util.h"

#include "host/kel/facts.h"
#include "host/files/paths.h"
#include "host/kel/save.h"
#include "host/pdmodel/pages.h"
#include "host/view/documents.h"
#include "tests/support/process.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace {

using namespace hosttest;
using host::atom;

// Documents are opened through the viewer and not straight from the library, so whatever open
// returns also belongs to the viewer document that LudoView_GetActiveDoc reports, and it lives
// until that viewer document is closed.
class PDModelTest : public HostTest {
protected:
  // Takes a fixture file name and returns only the PDDoc. A test that later needs the LVDoc, for
  // instance to close it, asks LudoView_GetActiveDoc, as the first test does.
  PDDoc open(const std::string& name) {
    LVDoc v = host::view::openViewerDocument(fixture(name));
    return call([&] { return LudoView_DocGetPDDoc(v); });
  }
};

// Builds the string from the returned length and not up to a terminating zero, so a title with
// zero bytes inside would still be compared whole.
std::string titleOf(KelObj item) {
  int32_t n = 0;
  const char* t = call([&] { return Kel_StringValue(dget(item, "Title"), &n); });
  return std::string(t, n);
}

// An annotation and an object carry the same two words, so this only copies them and checks
// nothing. It lets the generic Kel_ calls look at an annotation's dictionary.
KelObj asObj(PDAnnot a) {
  return KelObj{a.a, a.b};
}

// Follows one page handle from its first acquire to its last release, then shows which uses of
// page and document handles are refused once the document is closed.
TEST_F(PDModelTest, ViewerDocumentsPagesAndTheirHandles) {
  // Must come before the first open: it shows that with nothing open the active document is null.
  EXPECT_EQ(call([] { return LudoView_GetActiveDoc(); }), nullptr);
  PDDoc doc = open("annots_links.pdf");
  LVDoc front = call([] { return LudoView_GetActiveDoc(); });
  EXPECT_EQ(call([&] { return LudoView_DocGetPDDoc(front); }), doc);
  KelDoc kd = call([&] { return PDModel_DocGetKelDoc(doc); });
  EXPECT_EQ(call([&] { return PDModel_DocFromKelDoc(kd); }), doc);
  EXPECT_EQ(call([&] { return PDModel_DocGetNumPages(doc); }), 3);

  // Page numbers start at zero, so 1 is the second of the three pages.
  PDPage page = call([&] { return PDModel_DocAcquirePage(doc, 1); });
  EXPECT_EQ(host::pdmodel::pageRefCount(page), 1);
  PDPage again = call([&] { return PDModel_DocAcquirePage(doc, 1); });
  EXPECT_EQ(again, page) << "one page, one handle";
  EXPECT_EQ(host::pdmodel::pageRefCount(page), 2);
  call([&] { PDModel_PageAcquire(page); });
  EXPECT_EQ(host::pdmodel::pageRefCount(page), 3);
  EXPECT_EQ(call([&] { return PDModel_PageGetNumber(page); }), 1);
  EXPECT_EQ(call([&] { return PDModel_PageGetDoc(page); }), doc);
  KelObj pobj = call([&] { return PDModel_PageGetKelObj(page); });
  EXPECT_EQ(call([&] { return PDModel_PageNumberOfKelObj(pobj); }), 1);
  // The catalog is a valid dictionary but no page, and the answer is -1, not an error.
  EXPECT_EQ(call([&] { return PDModel_PageNumberOfKelObj(catalogOf(kd)); }), -1);
  LSFixedRect box{};
  call([&] { PDModel_PageGetBox(page, &box); });
  EXPECT_EQ(box.left, 0);
  // Coordinates are fixed point with 16 fraction bits: 792 points is 792 * 65536 = 51904512. The
  // top is the larger y value because PDF pages count upwards from the lower left corner.
  EXPECT_EQ(box.top, 792 << 16);
  EXPECT_EQ(box.right, 612 << 16);
  // Three releases pay back the two PDModel_DocAcquirePage calls and the one PDModel_PageAcquire.
  // The count then stands at 0, and a fourth release must raise.
  for (int i = 0; i < 3; ++i)
    call([&] { PDModel_PageRelease(page); });
  EXPECT_EQ(host::pdmodel::pageRefCount(page), 0);
  EXPECT_EQ(raised([&] { PDModel_PageRelease(page); }), LSErrBadHandle);
  // With three pages the valid numbers are 0 to 2, so 3 is the first one out of range.
  EXPECT_EQ(raised([&] { PDModel_DocAcquirePage(doc, 3); }), LSErrBadParameter);

  // The document's file: its size and first bytes, as the audit reads them.
  LSFile f = call([&] { return PDModel_DocGetFile(doc); });
  // The size is taken from the file system, so the library's answer is compared with an
  // independent one.
  struct stat st;
  ASSERT_EQ(stat(fixture("annots_links.pdf").c_str(), &st), 0);
  EXPECT_EQ(call([&] { return LudoSupport_FileGetEOF(f); }), int32_t(st.st_size));
  char head[1024];
  // Sets the position explicitly so that the read starts at the header wherever the file stood
  // before.
  call([&] { LudoSupport_FileSetPos(f, 0); });
  EXPECT_EQ(call([&] { return LudoSupport_FileRead(f, head, 1024); }), 1024);
  EXPECT_EQ(std::string(head, 5), "%PDF-");
  EXPECT_EQ(call([&] { return LudoSupport_FileClose(f); }), 0);

  // A page of a closed document is refused.
  PDPage kept = call([&] { return PDModel_DocAcquirePage(doc, 0); });
  host::view::closeViewerDocument(front);
  EXPECT_EQ(raised([&] { PDModel_PageGetNumber(kept); }), LSErrBadHandle);
  EXPECT_EQ(raised([&] { PDModel_DocGetNumPages(doc); }), LSErrBadHandle);
  // The reference taken before the close can still be given back afterwards, although asking the
  // same page for its number raises. Holders therefore need not release their pages before the
  // document closes.
  call([&] { PDModel_PageRelease(kept); });
  EXPECT_EQ(call([] { return LudoView_GetActiveDoc(); }), nullptr);
}

TEST_F(PDModelTest, AnnotationsOfAPageAreCountedFoundAndRemoved) {
  PDDoc doc = open("annots_links.pdf");
  PDPage page = call([&] { return PDModel_DocAcquirePage(doc, 0); });
  ASSERT_EQ(call([&] { return PDModel_PageGetNumAnnots(page); }), 4);
  // The expected subtypes stand in the order of the page's annotation array, so the loop checks
  // order as well as content.
  const char* subtypes[] = {"Text", "Square", "Link", "Link"};
  std::vector<PDAnnot> annots;
  for (int i = 0; i < 4; ++i) {
    PDAnnot a = call([&] { return PDModel_PageGetAnnot(page, i); });
    annots.push_back(a);
    EXPECT_TRUE(call([&] { return PDModel_AnnotIsValid(a); }));
    EXPECT_EQ(host::atomText(call([&] { return PDModel_AnnotGetSubtype(a); })),
              std::string(subtypes[i]));
    // The way back from handle to index must agree with the index the handle came from.
    EXPECT_EQ(call([&] { return PDModel_PageGetAnnotIndex(page, a); }), i);
  }
  LSFixedRect r{};
  call([&] { PDModel_AnnotGetRect(annots[1], &r); });
  EXPECT_EQ(r.left, 100 << 16);
  EXPECT_EQ(r.top, 560 << 16);
  // Going through the plain object gives a handle that need not be the same variable but must
  // compare equal under PDModel_AnnotEqual.
  PDAnnot same = call([&] { return PDModel_AnnotFromKelObj(asObj(annots[2])); });
  EXPECT_TRUE(call([&] { return PDModel_AnnotEqual(same, annots[2]); }));
  EXPECT_EQ(call([&] { return PDModel_AnnotGetKelObj(same); }).b, annots[2].b);

  // Checked before the removal, so that the flag seen afterwards can only come from
  // PDModel_PageRemoveAnnot.
  EXPECT_EQ(call([&] { return PDModel_DocGetFlags(doc); }) & PDDocUnsavedChanges, 0);
  call([&] { PDModel_PageRemoveAnnot(page, 1); });
  EXPECT_EQ(call([&] { return PDModel_DocGetFlags(doc); }) & PDDocUnsavedChanges,
            PDDocUnsavedChanges);
  EXPECT_EQ(call([&] { return PDModel_PageGetNumAnnots(page); }), 3);
  // The removed annotation's old handle is no longer found, giving -1, and the later ones close
  // up: what was at index 3 is now at 2.
  EXPECT_EQ(call([&] { return PDModel_PageGetAnnotIndex(page, annots[1]); }), -1);
  EXPECT_EQ(call([&] { return PDModel_PageGetAnnotIndex(page, annots[3]); }), 2);
  // Three annotations are left, at 0 to 2, so index 3, valid before the removal, is now refused.
  EXPECT_EQ(raised([&] { PDModel_PageRemoveAnnot(page, 3); }), LSErrBadParameter);

  // The web link loses its action.
  EXPECT_TRUE(call([&] { return Kel_DictKnown(asObj(annots[3]), atom("A")); }));
  call([&] { PDModel_LinkRemoveAction(annots[3]); });
  EXPECT_FALSE(call([&] { return Kel_DictKnown(asObj(annots[3]), atom("A")); }));
  // The notifications around a change the library makes itself check what they are given.
  call([&] { PDModel_AnnotWillChange(annots[3], atom("A")); });
  call([&] { PDModel_AnnotDidChange(annots[3], atom("A"), 0); });
  PDAnnot notAnnot{0, 0};
  // Only the fact that an error is raised is pinned here, not which one.
  EXPECT_NE(raised([&] { PDModel_AnnotWillChange(notAnnot, atom("A")); }), 0u);
  call([&] { PDModel_PageImagesChanged(page, 1); });
  // A null page is accepted by this notification, unlike the zero annotation above.
  call([&] { PDModel_PageImagesChanged(nullptr, 0); });
  call([&] { PDModel_PageRelease(page); });

  // Page 2 keeps its annotations in an indirect array; one of them is direct.
  PDPage second = call([&] { return PDModel_DocAcquirePage(doc, 1); });
  EXPECT_EQ(call([&] { return PDModel_PageGetNumAnnots(second); }), 2);
  PDAnnot circle = call([&] { return PDModel_PageGetAnnot(second, 1); });
  // A direct annotation has no object number of its own, so finding its index cannot depend on
  // one.
  EXPECT_FALSE(call([&] { return Kel_IsIndirect(asObj(circle)); }));
  EXPECT_EQ(call([&] { return PDModel_PageGetAnnotIndex(second, circle); }), 1);
  PDPage third = call([&] { return PDModel_DocAcquirePage(doc, 2); });
  EXPECT_EQ(call([&] { return PDModel_PageGetNumAnnots(third); }), 0);
  call([&] { PDModel_PageRelease(second); });
  call([&] { PDModel_PageRelease(third); });

  // Not annotations.
  KelObj box = dget(firstPage(call([&] { return PDModel_DocGetKelDoc(doc); })), "MediaBox");
  // The media box is an array, not an annotation dictionary. Converting it raises, while
  // PDModel_AnnotIsValid answers the same question with false.
  EXPECT_EQ(raised([&] { PDModel_AnnotFromKelObj(box); }), LSErrPDFBadObject);
  EXPECT_FALSE(call([&] { return PDModel_AnnotIsValid(PDAnnot{box.a, box.b}); }));
  // A made-up pair, 0xBFFF0000 and 1, that did not come from the library. The validity check must
  // cope with it and answer false.
  EXPECT_FALSE(call([&] {
    return PDModel_AnnotIsValid(PDAnnot{0x80000000u | (0x3FFFu << 16), 1});
  }));
}

// Removes items one after another and follows the root's count down: 7, 6, 5 after the two
// children, then 4 and 3 after two top-level items. The steps build on each other, so their order
// matters.
TEST_F(PDModelTest, BookmarksComeOutOfTheOutlineWithItsLinksAndCountsMended) {
  PDDoc doc = open("bookmarks.pdf");
  KelDoc kd = call([&] { return PDModel_DocGetKelDoc(doc); });
  KelObj root = dget(catalogOf(kd), "Outlines");
  auto count = [&](KelObj o) { return ival(dget(o, "Count")); };
  auto bm = [&](KelObj o) { return call([&] { return PDModel_BookmarkFromKelObj(o); }); };
  KelObj parent = dget(root, "Last");
  ASSERT_EQ(titleOf(parent), "Parent");
  EXPECT_TRUE(call([&] { return PDModel_BookmarkHasChildren(bm(parent)); }));
  // A bookmark that still has children is refused, and the count of 7 checked next shows that the
  // refused call changed nothing. Children have to be removed first.
  EXPECT_EQ(raised([&] { PDModel_BookmarkRemove(bm(parent)); }), LSErrBadParameter);
  EXPECT_EQ(count(root), 7);

  KelObj childBroken = dget(parent, "Last");
  KelObj childValid = dget(parent, "First");
  EXPECT_FALSE(call([&] { return PDModel_BookmarkHasChildren(bm(childBroken)); }));
  call([&] { PDModel_BookmarkRemove(bm(childBroken)); });
  // Removing a child lowers the count of its parent and also that of the root, so the change has
  // to travel up through the ancestors.
  EXPECT_EQ(count(parent), 1);
  EXPECT_EQ(count(root), 6);
  EXPECT_TRUE(call([&] { return Kel_Equal(dget(parent, "Last"), childValid); }));
  // The remaining child is now the last one, so its link to the removed sibling must be gone;
  // reading it yields null.
  EXPECT_EQ(call([&] { return Kel_GetType(dget(childValid, "Next")); }), KelNull);
  call([&] { PDModel_BookmarkRemove(bm(childValid)); });
  EXPECT_FALSE(call([&] { return PDModel_BookmarkHasChildren(bm(parent)); }));
  // With the last child gone the count entry itself is removed from the parent, not left at zero.
  EXPECT_FALSE(call([&] { return Kel_DictKnown(parent, atom("Count")); }));
  EXPECT_EQ(count(root), 5);

  // A middle item: its neighbours now point at each other.
  KelObj first = dget(root, "First");
  // All three neighbours are fetched before the removal, since afterwards the chain no longer
  // leads through the middle item.
  KelObj second = dget(first, "Next");
  KelObj third = dget(second, "Next");
  call([&] { PDModel_BookmarkRemove(bm(second)); });
  EXPECT_TRUE(call([&] { return Kel_Equal(dget(first, "Next"), third); }));
  EXPECT_TRUE(call([&] { return Kel_Equal(dget(third, "Prev"), first); }));
  EXPECT_EQ(count(root), 4);
  // The first item: the root's /First moves on.
  call([&] { PDModel_BookmarkRemove(bm(first)); });
  EXPECT_TRUE(call([&] { return Kel_Equal(dget(root, "First"), third); }));
  EXPECT_EQ(count(root), 3);

  // The item whose action is a GoTo without destination loses its action.
  KelObj withAction = dget(third, "Next");
  ASSERT_TRUE(call([&] { return Kel_DictKnown(withAction, atom("A")); }));
  call([&] { PDModel_BookmarkRemoveAction(bm(withAction)); });
  EXPECT_FALSE(call([&] { return Kel_DictKnown(withAction, atom("A")); }));
  // Confirms that the catalog has the entry first, so its absence after
  // PDModel_DocRemoveOpenAction means something.
  EXPECT_TRUE(call([&] { return Kel_DictKnown(catalogOf(kd), atom("OpenAction")); }));
  call([&] { PDModel_DocRemoveOpenAction(doc); });
  EXPECT_FALSE(call([&] { return Kel_DictKnown(catalogOf(kd), atom("OpenAction")); }));
}

// Covers lookup by key, a tree that does not exist, and removal of a whole tree.
TEST_F(PDModelTest, NameTreesAreFoundLookedUpAndRemoved) {
  PDDoc doc = open("named_dests.pdf");
  PDNameTree tree = call([&] { return PDModel_DocGetNameTree(doc, atom("Dests")); });
  KelObj root = call([&] { return PDModel_NameTreeGetRoot(tree); });
  ASSERT_EQ(call([&] { return Kel_GetType(root); }), KelDict);
  // The last four keys are absent and must yield a null object, not an error. Among them are the
  // empty key and "alph", which shows that a mere prefix of "alpha" does not match.
  struct Case {
    const char* key;
    KelType kind;
  } cases[] = {{"alpha", KelArray}, {"beta", KelDict},  {"gamma", KelArray}, {"zeta", KelArray},
               {"delta", KelNull},  {"omega", KelNull}, {"", KelNull},       {"alph", KelNull}};
  for (const Case& c : cases) {
    KelObj v = call([&] {
      return PDModel_NameTreeLookup(root, c.key, static_cast<int32_t>(std::strlen(c.key)));
    });
    EXPECT_EQ(call([&] { return Kel_GetType(v); }), c.kind) << c.key;
  }
  // Asking for an absent tree raises nothing: the handle's root is simply the null object.
  PDNameTree none = call([&] { return PDModel_DocGetNameTree(doc, atom("EmbeddedFiles")); });
  EXPECT_EQ(call([&] { return Kel_GetType(call([&] { return PDModel_NameTreeGetRoot(none); })); }),
            KelNull);
  // A null key with a length of 3 is an error, in contrast to a key that is merely not found.
  EXPECT_EQ(raised([&] { PDModel_NameTreeLookup(root, nullptr, 3); }), LSErrBadParameter);

  call([&] { PDModel_DocRemoveNameTree(doc, atom("Dests")); });
  // The handle is fetched again because the old one was taken before the removal. A zero first
  // word now stands for no tree.
  tree = call([&] { return PDModel_DocGetNameTree(doc, atom("Dests")); });
  EXPECT_EQ(tree.a, 0u);
  EXPECT_EQ(call([&] { return PDModel_DocGetFlags(doc); }) & PDDocModified, PDDocModified);
  KelDoc kd = call([&] { return PDModel_DocGetKelDoc(doc); });
  EXPECT_EQ(call([&] { return Kel_GetType(dget(catalogOf(kd), "Dests")); }), KelDict)
      << "the old-style dictionary is another thing";
}

// Keeps one root handle throughout and repeats lookups after each edit, so an answer remembered
// from before the edit would show up as a failure.
TEST_F(PDModelTest, NameTreeLookupsSeeEveryChangeOfTheTree) {
  PDDoc doc = open("named_dests.pdf");
  KelDoc kd = call([&] { return PDModel_DocGetKelDoc(doc); });
  KelObj root =
      call([&] { return PDModel_NameTreeGetRoot(PDModel_DocGetNameTree(doc, atom("Dests"))); });
  auto look = [&](const char* key) {
    return call([&] {
      return Kel_GetType(PDModel_NameTreeLookup(root, key, static_cast<int32_t>(std::strlen(key))));
    });
  };
  EXPECT_EQ(look("alpha"), KelArray);
  KelObj leaf = aget(dget(root, "Kids"), 0);
  KelObj names = dget(leaf, "Names");
  // A leaf's names array alternates keys and values, so index 1 is the value that belongs to the
  // key at index 0, here "alpha".
  call([&] { Kel_ArrayPut(names, 1, Kel_NewInteger(kd, 0, 7)); });
  EXPECT_EQ(look("alpha"), KelInteger) << "a value changed in place";
  // Index 0 is removed twice: first the key goes, then its value, which has moved into its place.
  // Taking out just one would shift the remaining pairs, and values would be read as keys.
  call([&] { Kel_ArrayRemoveAt(names, 0); });
  call([&] { Kel_ArrayRemoveAt(names, 0); });
  EXPECT_EQ(look("alpha"), KelNull) << "a key taken out";
  EXPECT_EQ(look("beta"), KelDict);
  call([&] { Kel_DictPut(catalogOf(kd), atom("Extra"), Kel_NewInteger(kd, 0, 1)); });
  EXPECT_EQ(look("beta"), KelDict) << "a change outside the tree";
  // Limits that leave a key out of its own leaf: the search trusts them.
  call([&] { Kel_ArrayPut(dget(leaf, "Limits"), 0, Kel_NewString(kd, 0, "c", 1)); });
  // The leaf now claims to start at "c". "beta" sorts before that, so the search passes the leaf
  // by although the key is still in its names array. "gamma" sits in another leaf and is still
  // found.
  EXPECT_EQ(look("beta"), KelNull);
  EXPECT_EQ(look("gamma"), KelArray);
  // A leaf taken out of the tree.
  call([&] { Kel_ArrayRemoveAt(dget(root, "Kids"), 1); });
  // The second kid held "gamma"; once it is detached from the root's array, the lookup through the
  // same root no longer reaches it.
  EXPECT_EQ(look("gamma"), KelNull);
}

TEST_F(PDModelTest, FlagsAndPermissions) {
  PDDoc lin = open("linearized.pdf");
  PDDoc plain = open("one_page.pdf");
  PDDoc restricted = open("restricted.pdf");
  EXPECT_EQ(call([&] { return PDModel_DocGetFlags(lin); }), PDDocLinearized);
  EXPECT_EQ(call([&] { return PDModel_DocGetFlags(plain); }), 0);
  call([&] { PDModel_DocSetFlags(lin, PDDocUnsavedChanges); });
  EXPECT_EQ(call([&] { return PDModel_DocGetFlags(lin); }), PDDocLinearized | PDDocUnsavedChanges)
      << "bits are added";
  call([&] { PDModel_DocClearFlags(lin, PDDocModified); });
  // The expected value masks PDDocModified out of PDDocUnsavedChanges, so it holds whether or not
  // the two constants share bits. The linearized flag must survive the clearing.
  EXPECT_EQ(call([&] { return PDModel_DocGetFlags(lin); }),
            PDDocLinearized | (PDDocUnsavedChanges & ~PDDocModified));
  // The first three numbers are the arguments of PDModel_DocPermRequest; the other two are the
  // answers expected for the unrestricted and the restricted document. Accessibility is the one
  // request here that both grant.
  struct Case {
    int32_t a, b, c;
    int32_t plain, restricted;
  } cases[] = {
      {PDPermDocument, PDPermModify, PDPermNoDetail, PDPermGranted, PDPermRefused},
      {PDPermAnnots, PDPermCreate, PDPermNoDetail, PDPermGranted, PDPermRefused},
      {PDPermDocument, PDPermAccessibility, PDPermNoDetail, PDPermGranted, PDPermGranted},
      {9, 9, 9, PDPermGranted, PDPermRefused}, // any other request: every change allowed?
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call([&] { return PDModel_DocPermRequest(plain, c.a, c.b, c.c); }), c.plain);
    EXPECT_EQ(call([&] { return PDModel_DocPermRequest(restricted, c.a, c.b, c.c); }),
              c.restricted);
  }
}

TEST_F(PDModelTest, SavingWritesAFileThatReadsBackAndLeavesTheInputAlone) {
  std::string folder = host::files::tempFolder();
  // Works on a copy in a temporary folder, because the test later saves over its own input and the
  // fixture must stay as it is.
  std::string input = folder + "/input.pdf";
  {
    std::ifstream in(fixture("annots_links.pdf"), std::ios::binary);
    std::ofstream(input, std::ios::binary) << in.rdbuf();
  }
  // Taken before the document is opened, so that it covers opening and editing as well as saving.
  struct stat before;
  ASSERT_EQ(stat(input.c_str(), &before), 0);
  LVDoc v = host::view::openViewerDocument(input);
  PDDoc doc = call([&] { return LudoView_DocGetPDDoc(v); });
  PDPage page = call([&] { return PDModel_DocAcquirePage(doc, 0); });
  call([&] { PDModel_PageRemoveAnnot(page, 0); });
  call([&] { PDModel_PageRelease(page); });
  host::kel::Document& d = host::kel::documentOf(doc);
  std::string out = folder + "/out.pdf";
  host::kel::saveDocument(d, out);
  // A successful save clears the flag that removing the annotation set.
  EXPECT_EQ(call([&] { return PDModel_DocGetFlags(doc); }) & PDDocUnsavedChanges, 0);
  struct stat after;
  ASSERT_EQ(stat(input.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(testenv::qpdfCheck(out), 0);

  LVDoc back = host::view::openViewerDocument(out);
  PDDoc reread = call([&] { return LudoView_DocGetPDDoc(back); });
  PDPage p = call([&] { return PDModel_DocAcquirePage(reread, 0); });
  // The page started with four annotations and one was removed before saving, so three in the
  // reopened file prove that the edit was written.
  EXPECT_EQ(call([&] { return PDModel_PageGetNumAnnots(p); }), 3);
  call([&] { PDModel_PageRelease(p); });

  // Over its own input, and into a folder that does not exist.
  host::kel::saveDocument(d, input);
  // The document was read from this very path and is still open, so the save must not destroy data
  // it still has to read.
  EXPECT_EQ(testenv::qpdfCheck(input), 0);
  // Caught by hand instead of with a throw macro because the message is examined too: it has to
  // name the path that could not be written.
  try {
    host::kel::saveDocument(d, folder + "/missing/out.pdf");
    ADD_FAILURE() << "saved into a missing folder";
  } catch (const host::HostError& e) {
    EXPECT_NE(std::string(e.what()).find("missing/out.pdf"), std::string::npos);
  }
}

TEST_F(PDModelTest, FileFactsOfPlainCompressedLinearizedAndUpdatedFiles) {
  using host::kel::fileFacts;
  host::kel::Document& plain = host::kel::documentOf(openKel("one_page.pdf"));
  host::kel::FileFacts f = fileFacts(plain);
  EXPECT_EQ(f.head.substr(0, 8), "%PDF-1.3");
  ASSERT_EQ(f.objects.size(), 6u);
  // Each reported offset and length is checked against the file's own bytes: the span must begin
  // with the object's number, such as "4" in "4 0 obj", and end exactly with "endobj".
  for (const auto& o : f.objects) {
    std::string bytes = host::kel::fileBytes(plain, o.offset, static_cast<size_t>(o.length));
    EXPECT_EQ(bytes.substr(0, bytes.find(' ')), std::to_string(o.number));
    EXPECT_EQ(bytes.substr(bytes.size() - 6), "endobj");
  }
  ASSERT_EQ(f.xref.size(), 1u);
  EXPECT_FALSE(f.xref[0].isStream);
  // That makes 9 + 140 = 149 bytes, so the section's length ends before the trailer. The seven
  // entries are the six objects plus the free entry 0.
  EXPECT_EQ(f.xref[0].length, 9 + 7 * 20) << "\"xref\\n0 7\\n\" and seven 20-byte entries";
  EXPECT_TRUE(f.compressed.empty());
  EXPECT_FALSE(f.linearized);
  EXPECT_EQ(f.eofMarkers.size(), 1u);

  host::kel::FileFacts packed = fileFacts(host::kel::documentOf(openKel("objstreams.pdf")));
  // Objects kept inside object streams are listed separately, and such a file needs a
  // cross-reference stream to locate them.
  EXPECT_FALSE(packed.compressed.empty());
  ASSERT_EQ(packed.xref.size(), 1u);
  EXPECT_TRUE(packed.xref[0].isStream);
  EXPECT_GT(packed.xrefBytes, 0);

  host::kel::FileFacts lin = fileFacts(host::kel::documentOf(openKel("linearized.pdf")));
  EXPECT_TRUE(lin.linearized);
  EXPECT_NE(lin.linearizationDict.find("/Linearized"), std::string::npos);
  // The text runs from the dictionary through to the end of its object, not just to the closing
  // brackets.
  EXPECT_EQ(lin.linearizationDict.substr(lin.linearizationDict.size() - 6), "endobj");
  ASSERT_EQ(lin.hints.size(), 1u);
  EXPECT_GT(lin.hintBytes, 0);
  EXPECT_EQ(lin.xref.size(), 2u) << "the first page's section and the main one";

  host::kel::FileFacts upd = fileFacts(host::kel::documentOf(openKel("incremental.pdf")));
  // An incremental update appends its own section and end marker and leaves the old ones in place,
  // hence two of each.
  EXPECT_EQ(upd.xref.size(), 2u);
  EXPECT_EQ(upd.eofMarkers.size(), 2u);

  KelDoc fresh = call([] { return Kel_DocNew(0); });
  // A newly created document has no file behind it, so there are no facts to gather and the call
  // throws.
  EXPECT_THROW(fileFacts(host::kel::documentOf(fresh)), host::HostError);
}

} // namespace

namespace {

using namespace hosttest;

// Adds nothing to the base; it only gives the path-opening tests a suite name of their own.
class ViewerOpenTest : public HostTest {};

TEST_F(ViewerOpenTest, OpensADocumentByPathOnceAndReleasesIt) {
  LSPathName p = host::files::makePath(fixture("one_page.pdf"));
  LVDoc v = call([&] { return LudoView_OpenDoc(p, nullptr, 0); });
  // The second open returns the same handle and adds no reference: the single release at the end
  // of this test is enough to close the document.
  EXPECT_EQ(call([&] { return LudoView_OpenDoc(p, nullptr, 0); }), v) << "already open";
  EXPECT_EQ(call([] { return LudoView_GetActiveDoc(); }), v);
  // The path can be released while the document stays open, since the viewer document is still
  // used further down.
  host::files::releasePath(p);
  LSPathName missing = host::files::makePath(fixture("missing.pdf"));
  std::string message;
  // The error message is collected as well, because it must name the file that was not found.
  EXPECT_EQ(raised([&] { LudoView_OpenDoc(missing, nullptr, 0); }, &message), LSErrFileNotFound);
  EXPECT_NE(message.find("missing.pdf"), std::string::npos);
  host::files::releasePath(missing);

  // The viewer's reference is the last one: releasing it closes the document.
  PDDoc doc = call([&] { return LudoView_DocGetPDDoc(v); });
  call([&] { PDModel_DocRelease(doc); });
  // No live document may be left, and the viewer must have dropped its active one too, so the old
  // PDDoc is refused afterwards.
  EXPECT_EQ(host::kel::liveDocuments(), 0u);
  EXPECT_EQ(call([] { return LudoView_GetActiveDoc(); }), nullptr);
  EXPECT_EQ(raised([&] { PDModel_DocGetFlags(doc); }), LSErrBadHandle);
}

} // namespace
