// The conversion engine: entry points, the void row with its defaults, and the rules between
// the plain kinds.
#include "plugin/script/CAgg.h"

#include "plugin/script/CAggImpl.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/CLSText.h"
#include "plugin/util/mdUtils.h"
#include "plugin/util/miFixedUtils.h"
#include "plugin/util/miTime.h"
#include "plugin/util/miStrings.h"
#include "hostapi/fixed.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

using Impl = CAgg::Impl;
using Value = CAgg::Impl::Value;
using T = CAgg::CAggType;

namespace {

// Defines a constant array and, beside it, its length under the same name with N appended, so a
// kind added to the row is counted without a second edit. ROW(kVoidRow, ...) gives kVoidRow and
// kVoidRowN.
#define ROW(name, ...)                                                                             \
  const T name[] = {__VA_ARGS__};                                                                  \
  const int name##N = sizeof name / sizeof name[0];

// Order is priority here: convertvoid takes the first of these kinds that the caller allows, so
// moving an entry changes which default a mixed request gets. With kLSBool and kMVStr both
// allowed, kMVStr stands earlier and the result is an empty string.
ROW(kVoidRow, CAgg::kKelObj, CAgg::kCKelObjShadow, CAgg::kKelDoc, CAgg::kPDAnnot, CAgg::kPDPage,
    CAgg::kPDDoc, CAgg::kLSStm, CAgg::kCLSText, CAgg::kMVStr, CAgg::kLSInt32, CAgg::kLSAtom,
    CAgg::kLSBool, CAgg::kdouble, CAgg::kPDColorValueRec, CAgg::kLSTimeRec, CAgg::kFixedPoint,
    CAgg::kFixedRect, CAgg::kFixedQuad, CAgg::kFixedMatrix, CAgg::kLSAtommap, CAgg::kmap,
    CAgg::kvector, CAgg::kPDActionClipboardData, CAgg::kLVIcon)

// "1 or 18" stands in a row as this mark.
const T kKel = T(100);

bool reachesKel(const CAgg::Allowed& allowed) {
  return allowed[CAgg::kKelObj] || allowed[CAgg::kCKelObjShadow];
}

// Walks the row in order and answers the first kind the caller allows, so each rule states its
// preferences by the order of its row. kvoid means that no entry matched, and the rules then fall
// back to convertvoid.
T pick(const T* row, int n, const CAgg::Allowed& allowed) {
  for (int i = 0; i < n; ++i) {
    // The mark is no index into allowed, so it has to be tested before row[i] is used as one. The
    // caller gets the mark back and leaves the choice between object and shadow to toKelTarget.
    if (row[i] == kKel) {
      if (reachesKel(allowed)) return kKel;
    } else if (allowed[row[i]]) {
      return row[i];
    }
  }
  return CAgg::kvoid;
}

// Turns a list of kinds into flags. Duplicates do no harm, and values outside the range of kinds
// are dropped so that they cannot write past the array.
void allowedFrom(CAgg::Allowed& out, const std::vector<T>& types) {
  std::memset(out, 0, sizeof out);
  for (T t : types)
    if (t >= 0 && t < CAgg::kKinds) out[t] = true;
}

// The caller owns the new string and normally hands it straight to setMVStr. A null bytes pointer
// is how the rules ask for an empty string.
MVStr newStr(const char* bytes, MVEncoding e) {
  return aggHost([&] { return MVStrNewImpl(bytes, e); });
}

// The text of an atom; the null atom has none.
const char* atomText(LSAtom atom) {
  if (atom == LSAtomNull) return "";
  const char* t = aggHost([&] { return Core_AtomText(atom); });
  return t ? t : "";
}

// Replaces the value by the time for a count of seconds. The record is filled before set releases
// the old value, so a raise in the host call leaves the aggregate as it was.
void setTime(CAgg& a, std::time_t seconds) {
  Value v{};
  aggHost([&] { miTimeGetTime(&v.time, seconds); });
  Impl::set(a, CAgg::kLSTimeRec, v);
}

// Builds a new vector of n doubles from 16.16 values, so 0x18000 becomes 1.5. The returned Value
// owns the vector until it is passed to set; n may be 0, which gives an empty vector.
Value geometryVector(const LSFixed* values, int n) {
  Value v{};
  v.vec = new CAggVector;
  v.vec->reserve(n);
  for (int i = 0; i < n; ++i)
    v.vec->push_back(CAgg(aggFixedToDouble(values[i])));
  return v;
}

// Computes the bounding box by comparing all four corners, so it also works for a turned quad
// whose named corners are not the extremes. Corners (0,5), (5,10), (5,0) and (10,5) give left 0,
// right 10, bottom 0 and top 10.
void rectOfQuad(const LSFixedQuad& q, LSFixedRect* r) {
  const LSFixedPoint p[4] = {q.tl, q.tr, q.bl, q.br};
  r->left = r->right = p[0].h;
  r->bottom = r->top = p[0].v;
  for (const LSFixedPoint& x : p) {
    if (x.h < r->left) r->left = x.h;
    if (x.h > r->right) r->right = x.h;
    if (x.v < r->bottom) r->bottom = x.v;
    if (x.v > r->top) r->top = x.v;
  }
}

// The centre, summed wide so that extreme coordinates do not overflow.
LSFixedPoint centreOf(const LSFixedRect& r) {
  LSFixedPoint p;
  // Half the sum of two coordinates lies between them, so the narrowing cast cannot lose anything.
  // The division drops an odd half unit towards zero: raw values -3 and 0 give -1.
  p.h = static_cast<LSFixed>((int64_t(r.left) + r.right) / 2);
  p.v = static_cast<LSFixed>((int64_t(r.top) + r.bottom) / 2);
  return p;
}

// For a rectangle with left <= right and bottom <= top, rectOfQuad turns this quad back into the
// same rectangle.
LSFixedQuad quadOfRect(const LSFixedRect& r) {
  LSFixedQuad q;
  q.tl = {r.left, r.top};
  q.tr = {r.right, r.top};
  q.bl = {r.left, r.bottom};
  q.br = {r.right, r.bottom};
  return q;
}

} // namespace

