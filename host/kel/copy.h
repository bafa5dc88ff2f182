// Copies of objects (Kel 51), within one document or into another. Both walks keep their
// work in explicit stacks, so deep or cyclic graphs cannot exhaust the call stack.
#ifndef HOST_KEL_COPY_H
#define HOST_KEL_COPY_H

#include "document.h"

namespace host {
namespace kel {

// A copy of `object` (which lives in `source`) that belongs to `target`.
// - Same document: the direct structure is copied; indirect objects it refers to stay shared
//   references. An indirect stream is copied as a new stream; another indirect object as a
//   direct copy of its value.
// - Another document: the object and every indirect object it reaches are copied, each once,
//   stream data included (read at once, so the copy outlives the source). References to the
//   source's pages other than the object itself become null, so copying an annotation does
//   not drag its whole document along (qpdf's rule for foreign copies). The answer is an
//   indirect object when `object` is indirect.
QPDFObjectHandle copyObject(Document& source, QPDFObjectHandle object, Document& target);

// True when `container`'s direct structure holds the object at `target` (indirect references
// are not followed). Used to refuse puts that would make a direct cycle.
bool holdsDirectly(QPDFObjectHandle container, const void* target);

} // namespace kel
} // namespace host

#endif
