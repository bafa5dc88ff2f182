// The content detector agent's handler lookup: the handler row of an object type.
#ifndef PLUGIN_AGENTS_CONTENTCHECK_OBJFUNCS_H
#define PLUGIN_AGENTS_CONTENTCHECK_OBJFUNCS_H

#include "plugin/framework/genhash.h"

#include <cstdint>

struct tagObjFuncTypeEntry;

class ObjFuncLookup : public CmiAlloc {
public:
  // Holds every row of the table up to the one of type 315; a row that cannot be stored
  // raises LSErrNoMemory.
  explicit ObjFuncLookup(const tagObjFuncTypeEntry* rows);
  virtual ~ObjFuncLookup();
  ObjFuncLookup(const ObjFuncLookup&) = delete;
  ObjFuncLookup& operator=(const ObjFuncLookup&) = delete;

  // The row of exactly this type, or null.
  const tagObjFuncTypeEntry* Find(uint32_t type) const;

  static unsigned short ObjFuncHashProc(const void* key);
  static short ObjFuncCompareProc(const void* a, const void* b);

private:
  GenericHashTable* fTable;
};

#endif