// The first kind always belongs to the list, void included: only the kinds after it can end it.
std::vector<CAgg::CAggType> aggKindList(CAgg::CAggType first, CAgg::CAggType second, va_list ap) {
  // The caller has done va_start on ap and must still do va_end. When second is already void, ap
  // is not read at all.
  std::vector<T> out{first};
  // Enum arguments passed through an ellipsis arrive as int, hence the read as int and the cast.
  // The list must end in kvoid, since nothing else stops this loop.
  for (T t = second; t != CAgg::kvoid; t = static_cast<T>(va_arg(ap, int)))
    out.push_back(t);
  return out;
}

// ---- entry points ----

void CAgg::convert(CAggType type) {
  // A value that already has the wanted kind is left alone, except for the two Kel kinds: those
  // must still run their rule, because the object may have to be copied into the conversion
  // document.
  if (type == fType && type != kKelObj && type != kCKelObjShadow) return;
  Allowed allowed = {};
  if (type >= 0 && type < kKinds) allowed[type] = true;
  convert(allowed);
}

// Converts to whichever of the listed kinds the rule for the current kind prefers; the order of
// the list does not matter. An empty list allows nothing but void.
void CAgg::convert(const std::vector<CAggType>& types) {
  for (T t : types)
    if (t == fType && t != kKelObj && t != kCKelObjShadow) return;
  Allowed allowed;
  allowedFrom(allowed, types);
  convert(allowed);
}

void CAgg::convert(CAggType first, CAggType second, ...) {
  va_list ap;
  va_start(ap, second);
  std::vector<T> types = aggKindList(first, second, ap);
  va_end(ap);
  convert(types);
}

