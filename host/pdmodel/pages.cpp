/*
 * Hands out counted page handles backed by two tables: records by id, and ids by document and page
 * object. Acquiring a known page raises its count and gives the same handle; the last release
 * drops both entries, which must stay in step. Ids only count up, so a stale handle finds no
 * record.
 */
#include "pages.h"

#include "host/core/error.h"

#include <map>
#include <unordered_map>

namespace host {
namespace pdmodel {
namespace {

// Fills the low four bits under the id: id 5 becomes 0x59, and idOf turns any other tag into 0, an
// id not issued.
constexpr uintptr_t kPageTag = 0x9;

std::unordered_map<uint64_t, PageRecord>& records() {
  static std::unordered_map<uint64_t, PageRecord> m;
  return m;
}
// The live handle of each (document, page object), so one page has one handle.
std::map<std::pair<uint32_t, QPDFObjGen>, uint64_t>& handles() {
  static std::map<std::pair<uint32_t, QPDFObjGen>, uint64_t> m;
  return m;
}
uint64_t gNextId = 1;
LSErrorCode gFailNext = 0;

PDPage handleOf(uint64_t id) {
  return reinterpret_cast<PDPage>((uintptr_t(id) << 4) | kPageTag);
}

uint64_t idOf(PDPage page) {
  uintptr_t v = reinterpret_cast<uintptr_t>(page);
  return (v & 0xF) == kPageTag ? uint64_t(v >> 4) : 0;
}

PDPage newRecord(uint32_t serial, QPDFObjGen og) {
  uint64_t id = gNextId++;
  records().emplace(id, PageRecord{serial, og, 1});
  // Serial 0 marks a detached page, left out of this table so that each one stays separate.
  if (serial) handles()[{serial, og}] = id;
  return handleOf(id);
}

} // namespace

PDPage acquirePage(uint32_t serial, QPDFObjGen og) {
  auto it = handles().find({serial, og});
  if (it != handles().end()) {
    ++records().at(it->second).refs;
    return handleOf(it->second);
  }
  return newRecord(serial, og);
}

PageRecord& pageRecord(PDPage page) {
  auto it = records().find(idOf(page));
  if (!page || it == records().end())
    throw HostError(LSErrBadHandle, "a page that was released or never acquired");
  return it->second;
}

PDPage makeDetachedPage() {
  return newRecord(0, QPDFObjGen());
}

int pageRefCount(PDPage page) {
  auto it = records().find(idOf(page));
  return it == records().end() ? 0 : it->second.refs;
}

std::size_t livePages() {
  return records().size();
}

void failNextPageRelease(LSErrorCode code) {
  gFailNext = code;
}

void forgetPages() {
  records().clear();
  handles().clear();
  gFailNext = 0;
}

void releasePage(PDPage page) {
  // The armed failure fires once, before the count is touched, so the page is still held
  // afterwards.
  if (gFailNext) {
    LSErrorCode code = gFailNext;
    gFailNext = 0;
    throw HostError(code, "the page could not be released");
  }
  PageRecord& r = pageRecord(page);
  if (--r.refs == 0) {
    // This entry goes first, because r dies with its record.
    if (r.serial) handles().erase({r.serial, r.og});
    records().erase(idOf(page));
  }
}

void addPageReference(PDPage page) {
  ++pageRecord(page).refs;
}

} // namespace pdmodel
} // namespace host
