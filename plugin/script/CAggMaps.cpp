// Maps and vectors: their conversions, element access, membership, the flat key-value form,
// regrouping, typed containers, set operations; and the plain typed accessors.
#include "plugin/script/CAgg.h"

#include "plugin/script/CAggImpl.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miStrings.h"
#include "hostapi/fixed.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

using Impl = CAgg::Impl;
using Value = CAgg::Impl::Value;
using T = CAgg::CAggType;

namespace {

MVStr newStr(const char* bytes, MVEncoding e) {
  return aggHost([&] { return MVStrNewImpl(bytes, e); });
}

// A null atom and a null text from the host both come back as "", so callers can hand the result
// straight to string functions.
const char* atomText(LSAtom atom) {
  if (atom == LSAtomNull) return "";
  const char* t = aggHost([&] { return Core_AtomText(atom); });
  return t ? t : "";
}

// The atom of a string-map key: a UTF-16 key is read through an encoding-1 copy.
LSAtom atomOfKey(MVStr key) {
  // A null key shares the atom of the empty string, so in an atom map the two name the same entry.
  if (!key) return aggHost([] { return Core_Atom(""); });
  return aggHost([&] {
    if (MVStrGetEncoding(key) != 2) return Core_Atom(aggBytes(key));
    MVStr c = MVStrCopySetEncodingImpl(key, 1);
    // The atom must be made before the copy is deleted, because aggBytes reads from the copy.
    LSAtom a = Core_Atom(aggBytes(c));
    MVStrDelete(c);
    return a;
  });
}

// Plain decimal text without padding, so index 12 becomes "12"; position reads such keys back when
// a map is turned into a vector.
CMVStr keyOfIndex(std::size_t i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%zu", i);
  return CMVStr(newStr(buf, 1));
}

// A position read from a key; false for one the vector cannot hold (negative or past the
// bound), whose entry is then left out.
bool position(const char* text, std::size_t* out) {
  int32_t p = miAtoi(text);
  // The bound itself is refused, so the highest index accepted is kMaxVectorSize - 1. On refusal
  // *out keeps its old value.
  if (p < 0 || p >= CAgg::kMaxVectorSize) return false;
  *out = std::size_t(p);
  return true;
}

// Grows the vector as far as the index needs: writing index 5 into two elements gives six, with 2
// to 4 default-constructed. A second write to the same index replaces the first.
void putAt(CAggVector& v, std::size_t i, const CAgg& value) {
  if (i >= v.size()) v.resize(i + 1);
  v[i] = value;
}

LSFixed fixedOf(CAgg& e) {
  return aggDoubleToFixed(e.todouble());
}

} // namespace

// ---- container conversions ----

void Impl::convertmap(CAgg& a, Allowed& allowed) {
  // The order of the tests is the order of preference: with both kLSAtommap and kvector allowed,
  // the atom map wins. A low-level object target is handed over whole to toKelTarget, and kvoid
  // means that none of these was allowed.
  T t = kvoid;
  if (allowed[kLSAtommap])
    t = kLSAtommap;
  else if (allowed[kvector])
    t = kvector;
  else if (allowed[kKelObj] || allowed[kCKelObjShadow])
    return toKelTarget(a, allowed);
  if (t == kvoid) return convertvoid(a, allowed);
  CAggMap& m = *a.fValue.map;
  // The new container is built apart from a and goes to set only when it is complete. If an entry
  // throws, the partial container is deleted and a still holds its map.
  Value v{};
  if (t == kLSAtommap) {
    v.atomMap = new CAggAtomMap;
    try {
      // Keys that give the same atom fall together into one entry, and the one walked last
      // supplies its value.
      for (auto& e : m)
        (*v.atomMap)[atomOfKey(e.first.get())] = e.second;
    } catch (...) {
      delete v.atomMap;
      throw;
    }
  } else {
    v.vec = new CAggVector;
    try {
      // The map's order does not matter for placing, since the key gives the index. Keys "3" and
      // "0" give four elements, with 1 and 2 left as gaps.
      for (auto& e : m) {
        MVStr key = e.first.get();
        std::size_t i = 0;
        bool ok =
            position(key ? aggHost([&] { return aggBytes(MVStrSetEncoding(key, 0)); }) : "", &i);
        if (ok) putAt(*v.vec, i, e.second);
      }
    } catch (...) {
      delete v.vec;
      throw;
    }
  }
  set(a, t, v);
}

