// An object attached to an item's list through the list's user-data word.
#ifndef PLUGIN_DIALOGS_BASEQDMLIST_H
#define PLUGIN_DIALOGS_BASEQDMLIST_H

#include "qdmSuites.h"

#include "plugin/util/miMemory.h"

class BaseQDMList : public IQDMList, public CmiAlloc {
public:
  BaseQDMList(IQDMList list, void* owner);
  virtual ~BaseQDMList();
  void* fOwner;
};

#endif
