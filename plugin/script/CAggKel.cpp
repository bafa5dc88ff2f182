// The conversions that read or make low-level objects, and those of shadows.
#include "plugin/script/CAgg.h"

#include "plugin/script/CAggImpl.h"
#include "plugin/shell/miHFT.h"

#include <cstring>
#include <exception>

using Impl = CAgg::Impl;
using Value = CAgg::Impl::Value;
using T = CAgg::CAggType;

namespace {

// The conversion document of an accessor, cleared on every way out.
struct ConvDocScope {
  CAgg& a;
  ConvDocScope(CAgg& agg, KelDoc doc) : a(agg) { Impl::setConvDoc(a, doc); }
  // Null is stored, not the document that was set before, so scopes on the same value must not be
  // nested.
  ~ConvDocScope() { Impl::setConvDoc(a, nullptr); }
};

KelObj nullObj() {
  return aggHost([] { return Kel_GetNull(); });
}

// Gives each new holder a shadow of its own, so that parent and children can be released in any
// order. No keeper gives null.
CKelObjShadow* copyKeep(CKelObjShadow* keep) {
  if (!keep) return nullptr;
  return aggHost([&] { return new CKelObjShadow(*keep); });
}

// What the enumeration callbacks fill; a failure inside stops the walk and is thrown again
// once the host call is over.
struct EnumCtx {
  // The value being filled. It must already hold the empty container that the callback expects,
  // since the callbacks do not check its kind.
  CAgg* target;
  // The keeper of the object being walked, or null. It is borrowed; children receive copies.
  CKelObjShadow* keep;
  std::exception_ptr error;
};

// Wraps a child object for storage in a container. If the parent was held by a shadow, the child
// gets its own copy of it, so the object remains held after the parent value is gone.
CAgg kelAgg(KelObj obj, CKelObjShadow* keep) {
  CAgg a(obj);
  if (keep) {
    // The copy may throw, so it is made before setKel, which cannot, takes it over.
    CKelObjShadow* k = copyKeep(keep);
    Impl::setKel(a, obj, k);
  }
  return a;
}

// Exceptions must not travel through the host's enumeration. The callback stores one in ctx and
// returns 0, and it is thrown on here after the host call has returned.
void enumerate(KelObj obj, KelEnumProc proc, EnumCtx& ctx) {
  aggHost([&] { Kel_Enum(obj, proc, &ctx); });
  if (ctx.error) std::rethrow_exception(ctx.error);
}

} // namespace

extern "C" LSBool KelObj2MapProc(KelObj key, KelObj value, void* client) {
  EnumCtx* ctx = static_cast<EnumCtx*>(client);
  try {
    CAgg k(key);
    // The string is moved out of k: owned takes the handle, and the null left in k keeps it from
    // being released a second time. A repeated key replaces the earlier entry.
    MVStr& text = k.toMVStr();
    CMVStr owned(text);
    text = nullptr;
    Impl::setVoid(k);
    (*Impl::value(*ctx->target).map)[owned] = kelAgg(value, ctx->keep);
    return 1;
  } catch (...) {
    ctx->error = std::current_exception();
    return 0;
  }
}

extern "C" LSBool KelObj2LSAtomMapProc(KelObj key, KelObj value, void* client) {
  EnumCtx* ctx = static_cast<EnumCtx*>(client);
  try {
    // Keys are taken as atoms directly, without the string conversion that KelObj2MapProc needs.
    LSAtom atom = aggHost([&] { return Kel_NameValue(key); });
    (*Impl::value(*ctx->target).atomMap)[atom] = kelAgg(value, ctx->keep);
    return 1;
  } catch (...) {
    ctx->error = std::current_exception();
    return 0;
  }
}