// Mirrors convertmap, with the string map as the preferred target. Here too the result is built
// aside and installed by set at the end.
void Impl::convertLSAtommap(CAgg& a, Allowed& allowed) {
  T t = kvoid;
  if (allowed[kmap])
    t = kmap;
  else if (allowed[kvector])
    t = kvector;
  else if (allowed[kKelObj] || allowed[kCKelObjShadow])
    return toKelTarget(a, allowed);
  if (t == kvoid) return convertvoid(a, allowed);
  CAggAtomMap& m = *a.fValue.atomMap;
  Value v{};
  if (t == kmap) {
    v.map = new CAggMap;
    try {
      for (auto& e : m)
        (*v.map)[CMVStr(newStr(atomText(e.first), 1))] = e.second;
    } catch (...) {
      delete v.map;
      throw;
    }
  } else {
    v.vec = new CAggVector;
    try {
      for (auto& e : m) {
        std::size_t i = 0;
        if (position(atomText(e.first), &i)) putAt(*v.vec, i, e.second);
      }
    } catch (...) {
      delete v.vec;
      throw;
    }
  }
  set(a, t, v);
}

void Impl::convertvector(CAgg& a, Allowed& allowed) {
  // T(100) is only a marker for the low-level object targets. It must be sent to toKelTarget
  // before the switch, which has no case for it, and the count given to first must match the
  // length of this row.
  static const T row[] = {kmap,        kLSAtommap, T(100),     kPDColorValueRec,
                          kFixedPoint, kFixedQuad, kFixedRect, kFixedMatrix};
  T t = first(row, 8, allowed);
  if (t == T(100)) return toKelTarget(a, allowed);
  if (t == kvoid) return convertvoid(a, allowed);
  CAggVector& vec = *a.fValue.vec;
  Value v{};
  switch (t) {
  case kmap:
    v.map = new CAggMap;
    try {
      for (std::size_t i = 0; i < vec.size(); ++i)
        (*v.map)[keyOfIndex(i)] = vec[i];
    } catch (...) {
      delete v.map;
      throw;
    }
    break;
  case kLSAtommap:
    v.atomMap = new CAggAtomMap;
    try {
      for (std::size_t i = 0; i < vec.size(); ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%zu", i);
        (*v.atomMap)[aggHost([&] { return Core_Atom(buf); })] = vec[i];
      }
    } catch (...) {
      delete v.atomMap;
      throw;
    }
    break;
  // The first element chooses the colour space and up to four more give the components: {"RGB", 1,
  // 0, 0} sets value[0] to 1 and value[1] and value[2] to 0.
  case kPDColorValueRec: {
    // Gray stands for an empty vector, for a head that becomes neither a number nor a string, and
    // for a name that matches none of those below.
    v.color.space = PDColorSpaceGray;
    if (vec.empty()) break;
    // The head is converted in a copy, so vec[0] keeps its own type.
    CAgg head(vec[0]);
    head.convert(kLSInt32, kMVStr, kvoid);
    if (head.getType() == kLSInt32) {
      // Only the low byte counts: 257 is read as 1 and accepted, while 7 gives PDColorSpaceNone.
      // An unknown number thus ends differently from an unknown name, which stays gray.
      int8_t code = int8_t(uint8_t(head.fValue.i & 0xFF));
      v.color.space = (code == 0 || code == 1 || code == 2) ? code : PDColorSpaceNone;
    } else if (head.getType() == kMVStr) {
      MVStr s = head.fValue.str;
      const char* name = aggHost([&] { return aggBytes(MVStrSetEncoding(s, 0)); });
      if (miStricmp(name, "RGB") == 0)
        v.color.space = PDColorSpaceRGB;
      else if (miStricmp(name, "CMYK") == 0)
        v.color.space = PDColorSpaceCMYK;
      else if (miStricmp(name, "T") == 0)
        v.color.space = PDColorSpaceNone;
    }
    // Component i lands in value[i - 1]; elements after the fifth are ignored.
    for (std::size_t i = 1; i < vec.size() && i <= 4; ++i)
      v.color.value[i - 1] = fixedOf(vec[i]);
    break;
  }
  case kFixedPoint:
    // Each coordinate is checked for on its own, so a one-element vector sets h and leaves v as
    // the initialisation of Value made it.
    if (vec.size() > 0) v.point.h = fixedOf(vec[0]);
    if (vec.size() > 1) v.point.v = fixedOf(vec[1]);
    break;
  case kFixedQuad: {
    // The corners are filled row by row, top left, top right, bottom left, bottom right, each h
    // before v. This is not a walk around the outline.
    LSFixed* xs[8] = {&v.quad.tl.h, &v.quad.tl.v, &v.quad.tr.h, &v.quad.tr.v,
                      &v.quad.bl.h, &v.quad.bl.v, &v.quad.br.h, &v.quad.br.v};
    for (std::size_t i = 0; i < vec.size() && i < 8; ++i)
      *xs[i] = fixedOf(vec[i]);
    break;
  }
  case kFixedRect: {
    // The elements are read as left, bottom, right, top: {0, 0, 612, 792} gives right 612 and top
    // 792.
    LSFixed* xs[4] = {&v.rect.left, &v.rect.bottom, &v.rect.right, &v.rect.top};
    for (std::size_t i = 0; i < vec.size() && i < 4; ++i)
      *xs[i] = fixedOf(vec[i]);
    break;
  }
  case kFixedMatrix: {
    // Starting from the identity lets a short vector keep the identity's remaining entries: {2}
    // gives 2, 0, 0, 1, 0, 0.
    v.matrix = {LSFixedOne, 0, 0, LSFixedOne, 0, 0};
    LSFixed* xs[6] = {&v.matrix.a, &v.matrix.b, &v.matrix.c, &v.matrix.d, &v.matrix.h, &v.matrix.v};
    for (std::size_t i = 0; i < vec.size() && i < 6; ++i)
      *xs[i] = fixedOf(vec[i]);
    break;
  }
  default:
    break;
  }
  set(a, t, v);
}

