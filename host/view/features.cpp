/*
 * Holds the settings of the optional tables and the procedures that answer from them. The setters
 * write plain globals that the table procedures read at each call, so a change shows at once, even
 * after the tables are filled.
 */
#include "features.h"

#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/thunk.h"
#include "host/files/paths.h"
#include "host/kel/document.h"

#include <qpdf/QPDF.hh>

#include <cstdlib>
#include <unistd.h>

namespace host {
namespace features {
namespace {

Offer gOffer;
bool gRunning = false;
std::string gFolder;

LSBool featIsRunning(void) {
  return gRunning ? 1 : 0;
}

LSPathName featOutputFolder(void) {
  std::string folder = gFolder;
  if (folder.empty()) {
    // With a null buffer getcwd allocates the result itself, so it is copied and then freed with
    // free.
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) throw HostError(LSErrGeneral, "the feature has no output folder");
    folder = cwd;
    std::free(cwd);
  }
  return files::makePath(folder);
}

// A document's form has XFA when its /AcroForm holds an /XFA entry.
LSBool xfaDocHasXFA(PDDoc doc) {
  kel::Document& d = kel::documentOf(doc);
  return kel::guardQpdf(d, [&] {
    // A missing /AcroForm comes back as a null object. The dictionary test comes first, so the key
    // is not looked up in something that is no dictionary.
    QPDFObjectHandle form = d.qpdf->getRoot().getKey("/AcroForm");
    return form.isDictionary() && form.hasKey("/XFA") ? 1 : 0;
  });
}

} // namespace

void offer(const Offer& o) {
  gOffer = o;
}
const Offer& offered() {
  return gOffer;
}
void setFeatRunning(bool on) {
  gRunning = on;
}
void setFeatFolder(const std::string& folder) {
  gFolder = folder;
}

} // namespace features

void fillFeatTable(HostTable& feat) {
  using namespace features;
  HOST_FILL(feat, Feat, IsRunning, featIsRunning);
  HOST_FILL(feat, Feat, OutputFolder, featOutputFolder);
}

void fillXFATable(HostTable& xfa) {
  using namespace features;
  HOST_FILL(xfa, XFA, DocHasXFA, xfaDocHasXFA);
}

} // namespace host
