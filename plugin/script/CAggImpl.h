// Internals shared by the aggregate's source files: guarded host calls, the rule routines and
// the helpers between kinds.
#ifndef PLUGIN_SCRIPT_CAGGIMPL_H
#define PLUGIN_SCRIPT_CAGGIMPL_H

#include "plugin/script/CAgg.h"
#include "plugin/talm/talmludoerrors.h"

#include <cstdarg>
#include <utility>
#include <vector>

// A host call whose raise comes back as the library exception.
template <class F> auto aggHost(F&& f) -> decltype(f()) {
  return TALMGuardedHostCall(std::forward<F>(f));
}
// Clean-up that must not fail its caller.
template <class F> void aggHostNoThrow(F&& f) noexcept {
  TALMHostCallNoThrow(std::forward<F>(f));
}
[[noreturn]] void aggBadParameter();
// The kinds of a zero-ended argument list: first, then second and those after it up to the void
// that ends them (second may be that void).
std::vector<CAgg::CAggType> aggKindList(CAgg::CAggType first, CAgg::CAggType second, va_list ap);
// The bytes of an encoded string for C functions: "" for one that holds none.
inline const char* aggBytes(MVStr s) {
  const char* b = MVStrGetBytes(s);
  return b ? b : "";
}

struct CAgg::Impl {
  using Value = CAgg::Value;

  static void releaseValue(CAggType type, Value& v) noexcept;
  // Releases the old value, then takes the new one.
  static void set(CAgg& a, CAggType type, const Value& v) noexcept;
  static void setVoid(CAgg& a) noexcept { set(a, kvoid, Value{}); }
  static Value& value(CAgg& a) { return a.fValue; }
  static const Value& value(const CAgg& a) { return a.fValue; }
  static KelDoc convDoc(const CAgg& a) { return a.fConvDoc; }
  static void setConvDoc(CAgg& a, KelDoc d) { a.fConvDoc = d; }
  static void setKel(CAgg& a, KelObj obj, CKelObjShadow* keep) noexcept;

  // The first allowed kind of row (n entries); kvoid when none.
  static CAggType first(const CAggType* row, int n, const Allowed& allowed);
  static void only(Allowed& out, CAggType t);
  static void only(Allowed& out, CAggType t, CAggType u);

  static void convertvoid(CAgg& a, Allowed& allowed);
  static void convertKelObj(CAgg& a, Allowed& allowed);
  static void convertKelDoc(CAgg& a, Allowed& allowed);
  static void convertPDAnnot(CAgg& a, Allowed& allowed);
  static void convertPDPage(CAgg& a, Allowed& allowed);
  static void convertPDDoc(CAgg& a, Allowed& allowed);
  static void convertCLSText(CAgg& a, Allowed& allowed);
  static void convertMVStr(CAgg& a, Allowed& allowed);
  static void convertLSAtom(CAgg& a, Allowed& allowed);
  static void convertLSInt32(CAgg& a, Allowed& allowed);
  static void convertLSBool(CAgg& a, Allowed& allowed);
  static void convertdouble(CAgg& a, Allowed& allowed);
  static void convertPDColorValueRec(CAgg& a, Allowed& allowed);
  static void convertLSTimeRec(CAgg& a, Allowed& allowed);
  static void convertFixedRect(CAgg& a, Allowed& allowed);
  static void convertFixedPoint(CAgg& a, Allowed& allowed);
  static void convertFixedQuad(CAgg& a, Allowed& allowed);
  static void convertFixedMatrix(CAgg& a, Allowed& allowed);
  static void convertCKelObjShadow(CAgg& a, Allowed& allowed);
  static void convertmap(CAgg& a, Allowed& allowed);
  static void convertLSAtommap(CAgg& a, Allowed& allowed);
  static void convertvector(CAgg& a, Allowed& allowed);
  static void convertLSStm(CAgg& a, Allowed& allowed);
  static void convertPDActionClipboardData(CAgg& a, Allowed& allowed);
  static void convertLVIcon(CAgg& a, Allowed& allowed);

  // Converts to t alone (an intermediate step), then on with the allowed set.
  static void through(CAgg& a, CAggType t, CAggType target);
  // The targets 1 or 18: the value as a Kel object in the conversion document, then a shadow of
  // it when KelObj itself is not allowed.
  static void toKelTarget(CAgg& a, Allowed& allowed);
  // The Kel object a plain value makes in doc (not null); the value is consumed.
  static KelObj makeKelObj(CAgg& a, KelDoc doc);
  static bool needsCopy(KelObj obj, KelDoc doc);
  static void setMVStr(CAgg& a, MVStr s) noexcept;

  static bool equal(const CAgg& a, const CAgg& b);
};

// Numbers between doubles and host integers: saturated, NaN gives 0.
int32_t aggDoubleToInt32(double d);
// 16.16 from a double, to nearest (halves up), saturated.
LSFixed aggDoubleToFixed(double d);
// A 16.16 value as a double rounded to single precision.
double aggFixedToDouble(LSFixed f);

#endif
