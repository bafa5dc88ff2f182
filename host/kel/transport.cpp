// Transport files (CoreTool 229): an object document written whole, in qpdf's form, with a
// header of the caller's in place of "%PDF-x.y". Kel 38 reads such a file back, given the
// header's first five bytes.
#include "document.h"

#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/thunk.h"
#include "host/files/file.h"
#include "hostapi/coretool.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFWriter.hh>

#include <cctype>
#include <climits>
#include <cstring>
#include <string>

namespace host {
namespace kel {
namespace {

// The header must keep the length of "%PDF-d.d", so that every offset qpdf wrote holds after
// the swap: five bytes of the caller's, then a version, which qpdf writes as given.
bool validHeader(const char* header) {
  if (!header || std::strlen(header) != 8) return false;
  return std::isdigit(static_cast<unsigned char>(header[5])) && header[6] == '.' &&
         std::isdigit(static_cast<unsigned char>(header[7]));
}

// The flags are taken as they stand: this host writes the same form for every value.
void kelDocSave(KelDoc doc, LSFile file, uint32_t, const KelSaveRec* rec) {
  if (!rec || rec->size < sizeof(KelSaveRec))
    throw HostError(LSErrBadParameter, "a save record of the wrong size");
  if (!validHeader(rec->header))
    throw HostError(LSErrBadParameter, "a transport header must be five bytes and a version");
  Document& d = documentOf(doc);
  files::fileOf(file);
  std::string bytes = guardQpdf(d, [&] {
    QPDFWriter w(*d.qpdf);
    w.setOutputMemory();
    w.setObjectStreamMode(qpdf_o_disable);
    w.setStreamDataMode(qpdf_s_preserve);
    w.forcePDFVersion(std::string(rec->header + 5, 3));
    w.setDeterministicID(true);
    w.write();
    Buffer* b = w.getBuffer();
    std::string out(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
    delete b;
    return out;
  });
  d.collectWarnings();
  if (bytes.compare(0, 5, "%PDF-") != 0)
    throw HostError(LSErrGeneral, d.label() + ": the writer gave no header to replace");
  bytes.replace(0, 5, rec->header, 5);
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
    throw HostError(LSErrFileWrite, d.label() + ": the transport file would exceed 2 GB");
  std::size_t done = 0;
  while (done < bytes.size()) {
    int32_t took =
        files::writeFile(file, bytes.data() + done, static_cast<int32_t>(bytes.size() - done));
    if (took < 1)
      throw HostError(LSErrFileWrite, files::fileOf(file).path + ": the disk took no more");
    done += static_cast<std::size_t>(took);
  }
}

} // namespace
} // namespace kel

void fillTransportTables(HostTable& coretool) {
  HOST_FILL(coretool, CoreTool, KelDocSave, kel::kelDocSave);
}

} // namespace host
