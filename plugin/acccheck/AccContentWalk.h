// The walk over one page's content elements: depth first, in content order, without
// recursion. Every step is handed to a callback together with the levels that enclose it, so
// a check can find the marked-content containers around an element.
//
// Order of visits: a content list before each of its elements and once more after them; an
// element without content once (kind 1); types 11 and 18 twice (kind 1, then 7 or 10); types
// 12, 4 and 17 three times (kind 1, then their own kind with index 0 before their content is
// walked and with index 1 after it). While a container's content is walked, the container's
// level is on the stack above the list that holds it.
#ifndef PLUGIN_ACCCHECK_ACCCONTENTWALK_H
#define PLUGIN_ACCCHECK_ACCCONTENTWALK_H

#include "plugin/talm/talmdynarray.h"
#include "plugin/talm/talmcaught.h"

#include "hostapi/types.h"
#include "hostapi/errors.h"

#include <cstdint>

// Level kinds.
enum : int32_t {
  kContentList = 0,
  kContentElement = 1,
  kContentContainer = 2, // element type 12
  kContentForm = 3,      // element type 4
  kContentGroup = 4,     // element type 17
  kContentClip = 7,      // element type 11
  kContentOther = 10,    // element type 18
};

// One level of the walk: an element level (element set) or a content-list level (content
// set). index: the next element of a list; for kinds 2 to 4, 1 once their content was entered.
struct tagContentState {
  PDEElement element;
  PDEContent content;
  int32_t index;
  int32_t kind;
  int32_t count;
};

typedef TALMStackOverlay<tagContentState*> ContentStack;

// Called for every step; the stack holds the ancestors of current (the nearest on top). Its
// answer is ignored. It must change neither the levels nor the stack.
typedef uint16_t (*ContentCallback)(const tagContentState* current, const ContentStack* stack,
                                    void* clientData);

// Walks the page's content; false when the page has no content (the callback is not called).
// A host error, from the host or the callback, ends the walk: the page content is released
// and the error raised again. Acquires the content with the given extension handle.
uint16_t PDPageTraverseContent(PDPage page, ContentCallback callback, void* clientData,
                               uint32_t extension);

void AccRaise(uint32_t code);

// Readers of the stack: its number of levels and level i (0 is the page's list).
uint32_t ContentStackCount(const ContentStack* stack);
const tagContentState* ContentStackLevel(const ContentStack* stack, uint32_t i);

// Runs library code that may throw: the exception becomes the host code it stands for, raised
// once f's scope is left (no C++ object is alive across the raise). Host raises inside f pass.
template <class F> void AccRaiseLibraryErrors(F&& f) {
  if (uint32_t code = TALMCodeOfCall(f)) AccRaise(code);
}

#endif