// All other conversions end up here. The rule is chosen by the kind held now, and it may store an
// intermediate kind and call convert again. An atom asked for kCLSText passes this switch as an
// atom, as that atom again for kMVStr, and then as a string.
void CAgg::convert(Allowed& allowed) {
  // With void allowed, a rule that finds no target still has somewhere to end. The flag is written
  // into the caller's own array.
  allowed[kvoid] = true;
  switch (fType) {
  case kvoid:
    return Impl::convertvoid(*this, allowed);
  case kKelObj:
    return Impl::convertKelObj(*this, allowed);
  case kKelDoc:
    return Impl::convertKelDoc(*this, allowed);
  case kPDAnnot:
    return Impl::convertPDAnnot(*this, allowed);
  case kPDPage:
    return Impl::convertPDPage(*this, allowed);
  case kPDDoc:
    return Impl::convertPDDoc(*this, allowed);
  case kCLSText:
    return Impl::convertCLSText(*this, allowed);
  case kMVStr:
    return Impl::convertMVStr(*this, allowed);
  case kLSAtom:
    return Impl::convertLSAtom(*this, allowed);
  case kLSInt32:
    return Impl::convertLSInt32(*this, allowed);
  case kLSBool:
    return Impl::convertLSBool(*this, allowed);
  case kdouble:
    return Impl::convertdouble(*this, allowed);
  case kPDColorValueRec:
    return Impl::convertPDColorValueRec(*this, allowed);
  case kLSTimeRec:
    return Impl::convertLSTimeRec(*this, allowed);
  case kFixedRect:
    return Impl::convertFixedRect(*this, allowed);
  case kFixedPoint:
    return Impl::convertFixedPoint(*this, allowed);
  case kFixedQuad:
    return Impl::convertFixedQuad(*this, allowed);
  case kFixedMatrix:
    return Impl::convertFixedMatrix(*this, allowed);
  case kCKelObjShadow:
    return Impl::convertCKelObjShadow(*this, allowed);
  case kmap:
    return Impl::convertmap(*this, allowed);
  case kLSAtommap:
    return Impl::convertLSAtommap(*this, allowed);
  case kvector:
    return Impl::convertvector(*this, allowed);
  case kLSStm:
    return Impl::convertLSStm(*this, allowed);
  case kPDActionClipboardData:
    return Impl::convertPDActionClipboardData(*this, allowed);
  case kLVIcon:
    return Impl::convertLVIcon(*this, allowed);
  }
}

// The reverse of convert: every kind is acceptable except those listed, and a value of an
// acceptable kind stays untouched. The row of the current kind then decides what an unwanted value
// turns into.
void CAgg::convertAway(const std::vector<CAggType>& types) {
  Allowed allowed;
  for (bool& b : allowed)
    b = true;
  // Void cannot be excluded, so a void value passes through unchanged and there is always one
  // permitted result.
  for (T t : types)
    if (t > kvoid && t < kKinds) allowed[t] = false;
  if (allowed[fType]) return;
  convert(allowed);
}

void CAgg::convertAway(CAggType type) {
  convertAway(std::vector<CAggType>{type});
}

void CAgg::convertAway(CAggType first, CAggType second, ...) {
  va_list ap;
  va_start(ap, second);
  std::vector<T> types = aggKindList(first, second, ap);
  va_end(ap);
  convertAway(types);
}

// Containers keep their kind and are walked recursively, so nested values at any depth are
// handled; map keys are not touched.
void CAgg::makeIndependent() {
  switch (fType) {
  case kmap:
    for (auto& e : *fValue.map)
      e.second.makeIndependent();
    break;
  case kLSAtommap:
    for (auto& e : *fValue.atomMap)
      e.second.makeIndependent();
    break;
  case kvector:
    for (CAgg& e : *fValue.vec)
      e.makeIndependent();
    break;
  default:
    // A Kel object becomes a shadow, the next entry in its row once kKelObj is barred. A stream is
    // read out into a string. Values of other kinds return from convertAway unchanged.
    convertAway(kKelObj, kLSStm, kvoid);
    break;
  }
}

// ---- helpers of the rules ----

T Impl::first(const T* row, int n, const Allowed& allowed) {
  return pick(row, n, allowed);
}

// Leaves t and void as the whole choice. Rules use this for a second step, where the caller's
// wider set could let another kind win.
void Impl::only(Allowed& out, T t) {
  std::memset(out, 0, sizeof out);
  out[kvoid] = true;
  out[t] = true;
}

void Impl::only(Allowed& out, T t, T u) {
  only(out, t);
  out[u] = true;
}

// Makes a conversion in two steps where no direct rule exists. If the first step can only produce
// a default, the second step works from that default. The conversion document stays set on the
// value for both steps.
void Impl::through(CAgg& a, T t, T target) {
  a.convert(t);
  Allowed next;
  if (target == kKel)
    only(next, kKelObj, kCKelObjShadow);
  else
    only(next, target);
  a.convert(next);
}

// ---- void: the defaults ----

