// The page content selectors (PagePDEContent, PDFEditRead, PDFEditWrite).
#include "content.h"

#include "host/core/atoms.h"
#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/thunk.h"
#include "host/kel/objects.h"
#include "host/pdmodel/pages.h"

#include <climits>
#include <cmath>

namespace host {
namespace content {
namespace {

// Serves the page content calls of three host function tables: taking and releasing a page's
// content, walking its elements, and going down into containers and forms. A page handle is
// resolved to its document and qpdf object, and from those to a PageContent whose root goes out as
// an opaque handle. Element calls turn such handles back into objects and check index or type
// before answering. Bad input is reported by throwing HostError. Acquire and release share the
// reference count kept in PageContent.
struct PageOf {
  kel::Document* doc;
  QPDFObjectHandle page;
};

PageOf pageOf(PDPage page) {
  pdmodel::PageRecord& r = pdmodel::pageRecord(page);
  if (r.serial == 0) throw HostError(LSErrBadParameter, "a page that belongs to no document");
  kel::Document* d = kel::findDocument(r.serial);
  if (!d) throw HostError(LSErrBadHandle, "a page of a document that was closed");
  return PageOf{d, kel::guardQpdf(*d, [&] { return d->qpdf->getObject(r.og); })};
}

// The handle is the address of the Content itself: nothing is allocated or counted here, so the
// object must stay in place while a caller holds it.
PDEContent handleOf(Content& c) {
  return reinterpret_cast<PDEContent>(&c);
}

// An element of the right type but with null content is refused too, since callers dereference
// content at once.
Element& needType(PDEElement e, ElementType type, const char* what) {
  Element& el = elementOf(e);
  if (el.type != type || !el.content)
    throw HostError(LSErrBadParameter, std::string("an element that is not ") + what);
  return el;
}

// ---- PagePDEContent ----

PDEContent pdeAcquire(PDPage page, uint32_t) {
  PageOf p = pageOf(page);
  PageContent& c = pageContent(*p.doc, p.page);
  ++c.refs;
  return handleOf(c.root);
}

void pdeRelease(PDPage page, uint32_t) {
  PageOf p = pageOf(page);
  PageContent* c = findPageContent(*p.doc, p.page);
  if (!c) return;
  // The count stops at zero, so a surplus release cannot wrap it.
  if (c->refs > 0) --c->refs;
  // Runs on every release that finds a content, even while refs is still above zero.
  releasePageContent(*p.doc, p.page);
}

// ---- PDFEditRead / PDFEditWrite ----

int32_t pdeNumElems(PDEContent content) {
  return static_cast<int32_t>(std::min<size_t>(contentOf(content).elements.size(), INT32_MAX));
}

PDEElement pdeGetElem(PDEContent content, int32_t index) {
  Content& c = contentOf(content);
  // With 3 elements, indexes 0 to 2 pass; 3 throws "element 3 of a content of 3".
  if (index < 0 || size_t(index) >= c.elements.size())
    throw HostError(LSErrBadParameter, "element " + std::to_string(index) + " of a content of " +
                                           std::to_string(c.elements.size()));
  return reinterpret_cast<PDEElement>(c.elements[size_t(index)]);
}

// A kept container answers its box and type without its page.
void pdeGetBBox(PDEElement element, LSFixedRect* box) {
  LSFixedRect r;
  if (Element* e = liveElement(element))
    r = fixedBox(e->box);
  else if (const LSFixedRect* kept = keptContainerBox(element))
    r = *kept;
  else
    r = fixedBox(elementOf(element).box);
  // Written last, so a lookup that throws leaves the caller's box untouched, and a null box still
  // has the element looked up.
  if (box) *box = r;
}

int32_t pdeGetType(PDEElement element) {
  if (Element* e = liveElement(element)) return e->type;
  // Must come before elementOf, which is left for handles that are neither live nor kept.
  if (keptContainerBox(element)) return kContainer;
  return elementOf(element).type;
}

LSAtom pdeContainerTag(PDEElement container) {
  Element& e = elementOf(container);
  if (e.type != kContainer)
    throw HostError(LSErrBadParameter, "an element that is not a container");
  return e.tag.empty() ? LSAtomNull : atom(e.tag.c_str());
}

LSBool pdeContainerDict(PDEElement container, KelObj* dict, void*) {
  kel::Document* doc = nullptr;
  // Supplies the document that wrap needs below for the properties dictionary.
  pageOfElement(container, &doc);
  Element& e = elementOf(container);
  if (e.type != kContainer)
    throw HostError(LSErrBadParameter, "an element that is not a container");
  bool has = e.properties.isDictionary();
  // Without a dictionary the caller gets the null object and 0; passing a null dict just asks
  // whether there is one.
  if (dict) *dict = has ? kel::wrap(*doc, e.properties) : kel::nullObj();
  return has ? 1 : 0;
}

PDEContent pdeContainerContent(PDEElement container) {
  return handleOf(*needType(container, kContainer, "a container").content);
}

PDEContent pdeGroupContent(PDEElement group) {
  // Looked up only for elementOf's own checks; whatever passes them is then refused as not a
  // group.
  elementOf(group);
  throw HostError(LSErrBadParameter, "an element that is not a group");
}

PDEContent pdeFormContent(PDEElement form) {
  return handleOf(*needType(form, kForm, "a form XObject").content);
}

} // namespace

} // namespace content

void fillPageContentTables(HostTable& pagepde, HostTable& read, HostTable& write) {
  using namespace content;
  HOST_FILL(pagepde, PagePDEContent, AcquirePageContent, pdeAcquire);
  HOST_FILL(pagepde, PagePDEContent, ReleasePageContent, pdeRelease);
  HOST_FILL(read, PDFEditRead, ContentGetNumElems, pdeNumElems);
  HOST_FILL(read, PDFEditRead, ContentGetElem, pdeGetElem);
  HOST_FILL(read, PDFEditRead, ElementGetBBox, pdeGetBBox);
  HOST_FILL(read, PDFEditRead, ElementGetType, pdeGetType);
  HOST_FILL(read, PDFEditRead, ContainerGetTag, pdeContainerTag);
  HOST_FILL(read, PDFEditRead, ContainerGetDict, pdeContainerDict);
  HOST_FILL(read, PDFEditRead, ContainerGetContent, pdeContainerContent);
  HOST_FILL(read, PDFEditRead, GroupGetContent, pdeGroupContent);
  // The one entry of the write table, although it only reads a form's content.
  HOST_FILL(write, PDFEditWrite, FormGetContent, pdeFormContent);
}

} // namespace host
