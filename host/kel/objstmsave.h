// Writing a document read from a file with object streams, keeping its object streams: every
// object the trailer still reaches is written once, numbered in the order met from the trailer
// (as qpdf's writer numbers them), each object of an input object stream into an output object
// stream made of that stream's reached objects (deflated once), every other object plainly,
// stream data as stored (no filter taken off or added), and the cross-reference as a stream.
// Objects nothing refers to any more are dropped. qpdf's writer does the same work writing
// every object stream twice (once to find its offsets) through a pipeline of a call per token.
#ifndef HOST_KEL_OBJSTMSAVE_H
#define HOST_KEL_OBJSTMSAVE_H

#include "document.h"

#include <cstdio>
#include <string>

namespace host {
namespace kel {

// True when the document can be written by writeKeepingObjectStreams: it was read from a file
// that has object streams, and it is not encrypted (qpdf's writer keeps the encryption).
bool canWriteKeepingObjectStreams(Document& doc);

// Writes the document into f, from its start. qpdf's exceptions pass; the caller guards.
// Throws HostError(LSErrFileWrite) naming target when f refuses bytes.
void writeKeepingObjectStreams(Document& doc, std::FILE* f, const std::string& target);

} // namespace kel
} // namespace host

#endif
