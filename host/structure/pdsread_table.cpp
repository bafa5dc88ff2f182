// The "PDSRead" selectors over the structure tree of host/structure, with the lookups between
// the tree and the page content of host/content.
#include "structure.h"

#include "host/content/content.h"
#include "host/core/atoms.h"
#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/thunk.h"
#include "host/kel/objects.h"
#include "hostapi/pdsread.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace host {
namespace structure {
namespace {

using kel::Document;
using kel::guardQpdf;

// The keys read here, made once.
const std::string kKeyAlt = "/Alt";
const std::string kKeyActualText = "/ActualText";
const std::string kKeyRoleMap = "/RoleMap";
const std::string kKeyS = "/S";
const std::string kKeyLang = "/Lang";
const std::string kKeyPg = "/Pg";

void put(KelObj* out, KelObj value) {
  if (out) *out = value;
}

LSAtom atomOfName(const std::string& name) {
  if (name.empty()) return LSAtomNull;
  return atom(name.c_str());
}

// A fact of an indirect element, read once while its document does not change: `read` answers
// it (raising what the selector raises), and the answer is kept in the element's facts.
template <class T, class F>
T remembered(KelObj element, uint16_t bit, T ElementFacts::*field, F&& read) {
  if (ElementFacts* f = factsOf(element))
    if (f->known & bit) return f->*field;
  T value = read();
  if (ElementFacts* f = factsOf(element)) {
    f->*field = value;
    f->known |= bit;
  }
  return value;
}

// The document of a handle whose object its document keeps and which is a dictionary, asked in
// place (*object, when asked for, until the document meets another object); null for any other
// (which the caller resolves, raising what it raises).
Document* heldDictionary(KelObj handle, QPDFObjectHandle** object = nullptr) {
  Document* doc = nullptr;
  QPDFObjectHandle* held = kel::heldObject(handle, &doc);
  if (!held || !guardQpdf(*doc, [&] { return held->isDictionary(); })) return nullptr;
  if (object) *object = held;
  return doc;
}

// What read answers of an element's dictionary: asked in place when its document keeps it,
// else of the object resolved (raising what resolving raises). read makes no object handle.
template <class F> auto readElement(KelObj element, F&& read) -> decltype(read(nullptr)) {
  QPDFObjectHandle* held = nullptr;
  if (Document* d = heldDictionary(element, &held))
    return guardQpdf(*d, [&] { return read(held); });
  kel::Resolved r = kel::resolveDictionary(element, "a structure element");
  return guardQpdf(*r.doc, [&] { return read(&r.object); });
}

// A kid as the selectors write it.
struct KidOut {
  KidKind kind = KidKind::None;
  KelObj object{0, 0};
  int32_t mcid = -1;
  KelObj page{0, 0}; // a dictionary's handle, or the null object
  // The page object when it was read (not taken from the facts).
  QPDFObjectHandle pageObject;
};

// The handle of a kid's page object: the null object for anything but a dictionary.
KelObj pageHandle(Document& doc, QPDFObjectHandle& page) {
  return page.isDictionary() ? kel::wrap(doc, page) : kel::nullObj();
}

// Whether a page's handle can be kept: a direct object's handle may be taken back (it is
// wrapped again each time), and a dictionary whose handle is the null object is read again.
bool keepsPage(KelObj handle, QPDFObjectHandle& page) {
  return kel::tagOf(handle) == kel::Tag::Indirect || !page.isDictionary();
}

// The /Pg of dict, the dictionary whose handle is `handle` (an element, as its own page or
// its kids'), kept in its facts; *read is the object when it was read.
KelObj pageOf(Document& doc, KelObj handle, QPDFObjectHandle dict, QPDFObjectHandle* read) {
  if (ElementFacts* f = factsOf(handle))
    if (f->known & kKnowPage) return f->page;
  *read = valueOf(dict, kKeyPg);
  KelObj page = pageHandle(doc, *read);
  if (keepsPage(page, *read))
    if (ElementFacts* f = factsOf(handle)) {
      f->page = page;
      f->known |= kKnowPage;
    }
  return page;
}

// Kid index of an element or the root, refusing an index outside its kids. An element's kid
// that is an element itself is classified once, and keeps its kind and page in its facts. A
// caller that takes no page (`page` false) may get none.
KidOut kidOf(const kel::Resolved& r, int32_t index, bool page) {
  Document& doc = *r.doc;
  return guardQpdf(doc, [&] {
    KidOut out;
    // An element whose /K is one MCID, as the walk of the tree read it.
    if (index == 0)
      if (ElementFacts* f = factsOf(r.handle))
        if (f->known & kKidInteger) {
          out.kind = KidKind::MarkedContent;
          out.object = kel::integerObject(doc, f->onlyKid);
          out.mcid = f->onlyKid >= 0 ? f->onlyKid : -1;
          if (page) out.page = pageOf(doc, r.handle, r.object, &out.pageObject);
          return out;
        }
    QPDFObjectHandle element = r.object;
    size_t count = 0;
    QPDFObjectHandle kid;
    if (index < 0 || !kidEntryOf(doc, r.handle, element, size_t(index), &count, &kid))
      throw HostError(LSErrBadParameter, "kid " + std::to_string(index) + " of " +
                                             kel::describe(r) + ", which has " +
                                             std::to_string(count));
    if (kid.isInteger()) {
      out.kind = KidKind::MarkedContent;
      out.object = kel::wrap(doc, kid);
      long long v = kid.getIntValue();
      out.mcid = (v >= 0 && v <= INT32_MAX) ? int32_t(v) : -1;
      if (page) out.page = pageOf(doc, r.handle, r.object, &out.pageObject);
      return out;
    }
    KelObj handle = kid.isIndirect() ? kel::wrap(doc, kid) : kel::nullObj();
    if (ElementFacts* f = factsOf(handle))
      if (f->known & kStructElemKid) {
        out.kind = KidKind::StructElem;
        out.object = handle;
        // The kid was read as a dictionary: its handle is kept for the reads of it that follow.
        kel::keepIndirect(doc, kid);
        if (page) out.page = pageOf(doc, handle, kid, &out.pageObject);
        return out;
      }
    Kid k = classify(element, kid);
    out.kind = k.kind;
    out.object = k.object.isNull() ? kel::nullObj() : kel::wrap(doc, k.object);
    out.mcid = k.mcid;
    out.page = pageHandle(doc, k.page);
    out.pageObject = k.page;
    if (k.kind == KidKind::StructElem && keepsPage(out.page, k.page))
      if (ElementFacts* f = factsOf(handle)) {
        f->page = out.page;
        f->known |= kStructElemKid | kKnowPage;
      }
    return out;
  });
}

int32_t numKids(KelObj object, const char* what) {
  return remembered(object, kKnowKids, &ElementFacts::kids, [&] {
    kel::Resolved r = kel::resolveDictionary(object, what);
    return guardQpdf(*r.doc, [&] {
      return static_cast<int32_t>(std::min<size_t>(kidCount(r.object), INT32_MAX));
    });
  });
}

LSAtom kindAtom(KidKind k) {
  // Atoms are kept for the life of the host: made once.
  static const LSAtom element = atom(PDSKindStructElem);
  static const LSAtom content = atom(PDSKindMarkedContent);
  static const LSAtom reference = atom(PDSKindObjectRef);
  switch (k) {
  case KidKind::StructElem:
    return element;
  case KidKind::MarkedContent:
    return content;
  case KidKind::ObjectRef:
    return reference;
  case KidKind::None:
    break;
  }
  return LSAtomNull;
}

LSAtom writeKid(const KidOut& kid, KelObj* outKid, int32_t* mcid, KelObj* page) {
  put(outKid, kid.object);
  if (mcid) *mcid = kid.mcid;
  put(page, kid.page);
  return kindAtom(kid.kind);
}

// The text of a string entry in UTF-8: its length, and at most size - 1 bytes of it copied.
// That it is empty (or no string) is kept in the element's facts.
int32_t textEntry(KelObj element, const std::string& key, uint16_t none, char* buffer,
                  int32_t size) {
  if (ElementFacts* f = factsOf(element))
    if (f->known & none) {
      if (buffer && size > 0) buffer[0] = 0;
      return 0;
    }
  std::string text = readElement(element, [&](QPDFObjectHandle* dict) {
    QPDFObjectHandle v = valueOf(*dict, key);
    return v.isString() ? v.getUTF8Value() : std::string();
  });
  if (text.empty())
    if (ElementFacts* f = factsOf(element)) f->known |= none;
  if (buffer && size > 0) {
    size_t n = std::min(text.size(), size_t(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
  }
  return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
}

// ---- selectors ----

LSBool pdsGetStructTreeRoot(PDDoc pd, KelObj* root) {
  Document& d = kel::documentOf(pd);
  put(root, kel::nullObj());
  if (!validTree(d)) return 0;
  put(root, treeRootHandle(d));
  return 1;
}

int32_t pdsRootGetNumKids(KelObj root) {
  return numKids(root, "a structure tree root");
}

void pdsRootGetKid(KelObj root, int32_t index, KelObj* kid) {
  kel::Resolved r = kel::resolveDictionary(root, "a structure tree root");
  put(kid, kidOf(r, index, false).object);
}

LSBool pdsRootGetRoleMap(KelObj root, KelObj* roleMap) {
  if (Document* d = heldDictionary(root))
    if (const QPDFObjectHandle* map = rememberedRoleMap(*d, root)) {
      QPDFObjectHandle m = *map;
      const bool has = m.isInitialized();
      put(roleMap, has ? kel::wrap(*d, m) : kel::nullObj());
      return has ? 1 : 0;
    }
  kel::Resolved r = kel::resolveDictionary(root, "a structure tree root");
  QPDFObjectHandle map = guardQpdf(*r.doc, [&] { return valueOf(r.object, kKeyRoleMap); });
  bool has = guardQpdf(*r.doc, [&] { return map.isDictionary(); });
  put(roleMap, has ? kel::wrap(*r.doc, map) : kel::nullObj());
  rememberRoleMap(*r.doc, root, has ? map : QPDFObjectHandle());
  return has ? 1 : 0;
}

LSAtom pdsElementGetType(KelObj element) {
  return remembered(element, kKnowType, &ElementFacts::type, [&] {
    std::string s = readElement(element, [&](QPDFObjectHandle* dict) {
      QPDFObjectHandle v = dict->getKey(kKeyS);
      return v.isName() ? v.getName().substr(1) : std::string();
    });
    return atomOfName(s);
  });
}

LSBool pdsElementGetParent(KelObj element, KelObj* parent, LSBool* parentIsRoot) {
  if (ElementFacts* f = factsOf(element))
    if (f->known & kKnowParent) {
      put(parent, f->parent);
      if (parentIsRoot) *parentIsRoot = (f->known & kParentIsRoot) ? 1 : 0;
      return kel::tagOf(f->parent) != kel::Tag::Null ? 1 : 0;
    }
  kel::Resolved r = kel::resolveDictionary(element, "a structure element");
  Parent p = parentOf(*r.doc, r.object);
  KelObj handle = p.parent.isNull() ? kel::nullObj() : kel::wrap(*r.doc, p.parent);
  const LSBool answer = p.parent.isNull() ? 0 : 1;
  put(parent, handle);
  if (parentIsRoot) *parentIsRoot = p.isRoot ? 1 : 0;
  // A direct parent's handle may be taken back: it is wrapped again each time. The answer kept
  // is whether the handle kept is the null object, so a parent whose handle is the null object
  // is read again.
  if (kel::tagOf(handle) == kel::Tag::Indirect || !answer)
    if (ElementFacts* f = factsOf(element)) {
      f->parent = handle;
      f->known |= kKnowParent | (p.isRoot ? kParentIsRoot : 0);
    }
  return answer;
}

int32_t pdsElementGetAlt(KelObj element, char* buffer, int32_t size) {
  return textEntry(element, kKeyAlt, kNoAlt, buffer, size);
}

int32_t pdsElementGetNumKids(KelObj element) {
  return numKids(element, "a structure element");
}

LSAtom pdsElementGetKidKind(KelObj element, int32_t index, KelObj* kid, int32_t* mcid,
                            KelObj* page) {
  kel::Resolved r = kel::resolveDictionary(element, "a structure element");
  return writeKid(kidOf(r, index, page != nullptr), kid, mcid, page);
}

KelObj pdsElementGetRoot(KelObj element) {
  if (Document* d = heldDictionary(element)) return treeRootHandle(*d);
  kel::Resolved r = kel::resolveDictionary(element, "a structure element");
  return treeRootHandle(*r.doc);
}

KelObj pdsAnnotGetStructElement(KelObj annot) {
  kel::Resolved r = kel::resolveDictionary(annot, "an annotation");
  QPDFObjectHandle e = ownerOfAnnotation(*r.doc, r.object);
  return e.isNull() ? kel::nullObj() : kel::wrap(*r.doc, e);
}

LSAtom pdsRoleMapGetMapping(KelObj roleMap, LSAtom type) {
  if (Document* d = heldDictionary(roleMap))
    if (atomText(type))
      if (const LSAtom* mapped = rememberedMapping(*d, roleMap, type)) return *mapped;
  kel::Resolved r = kel::resolveDictionary(roleMap, "a role map");
  const char* t = atomText(type);
  if (!t) throw HostError(LSErrBadParameter, "an atom that was never made");
  std::string mapped = guardQpdf(*r.doc, [&] { return mapRole(r.object, t); });
  LSAtom a = atomOfName(mapped);
  rememberMapping(*r.doc, roleMap, type, a);
  return a;
}

LSAtom pdsElementGetKid(KelObj element, int32_t index, KelObj* kid, int32_t* mcid,
                        PDEElement* container, KelObj* page) {
  kel::Resolved r = kel::resolveDictionary(element, "a structure element");
  KidOut k = kidOf(r, index, page != nullptr || container != nullptr);
  if (container) {
    *container = nullptr;
    if (k.kind == KidKind::MarkedContent) {
      // A page from the facts is a dictionary exactly when its handle is not the null object.
      QPDFObjectHandle pg = k.pageObject.isInitialized()           ? k.pageObject
                            : kel::tagOf(k.page) == kel::Tag::Null ? QPDFObjectHandle()
                                                                   : kel::resolve(k.page).object;
      if (pg.isInitialized() && guardQpdf(*r.doc, [&] { return pg.isDictionary(); }))
        *container = content::markedContentContainer(*r.doc, pg, k.mcid);
    }
  }
  return writeKid(k, kid, mcid, page);
}

int32_t pdsElementGetActualText(KelObj element, char* buffer, int32_t size) {
  return textEntry(element, kKeyActualText, kNoActualText, buffer, size);
}

LSBool pdsElementHasLang(KelObj element) {
  kel::Resolved r = kel::resolveDictionary(element, "a structure element");
  return guardQpdf(*r.doc,
                   [&] {
                     QPDFObjectHandle v = valueOf(r.object, kKeyLang);
                     return v.isString() && !v.getUTF8Value().empty();
                   })
             ? 1
             : 0;
}

// The element owning a marked-content container of the page's content.
KelObj pdsMarkedContentOwner(KelObj page, PDEElement container) {
  content::Element& e = content::elementOf(container);
  if (e.type != content::kContainer)
    throw HostError(LSErrBadParameter, "an element that is not a container");
  kel::Resolved r = kel::resolve(page);
  if (!r.doc) throw HostError(LSErrBadParameter, "the null object for a page");
  QPDFObjectHandle owner = ownerOfMarkedContent(*r.doc, r.object, e.mcid);
  return owner.isNull() ? kel::nullObj() : kel::wrap(*r.doc, owner);
}

} // namespace
} // namespace structure

void fillStructureTables(HostTable& t) {
  using namespace structure;
  HOST_FILL(t, PDSRead, GetStructTreeRoot, pdsGetStructTreeRoot);
  HOST_FILL(t, PDSRead, StructTreeRootGetNumKids, pdsRootGetNumKids);
  HOST_FILL(t, PDSRead, StructTreeRootGetKid, pdsRootGetKid);
  HOST_FILL(t, PDSRead, StructTreeRootGetRoleMap, pdsRootGetRoleMap);
  HOST_FILL(t, PDSRead, StructElementGetType, pdsElementGetType);
  HOST_FILL(t, PDSRead, StructElementGetParent, pdsElementGetParent);
  HOST_FILL(t, PDSRead, StructElementGetAlt, pdsElementGetAlt);
  HOST_FILL(t, PDSRead, StructElementGetNumKids, pdsElementGetNumKids);
  HOST_FILL(t, PDSRead, StructElementGetKidKind, pdsElementGetKidKind);
  HOST_FILL(t, PDSRead, StructElementGetRoot, pdsElementGetRoot);
  HOST_FILL(t, PDSRead, AnnotGetStructElement, pdsAnnotGetStructElement);
  HOST_FILL(t, PDSRead, RoleMapGetMapping, pdsRoleMapGetMapping);
  HOST_FILL(t, PDSRead, StructElementGetKid, pdsElementGetKid);
  HOST_FILL(t, PDSRead, StructElementGetActualText, pdsElementGetActualText);
  HOST_FILL(t, PDSRead, StructElementHasLang, pdsElementHasLang);
  HOST_FILL(t, PDSRead, MarkedContentGetStructElement, pdsMarkedContentOwner);
}

} // namespace host
