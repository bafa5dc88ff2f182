/*
 * Keeps a last-in, first-out stack of pointers in a GenericList that the first Push creates and
 * ClearStack deletes; while there is no list, Pop and Peek answer false.
 */
#include "genstcka.h"

#include <new>

GenericStack::GenericStack(uint32_t initialCapacity)
    : fInitialCapacity(initialCapacity), fList(nullptr) {}

GenericStack::~GenericStack() {
  if (fList) ClearStack();
}

void GenericStack::ClearStack() {
  delete fList;
  fList = nullptr;
}

LSBool GenericStack::Push(void* item) {
  if (!fList) {
    // The list's own allocator raises when the host has no memory; a stack answers false.
    void* block = LScalloc(1, sizeof(GenericList));
    if (!block) return false;
    fList = ::new (block) GenericList(fInitialCapacity);
  }
  return fList->AddItemToList(item);
}

LSBool GenericStack::Pop(void** out) {
  if (!fList || fList->GetCount() == 0) return false;
  // The count is above 0 here, so the subtraction cannot wrap; on an empty stack out is left
  // untouched.
  uint32_t top = fList->GetCount() - 1;
  *out = fList->GetItemByIndex(top);
  return fList->RemoveItemByIndex(top, true);
}

LSBool GenericStack::Peek(void** out) const {
  if (!fList || fList->GetCount() == 0) return false;
  *out = fList->GetItemByIndex(fList->GetCount() - 1);
  return true;
}
