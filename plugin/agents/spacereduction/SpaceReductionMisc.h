// The used-name table of Space Reduction and the enumeration callbacks of its clean-up.
//
// A used name is kept as a _t_NameEntry: the bytes of the name (a name object's text or a
// string's bytes), their count and their kind. A name /Ch1 and a string (Ch1) are two entries:
// names are looked up in the catalog's /Dests dictionary and strings in the /Dests name tree,
// so one must never keep the other alive or be converted with the other's destination.
#ifndef PLUGIN_AGENTS_SPACEREDUCTION_SPACEREDUCTIONMISC_H
#define PLUGIN_AGENTS_SPACEREDUCTION_SPACEREDUCTIONMISC_H

#include "hostapi/kel.h"

#include <cstdint>

struct _t_NameEntry {
  char* name;     // host block: the bytes followed by two zero bytes (owned by the entry)
  int32_t length; // byte count without the two zero bytes
  KelObj* refs;   // objects holding a reference to the name (converting modes only), or null
  uint32_t refCount;
  uint32_t refCapacity;
  KelType kind; // KelName or KelString
};

// The sum of the name's bytes, each as a signed 8-bit value, in 16 bits. The kind is left
// out: a name and a string with the same bytes share a bucket and differ by the compare.
unsigned short NamedDestHash(const void* entry);
// A hash of the same bytes that spreads names differing in a digit or two (what the tables
// use: the sum above puts a document's numbered names into a few hundred chains).
uint32_t NamedDestWideHash(const void* entry);
// Kind first (name before string), then the bytes over the shorter length, then the shorter
// name first. Answers -1, 0 or 1.
short NameDestCompare(const void* a, const void* b);
// Frees an entry with its name copy and its references (key and value are the same entry).
void NameDestHashKeyDelete(const void* key, const void* value);
// A new zero-filled entry of that kind taking over name; null when no memory.
_t_NameEntry* NewNameEntry(char* name, int32_t length, KelType kind);

// A host copy of a string object's bytes followed by two zero bytes; the count goes to length.
// The caller frees the copy. Raises LSErrNoMemory when no memory.
char* MyGetKelStringValue(KelObj string, int32_t& length);
// A host copy of an atom's text followed by two zero bytes; raises LSErrAtomNoName for an atom that
// has no text and LSErrNoMemory when no memory.
char* CopyAtomText(LSAtom atom, int32_t& length);

// Kel 4 callback over the catalog's /Dests dictionary; the client data is the agent.
LSBool SpaceReductionEnumNamesDict(KelObj key, KelObj value, void* agent);
// Kel 4 callback that stops at the first entry: the enumeration answers true exactly for an
// empty dictionary.
LSBool IsDictEmpty(KelObj key, KelObj value, void* data);

#endif
