// Object type ids: the role an object plays in a document (the catalog, a page, a font...).
// Ids 0..514 are roles; a few of them have fixed meanings the framework relies on.
#ifndef PLUGIN_FRAMEWORK_OBJTYPES_H
#define PLUGIN_FRAMEWORK_OBJTYPES_H

#include "hostapi/kel.h"
#include "plugin/framework/objtypeids.h" // generated: the kPDFType_ names of the ids

#include <cstdint>

typedef uint32_t tagPDFObjType;

// The number of role ids (0..514).
const uint32_t iNumPDFTypeTransitions = 515;

const tagPDFObjType kPDFTypeCatalog = kPDFType_Catalog;
// Any object of Kel kind k is id kPDFTypeKindBase + k (306 null .. 314 stream).
const tagPDFObjType kPDFTypeKindBase = 306;
// No type: no superclass, no default, the end of a table.
const tagPDFObjType kPDFTypeNone = 315;
const tagPDFObjType kPDFTypeNotIdentified = 316;
// Any object: agents register for it to see everything.
const tagPDFObjType kPDFTypeAny = 317;

// True for an id a caller may pass: a role 0..514 (315..317 included).
inline bool IsValidPDFObjType(tagPDFObjType t) {
  return t < iNumPDFTypeTransitions;
}
// The id's name without the kPDFType_ prefix, or null for an id out of range.
const char* PDFObjTypeName(tagPDFObjType t);

#endif