void Impl::convertvoid(CAgg& a, Allowed& allowed) {
  T t = pick(kVoidRow, kVoidRowN, allowed);
  Value v{};
  // The switch is on int because the rows can also hold kKel, which is made by a cast; the other
  // rules do the same.
  switch (int(t)) {
  case kKelObj:
    v.kel.obj = aggHost([] { return Kel_GetNull(); });
    break;
  case kCKelObjShadow:
    v.shadow = aggHost([] { return new CKelObjShadow(); });
    break;
  // The null annotation is built from the two words of the null Kel object.
  case kPDAnnot: {
    KelObj n = aggHost([] { return Kel_GetNull(); });
    v.annot = PDAnnot{n.a, n.b};
    break;
  }
  case kLSStm:
    v.stm = new CLSStmHolder;
    break;
  case kCLSText:
    v.text = aggHost([] { return new CLSText(); });
    break;
  case kMVStr:
    v.str = newStr(nullptr, 1);
    break;
  case kLSAtom:
    v.atom = LSAtomNull;
    break;
  case kPDColorValueRec:
    v.color.space = PDColorSpaceGray;
    break;
  case kLSTimeRec:
    return setTime(a, 0);
  case kFixedMatrix:
    // The default matrix is the identity, not all zeros.
    LFFixedMatrixSet(&v.matrix, LSFixedOne, 0, 0, LSFixedOne, 0, 0);
    break;
  case kLSAtommap:
    v.atomMap = new CAggAtomMap;
    break;
  case kmap:
    v.map = new CAggMap;
    break;
  case kvector:
    v.vec = new CAggVector;
    break;
  case kPDActionClipboardData:
    v.clip = new CPDActionClipboardData(nullptr);
    break;
  // The remaining kinds take the zeroed Value as it is: 0, false, null handles, and points,
  // rectangles or quads at the origin. Void ends here too.
  default:
    break;
  }
  set(a, t, v);
}

// ---- documents, annotations, pages, icons ----

void Impl::convertKelDoc(CAgg& a, Allowed& allowed) {
  static const T row[] = {kPDDoc, kLSBool};
  Value v{};
  switch (int(pick(row, 2, allowed))) {
  case kPDDoc:
    v.pdDoc = aggHost([&] { return PDModel_DocFromKelDoc(a.fValue.kelDoc); });
    return set(a, kPDDoc, v);
  case kLSBool:
    v.b = a.fValue.kelDoc != nullptr;
    return set(a, kLSBool, v);
  default:
    return convertvoid(a, allowed);
  }
}

void Impl::convertPDDoc(CAgg& a, Allowed& allowed) {
  static const T row[] = {kKelDoc, kLSBool};
  Value v{};
  switch (int(pick(row, 2, allowed))) {
  case kKelDoc:
    v.kelDoc = aggHost([&] { return PDModel_DocGetKelDoc(a.fValue.pdDoc); });
    return set(a, kKelDoc, v);
  case kLSBool:
    v.b = a.fValue.pdDoc != nullptr;
    return set(a, kLSBool, v);
  default:
    return convertvoid(a, allowed);
  }
}

void Impl::convertPDAnnot(CAgg& a, Allowed& allowed) {
  static const T row[] = {kKel, kPDPage, kKelDoc, kPDDoc, kLSBool};
  PDAnnot annot = a.fValue.annot;
  Value v{};
  switch (int(pick(row, 5, allowed))) {
  case kKel:
    return toKelTarget(a, allowed);
  case kPDPage:
    // Finds the page through the annotation's own dictionary: its P entry leads to a page number,
    // and that number to an acquired page. With no PDDoc, no P entry or a negative number the
    // result is a null page, still of kind kPDPage. The acquired reference then belongs to this
    // value.
    v.page = aggHost([&]() -> PDPage {
      KelObj obj = PDModel_AnnotGetKelObj(annot);
      PDDoc doc = PDModel_DocFromKelDoc(Kel_GetDoc(obj));
      if (!doc) return nullptr;
      LSAtom p = Core_Atom("P");
      if (!Kel_DictKnown(obj, p)) return nullptr;
      int32_t index = PDModel_PageNumberOfKelObj(Kel_DictGet(obj, p));
      return index < 0 ? nullptr : PDModel_DocAcquirePage(doc, index);
    });
    return set(a, kPDPage, v);
  case kKelDoc:
    v.kelDoc = aggHost([&] { return Kel_GetDoc(PDModel_AnnotGetKelObj(annot)); });
    return set(a, kKelDoc, v);
  case kPDDoc:
    v.pdDoc =
        aggHost([&] { return PDModel_DocFromKelDoc(Kel_GetDoc(PDModel_AnnotGetKelObj(annot))); });
    return set(a, kPDDoc, v);
  case kLSBool:
    // Validity is asked of the host, since an annotation is not a pointer that could be compared
    // with null.
    v.b = aggHost([&] { return PDModel_AnnotIsValid(annot); });
    return set(a, kLSBool, v);
  default:
    return convertvoid(a, allowed);
  }
}

