// Facts about the file a document was read from, for accounting of its bytes: the size, the
// first bytes, where each indirect object lies, which objects sit in object streams, the
// cross-reference sections, the linearization dictionary and its hint streams, and the
// end-of-file markers. Read from qpdf's cross-reference table and from the file's bytes.
#ifndef HOST_KEL_FACTS_H
#define HOST_KEL_FACTS_H

#include "document.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {
namespace kel {

// An object stored at its own place in the file: "N G obj" through "endobj".
struct ObjectSpan {
  int number = 0;
  int generation = 0;
  int64_t offset = 0;
  int64_t length = 0;
};

// An object kept inside an object stream.
struct CompressedObject {
  int number = 0;
  int stream = 0; // the object number of the object stream
  int index = 0;  // its place in that stream
};

// One cross-reference section: a table from "xref" up to "trailer", or a cross-reference
// stream object.
struct XRefSection {
  int64_t offset = 0;
  int64_t length = 0;
  bool isStream = false;
};

struct FileFacts {
  int64_t fileSize = 0;
  std::string head;                         // the first 1024 bytes (fewer for a shorter file)
  std::vector<ObjectSpan> objects;          // by offset
  std::vector<CompressedObject> compressed; // by object number
  std::vector<XRefSection> xref;            // in the order the file chains them
  int64_t xrefBytes = 0;                    // their lengths added up
  bool linearized = false;
  std::string linearizationDict;                  // "N G obj ... endobj" of the first object
  std::vector<std::pair<int64_t, int64_t>> hints; // (offset, length) of each hint stream
  int64_t hintBytes = 0;
  std::vector<int64_t> eofMarkers; // offsets of each "%%EOF"
};

// Throws HostError for a document without a file (a new one) or a read error.
FileFacts fileFacts(Document& doc);

// The offsets of the "%%EOF" markers; false when the document has no file to scan.
bool eofMarkers(Document& doc, std::vector<int64_t>* out);

// Up to n bytes of the file from offset.
std::string fileBytes(Document& doc, int64_t offset, std::size_t n);
int64_t fileSize(Document& doc);

} // namespace kel
} // namespace host

#endif
