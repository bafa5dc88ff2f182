// The two tables the library publishes through the host for any plug-in: "PDFVantorin", the
// object-inspection framework (traversals over a document's objects, agents, the traversal
// stack), and "VantorinUI", which has one selector that does nothing. A client imports them
// with Core 10 by name and version; the library serves them (LudoSupport 6, 8 and 81).
//
// Both sides build from the lists below: a client calls Vantorin_VantorinCreate(...) through
// the table it holds in gVantorinHFT, and the library fills each slot with imp_<Name>, whose
// signature is checked against the list at compile time.
#ifndef HOSTAPI_VANTORIN_H
#define HOSTAPI_VANTORIN_H

#include "types.h"

#include <stddef.h>

#define HFT_Vantorin_NAME "PDFVantorin"
#define HFT_Vantorin_VERSION 0x20000u
#define HFT_Vantorin_SELECTORS 21u
#define HFT_VantorinUI_NAME "VantorinUI"
#define HFT_VantorinUI_VERSION 0x10000u
#define HFT_VantorinUI_SELECTORS 1u

#ifdef __cplusplus
extern "C" {
#endif

/* An object type id: the role an object plays in its document, 0..514. */
typedef uint32_t tagPDFObjType;

/* A traversal (opaque). */
typedef struct _t_Vantorin tagVantorin;
/* The traversal stack an agent's callbacks receive (opaque); selectors 12-19 read it. */
typedef struct _t_VtrnStack tagVtrnStack;

/* An indirect object by number: two ids match when number and generation are equal. */
typedef struct _t_PDFObjID {
  uint32_t number;
  uint16_t generation;
  uint16_t reserved;
} tagPDFObjID;

typedef struct tagVantorinAgent tagVantorinAgent;

/* Called once when the walk ends. */
typedef void (*VantorinPostProcessProc)(const tagVantorinAgent* agent);
/* Called for each visited object the agent wants. types holds the object's type hierarchy
   (entry 0 its own type, then its superclasses); stack is the traversal stack; an agent that
   answers VantorinReplace writes the replacement. Answers VantorinAnswer bits. */
typedef uint32_t (*VantorinObjFoundProc)(const tagVantorinAgent* agent, KelObj object,
                                         const tagPDFObjType* types, uint32_t typeCount,
                                         tagVtrnStack* stack, KelObj* replacement);
/* Progress of a traversal after each step, in percent. */
typedef void (*VantorinProgressProc)(float percent);

/* The agent record. size must be sizeof(tagVantorinAgent); a shorter record is read only as
   far as it reaches: one that ends before objIDs registers by type only (it must reach at
   least that far), one that ends before ObjIDFound has no ObjIDFound. The record and the
   arrays it points to belong to the agent and must outlive the traversal. */
struct tagVantorinAgent {
  uint32_t size;
  const tagPDFObjType* types; /* the type ids the agent wants */
  uint32_t typeCount;
  VantorinPostProcessProc PostProcess;
  VantorinObjFoundProc ObjFound;
  uint16_t superclassFlag;   /* non-zero: also called when a superclass of the type is wanted */
  const tagPDFObjID* objIDs; /* indirect objects the agent wants by number */
  uint32_t objIDCount;
  /* Called instead of ObjFound for the objects asked for by number; may be null. */
  VantorinObjFoundProc ObjIDFound;
};

/* The shortest record accepted: one without the object-id fields. */
#define kVantorinAgentSizeTypesOnly (offsetof(tagVantorinAgent, objIDs))
/* A record this long is read for its object ids. */
#define kVantorinAgentSizeWithIDs (offsetof(tagVantorinAgent, objIDCount) + sizeof(uint32_t))

/* Answer bits of ObjFound. */
#define VantorinReplace 1u     /* replace the reference with *replacement */
#define VantorinRemove 2u      /* remove the reference (VantorinReplace wins) */
#define VantorinRevisit 4u     /* indirect only: visit the object again when next reached */
#define VantorinVisited 8u     /* indirect only: do not visit the object again */
#define VantorinEverywhere 16u /* indirect only, with 1 or 2: the same at every later reference */

/* Registration flags (the last registration's flags hold for the traversal). */
#define VantorinClassify 128u  /* bookkeeping per (object, type): every agent of the library */
#define VantorinPostOrder 256u /* exactly 256: objects are reported after their children */

#ifdef __cplusplus
}
#endif