extern "C" LSBool KelObj2VectorProc(KelObj element, KelObj, void* client) {
  EnumCtx* ctx = static_cast<EnumCtx*>(client);
  try {
    // Elements are appended in the order in which the host visits them; the second object passed
    // by the host is not used.
    Impl::value(*ctx->target).vec->push_back(kelAgg(element, ctx->keep));
    return 1;
  } catch (...) {
    ctx->error = std::current_exception();
    return 0;
  }
}

// Tells whether obj must be copied before it can be used in doc. Without a target document nothing
// has to move.
bool Impl::needsCopy(KelObj obj, KelDoc doc) {
  if (!doc) return false;
  return aggHost([&] {
    KelType type = Kel_GetType(obj);
    if (type == KelNull) return false; // the null object belongs to every document
    // Direct objects of the simple types are copied without asking for their document. This relies
    // on KelName being the last simple type in the order of KelType.
    if (!Kel_IsIndirect(obj) && type <= KelName) return true;
    return Kel_GetDoc(obj) != doc;
  });
}

// ---- from a Kel object ----

void Impl::convertKelObj(CAgg& a, Allowed& allowed) {
  static const T row[] = {kKelObj,    kCKelObjShadow, kPDAnnot,   kPDPage,      kCLSText,
                          kMVStr,     kLSInt32,       kLSBool,    kdouble,      kPDColorValueRec,
                          kLSTimeRec, kFixedPoint,    kFixedRect, kFixedMatrix, kLSAtommap,
                          kmap,       kvector,        kPDDoc,     kKelDoc,      kLSAtom};
  // Object and keeper are read out first, but the keeper stays owned by a until set or setKel
  // replaces the value at the end.
  const KelObj obj = a.fValue.kel.obj;
  CKelObjShadow* keep = a.fValue.kel.keep;
  KelDoc doc = a.fConvDoc;
  Value v{};
  T t = first(row, int(sizeof row / sizeof row[0]), allowed);
  switch (t) {
  case kKelObj:
    if (needsCopy(obj, doc)) {
      KelObj copy = aggHost([&] { return Kel_CopyTo(obj, doc, 1); });
      // The copy lives in the target document, so the old keeper is no longer needed and is let
      // go.
      setKel(a, copy, nullptr);
    }
    return;
  case kCKelObjShadow: {
    // Made outside the frame: taking the object may raise, and the shadow must outlive it.
    CKelObjShadow* s = new CKelObjShadow();
    try {
      aggHost([&] { *s = obj; });
    } catch (...) {
      delete s;
      throw;
    }
    v.shadow = s;
    break;
  }
  case kPDAnnot:
    v.annot = aggHost([&] { return PDModel_AnnotFromKelObj(obj); });
    break;
  case kPDPage:
    v.page = aggHost([&]() -> PDPage {
      PDDoc pd = PDModel_DocFromKelDoc(Kel_GetDoc(obj));
      if (!pd) return nullptr;
      // An object that is not a page of its document has a negative number and gives a null page.
      int32_t index = PDModel_PageNumberOfKelObj(obj);
      return index < 0 ? nullptr : PDModel_DocAcquirePage(pd, index);
    });
    break;
  case kCLSText:
  case kLSTimeRec:
    // There is no direct rule for these two: the object becomes a string first, and the string is
    // then read as text or time.
    return through(a, kMVStr, t);
  case kMVStr:
    v.str = aggHost([&] { return MVStrNewFromKelObjImpl(obj); });
    break;
  case kLSInt32:
  case kdouble: {
    // Only integer and fixed objects count as numbers. Anything else, a string of digits included,
    // falls to the defaults.
    KelType type = aggHost([&] { return Kel_GetType(obj); });
    if (type == KelInteger) {
      int32_t i = aggHost([&] { return Kel_IntegerValue(obj); });
      if (t == kLSInt32)
        v.i = i;
      else
        v.d = i;
    } else if (type == KelFixed) {
      // Adding half a unit before the shift rounds to nearest with halves upwards: 1.5 is 0x18000,
      // plus 0x8000 is 0x20000, giving 2, while -1.5 gives -1. The 64-bit sum keeps the largest
      // values from overflowing.
      LSFixed f = aggHost([&] { return Kel_FixedValue(obj); });
      if (t == kLSInt32)
        v.i = int32_t((int64_t(f) + 0x8000) >> 16);
      else
        v.d = aggFixedToDouble(f);
    } else {
      return convertvoid(a, allowed);
    }
    break;
  }
  case kLSBool:
    // The type must match exactly: an integer object 1 does not count as true.
    if (aggHost([&] { return Kel_GetType(obj); }) != KelBoolean) return convertvoid(a, allowed);
    v.b = aggHost([&] { return Kel_BooleanValue(obj); });
    break;
  case kPDColorValueRec:
    if (aggHost([&] { return Kel_GetType(obj); }) != KelArray) return convertvoid(a, allowed);
    aggHost([&] { LFPDColorValueFromKelObj(obj, &v.color); });
    break;
  case kFixedPoint:
  case kFixedRect:
  case kFixedMatrix:
    // The array is first read into a vector, and the vector's rule then makes the geometry.
    return through(a, kvector, t);
  case kLSAtommap:
  case kmap:
  case kvector: {
    // The new container is filled while the old value (and its keeper) still stands.
    CAgg out;
    Allowed one;
    only(one, t);
    // Used here to make the empty container of kind t. If the walk fails later, out still owns it
    // and a is unchanged.
    convertvoid(out, one);
    KelType type = aggHost([&] { return Kel_GetType(obj); });
    EnumCtx ctx{&out, keep, nullptr};
    // An object of the wrong type is no error: the container simply stays empty.
    if (t == kvector && type == KelArray) {
      int32_t n = aggHost([&] { return Kel_ArrayLength(obj); });
      // The length only serves to reserve space, and an implausible one is ignored.
      if (n > 0 && n <= kMaxVectorSize) out.fValue.vec->reserve(std::size_t(n));
      enumerate(obj, KelObj2VectorProc, ctx);
    } else if (t != kvector && type == KelDict) {
      enumerate(obj, t == kmap ? KelObj2MapProc : KelObj2LSAtomMapProc, ctx);
    }
    // The container passes from out to v; marking out as void keeps its destructor from freeing
    // it.
    v = out.fValue;
    out.fType = kvoid;
    break;
  }
  case kPDDoc:
    v.pdDoc = aggHost([&] { return PDModel_DocFromKelDoc(Kel_GetDoc(obj)); });
    break;
  case kKelDoc:
    v.kelDoc = aggHost([&] { return Kel_GetDoc(obj); });
    break;
  case kLSAtom:
    if (aggHost([&] { return Kel_GetType(obj); }) != KelName) return convertvoid(a, allowed);
    v.atom = aggHost([&] { return Kel_NameValue(obj); });
    break;
  default:
    return convertvoid(a, allowed);
  }
  set(a, t, v);
}

