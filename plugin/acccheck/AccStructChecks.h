// The structure pass of a check (AccessibilityCheckValidStructure): alternate text and the
// nesting of tables and lists
// over the whole structure tree, then the elements whose alternate text hides comments or
// fields. Also the box and page of a structure element, which the page-range test, the report
// and the comments share.
//
// Walks are bounded: an element reached twice (shared by two parents, or inside a loop of /K)
// is checked and measured once, and nothing is followed deeper than kAccStructMaxDepth. A tree
// that loops, nests deeper or whose /P chains loop is checked as far as it can be reached, and
// the record says what is wrong with it.
#ifndef PLUGIN_ACCCHECK_ACCSTRUCTCHECKS_H
#define PLUGIN_ACCCHECK_ACCSTRUCTCHECKS_H

#include "AccCheckData.h"

// The structure pass over the whole tree into sdata's lists. Called inside the run's host
// exception frame, as the page checks are.
void AccessibilityCheckValidStructure(AccStructCheckData* sdata);
// How many structure passes ran since the library started (tests).
uint32_t AccCheckStructurePasses();
// The run's view of the document's structure tree: bHasValidStructure for any tree to check,
// bStructTreeLoops for one whose /K graph loops; a document without a tree, or with one that
// loops, has a problem.
void AccCheckStructTree(AccCheckResults* results, PDDoc doc);

// As deep as the host follows a /P chain.
constexpr int32_t kAccStructMaxDepth = 1024;

// The document's structure tree: kAccNoTree when it has none, kAccValidTree (the host's valid
// tree), or kAccLoopingTree for a root whose /K graph loops, which the host does not call
// valid but whose elements can still be checked. *root is the root, or the null object.
enum AccTreeState { kAccNoTree, kAccValidTree, kAccLoopingTree };
AccTreeState AccStructTreeRoot(PDDoc doc, KelObj* root);

// The cancel procedure the next passes ask (with client) every few hundred steps, as the host
// asks between pages; null for none. Once it answered yes, a pass goes no further and
// AccStructCancelled answers true until the next call here.
void AccStructSetCancel(LVCancelProc proc, void* client);
LSBool AccStructCancelled();

// Checks element and its structure-element descendants into data's lists; kidType is the kind
// of kid its parent reports (only StructElem kids are checked). Host errors are absorbed.
void CheckElement(KelObj element, LSAtom kidType, AccStructCheckData* data);
// Records in pAltHidesAnnots (when it exists) the elements whose alternate text encloses a
// comment or field of the pages in range. Host errors are absorbed.
void StructCheckAnnotations(AccStructCheckData* data);
// Whether the element lies on a page of fromPage..toPage (0-based, inclusive). The whole
// document answers true without looking; an element without a page is in no other range.
LSBool InPageRange(KelObj element, PDDoc doc, int32_t fromPage, int32_t toPage);
// The nearest of element and its ancestors that has alternate text, in *found.
LSBool AncestorHasAlt(KelObj element, KelObj* found);
// Appends object unless the set holds an object of the same number.
void AddToSet(DynamicArray<KelObj>* set, KelObj object);

// The element's box and its page (-1 when none): the page of the first kid that has one; the
// box the union of its kids on that page (or without a page).
LSFixedRect PDSElementGetBBox(KelObj element, int32_t* page);
// Adds element's kids to *box and *page as PDSElementGetBBox does; raises host errors.
void int_PDSElementGetBBox(KelObj element, LSFixedRect* box, int32_t* page);

// The box and page of an element for the report: never raises; an element without a box gets
// the all-zero rectangle, as the report writer's own default gives.
int32_t AccStructReportBBox(KelObj element, LSFixedRect* box);

// Rectangles are left, top, right, bottom; the empty one is {0x7FFFFFFF, 0x80000000,
// 0x80000000, 0x7FFFFFFF}.
LSBool FixedRectEmpty(const LSFixedRect* r);
void FixedRectSetEmpty(LSFixedRect* r);
void FixedRectUnion(LSFixedRect* out, const LSFixedRect* a, const LSFixedRect* b);

#endif
