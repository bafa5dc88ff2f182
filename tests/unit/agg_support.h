// Shared by the aggregate value's tests: a fixture with documents, makers of values, reading
// helpers, and a counting wrapper over the host's tables that raises at the N-th call.
#ifndef TESTS_UNIT_AGG_SUPPORT_H
#define TESTS_UNIT_AGG_SUPPORT_H

#include "host/kel/document.h"
#include "plugin/script/CAgg.h"
#include "plugin/shell/miHFT.h"
#include "plugin/talm/talmludoerrors.h"
#include "plugin/util/miMVStr.h"
#include "tests/support/files.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <string>

namespace aggtest {

using K = CAgg::CAggType;

class AggTest : public testenv::LibraryTest {
protected:
  void TearDown() override {
    host::kel::closeAllDocuments();
    LibraryTest::TearDown();
  }
  host::kel::Document& open(const char* name) {
    return host::kel::openDocument(testenv::fixture(name));
  }
  static KelDoc kelDoc(host::kel::Document& d) { return host::kel::kelDocOf(d); }
  static PDDoc pdDoc(host::kel::Document& d) { return host::kel::pdDocOf(d); }
};

inline CAgg str(const char* text, MVEncoding e = 1) {
  MVStr s = MVStrNewImpl(text, e);
  CAgg a(s);
  MVStrDelete(s);
  return a;
}
inline std::string text(CAgg& a) {
  MVStr s = a.toMVStr();
  return std::string(MVStrGetBytes(s), MVStrGetLen(s));
}
inline CAgg vec(std::initializer_list<CAgg> items) {
  CAgg a;
  CAggVector& v = a.toVector();
  for (const CAgg& x : items)
    v.push_back(x);
  return a;
}
// A string map of (key, value) pairs, keys in encoding 1.
inline CAgg map(std::initializer_list<std::pair<const char*, CAgg>> entries) {
  CAgg a;
  a.toMap();
  for (const auto& e : entries)
    a[e.first] = e.second;
  return a;
}
inline LSFixed fx(double d) {
  return LSFixed(d * 65536.0);
}

// The code of the library exception f throws, or 0.
template <class F> uint32_t thrownBy(F&& f) {
  try {
    f();
  } catch (const TALMExceptionBase& e) {
    return TALMExceptionCodeOf(e);
  }
  return 0;
}

// Counts the calls through every slot of the host's "Kel" table and raises `code` at call
// number `failAt` (1-based; 0 never). The slots are put back by the destructor.
struct KelFaults {
  static inline int calls = 0;
  static inline int failAt = 0;
  static inline LSErrorCode code = LSErrGeneral;
  static inline HFTEntry saved[128] = {};

  template <class Proto, int Sel> struct Wrap;
  template <class R, class... P, int Sel> struct Wrap<R (*)(P...), Sel> {
    static R fn(P... p) {
      if (++calls == failAt) Core_Raise(code);
      return reinterpret_cast<R (*)(P...)>(saved[Sel])(p...);
    }
  };

  KelFaults() {
    calls = 0;
    failAt = 0;
#define AGGTEST_WRAP(T, sel, name, ret, params)                                                    \
  saved[sel] = gKelHFT[sel];                                                                       \
  gKelHFT[sel] = reinterpret_cast<HFTEntry>(&Wrap<T##_##name##_proto, sel>::fn);
    HFT_Kel_LIST(AGGTEST_WRAP)
#undef AGGTEST_WRAP
  }
  ~KelFaults() {
#define AGGTEST_UNWRAP(T, sel, name, ret, params) gKelHFT[sel] = saved[sel];
    HFT_Kel_LIST(AGGTEST_UNWRAP)
#undef AGGTEST_UNWRAP
  }
};

} // namespace aggtest

#endif