// ---- from a shadow ----

void Impl::convertCKelObjShadow(CAgg& a, Allowed& allowed) {
  CKelObjShadow* shadow = a.fValue.shadow;
  KelDoc doc = a.fConvDoc;
  KelObj obj = aggHost([&] { return shadow->getKelObj(); });
  bool copy = needsCopy(obj, doc);
  // The shadow can stay if no document is asked for or its object already fits there. Otherwise
  // the value becomes a plain object first, and the last line makes a new shadow of it if one is
  // wanted.
  if (allowed[kCKelObjShadow] && (!doc || !copy)) return;
  if (copy) {
    // Copied before the value is touched, so a failure leaves the shadow in place.
    obj = aggHost([&] { return Kel_CopyTo(obj, doc, 1); });
    setKel(a, obj, nullptr);
  } else if (doc) {
    setKel(a, obj, nullptr);
  } else {
    // No document to move to: the shadow stays with the object as its keeper, so an object of
    // the shadows' private document lives as long as this value holds it.
    a.fValue.shadow = nullptr;
    // The value must be void before setKel releases it, or the shadow now serving as keeper would
    // be freed.
    a.fType = kvoid;
    setKel(a, obj, shadow);
  }
  if (!allowed[kKelObj]) a.convert(allowed);
}

