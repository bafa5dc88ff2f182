// Page handles (PDPage). A page handle stands for one page object of one document and is
// reference counted: PDModel 84 and 517 add a reference, 138 drops one, and the last release
// frees the handle. Handles are encoded ids, never pointers, so a released handle is refused.
#ifndef HOST_PDMODEL_PAGES_H
#define HOST_PDMODEL_PAGES_H

#include "hostapi/types.h"

#include <qpdf/QPDFObjGen.hh>

#include <cstddef>
#include <cstdint>

namespace host {
namespace pdmodel {

struct PageRecord {
  uint32_t serial = 0; // the document's; 0 for a detached page
  QPDFObjGen og;
  int refs = 0;
};

// A page handle with one reference for the page object og of the document `serial`.
PDPage acquirePage(uint32_t serial, QPDFObjGen og);
// The record of a live handle; throws LSErrBadHandle otherwise.
PageRecord& pageRecord(PDPage page);
// Adds a reference; drops one, and the last frees the handle (LSErrBadHandle for a handle that
// is not live).
void addPageReference(PDPage page);
void releasePage(PDPage page);

// A page that belongs to no document, for tests of code that only holds and releases pages.
PDPage makeDetachedPage();
int pageRefCount(PDPage page); // 0 once the page handle is gone
std::size_t livePages();
// Test control: the next release raises this code instead of releasing.
void failNextPageRelease(LSErrorCode code);
void forgetPages();

} // namespace pdmodel
} // namespace host

#endif
