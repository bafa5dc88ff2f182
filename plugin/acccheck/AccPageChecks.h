// The checks of one page: comments and form fields, character encodings (through the word
// finder), tab order, and, over the page content walk, alternate text, language and
// membership of the structure tree. They record what they find in the page's AccCheckData and
// clear its every-element flags; they write no text. Also the two document tests the run
// makes once, and the structure-element helpers the structure checks share.
//
// Page content element types: 1 text, 2 path, 3 image, 4 form, 6 other XObject, 8 shading,
// 12 marked-content container (docs/page-content.md).
#ifndef PLUGIN_ACCCHECK_ACCPAGECHECKS_H
#define PLUGIN_ACCCHECK_ACCPAGECHECKS_H

#include "AccCheckData.h"
#include "AccContentWalk.h"
#include "AccStructElem.h"

#include "hostapi/types.h"

#include <cstdint>

// Runs the checks of one page into data; false when a check could not run (host error 40
// inside the checks, or a check without what it needs). Called inside the run's host exception
// frame: it may raise a host error and throw a library exception, and keeps nothing with a
// destructor alive across a host call.
bool AccessibilityCheckOnePage(AccCheckData* data);
// The document's accessibility security word (kAccSecurity... bits).
uint32_t PDDocGetAccSecurity(PDDoc doc);
// Whether any page of the document uses a font.
bool PDDocHasFonts(PDDoc doc);

// Element types needing a property, each list ended by kEndOfElementTypes.
const int32_t kEndOfElementTypes = 35;
extern const int32_t ElementsNeedingLangSpec[];
extern const int32_t ElementsNeedingAltText[];
extern const int32_t ElementsNeedingStruct[];

// The steps of AccessibilityCheckOnePage, in its order. Only CheckCharMaps
// answers false: without the page's document or a word finder.
uint16_t CheckAnnotations(AccCheckData* data);
uint16_t CheckCharMaps(AccCheckData* data);
uint16_t CheckTabOrder(AccCheckData* data);
// The word callback of the encoding check; client is the AccCheckData. Always true.
LSBool CheckPage(PDWordFinder finder, PDWord word, int32_t pageNumber, void* client);
// The content callback of the walk; client is the AccCheckData. 0 when a check applied.
uint16_t ContentCheck(const tagContentState* current, const ContentStack* stack, void* client);

uint16_t NeedsLangSpec(PDEElement element);
uint16_t NeedsAltText(PDEElement element);
uint16_t NeedsStructure(PDEElement element);

// Whether the walk's current element has a language, alternate text, or a place in the
// structure tree, from its enclosing containers (nearest first) and the structure elements
// that own their marked content. *needed false: the element needs none (an artifact, or
// alternate text not needed there); *figure: the nearest Figure element met, else null.
uint16_t CheckForLangSpec(const ContentStack* stack, KelObj pageObject, uint16_t hasValidStructure,
                          uint16_t* needed);
uint16_t CheckForAltTag(const ContentStack* stack, KelObj pageObject, uint16_t hasValidStructure,
                        PDEElement element, KelObj* figure, uint16_t* needed);
uint16_t CheckForStructure(const ContentStack* stack);
// The container's property dictionary has an integer MCID.
uint16_t PDEContainerHasMCID(PDEElement container);

// Structure elements: the type mapped once through the role map (LSAtomNull when the element
// has none), a test against two types, whether its children need no
// alternate text (Table, TR), and whether it has alternate or actual text.

// The font enumeration callback of PDDocHasFonts: sets *client (a uint16_t) and stops.
LSBool CheckFont(PDFont font, PDFontFlags* flags, void* client);

#endif
