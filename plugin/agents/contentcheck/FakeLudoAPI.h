// Changes the content detector makes for which the host has no call of its own: an image's
// alternates, and a widget's action.
#ifndef PLUGIN_AGENTS_CONTENTCHECK_FAKELUDOAPI_H
#define PLUGIN_AGENTS_CONTENTCHECK_FAKELUDOAPI_H

#include "hostapi/types.h"

#include <cstdint>

// The number of alternates of an image stream (0 when /Alternates is not an array). An object
// that is not a stream raises LSErrGeneral.
uint32_t ImageCountAlternates(KelObj image);
// Removes the image's /Alternates (array or not) and tells the host; answers how many
// alternates the array held. page may be null.
uint32_t ImageRemoveAlternates(PDPage page, KelObj image, unsigned short onPage);
// Removes the /A action of a widget annotation.
void PDWidgetAnnotRemoveAction(PDAnnot widget);

#endif
