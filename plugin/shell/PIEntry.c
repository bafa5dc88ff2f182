/* The library's exported entry. The host finds it by the name "main"; a compiler treats a
   function of that name specially, so the body has another name and the exported symbol main
   is an alias of it. This file goes into the library only, never into a test program. */
#include "PIMain.h"

__attribute__((visibility("hidden"), used)) int32_t
PIMainEntry(uint32_t hostVersion, uint32_t* versionOut, void** setupOut, uintptr_t* hostData) {
  gHandle = hostData ? hostData[0] : 0;
  if (versionOut)
    *versionOut = hostVersion < LS_HANDSHAKE_VERSION ? hostVersion : LS_HANDSHAKE_VERSION;
  if (setupOut) *setupOut = (void*)&PISetupSDK;
  return 1;
}

__asm__(".globl main\n\t.type main, @function\n\t.set main, PIMainEntry\n");
