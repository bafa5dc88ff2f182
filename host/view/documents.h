// The viewer's documents (LVDoc): documents the application opened by path. The most recently
// opened one that is still open is the front document (LudoView 12).
#ifndef HOST_VIEW_DOCUMENTS_H
#define HOST_VIEW_DOCUMENTS_H

#include "hostapi/types.h"

#include <cstddef>
#include <string>

namespace host {
namespace view {

// Opens the file as a PDF document shown by the viewer, or answers the viewer document that
// already shows it. Throws HostError naming the file when it cannot be read.
LVDoc openViewerDocument(const std::string& path, const std::string& password = "");
// Closes the viewer document; its PDDoc goes when no one else holds it.
void closeViewerDocument(LVDoc doc);
LVDoc frontDocument(); // null when none is open
std::size_t viewerDocuments();
void closeAllViewerDocuments();

} // namespace view
} // namespace host

#endif
