// The types deduced for objects of one shape, kept for the next object of the same shape.
//
// Outside its start object, what the navigator deduces for a dictionary or stream depends
// only on its kind, its parent's type and key, the keys it holds in their order, and the
// values of the few keys the type tables, the subtype descriptions and the sniffer read; for
// a scalar (or null), on its kind, its parent's type and key alone. Arrays are not kept. The memo
// keys its answers by exactly that, so a page, note or link like the one before is typed without
// scoring the tables again.
#ifndef PLUGIN_FRAMEWORK_TYPEMEMO_H
#define PLUGIN_FRAMEWORK_TYPEMEMO_H

#include "hostapi/types.h"
#include "plugin/framework/objtypes.h"

#include <cstdint>

class TypeMemo {
public:
  TypeMemo() = default;
  ~TypeMemo();
  TypeMemo(const TypeMemo&) = delete;
  TypeMemo& operator=(const TypeMemo&) = delete;

  // Reads obj's shape (a dictionary's: one enumeration); false when it has none the memo
  // takes (an array, or too many keys). Raises as the host does.
  bool Describe(KelObj obj, tagPDFObjType parentType, const char* parentKey);
  // After Describe: the types kept for the shape, or null.
  const tagPDFObjType* Find(uint32_t* count) const;
  // After Describe: keeps the types deduced for the shape (dropped when the memo is full).
  void Keep(const tagPDFObjType* types, uint32_t count);

  static constexpr uint32_t kMaxShapeWords = 256;

private:
  struct Slot {
    uint32_t hash;
    uint32_t at; // 1 + the entry's offset in fArena; 0: empty
  };
  static constexpr uint32_t kSlots = 4096;
  static constexpr uint32_t kMaxEntries = kSlots / 2;
  static constexpr uint32_t kMaxArenaWords = 1u << 18;

  bool Push(uint32_t word);
  friend LSBool TypeMemoShapeProc(KelObj key, KelObj value, void* memo);

  uint32_t fShape[kMaxShapeWords + 8];
  uint32_t fLength = 0;
  bool fOverflow = false;
  bool fDict = false;
  uint32_t fHash = 0;
  Slot* fSlots = nullptr;     // kSlots, made on the first Keep
  uint32_t* fArena = nullptr; // entries: length, shape words, count, types
  uint32_t fArenaUsed = 0;
  uint32_t fArenaSize = 0;
  uint32_t fEntries = 0;
};

#endif
