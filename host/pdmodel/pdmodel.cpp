// The "PDModel" selectors of documents, pages, annotations, bookmarks, name trees, flags and
// permissions, over the object layer.
#include "pages.h"

#include "host/core/atoms.h"
#include "host/core/error.h"
#include "host/core/fixed.h"
#include "host/core/host.h"
#include "host/core/thunk.h"
#include "host/files/file.h"
#include "host/kel/document.h"
#include "host/kel/objects.h"
#include "host/pdmodel/pdmodel.h"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <cmath>
#include <set>

namespace host {
namespace pdmodel {

using kel::Document;
using kel::guardQpdf;

namespace {

// The bitsOf overloads turn annotation, bookmark and name-tree handles into the KelObj with the
// same two words, so one set of kel functions can resolve, compare and wrap them all. They check
// nothing: a stale handle is only noticed when its bits are resolved.
KelObj bitsOf(PDAnnot a) {
  return KelObj{a.a, a.b};
}
KelObj bitsOf(PDBookmark b) {
  return KelObj{b.a, b.b};
}
KelObj bitsOf(PDNameTree t) {
  return KelObj{t.a, t.b};
}

// The page's document and its object.
struct PageRef {
  // All three members are looked up afresh by pageOf for one call; keep none of them past it,
  // since the document may be closed or the handle freed in between.
  Document* doc;
  QPDFObjectHandle page;
  PageRecord* record;
};

// The way from a page handle to qpdf: handle to record, serial to open document, object id to page
// object. Each link can fail on its own, so a page handle that outlives its document ends in
// LSErrBadHandle rather than a stale pointer. Serial 0 is tested first because it marks a detached
// page, for which there is no document to look up.
PageRef pageOf(PDPage page) {
  PageRecord& r = pageRecord(page);
  if (r.serial == 0) throw HostError(LSErrBadParameter, "a page that belongs to no document");
  Document* d = kel::findDocument(r.serial);
  if (!d) throw HostError(LSErrBadHandle, "a page of a document that was closed");
  return PageRef{d, guardQpdf(*d, [&] { return d->qpdf->getObject(r.og); }), &r};
}

// qpdf's own list, kept by qpdf until the pages change: a copy would cost every page handle
// on every count or fetch. Valid until the next change of the page tree.
const std::vector<QPDFObjectHandle>& allPages(Document& d) {
  // qpdf mends pages as it lists them (a page without /Type /Page gets one): what the host
  // keeps of the document's dictionaries must not outlive that.
  ++d.edits;
  // The spelled-out return type matters: with plain deduction the lambda would return a copy of
  // the vector, and this function's reference would not be to qpdf's own list.
  return guardQpdf(d, [&]() -> const std::vector<QPDFObjectHandle>& {
    try {
      return d.qpdf->getAllPages();
    } catch (const QPDFExc& e) {
      // qpdf gives the loop no exception type of its own here, so it is told apart by the message
      // text; every other QPDFExc goes on unchanged. A qpdf that words this message differently
      // would lose the clearer error below.
      if (e.getMessageDetail().find("Loop detected") == std::string::npos) throw;
      throw HostError(LSErrPDFBadFile,
                      d.label() +
                          ": the page tree loops (a /Kids array leads back to a node above it)");
    }
  });
}

// A PDF rectangle may name any two opposite corners, so the sides are sorted before they are
// written. For example [100 700 20 50] becomes left 20, right 100, bottom 50, top 700.
void writeRect(const QPDFObjectHandle::Rectangle& r, LSFixedRect* out) {
  out->left = fixedFromDouble(std::min(r.llx, r.urx));
  out->right = fixedFromDouble(std::max(r.llx, r.urx));
  out->bottom = fixedFromDouble(std::min(r.lly, r.ury));
  out->top = fixedFromDouble(std::max(r.lly, r.ury));
}

// ---- documents ----

int32_t docGetFlags(PDDoc doc) {
  return static_cast<int32_t>(kel::documentOf(doc).flags);
}

// Bits are added to the word, so marking a document modified never clears another bit.
void docSetFlags(PDDoc doc, int32_t flags) {
  // The new bits are or-ed in, so passing 0 changes nothing and a bit can only be taken away
  // through docClearFlags.
  kel::documentOf(doc).flags |= static_cast<uint32_t>(flags);
}

void docClearFlags(PDDoc doc, int32_t flags) {
  kel::documentOf(doc).flags &= ~static_cast<uint32_t>(flags);
}

KelDoc docGetKelDoc(PDDoc doc) {
  return kel::kelDocOf(kel::documentOf(doc));
}

PDDoc docFromKelDoc(KelDoc doc) {
  return kel::pdDocOf(kel::documentOf(doc));
}

// The file object is made on the first request and kept in the document, so later calls return the
// same one. It needs an open descriptor: with fd below 0 nothing is made and the field is returned
// as it stands.
LSFile docGetFile(PDDoc doc) {
  Document& d = kel::documentOf(doc);
  if (!d.file && d.fd >= 0) d.file = files::makeDocumentFile(d.fd, d.path);
  return d.file;
}

int32_t docGetNumPages(PDDoc doc) {
  Document& d = kel::documentOf(doc);
  // The size is capped at INT32_MAX before the cast, so a count can never turn negative.
  return static_cast<int32_t>(std::min<size_t>(allPages(d).size(), INT32_MAX));
}

// The armed test failure: the page index that is to fail, or -1 for none. It names no document, so
// the first acquire of that index in whichever document sets it off.
int32_t gFailPage = -1;
LSErrorCode gFailPageCode = 0;

// Turns an index into a handle that carries one reference, which the caller gives back through
// pageRelease. The handle is made from the document's serial and the page's object id, not from
// the index, so it stays with its page when pages before it are added or removed.
PDPage docAcquirePage(PDDoc doc, int32_t index) {
  Document& d = kel::documentOf(doc);
  if (gFailPage >= 0 && index == gFailPage) {
    // Disarmed before the throw, so that a second try at the same page goes through.
    gFailPage = -1;
    throw HostError(gFailPageCode, "the test made acquiring this page fail");
  }
  const std::vector<QPDFObjectHandle>& pages = allPages(d);
  // The sign is tested first; a negative index cast to size_t would otherwise become a huge
  // number. In an empty document every index is refused.
  if (index < 0 || static_cast<size_t>(index) >= pages.size())
    throw HostError(LSErrBadParameter, d.label() + ": page index " + std::to_string(index) +
                                           " is out of range (the document has " +
                                           std::to_string(pages.size()) + " pages)");
  return acquirePage(d.serial, pages[static_cast<size_t>(index)].getObjGen());
}

// The number is looked up in the page tree on each call, counted from 0, because it shifts as
// pages come and go. A page taken out of the tree still has its object, so pageOf succeeds and it
// is findPage that fails.
int32_t pageGetNumber(PDPage page) {
  PageRef p = pageOf(page);
  int n = guardQpdf(*p.doc, [&] {
    try {
      return p.doc->qpdf->findPage(p.record->og);
    } catch (const std::exception&) {
      // -1 carries the failure out of the guarded call, where it becomes one host error with the
      // document's label.
      return -1;
    }
  });
  if (n < 0)
    throw HostError(LSErrBadHandle, p.doc->label() + ": a page the page tree does not list");
  return n;
}

void pageRelease(PDPage page) {
  releasePage(page);
}

// Each call here must be matched by one more pageRelease, on top of the one owed for
// docAcquirePage.
void pageAcquire(PDPage page) {
  addPageReference(page);
}

PDDoc pageGetDoc(PDPage page) {
  PageRef p = pageOf(page);
  return kel::pdDocOf(*p.doc);
}

KelObj pageGetKelObj(PDPage page) {
  PageRef p = pageOf(page);
  return kel::wrap(*p.doc, p.page);
}

// Unlike pageGetNumber this answers -1 instead of throwing when the object is no page of the tree,
// so it can be used to ask whether an object is a page.
int32_t pageNumberOfKelObj(KelObj obj) {
  kel::Resolved r = kel::resolve(obj);
  // Only an indirect object has the object id that findPage searches by; a direct one is answered
  // without a search.
  if (!r.doc || kel::tagOf(obj) != kel::Tag::Indirect) return -1;
  return guardQpdf(*r.doc, [&] {
    try {
      return r.doc->qpdf->findPage(r.object.getObjGen());
    } catch (const std::exception&) {
      return -1;
    }
  });
}

// The crop box, which falls back to the media box (inherited ones included).
void pageGetBox(PDPage page, LSFixedRect* box) {
  if (!box) throw HostError(LSErrBadParameter, "no rectangle to write the page box into");
  PageRef p = pageOf(page);
  guardQpdf(*p.doc, [&] {
    // The two false arguments keep qpdf from copying a shared or fallen-back box into the page, so
    // asking for the box does not change the document.
    QPDFObjectHandle b = QPDFPageObjectHelper(p.page).getCropBox(false, false);
    if (!b.isRectangle())
      throw HostError(LSErrPDFBadObject, p.doc->label() + ": a page without a page box");
    writeRect(b.getArrayAsRectangle(), box);
  });
}

// ---- annotations ----

QPDFObjectHandle annotsOf(PageRef& p) {
  // A page without /Annots yields a null object here, which annotCount then counts as 0.
  return guardQpdf(*p.doc, [&] { return p.page.getKey("/Annots"); });
}

// Anything but an array counts as no annotations, so the callers need no separate test for a
// missing or malformed /Annots.
int annotCount(PageRef& p, QPDFObjectHandle& annots) {
  return guardQpdf(*p.doc, [&] { return annots.isArray() ? annots.getArrayNItems() : 0; });
}

int32_t pageGetNumAnnots(PDPage page) {
  PageRef p = pageOf(page);
  QPDFObjectHandle annots = annotsOf(p);
  return annotCount(p, annots);
}

// Valid indexes run from 0 to n - 1. With n of 0 every index is refused, which also keeps the
// callers from indexing an /Annots that is not an array.
void checkAnnotIndex(PageRef& p, int32_t index, int n) {
  if (index < 0 || index >= n)
    throw HostError(LSErrBadParameter,
                    p.doc->label() + ": annotation index " + std::to_string(index) +
                        " is out of range (the page has " + std::to_string(n) + ")");
}

PDAnnot pageGetAnnot(PDPage page, int32_t index) {
  PageRef p = pageOf(page);
  QPDFObjectHandle annots = annotsOf(p);
  checkAnnotIndex(p, index, annotCount(p, annots));
  // The item is wrapped as an ordinary object and its two words become the annotation handle;
  // pageGetAnnotIndex relies on this when it compares bits.
  KelObj o = kel::wrap(*p.doc, guardQpdf(*p.doc, [&] { return annots.getArrayItem(index); }));
  return PDAnnot{o.a, o.b};
}

void pageRemoveAnnot(PDPage page, int32_t index) {
  PageRef p = pageOf(page);
  QPDFObjectHandle annots = annotsOf(p);
  checkAnnotIndex(p, index, annotCount(p, annots));
  // Only the array entry goes; the annotation's own object is not touched. Later annotations move
  // down by one, so a caller removing several should go from the highest index to the lowest.
  guardQpdf(*p.doc, [&] { annots.eraseItem(index); });
  // The handle shares the array with the page, so the erase is already in the document. touch is
  // given the array itself, as the one object that changed.
  p.doc->touch(annots.getObjectPtr());
}

// Wraps the items in turn and compares handle bits, not contents: two annotations with equal
// entries stay distinct, and an annotation listed twice gives its first index. An annotation of
// another page gives -1.
int32_t pageGetAnnotIndex(PDPage page, PDAnnot annot) {
  PageRef p = pageOf(page);
  QPDFObjectHandle annots = annotsOf(p);
  int n = annotCount(p, annots);
  KelObj want = bitsOf(annot);
  for (int i = 0; i < n; ++i) {
    KelObj o = kel::wrap(*p.doc, guardQpdf(*p.doc, [&] { return annots.getArrayItem(i); }));
    if (kel::sameBits(o, want)) return i;
  }
  return -1;
}

LSBool annotIsValid(PDAnnot annot) {
  // A question, not a demand: the host error that a bad handle raises elsewhere becomes the answer
  // 0 here. r.doc is tested before it is dereferenced, since an object can resolve without
  // belonging to a document.
  try {
    kel::Resolved r = kel::resolve(bitsOf(annot));
    return r.doc && guardQpdf(*r.doc, [&] { return r.object.isDictionary(); }) ? 1 : 0;
  } catch (const HostError&) {
    return 0;
  }
}

LSAtom annotGetSubtype(PDAnnot annot) {
  kel::Resolved r = kel::resolveDictionary(bitsOf(annot), "an annotation");
  QPDFObjectHandle s = guardQpdf(*r.doc, [&] { return r.object.getKey("/Subtype"); });
  if (!s.isName()) return LSAtomNull;
  // qpdf returns names with their slash, so the first character is skipped: "/Link" becomes the
  // atom of "Link".
  return atom(s.getName().c_str() + 1);
}

void annotGetRect(PDAnnot annot, LSFixedRect* rect) {
  if (!rect) throw HostError(LSErrBadParameter, "no rectangle to write the annotation's into");
  kel::Resolved r = kel::resolveDictionary(bitsOf(annot), "an annotation");
  guardQpdf(*r.doc, [&] {
    QPDFObjectHandle a = r.object.getKey("/Rect");
    // Checked before anything is written, so an annotation without a proper /Rect leaves the
    // caller's rectangle as it was.
    if (!a.isRectangle())
      throw HostError(LSErrPDFBadObject, kel::describe(r) + " has no rectangle");
    writeRect(a.getArrayAsRectangle(), rect);
  });
}

// Compares handles without resolving them, so it raises nothing for a stale handle.
LSBool annotEqual(PDAnnot a, PDAnnot b) {
  return kel::sameBits(bitsOf(a), bitsOf(b)) ? 1 : 0;
}

KelObj annotGetKelObj(PDAnnot annot) {
  // Called for its check alone; the result is the same two words that came in.
  kel::resolve(bitsOf(annot));
  return bitsOf(annot);
}

PDAnnot annotFromKelObj(KelObj obj) {
  // The object must be a dictionary, but its /Subtype is not looked at, so the check does not
  // prove that it is an annotation.
  kel::resolveDictionary(obj, "an annotation");
  return PDAnnot{obj.a, obj.b};
}

// This host has no action clipboard: it never hands out clipboard data.
void actionClipboardDataDestroy(PDActionClipboardData data) {
  // A null handle is accepted as nothing to destroy.
  if (data) throw HostError(LSErrBadHandle, "clipboard data this host never made");
}

void linkRemoveAction(PDAnnot link) {
  kel::Resolved r = kel::resolveDictionary(bitsOf(link), "an annotation");
  guardQpdf(*r.doc, [&] { r.object.removeKey("/A"); });
  // Called without an object, so it marks a change to the document that is not tied to one place,
  // unlike the call in pageRemoveAnnot.
  r.doc->touch();
}

// ---- bookmarks ----

PDBookmark bookmarkFromKelObj(KelObj item) {
  kel::resolveDictionary(item, "an outline item");
  return PDBookmark{item.a, item.b};
}

LSBool bookmarkHasChildren(PDBookmark bookmark) {
  kel::Resolved r = kel::resolveDictionary(bitsOf(bookmark), "an outline item");
  // Judged by /First and not by /Count, whose sign only tells open from closed.
  return guardQpdf(*r.doc, [&] { return r.object.getKey("/First").isDictionary(); }) ? 1 : 0;
}

void bookmarkRemoveAction(PDBookmark bookmark) {
  kel::Resolved r = kel::resolveDictionary(bitsOf(bookmark), "an outline item");
  guardQpdf(*r.doc, [&] { r.object.removeKey("/A"); });
  r.doc->touch();
}

void bookmarkRemove(PDBookmark bookmark) {
  kel::Resolved r = kel::resolveDictionary(bitsOf(bookmark), "an outline item");
  // An item with children makes this throw, and then the touch below is not reached; a caller has
  // to remove the children first.
  guardQpdf(*r.doc, [&] { removeOutlineItem(*r.doc, r.object); });
  r.doc->touch();
}

// ---- name trees ----

QPDFObjectHandle namesDict(Document& d) {
  return guardQpdf(d, [&] { return d.qpdf->getRoot().getKey("/Names"); });
}

// Makes the /Names key from an atom: the atom of "Dests" gives "/Dests". The null atom is caught
// before atomText is asked, and both failures raise the same error.
std::string treeKey(LSAtom name) {
  const char* text = name == LSAtomNull ? nullptr : atomText(name);
  if (!text) throw HostError(LSErrBadParameter, "a name-tree name atom that has no name");
  return std::string("/") + text;
}

// Finds the tree's root under /Names in the catalog. A document without /Names, or without this
// tree, is no error: the handle then holds the null object.
PDNameTree docGetNameTree(PDDoc doc, LSAtom name) {
  std::string key = treeKey(name);
  Document& d = kel::documentOf(doc);
  QPDFObjectHandle names = namesDict(d);
  // getKey is only asked of a real dictionary; a null object stands in otherwise, so the test
  // below covers both cases.
  QPDFObjectHandle root = guardQpdf(
      d, [&] { return names.isDictionary() ? names.getKey(key) : QPDFObjectHandle::newNull(); });
  KelObj o =
      guardQpdf(d, [&] { return root.isDictionary(); }) ? kel::wrap(d, root) : kel::nullObj();
  return PDNameTree{o.a, o.b};
}

KelObj nameTreeGetRoot(PDNameTree tree) {
  kel::resolve(bitsOf(tree));
  return bitsOf(tree);
}

// Drops the tree's entry from /Names and leaves the other trees alone. Removing a tree that is not
// there passes quietly, but the document is still touched.
void docRemoveNameTree(PDDoc doc, LSAtom name) {
  std::string key = treeKey(name);
  Document& d = kel::documentOf(doc);
  QPDFObjectHandle names = namesDict(d);
  guardQpdf(d, [&] {
    if (names.isDictionary()) names.removeKey(key);
  });
  d.touch();
}

// The key is counted bytes, not a C string, so it may hold zero bytes. A null pointer is allowed
// with length 0 and means the empty key. A key that is not found comes back as a null object, not
// as an error.
KelObj nameTreeLookup(KelObj root, const char* key, int32_t length) {
  if (length < 0 || (!key && length > 0))
    throw HostError(LSErrBadParameter, "a name-tree key of a negative length or without bytes");
  kel::Resolved r = kel::resolve(root);
  if (!r.doc) return kel::nullObj();
  std::string k(key ? key : "", static_cast<size_t>(length));
  // The overload that takes the document is used, so repeated lookups share its index; changes to
  // a tree must therefore be reported through touch, or the index would answer from the old state.
  QPDFObjectHandle found = guardQpdf(*r.doc, [&] { return lookupNameTree(*r.doc, r.object, k); });
  return kel::wrap(*r.doc, found);
}

void nameTreeKeyRemoved(KelObj, KelObj) {
  // Nothing of the host's own depends on a name tree's keys.
}

// Notifications around changes the library makes itself: nothing of the host's own caches
// what they change, so they only check what they are given.
void annotWillChange(PDAnnot annot, LSAtom) {
  kel::resolveDictionary(bitsOf(annot), "an annotation");
}
void annotDidChange(PDAnnot annot, LSAtom, int32_t) {
  kel::resolveDictionary(bitsOf(annot), "an annotation");
}
void pageImagesChanged(PDPage page, LSBool) {
  // Page 0 is let through as no particular page; any other handle must lead to a page of an open
  // document.
  if (page) pageOf(page);
}

// ---- actions and permissions ----

void docRemoveOpenAction(PDDoc doc) {
  Document& d = kel::documentOf(doc);
  guardQpdf(d, [&] { d.qpdf->getRoot().removeKey("/OpenAction"); });
  d.touch();
}

// The page's label as a PDF text string, and as UTF-8. A document without labels numbers its
// pages from 1, as a viewer shows them.
struct Label {
  // Both forms are kept because pageLabelOf hands out the PDF text string while pageLabel and
  // pageOfLabel work in UTF-8. For plain ASCII labels the two are equal.
  std::string bytes;
  std::string utf8;
};
// Takes the largest value that still fits, again and again; the table holds pairs such as "cm" and
// "iv", so no subtraction rule is needed. 1994 gives m, cm, xc, iv: "mcmxciv". Zero or a negative
// number gives an empty string.
std::string roman(long long n, bool upper) {
  static const struct {
    int value;
    const char* digits;
  } table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
               {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string out;
  // Very large numbers are written with their thousands as "m"s, up to a bound.
  if (n > 100000) return std::to_string(n);
  // The order from large to small is what makes this work; a new entry must keep it.
  for (const auto& t : table)
    while (n >= t.value) {
      out += t.digits;
      n -= t.value;
    }
  if (upper)
    for (char& c : out)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Letters: A to Z, then AA to ZZ, and so on (the letter repeated).
std::string letters(long long n, bool upper) {
  if (n < 1 || n > 100000) return std::to_string(n);
  // Counting from n - 1 makes 26 the last single letter: 26 gives Z once, 27 gives (26 % 26) A
  // repeated 26 / 26 + 1 = 2 times, "AA", and 28 gives "BB". The bound above keeps the string
  // under 4000 letters.
  char c = static_cast<char>((upper ? 'A' : 'a') + (n - 1) % 26);
  return std::string(static_cast<std::size_t>((n - 1) / 26 + 1), c);
}

// The label of a page from its label dictionary (qpdf gives /St as the page's own number).
std::string formatLabel(QPDFObjectHandle dict) {
  std::string prefix;
  if (dict.hasKey("/P") && dict.getKey("/P").isString()) prefix = dict.getKey("/P").getUTF8Value();
  long long n = 1;
  if (dict.hasKey("/St") && dict.getKey("/St").isInteger()) n = dict.getKey("/St").getIntValue();
  std::string style =
      dict.hasKey("/S") && dict.getKey("/S").isName() ? dict.getKey("/S").getName() : "";
  if (style == "/D") return prefix + std::to_string(n);
  if (style == "/R" || style == "/r") return prefix + roman(n, style == "/R");
  if (style == "/A" || style == "/a") return prefix + letters(n, style == "/A");
  // Without a known style the label is the prefix alone, so it can be empty and several pages can
  // share it.
  return prefix;
}

// The UTF-8 label as a PDF text string: PDFDocEncoding when it holds every character, else
// UTF-16BE behind FE FF.
std::string pdfTextOf(const std::string& utf8) {
  bool ascii = true;
  for (unsigned char c : utf8)
    if (c >= 0x80) ascii = false;
  if (ascii) return utf8;
  return QPDFObjectHandle::newUnicodeString(utf8).getStringValue();
}

Label labelOf(Document& d, QPDFPageLabelDocumentHelper& labels, int32_t index) {
  if (labels.hasPageLabels()) {
    // qpdf works out the range that covers the page. When none does, the result is no dictionary
    // and the page falls through to its plain number.
    QPDFObjectHandle l = labels.getLabelForPage(index);
    if (l.isDictionary()) {
      std::string utf8 = formatLabel(l);
      return {pdfTextOf(utf8), utf8};
    }
  }
  (void)d;
  std::string n = std::to_string(static_cast<long long>(index) + 1);
  return {n, n};
}

// Writes at most size - 1 bytes and a closing 0, but returns the full length, so a caller can see
// that the label was cut. "A-12" with size 4 writes "A-1" and returns 4.
int32_t pageLabelOf(PDDoc doc, int32_t index, char* buffer, int32_t size) {
  Document& d = kel::documentOf(doc);
  int32_t count = docGetNumPages(doc);
  if (index < 0 || index >= count)
    throw HostError(LSErrBadParameter,
                    d.label() + ": page index " + std::to_string(index) + " is out of range");
  if (!buffer || size <= 0) throw HostError(LSErrBadParameter, "no buffer for the page label");
  Label l = guardQpdf(d, [&] {
    QPDFPageLabelDocumentHelper labels(*d.qpdf);
    return labelOf(d, labels, index);
  });
  std::size_t n = std::min<std::size_t>(l.bytes.size(), static_cast<std::size_t>(size - 1));
  // The label may be UTF-16BE and so hold zero bytes; its end is told by the length, not by the
  // first 0.
  std::memcpy(buffer, l.bytes.data(), n);
  buffer[n] = 0;
  return static_cast<int32_t>(std::min<std::size_t>(l.bytes.size(), INT32_MAX));
}

// The reverse of pageLabel: labels are built page by page and compared as exact UTF-8 bytes, case
// included. Labels need not be unique, so the lowest index wins; -1 means none matched. The cost
// grows with the page count.
int32_t pageOfLabel(PDDoc doc, const char* label, int32_t length) {
  Document& d = kel::documentOf(doc);
  if (!label || length < 0) throw HostError(LSErrBadParameter, "no page label");
  std::string wanted(label, static_cast<std::size_t>(length));
  int32_t count = docGetNumPages(doc);
  return guardQpdf(d, [&] {
    QPDFPageLabelDocumentHelper labels(*d.qpdf);
    for (int32_t i = 0; i < count; ++i)
      if (labelOf(d, labels, i).utf8 == wanted) return i;
    return -1;
  });
}

bool gAccessibilityRefused = false;

int32_t docPermRequest(PDDoc doc, int32_t a, int32_t b, int32_t c) {
  Document& d = kel::documentOf(doc);
  // Only this one request is affected by the test switch; others are still answered from the
  // document's permissions.
  if (gAccessibilityRefused && a == 1 && b == 6 && c == 0) return PDPermRefused;
  bool granted = guardQpdf(d, [&] { return permitted(*d.qpdf, a, b, c); });
  return granted ? PDPermGranted : PDPermRefused;
}

} // namespace

// Gives the same label as pageLabelOf but whole and in UTF-8, so there is no buffer to size.
std::string pageLabel(PDDoc doc, int32_t index) {
  Document& d = kel::documentOf(doc);
  if (index < 0 || index >= docGetNumPages(doc))
    throw HostError(LSErrBadParameter,
                    d.label() + ": page " + std::to_string(index + 1) + " is out of range");
  return guardQpdf(d, [&] {
    QPDFPageLabelDocumentHelper labels(*d.qpdf);
    return labelOf(d, labels, index).utf8;
  });
}

// Holds one pending failure: a second call replaces the first, and a negative index calls it off.
void failAcquireOfPage(int32_t index, LSErrorCode code) {
  gFailPage = index;
  gFailPageCode = code;
}

void refuseAccessibility(bool on) {
  gAccessibilityRefused = on;
}

// Requests as the library makes them (hostapi/pdmodel.h). Any other request is granted when the
// document allows every change.
bool permitted(QPDF& q, int32_t a, int32_t b, int32_t c) {
  if (a == PDPermDocument && b == PDPermModify && c == PDPermNoDetail) return q.allowModifyOther();
  if (a == PDPermAnnots && b == PDPermCreate && c == PDPermNoDetail)
    return q.allowModifyAnnotation();
  if (a == PDPermDocument && b == PDPermAccessibility && c == PDPermNoDetail)
    return q.allowAccessibility();
  return q.allowModifyAll();
}

} // namespace pdmodel

// Ties the selectors to the functions above. Those sit in an unnamed namespace, so other source
// files cannot call them by name and reach them through this table; a new selector needs its
// function and a line here.
void fillPageTables(HostTable& t) {
  using namespace pdmodel;
  HOST_FILL(t, PDModel, AnnotIsValid, annotIsValid);
  HOST_FILL(t, PDModel, AnnotGetSubtype, annotGetSubtype);
  HOST_FILL(t, PDModel, AnnotGetRect, annotGetRect);
  HOST_FILL(t, PDModel, AnnotEqual, annotEqual);
  HOST_FILL(t, PDModel, AnnotGetKelObj, annotGetKelObj);
  HOST_FILL(t, PDModel, AnnotFromKelObj, annotFromKelObj);
  HOST_FILL(t, PDModel, ActionClipboardDataDestroy, actionClipboardDataDestroy);
  HOST_FILL(t, PDModel, BookmarkRemove, bookmarkRemove);
  HOST_FILL(t, PDModel, BookmarkHasChildren, bookmarkHasChildren);
  HOST_FILL(t, PDModel, BookmarkFromKelObj, bookmarkFromKelObj);
  HOST_FILL(t, PDModel, DocGetFlags, docGetFlags);
  HOST_FILL(t, PDModel, DocSetFlags, docSetFlags);
  HOST_FILL(t, PDModel, DocGetKelDoc, docGetKelDoc);
  HOST_FILL(t, PDModel, DocGetFile, docGetFile);
  HOST_FILL(t, PDModel, DocGetNumPages, docGetNumPages);
  HOST_FILL(t, PDModel, DocAcquirePage, docAcquirePage);
  HOST_FILL(t, PDModel, PageGetNumber, pageGetNumber);
  HOST_FILL(t, PDModel, PageRelease, pageRelease);
  HOST_FILL(t, PDModel, PageGetDoc, pageGetDoc);
  HOST_FILL(t, PDModel, PageGetKelObj, pageGetKelObj);
  HOST_FILL(t, PDModel, PageNumberOfKelObj, pageNumberOfKelObj);
  HOST_FILL(t, PDModel, PageGetBox, pageGetBox);
  HOST_FILL(t, PDModel, PageGetAnnot, pageGetAnnot);
  HOST_FILL(t, PDModel, PageRemoveAnnot, pageRemoveAnnot);
  HOST_FILL(t, PDModel, PageGetAnnotIndex, pageGetAnnotIndex);
  HOST_FILL(t, PDModel, PageGetNumAnnots, pageGetNumAnnots);
  HOST_FILL(t, PDModel, DocClearFlags, docClearFlags);
  HOST_FILL(t, PDModel, NameTreeLookup, nameTreeLookup);
  HOST_FILL(t, PDModel, DocFromKelDoc, docFromKelDoc);
  HOST_FILL(t, PDModel, NameTreeGetRoot, nameTreeGetRoot);
  HOST_FILL(t, PDModel, DocGetNameTree, docGetNameTree);
  HOST_FILL(t, PDModel, DocRemoveNameTree, docRemoveNameTree);
  HOST_FILL(t, PDModel, DocPermRequest, docPermRequest);
  HOST_FILL(t, PDModel, PageLabelOf, pageLabelOf);
  HOST_FILL(t, PDModel, PageOfLabel, pageOfLabel);
  HOST_FILL(t, PDModel, LinkRemoveAction, linkRemoveAction);
  HOST_FILL(t, PDModel, BookmarkRemoveAction, bookmarkRemoveAction);
  HOST_FILL(t, PDModel, DocRemoveOpenAction, docRemoveOpenAction);
  HOST_FILL(t, PDModel, NameTreeKeyRemoved, nameTreeKeyRemoved);
  HOST_FILL(t, PDModel, AnnotWillChange, annotWillChange);
  HOST_FILL(t, PDModel, AnnotDidChange, annotDidChange);
  HOST_FILL(t, PDModel, PageImagesChanged, pageImagesChanged);
  HOST_FILL(t, PDModel, PageAcquire, pageAcquire);
}

} // namespace host
