// The suite service (LudoViewLarkwort 1): suites offered by name and version, acquired and
// released by the library. A suite is a table of procedures whose layout its header gives.
#ifndef HOST_CORE_SUITES_H
#define HOST_CORE_SUITES_H

#include "hostapi/ludoviewlarkwort.h"

#include <string>
#include <vector>

namespace host {
namespace suites {

// Offers a suite: an acquire of that name at a version up to `version` answers `table`.
void offer(const std::string& name, int32_t version, const void* table);
void withdraw(const std::string& name);
void clear();
// How many acquisitions of the suite are not yet released.
int outstanding(const std::string& name);
// Every acquire ever asked, found or not, in order (tests read it).
int acquireCount(const std::string& name);
// The names of every acquire and release asked, in order, since the last clear.
const std::vector<std::string>& acquireOrder();
const std::vector<std::string>& releaseOrder();

} // namespace suites
} // namespace host

#endif
