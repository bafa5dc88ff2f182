// The structure tree of a document over qpdf objects: its root, kids by kind, parents, role
// maps and the parent tree that leads from marked content and annotations to their elements.
// Every walk is iterative and bounded, so a hostile tree ends with a clear answer.
#ifndef HOST_STRUCTURE_STRUCTURE_H
#define HOST_STRUCTURE_STRUCTURE_H

#include "host/kel/document.h"

#include <vector>

namespace host {
namespace structure {

// How far the host follows a /P chain, the /K graph from the root and a chain of role-map
// entries; how many nodes of a tree (structure or parent tree) it reads at most.
constexpr int kMaxStructDepth = 1024;
constexpr int kMaxRoleMapChain = 32;
constexpr int kMaxTreeNodes = 1 << 20;

// The catalog's /StructTreeRoot when it is a dictionary, else null.
QPDFObjectHandle treeRoot(kel::Document& doc);

// A valid structure tree: the catalog's /StructTreeRoot is a dictionary, and its /K graph
// has no cycle, at most kMaxTreeNodes elements and no path deeper than kMaxStructDepth.
// Elements shared by two parents are allowed.
bool validTree(kel::Document& doc);

enum class KidKind { None, StructElem, MarkedContent, ObjectRef };

struct Kid {
  KidKind kind = KidKind::None;
  QPDFObjectHandle object; // the element, the MCID or marked-content reference, the /Obj
  int mcid = -1;           // marked content only
  QPDFObjectHandle page;   // the kid's /Pg, else its element's; null when neither has one
};

// The entries of /K (an array's items, or the single value); empty when there is none.
std::vector<QPDFObjectHandle> kidsOf(QPDFObjectHandle element);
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
QPDFObjectHandle parentTreeEntry(kel::Document& doc, long long key);
// The element owning marked content mcid of page; null when none.
QPDFObjectHandle ownerOfMarkedContent(kel::Document& doc, QPDFObjectHandle page, int mcid);
// The element owning an annotation; null when none.
QPDFObjectHandle ownerOfAnnotation(kel::Document& doc, QPDFObjectHandle annot);

} // namespace structure
} // namespace host

#endif
