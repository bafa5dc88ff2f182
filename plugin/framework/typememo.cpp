/*
 * Turns an object's kind, place and keys into a list of words, the shape, and stores deduced types
 * under it. Describe fills fShape and fHash; only after it returns true may Find look the shape up
 * or Keep add it, since both read those two fields. The keys whose values matter are gathered once
 * from the type tables into a list all memos share. Slots hold a hash and a position, while the
 * shapes and types lie end to end in one growing arena.
 */
#include "typememo.h"

#include "plugin/framework/objtypetables.h"
#include "plugin/shell/miHFT.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// The cast matters: tolower is undefined for a negative char, which bytes above 127 are where char
// is signed.
inline int lowerByte(char c) {
  return std::tolower(static_cast<unsigned char>(c));
}

bool sameNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (lowerByte(*a) != lowerByte(*b)) return false;
  // The loop ends at the shorter string's terminator, so "ft" and "ftx" reach this line and
  // differ.
  return *a == *b;
}

// The keys whose values are read: every table pair that names a value, and the sniffer's.
const char* const kSnifferKeys[] = {"type", "ft", "subtype", "s"};
constexpr uint32_t kMaxValued = 1024;
const char* gValued[kMaxValued];
uint32_t gValuedCount = 0;
bool gValuedKnown = false;
bool gValuedOverflow = false; // more keys than the list holds: the memo is not used

// Stores the pointer, not a copy, so the key text must outlive the list; table strings and
// literals do.
void addValued(const char* key) {
  for (uint32_t i = 0; i < gValuedCount; ++i)
    if (sameNoCase(gValued[i], key)) return;
  if (gValuedCount == kMaxValued) {
    gValuedOverflow = true;
    return;
  }
  gValued[gValuedCount++] = key;
}

// Accepts a null list. A pair without a value is skipped because the key's mere presence is
// already part of every dictionary shape.
void addPairs(const tagKeyValuePair* p) {
  for (; p && p->key; ++p)
    if (p->value) addValued(p->key);
}

void collectValued() {
  gValuedKnown = true;
  for (const char* k : kSnifferKeys)
    addValued(k);
  // A type without a block has a null pointer and is passed over. The walks below stop at the end
  // rows described with the tables, so a table lacking one would be read past its end.
  for (uint32_t t = 0; t < iNumPDFTypeTransitions; ++t)
    for (const tagThisKelTypeLookup* k = PrevPDFObjTypeLookup[t]; k && k->keys; ++k)
      for (const tagSrcKeyLookup* s = k->keys; s->key || s->candidates; ++s)
        for (const tagFinalTypeLookup* row = s->candidates;
             row && (row->bonus || row->defining) && row->type != kPDFTypeNone; ++row) {
          addPairs(row->bonus);
          addPairs(row->defining);
        }
  for (uint32_t i = 0; i < iNumSubClassDescriptions; ++i) {
    const _t_SubclassDescription& d = pSubclassDescriptions[i];
    for (uint32_t p = 0; p < d.count; ++p)
      if (d.pairs[p].key && d.pairs[p].value) addValued(d.pairs[p].key);
  }
}

// By atom: 0 not yet known, 1 its value is read, 2 it is not.
uint8_t gAtomValued[0x10000];

// Works out an atom's answer once by comparing its text with the whole list, then serves it from
// gAtomValued. An atom without text counts as not read.
bool isValued(LSAtom atom) {
  uint8_t& known = gAtomValued[atom];
  if (!known) {
    if (!gValuedKnown) collectValued();
    const char* text = Core_AtomText(atom);
    known = 2;
    for (uint32_t i = 0; text && i < gValuedCount; ++i)
      if (sameNoCase(gValued[i], text)) {
        known = 1;
        break;
      }
  }
  return known == 1;
}

// One FNV-1a step taken on a whole word instead of a byte; the unsigned product simply wraps.
uint32_t mix(uint32_t h, uint32_t w) {
  return (h ^ w) * 16777619u;
}

} // namespace

// Called by Kel_Enum for each entry; returning false ends the enumeration. Words are pushed in
// enumeration order, so the same keys in another order make another shape.
LSBool TypeMemoShapeProc(KelObj key, KelObj value, void* client) {
  TypeMemo* m = static_cast<TypeMemo*>(client);
  if (m->fDict) {
    if (Kel_GetType(key) != KelName) return m->Push(0xFFFFFFFFu);
    const LSAtom atom = Kel_NameValue(key);
    if (!m->Push(atom)) return false;
    if (!isValued(atom)) return true;
    const KelType kind = Kel_GetType(value);
    // The added bit lifts the kind above the 16-bit atom range, so this word cannot be taken for
    // the next key. Values other than names and integers count by kind alone.
    if (!m->Push(0x10000u | static_cast<uint32_t>(kind))) return false;
    if (kind == KelName) return m->Push(Kel_NameValue(value));
    if (kind == KelInteger) return m->Push(static_cast<uint32_t>(Kel_IntegerValue(value)));
    return true;
  }
  // An array's elements count by their names only.
  if (Kel_GetType(key) == KelName) return m->Push(Kel_NameValue(key));
  return true;
}

TypeMemo::~TypeMemo() {
  std::free(fSlots);
  std::free(fArena);
}