// ---- plain accessors ----

#define CAGG_ACCESSOR(ret, name, kind, member)                                                     \
  ret& CAgg::name() {                                                                              \
    convert(kind);                                                                                 \
    return fValue.member;                                                                          \
  }
// Each accessor first converts the value in place, then returns a reference into fValue. Callers
// can therefore assign through it, as hasSameAtomValue does, but must not use the reference once
// the value has taken another type.
CAGG_ACCESSOR(KelDoc, toKelDoc, kKelDoc, kelDoc)
CAGG_ACCESSOR(PDAnnot, toPDAnnot, kPDAnnot, annot)
CAGG_ACCESSOR(PDPage, toPDPage, kPDPage, page)
CAGG_ACCESSOR(PDDoc, toPDDoc, kPDDoc, pdDoc)
CAGG_ACCESSOR(MVStr, toMVStr, kMVStr, str)
CAGG_ACCESSOR(LSAtom, toLSAtom, kLSAtom, atom)
CAGG_ACCESSOR(int32_t, toLSInt32, kLSInt32, i)
CAGG_ACCESSOR(LSBool, toLSBool, kLSBool, b)
CAGG_ACCESSOR(double, todouble, kdouble, d)
CAGG_ACCESSOR(PDColorValue, toPDColorValueRec, kPDColorValueRec, color)
CAGG_ACCESSOR(LSTimeRec, toLSTimeRec, kLSTimeRec, time)
CAGG_ACCESSOR(LSFixedPoint, toFixedPoint, kFixedPoint, point)
CAGG_ACCESSOR(LSFixedRect, toFixedRect, kFixedRect, rect)
CAGG_ACCESSOR(LSFixedQuad, toFixedQuad, kFixedQuad, quad)
CAGG_ACCESSOR(LSFixedMatrix, toFixedMatrix, kFixedMatrix, matrix)
CAGG_ACCESSOR(LVIcon, toLVIcon, kLVIcon, icon)
CAGG_ACCESSOR(CAggMap*, toMapPtr, kmap, map)
CAGG_ACCESSOR(CAggAtomMap*, toLSAtomMapPtr, kLSAtommap, atomMap)
CAGG_ACCESSOR(CAggVector*, toVectorPtr, kvector, vec)
#undef CAGG_ACCESSOR

