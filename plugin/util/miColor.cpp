/*
 * Does colour arithmetic in 16.16 fixed point, where 0x10000 is full intensity. Colours come in
 * from RGB numbers, a packed integer or a PDF array, move between gray, RGB and CMYK in
 * LFPDColorValueConvert, and leave as RGB numbers, a PDF array or operator text. There is no
 * shared state: everything works on the caller's PDColorValue, and setAll writes all four
 * components at once so that those a space does not use become zero.
 */
#include "miColor.h"

#include "plugin/util/miStrings.h"
#include "plugin/shell/miHFT.h"
#include "hostapi/fixed.h"

#include <cstring>

namespace {

const LSFixed kOne = LSFixedOne;
const LSFixed kHalf = 0x8000;
// Weights of 0.30, 0.59 and 0.11 in 16.16. They add up to exactly 65536, so white keeps full
// intensity as gray; a change to one has to be balanced in the others.
const LSFixed kRedWeight = 19661, kGreenWeight = 38666, kBlueWeight = 7209;

LSFixed minOne(LSFixed v) {
  return v < kOne ? v : kOne;
}

void setAll(PDColorValue* c, int8_t space, LSFixed v0, LSFixed v1, LSFixed v2, LSFixed v3) {
  c->space = space;
  c->value[0] = v0;
  c->value[1] = v1;
  c->value[2] = v2;
  c->value[3] = v3;
}

LSFixed weighted(LSFixed r, LSFixed g, LSFixed b) {
  return LudoSupport_FixedMul(r, kRedWeight) + LudoSupport_FixedMul(g, kGreenWeight) +
         LudoSupport_FixedMul(b, kBlueWeight);
}

// Masks to the low byte, so callers can pass a shifted packed value without clearing the bits
// above it.
LSFixed fromByte(uint32_t b) {
  return LSFixedFromDoublePlusHalf(static_cast<float>(b & 0xFF) / 255.0f);
}

void printNumber(LSFixed v, char* out) {
  char number[34];
  LudoSupport_FixedToText(v, number, sizeof number, 6);
  miStrcatSAFE(out, number);
}

char* grayScript(LSFixed v, char* out, LSBool stroke) {
  printNumber(v, out);
  miStrcatSAFE(out, stroke ? " G" : " g");
  return out;
}

} // namespace

void LFPDColorValueSet(PDColorValue* c, int8_t space, LSFixed v0, LSFixed v1, LSFixed v2,
                       LSFixed v3) {
  setAll(c, space, v0, v1, v2, v3);
}

LSBool LFPDColorValueIs(const PDColorValue* c, int8_t space) {
  return c->space == space;
}

// The same pointer, two nulls included, is equal at once. Two None colours are equal whatever
// their values hold, while separate colours of an unlisted space are unequal even with identical
// values.
LSBool LFPDColorValueEqual(const PDColorValue* a, const PDColorValue* b) {
  if (a == b) return 1;
  if (!a || !b || a->space != b->space) return 0;
  int n;
  switch (a->space) {
  case PDColorSpaceGray:
    n = 1;
    break;
  case PDColorSpaceRGB:
    n = 3;
    break;
  case PDColorSpaceCMYK:
    n = 4;
    break;
  case PDColorSpaceNone:
    return 1;
  default:
    return 0;
  }
  for (int i = 0; i < n; ++i)
    if (a->value[i] != b->value[i]) return 0;
  return 1;
}

LSBool LFPDColorValueConvert(PDColorValue* c, int8_t target) {
  if (target != PDColorSpaceGray && target != PDColorSpaceRGB && target != PDColorSpaceCMYK &&
      target != PDColorSpaceNone)
    return 0;
  if (c->space == target) return 1;
  if (target == PDColorSpaceNone) {
    setAll(c, PDColorSpaceNone, 0, 0, 0, 0);
    return 1;
  }
  const LSFixed* v = c->value;
  const LSFixed v0 = v[0], v1 = v[1], v2 = v[2], v3 = v[3];
  // None and the unchanged space are already dealt with, so for a gray, RGB or CMYK source two
  // targets remain and each else stands for just one of them.
  switch (c->space) {
  // In CMYK, gray goes into black alone: 0.25 (0x4000) becomes K 0xC000, and the CMYK case below
  // turns that back into 0x4000.
  case PDColorSpaceGray:
    if (target == PDColorSpaceRGB)
      setAll(c, target, v0, v0, v0, 0);
    else
      setAll(c, target, 0, 0, 0, kOne - v0);
    break;
  case PDColorSpaceRGB:
    if (target == PDColorSpaceGray)
      setAll(c, target, weighted(v0, v1, v2), 0, 0, 0);
    else
      setAll(c, target, kOne - v0, kOne - v1, kOne - v2, 0);
    break;
  case PDColorSpaceCMYK:
    if (target == PDColorSpaceGray) {
      // Ink darkens, so the weighted inks plus black are taken from one; a sum above one gives
      // gray 0 instead of a negative value.
      const LSFixed s = weighted(v0, v1, v2) + v3;
      setAll(c, target, s <= kOne ? kOne - s : 0, 0, 0, 0);
    } else {
      setAll(c, target, kOne - minOne(v0 + v3), kOne - minOne(v1 + v3), kOne - minOne(v2 + v3), 0);
    }
    break;
  // A source of None or of an unlisted space becomes a mid-tone: 0x8000 in gray and RGB, half
  // black in CMYK.
  default:
    if (target == PDColorSpaceGray)
      setAll(c, target, kHalf, 0, 0, 0);
    else if (target == PDColorSpaceRGB)
      setAll(c, target, kHalf, kHalf, kHalf, 0);
    else
      setAll(c, target, 0, 0, 0, kHalf);
    break;
  }
  return 1;
}