// ---- making a Kel object ----

KelObj Impl::makeKelObj(CAgg& a, KelDoc doc) {
  Value& v = a.fValue;
  switch (a.fType) {
  case kMVStr: {
    MVStr s = v.str;
    return aggHost([&] {
      // The encoding is changed before the length is taken, since it can alter the byte count.
      // Passing the length keeps zero bytes inside the string.
      MVStrSetEncoding(s, 3);
      return Kel_NewString(doc, 0, aggBytes(s), int32_t(MVStrGetLen(s)));
    });
  }
  case kLSInt32:
    return aggHost([&] { return Kel_NewInteger(doc, 0, v.i); });
  case kLSBool:
    return aggHost([&] { return Kel_NewBoolean(doc, 0, v.b); });
  case kLSAtom:
    return aggHost([&] { return Kel_NewName(doc, 0, v.atom); });
  case kdouble: {
    // Rounded to the nearest 1/65536 and saturated: 0.1 becomes 6554/65536, and 40000 becomes the
    // largest 16.16 value, just under 32768.
    LSFixed f = aggDoubleToFixed(v.d);
    return aggHost([&] { return Kel_NewFixed(doc, 0, f); });
  }
  case kFixedPoint:
  case kFixedRect:
  case kFixedQuad:
  case kFixedMatrix: {
    // Eight entries are enough for the largest case, the quad. The branches only gather numbers,
    // so one loop can build the array for all four kinds.
    LSFixed xs[8];
    int n = 0;
    if (a.fType == kFixedPoint) {
      const LSFixed p[] = {v.point.h, v.point.v};
      n = 2;
      std::memcpy(xs, p, sizeof p);
    } else if (a.fType == kFixedRect) {
      const LSFixed r[] = {v.rect.left, v.rect.bottom, v.rect.right, v.rect.top};
      n = 4;
      std::memcpy(xs, r, sizeof r);
    } else if (a.fType == kFixedQuad) {
      const LSFixedQuad& q = v.quad;
      const LSFixed r[] = {q.tl.h, q.tl.v, q.tr.h, q.tr.v, q.bl.h, q.bl.v, q.br.h, q.br.v};
      n = 8;
      std::memcpy(xs, r, sizeof r);
    } else {
      const LSFixedMatrix& m = v.matrix;
      const LSFixed r[] = {m.a, m.b, m.c, m.d, m.h, m.v};
      n = 6;
      std::memcpy(xs, r, sizeof r);
    }
    return aggHost([&] {
      KelObj arr = Kel_NewArray(doc, 0, n);
      for (int i = 0; i < n; ++i)
        Kel_ArrayPut(arr, i, Kel_NewFixed(doc, 0, xs[i]));
      return arr;
    });
  }
  case kmap:
  case kLSAtommap:
  case kvector: {
    // The container is consumed: its values become objects on the way and it is freed. A
    // failure part way destroys what was made and is thrown on: a half-filled object is never
    // answered as done.
    bool isVector = a.fType == kvector;
    int32_t count =
        int32_t(isVector ? v.vec->size() : (a.fType == kmap ? v.map->size() : v.atomMap->size()));
    KelObj made{};
    // Records whether there is an object to destroy, which the value of made alone cannot tell.
    bool haveMade = false;
    try {
      made = aggHost(
          [&] { return isVector ? Kel_NewArray(doc, 0, count) : Kel_NewDict(doc, 1, count); });
      haveMade = true;
      if (a.fType == kmap) {
        for (auto& e : *v.map) {
          MVStr key = e.first.get();
          LSAtom atom = aggHost([&] {
            // A key without a string becomes the atom of the empty text.
            if (!key) return Core_Atom("");
            MVStrSetEncoding(key, 3);
            return Core_Atom(aggBytes(key));
          });
          // Converts the child in place, so nested containers recurse through toKelTarget and end
          // up in the same document.
          KelObj value = e.second.toKelObj(doc);
          aggHost([&] { Kel_DictPut(made, atom, value); });
        }
      } else if (a.fType == kLSAtommap) {
        for (auto& e : *v.atomMap) {
          LSAtom atom = e.first;
          KelObj value = e.second.toKelObj(doc);
          aggHost([&] { Kel_DictPut(made, atom, value); });
        }
      } else {
        int32_t i = 0;
        for (CAgg& e : *v.vec) {
          KelObj value = e.toKelObj(doc);
          aggHost([&] { Kel_ArrayPut(made, i, value); });
          ++i;
        }
      }
    } catch (...) {
      if (haveMade) aggHostNoThrow([&] { Kel_Destroy(made); });
      // Some children have already been turned into objects, so the container is no longer usable
      // as it was; after a failure the value is void.
      setVoid(a);
      throw;
    }
    return made;
  }
  default:
    // Kinds without an object form, such as colours, give the null object.
    return nullObj();
  }
}