CLSText& CAgg::toCLSText() {
  // The text is held by pointer, so this accessor returns the object pointed to and not the fValue
  // member as the macro does.
  convert(kCLSText);
  return *fValue.text;
}
CAggMap& CAgg::toMap() {
  return *toMapPtr();
}
CAggAtomMap& CAgg::toLSAtomMap() {
  return *toLSAtomMapPtr();
}
CAggVector& CAgg::toVector() {
  return *toVectorPtr();
}

LSStm& CAgg::toLSStm() {
  convert(kLSStm);
  return fValue.stm->stm;
}

// Also records the close flag beside the stream; the overload without an argument leaves the flag
// as it was.
LSStm& CAgg::toLSStm(LSBool close) {
  convert(kLSStm);
  fValue.stm->close = close;
  return fValue.stm->stm;
}

PDActionClipboardData& CAgg::toPDActionClipboardData(LSBool addRef) {
  convert(kPDActionClipboardData);
  // Counts per call: two calls with addRef true raise taken by two.
  if (addRef) ++fValue.clip->taken;
  return reinterpret_cast<PDActionClipboardData&>(fValue.clip->data);
}

// ---- element access ----

CAgg& CAgg::operator[](int32_t index) {
  // The index is checked before toVector, so a bad one is rejected while the value still has its
  // old type.
  if (index < 0 || index >= kMaxVectorSize) aggBadParameter();
  CAggVector& v = toVector();
  // Access past the end grows the vector: index 5 on two elements makes six. Growth may move the
  // elements, so a reference obtained earlier can dangle.
  if (std::size_t(index) >= v.size()) v.resize(std::size_t(index) + 1);
  return v[std::size_t(index)];
}

CAgg& CAgg::operator[](LSAtom atom) {
  // A string map stays a string map and is searched by the atom's text; a value of another type
  // becomes an atom map. In both cases a missing key is inserted.
  if (fType == kmap) return (*fValue.map)[CMVStr(newStr(atomText(atom), 1))];
  return toLSAtomMap()[atom];
}

CAgg& CAgg::operator[](const CMVStr& key) {
  // The reverse of the atom overload: an atom map is kept and searched by the key's atom, and a
  // value of another type becomes a string map.
  if (fType == kLSAtommap) return (*fValue.atomMap)[atomOfKey(key.get())];
  CAggMap& m = toMap();
  auto it = m.find(key);
  if (it != m.end()) return it->second;
  return m[key];
}

CAgg& CAgg::operator[](MVStr key) {
  if (fType == kLSAtommap) return (*fValue.atomMap)[atomOfKey(key)];
  CAggMap& m = toMap();
  // The caller's string is only borrowed for the look-up.
  auto it = m.find(key);
  if (it != m.end()) return it->second;
  // Only a new entry needs a string of its own, so the copy is made after the look-up has failed.
  // A null key stays null in a string map, but in an atom map it went to the empty string's atom
  // above.
  CMVStr copy(key ? aggHost([&] { return MVStrCopyImpl(key); }) : nullptr);
  return m[copy];
}

CAgg& CAgg::operator[](const char* key) {
  // A null pointer is treated as "", unlike a null MVStr, which stays a null key in a string map.
  CMVStr k(newStr(key ? key : "", 3));
  return (*this)[k];
}

// Unlike operator[], the has functions neither convert the value nor insert the key; a value that
// is not a map simply gives false.
bool CAgg::has(LSAtom atom) const {
  if (fType == kmap) {
    CMVStr k(newStr(atomText(atom), 3));
    return fValue.map->count(k) != 0;
  }
  if (fType == kLSAtommap) return fValue.atomMap->count(atom) != 0;
  return false;
}

