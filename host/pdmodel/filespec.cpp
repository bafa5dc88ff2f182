// File specifications: "PDModel" 253-256 and the embedded-file pair of "CoreTool" (141, 161).
// A file specification is a value over its dictionary; its file is the UF entry, else F, read as
// a PDF text string.
#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/thunk.h"
#include "host/files/paths.h"
#include "host/kel/document.h"
#include "host/kel/objects.h"

#include <string>

namespace host {
namespace {

using kel::guardQpdf;
using kel::Resolved;

KelObj bitsOf(PDFileSpec s) {
  return KelObj{s.a, s.b};
}

// Throws for anything but a dictionary, so callers can read keys from the result at once; its
// document is what their guarded reads run under.
Resolved needSpecDict(KelObj obj) {
  Resolved r = kel::resolve(obj);
  if (!r.doc || !guardQpdf(*r.doc, [&] { return r.object.isDictionary(); }))
    throw HostError(LSErrBadParameter, "a file specification is a dictionary");
  return r;
}

// The file specification's file system is a URL's, or one this host does not have.
bool namesNoLocalFile(Resolved& r) {
  // A missing /FS, or one that is not a name, counts as local; a name such as /URL does not.
  return guardQpdf(*r.doc, [&] {
    QPDFObjectHandle fs = r.object.getKey("/FS");
    return fs.isName() && fs.getName() != "/Local";
  });
}

std::string fileNameOf(Resolved& r) {
  return guardQpdf(*r.doc, [&] {
    // A /UF that is not a string falls through to /F. With neither, the answer is empty, which
    // callers take as no file.
    for (const char* key : {"/UF", "/F"}) {
      QPDFObjectHandle name = r.object.getKey(key);
      if (name.isString()) return name.getUTF8Value();
    }
    return std::string();
  });
}

// The value holds just the handle's two words, so each later call resolves and checks the
// dictionary again.
PDFileSpec fsFromKelObj(KelObj dict) {
  needSpecDict(dict);
  return PDFileSpec{dict.a, dict.b};
}

KelObj fsGetKelObj(PDFileSpec spec) {
  needSpecDict(bitsOf(spec));
  return bitsOf(spec);
}

LSFileSys fsGetFileSys(PDFileSpec spec) {
  Resolved r = needSpecDict(bitsOf(spec));
  if (namesNoLocalFile(r) || fileNameOf(r).empty()) return nullptr;
  return files::defaultFileSys();
}

LSPathName fsAcquirePath(PDFileSpec spec, LSPathName base) {
  Resolved r = needSpecDict(bitsOf(spec));
  if (namesNoLocalFile(r)) return nullptr;
  std::string name = fileNameOf(r);
  if (name.empty()) return nullptr;
  // A relative name is joined to the folder of the base: base /docs/a.pdf and name img/b.png give
  // /docs/img/b.png. A base without a slash leaves the name as it is, and ".." parts are not
  // folded here.
  if (name[0] != '/' && base) {
    const std::string& b = files::pathOf(base);
    std::size_t slash = b.rfind('/');
    if (slash != std::string::npos) name = b.substr(0, slash + 1) + name;
  }
  return files::makePath(name);
}

// Unlike the calls above, a handle that is no dictionary gets the null object here, not an error.
KelObj ctFileSpecEmbeddedFile(KelObj dict) {
  Resolved r = kel::resolve(dict);
  if (!r.doc || !guardQpdf(*r.doc, [&] { return r.object.isDictionary(); })) return kel::nullObj();
  QPDFObjectHandle file = guardQpdf(*r.doc, [&] {
    QPDFObjectHandle ef = r.object.getKey("/EF");
    if (!ef.isDictionary()) return QPDFObjectHandle::newNull();
    QPDFObjectHandle f = ef.getKey("/UF");
    // /F is returned whatever it holds, even null, so a caller learns whether it got a stream from
    // ctEmbeddedFileIsValid.
    return f.isStream() ? f : ef.getKey("/F");
  });
  return kel::wrap(*r.doc, file);
}

int16_t ctEmbeddedFileIsValid(KelObj file) {
  return kel::kindOfHandle(file) == KelStream ? 1 : 0;
}

} // namespace

void fillFileSpecTables(HostTable& pdmodel, HostTable& coretool) {
  HOST_FILL(pdmodel, PDModel, FileSpecFromKelObj, fsFromKelObj);
  HOST_FILL(pdmodel, PDModel, FileSpecGetFileSys, fsGetFileSys);
  HOST_FILL(pdmodel, PDModel, FileSpecAcquirePath, fsAcquirePath);
  HOST_FILL(pdmodel, PDModel, FileSpecGetKelObj, fsGetKelObj);
  HOST_FILL(coretool, CoreTool, FileSpecEmbeddedFile, ctFileSpecEmbeddedFile);
  HOST_FILL(coretool, CoreTool, EmbeddedFileIsValid, ctEmbeddedFileIsValid);
}

} // namespace host
