// Structure-element helpers shared by the page checks and the structure pass. Every type test
// of the checks compares base types: an element's own type mapped through the tree's role map.
// These raise what the host raises; callers hold the frames.
#ifndef PLUGIN_ACCCHECK_ACCSTRUCTELEM_H
#define PLUGIN_ACCCHECK_ACCSTRUCTELEM_H

#include "hostapi/hft.h"
#include "hostapi/types.h"

// The element's type through the role map; LSAtomNull for an element without a type.
LSAtom GetBaseType(KelObj element);
// Whether the element's base type is a or b.
LSBool IsType(KelObj element, LSAtom a, LSAtom b);
// Tables and rows describe their content as a whole: what lies inside needs no text of its own.
LSBool ChildrenDontNeedAlt(KelObj element);
// Whether the element has a non-empty alternate or actual text.
LSBool HasValidAlt(KelObj element);

#endif