bool CAgg::has(MVStr key) const {
  if (fType != kmap && fType != kLSAtommap) return false;
  // The look-up uses a re-encoded copy, which leaves the caller's string alone. A null key is
  // looked up as null in a string map and gives false for an atom map.
  CMVStr k(key ? aggHost([&] { return MVStrCopySetEncodingImpl(key, 3); }) : nullptr);
  if (fType == kmap) return fValue.map->count(k) != 0;
  if (!k.get()) return false;
  LSAtom atom = LSAtomNull;
  MVStr s = k.get();
  // The atom map is searched only if the host already has an atom for this text; without one the
  // text cannot be a key.
  bool exists = aggHost([&] { return Core_AtomExists(aggBytes(s), &atom); }) != 0;
  return exists && fValue.atomMap->count(atom) != 0;
}

bool CAgg::has(const char* key) const {
  if (fType != kmap && fType != kLSAtommap) return false;
  CMVStr k(newStr(key ? key : "", 3));
  return has(k.get());
}

bool CAgg::hasSameValue(LSAtom key, const CAgg& value) const {
  // This check guarantees that the value is one of the two map types and that the key is there, so
  // the find results below can be dereferenced without a test.
  if (!has(key)) return false;
  if (fType == kLSAtommap) return fValue.atomMap->find(key)->second == value;
  CMVStr k(newStr(atomText(key), 3));
  return fValue.map->find(k)->second == value;
}

bool CAgg::hasSameAtomValue(LSAtom key, LSAtom value) const {
  CAgg v;
  // Assigning through the accessor turns the fresh value into an atom, which lets hasSameValue do
  // the comparison.
  v.toLSAtom() = value;
  return hasSameValue(key, v);
}

CAggAtomMap& CAgg::remove(LSAtom atom) {
  // Removal by atom converts a string map to an atom map, where operator[] would have kept it. A
  // missing key changes nothing but the type.
  CAggAtomMap& m = toLSAtomMap();
  m.erase(atom);
  return m;
}

CAggMap& CAgg::remove(const CMVStr& key) {
  // Removal by string likewise leaves a string map behind, even if the value was an atom map
  // before.
  CAggMap& m = toMap();
  m.erase(key);
  return m;
}

// ---- the flat key-value form ----

CAggVector& CAgg::map2VectorPERLStyle() {
  // Keys and values alternate, so {a: 1, b: 2} becomes [a, 1, b, 2]. An atom map yields atoms as
  // keys; a value of another type is first made a string map and yields strings.
  Value v{};
  v.vec = new CAggVector;
  try {
    if (fType == kLSAtommap) {
      for (auto& e : *fValue.atomMap) {
        CAgg k;
        k.toLSAtom() = e.first;
        v.vec->push_back(k);
        v.vec->push_back(e.second);
      }
    } else {
      for (auto& e : toMap()) {
        CAgg k;
        MVStr key = e.first.get();
        // A null key still takes its slot, as a fresh value converted to a string; leaving it out
        // would shift the pairs after it.
        if (key)
          k = CAgg(key);
        else
          k.toMVStr();
        v.vec->push_back(k);
        v.vec->push_back(e.second);
      }
    }
  } catch (...) {
    delete v.vec;
    throw;
  }
  Impl::set(*this, kvector, v);
  return *fValue.vec;
}

CAggMap& CAgg::vector2MapPERLStyle() {
  CAggVector& vec = toVector();
  Value v{};
  v.map = new CAggMap;
  try {
    // Only whole pairs are taken: five elements give two entries and the fifth is dropped. If a
    // key occurs twice, the later value wins.
    for (std::size_t i = 0; i + 1 < vec.size(); i += 2) {
      MVStr key = vec[i].toMVStr();
      // The key is copied because the string belongs to an element of the vector that set is about
      // to replace.
      CMVStr k(aggHost([&] { return MVStrCopyImpl(key); }));
      (*v.map)[k] = vec[i + 1];
    }
  } catch (...) {
    delete v.map;
    throw;
  }
  Impl::set(*this, kmap, v);
  return *fValue.map;
}

CAggAtomMap& CAgg::vector2LSAtomMapPERLStyle() {
  CAggVector& vec = toVector();
  Value v{};
  v.atomMap = new CAggAtomMap;
  try {
    // Pairs are read as in vector2MapPERLStyle, with each key element converted to an atom in
    // place.
    for (std::size_t i = 0; i + 1 < vec.size(); i += 2)
      (*v.atomMap)[vec[i].toLSAtom()] = vec[i + 1];
  } catch (...) {
    delete v.atomMap;
    throw;
  }
  Impl::set(*this, kLSAtommap, v);
  return *fValue.atomMap;
}

