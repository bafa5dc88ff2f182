/*
 * Holds the ownership rules of CAgg: how a value is built, copied, moved, compared and released.
 * The tag fType says which union member is live and whether it owns something. Constructors and
 * assignments first obtain the new resource, then install it, and Impl::set is where an old value
 * is swapped out and passed to releaseValue. Texts, strings, shadows and containers are copied
 * deeply, pages by an extra acquire, while streams and clipboard data share a counted holder. Host
 * calls that can fail run through aggHost, those made while releasing through aggHostNoThrow.
 */
#include "plugin/script/CAgg.h"

#include "plugin/script/CAggImpl.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/CLSText.h"
#include "plugin/util/mdUtils.h"
#include "plugin/util/miFixedUtils.h"
#include "plugin/util/miTime.h"
#include "hostapi/fixed.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

using Impl = CAgg::Impl;

void aggBadParameter() {
  throw TALMLudoException(LSErrBadParameter);
}

// Saturates instead of casting directly, since converting an out-of-range double is undefined. In
// range the fraction is dropped: 2.9 gives 2, -2.9 gives -2, and 3e9 gives 2147483647. NaN gives
// 0.
int32_t aggDoubleToInt32(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(d);
}

LSFixed aggDoubleToFixed(double d) {
  return LSFixedFromDoubleHalfUp(d);
}

double aggFixedToDouble(LSFixed f) {
  return LSFixedToFloat(f);
}

// ---- CMVStr and the key order ----

CMVStr::CMVStr(const CMVStr& other) : fStr(nullptr) {
  if (other.fStr) fStr = aggHost([&] { return MVStrCopyImpl(other.fStr); });
}

CMVStr& CMVStr::operator=(const CMVStr& other) {
  if (this == &other) return *this;
  // The copy is made before anything changes, so if it throws this key still holds its old string.
  MVStr copy = other.fStr ? aggHost([&] { return MVStrCopyImpl(other.fStr); }) : nullptr;
  MVStr old = fStr;
  fStr = copy;
  if (old) aggHostNoThrow([&] { MVStrDelete(old); });
  return *this;
}

CMVStr& CMVStr::operator=(CMVStr&& other) noexcept {
  if (this == &other) return *this;
  MVStr old = fStr;
  fStr = other.fStr;
  other.fStr = nullptr;
  if (old) aggHostNoThrow([&] { MVStrDelete(old); });
  return *this;
}

CMVStr::~CMVStr() {
  if (fStr) {
    MVStr s = fStr;
    aggHostNoThrow([&] { MVStrDelete(s); });
  }
}

namespace {

// Encoding 1 and one or more ASCII digits; its number saturates rather than wrapping, so two
// different long numbers never fall together by overflow.
bool numericKey(MVStr s, uint64_t* number) {
  if (MVStrGetEncoding(s) != 1) return false;
  uint32_t n = MVStrGetLen(s);
  if (n == 0) return false;
  const char* p = MVStrGetBytes(s);
  uint64_t v = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    // Once v reaches 2^40 further digits are still checked but no longer added, which keeps v
    // below 1.1e13 and far from wrapping.
    if (v < (uint64_t(1) << 40)) v = v * 10 + uint64_t(p[i] - '0');
  }
  *number = v;
  return true;
}

} // namespace

// Keys "9", "10", "a" sort in that order when all have encoding 1. Leading zeros do not count: "7"
// and "07" are both 7, neither is less, and a map treats them as one key.
bool MVStrLessNumbersFirst(MVStr a, MVStr b) {
  uint64_t na = 0, nb = 0;
  bool an = numericKey(a, &na), bn = numericKey(b, &nb);
  if (an && bn) return na < nb;
  if (an != bn) return an;
  MVEncoding ea = MVStrGetEncoding(a), eb = MVStrGetEncoding(b);
  if (ea != eb) return ea < eb;
  return aggHost([&] { return MVStrCmp(a, b); }) < 0;
}

