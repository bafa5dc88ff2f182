// Colour values with their colour space (gray, RGB, CMYK or none): conversions, 8-bit
// packing, PDF colour arrays and the content-stream operator that sets the colour.
#ifndef PLUGIN_UTIL_MICOLOR_H
#define PLUGIN_UTIL_MICOLOR_H

#include "hostapi/types.h"

#include <cstddef>
#include <cstdint>

#define PDColorSpaceGray ((int8_t)0)
#define PDColorSpaceRGB ((int8_t)1)
#define PDColorSpaceCMYK ((int8_t)2)
#define PDColorSpaceNone ((int8_t)127) /* a colour without components */

struct PDColorValue {
  int8_t space;
  LSFixed value[4]; // unused values are 0
};

// The longest text LFPDColorValueGetScript writes, its terminating zero included: four
// numbers of at most 33 characters, three blanks and " RG".
const std::size_t kColorScriptSize = 4 * 33 + 3 + 3 + 1;

void LFPDColorValueSet(PDColorValue* c, int8_t space, LSFixed v0, LSFixed v1, LSFixed v2,
                       LSFixed v3);
LSBool LFPDColorValueIs(const PDColorValue* c, int8_t space);
LSBool LFPDColorValueEqual(const PDColorValue* a, const PDColorValue* b);
// False for a target other than gray, RGB, CMYK or none (the colour is left as it was).
LSBool LFPDColorValueConvert(PDColorValue* c, int8_t target);
void LFPDColorValueFromRGB(PDColorValue* c, uint16_t r, uint16_t g, uint16_t b);
LSBool LFPDColorValueGetRGB(const PDColorValue* c, uint16_t* r, uint16_t* g, uint16_t* b);
void LSInt32ToPDColorValue(uint32_t packed, PDColorValue* c, int8_t space);
KelObj LFPDColorValueGetKelObj(KelDoc doc, const PDColorValue* c);
// Null when the object is not an array.
PDColorValue* LFPDColorValueFromKelObj(KelObj obj, PDColorValue* c);
// Writes "r g b rg" and the like into out, of size bytes; raises LSErrBadParameter when size is
// below kColorScriptSize.
char* LFPDColorValueGetScript(const PDColorValue* c, char* out, std::size_t size, LSBool stroke);

#endif