void Impl::toKelTarget(CAgg& a, Allowed& allowed) {
  KelDoc doc = a.fConvDoc;
  KelObj obj;
  CAggType src = a.fType;
  // Annotations and pages already have an object in their own document, so they work without a
  // conversion document.
  if (src == kPDAnnot || src == kPDPage) {
    PDAnnot annot = a.fValue.annot;
    PDPage page = a.fValue.page;
    if (src == kPDPage && !page) {
      obj = nullObj();
    } else {
      obj = aggHost([&] {
        return src == kPDAnnot ? PDModel_AnnotGetKelObj(annot) : PDModel_PageGetKelObj(page);
      });
      // Copied only when it must move: into its own document it stays itself.
      if (needsCopy(obj, doc)) obj = aggHost([&] { return Kel_CopyTo(obj, doc, 1); });
    }
  } else if (src == kCLSText || src == kLSTimeRec) {
    through(a, kMVStr, T(allowed[kKelObj] ? kKelObj : kCKelObjShadow));
    return;
  } else if (!doc) {
    // A plain value cannot become an object without a document to make it in. It is dropped, and
    // the result is the null object, or an empty shadow when just that is allowed: the integer 5
    // converted to kKelObj this way gives null.
    Allowed kel;
    only(kel, kKelObj, kCKelObjShadow);
    kel[kKelObj] = allowed[kKelObj];
    kel[kCKelObjShadow] = allowed[kCKelObjShadow];
    setVoid(a);
    return convertvoid(a, kel);
  } else {
    obj = makeKelObj(a, doc);
  }
  // Releases the source value, such as a page reference or the container that makeKelObj has
  // emptied.
  setKel(a, obj, nullptr);
  if (!allowed[kKelObj]) a.convert(allowed);
}

// ---- accessors with a document ----

KelObj& CAgg::toKelObj(KelDoc doc) {
  {
    // The inner block ends the scope before the return, so the document does not stay behind to
    // influence later conversions.
    ConvDocScope scope(*this, doc);
    // This runs even if the value is a Kel object already, which is how one from another document
    // gets copied into doc.
    convert(kKelObj);
  }
  // The reference points into this value and holds good only until the value is changed or
  // destroyed.
  return fValue.kel.obj;
}

CKelObjShadow& CAgg::toCKelObjShadow(KelDoc doc) {
  return *toCKelObjShadowPtr(doc);
}

// Returns the pointer by reference, so a caller can replace it within the value itself.
CKelObjShadow*& CAgg::toCKelObjShadowPtr(KelDoc doc) {
  {
    ConvDocScope scope(*this, doc);
    convert(kCKelObjShadow);
  }
  return fValue.shadow;
}
