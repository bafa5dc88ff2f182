/*
 * Makes temporary files that sit alone in a folder of their own, lists directories against a '*'
 * pattern, and finds the library's own file from what the host answers. Host path and text calls
 * may raise, so they run inside MI_DURING frames, and the makers answer null after releasing what
 * they hold. A listing is built whole by GetAllDirEntries: mdReadDir puts it in the caller's
 * iterator, mdReadNext steps through it, and mdCloseDir has to follow, because the iterator owns
 * the strings it hands out.
 */
#include "mdFile.h"

#include "plugin/util/miStrings.h"
#include "plugin/shell/PIMain.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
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
  // Both are volatile so that what was assigned inside the frame can still be read once a raise
  // has left it.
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
  // "docs/a.pdf" gives "a.pdf", while "docs/" leaves an empty base and answers null. Nothing has
  // been made yet, so leaving here skips no clean-up.
  if (!*base || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) MI_RETURN(nullptr);
  fileName = LSExtra_TextFromEncoded(base, LSEncodingUTF8);

  temp = LudoSupport_TempPath(nullptr, nullptr);
  if (!temp) Core_Raise(LSErrFileTempPath);
  // Only the name of the temp path is used further: a path ending in "abc" leads to a sibling
  // folder "abc.dir" that holds the file.
  LudoSupport_FileDelete(nullptr, temp);
  parent = LudoSupport_PathParent(nullptr, temp);
  folderName = LSExtra_TextNew();
  LudoSupport_PathLastName(nullptr, temp, folderName);
  char joined[512];
  miSnprintfSAFE(joined, sizeof joined, "%s.dir",
                 LSExtra_TextEncodedBytes(folderName, LSEncodingUTF8));
  LSExtra_TextDestroy(folderName);
  // Cleared before the next call, which may raise: the clean-up at the end would otherwise destroy
  // the old text a second time.
  folderName = nullptr;
  folderName = LSExtra_TextFromEncoded(joined, LSEncodingUTF8);
  folder = LudoSupport_PathFromData(nullptr, withText, parent, folderName);
  LudoSupport_FolderCreate(nullptr, folder);
  // Set only after the creation has returned, so the clean-up never deletes a folder that this
  // call did not make.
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

// Undoes miCreateLSTempFile. The parent has to be derived while path is still held, and the file
// goes before the folder around it. The path is released here, so the caller must not use it
// afterwards.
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

// ---- directories ----

