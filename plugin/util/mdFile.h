// Temporary files, directory listings with wildcards, and the library's own file.
#ifndef PLUGIN_UTIL_MDFILE_H
#define PLUGIN_UTIL_MDFILE_H

#include "hostapi/types.h"

#include <cstdint>

// ---- temporary files ----
// Each lives alone in a folder of its own, made next to a path the host hands out, so its
// name can be the one the caller wants.
LSPathName miCreateTempFile(const char* name);
LSPathName miCreateLSTempFile(LSText name);
void miDestroyTempFile(LSPathName path);

// ---- directories ----
// Wildcard match: '*' matches any run of characters; there is no other wildcard. An empty
// pattern matches only an empty name, an empty name no other pattern (not even "*"). A '*'
// only matches where some of the name is left, so "a*" matches "ab" but not "a". With
// ignoreCase, A..Z and a..z are the same. Time is bounded by the product of the lengths.
LSBool MatchName(const char* name, const char* pattern, bool ignoreCase);

// Every entry of dir whose name matches the pattern, as host blocks "dir/name" in a host array
// that grows 64 slots at a time. *count = 0 when dir cannot be opened or memory runs out (then
// nothing is left allocated).
void GetAllDirEntries(const char* dir, const char* pattern, bool ignoreCase, char*** entries,
                      uint32_t* count, uint32_t* capacity);

struct mdDirIterator {
  char** entries;
  uint32_t capacity;
  uint32_t count;
  uint32_t position; // of the next entry mdReadNext hands out
};
// Lists dir (matching ignores case) and answers the first entry, or null.
const char* mdReadDir(const char* dir, const char* pattern, mdDirIterator* it);
const char* mdReadNext(mdDirIterator* it);
void mdCloseDir(mdDirIterator* it);

int16_t mdChdir(const char* path); // -1 for null

// ---- the library's own file ----
// The folder of the library's file (everything before the last '/'), "" when the host does not
// say or the folder does not fit size bytes.
void mdGetAppDir(char* out, uint32_t size);
// A host path ("Cstring" path type) of the library's file; null when the host does not say.
LSPathName miCreatePathNameOfPluginBinary();

#endif
