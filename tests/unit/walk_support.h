// Documents for the walk's tests: objects made with qpdf on the host side and handed to the
// library as the KelObj handles the host would give it.
#ifndef TESTS_UNIT_WALK_SUPPORT_H
#define TESTS_UNIT_WALK_SUPPORT_H

#include "host/kel/document.h"
#include "host/kel/objects.h"
#include "tests/support/files.h"

#include <string>

namespace walktest {

class Doc {
public:
  // The document is made on first use, so a test fixture can hold a Doc before the host starts.
  Doc() = default;
  explicit Doc(const std::string& fixture) : fixture_(fixture) {}

  host::kel::Document& d() {
    if (!d_)
      d_ = fixture_.empty() ? &host::kel::newDocument()
                            : &host::kel::openDocument(testenv::fixture(fixture_));
    return *d_;
  }
  QPDF& q() { return *d().qpdf; }
  KelDoc kelDoc() { return host::kel::kelDocOf(d()); }
  // A direct object from its PDF text ("3 0 R" names this document's objects).
  QPDFObjectHandle parse(const std::string& text) { return QPDFObjectHandle::parse(&q(), text); }
  // A new indirect object.
  QPDFObjectHandle add(const std::string& text) { return q().makeIndirectObject(parse(text)); }
  KelObj obj(QPDFObjectHandle oh) { return host::kel::wrap(d(), oh); }
  KelObj root() { return obj(q().getRoot()); }

private:
  std::string fixture_;
  host::kel::Document* d_ = nullptr;
};

// The PDF text of the object behind a handle: "3 0 R" for an indirect object.
inline std::string label(KelObj k) {
  host::kel::Resolved r = host::kel::resolve(k);
  return r.doc ? r.object.unparse() : "null";
}

inline bool same(KelObj a, KelObj b) {
  return a.a == b.a && a.b == b.b;
}

} // namespace walktest

#endif