void LFPDColorValueFromRGB(PDColorValue* c, uint16_t r, uint16_t g, uint16_t b) {
  const auto f = [](uint16_t x) { return LSFixedFromDoublePlusHalf(x / 255.0); };
  setAll(c, PDColorSpaceRGB, f(r), f(g), f(b), 0);
}

LSBool LFPDColorValueGetRGB(const PDColorValue* c, uint16_t* r, uint16_t* g, uint16_t* b) {
  PDColorValue copy = *c;
  if (!LFPDColorValueConvert(&copy, PDColorSpaceRGB)) return 0;
  // Rounds to nearest: 0x8000 * 255 + 0x8000 is 0x800000, which shifts down to 128. The 64-bit
  // product keeps large values from overflowing.
  const auto f = [](LSFixed v) { return static_cast<uint16_t>((int64_t(v) * 255 + 0x8000) >> 16); };
  *r = f(copy.value[0]);
  *g = f(copy.value[1]);
  *b = f(copy.value[2]);
  return 1;
}

// RGB is read as 0xRRGGBB with the top byte ignored, CMYK with cyan in the top byte and black in
// the lowest. An unlisted space leaves *c untouched.
void LSInt32ToPDColorValue(uint32_t packed, PDColorValue* c, int8_t space) {
  switch (space) {
  case PDColorSpaceRGB:
    setAll(c, space, fromByte(packed >> 16), fromByte(packed >> 8), fromByte(packed), 0);
    break;
  case PDColorSpaceCMYK:
    setAll(c, space, fromByte(packed >> 24), fromByte(packed >> 16), fromByte(packed >> 8),
           fromByte(packed));
    break;
  case PDColorSpaceGray:
    setAll(c, space, static_cast<LSFixed>((packed & 0xFFFF) << 16), 0, 0, 0);
    break;
  default:
    break;
  }
}

KelObj LFPDColorValueGetKelObj(KelDoc doc, const PDColorValue* c) {
  KelObj array = Kel_NewArray(doc, 0, 4);
  const int n = c->space == PDColorSpaceGray   ? 1
                : c->space == PDColorSpaceRGB  ? 3
                : c->space == PDColorSpaceCMYK ? 4
                                               : 0;
  for (int i = 0; i < n; ++i)
    Kel_ArrayPut(array, i, Kel_NewFixed(doc, 0, c->value[i]));
  return array;
}

// The array length picks the space. Lengths other than 1, 3 and 4 give None, so the empty array
// written for a None colour reads back as None; a non-array leaves *c untouched.
PDColorValue* LFPDColorValueFromKelObj(KelObj obj, PDColorValue* c) {
  if (Kel_GetType(obj) != KelArray) return nullptr;
  setAll(c, PDColorSpaceNone, 0, 0, 0, 0);
  const int32_t n = Kel_ArrayLength(obj);
  if (n != 1 && n != 3 && n != 4) return c;
  c->space = n == 1 ? PDColorSpaceGray : n == 3 ? PDColorSpaceRGB : PDColorSpaceCMYK;
  for (int32_t i = 0; i < n; ++i)
    c->value[i] = Kel_FixedValue(Kel_ArrayGet(obj, i));
  return c;
}

char* LFPDColorValueGetScript(const PDColorValue* c, char* out, std::size_t size, LSBool stroke) {
  if (!out || size < kColorScriptSize) Core_Raise(LSErrBadParameter);
  out[0] = 0;
  const LSFixed* v = c->value;
  switch (c->space) {
  case PDColorSpaceGray:
    return grayScript(v[0], out, stroke);
  case PDColorSpaceRGB:
    if (v[0] == v[1] && v[1] == v[2]) return grayScript(v[0], out, stroke);
    for (int i = 0; i < 3; ++i) {
      if (i) miStrcatSAFE(out, " ");
      printNumber(v[i], out);
    }
    miStrcatSAFE(out, stroke ? " RG" : " rg");
    return out;
  case PDColorSpaceCMYK:
    if (v[0] == v[1] && v[1] == v[2] && v[2] == v[3]) return grayScript(v[0], out, stroke);
    for (int i = 0; i < 4; ++i) {
      if (i) miStrcatSAFE(out, " ");
      printNumber(v[i], out);
    }
    miStrcatSAFE(out, stroke ? " K" : " k");
    return out;
  default:
    return out;
  }
}
