// TEMPORARY stand-in for the type identification of the other branch (parse tables, sniffer,
// subclass determiner), with the same names, so the walk can be built meanwhile. It types
// nothing: every object comes out not identified. Deleted when that branch is merged.
#ifndef PLUGIN_FRAMEWORK_TYPEID_STANDIN_H
#define PLUGIN_FRAMEWORK_TYPEID_STANDIN_H

#include "plugin/framework/objtypes.h"
#include "plugin/util/miUtils.h"

void DocParseTableInit();
void DocParseTableTerm();
void InitSubclassHashTable();
void FinishSubclassHashTable();
tagPDFObjType GetSuperclass(tagPDFObjType t);
uint16_t LookupPDFObjType(KelObj obj, tagPDFObjType parentType, const char* key,
                          tagPDFObjType* outType);
void InitPDFObjTypeSniffer();
void FinishPDFObjTypeSniffer();
tagPDFObjType SniffPDFObjType(KelObj obj);

class SubclassDeterminer : public CmiAlloc {
public:
  SubclassDeterminer();
  virtual ~SubclassDeterminer();
  tagPDFObjType DeduceSubtype(tagPDFObjType type, KelObj obj);
  static int32_t m_RefCount;
};

#endif