// Null handles are settled here, since the comparison below reads both strings. Two nulls are
// equivalent.
bool CMVStrLessNumbersFirst::less(MVStr a, MVStr b) {
  if (!a) return b != nullptr;
  if (!b) return false;
  return MVStrLessNumbersFirst(a, b);
}

// ---- holders ----

CAgg::CPDActionClipboardData::~CPDActionClipboardData() {
  PDActionClipboardData d = static_cast<PDActionClipboardData>(data);
  if (d) aggHostNoThrow([&] { PDModel_ActionClipboardDataDestroy(d); });
}

// ---- value core ----

void Impl::releaseValue(CAggType type, Value& v) noexcept {
  // Gives back whatever the kind owns. Kinds that reach the default case, such as documents,
  // annotations and numbers, own nothing. Deleting a container releases its elements through their
  // own destructors.
  switch (type) {
  case kKelObj:
    if (CKelObjShadow* keep = v.kel.keep) aggHostNoThrow([&] { delete keep; });
    break;
  case kPDPage:
    if (PDPage p = v.page) aggHostNoThrow([&] { PDModel_PageRelease(p); });
    break;
  case kCLSText:
    if (CLSText* t = v.text) aggHostNoThrow([&] { delete t; });
    break;
  case kMVStr:
    if (MVStr s = v.str) aggHostNoThrow([&] { MVStrDelete(s); });
    break;
  case kCKelObjShadow:
    if (CKelObjShadow* s = v.shadow) aggHostNoThrow([&] { delete s; });
    break;
  case kmap:
    delete v.map;
    break;
  case kLSAtommap:
    delete v.atomMap;
    break;
  case kvector:
    delete v.vec;
    break;
  case kLSStm:
    if (CLSStmHolder* h = v.stm) {
      // Only the last holder acts, and it closes the stream only if asked to and if the stream has
      // not been taken out of the holder.
      if (--h->count == 0) {
        LSStm s = h->stm;
        if (h->close && s) aggHostNoThrow([&] { LudoSupport_StreamClose(s); });
        delete h;
      }
    }
    break;
  case kPDActionClipboardData:
    if (CPDActionClipboardData* c = v.clip) {
      if (--c->count == 0) {
        // The caller owns the data now; clearing the pointer keeps the holder's destructor from
        // destroying it.
        if (c->taken) c->data = nullptr;
        delete c;
      }
    }
    break;
  default:
    break;
  }
  // Leaves no stale pointer behind in the caller's variable.
  std::memset(&v, 0, sizeof v);
}

// Takes over what v owns. The new value is in place before the old one is released, so the
// aggregate is whole while destructors run. fConvDoc is left alone.
void Impl::set(CAgg& a, CAggType type, const Value& v) noexcept {
  Value old = a.fValue;
  CAggType oldType = a.fType;
  a.fValue = v;
  a.fType = type;
  releaseValue(oldType, old);
}

void Impl::setKel(CAgg& a, KelObj obj, CKelObjShadow* keep) noexcept {
  Value v{};
  v.kel.obj = obj;
  v.kel.keep = keep;
  set(a, kKelObj, v);
}

void Impl::setMVStr(CAgg& a, MVStr s) noexcept {
  Value v{};
  v.str = s;
  set(a, kMVStr, v);
}

CAgg::CAgg() : fType(kvoid), fValue(), fConvDoc(nullptr) {}

CAgg::CAgg(KelObj obj) : CAgg() {
  init(kKelObj);
  fValue.kel.obj = obj;
  fValue.kel.keep = nullptr;
}

CAgg::CAgg(const CKelObjShadow& shadow) : CAgg() {
  // Copied before the kind is set: the delegated constructor has finished, so a throw here runs
  // the destructor, which then finds a void value with nothing to release.
  CKelObjShadow* s = aggHost([&] { return new CKelObjShadow(shadow); });
  init(kCKelObjShadow);
  fValue.shadow = s;
}