// ---- regrouping and flattening ----

CAggVector* CAgg::splitVector(int32_t n) {
  // n is the size of a group, not the number of groups: seven elements with n = 3 give (7 + 2) / 3
  // = 3 groups of 3, 3 and 1. An empty vector gives no groups.
  if (n < 1) aggBadParameter();
  if (fType == kKelObj) {
    KelObj obj = fValue.kel.obj;
    if (aggHost([&] { return Kel_GetType(obj); }) == KelArray) return splitVectorKelArray(n);
  }
  CAggVector& old = toVector();
  std::size_t m = old.size(), groups = (m + std::size_t(n) - 1) / std::size_t(n);
  Value v{};
  v.vec = new CAggVector(groups);
  try {
    for (std::size_t i = 0; i < m; ++i) {
      CAgg& g = (*v.vec)[i / std::size_t(n)];
      // A group becomes a vector when its first element arrives and reserves its room once; after
      // that fValue.vec can be used directly.
      if (g.getType() != kvector) g.toVector().reserve(std::size_t(n));
      g.fValue.vec->push_back(old[i]);
    }
  } catch (...) {
    delete v.vec;
    throw;
  }
  Impl::set(*this, kvector, v);
  return fValue.vec;
}

CAggVector* CAgg::splitVectorKelArray(int32_t n) {
  if (n < 1) aggBadParameter();
  // splitVector comes back here only for a kKelObj value, so the two cannot call each other
  // endlessly.
  if (fType != kKelObj) return splitVector(n);
  KelObj arr = fValue.kel.obj;
  CKelObjShadow* keep = fValue.kel.keep;
  int32_t m = aggHost([&] { return Kel_ArrayLength(arr); });
  if (m < 0) m = 0;
  // The sum is made in 64 bits because m + n - 1 can exceed the int32_t range when n is large.
  int32_t groups = int32_t((int64_t(m) + n - 1) / n);
  Value v{};
  v.vec = new CAggVector(std::size_t(groups));
  try {
    for (int32_t i = 0; i < m; ++i) {
      KelObj e = aggHost([&] { return Kel_ArrayGet(arr, i); });
      CAgg& g = (*v.vec)[std::size_t(i / n)];
      if (g.getType() != kvector) g.toVector().reserve(std::size_t(n));
      CAgg item(e);
      // If the array has a shadow, each element is given its own copy of it, so no element depends
      // on the shadow of the array value that set replaces at the end.
      if (keep) Impl::setKel(item, e, aggHost([&] { return new CKelObjShadow(*keep); }));
      g.fValue.vec->push_back(item);
    }
  } catch (...) {
    delete v.vec;
    throw;
  }
  Impl::set(*this, kvector, v);
  return fValue.vec;
}

CAggVector* CAgg::joinVector() {
  // Removes one level of nesting: [[1, 2], [3]] becomes [1, 2, 3], and vectors deeper inside stay
  // whole. Low-level arrays are read directly from the host; other elements are converted to
  // vectors in place.
  CAggVector& old = toVector();
  const std::size_t total = old.size();
  Value v{};
  v.vec = new CAggVector;
  try {
    std::size_t k = 0;
    for (CAgg& e : old) {
      bool kelArray = false;
      if (e.getType() == kKelObj) {
        KelObj obj = e.fValue.kel.obj;
        kelArray = aggHost([&] { return Kel_GetType(obj); }) == KelArray;
      }
      if (kelArray) {
        KelObj arr = e.fValue.kel.obj;
        CKelObjShadow* keep = e.fValue.kel.keep;
        int32_t m = aggHost([&] { return Kel_ArrayLength(arr); });
        for (int32_t i = 0; i < m; ++i) {
          KelObj x = aggHost([&] { return Kel_ArrayGet(arr, i); });
          CAgg item(x);
          if (keep) Impl::setKel(item, x, aggHost([&] { return new CKelObjShadow(*keep); }));
          v.vec->push_back(item);
        }
      } else {
        for (const CAgg& x : e.toVector())
          v.vec->push_back(x);
      }
      // Counted before the projection, so the divisions by k never meet zero.
      ++k;
      // Sized by projection from what the elements so far gave.
      const uint64_t g = v.vec->size();
      // total * g / k is the expected final length. With 100 elements of which 10 gave 50 values,
      // 500 are expected: below a capacity of 375 the vector reserves 666, so small errors in the
      // estimate cause no new reservation.
      if (g && v.vec->capacity() < (3 * total * g / k) / 4) {
        uint64_t want = (4 * total * g / k) / 3;
        // The cap limits only the room reserved in advance; push_back can still go beyond it.
        if (want > uint64_t(kMaxVectorSize)) want = kMaxVectorSize;
        if (want > v.vec->capacity()) v.vec->reserve(std::size_t(want));
      }
    }
  } catch (...) {
    delete v.vec;
    throw;
  }
  Impl::set(*this, kvector, v);
  return fValue.vec;
}

