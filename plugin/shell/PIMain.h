// Entry, set-up, handshake and lifecycle of the library.
#ifndef PLUGIN_SHELL_PIMAIN_H
#define PLUGIN_SHELL_PIMAIN_H

#include "hostapi/records.h"

#ifdef __cplusplus
extern "C" {
#endif

extern uintptr_t gHandle;     /* the library's module handle, from the host data */
extern uint32_t gExtensionID; /* the identity the host gave this extension */

#define kNUMVERSIONS 7
extern const uint32_t versionLessVersions[kNUMVERSIONS];

int32_t PISetupSDK(uint32_t version, LSSetupRec* rec);
LSBool PIHandshake(uint32_t version, LSHandshakeRec* rec);
LSBool PIVettlersExportHFTs(void);
LSBool PIVettlersImportReplaceAndRegister(void);
LSBool PIVettlersInit(void);
LSBool PIVettlersUnload(void);
void RestorePlugInFrame(void* frame);
LSBool MarveskInit(void);

/* The exported entry's body (the symbol main is an alias of it in the library). */
int32_t PIMainEntry(uint32_t hostVersion, uint32_t* versionOut, void** setupOut,
                    uintptr_t* hostData);

#ifdef __cplusplus
}

#include "hostapi/hft.h"
LSBool GetRequestedHFT(const char* name, uint32_t requestedVersion, uint32_t* versionOut,
                       HFT* tableOut);
#endif

#endif
