#include "docevents.h"

#include "windows.h"

#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/thunk.h"
#include "host/kel/save.h"

namespace host {
namespace view {

void releasePDDoc(kel::Document& doc) {
  if (--doc.pdRefs > 0) return;
  uint32_t serial = doc.serial;
  if (doc.isPDDoc) notifyDocument(LV_NOTIFY_DOC_WILL_CLOSE, kel::pdDocOf(doc));
  if (kel::Document* still = kel::findDocument(serial)) kel::closeDocument(*still);
}

void savePDDoc(kel::Document& doc, const std::string& target) {
  uint32_t serial = doc.serial;
  if (doc.isPDDoc) {
    PDDocSaveParamsRec params{sizeof(PDDocSaveParamsRec), target.c_str()};
    notifyDocument(LV_NOTIFY_DOC_WILL_SAVE, kel::pdDocOf(doc), &params);
  }
  kel::saveDocument(kel::documentBySerial(serial), target);
}

namespace {

void pdDocRelease(PDDoc doc) {
  releasePDDoc(kel::documentOf(doc));
}

} // namespace
} // namespace view

// Releasing a PD document is the viewer's: those who asked hear of its closing first.
void fillDocEventTables(HostTable& pdmodel) {
  HOST_FILL(pdmodel, PDModel, DocRelease, view::pdDocRelease);
}

} // namespace host
