// A page's content as elements: text runs, paths, images, shadings, form XObjects and
// marked-content containers, in content order, each with its bounding box in page space. Built
// by interpreting the page's content streams over qpdf's tokenizer with a graphics state of our
// own; forms are entered, once per path through them.
//
// Element handles (PDEElement) and content handles (PDEContent) are pointers into a page's
// content, which lives while it is acquired (PagePDEContent 1 and 2) or while the document
// keeps it; every handle is checked against the live ones before use.
//
// Whenever a page is read, the document keeps what its structure lookups answer of it: the box
// of the container of each MCID. A container handed to a structure lookup is such a kept
// container: it answers its type and box without the page, and anything else from the page's
// content, read again and kept with the document from then on.
#ifndef HOST_CONTENT_CONTENT_H
#define HOST_CONTENT_CONTENT_H

#include "host/kel/document.h"
#include "hostapi/pdfeditread.h"
#include "hostapi/types.h"

#include <memory>
#include <string>
#include <vector>

namespace host {
namespace content {

// Element type numbers (PDFEditRead 50), as hostapi/pdfeditread.h gives them.
enum ElementType : int32_t {
  kText = PDEText,
  kPath = PDEPath,
  kImage = PDEImage,
  kForm = PDEForm,
  kOtherXObject = PDEXObject,
  kShading = PDEShading,
  kContainer = PDEContainer,
};

// Limits: past them building the page's content stops with LSErrContentLimit.
constexpr int kMaxFormDepth = 256;       // forms within forms
constexpr int kMaxMarkedDepth = 1024;    // marked-content sequences within each other
constexpr size_t kMaxElements = 1000000; // elements of one page, forms included
constexpr int kMaxStateDepth = 4096;     // q within q (deeper q are ignored with a warning)

struct Box {
  double llx = 0, lly = 0, urx = 0, ury = 0;
  bool empty = true;
  void add(double x, double y);
  void add(const Box& b);
};

struct Content;

struct Element {
  ElementType type = kPath;
  Box box;
  std::string tag;                  // containers: the marked-content tag, without the slash
  QPDFObjectHandle properties;      // containers: the property dictionary, or null
  int mcid = -1;                    // containers: the /MCID of the properties, else -1
  QPDFObjectHandle xobject;         // forms, images and other XObjects (null: inline image)
  std::unique_ptr<Content> content; // containers and forms
};

struct Content {
  std::vector<std::unique_ptr<Element>> elements;
};

// One glyph of a text run, for the word finder: its quadrilateral in page space (lower left,
// lower right, upper right, upper left) and what the font says of its code.
struct Glyph {
  double quad[8];
  bool reliable = true;
  bool blank = false;
  bool runStart = false; // the first glyph of a show operator after a move of the text position
};

struct PageContent {
  QPDFObjectHandle page;
  Content root;
  std::vector<Glyph> glyphs; // every glyph of the page in content order
  std::vector<std::string> warnings;
  int refs = 0;        // acquisitions through PagePDEContent 1
  bool pinned = false; // kept containers of the page were resolved to it: kept with the document
  // The containers kept containers resolve to, by MCID: made when the first is resolved.
  std::vector<std::pair<int, Element*>> byMcid;
};

// Interprets a page's content. Throws HostError LSErrContentLimit past a limit; a stream that
// cannot be parsed gives the elements read up to the fault and a warning.
std::unique_ptr<PageContent> buildPageContent(kel::Document& doc, QPDFObjectHandle page);

// The document's content of a page: built on first need, kept with the document.
PageContent& pageContent(kel::Document& doc, QPDFObjectHandle page);
// The page's content when it has been built, else null.
PageContent* findPageContent(kel::Document& doc, QPDFObjectHandle page);
// The kept container of marked content mcid of the page, for structure lookups (the first a
// search of the page's content in lookup order meets). The page is read when the document has
// not kept its containers yet, and given back at once. Null when none; an error reading the
// page is raised again on every later ask, without reading it again.
PDEElement markedContentContainer(kel::Document& doc, QPDFObjectHandle page, int mcid);
// The box of a kept container as PDFEditRead 6 answers it; null for any other handle.
const LSFixedRect* keptContainerBox(PDEElement e);
// An element's box as PDFEditRead 6 answers it (all zero when it shows nothing).
LSFixedRect fixedBox(const Box& box);
// Forgets the page's content unless it is still acquired.
void releasePageContent(kel::Document& doc, QPDFObjectHandle page);

// Checks a handle against the live ones (a kept container stands for the page's own, read
// when needed); throws LSErrBadHandle.
Element& elementOf(PDEElement e);
// The element of a live handle of a page's content; null for any other (a kept container too).
Element* liveElement(PDEElement e);
Content& contentOf(void* c);
// The document and page a live element belongs to.
PageContent& pageOfElement(PDEElement e, kel::Document** doc);

} // namespace content
} // namespace host

#endif
