/*
 * Links an annotation and its page to each other in one guarded qpdf step, then tells the document
 * which object was altered.
 */
#include "annots.h"

#include "host/core/error.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

namespace host {
namespace pdmodel {

QPDFObjectHandle addAnnotation(kel::Document& doc, int pageIndex, QPDFObjectHandle annot) {
  return kel::guardQpdf(doc, [&] {
    auto pages = QPDFPageDocumentHelper(*doc.qpdf).getAllPages();
    if (pageIndex < 0 || static_cast<std::size_t>(pageIndex) >= pages.size())
      throw HostError(LSErrBadParameter,
                      "no page " + std::to_string(pageIndex) + " in " + doc.label());
    QPDFObjectHandle page = pages[static_cast<std::size_t>(pageIndex)].getObjectHandle();
    annot.replaceKey("/P", page);
    QPDFObjectHandle made = doc.qpdf->makeIndirectObject(annot);
    QPDFObjectHandle annots = page.getKey("/Annots");
    // The object reported is the one whose contents change: an existing array when there is one,
    // or the page when it gains a new /Annots. A check for changes compares these addresses.
    const void* changed = annots.getObjectPtr();
    if (!annots.isArray()) {
      annots = QPDFObjectHandle::newArray();
      page.replaceKey("/Annots", annots);
      changed = page.getObjectPtr();
    }
    annots.appendItem(made);
    doc.touch(changed);
    return made;
  });
}

} // namespace pdmodel
} // namespace host