// ---- typed containers ----

CAggVector& CAgg::toVectorOf(const std::vector<CAggType>& types) {
  // The elements are converted in place, so if one throws, those before it already have their new
  // type.
  CAggVector& v = toVector();
  for (CAgg& e : v)
    e.convert(types);
  return v;
}
CAggVector& CAgg::toVectorOf(CAggType first, CAggType second, ...) {
  va_list ap;
  // va_start has to name the last fixed parameter, second. A call with a single type goes to the
  // overload without an ellipsis.
  va_start(ap, second);
  std::vector<T> types = aggKindList(first, second, ap);
  va_end(ap);
  return toVectorOf(types);
}
CAggVector& CAgg::toVectorOf(CAggType type) {
  return toVectorOf(std::vector<CAggType>{type});
}

CAggMap& CAgg::toMapOf(const std::vector<CAggType>& types) {
  // Only the values are converted; the keys stay as toMap left them.
  CAggMap& m = toMap();
  for (auto& e : m)
    e.second.convert(types);
  return m;
}
CAggMap& CAgg::toMapOf(CAggType first, CAggType second, ...) {
  va_list ap;
  va_start(ap, second);
  std::vector<T> types = aggKindList(first, second, ap);
  va_end(ap);
  return toMapOf(types);
}
CAggMap& CAgg::toMapOf(CAggType type) {
  return toMapOf(std::vector<CAggType>{type});
}

CAggAtomMap& CAgg::toLSAtomMapOf(const std::vector<CAggType>& types) {
  // As in toMapOf, but the value itself becomes an atom map first.
  CAggAtomMap& m = toLSAtomMap();
  for (auto& e : m)
    e.second.convert(types);
  return m;
}
CAggAtomMap& CAgg::toLSAtomMapOf(CAggType first, CAggType second, ...) {
  va_list ap;
  va_start(ap, second);
  std::vector<T> types = aggKindList(first, second, ap);
  va_end(ap);
  return toLSAtomMapOf(types);
}
CAggAtomMap& CAgg::toLSAtomMapOf(CAggType type) {
  return toLSAtomMapOf(std::vector<CAggType>{type});
}

// ---- set operations ----
// The other map is read through a copy when it is this very map, so nothing is erased while
// it is walked.

