// The type sniffer: types an object from the names it declares about itself, its Type (or
// FT) and its Subtype (or S).
#ifndef PLUGIN_FRAMEWORK_SNIFFERTABLE_H
#define PLUGIN_FRAMEWORK_SNIFFERTABLE_H

#include "plugin/framework/genhash.h"
#include "plugin/framework/objtypetables.h"

// Sniffer rows keyed by their two names; of two rows with the same names the first stays.
class TypeSnifferHashTable : public GenericHashTable {
public:
  TypeSnifferHashTable(uint32_t count, const _t_SnifferTableEntry* rows);
  bool IsComplete() const { return fComplete; }

private:
  bool fComplete;
};

extern TypeSnifferHashTable* gpSnifferHashTable;
extern int32_t giSnifferTableRefCount;

// Reference-counted: one per traversal. Out of memory raises after freeing what was built.
void InitPDFObjTypeSniffer();
void FinishPDFObjTypeSniffer();

unsigned short SnifferEntryHashFunction(const void* row);
short SnifferEntryCompareFunction(const void* a, const void* b);
// A null string sorts first; otherwise strcmp (answers -1, 0 or 1).
int strcmp_ex(const char* a, const char* b);
// Null first, then the shorter first, then bytes compared without case.
int strcmp_ex_nocase(const char* a, const char* b);

// The type the object's names give (a dictionary or a stream's dictionary), or 316.
tagPDFObjType SniffPDFObjType(KelObj obj);

#endif