// Every result is worked out before the final set, because set gives up the page that the calls
// still need. kLSInt32 stands before the documents, so a mixed request prefers the page number.
void Impl::convertPDPage(CAgg& a, Allowed& allowed) {
  static const T row[] = {kKel, kLSInt32, kPDDoc, kKelDoc, kLSBool};
  PDPage page = a.fValue.page;
  Value v{};
  T t = pick(row, 5, allowed);
  switch (int(t)) {
  case kKel:
    return toKelTarget(a, allowed);
  case kLSInt32:
    // A null page has the number -1, which keeps it apart from page 0.
    v.i = page ? aggHost([&] { return PDModel_PageGetNumber(page); }) : -1;
    break;
  case kPDDoc:
    // For a null page v.pdDoc stays null from the zeroed Value, and the host is not asked.
    if (page)
      v.pdDoc =
          aggHost([&] { return PDModel_DocFromKelDoc(Kel_GetDoc(PDModel_PageGetKelObj(page))); });
    break;
  case kKelDoc:
    if (page) v.kelDoc = aggHost([&] { return Kel_GetDoc(PDModel_PageGetKelObj(page)); });
    break;
  case kLSBool:
    v.b = page != nullptr;
    break;
  default:
    return convertvoid(a, allowed);
  }
  set(a, t, v); // releases the page reference
}

// The only fact an icon can pass on is whether there is one; other requests give defaults.
void Impl::convertLVIcon(CAgg& a, Allowed& allowed) {
  if (allowed[kLSBool]) {
    Value v{};
    v.b = a.fValue.icon != nullptr;
    return set(a, kLSBool, v);
  }
  convertvoid(a, allowed);
}

void Impl::convertPDActionClipboardData(CAgg& a, Allowed& allowed) {
  convertvoid(a, allowed); // the old holder's count drops with the old value
}

// ---- texts and strings ----

void Impl::convertCLSText(CAgg& a, Allowed& allowed) {
  // kCLSText is in its own row, so a set that permits it keeps the value as it is. All other
  // targets are reached through an MVStr, which saves a separate text rule for each.
  static const T row[] = {kCLSText, kMVStr, kKel, kLSInt32, kLSBool, kLSAtom, kdouble, kLSTimeRec};
  T t = pick(row, 8, allowed);
  if (t == kCLSText) return;
  if (t == kvoid) return convertvoid(a, allowed);
  CLSText* text = a.fValue.text;
  MVStr s = aggHost([&] {
    // A CLSText can hold no LSText at all; that counts as an empty string.
    LSText h = text->get();
    return h ? MVStrNewFromLSText(h) : MVStrNewImpl(nullptr, 1);
  });
  // This releases the CLSText, so text must not be used below this line.
  setMVStr(a, s);
  if (t == kMVStr) return;
  Allowed next;
  if (t == kKel)
    only(next, kKelObj, kCKelObjShadow);
  else
    only(next, t);
  a.convert(next);
}

void Impl::convertMVStr(CAgg& a, Allowed& allowed) {
  // With both kLSInt32 and kdouble allowed the integer wins, whatever digits the string holds.
  static const T row[] = {kCLSText, kKel, kLSInt32, kLSBool, kLSAtom, kdouble, kLSTimeRec};
  MVStr s = a.fValue.str;
  Value v{};
  T t = pick(row, 7, allowed);
  switch (int(t)) {
  case kCLSText:
    v.text = aggHost([&] {
      // The intermediate LSText belongs to this lambda and is destroyed once the CLSText has been
      // built from it.
      LSText h = LSTextFromMVStr(s);
      CLSText* out = new CLSText(h);
      LSExtra_TextDestroy(h);
      return out;
    });
    break;
  case kKel:
    return toKelTarget(a, allowed);
  case kLSInt32:
    // The string is brought to encoding 0 before the byte-wise parsers for numbers and booleans
    // see it; atoms and times are read in encoding 1.
    v.i = aggHost([&] { return miAtoi(aggBytes(MVStrSetEncoding(s, 0))); });
    break;
  case kLSBool:
    v.b = aggHost([&] {
      const char* b = aggBytes(MVStrSetEncoding(s, 0));
      // Just two spellings count as true: exactly 1, or the word true as miStricmp compares it.
      // Strings such as 2 or yes give false.
      return std::strcmp(b, "1") == 0 || miStricmp(b, "true") == 0;
    });
    break;
  case kLSAtom:
    v.atom = aggHost([&] { return Core_Atom(aggBytes(MVStrSetEncoding(s, 1))); });
    break;
  case kdouble:
    v.d = aggHost([&] { return mdAtof(aggBytes(MVStrSetEncoding(s, 0))); });
    break;
  case kLSTimeRec:
    aggHost([&] { miTimeStringToTimeRec(aggBytes(MVStrSetEncoding(s, 1)), &v.time); });
    break;
  default:
    return convertvoid(a, allowed);
  }
  set(a, t, v);
}

