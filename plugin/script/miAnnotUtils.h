// Annotations made through the script engine: a string map of the properties of the engine's
// annotation objects, filled by the builders below and handed to the document object's
// "addAnnot" by CreateAnnot. Failures come out as the library exception for their code.
//
// A caller makes a void aggregate, calls PrepareAnnotCAgg, the builders it needs in any order,
// then CreateAnnot. Each builder replaces the entries it writes; the keys are made from text
// (operator[](const char*)), so a map read from a script with UTF-16 keys is not the map these
// builders extend.
#ifndef PLUGIN_SCRIPT_MIANNOTUTILS_H
#define PLUGIN_SCRIPT_MIANNOTUTILS_H

#include "hostapi/pdmodel.h"
#include "plugin/script/CAgg.h"
#include "plugin/util/miColor.h"
#include "plugin/util/miMVStr.h"

#include <cstdint>
#include <vector>

// Creates one annotation in doc from the property map (left narrowed in place by the
// conversion). An annotation the engine refuses (a page out of range, an unknown type, no
// rectangle) throws LSErrGeneral, its script error cleared; a document without a script object
// throws LSErrBadParameter, and no script engine LSErrNotImplemented.
void CreateAnnot(PDDoc doc, CAgg& properties);

// "page" (0-based) and "readOnly".
void PrepareAnnotCAgg(CAgg& map, int32_t page, LSBool readOnly);
// "contents" and "title", copies of the strings given; a null string leaves its entry alone.
void SetCAggAnnotContents(CAgg& map, MVStr contents, MVStr title);
// "strokeColor" and "fillColor", each only when given.
void SetCAggAnnotColors(CAgg& map, const PDColorValue* stroke, const PDColorValue* fill);
// "popupRect" when given, and "popupOpen".
void SetCAggAnnotPopup(CAgg& map, const LSFixedRect* rect, LSBool open);
// "quads": a vector of the n quadrilaterals (void for n <= 0); more than CAgg::kMaxVectorSize
// throws LSErrBadParameter with the map untouched.
void SetCAggAnnotQuads(CAgg& map, const LSFixedQuad* quads, int32_t n);

// The type builders: "type", and the type's geometry when given.
void SetCAggTextAnnot(CAgg& map, const LSFixedPoint* point);
// A null font leaves "textFont" alone.
void SetCAggFreeTextAnnot(CAgg& map, const LSFixedRect* rect, MVStr font, int32_t size,
                          int32_t alignment, int32_t width);
void SetCAggHighlightAnnot(CAgg& map, const LSFixedQuad* quads, int32_t n);
void SetCAggStrikeoutAnnot(CAgg& map, const LSFixedQuad* quads, int32_t n);
void SetCAggUnderlineAnnot(CAgg& map, const LSFixedQuad* quads, int32_t n);
void SetCAggSquigglyAnnot(CAgg& map, const LSFixedQuad* quads, int32_t n);
void SetCAggSquareAnnot(CAgg& map, const LSFixedRect* rect);
void SetCAggCircleAnnot(CAgg& map, const LSFixedRect* rect);
// "type", "width" and "gestures", a vector of copies of the gestures (each a vector of points
// or of numbers).
void SetCAggInkAnnot(CAgg& map, const std::vector<CAgg>& gestures, int32_t width);

#endif
