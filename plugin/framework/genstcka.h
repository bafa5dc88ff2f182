// A stack of pointers on a GenericList, and its form that is also read by position.
// The top is the list's last item. Nothing here raises: failures answer false.
#ifndef PLUGIN_FRAMEWORK_GENSTCKA_H
#define PLUGIN_FRAMEWORK_GENSTCKA_H

#include "listobj.h"

class GenericStack : public CmiAlloc {
public:
  explicit GenericStack(uint32_t initialCapacity);
  virtual ~GenericStack();

  // Drops the backing list (not the items); the next push makes a new one.
  void ClearStack();
  LSBool Push(void* item);
  LSBool Pop(void** out);
  LSBool Peek(void** out) const;

  GenericStack(const GenericStack&) = delete;
  GenericStack& operator=(const GenericStack&) = delete;

protected:
  uint32_t fInitialCapacity;
  GenericList* fList;
};

// Position 0 is the bottom, the first item pushed.
class IndexedStack : public GenericStack {
public:
  explicit IndexedStack(uint32_t initialCapacity) : GenericStack(initialCapacity) {}

  uint32_t GetCount() const { return fList ? fList->GetCount() : 0; }
  void* GetItemByIndex(uint32_t index) const {
    return fList ? fList->GetItemByIndex(index) : nullptr;
  }
};

#endif
