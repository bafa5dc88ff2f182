// Page handles. A page is reference counted; the last release frees the handle.
#ifndef HOST_PDMODEL_PAGES_H
#define HOST_PDMODEL_PAGES_H

#include "hostapi/types.h"

#include <cstddef>

namespace host {
namespace pdmodel {

// A page that belongs to no document, for tests of code that only holds and releases pages.
PDPage makeDetachedPage();
int pageRefCount(PDPage page); // 0 once the page handle is gone
std::size_t livePages();
// Test control: the next release raises this code instead of releasing.
void failNextPageRelease(LSErrorCode code);

} // namespace pdmodel
} // namespace host

#endif