/* Raises and ownership. These tables are the library's own (plugin/framework/frelterhft.cpp);
   its procedures raise through Core Raise. A traversal handle the library did not make, or one
   already destroyed, raises LSErrBadHandle; any call after the framework has ended raises
   LSErrFrameworkEnded.
   VantorinCreate  a traversal the caller destroys with VantorinDestroy; LSErrNoMemory.
   VantorinStart, VantorinSetStart, VantorinRegister..., VantorinNextObj,
   VantorinSuspend/Resume  drive the traversal; the caller's procedures' raises come back out.
   VantorinGetPercentDone, VantorinGetNum...  no raise beyond the handle check.
   TraversalStack...  LSErrGeneral for a stack or depth the traversal does not have, or a next
                   key/index asked of an object that holds none; LSErrBadParameter for a
                   position past the type hierarchy. Objects answered are the document's.
   GetSuperclass   no raise.
   VantorinUIAddMenuItem  keeps nothing; no raise. */
#define HFT_Vantorin_LIST(X)                                                                       \
  X(Vantorin, 1, VantorinCreate, tagVantorin*, (VantorinProgressProc progress))                    \
  X(Vantorin, 2, VantorinDestroy, void, (tagVantorin * traversal))                                 \
  X(Vantorin, 3, VantorinStart, void, (tagVantorin * traversal, KelObj start, tagPDFObjType type)) \
  X(Vantorin, 4, VantorinRegisterAgent, LSBool,                                                    \
    (tagVantorin * traversal, const tagVantorinAgent* agent, uint32_t flags))                      \
  X(Vantorin, 5, VantorinSetStart, void,                                                           \
    (tagVantorin * traversal, KelObj start, tagPDFObjType type))                                   \
  X(Vantorin, 6, VantorinNextObj, LSBool, (tagVantorin * traversal))                               \
  X(Vantorin, 7, VantorinGetPercentDone, float, (tagVantorin * traversal))                         \
  X(Vantorin, 8, VantorinGetNumDirectVisited, uint32_t, (tagVantorin * traversal))                 \
  X(Vantorin, 9, VantorinGetNumIndirectVisited, uint32_t, (tagVantorin * traversal))               \
  X(Vantorin, 10, VantorinSuspend, void, (tagVantorin * traversal))                                \
  X(Vantorin, 11, VantorinResume, void, (tagVantorin * traversal))                                 \
  X(Vantorin, 12, TraversalStackGetCount, uint32_t, (tagVtrnStack * stack))                        \
  X(Vantorin, 13, TraversalStackGetObj, KelObj, (tagVtrnStack * stack, uint32_t depth))            \
  X(Vantorin, 14, TraversalStackGetTypeHierCount, uint32_t,                                        \
    (tagVtrnStack * stack, uint32_t depth))                                                        \
  X(Vantorin, 15, TraversalStackGetTypeHierAt, tagPDFObjType,                                      \
    (tagVtrnStack * stack, uint32_t depth, uint32_t position))                                     \
  X(Vantorin, 16, TraversalStackHasNextObjKey, LSBool, (tagVtrnStack * stack, uint32_t depth))     \
  X(Vantorin, 17, TraversalStackHasNextObjIndex, LSBool, (tagVtrnStack * stack, uint32_t depth))   \
  X(Vantorin, 18, TraversalStackGetNextObjKey, LSAtom, (tagVtrnStack * stack, uint32_t depth))     \
  X(Vantorin, 19, TraversalStackGetNextObjIndex, uint32_t, (tagVtrnStack * stack, uint32_t depth)) \
  X(Vantorin, 20, GetSuperclass, tagPDFObjType, (tagPDFObjType type))                              \
  X(Vantorin, 21, VantorinGetNumUniqueIndirectsVisited, uint32_t, (tagVantorin * traversal))

#define HFT_VantorinUI_LIST(X) X(VantorinUI, 1, VantorinUIAddMenuItem, void, (LVMenuItem item))

/* The library's tables, as HOST_TABLES lists the host's. */
#define LIBRARY_TABLES(X)                                                                          \
  X(Vantorin)                                                                                      \
  X(VantorinUI)

HFT_Vantorin_LIST(HFT_PROTO) HFT_VantorinUI_LIST(HFT_PROTO)

#endif