// The buffer takes 264 words; the one after that is refused and fOverflow tells Describe that the
// shape is incomplete.
bool TypeMemo::Push(uint32_t word) {
  if (fLength >= kMaxShapeWords + 8) {
    fOverflow = true;
    return false;
  }
  fShape[fLength++] = word;
  return true;
}

bool TypeMemo::Describe(KelObj obj, tagPDFObjType parentType, const char* parentKey) {
  fLength = 0;
  fOverflow = false;
  if (!gValuedKnown) collectValued();
  if (gValuedOverflow) return false;
  const KelType kind = Kel_GetType(obj);
  KelObj scanned = obj;
  KelType scannedKind = kind;
  // A stream is described by its dictionary, but both kinds go into the shape, keeping it apart
  // from a plain dictionary with the same keys.
  if (kind == KelStream) {
    scanned = Kel_StreamDict(obj);
    scannedKind = Kel_GetType(scanned);
  }
  // Arrays are typed without the memo: most are typed without enumerating them at all. A
  // scalar's type depends on its kind and place only: its shape has no contents.
  const bool scalar = kind != KelDict && kind != KelArray && kind != KelStream;
  if (scannedKind != KelDict && !scalar) return false;
  fDict = scannedKind == KelDict;
  Push(static_cast<uint32_t>(kind));
  Push(static_cast<uint32_t>(scannedKind));
  Push(parentType);
  if (!parentKey) {
    // Cannot equal a key length, which is at most 64, so no key and an empty key stay distinct.
    Push(0xFFFFFFFFu);
  } else {
    const std::size_t n = std::strlen(parentKey);
    if (n > 64) return false;
    Push(static_cast<uint32_t>(n));
    // Packs four bytes to a word, lowest byte first: "Kids" becomes 0x7364694B. A short last word
    // is filled with zeros, and the length pushed before it keeps the packing unambiguous. The
    // longest key takes 16 words, leaving 244 for the contents.
    for (std::size_t i = 0; i < n; i += 4) {
      uint32_t w = 0;
      for (std::size_t j = i; j < n && j < i + 4; ++j)
        w |= static_cast<uint32_t>(static_cast<unsigned char>(parentKey[j])) << (8 * (j - i));
      Push(w);
    }
  }
  // Stopped early, an enumeration is not kept by the host; such shapes are rare.
  if (!scalar && (!Kel_Enum(scanned, TypeMemoShapeProc, this) || fOverflow)) return false;
  uint32_t h = 2166136261u;
  for (uint32_t i = 0; i < fLength; ++i)
    h = mix(h, fShape[i]);
  fHash = h;
  return true;
}

// Probes slot after slot from the hash until a match or an empty slot. It must end, because Keep
// fills at most half the slots. Equal hashes are not enough: the full shape is compared too. The
// result points into fArena, which a later Keep may move, so use it before then.
const tagPDFObjType* TypeMemo::Find(uint32_t* count) const {
  if (!fSlots) return nullptr;
  for (uint32_t i = fHash & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
    const Slot& s = fSlots[i];
    if (!s.at) return nullptr;
    if (s.hash != fHash) continue;
    const uint32_t* e = fArena + (s.at - 1);
    if (e[0] != fLength || std::memcmp(e + 1, fShape, fLength * sizeof(uint32_t)) != 0) continue;
    *count = e[1 + fLength];
    return reinterpret_cast<const tagPDFObjType*>(e + 2 + fLength);
  }
}

// Appends without looking for an equal shape, so call it after Find has missed. An entry takes 2 +
// fLength + count words: a shape of 20 words with 3 types takes 25. Each early return comes before
// the entry is written, leaving the memo usable.
void TypeMemo::Keep(const tagPDFObjType* types, uint32_t count) {
  static_assert(sizeof(tagPDFObjType) == sizeof(uint32_t), "types are kept as words");
  if (fEntries >= kMaxEntries) return;
  const uint32_t words = 2 + fLength + count;
  if (fArenaUsed + words > fArenaSize) {
    uint32_t size = fArenaSize ? fArenaSize * 2 : 4096;
    while (size < fArenaUsed + words)
      size *= 2;
    if (size > kMaxArenaWords) return;
    // The result goes to its own variable because a failed realloc leaves the old block allocated,
    // and fArena must still point to it.
    uint32_t* grown = static_cast<uint32_t*>(std::realloc(fArena, size * sizeof(uint32_t)));
    if (!grown) return;
    fArena = grown;
    fArenaSize = size;
  }
  if (!fSlots) {
    fSlots = static_cast<Slot*>(std::calloc(kSlots, sizeof(Slot)));
    if (!fSlots) return;
  }
  uint32_t* e = fArena + fArenaUsed;
  e[0] = fLength;
  std::memcpy(e + 1, fShape, fLength * sizeof(uint32_t));
  e[1 + fLength] = count;
  std::memcpy(e + 2 + fLength, types, count * sizeof(uint32_t));
  uint32_t i = fHash & (kSlots - 1);
  while (fSlots[i].at)
    i = (i + 1) & (kSlots - 1);
  // Offsets are stored plus one, so the first entry, at offset 0, gets 1 and is not mistaken for
  // an empty slot.
  fSlots[i] = Slot{fHash, fArenaUsed + 1};
  fArenaUsed += words;
  ++fEntries;
}