// ---- numbers ----

void Impl::convertLSAtom(CAgg& a, Allowed& allowed) {
  // kdouble is not in this row, so an atom with the text 12 asked only for kdouble gives the
  // default 0, while kLSInt32 gives 12.
  static const T row[] = {kCLSText, kMVStr, kKel, kLSInt32, kLSBool};
  LSAtom atom = a.fValue.atom;
  Value v{};
  T t = pick(row, 5, allowed);
  switch (int(t)) {
  case kCLSText:
    return through(a, kMVStr, kCLSText);
  case kMVStr:
    return setMVStr(a, newStr(atomText(atom), 1));
  case kKel:
    return toKelTarget(a, allowed);
  case kLSInt32:
    v.i = miAtoi(atomText(atom));
    break;
  case kLSBool:
    // The test is for the null atom, not for the text, so an atom spelled false still counts as
    // true.
    v.b = atom != LSAtomNull;
    break;
  default:
    return convertvoid(a, allowed);
  }
  set(a, t, v);
}

void Impl::convertLSInt32(CAgg& a, Allowed& allowed) {
  // kdouble comes first because a double holds every 32-bit integer exactly; a caller allowing
  // both double and string gets 5 as 5.0.
  static const T row[] = {kdouble, kCLSText, kMVStr, kKel, kLSBool, kLSTimeRec};
  int32_t i = a.fValue.i;
  Value v{};
  T t = pick(row, 6, allowed);
  switch (int(t)) {
  case kdouble:
    v.d = i;
    break;
  case kCLSText:
    return through(a, kMVStr, kCLSText);
  case kMVStr: {
    // The longest result, -2147483648, needs 11 characters and the final zero.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d", i);
    return setMVStr(a, newStr(buf, 0));
  }
  case kKel:
    return toKelTarget(a, allowed);
  case kLSBool:
    v.b = i != 0;
    break;
  case kLSTimeRec:
    // The integer is taken as a count of seconds.
    return setTime(a, i);
  default:
    return convertvoid(a, allowed);
  }
  set(a, t, v);
}

void Impl::convertLSBool(CAgg& a, Allowed& allowed) {
  static const T row[] = {kCLSText, kMVStr, kLSInt32, kdouble, kKel};
  // Reduces any nonzero host boolean to true, so the integer and double results are exactly 1 or
  // 0.
  bool b = a.fValue.b != 0;
  Value v{};
  T t = pick(row, 5, allowed);
  switch (int(t)) {
  case kCLSText:
    return through(a, kMVStr, kCLSText);
  case kMVStr:
    return setMVStr(a, newStr(b ? "true" : "false", 0));
  case kLSInt32:
    v.i = b ? 1 : 0;
    break;
  case kdouble:
    v.d = b ? 1.0 : 0.0;
    break;
  case kKel:
    return toKelTarget(a, allowed);
  default:
    return convertvoid(a, allowed);
  }
  set(a, t, v);
}

void Impl::convertdouble(CAgg& a, Allowed& allowed) {
  static const T row[] = {kCLSText, kMVStr, kLSInt32, kLSBool, kLSTimeRec, kKel};
  double d = a.fValue.d;
  Value v{};
  T t = pick(row, 6, allowed);
  switch (int(t)) {
  case kCLSText:
    return through(a, kMVStr, kCLSText);
  case kMVStr: {
    // %f writes all digits before the point: the largest double has 309 of them, and with sign,
    // point, six decimals and the final zero still fits. 2.5 becomes 2.500000.
    char buf[1024];
    std::snprintf(buf, sizeof buf, "%f", d);
    return setMVStr(a, newStr(buf, 0));
  }
  case kLSInt32:
    // Out-of-range values saturate: 3e9 gives 2147483647, and NaN gives 0. The conversion to
    // seconds below has the same limits.
    v.i = aggDoubleToInt32(d);
    break;
  case kLSBool:
    // NaN compares unequal to zero and so gives true; negative zero gives false.
    v.b = d != 0.0;
    break;
  case kLSTimeRec:
    return setTime(a, aggDoubleToInt32(d));
  case kKel:
    return toKelTarget(a, allowed);
  default:
    return convertvoid(a, allowed);
  }
  set(a, t, v);
}

// ---- records ----

