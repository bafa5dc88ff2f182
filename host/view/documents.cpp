#include "documents.h"

#include "docevents.h"

#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/thunk.h"
#include "host/files/paths.h"
#include "host/kel/document.h"

#include <algorithm>
#include <vector>

namespace host {
namespace view {
namespace {

// Serial numbers of the open viewer documents, the front one last.
std::vector<uint32_t>& shown() {
  static std::vector<uint32_t> v;
  return v;
}

LVDoc lvGetActiveDoc(void) {
  return frontDocument();
}

PDDoc lvDocGetPDDoc(LVDoc doc) {
  return kel::pdDocOf(kel::documentOf(doc));
}

LVDoc lvOpenDoc(LSPathName path, LSFileSys fs, int32_t) {
  files::checkFileSys(fs);
  return openViewerDocument(files::pathOf(path));
}

} // namespace

LVDoc openViewerDocument(const std::string& path, const std::string& password) {
  for (uint32_t s : shown()) {
    kel::Document* d = kel::findDocument(s);
    if (d && d->path == path) return kel::lvDocOf(*d);
  }
  kel::OpenOptions options;
  options.password = password;
  kel::Document& d = kel::openDocument(path, options); // holds the viewer's reference
  shown().push_back(d.serial);
  return kel::lvDocOf(d);
}

void closeViewerDocument(LVDoc doc) {
  kel::Document& d = kel::documentOf(doc);
  auto it = std::find(shown().begin(), shown().end(), d.serial);
  if (it == shown().end()) throw HostError(LSErrBadHandle, "a viewer document that was closed");
  shown().erase(it);
  releasePDDoc(d);
}

LVDoc frontDocument() {
  while (!shown().empty()) {
    kel::Document* d = kel::findDocument(shown().back());
    if (d && d->isPDDoc) return kel::lvDocOf(*d);
    shown().pop_back(); // released elsewhere
  }
  return nullptr;
}

std::size_t viewerDocuments() {
  return shown().size();
}

void closeAllViewerDocuments() {
  shown().clear();
}

} // namespace view

void fillViewDocumentTables(HostTable& t) {
  HOST_FILL(t, LudoView, GetActiveDoc, view::lvGetActiveDoc);
  HOST_FILL(t, LudoView, DocGetPDDoc, view::lvDocGetPDDoc);
  HOST_FILL(t, LudoView, OpenDoc, view::lvOpenDoc);
}

} // namespace host
