// The structure tree of a document over qpdf objects: its root, kids by kind, parents, role
// maps and the parent tree that leads from marked content and annotations to their elements.
// Every walk is iterative and bounded by the file (each object is read once) or by the
// bounds below, so a hostile tree ends with a clear answer.
#ifndef HOST_STRUCTURE_STRUCTURE_H
#define HOST_STRUCTURE_STRUCTURE_H

#include "host/kel/document.h"
#include "host/kel/objects.h"
#include "hostapi/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {
namespace structure {

// How far the host follows a /P chain, and a chain of role-map entries.
constexpr int kMaxStructDepth = 1024;
constexpr int kMaxRoleMapChain = 32;

// The catalog's /StructTreeRoot when it is a dictionary, else null.
QPDFObjectHandle treeRoot(kel::Document& doc);

// What the reads of the tree learnt about an indirect element (a dictionary), kept while its
// document does not change: a check asks about each element several times. Any change of the
// document's objects drops every fact (in one step, whatever their number). A fact is filled
// by the read that first answers it; `known` says which are.
struct ElementFacts {
  uint32_t epoch = 0;       // of the facts it belongs to: older entries hold nothing
  uint16_t generation = 0;  // of the object the entry is about
  uint16_t known = 0;       // any fact: the object is a dictionary
  LSAtom type = LSAtomNull; // kKnowType: the atom of /S, or LSAtomNull
  uint16_t height = 0;      // kKnowHeight: see heightOf in structure.cpp
  int32_t kids = 0;         // kKnowKids: the entries of /K
  KelObj parent{0, 0};      // kKnowParent: /P (its handle), the null object for none
  KelObj page{0, 0};        // kKnowPage: /Pg (its handle) when it is a dictionary, else null
  int32_t onlyKid = 0;      // kKidInteger: /K is this integer (within 32 bits)
};
enum : uint16_t {
  kKnowType = 1u << 0,
  kKnowHeight = 1u << 1,
  kKnowKids = 1u << 2,
  kNoAlt = 1u << 3,        // /Alt is no string, or an empty one
  kNoActualText = 1u << 4, // the same for /ActualText
  kKnowParent = 1u << 5,
  kParentIsRoot = 1u << 6, // with kKnowParent
  kKnowPage = 1u << 7,
  kStructElemKid = 1u << 8, // as a kid, the element is of the kind StructElem
  kNotRootType = 1u << 9,   // its /Type is not /StructTreeRoot
  kKidInteger = 1u << 10,
};

namespace detail {
// The elements' part of a document's facts (kept in its `structureFacts`): valid while the
// document's count of changes is `touches`; an entry of another epoch holds nothing.
struct FactsTable {
  uint64_t touches = 0;
  uint32_t epoch = 1;
  std::vector<ElementFacts> elements; // by object number
};
ElementFacts* factsEntry(kel::Document& doc, uint32_t number, uint32_t generation);
} // namespace detail

// The facts entry of the object a handle names when it is an indirect object of an open
// document, else null (direct elements are read each time). The entry stays where it is until
// the next call. A caller fills an entry only with what it read from that object as a
// dictionary.
inline ElementFacts* factsOf(KelObj handle, kel::Document** doc = nullptr) {
  if (kel::tagOf(handle) != kel::Tag::Indirect) return nullptr;
  kel::Document* d = kel::findDocument(kel::serialOf(handle));
  if (!d) return nullptr;
  if (doc) *doc = d;
  const uint32_t number = handle.b, generation = handle.a & 0xFFFF;
  // An entry of this epoch is answered here; anything else (a first look, a change since, an
  // entry to make) there.
  auto* t = static_cast<detail::FactsTable*>(d->structureFacts.get());
  if (t && t->touches == d->touches && number < t->elements.size()) {
    ElementFacts& e = t->elements[number];
    if (e.epoch == t->epoch && e.generation == generation) return &e;
  }
  return detail::factsEntry(*d, number, generation);
}

// The handle of treeRoot's answer, kept with the facts.
KelObj treeRootHandle(kel::Document& doc);
// The role map read for the root whose handle is `root`, kept with the facts: null when none
// is kept; an uninitialised handle when the root has no role map.
const QPDFObjectHandle* rememberedRoleMap(kel::Document& doc, KelObj root);
void rememberRoleMap(kel::Document& doc, KelObj root, QPDFObjectHandle map);
// What a role map (its handle) maps type to, kept with the facts; null when not kept.
const LSAtom* rememberedMapping(kel::Document& doc, KelObj roleMap, LSAtom type);
void rememberMapping(kel::Document& doc, KelObj roleMap, LSAtom type, LSAtom mapped);

// A dictionary's value for key, or the null object: a key the dictionary lacks is answered
// without making an object for it.
QPDFObjectHandle valueOf(QPDFObjectHandle& dict, const std::string& key);

// A valid structure tree: the catalog's /StructTreeRoot is a dictionary and its /K graph has
// no cycle. Elements shared by two parents are allowed; neither the number of elements nor
// the depth makes a tree invalid.
bool validTree(kel::Document& doc);

enum class KidKind { None, StructElem, MarkedContent, ObjectRef };

struct Kid {
  KidKind kind = KidKind::None;
  QPDFObjectHandle object; // the element, the MCID or marked-content reference, the /Obj
  int mcid = -1;           // marked content only
  QPDFObjectHandle page;   // the kid's /Pg, else its element's; null when neither has one
};

// The entries of /K (an array's items, or the single value): how many, in constant time.
std::size_t kidCount(QPDFObjectHandle element);
Kid classify(QPDFObjectHandle element, QPDFObjectHandle kid);
// Entry i (in constant time) of the /K of the element whose handle is `handle` (`element` its
// object), reading /K once; false when i is not below the count of its kids, which is written in
// *count. A walk asks for the kids of an element one after another, with the kids' own kids in
// between: the /K of the last few indirect elements asked is kept while the document does not
// change.
bool kidEntryOf(kel::Document& doc, KelObj handle, QPDFObjectHandle& element, std::size_t i,
                std::size_t* count, QPDFObjectHandle* kid);

// The parent of an element and whether that parent is the tree root. Throws
// LSErrStructTreeShape when the chain from the element does not reach the root or an element
// without a parent within kMaxStructDepth steps without repeating.
struct Parent {
  QPDFObjectHandle parent; // null when the element has no /P
  bool isRoot = true;
};
Parent parentOf(kel::Document& doc, QPDFObjectHandle element);

// The type the role map gives type: followed while the result is no standard structure type,
// at most kMaxRoleMapChain steps, so a chain that loops ends. Empty when nothing is mapped.
std::string mapRole(QPDFObjectHandle roleMap, const std::string& type);
bool isStandardType(const std::string& type);

// The parent-tree entry for key (a page's /StructParents, an annotation's /StructParent).
// The number tree is read once into an index that the document keeps until one of the
// objects it was read from changes.
QPDFObjectHandle parentTreeEntry(kel::Document& doc, long long key);
// The element owning marked content mcid of page; null when none.
QPDFObjectHandle ownerOfMarkedContent(kel::Document& doc, QPDFObjectHandle page, int mcid);
// The element owning an annotation; null when none.
QPDFObjectHandle ownerOfAnnotation(kel::Document& doc, QPDFObjectHandle annot);

} // namespace structure
} // namespace host

#endif
