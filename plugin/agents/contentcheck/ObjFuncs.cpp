/*
 * Indexes a static-style handler table by object type, so that a row is found without scanning.
 * Type numbers are stored as the key pointers themselves, and are never dereferenced.
 */
#include "ObjFuncs.h"

#include "VirusCheckAgent.h"

#include "plugin/shell/miHFT.h"

namespace {

uint32_t typeOf(const void* key) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
}

} // namespace

unsigned short ObjFuncLookup::ObjFuncHashProc(const void* key) {
  // Types that differ by 65536 share a hash; the compare procedure, which uses all 32 bits, tells
  // them apart.
  return static_cast<unsigned short>(typeOf(key) & 0xFFFFu);
}

short ObjFuncLookup::ObjFuncCompareProc(const void* a, const void* b) {
  uint32_t x = typeOf(a), y = typeOf(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

ObjFuncLookup::ObjFuncLookup(const tagObjFuncTypeEntry* rows)
    : fTable(new GenericHashTable(8, &ObjFuncHashProc, &ObjFuncCompareProc, nullptr)) {
  // The 315 row ends the table and is not added. Only row addresses are stored, so the rows must
  // outlive this object.
  for (const tagObjFuncTypeEntry* row = rows; row && row->type != 315; ++row)
    if (!fTable->Add(reinterpret_cast<void*>(static_cast<uintptr_t>(row->type)),
                     const_cast<tagObjFuncTypeEntry*>(row)))
      Core_Raise(LSErrNoMemory);
}

ObjFuncLookup::~ObjFuncLookup() {
  delete fTable;
}

const tagObjFuncTypeEntry* ObjFuncLookup::Find(uint32_t type) const {
  void* value = nullptr;
  if (!fTable->Lookup(reinterpret_cast<void*>(static_cast<uintptr_t>(type)), &value))
    return nullptr;
  return static_cast<const tagObjFuncTypeEntry*>(value);
}
