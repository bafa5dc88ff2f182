// The constant tables behind object type identification, generated at build time from
// plugin/framework/data/objtypes.txt by tools/gen_objtypes.py.
//
// Parse tables, four levels deep: PrevPDFObjTypeLookup[parent type] -> the parent's kind rows
// (ThisKelTypeLookup) -> per kind its key rows (SrcKeyLookup) -> per key its candidate rows
// (FinalTypeLookup), which score the object's own keys against pair lists. Every block ends
// with an end row; blocks are sized to their rows.
#ifndef PLUGIN_FRAMEWORK_OBJTYPETABLES_H
#define PLUGIN_FRAMEWORK_OBJTYPETABLES_H

#include "plugin/framework/objtypes.h"

#include <cstdint>

// A PDF name key and, when not null, the name (or decimal integer) its value must be.
// A list ends with {nullptr, nullptr}.
struct tagKeyValuePair {
  const char* key;
  const char* value;
};

// A candidate. mode 1: may win by the share of its bonus pairs found. The end row has both
// pointers null (or type kPDFTypeNone).
struct tagFinalTypeLookup {
  uint8_t mode;
  const tagKeyValuePair* bonus;
  const tagKeyValuePair* defining;
  tagPDFObjType type;
  uint8_t refine;
};

// A key row: key null = any key or an array element (always last). type: given by the key
// alone (kPDFTypeNone: none). The end row has a null key and a null candidates pointer.
struct tagSrcKeyLookup {
  const char* key;
  const tagFinalTypeLookup* candidates;
  tagPDFObjType type;
  uint8_t refine;
};

// A kind row: a Kel kind, its key rows and the default type for that kind. The end row has
// kind 0 and a null keys pointer.
struct tagThisKelTypeLookup {
  uint32_t kind;
  const tagSrcKeyLookup* keys;
  tagPDFObjType defaultType;
  uint8_t refine;
};

extern const tagThisKelTypeLookup* const PrevPDFObjTypeLookup[iNumPDFTypeTransitions];
// Parent types that have a block.
extern const uint32_t iNumParseTableBlocks;

// Pairs {type, superclass}; the count is of words, two per pair.
extern const uint32_t SubclassData[];
extern const uint32_t iNumSubclassDataEntries;

struct _t_SnifferTableEntry {
  const char* typeName;    // Type (or FT); null: none
  const char* subtypeName; // Subtype (or S); null: none
  tagPDFObjType type;
};
extern const _t_SnifferTableEntry SnifferData[];
extern const uint32_t iNumSnifferDataEntries;

struct _t_SubclassDescription {
  tagPDFObjType superclass;
  const tagKeyValuePair* pairs;
  uint32_t count;
  tagPDFObjType subtype;
};
extern const _t_SubclassDescription pSubclassDescriptions[];
extern const uint32_t iNumSubClassDescriptions;

// The names of the type ids, without the kPDFType_ prefix.
extern const char* const kPDFObjTypeNames[iNumPDFTypeTransitions];

#endif
