// The object walker's context stack: one context per container on the path from the start
// object to the object being visited, the start object's at position 0.
#ifndef PLUGIN_FRAMEWORK_CWSTACK_H
#define PLUGIN_FRAMEWORK_CWSTACK_H

#include "plugin/framework/genhash.h"
#include "plugin/framework/genstcka.h"
#include "plugin/framework/objtypes.h"

enum tagKelWalkerState : int32_t {
  kWalkerStopped = 0,
  kWalkerExamine = 1,    // decide whether to visit the current object
  kWalkerDictionary = 2, // next entry of a dictionary
  kWalkerArray = 3,      // next element of an array
  kWalkerStream = 4,     // next entry of a stream's dictionary
  kWalkerNoChildren = 5  // the current object has no children
};

// What the walker resumes when it climbs back to a container. Host memory.
struct _tagKelWalkerContext {
  tagKelWalkerState state;
  int32_t nextIndex;  // arrays: one more than the index of the element being visited
  LSAtom currentKey;  // dictionaries and streams: the key of the entry being visited
  GenericList* keys;  // the keys not yet visited (atoms), owned by the walker
  KelObj object;      // the container
  tagPDFObjType type; // the type the walker held for it
};

// The objects on the path, each with the number of times it is there (with classification an
// object can be on the path twice, under two types). Keys are host-memory copies; Kel 50 and
// Kel 60 order them, so direct objects are told apart.
class KelObjPathSet : public GenericHashTable {
public:
  explicit KelObjPathSet(unsigned short bucketCount);
  ~KelObjPathSet() override;

  // Raises LSErrNoMemory when no memory can be had; TryInsert answers false instead.
  void Insert(KelObj obj);
  bool TryInsert(KelObj obj);
  void Erase(KelObj obj);
  bool Contains(KelObj obj) const;

private:
  _HashBucket* Find(const KelObj* obj) const;
};

class KelWalkerStack : public IndexedStack {
public:
  // bucketCount sizes the set of path objects.
  explicit KelWalkerStack(unsigned short bucketCount);
  // Deletes the second stack and the set, not the contexts.
  ~KelWalkerStack() override;

  // Raises LSErrNoMemory when a push fails; answers true.
  LSBool Push(_tagKelWalkerContext* ctx);
  LSBool Pop(_tagKelWalkerContext** out);
  // Whether the object is on the current path. Raises LSErrNoMemory when the set of the path's
  // objects cannot be made.
  LSBool HaveVisited(KelObj obj) const;
  // The context below the first (from the bottom) whose object is obj; null when there is
  // none or it is the bottom one.
  _tagKelWalkerContext* GetParentContext(KelObj obj) const;

  _tagKelWalkerContext* ContextAt(uint32_t index) const {
    return static_cast<_tagKelWalkerContext*>(GetItemByIndex(index));
  }
  _tagKelWalkerContext* Top() const {
    uint32_t n = GetCount();
    return n ? ContextAt(n - 1) : nullptr;
  }

private:
  GenericStack* fObjects; // pointers to the object field of each pushed context
  // Made by the first HaveVisited and kept from then on: a walk that classifies never asks,
  // and pays nothing for it.
  mutable KelObjPathSet* fPath;
  unsigned short fBucketCount;
};

#endif
