// Saving a document into a temporary file in the target's folder, flushed to disk, then renamed
// over the target. The input file is never written, unless it is also the target, and a failed
// save leaves the target as it was. A document unchanged since it was read is saved as the
// input's bytes; otherwise it is written keeping the input's object streams and its streams'
// data as they are (no filter taken off or added): by the host's own writer when it was read
// with object streams and is not encrypted (objstmsave.h), by qpdf's writer otherwise. When that
// comes out larger than the input, qpdf's writer puts the objects into object streams and the
// smaller of the two is kept.
#ifndef HOST_KEL_SAVE_H
#define HOST_KEL_SAVE_H

#include "document.h"

#include <string>

namespace host {
namespace kel {

struct SaveOptions {
  bool deterministicID = false; // identifiers from the content, for reproducible output
};

// Throws HostError naming the target (LSErrFileWrite, LSErrFileOpen) on failure. On success
// the document's unsaved-change bits (PDModel 74, the two lowest) are cleared.
void saveDocument(Document& doc, const std::string& target, const SaveOptions& options = {});

} // namespace kel
} // namespace host

#endif
