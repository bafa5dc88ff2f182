// The comments a check run attaches for its findings, made through the script engine. Each
// carries the private entry /VettlersAccCheck (/Page or /Structure, after the pass that made
// it), so the checker knows its own: a later run removes them before attaching its own, and
// the page checks do not count them as findings.
#ifndef PLUGIN_ACCCHECK_ACCCOMMENTS_H
#define PLUGIN_ACCCHECK_ACCCOMMENTS_H

#include "AccCheckData.h"

// The comments of one page's findings. Run inside the run's frame; throws library exceptions
// for host failures; a comment the engine refuses is left out.
void AttachErrorAnnots(AccCheckResults* results, AccCheckData* data);
// The comments of the structure pass: one red square per element with a page; an element
// without content gets none. Nothing when results says the document refuses comments.
void AttachStructErrorAnnots(AccCheckResults* results, AccStructCheckData* sdata);

// A page, or a structure pass, that finds nothing this time keeps none of an earlier run's
// comments of its kind. Nothing when results says the document refuses comments.
void AccRemovePageComments(AccCheckResults* results, PDPage page);
void AccRemoveStructComments(AccCheckResults* results, PDDoc doc);

// Turns the rectangle's corners, in place, into the points the viewer's info gives for them
// in the page view (LudoView 380): first (left, top), then (right, bottom). Plain host calls:
// may raise.
void UserRectToInfo(LVPageView view, LSFixedRect* rect);

// Whether the annotation dictionary is one of the checker's comments. Plain host calls: may
// raise.
bool AccIsOwnComment(KelObj annot);

#endif
