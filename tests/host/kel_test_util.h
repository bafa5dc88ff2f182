// Small helpers shared by the tests of the object layer.
#ifndef TESTS_HOST_KEL_TEST_UTIL_H
#define TESTS_HOST_KEL_TEST_UTIL_H

#include "host_calls.h"

#include "host/core/atoms.h"
#include "host/kel/document.h"

#include <string>

namespace hosttest {

// A fixture without encryption can leave the password out, and the empty default is passed on.
inline KelDoc openKel(const std::string& name, const std::string& password = "") {
  host::kel::OpenOptions o;
  o.asPDDoc = false;
  o.password = password;
  return host::kel::kelDocOf(host::kel::openDocument(fixture(name), o));
}
// The key is given without its slash and made an atom within the guarded call.
inline KelObj dget(KelObj dict, const char* key) {
  return call([&] { return Kel_DictGet(dict, host::atom(key)); });
}
inline KelObj aget(KelObj array, int32_t i) {
  return call([&] { return Kel_ArrayGet(array, i); });
}
inline KelObj catalogOf(KelDoc doc) {
  return call([&] { return Kel_Catalog(doc); });
}
// Takes the first kid of the root node as the page, so it fits fixtures whose page tree has no
// intermediate node there.
inline KelObj firstPage(KelDoc doc) {
  return aget(dget(dget(catalogOf(doc), "Pages"), "Kids"), 0);
}
inline int32_t ival(KelObj o) {
  return call([&] { return Kel_IntegerValue(o); });
}

} // namespace hosttest

#endif
