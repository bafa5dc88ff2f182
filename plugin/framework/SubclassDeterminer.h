// Refines a general type into one of its subtypes from key/value descriptions, for example
// an action (3) into a GoTo action (53) or a font (43) into a TrueType font (126).
#ifndef PLUGIN_FRAMEWORK_SUBCLASSDETERMINER_H
#define PLUGIN_FRAMEWORK_SUBCLASSDETERMINER_H

#include "plugin/framework/genhash.h"
#include "plugin/framework/objtypetables.h"

// Superclass id (the key itself, not a pointer) -> GenericList of its descriptions in table
// order. Deleting the table deletes the lists.
class SubclassDescHashTable : public GenericHashTable {
public:
  SubclassDescHashTable(uint32_t count, const _t_SubclassDescription* descriptions);
  bool IsComplete() const { return fComplete; }

private:
  bool fComplete;
};

class SubclassDeterminer : public CmiAlloc {
public:
  // Counts itself in m_RefCount: the description table lives while any determiner does.
  SubclassDeterminer();
  virtual ~SubclassDeterminer();

  // The subtype of type that fits obj best (the highest share of matching pairs; the first
  // description on a tie), or 315. type out of range raises LSErrBadParameter.
  tagPDFObjType DeduceSubtype(tagPDFObjType type, KelObj obj);
  // DeduceSubtype for type, then for each superclass of type while nothing is found, with
  // one enumeration of obj for the whole chain.
  tagPDFObjType DeduceSubtypeInChain(tagPDFObjType type, KelObj obj);

  SubclassDeterminer(const SubclassDeterminer&) = delete;
  SubclassDeterminer& operator=(const SubclassDeterminer&) = delete;

  static SubclassDescHashTable* m_pSubclassDetTable;
  static int32_t m_RefCount;
};

// The enumeration callback of the determiner: collects name keys (array: name elements).
LSBool DeduceSubtypeCallback(KelObj key, KelObj value, void* list);

#endif
