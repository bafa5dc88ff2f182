// Making annotations: the document layer's side of a script's addAnnot.
#ifndef HOST_PDMODEL_ANNOTS_H
#define HOST_PDMODEL_ANNOTS_H

#include "host/kel/document.h"

namespace host {
namespace pdmodel {

// Adds the annotation dictionary to the page of that index (0-based): it becomes an indirect
// object with /P naming the page, appended to the page's /Annots (made when missing); the
// document is marked changed. Throws LSErrBadParameter for a page out of range. Answers the
// indirect annotation.
QPDFObjectHandle addAnnotation(kel::Document& doc, int pageIndex, QPDFObjectHandle annot);

} // namespace pdmodel
} // namespace host

#endif
