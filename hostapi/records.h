// Records the host and the library exchange at start-up and in alerts. Natural 64-bit layout:
// field order as the interface gives it; size words are compared with sizeof.
#ifndef HOSTAPI_RECORDS_H
#define HOSTAPI_RECORDS_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LS_HANDSHAKE_VERSION 0x20000u

/* Second argument of the set-up procedure. */
typedef struct _t_LSSetupRec {
  uint32_t handshakeVersion; /* must equal the version argument */
  uint32_t extensionID;      /* the identity the host gives this extension */
  HFT coreHFT;               /* the host's "Core" table */
  LSCallback handshake;      /* written by the library: its handshake procedure */
} LSSetupRec;

/* Second argument of the handshake procedure. */
typedef struct _t_LSHandshakeRec {
  uint32_t hostWord;     /* the host's; the library leaves it */
  uint16_t hostHalf;     /* the host's; the library leaves it */
  LSAtom extensionName;  /* written by the library */
  LSCallback exportHFTs; /* () -> LSBool */
  LSCallback importReplaceAndRegister;
  LSCallback init;
  LSCallback unload;
} LSHandshakeRec;

/* Exported entry: main(host version, version out, set-up procedure out, host data). */
typedef int32_t (*LSMainProc)(uint32_t hostVersion, uint32_t* versionOut, void** setupOut,
                              uintptr_t* hostData);
typedef int32_t (*LSSetupProc)(uint32_t version, LSSetupRec* rec);
typedef LSBool (*LSHandshakeProc)(uint32_t version, LSHandshakeRec* rec);
typedef LSBool (*LSLifecycleProc)(void);

/* Alert record of LudoView 370. Two layouts are in use: a title text or zero in `title`, and
   the value b; the button text in `c` for the report panel's alert. */
typedef struct _t_LVAlertRec {
  uint32_t size; /* sizeof(LVAlertRec) */
  void* a;
  LSText title;
  void* b;
  LSText message;
  uint16_t flag;
  uint16_t extra;
  void* c;
  void* reserved1;
  void* d;
  void* reserved2;
  void* e;
  uint8_t reserved3[12];
  uint16_t buttonKind;
  uint32_t reserved4;
} LVAlertRec;

#ifdef __cplusplus
}
#endif

#endif
