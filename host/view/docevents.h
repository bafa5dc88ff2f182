// Closing and saving a PDF document the way the viewer does: the libraries registered for
// notification 59 (will close) or 56 (will save) hear of it first, while the document is
// still open and unchanged.
#ifndef HOST_VIEW_DOCEVENTS_H
#define HOST_VIEW_DOCEVENTS_H

#include "host/kel/document.h"

#include <string>

namespace host {
namespace view {

// Drops one reference to the PDF document; the last one sends 59 and closes it. A handler
// that closes the document itself is allowed: it is closed once.
void releasePDDoc(kel::Document& doc);
// Sends 56, then saves the document to `target` (kel::saveDocument). A handler that closes
// the document makes the save raise LSErrBadHandle.
void savePDDoc(kel::Document& doc, const std::string& target);

} // namespace view
} // namespace host

#endif
