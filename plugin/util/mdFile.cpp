#include "mdFile.h"

#include "miUtils.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"

#include <cstring>

namespace {

// Clean-up that must not fail the caller: a host refusal is absorbed.
void destroyTextQuietly(LSText t) {
  if (!t) return;
  MI_DURING
  LSExtra_TextDestroy(t);
  MI_HANDLER
  MI_END_HANDLER
}

void releasePathQuietly(LSPathName p) {
  if (!p) return;
  MI_DURING
  LudoSupport_PathRelease(nullptr, p);
  MI_HANDLER
  MI_END_HANDLER
}

} // namespace

LSPathName miCreateTempFile(const char* name) {
  if (!name) return nullptr;
  volatile LSText text = nullptr;
  volatile LSPathName path = nullptr;
  MI_DURING
  text = LSExtra_TextFromEncoded(name, PDModel_HostEncoding());
  path = miCreateLSTempFile(text);
  MI_HANDLER
  path = nullptr;
  MI_END_HANDLER
  if (text) {
    MI_DURING
    LSExtra_TextDestroy(text);
    MI_HANDLER
    MI_END_HANDLER
  }
  return path;
}

LSPathName miCreateLSTempFile(LSText name) {
  if (!name) return nullptr;
  volatile LSPathName temp = nullptr;
  volatile LSPathName parent = nullptr;
  volatile LSPathName folder = nullptr;
  volatile LSPathName result = nullptr;
  volatile LSText folderName = nullptr;
  volatile LSText fileName = nullptr;
  volatile bool folderMade = false;
  LSAtom withText = Core_Atom("FolderPathNameWithLSText");
  MI_DURING
  // The file takes the part of the name after its last '/'; "." and ".." name no file.
  const char* bytes = LSExtra_TextEncodedBytes(name, LSEncodingUTF8);
  const char* slash = std::strrchr(bytes, '/');
  const char* base = slash ? slash + 1 : bytes;
  if (!*base || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) MI_RETURN(nullptr);
  fileName = LSExtra_TextFromEncoded(base, LSEncodingUTF8);

  temp = LudoSupport_TempPath(nullptr, nullptr);
  if (!temp) Core_Raise(LSErrFileTempPath);
  LudoSupport_FileDelete(nullptr, temp);
  parent = LudoSupport_PathParent(nullptr, temp);
  folderName = LSExtra_TextNew();
  LudoSupport_PathLastName(nullptr, temp, folderName);
  char joined[512];
  miSnprintfSAFE(joined, sizeof joined, "%s.dir",
                 LSExtra_TextEncodedBytes(folderName, LSEncodingUTF8));
  LSExtra_TextDestroy(folderName);
  folderName = nullptr;
  folderName = LSExtra_TextFromEncoded(joined, LSEncodingUTF8);
  folder = LudoSupport_PathFromData(nullptr, withText, parent, folderName);
  LudoSupport_FolderCreate(nullptr, folder);
  folderMade = true;
  result = LudoSupport_PathFromData(nullptr, withText, folder, fileName);
  MI_HANDLER
  result = nullptr;
  MI_END_HANDLER

  if (!result && folderMade) {
    MI_DURING
    LudoSupport_FolderDelete(nullptr, folder);
    MI_HANDLER
    MI_END_HANDLER
  }
  destroyTextQuietly(folderName);
  destroyTextQuietly(fileName);
  releasePathQuietly(temp);
  releasePathQuietly(parent);
  releasePathQuietly(folder);
  return result;
}

void miDestroyTempFile(LSPathName path) {
  if (!path) return;
  volatile LSPathName parent = nullptr;
  MI_DURING
  LudoSupport_FileDelete(nullptr, path);
  parent = LudoSupport_PathParent(nullptr, path);
  LudoSupport_PathRelease(nullptr, path);
  LudoSupport_FolderDelete(nullptr, parent);
  MI_HANDLER
  MI_END_HANDLER
  if (parent) {
    MI_DURING
    LudoSupport_PathRelease(nullptr, parent);
    MI_HANDLER
    MI_END_HANDLER
  }
}