CAgg::CAgg(KelDoc doc) : CAgg() {
  init(kKelDoc);
  fValue.kelDoc = doc;
}

CAgg::CAgg(PDPage page) : CAgg() {
  // Balanced by the release in releaseValue. A null page is allowed and is neither acquired nor
  // released.
  if (page) aggHost([&] { PDModel_PageAcquire(page); });
  init(kPDPage);
  fValue.page = page;
}

CAgg::CAgg(PDDoc doc) : CAgg() {
  init(kPDDoc);
  fValue.pdDoc = doc;
}

CAgg::CAgg(LSStm stm, LSBool close) : CAgg() {
  // The holder starts with a count of 1, this aggregate; copying adds one and releasing takes one
  // away.
  CLSStmHolder* h = new CLSStmHolder;
  h->close = close;
  h->stm = stm;
  init(kLSStm);
  fValue.stm = h;
}

CAgg::CAgg(const CLSText& text) : CAgg() {
  CLSText* t = aggHost([&] { return new CLSText(text); });
  init(kCLSText);
  fValue.text = t;
}

CAgg::CAgg(MVStr s) : CAgg() {
  // A null s is not stored as null: a new string from MVStrNewImpl takes its place.
  MVStr copy = aggHost([&] { return s ? MVStrCopyImpl(s) : MVStrNewImpl(nullptr, 1); });
  init(kMVStr);
  fValue.str = copy;
}

CAgg::CAgg(PDActionClipboardData data) : CAgg() {
  init(kPDActionClipboardData);
  // The kind is already set here, but the union is still zero, so if new throws the destructor
  // sees a null holder and skips it.
  fValue.clip = new CPDActionClipboardData(data);
}

CAgg::CAgg(int32_t value) : CAgg() {
  init(kLSInt32);
  fValue.i = value;
}

CAgg::CAgg(double value) : CAgg() {
  init(kdouble);
  fValue.d = value;
}

CAgg::CAgg(const PDColorValue& color) : CAgg() {
  init(kPDColorValueRec);
  fValue.color = color;
}
// The pointer overloads dereference at once, so null is not accepted.
CAgg::CAgg(const PDColorValue* color) : CAgg(*color) {}

CAgg::CAgg(const LSTimeRec& time) : CAgg() {
  init(kLSTimeRec);
  fValue.time = time;
}
CAgg::CAgg(const LSTimeRec* time) : CAgg(*time) {}

CAgg::CAgg(const LSFixedPoint& p) : CAgg() {
  init(kFixedPoint);
  fValue.point = p;
}
CAgg::CAgg(const LSFixedPoint* p) : CAgg(*p) {}

CAgg::CAgg(const LSFixedRect& r) : CAgg() {
  init(kFixedRect);
  fValue.rect = r;
}
CAgg::CAgg(const LSFixedRect* r) : CAgg(*r) {}

CAgg::CAgg(const LSFixedQuad& q) : CAgg() {
  init(kFixedQuad);
  fValue.quad = q;
}
CAgg::CAgg(const LSFixedQuad* q) : CAgg(*q) {}

CAgg::CAgg(const LSFixedMatrix& m) : CAgg() {
  init(kFixedMatrix);
  fValue.matrix = m;
}
CAgg::CAgg(const LSFixedMatrix* m) : CAgg(*m) {}

CAgg::CAgg(LVIcon icon) : CAgg() {
  init(kLVIcon);
  fValue.icon = icon;
}

CAgg::CAgg(const CAgg& other) : CAgg() {
  *this = other;
}

// Moves the bits and voids the source, so ownership has one holder and nothing is acquired or
// copied. The conversion document does not travel along.
CAgg::CAgg(CAgg&& other) noexcept : fType(other.fType), fValue(other.fValue), fConvDoc(nullptr) {
  other.fType = kvoid;
  std::memset(&other.fValue, 0, sizeof other.fValue);
}

