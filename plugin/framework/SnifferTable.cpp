/*
 * Types an object by the names its dictionary declares, looked up as a pair in a hash table built
 * from constant rows. SniffPDFObjType enumerates the dictionary, the callback gathers the names in
 * a probe, and the probe becomes the lookup key. The table is shared and counted:
 * InitPDFObjTypeSniffer and FinishPDFObjTypeSniffer must be called in pairs. Without a table the
 * same rows are scanned in order, with the same answer.
 */
#include "SnifferTable.h"

#include "plugin/shell/miHFT.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

TypeSnifferHashTable* gpSnifferHashTable = nullptr;
int32_t giSnifferTableRefCount = 0;

namespace {

int sign(int v) {
  return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// The names found in one object: borrowed atom texts, stable for the host's life.
struct SnifferProbe {
  const char* typeName;
  const char* subtypeName;
};

LSBool KeyValueLookupCallback(KelObj key, KelObj value, void* client) {
  if (Kel_GetType(key) != KelName || Kel_GetType(value) != KelName) return true;
  SnifferProbe* probe = static_cast<SnifferProbe*>(client);
  const char* k = Core_AtomText(Kel_NameValue(key));
  if (!k) return true;
  // Zero from the compare means equal, so case in the key does not matter. If an object has both
  // Type and FT, the one enumerated later stays; Subtype and S behave alike.
  if (!strcmp_ex_nocase(k, "type") || !strcmp_ex_nocase(k, "ft"))
    probe->typeName = Core_AtomText(Kel_NameValue(value));
  else if (!strcmp_ex_nocase(k, "subtype") || !strcmp_ex_nocase(k, "s"))
    probe->subtypeName = Core_AtomText(Kel_NameValue(value));
  return true;
}

} // namespace

int strcmp_ex(const char* a, const char* b) {
  if (!a || !b) return a ? 1 : b ? -1 : 0;
  return sign(std::strcmp(a, b));
}

int strcmp_ex_nocase(const char* a, const char* b) {
  if (!a || !b) return a ? 1 : b ? -1 : 0;
  std::size_t na = std::strlen(a), nb = std::strlen(b);
  // Length decides before content, so "b" sorts before "aa". Past this point both strings have na
  // bytes.
  if (na != nb) return na < nb ? -1 : 1;
  for (std::size_t i = 0; i < na; ++i) {
    int x = std::tolower(static_cast<unsigned char>(a[i]));
    int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Both names run into one 16-bit hash, wrapping modulo 65536: "AB" gives 131 * 65 + 66 = 8581. No
// separator is mixed in, so "ab" with "c" and "a" with "bc" collide, and the compare function has
// to tell them apart. The signed char cast keeps the result the same whatever the platform's plain
// char is.
unsigned short SnifferEntryHashFunction(const void* row) {
  const _t_SnifferTableEntry* e = static_cast<const _t_SnifferTableEntry*>(row);
  uint16_t h = 0;
  for (const char* name : {e->typeName, e->subtypeName})
    for (const char* c = name; c && *c; ++c)
      h = static_cast<uint16_t>(131u * h + static_cast<unsigned>(static_cast<signed char>(*c)));
  return h;
}

// Names are compared with case here, unlike the dictionary keys in the callback. Null equals only
// null, so a row without a subtype matches only an object that gave none.
short SnifferEntryCompareFunction(const void* a, const void* b) {
  const _t_SnifferTableEntry* x = static_cast<const _t_SnifferTableEntry*>(a);
  const _t_SnifferTableEntry* y = static_cast<const _t_SnifferTableEntry*>(b);
  int c = strcmp_ex(x->typeName, y->typeName);
  return static_cast<short>(c ? c : strcmp_ex(x->subtypeName, y->subtypeName));
}

TypeSnifferHashTable::TypeSnifferHashTable(uint32_t count, const _t_SnifferTableEntry* rows)
    : GenericHashTable(20, SnifferEntryHashFunction, SnifferEntryCompareFunction, nullptr),
      fComplete(HasBuckets()) {
  for (uint32_t i = 0; fComplete && i < count; ++i) {
    // The key points into the caller's rows, which must therefore outlive the table.
    void* key = const_cast<_t_SnifferTableEntry*>(&rows[i]);
    void* value = reinterpret_cast<void*>(static_cast<uintptr_t>(rows[i].type));
    // A second row with the same names is refused on purpose; other refusals are memory.
    if (!Add(key, value) && !Lookup(key, nullptr)) fComplete = false;
  }
}

void InitPDFObjTypeSniffer() {
  if (!gpSnifferHashTable) {
    TypeSnifferHashTable* table = new TypeSnifferHashTable(iNumSnifferDataEntries, SnifferData);
    if (!table->IsComplete()) {
      delete table;
      Core_Raise(LSErrNoMemory);
    }
    // The global and the count change only once the table is complete, so an init that raised must
    // not be paired with a finish.
    gpSnifferHashTable = table;
  }
  ++giSnifferTableRefCount;
}

void FinishPDFObjTypeSniffer() {
  if (giSnifferTableRefCount > 0) --giSnifferTableRefCount;
  if (giSnifferTableRefCount == 0 && gpSnifferHashTable) {
    delete gpSnifferHashTable;
    gpSnifferHashTable = nullptr;
  }
}

tagPDFObjType SniffPDFObjType(KelObj obj) {
  KelType kind = Kel_GetType(obj);
  if (kind == KelStream) {
    obj = Kel_StreamDict(obj);
    kind = Kel_GetType(obj);
  }
  if (kind != KelDict) return kPDFTypeNotIdentified;
  SnifferProbe probe = {nullptr, nullptr};
  Kel_Enum(obj, KeyValueLookupCallback, &probe);
  // The third field is only filler: hashing and comparing read the two names alone.
  _t_SnifferTableEntry wanted = {probe.typeName, probe.subtypeName, kPDFTypeNotIdentified};
  if (gpSnifferHashTable) {
    void* value = nullptr;
    if (gpSnifferHashTable->Lookup(&wanted, &value))
      return static_cast<tagPDFObjType>(reinterpret_cast<uintptr_t>(value));
    return kPDFTypeNotIdentified;
  }
  // Without the table (no traversal made it): the first row with these names, as the table
  // would keep it.
  for (uint32_t i = 0; i < iNumSnifferDataEntries; ++i)
    if (!SnifferEntryCompareFunction(&wanted, &SnifferData[i])) return SnifferData[i].type;
  return kPDFTypeNotIdentified;
}