namespace {

// Entries of other win over those of self. With deep set, two collections of the same type under
// one key are merged instead: {a: {x: 1}} with {a: {y: 2}} gives {a: {x: 1, y: 2}}, where a
// shallow combine leaves {a: {y: 2}}.
template <class M> void combineInto(M& self, const M& other, bool deep) {
  for (const auto& e : other) {
    auto it = self.find(e.first);
    if (deep && isCollectionType(e.second.getType()) && it != self.end() &&
        it->second.getType() == e.second.getType()) {
      // The CAgg overload of combine may convert its argument, so it gets a copy and other stays
      // unchanged.
      CAgg nested(e.second);
      it->second.combine(nested, true);
    } else {
      self[e.first] = e.second;
    }
  }
}

// An entry stays only if both key and value match: {a: 1, b: 2} with {a: 1, b: 3} leaves {a: 1}.
// erase returns the next position, so the iterator is advanced by hand only for entries that stay.
template <class M> void intersectWith(M& self, const M& other) {
  for (auto it = self.begin(); it != self.end();) {
    auto o = other.find(it->first);
    if (o != other.end() && o->second == it->second)
      ++it;
    else
      it = self.erase(it);
  }
}

// Removes an entry only when its value matches too: {a: 1, b: 2} less {a: 1, b: 3} leaves {b: 2}.
// With deep set, nested collections of the same type are reduced in turn: {a: {x: 1, y: 2}} less
// {a: {x: 1}} leaves {a: {y: 2}}.
template <class M> void differenceWith(M& self, const M& other, bool deep) {
  for (auto it = self.begin(); it != self.end();) {
    auto o = other.find(it->first);
    if (o == other.end()) {
      ++it;
      continue;
    }
    if (deep && o->second.getType() == it->second.getType() &&
        isCollectionType(it->second.getType())) {
      CAgg nested(o->second);
      it->second.difference(nested, true);
      // A nested collection with nothing left is removed along with its key.
      if (it->second.isCollectionTypeEmpty())
        it = self.erase(it);
      else
        ++it;
    } else if (o->second == it->second) {
      it = self.erase(it);
    } else {
      ++it;
    }
  }
}

} // namespace

CAggMap& CAgg::combine(const CAggMap& other, bool deep) {
  // Combining a map with itself would change nothing, so it returns before any conversion or walk.
  // The type is tested first because fValue.map is meaningful only for kmap.
  if (fType == kmap && fValue.map == &other) return *fValue.map;
  CAggMap& m = toMap();
  combineInto(m, other, deep);
  return m;
}

CAggAtomMap& CAgg::combine(const CAggAtomMap& other, bool deep) {
  if (fType == kLSAtommap && fValue.atomMap == &other) return *fValue.atomMap;
  CAggAtomMap& m = toLSAtomMap();
  combineInto(m, other, deep);
  return m;
}

void CAgg::combine(CAgg& other, bool deep) {
  // The other operand decides the result's type: an atom map makes this value an atom map too. An
  // operand of another type is itself turned into a string map, which the caller will see.
  if (other.getType() == kLSAtommap) {
    combine(*other.fValue.atomMap, deep);
  } else {
    other.toMap();
    combine(*other.fValue.map, deep);
  }
}

CAggMap& CAgg::intersect(const CAggMap& other) {
  // A map intersected with itself keeps its entries, so no walk is needed.
  if (fType == kmap && fValue.map == &other) return *fValue.map;
  CAggMap& m = toMap();
  intersectWith(m, other);
  return m;
}

CAggAtomMap& CAgg::intersect(const CAggAtomMap& other) {
  if (fType == kLSAtommap && fValue.atomMap == &other) return *fValue.atomMap;
  CAggAtomMap& m = toLSAtomMap();
  intersectWith(m, other);
  return m;
}

void CAgg::intersect(CAgg& other) {
  // The operand's type picks the overload just as in combine, including the conversion of the
  // caller's value.
  if (other.getType() == kLSAtommap) {
    intersect(*other.fValue.atomMap);
  } else {
    other.toMap();
    intersect(*other.fValue.map);
  }
}

CAggMap& CAgg::difference(const CAggMap& other, bool deep) {
  CAggMap& m = toMap();
  // Unlike combine and intersect, a difference with itself cannot return early, since matching
  // entries have to go. The copy keeps the comparison values in place while m shrinks.
  if (&m == &other) {
    CAggMap copy(other);
    differenceWith(m, copy, deep);
  } else {
    differenceWith(m, other, deep);
  }
  return m;
}

CAggAtomMap& CAgg::difference(const CAggAtomMap& other, bool deep) {
  CAggAtomMap& m = toLSAtomMap();
  if (&m == &other) {
    CAggAtomMap copy(other);
    differenceWith(m, copy, deep);
  } else {
    differenceWith(m, other, deep);
  }
  return m;
}

void CAgg::difference(CAgg& other, bool deep) {
  // Also reached from differenceWith for nested collections, which passes a copy because toMap
  // below may convert the operand.
  if (other.getType() == kLSAtommap) {
    difference(*other.fValue.atomMap, deep);
  } else {
    other.toMap();
    difference(*other.fValue.map, deep);
  }
}