CAgg& CAgg::operator=(CAgg&& other) noexcept {
  if (this == &other) return *this;
  // Taken first: other may live inside this value.
  Value v = other.fValue;
  CAggType t = other.fType;
  // Emptying other before set runs matters when it is an element of this value: releasing the old
  // container destroys other, which by then owns nothing.
  other.fType = kvoid;
  std::memset(&other.fValue, 0, sizeof other.fValue);
  Impl::set(*this, t, v);
  return *this;
}

CAgg::~CAgg() {
  Impl::setVoid(*this);
}

// Changes the tag without releasing or clearing fValue, so call it only on a value that owns
// nothing, as the constructors do.
void CAgg::init(CAggType type) {
  fType = type;
  fConvDoc = nullptr;
}

bool isCollectionType(CAgg::CAggType type) {
  return type == CAgg::kmap || type == CAgg::kLSAtommap;
}

// Answers false for every other kind, an empty vector included.
bool CAgg::isCollectionTypeEmpty() const {
  if (fType == kmap) return fValue.map->empty();
  if (fType == kLSAtommap) return fValue.atomMap->empty();
  return false;
}

// Assignment copies other first and only then lets the old value go, so other may live inside
// this value (a = a["key"]).
CAgg& CAgg::operator=(const CAgg& other) {
  if (this == &other) return *this;
  // Built in a local first, so if a copy throws this aggregate keeps its old value.
  Value v{};
  const Value& o = other.fValue;
  switch (other.fType) {
  case kKelObj:
    v.kel.obj = o.kel.obj;
    if (o.kel.keep) {
      CKelObjShadow* k = o.kel.keep;
      // Each copy gets its own keeping shadow, because releaseValue deletes it along with the
      // value.
      v.kel.keep = aggHost([&] { return new CKelObjShadow(*k); });
    }
    break;
  case kPDPage:
    v.page = o.page;
    if (v.page) aggHost([&] { PDModel_PageAcquire(v.page); });
    break;
  case kCLSText: {
    CLSText* t = o.text;
    v.text = aggHost([&] { return new CLSText(*t); });
    break;
  }
  case kMVStr:
    v.str = aggHost([&] { return MVStrCopyImpl(o.str); });
    break;
  case kCKelObjShadow: {
    CKelObjShadow* s = o.shadow;
    v.shadow = aggHost([&] { return new CKelObjShadow(*s); });
    break;
  }
  case kmap:
    // Copying the container copies each element through this same operator, so nested maps and
    // vectors are duplicated too.
    v.map = new CAggMap(*o.map);
    break;
  case kLSAtommap:
    v.atomMap = new CAggAtomMap(*o.atomMap);
    break;
  case kvector:
    v.vec = new CAggVector(*o.vec);
    break;
  case kLSStm:
    v.stm = o.stm;
    // The holder is shared rather than duplicated, so the stream is not closed while another copy
    // still counts on it.
    ++v.stm->count;
    break;
  case kPDActionClipboardData:
    v.clip = o.clip;
    ++v.clip->count;
    break;
  default:
    // These kinds own nothing, so their bits are enough.
    v = o;
    break;
  }
  Impl::set(*this, other.fType, v);
  return *this;
}

// Aggregates compare colours as the colour utilities do.
LSBool MyLFPDColorValueEqual(const PDColorValue* a, const PDColorValue* b) {
  return LFPDColorValueEqual(a, b);
}

