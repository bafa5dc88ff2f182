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

#include <algorithm>
#include <cmath>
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
  void add(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (empty) {
      llx = urx = x;
      lly = ury = y;
      empty = false;
      return;
    }
    llx = std::min(llx, x);
    urx = std::max(urx, x);
    lly = std::min(lly, y);
    ury = std::max(ury, y);
  }
  void add(const Box& b) {
    if (b.empty) return;
    add(b.llx, b.lly);
    add(b.urx, b.ury);
  }
};

struct Content;

struct Element {
  ElementType type = kPath;
  Box box;
  std::string tag;             // containers: the marked-content tag, without the slash
  QPDFObjectHandle properties; // containers: the property dictionary, or none
  int mcid = -1;               // containers: the /MCID of the properties, else -1
  QPDFObjectHandle xobject;    // forms, images and other XObjects (null: inline image)
  Content* content = nullptr;  // containers and forms: held by the page's content
};

struct Content {
  std::vector<Element*> elements;
};

// Records made one by one and freed together, each where it was made: in blocks that grow from
// 8 records to 512.
template <class T> class Store {
public:
  T& make() {
    if (blocks_.empty() || blocks_.back().used == blocks_.back().size) {
      size_t size = blocks_.empty() ? 8 : std::min<size_t>(blocks_.back().size * 2, 512);
      blocks_.push_back(Block{std::make_unique<T[]>(size), size, 0});
    }
    Block& b = blocks_.back();
    return b.records[b.used++];
  }
  // f(first, count) for the records of each block.
  template <class F> void eachBlock(F&& f) const {
    for (const Block& b : blocks_)
      f(b.records.get(), b.used);
  }

private:
  struct Block {
    std::unique_ptr<T[]> records;
    size_t size, used;
  };
  std::vector<Block> blocks_;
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
  Store<Element> elements;   // every element of the page, in the order they were made
  Store<Content> contents;   // the contents of its containers and forms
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
