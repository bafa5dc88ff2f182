/*
 * Supplies the hashing, ordering, creation and freeing of used-name entries, and the callbacks
 * that walk the /Dests dictionary. Names are copied into host memory by the two copy functions and
 * wrapped by NewNameEntry. The dictionary callback then looks up each key among the used names and
 * queues on the agent those to be dealt with.
 */
#include "SpaceReductionMisc.h"

#include "SpaceReductionAgent.h"

#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miMemory.h"

#include <climits>
#include <cstring>

// Wraps modulo 65536 and ignores byte order: a single byte 0xFF counts as -1 and gives 65535,
// while "ab" and "ba" share a sum.
unsigned short NamedDestHash(const void* entry) {
  const _t_NameEntry* e = static_cast<const _t_NameEntry*>(entry);
  uint16_t sum = 0;
  for (int32_t i = 0; i < e->length; ++i)
    sum = static_cast<uint16_t>(sum + static_cast<int8_t>(e->name[i]));
  return sum;
}

uint32_t NamedDestWideHash(const void* entry) {
  const _t_NameEntry* e = static_cast<const _t_NameEntry*>(entry);
  uint32_t h = 2166136261u;
  for (int32_t i = 0; i < e->length; ++i)
    h = (h ^ static_cast<unsigned char>(e->name[i])) * 16777619u;
  return h;
}

// Answers 0 only when kind, length and bytes all agree, as "Ch1" and "Ch10" show: their first
// three bytes match, so the lengths 3 and 4 decide and the answer is -1.
short NameDestCompare(const void* a, const void* b) {
  const _t_NameEntry* x = static_cast<const _t_NameEntry*>(a);
  const _t_NameEntry* y = static_cast<const _t_NameEntry*>(b);
  if (x->kind != y->kind) return x->kind < y->kind ? -1 : 1;
  int32_t shorter = x->length < y->length ? x->length : y->length;
  int c = shorter > 0 ? std::memcmp(x->name, y->name, static_cast<size_t>(shorter)) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  if (x->length != y->length) return x->length < y->length ? -1 : 1;
  return 0;
}

void NameDestHashKeyDelete(const void* key, const void*) {
  _t_NameEntry* e = static_cast<_t_NameEntry*>(const_cast<void*>(key));
  if (!e) return;
  LSIfNotNullFree(e->refs);
  LSIfNotNullFree(e->name);
  LudoSupport_Free(e);
}

// On failure name still belongs to the caller, who must free it. The zero fill makes the reference
// list start out null with no capacity.
_t_NameEntry* NewNameEntry(char* name, int32_t length, KelType kind) {
  _t_NameEntry* e = static_cast<_t_NameEntry*>(LScalloc(1, sizeof(_t_NameEntry)));
  if (!e) return nullptr;
  e->name = name;
  e->length = length;
  e->kind = kind;
  return e;
}

char* MyGetKelStringValue(KelObj string, int32_t& length) {
  char* volatile copy = nullptr;
  volatile int32_t n = 0;
  MI_DURING
  int32_t count = 0;
  // This first call is only for the count, which sizes the block; the bytes are fetched again
  // after the allocation.
  Kel_StringValue(string, &count);
  if (count < 0 || count > INT32_MAX - 2) Core_Raise(LSErrNoMemory);
  copy = static_cast<char*>(LudoSupport_Malloc(static_cast<uint32_t>(count) + 2));
  if (!copy) Core_Raise(LSErrNoMemory);
  const char* bytes = Kel_StringValue(string, &count);
  if (count > 0) std::memcpy(copy, bytes, static_cast<size_t>(count));
  copy[count] = 0;
  copy[count + 1] = 0;
  n = count;
  MI_HANDLER
  LSIfNotNullFree(copy);
  MI_RERAISE();
  MI_END_HANDLER
  length = n;
  return copy;
}

char* CopyAtomText(LSAtom atom, int32_t& length) {
  const char* text = Core_AtomText(atom);
  if (!text) Core_Raise(LSErrAtomNoName);
  size_t n = std::strlen(text);
  // The limit leaves room for the two zero bytes, so neither the size nor the returned length
  // overflows an int32_t.
  if (n > INT32_MAX - 2) Core_Raise(LSErrNoMemory);
  char* copy = static_cast<char*>(LudoSupport_Malloc(static_cast<uint32_t>(n + 2)));
  if (!copy) Core_Raise(LSErrNoMemory);
  std::memcpy(copy, text, n);
  copy[n] = 0;
  copy[n + 1] = 0;
  length = static_cast<int32_t>(n);
  return copy;
}

LSBool SpaceReductionEnumNamesDict(KelObj key, KelObj value, void* client) {
  SpaceReductionAgent* agent = static_cast<SpaceReductionAgent*>(client);
  agent->IncrementTotalDests();
  LSAtom atom = Kel_NameValue(key);
  const char* text = Core_AtomText(atom);
  if (!text) return 1; // a key without text cannot have been used; it is left alone
  // The probe borrows the atom's text and lives only for the lookup, so it must not be stored or
  // passed to NameDestHashKeyDelete.
  _t_NameEntry probe;
  std::memset(&probe, 0, sizeof probe);
  probe.name = const_cast<char*>(text);
  probe.length = static_cast<int32_t>(std::strlen(text));
  probe.kind = KelName;
  void* found = nullptr;
  GenericHashTable* used = agent->GetUsedNamesHash();
  // Without a used-name table each key that has text counts as unused and is queued. A used name
  // is queued only in the convert-if-smaller mode, when its value is not null and
  // DoConvertIfSmaller agrees. Keys are queued rather than removed here, so the dictionary is not
  // changed by this callback during its own enumeration.
  if (used && used->Lookup(&probe, &found)) {
    if (agent->GetConvertToDestsType() == kConvertIfSmaller && Kel_GetType(value) != KelNull &&
        agent->DoConvertIfSmaller(key, value, KelName, static_cast<const _t_NameEntry*>(found)))
      agent->QueueDictName(atom);
    return 1;
  }
  agent->QueueDictName(atom);
  return 1;
}

// Being called at all proves that there is an entry, so the arguments are not looked at.
LSBool IsDictEmpty(KelObj, KelObj, void*) {
  return 0;
}
