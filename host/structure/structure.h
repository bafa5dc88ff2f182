// The structure tree of a document over qpdf objects: its root, kids by kind, parents, role
// maps and the parent tree that leads from marked content and annotations to their elements.
// Every walk is iterative and bounded by the file (each object is read once) or by the
// bounds below, so a hostile tree ends with a clear answer.
#ifndef HOST_STRUCTURE_STRUCTURE_H
#define HOST_STRUCTURE_STRUCTURE_H

#include "host/kel/document.h"

#include <cstddef>
#include <string>

namespace host {
namespace structure {

// How far the host follows a /P chain, and a chain of role-map entries.
constexpr int kMaxStructDepth = 1024;
constexpr int kMaxRoleMapChain = 32;

// The catalog's /StructTreeRoot when it is a dictionary, else null.
QPDFObjectHandle treeRoot(kel::Document& doc);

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

// The entries of /K (an array's items, or the single value): how many, and entry i (i below
// the count), each in constant time.
std::size_t kidCount(QPDFObjectHandle element);
QPDFObjectHandle kidAt(QPDFObjectHandle element, std::size_t i);
Kid classify(QPDFObjectHandle element, QPDFObjectHandle kid);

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