void Impl::convertPDColorValueRec(CAgg& a, Allowed& allowed) {
  // A colour has a form only as a vector. Any other target, a Kel object included, gets its
  // default.
  if (!allowed[kvector]) return convertvoid(a, allowed);
  const PDColorValue c = a.fValue.color;
  // The vector starts with the name of the space and then holds as many components as that space
  // has: an RGB red gives RGB, 1, 0, 0.
  const char* name;
  int n;
  switch (c.space) {
  case PDColorSpaceGray:
    name = "G";
    n = 1;
    break;
  case PDColorSpaceRGB:
    name = "RGB";
    n = 3;
    break;
  case PDColorSpaceCMYK:
    name = "CMYK";
    n = 4;
    break;
  default: // no components: the space 127 and any code without a vector form of its own
    name = "T";
    n = 0;
    break;
  }
  Value v = geometryVector(c.value, n);
  CAgg nameAgg;
  setMVStr(nameAgg, newStr(name, 3));
  // The name goes in front after the components are in place, since geometryVector produces
  // numbers alone.
  v.vec->insert(v.vec->begin(), nameAgg);
  set(a, kvector, v);
}

void Impl::convertLSTimeRec(CAgg& a, Allowed& allowed) {
  static const T row[] = {kCLSText, kMVStr, kKel};
  // Everything a time can become starts from its string form, made by MVStrNewFromTimeRec, and the
  // string's own rule does the rest.
  T t = pick(row, 3, allowed);
  if (t == kvoid) return convertvoid(a, allowed);
  LSTimeRec rec = a.fValue.time;
  setMVStr(a, aggHost([&] { return MVStrNewFromTimeRec(&rec, 0); }));
  if (t == kMVStr) return;
  Allowed next;
  if (t == kKel)
    only(next, kKelObj, kCKelObjShadow);
  else
    only(next, t);
  a.convert(next);
}

void Impl::convertFixedPoint(CAgg& a, Allowed& allowed) {
  static const T row[] = {kvector, kKel, kFixedRect, kFixedQuad};
  LSFixedPoint p = a.fValue.point;
  Value v{};
  T t = pick(row, 4, allowed);
  switch (int(t)) {
  case kvector: {
    const LSFixed xs[2] = {p.h, p.v};
    v = geometryVector(xs, 2);
    break;
  }
  case kKel:
    return toKelTarget(a, allowed);
  case kFixedRect:
    // A point becomes a rectangle of zero size with both corners on it, so taking that rectangle's
    // centre gives the same point back.
    v.rect = {p.h, p.v, p.h, p.v};
    break;
  case kFixedQuad:
    v.quad = quadOfRect({p.h, p.v, p.h, p.v});
    break;
  default:
    return convertvoid(a, allowed);
  }
  set(a, t, v);
}

void Impl::convertFixedRect(CAgg& a, Allowed& allowed) {
  static const T row[] = {kvector, kKel, kFixedQuad, kFixedPoint};
  LSFixedRect r = a.fValue.rect;
  Value v{};
  T t = pick(row, 4, allowed);
  switch (int(t)) {
  case kvector: {
    // The order is left, bottom, right, top. makeKelObj writes its array in the same order, and
    // the two must stay alike.
    const LSFixed xs[4] = {r.left, r.bottom, r.right, r.top};
    v = geometryVector(xs, 4);
    break;
  }
  case kKel:
    return toKelTarget(a, allowed);
  case kFixedQuad:
    v.quad = quadOfRect(r);
    break;
  case kFixedPoint:
    v.point = centreOf(r);
    break;
  default:
    return convertvoid(a, allowed);
  }
  set(a, t, v);
}

void Impl::convertFixedQuad(CAgg& a, Allowed& allowed) {
  static const T row[] = {kvector, kKel, kFixedRect, kFixedPoint};
  LSFixedQuad q = a.fValue.quad;
  Value v{};
  T t = pick(row, 4, allowed);
  switch (int(t)) {
  case kvector: {
    // Corners go out as top left, top right, bottom left, bottom right, each with h before v,
    // again matching makeKelObj.
    const LSFixed xs[8] = {q.tl.h, q.tl.v, q.tr.h, q.tr.v, q.bl.h, q.bl.v, q.br.h, q.br.v};
    v = geometryVector(xs, 8);
    break;
  }
  case kKel:
    return toKelTarget(a, allowed);
  case kFixedRect:
    rectOfQuad(q, &v.rect);
    break;
  case kFixedPoint: {
    // The centre is that of the bounding box, not the mean of the four corners; for a lopsided
    // quad these differ.
    LSFixedRect r;
    rectOfQuad(q, &r);
    v.point = centreOf(r);
    break;
  }
  default:
    return convertvoid(a, allowed);
  }
  set(a, t, v);
}

