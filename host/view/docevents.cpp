#include "docevents.h"

#include "windows.h"

#include "host/core/error.h"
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

} // namespace view
} // namespace host
