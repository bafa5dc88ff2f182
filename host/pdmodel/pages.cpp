#include "pages.h"

#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/thunk.h"

#include <unordered_map>

struct _t_PDPage {
  int refs;
};

namespace host {
namespace pdmodel {
namespace {
// Pages that were ever made, with their counts, so a stale handle is recognised.
std::unordered_map<PDPage, int>& counts() {
  static std::unordered_map<PDPage, int> m;
  return m;
}
LSErrorCode gFailNext = 0;

void pdPageRelease(PDPage page) {
  if (gFailNext) {
    LSErrorCode code = gFailNext;
    gFailNext = 0;
    throw HostError(code, "the page could not be released");
  }
  auto it = counts().find(page);
  if (!page || it == counts().end() || it->second <= 0)
    throw HostError(LSErrBadHandle, "a page that does not exist was released");
  if (--it->second == 0) delete page;
}
} // namespace

PDPage makeDetachedPage() {
  PDPage p = new _t_PDPage{1};
  counts()[p] = 1;
  return p;
}

int pageRefCount(PDPage page) {
  auto it = counts().find(page);
  return it == counts().end() ? 0 : it->second;
}

std::size_t livePages() {
  std::size_t n = 0;
  for (auto& c : counts())
    n += c.second > 0;
  return n;
}

void failNextPageRelease(LSErrorCode code) {
  gFailNext = code;
}

} // namespace pdmodel

void fillPageTables(HostTable& t) {
  HOST_FILL(t, PDModel, PageRelease, pdmodel::pdPageRelease);
}

} // namespace host