void Impl::convertFixedMatrix(CAgg& a, Allowed& allowed) {
  static const T row[] = {kvector, kKel};
  LSFixedMatrix m = a.fValue.matrix;
  T t = pick(row, 2, allowed);
  if (t == kvector) {
    // Six numbers, with the translation h and v last, as in makeKelObj.
    const LSFixed xs[6] = {m.a, m.b, m.c, m.d, m.h, m.v};
    return set(a, kvector, geometryVector(xs, 6));
  }
  if (t == kKel) return toKelTarget(a, allowed);
  convertvoid(a, allowed);
}

// ---- streams ----

void Impl::convertLSStm(CAgg& a, Allowed& allowed) {
  CLSStmHolder* h = a.fValue.stm;
  // A holder whose stream was already taken does not stop here; it goes on as an empty string.
  if (allowed[kLSStm] && h->stm) return;
  // The check starts at 1 because convert has already set the flag for void. When nothing else is
  // allowed, there is no reason to read the stream.
  bool onlyVoid = true;
  for (int k = 1; k < kKinds; ++k)
    if (allowed[k]) onlyVoid = false;
  if (onlyVoid) return setVoid(a); // closes the stream with the last holder when asked
  // Take the stream out of the holder first: copies sharing it must not read it again.
  LSStm stm = h->stm;
  h->stm = nullptr;
  LSBool close = h->close;
  // Closes the stream on every way out, an exception while reading included, if the holder asked
  // for it. The non-throwing call matters because this destructor may run during unwinding.
  struct Closer {
    LSStm stm;
    LSBool close;
    ~Closer() {
      LSStm s = stm;
      if (close && s) aggHostNoThrow([&] { LudoSupport_StreamClose(s); });
    }
  } closer{stm, close};
  MVStr s = nullptr;
  if (stm) {
    // Blocks are appended by their explicit length, so zero bytes and odd UTF-16 counts are
    // kept; only the first block's FE FF decides the form.
    char buf[4096];
    bool utf16 = false;
    bool firstBlock = true;
    uint32_t pending = 0; // a UTF-16 byte waiting for its partner
    for (;;) {
      // New bytes go in behind the one possibly held over at buf[0], and the requested count
      // shrinks to match, so a block never exceeds 4094 bytes.
      int32_t got = aggHost(
          [&] { return LudoSupport_StreamRead(buf + pending, 1, int32_t(4094 - pending), stm); });
      if (got < 1) break;
      uint32_t have = pending + uint32_t(got);
      if (firstBlock) {
        firstBlock = false;
        utf16 = have >= 2 && uint8_t(buf[0]) == 0xFE && uint8_t(buf[1]) == 0xFF;
        // The string is created with the first block because its encoding depends on the mark: 2
        // for UTF-16, otherwise 1.
        s = newStr(nullptr, utf16 ? 2 : 1);
        if (utf16) {
          // Drops the two mark bytes. The ranges overlap, hence memmove.
          std::memmove(buf, buf + 2, have - 2);
          have -= 2;
        }
      }
      // UTF-16 is appended in whole units. A first block FE FF 00 41 00 42 00 leaves 5 bytes after
      // the mark; 4 are used and the last waits at buf[0] for the next block.
      uint32_t use = utf16 ? have & ~1u : have;
      if (use) {
        MVStr cur = s;
        aggHost([&] {
          uint32_t len = MVStrGetLen(cur);
          // Room is requested for the new bytes and two closing zeros, enough to end a UTF-16
          // string. cur->bytes is read again afterwards, since growing may move it.
          MVStrCheckImpl(cur, int32_t(len + use + 2));
          std::memcpy(cur->bytes + len, buf, use);
          cur->length = len + use;
          cur->bytes[cur->length] = 0;
          cur->bytes[cur->length + 1] = 0;
          // The bytes have changed, so a hash stored for the old contents must not remain.
          cur->hash = 0;
        });
      }
      pending = have - use;
      if (pending) buf[0] = buf[use];
    }
  }
  // No stream, or one without any bytes, gives an empty string.
  if (!s) s = newStr(nullptr, 1);
  // From here on the value is an ordinary string and its holder has been given up; further targets
  // follow the string rules.
  setMVStr(a, s);
  if (!allowed[kMVStr]) a.convert(allowed);
}
