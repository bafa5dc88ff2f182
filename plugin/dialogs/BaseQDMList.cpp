/*
 * Attaches this wrapper to its list; a null list stays unattached.
 */
#include "BaseQDMList.h"

BaseQDMList::BaseQDMList(IQDMList list, void* owner) : IQDMList(list), fOwner(owner) {
  if (fList) QDMList_SetUserData(fList, this);
}

BaseQDMList::~BaseQDMList() {
  if (sQDMList) fOwner = nullptr;
}
