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

void put(KelObj* out, KelObj value) {
  if (out) *out = value;
}

LSAtom atomOfName(const std::string& name) {
  if (name.empty()) return LSAtomNull;
  return atom(name.c_str());
}

const char* kindAtomText(KidKind k) {
  switch (k) {
  case KidKind::StructElem:
    return PDSKindStructElem;
  case KidKind::MarkedContent:
    return PDSKindMarkedContent;
  case KidKind::ObjectRef:
    return PDSKindObjectRef;
  case KidKind::None:
    break;
  }
  return nullptr;
}

// Kid index of an element or the root, refusing an index outside its kids.
Kid kidOf(const kel::Resolved& r, int32_t index) {
  return guardQpdf(*r.doc, [&] {
    size_t count = kidCount(r.object);
    if (index < 0 || size_t(index) >= count)
      throw HostError(LSErrBadParameter, "kid " + std::to_string(index) + " of " +
                                             kel::describe(r) + ", which has " +
                                             std::to_string(count));
    return classify(r.object, kidAt(r.object, size_t(index)));
  });
}

int32_t numKids(const kel::Resolved& r) {
  return guardQpdf(*r.doc, [&] {
    return static_cast<int32_t>(std::min<size_t>(kidCount(r.object), INT32_MAX));
  });
}

LSAtom writeKid(const kel::Resolved& r, Kid kid, KelObj* outKid, int32_t* mcid, KelObj* page) {
  put(outKid, kid.object.isNull() ? kel::nullObj() : kel::wrap(*r.doc, kid.object));
  if (mcid) *mcid = kid.mcid;
  put(page, kid.page.isDictionary() ? kel::wrap(*r.doc, kid.page) : kel::nullObj());
  const char* kind = kindAtomText(kid.kind);
  return kind ? atom(kind) : LSAtomNull;
}

// The text of a string entry in UTF-8: its length, and at most size - 1 bytes of it copied.
int32_t textEntry(KelObj element, const char* key, char* buffer, int32_t size) {
  kel::Resolved r = kel::resolveDictionary(element, "a structure element");
  std::string text = guardQpdf(*r.doc, [&] {
    QPDFObjectHandle v = r.object.getKey(key);
    return v.isString() ? v.getUTF8Value() : std::string();
  });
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
  put(root, kel::wrap(d, treeRoot(d)));
  return 1;
}

int32_t pdsRootGetNumKids(KelObj root) {
  return numKids(kel::resolveDictionary(root, "a structure tree root"));
}

void pdsRootGetKid(KelObj root, int32_t index, KelObj* kid) {
  kel::Resolved r = kel::resolveDictionary(root, "a structure tree root");
  Kid k = kidOf(r, index);
  put(kid, k.object.isNull() ? kel::nullObj() : kel::wrap(*r.doc, k.object));
}

LSBool pdsRootGetRoleMap(KelObj root, KelObj* roleMap) {
  kel::Resolved r = kel::resolveDictionary(root, "a structure tree root");
  QPDFObjectHandle map = guardQpdf(*r.doc, [&] { return r.object.getKey("/RoleMap"); });
  bool has = guardQpdf(*r.doc, [&] { return map.isDictionary(); });
  put(roleMap, has ? kel::wrap(*r.doc, map) : kel::nullObj());
  return has ? 1 : 0;
}

LSAtom pdsElementGetType(KelObj element) {
  kel::Resolved r = kel::resolveDictionary(element, "a structure element");
  std::string s = guardQpdf(*r.doc, [&] {
    QPDFObjectHandle v = r.object.getKey("/S");
    return v.isName() ? v.getName().substr(1) : std::string();
  });
  return atomOfName(s);
}

LSBool pdsElementGetParent(KelObj element, KelObj* parent, LSBool* parentIsRoot) {
  kel::Resolved r = kel::resolveDictionary(element, "a structure element");
  Parent p = parentOf(*r.doc, r.object);
  put(parent, p.parent.isNull() ? kel::nullObj() : kel::wrap(*r.doc, p.parent));
  if (parentIsRoot) *parentIsRoot = p.isRoot ? 1 : 0;
  return p.parent.isNull() ? 0 : 1;
}

int32_t pdsElementGetAlt(KelObj element, char* buffer, int32_t size) {
  return textEntry(element, "/Alt", buffer, size);
}

int32_t pdsElementGetNumKids(KelObj element) {
  return numKids(kel::resolveDictionary(element, "a structure element"));
}

LSAtom pdsElementGetKidKind(KelObj element, int32_t index, KelObj* kid, int32_t* mcid,
                            KelObj* page) {
  kel::Resolved r = kel::resolveDictionary(element, "a structure element");
  return writeKid(r, kidOf(r, index), kid, mcid, page);
}

KelObj pdsElementGetRoot(KelObj element) {
  kel::Resolved r = kel::resolveDictionary(element, "a structure element");
  QPDFObjectHandle root = treeRoot(*r.doc);
  return root.isNull() ? kel::nullObj() : kel::wrap(*r.doc, root);
}

KelObj pdsAnnotGetStructElement(KelObj annot) {
  kel::Resolved r = kel::resolveDictionary(annot, "an annotation");
  QPDFObjectHandle e = ownerOfAnnotation(*r.doc, r.object);
  return e.isNull() ? kel::nullObj() : kel::wrap(*r.doc, e);
}

LSAtom pdsRoleMapGetMapping(KelObj roleMap, LSAtom type) {
  kel::Resolved r = kel::resolveDictionary(roleMap, "a role map");
  const char* t = atomText(type);
  if (!t) throw HostError(LSErrBadParameter, "an atom that was never made");
  std::string mapped = guardQpdf(*r.doc, [&] { return mapRole(r.object, t); });
  return atomOfName(mapped);
}

LSAtom pdsElementGetKid(KelObj element, int32_t index, KelObj* kid, int32_t* mcid,
                        PDEElement* container, KelObj* page) {
  kel::Resolved r = kel::resolveDictionary(element, "a structure element");
  Kid k = kidOf(r, index);
  if (container) {
    *container = nullptr;
    if (k.kind == KidKind::MarkedContent &&
        guardQpdf(*r.doc, [&] { return k.page.isDictionary(); }))
      *container = content::markedContentContainer(*r.doc, k.page, k.mcid);
  }
  return writeKid(r, k, kid, mcid, page);
}

int32_t pdsElementGetActualText(KelObj element, char* buffer, int32_t size) {
  return textEntry(element, "/ActualText", buffer, size);
}

LSBool pdsElementHasLang(KelObj element) {
  kel::Resolved r = kel::resolveDictionary(element, "a structure element");
  return guardQpdf(*r.doc,
                   [&] {
                     QPDFObjectHandle v = r.object.getKey("/Lang");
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
