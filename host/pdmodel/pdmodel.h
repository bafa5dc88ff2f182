// The document model's own work over qpdf objects: what qpdf's helpers do not do, or do with
// recursion a hostile file could exhaust.
#ifndef HOST_PDMODEL_PDMODEL_H
#define HOST_PDMODEL_PDMODEL_H

#include "host/kel/document.h"

#include <string>

namespace host {
namespace pdmodel {

// Takes a childless outline item out of its outline: its neighbours are linked to each other,
// its parent's /First and /Last follow, and the /Count of each ancestor that showed it goes
// down by one (up by one for a closed ancestor, whose count is negative). A parent left
// without children loses /First, /Last and /Count. Throws LSErrBadParameter for an item with
// children. Walks upward at most kMaxOutlineDepth levels, refusing a cycle.
void removeOutlineItem(kel::Document& doc, QPDFObjectHandle item);
constexpr int kMaxOutlineDepth = 10000;

// The value under a byte-string key in the name tree at root, or null. Keys compare as raw
// bytes; /Limits prune kids; the walk is iterative, visits each node once and stops after
// kMaxNameTreeNodes nodes.
QPDFObjectHandle lookupNameTree(QPDFObjectHandle root, const std::string& key);
constexpr int kMaxNameTreeNodes = 1 << 20;
// The same answer from an index of the tree, kept with the document and made again when the
// host changes one of the tree's nodes or arrays (or makes a change it cannot place).
QPDFObjectHandle lookupNameTree(kel::Document& doc, QPDFObjectHandle root, const std::string& key);

// PDModel 361's answer for the request (a, b, c): true when granted.
bool permitted(QPDF& q, int32_t a, int32_t b, int32_t c);
// The label of the page at index, as UTF-8 (the page's number from 1 without labels).
std::string pageLabel(PDDoc doc, int32_t index);
// Tests: the next acquire of the page at index (PDModel 84) raises code instead (once).
void failAcquireOfPage(int32_t index, LSErrorCode code);
// Tests: while on, every document refuses accessibility access (the request (1, 6, 0)).
void refuseAccessibility(bool on);

} // namespace pdmodel
} // namespace host

#endif