namespace {

char fold(char c, bool ignoreCase) {
  return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The usual '*' match of name[0, n) against pattern[0, m): linear space, and on a mismatch
// only the most recent '*' takes one more character, which is enough since an earlier '*'
// could only cover what the later one covers.
bool globMatch(const char* name, std::size_t n, const char* pattern, std::size_t m,
               bool ignoreCase) {
  std::size_t i = 0, j = 0;
  // starJ is the place of the latest '*' in the pattern, SIZE_MAX before there is one; starI is
  // where in the name the text after that '*' is being tried.
  std::size_t starJ = SIZE_MAX, starI = 0;
  while (i < n) {
    if (j < m && pattern[j] == '*') {
      starJ = j++;
      starI = i;
    } else if (j < m && fold(pattern[j], ignoreCase) == fold(name[i], ignoreCase)) {
      ++i;
      ++j;
    } else if (starJ != SIZE_MAX) {
      // With "a*bc" against "abbc", the first 'b' fits but the second meets 'c'; the '*' then
      // takes one 'b', and "bc" matches from the second one.
      j = starJ + 1;
      i = ++starI;
    } else {
      return false;
    }
  }
  while (j < m && pattern[j] == '*')
    ++j;
  return j == m;
}

} // namespace

LSBool MatchName(const char* name, const char* pattern, bool ignoreCase) {
  if (!name || !pattern) return 0;
  std::size_t n = std::strlen(name), m = std::strlen(pattern);
  if (m == 0) return n == 0;
  if (n == 0) return 0;
  // A '*' only starts where some of the name is left, so a run of '*' that ends the pattern
  // needs the part before it to match a proper prefix of the name: the same as that part
  // followed by one '*' matching the name without its last character.
  std::size_t body = m;
  while (body > 0 && pattern[body - 1] == '*')
    --body;
  if (body == m) return globMatch(name, n, pattern, m, ignoreCase);
  // "a*" against "ab" becomes "a*" against "a", which matches; against "a" it becomes "a*" against
  // an empty name, which fails. A final run such as "**" is cut to one '*'.
  return globMatch(name, n - 1, pattern, body + 1, ignoreCase);
}

namespace {

void freeEntries(char** entries, uint32_t count) {
  if (!entries) return;
  for (uint32_t i = 0; i < count; ++i)
    LudoSupport_Free(entries[i]);
  LudoSupport_Free(entries);
}

} // namespace

// The results are set to empty first, so an early return leaves a listing that can be freed.
// Entries come in readdir's order, unsorted, and "." and ".." are not filtered out: "*" lists them
// too.
void GetAllDirEntries(const char* dir, const char* pattern, bool ignoreCase, char*** entries,
                      uint32_t* count, uint32_t* capacity) {
  *entries = nullptr;
  *count = 0;
  *capacity = 0;
  if (!dir || !pattern) return;
  DIR* d = ::opendir(dir);
  if (!d) return;
  const std::size_t dirLen = std::strlen(dir);
  char** list = nullptr;
  uint32_t n = 0, cap = 0;
  bool failed = false;
  while (const struct dirent* e = ::readdir(d)) {
    if (!MatchName(e->d_name, pattern, ignoreCase)) continue;
    if (n == cap) {
      // Keeps the byte size of the next, 64 slots larger array within 32 bits.
      if (cap > UINT32_MAX / sizeof(char*) - 64) {
        failed = true;
        break;
      }
      // n equals cap here, a multiple of 64, so the steps are 0 to 64, 64 to 128 and so on.
      uint32_t grown = n / 64 * 64 + 64;
      char** bigger = static_cast<char**>(LudoSupport_Malloc(grown * sizeof(char*)));
      if (!bigger) {
        failed = true;
        break;
      }
      if (n) std::memcpy(bigger, list, n * sizeof(char*));
      if (list) LudoSupport_Free(list);
      list = bigger;
      cap = grown;
    }
    const std::size_t bytes = dirLen + 1 + std::strlen(e->d_name) + 1;
    char* path =
        bytes <= UINT32_MAX ? static_cast<char*>(LudoSupport_Malloc(uint32_t(bytes))) : nullptr;
    if (!path) {
      failed = true;
      break;
    }
    std::snprintf(path, bytes, "%s/%s", dir, e->d_name);
    list[n++] = path;
  }
  ::closedir(d);
  if (failed) {
    freeEntries(list, n);
    return;
  }
  *entries = list;
  *count = n;
  *capacity = cap;
}

// The iterator's old contents are overwritten, not freed, so one that still holds a listing must
// go through mdCloseDir first.
const char* mdReadDir(const char* dir, const char* pattern, mdDirIterator* it) {
  if (!it) return nullptr;
  GetAllDirEntries(dir, pattern, true, &it->entries, &it->count, &it->capacity);
  it->position = 0;
  return mdReadNext(it);
}

const char* mdReadNext(mdDirIterator* it) {
  if (!it || it->position >= it->count) return nullptr;
  return it->entries[it->position++];
}

// The fields are reset, so closing twice does nothing more and a later mdReadNext answers null.
void mdCloseDir(mdDirIterator* it) {
  if (!it) return;
  freeEntries(it->entries, it->count);
  it->entries = nullptr;
  it->capacity = 0;
  it->count = 0;
  it->position = 0;
}

int16_t mdChdir(const char* path) {
  if (!path) return -1;
  return static_cast<int16_t>(::chdir(path));
}

// ---- the library's own file ----

namespace {

// The host's path of this library's file, or null when it does not say.
const char* pluginPath() {
  volatile const char* path = nullptr;
  MI_DURING
  path = Unix_PluginPath(gExtensionID);
  MI_HANDLER
  path = nullptr;
  MI_END_HANDLER
  return const_cast<const char*>(path);
}

} // namespace

void mdGetAppDir(char* out, uint32_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  const char* path = pluginPath();
  const char* slash = path ? std::strrchr(path, '/') : nullptr;
  if (!slash) return;
  const std::size_t n = static_cast<std::size_t>(slash - path);
  // "/opt/p/lib.so" gives n = 6 and needs a size of at least 7 for the terminator; with less, out
  // stays "" instead of holding a cut path.
  if (n >= size) return;
  std::memcpy(out, path, n);
  out[n] = 0;
}

LSPathName miCreatePathNameOfPluginBinary() {
  const char* path = pluginPath();
  if (!path) return nullptr;
  volatile LSPathName result = nullptr;
  MI_DURING
  result = LudoSupport_PathFromData(nullptr, Core_Atom("Cstring"), path, nullptr);
  MI_HANDLER
  result = nullptr;
  MI_END_HANDLER
  return result;
}
