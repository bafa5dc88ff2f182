/*
 * Answers type identification calls without consulting a table: a null object gets kPDFTypeNone,
 * other objects kPDFTypeNotIdentified, and no type has a superclass or deduced subtype. The init
 * and finish calls therefore have nothing to build or free.
 */
#include "typeid_standin.h"

#include "plugin/shell/miHFT.h"

int32_t SubclassDeterminer::m_RefCount = 0;

void DocParseTableInit() {}
void DocParseTableTerm() {}
void InitSubclassHashTable() {}
void FinishSubclassHashTable() {}

// Id 514 is the last one answered; 515 and up raise.
tagPDFObjType GetSuperclass(tagPDFObjType t) {
  if (t >= iNumPDFTypeTransitions) Core_Raise(LSErrBadParameter);
  return kPDFTypeNone;
}

uint16_t LookupPDFObjType(KelObj obj, tagPDFObjType, const char*, tagPDFObjType* outType) {
  *outType = Kel_GetType(obj) == KelNull ? kPDFTypeNone : kPDFTypeNotIdentified;
  return 0;
}

void InitPDFObjTypeSniffer() {}
void FinishPDFObjTypeSniffer() {}
tagPDFObjType SniffPDFObjType(KelObj) {
  return kPDFTypeNotIdentified;
}

SubclassDeterminer::SubclassDeterminer() {
  ++m_RefCount;
}
SubclassDeterminer::~SubclassDeterminer() {
  --m_RefCount;
}
tagPDFObjType SubclassDeterminer::DeduceSubtype(tagPDFObjType, KelObj) {
  return kPDFTypeNone;
}
