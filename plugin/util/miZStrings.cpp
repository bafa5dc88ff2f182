#include "miZStrings.h"

#include "plugin/util/miStrings.h"
#include "plugin/shell/miHFT.h"
#include "plugin/shell/plugin.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

const char* const miZStrings[kNumZStrings + 1] = {
#include "plugin/resources/messages.inc"
    "",
};

namespace {
const LWAccessSuite* sLWAccess = nullptr;
// The user's text filter, read once ("LVPrivate" / "uiStringFilter"); 0xFFFF until read.
uint16_t sFilter = 0xFFFF;
} // namespace

void miForgetZStringFilter() {
  sFilter = 0xFFFF;
}

void AcquireZStringSuites() {
  if (!gLudoViewLarkwortHFT) return;
  const LSSuiteService* service = LudoViewLarkwort_SuiteService();
  if (!service || sLWAccess) return;
  const void* suite = nullptr;
  service->acquire(LW_ACCESS_SUITE_NAME, LW_ACCESS_SUITE_VERSION, &suite);
  sLWAccess = static_cast<const LWAccessSuite*>(suite);
}

void ReleaseZStringSuites() {
  if (!gLudoViewLarkwortHFT) {
    sLWAccess = nullptr;
    return;
  }
  const LSSuiteService* service = LudoViewLarkwort_SuiteService();
  if (service && sLWAccess) service->release(LW_ACCESS_SUITE_NAME, LW_ACCESS_SUITE_VERSION);
  sLWAccess = nullptr;
}

void miGetZStringExRaw(const char* key, LSText text) {
  if (!text) return;
  LSExtra_TextMakeEmpty(text);
  if (!sLWAccess) AcquireZStringSuites();
  // The table is imported by the agents' and the checker's import step; a lookup before it
  // (or in a host that refused it) imports it here, and without it the text stays empty.
  miUserInterfaceTable();
  if (sLWAccess && sLWAccess->GetStringAccess && gLudoViewUserInterfaceHFT) {
    LWPluginRef plugin = LudoViewLarkwort_PluginRef();
    LWStringAccess access = nullptr;
    // A plug-in the host cannot give strings to reads none: the text stays empty.
    if (sLWAccess->GetStringAccess(plugin, &access) == 0 && access)
      LudoViewUserInterface_GetString(access, key, text);
  }
  if (sFilter == 0xFFFF)
    sFilter = static_cast<uint16_t>(LudoView_PrefGetInt("LVPrivate", "uiStringFilter", 0));
  LSExtra_TextFilter(text, sFilter);
}

char* miGetZStringRaw(const char* key, char* buffer, uint16_t size) {
  LSText text = LSExtra_TextNew();
  miGetZStringExRaw(key, text);
  const char* bytes = LSExtra_TextEncodedBytes(text, LudoView_UIEncoding());
  miStrncpySAFE(buffer, bytes ? bytes : "", size);
  LSExtra_TextDestroy(text);
  return buffer[0] ? buffer : nullptr;
}

// Out-of-range ids are refused before the resource context is made, so they cost no host call.
char* miGetZString(StrIDS id, char* buffer, uint16_t size) {
  if (id >= kNumZStrings || !buffer || size == 0) return nullptr;
  StQDMResourceContext context(static_cast<uintptr_t>(0));
  return miGetZStringRaw(miZStrings[id], buffer, size);
}

char* mdGetString(StrIDS id, char* buffer, uint16_t size) {
  return miGetZString(id, buffer, size);
}

void miGetZStringEx(StrIDS id, LSText text) {
  if (!text || id >= kNumZStrings) return;
  StQDMResourceContext context(static_cast<uintptr_t>(0));
  miGetZStringExRaw(miZStrings[id], text);
}

void miGetLSText(StrIDS id, LSText text) {
  if (!text) return;
  char buffer[4096];
  buffer[0] = 0;
  mdGetString(id, buffer, sizeof buffer);
  LSExtra_TextSetEncoded(text, buffer, LudoView_UIEncoding());
}

void miRemoveMnemonicMarker(char* label) {
  if (!label) return;
  char* out = label;
  const char* in = label;
  if (MB_CUR_MAX > 1) {
    mblen(nullptr, 0);
    while (*in) {
      if (*in == '&' && in[1]) {
        ++in; // the marker goes; the character after it stays, whatever it is
      } else if (*in == '&') {
        ++in; // a marker at the very end marks nothing
        continue;
      }
      int n = mblen(in, 5);
      // A byte that starts no character is copied alone, so the walk always moves on.
      if (n <= 0) n = 1;
      for (int i = 0; i < n && *in; ++i)
        *out++ = *in++;
    }
  } else {
    while (*in) {
      if (*in == '&') {
        ++in;
        if (!*in) break;
      }
      *out++ = *in++;
    }
  }
  *out = 0;
}

// A buffer that no lookup wrote (an id out of range) is left alone: it may hold anything.
char* mdGetButtonString(StrIDS id, char* buffer, uint16_t size) {
  if (mdGetString(id, buffer, size)) miRemoveMnemonicMarker(buffer);
  return buffer;
}

void miAddZString(const char* key, LSText text) {
  LudoViewUserInterface_AddString(key, text);
}

StrIDS miGetZStringID(const char* name) {
  StrIDS id = 0;
  for (; id < kNumZStrings; ++id)
    if (name && miStrcmp(miZStrings[id] + 3, name) == 0) break;
  return id;
}

const char* miGetZStringTagName(StrIDS id) {
  return id < kNumZStrings ? miZStrings[id] : nullptr;
}
