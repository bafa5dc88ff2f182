/*
 * Offers named suites to the library through a pair of C callbacks. offer and withdraw edit the
 * map that acquire and release read; both callbacks log the name before they look it up, so failed
 * requests appear in the order lists too. The counts live in the map entry and are lost when a
 * suite is withdrawn.
 */
#include "suites.h"

#include "error.h"
#include "host.h"
#include "thunk.h"

#include <map>

namespace host {
namespace suites {
namespace {
struct Offered {
  int32_t version;
  const void* table;
  int outstanding = 0;
  int asked = 0;
};
std::map<std::string, Offered>& offered() {
  static std::map<std::string, Offered> m;
  return m;
}
std::vector<std::string>& acquired() {
  static std::vector<std::string> v;
  return v;
}
std::vector<std::string>& released() {
  static std::vector<std::string> v;
  return v;
}
// Counts acquires of names that had no entry at the time, since there was no Offered to count them
// in.
std::map<std::string, int>& askedMissing() {
  static std::map<std::string, int> m;
  return m;
}

int32_t acquire(const char* name, int32_t version, const void** out) {
  // Cleared before the checks, so a failed acquire leaves null behind and not an old pointer.
  if (out) *out = nullptr;
  if (!name || !out) return static_cast<int32_t>(LSErrBadParameter);
  acquired().push_back(name);
  auto it = offered().find(name);
  if (it == offered().end()) {
    ++askedMissing()[name];
    return static_cast<int32_t>(LSErrNotImplemented);
  }
  ++it->second.asked;
  // A suite offered at version 2 serves requests for 1 or 2 and refuses 3. The refusal has been
  // counted in asked but adds nothing to outstanding.
  if (version > it->second.version) return static_cast<int32_t>(LSErrNotImplemented);
  ++it->second.outstanding;
  *out = it->second.table;
  return 0;
}

int32_t release(const char* name, int32_t) {
  if (!name) return static_cast<int32_t>(LSErrBadParameter);
  released().push_back(name);
  auto it = offered().find(name);
  // The test for zero keeps surplus releases from driving the count negative.
  if (it == offered().end() || it->second.outstanding == 0)
    return static_cast<int32_t>(LSErrBadParameter);
  --it->second.outstanding;
  return 0;
}

const LSSuiteService kService = {&acquire, &release};

const LSSuiteService* lvSuiteService(void) {
  return &kService;
}
} // namespace

void offer(const std::string& name, int32_t version, const void* table) {
  // Offering a name again replaces the whole entry, so both of its counts restart at 0.
  offered()[name] = Offered{version, table};
}
void withdraw(const std::string& name) {
  offered().erase(name);
}
void clear() {
  offered().clear();
  askedMissing().clear();
  acquired().clear();
  released().clear();
}
const std::vector<std::string>& acquireOrder() {
  return acquired();
}
const std::vector<std::string>& releaseOrder() {
  return released();
}
int outstanding(const std::string& name) {
  auto it = offered().find(name);
  return it == offered().end() ? 0 : it->second.outstanding;
}
int acquireCount(const std::string& name) {
  auto it = offered().find(name);
  // count is asked first because operator[] alone would insert an entry for the name.
  int missing = askedMissing().count(name) ? askedMissing()[name] : 0;
  return (it == offered().end() ? 0 : it->second.asked) + missing;
}

} // namespace suites

void fillSuiteTables(HostTable& larkwort) {
  HOST_FILL(larkwort, LudoViewLarkwort, SuiteService, suites::lvSuiteService);
}

} // namespace host