// Nothing is converted for the comparison: the integer 1 and the double 1.0 are unequal because
// their kinds differ.
bool Impl::equal(const CAgg& a, const CAgg& b) {
  if (a.fType != b.fType) return false;
  const Value& x = a.fValue;
  const Value& y = b.fValue;
  switch (a.fType) {
  case kvoid:
    return true;
  case kKelObj:
    return aggHost([&] { return Kel_Equal(x.kel.obj, y.kel.obj); }) != 0;
  case kKelDoc:
    return x.kelDoc == y.kelDoc;
  case kPDDoc:
    return x.pdDoc == y.pdDoc;
  case kLSInt32:
    return x.i == y.i;
  case kPDActionClipboardData:
    // Compares holders, not data: copies of one aggregate are equal, while two aggregates built
    // separately from the same data are not.
    return x.clip == y.clip;
  case kLVIcon:
    return x.icon == y.icon;
  case kPDAnnot:
    return aggHost([&] { return PDModel_AnnotEqual(x.annot, y.annot); }) != 0;
  case kPDPage:
    // Null is settled before the host is asked. Otherwise pages are equal by document and page
    // number, even when the handles differ.
    if (!x.page || !y.page) return x.page == y.page;
    return aggHost([&] {
      return PDModel_PageGetDoc(x.page) == PDModel_PageGetDoc(y.page) &&
             PDModel_PageGetNumber(x.page) == PDModel_PageGetNumber(y.page);
    });
  case kCLSText:
    return aggHost([&] { return x.text->compare(y.text->get()); }) == 0;
  case kMVStr:
    return aggHost([&] { return MVStrCmp(x.str, y.str); }) == 0;
  case kLSAtom:
    return x.atom == y.atom;
  case kLSBool:
    return x.b == y.b;
  case kdouble:
    // A NaN is unequal even to itself, and so is a container holding one.
    return x.d == y.d;
  case kPDColorValueRec:
    return MyLFPDColorValueEqual(&x.color, &y.color) != 0;
  case kLSTimeRec:
    return std::memcmp(&x.time, &y.time, sizeof x.time) == 0;
  case kFixedRect:
    return std::memcmp(&x.rect, &y.rect, sizeof x.rect) == 0;
  case kFixedPoint:
    return std::memcmp(&x.point, &y.point, sizeof x.point) == 0;
  case kFixedQuad:
    return std::memcmp(&x.quad, &y.quad, sizeof x.quad) == 0;
  case kFixedMatrix:
    return std::memcmp(&x.matrix, &y.matrix, sizeof x.matrix) == 0;
  case kCKelObjShadow: {
    CKelObjShadow* s = x.shadow;
    CKelObjShadow* t = y.shadow;
    return aggHost([&] { return Kel_Equal(s->getKelObj(), t->getKelObj()); }) != 0;
  }
  case kmap: {
    // Walks both maps side by side, relying on their common key order. Keys must match by
    // MVStrCmp, not just by number, and a null key matches only another null.
    auto i = x.map->begin(), j = y.map->begin();
    for (; i != x.map->end() && j != y.map->end(); ++i, ++j) {
      MVStr ki = i->first.get(), kj = j->first.get();
      if (!ki || !kj) {
        if (ki != kj) return false;
      } else if (aggHost([&] { return MVStrCmp(ki, kj); }) != 0) {
        return false;
      }
      if (!equal(i->second, j->second)) return false;
    }
    // Stands in for a size check: if one map ends early, the other is not at its end.
    return i == x.map->end() && j == y.map->end();
  }
  case kLSAtommap: {
    // Needed before the loop, which tests only the first map's end and would run past a shorter
    // second one.
    if (x.atomMap->size() != y.atomMap->size()) return false;
    for (auto i = x.atomMap->begin(), j = y.atomMap->begin(); i != x.atomMap->end(); ++i, ++j)
      if (i->first != j->first || !equal(i->second, j->second)) return false;
    return true;
  }
  case kvector: {
    if (x.vec->size() != y.vec->size()) return false;
    for (std::size_t i = 0; i < x.vec->size(); ++i)
      if (!equal((*x.vec)[i], (*y.vec)[i])) return false;
    return true;
  }
  case kLSStm:
    // Compares the streams themselves, so separate holders of one stream are equal whatever their
    // close flags.
    return x.stm->stm == y.stm->stm;
  default:
    return false;
  }
}

bool CAgg::operator==(const CAgg& other) const {
  return Impl::equal(*this, other);
}
