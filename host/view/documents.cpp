/*
 * Keeps the serial numbers of the viewer's documents in a list ordered from back to front, and
 * opens, raises and closes documents through it. The list holds serials and not pointers, so a
 * document closed elsewhere shows up as a failed lookup. Opening first looks for the same file
 * among the listed documents, and otherwise opens it and adds it at the front end.
 */
#include "documents.h"

#include "docevents.h"

#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/thunk.h"
#include "host/files/paths.h"
#include "host/kel/document.h"

#include "pageviews.h"
#include "panels.h"

#include <sys/stat.h>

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

// Two names of one file: the same device and inode, else the same text.
bool sameFile(const std::string& a, const std::string& b) {
  // Device and inode match through links and different spellings of a path. If either name cannot
  // be looked up on disk, just the text can tell them apart.
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return a == b;
}

} // namespace

LVDoc openViewerDocument(const std::string& path, const std::string& password) {
  for (auto it = shown().begin(); it != shown().end(); ++it) {
    kel::Document* d = kel::findDocument(*it);
    if (d && !d->path.empty() && sameFile(d->path, path)) {
      // The document already open comes to the front.
      uint32_t serial = *it;
      // The serial was copied first, since erasing invalidates the iterator. With {3, 5, 8}
      // listed, raising 3 gives {5, 8, 3}.
      shown().erase(it);
      shown().push_back(serial);
      return kel::lvDocOf(*d);
    }
  }
  kel::OpenOptions options;
  // The password counts just for a file opened here; a document already listed was returned above
  // without looking at it.
  options.password = password;
  kel::Document& d = kel::openDocument(path, options); // holds the viewer's reference
  shown().push_back(d.serial);
  return kel::lvDocOf(d);
}

void closeViewerDocument(LVDoc doc) {
  kel::Document& d = kel::documentOf(doc);
  // A document can be known to kel without being listed here, so this is checked before anything
  // is taken down.
  auto it = std::find(shown().begin(), shown().end(), d.serial);
  if (it == shown().end()) throw HostError(LSErrBadHandle, "a viewer document that was closed");
  // Panels and page view find their state through the open document, so they go before the
  // reference does. The list entry goes before the release too, so that a handler of notification
  // 59 no longer finds this document in front.
  closePanels(doc);
  closePageView(doc);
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
