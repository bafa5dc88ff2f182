/*
 * Brings the library up in stages, driven by the host. PISetupSDK takes the core table and the
 * extension's identity, imports the tables of kSetupRows and leaves PIHandshake as a callback;
 * PIHandshake in turn leaves the export, import, init and unload callbacks. The later stages call
 * through the table globals filled at set-up, so one row that cannot be met refuses the whole
 * set-up. GetRequestedHFT does each lookup, with a fallback for when no table version can be
 * learned.
 */
#include "PIMain.h"

#include "miAtoms.h"
#include "miFrame.h"
#include "miHFT.h"

#include "plugin/acccheck/AccCheck.h"
#include "plugin/framework/FreltPi.h"
#include "plugin/script/CKelObjShadow.h"
#include "plugin/util/miZStrings.h"

#include <setjmp.h>

uintptr_t gHandle;
uint32_t gExtensionID;

#define MI_DEFINE_TABLE_GLOBAL(T) HFT g##T##HFT;
HOST_TABLES(MI_DEFINE_TABLE_GLOBAL)

uint32_t gLudoSupportVersion, gCoreVersion, gKelVersion, gPDModelVersion, gPDFEditWriteVersion,
    gPDFEditReadVersion, gPDSysFontVersion, gPagePDEContentVersion, gLudoViewVersion,
    gPDSWriteVersion, gPDSReadVersion, gUnixVersion, gLSExtraVersion, gLudoViewLarkwortVersion,
    gCoreToolVersion;

// Highest first, because the fallback in GetRequestedHFT stops at the first entry below the
// request; out of order, a usable version could be passed over.
const uint32_t versionLessVersions[kNUMVERSIONS] = {0x50001, 0x50000, 0x40005, 0x40000,
                                                    0x20003, 0x20002, 0x20001};

namespace {

struct SetupRow {
  const char* name;
  uint32_t version;
  HFT* table;
  uint32_t* versionGlobal;
};

// The tables imported at set-up, in order. "LudoSupport" was first asked for directly at
// 0x60000, to learn whether the host can tell versions; here it is imported at 0x50000.
const SetupRow kSetupRows[] = {
    {"LudoSupport", 0x50000, &gLudoSupportHFT, &gLudoSupportVersion},
    {"Core", 0x40000, &gCoreHFT, &gCoreVersion},
    {"Kel", 0x40000, &gKelHFT, &gKelVersion},
    {"PDModel", 0x50000, &gPDModelHFT, &gPDModelVersion},
    {"PDFEditWrite", 0x60000, &gPDFEditWriteHFT, &gPDFEditWriteVersion},
    {"PDFEditRead", 0x60000, &gPDFEditReadHFT, &gPDFEditReadVersion},
    {"PDSysFont", 0x40000, &gPDSysFontHFT, &gPDSysFontVersion},
    {"PagePDEContent", 0x40000, &gPagePDEContentHFT, &gPagePDEContentVersion},
    {"LudoView", 0x60000, &gLudoViewHFT, &gLudoViewVersion},
    {"PDSWrite", 0x40000, &gPDSWriteHFT, &gPDSWriteVersion},
    {"PDSRead", 0x50000, &gPDSReadHFT, &gPDSReadVersion},
    {"Unix", 0x80040001, &gUnixHFT, &gUnixVersion},
    {"LSExtra", 0x50000, &gLSExtraHFT, &gLSExtraVersion},
    {"LudoViewLarkwort", 0x50000, &gLudoViewLarkwortHFT, &gLudoViewLarkwortVersion},
};

LSCallback callbackOf(LSProc proc) {
  return Core_CallbackCreate(gExtensionID, proc);
}

} // namespace

// The value 1 makes the setjmp in MI_DURING return again as non-zero, which selects the handler
// branch. The function that owns the buffer must still be running.
extern "C" void RestorePlugInFrame(void* frame) {
  longjmp(*static_cast<jmp_buf*>(frame), 1);
}

LSBool GetRequestedHFT(const char* name, uint32_t requestedVersion, uint32_t* versionOut,
                       HFT* tableOut) {
  LSAtom atom = Core_Atom(name);
  uint32_t version = 0xFFFFFFFFu;
  HFT table = nullptr;
  // Versions are asked for only when the support table is newer than 0x5FFFF. If no table is
  // found, version keeps its 0xFFFFFFFF marker and the search goes on to the fallback.
  if (gLudoSupportVersion > 0x5FFFF) {
    table = Core_TableByAtom(atom, requestedVersion);
    if (table) version = LudoSupport_TableVersion(table);
  }
  if (version != 0xFFFFFFFFu) {
    *tableOut = table;
    *versionOut = version;
    return version != 0;
  }
  // A request for 0x40000 tries 0x50001, 0x50000, 0x40005 and 0x40000, then stops at 0x20003. A
  // request for 0x60000 stops at once, so such a table can come only from the branches above.
  for (int i = 0; i < kNUMVERSIONS; ++i) {
    if (versionLessVersions[i] < requestedVersion) break;
    HFT t = Core_TableByAtom(atom, versionLessVersions[i]);
    if (t) {
      *tableOut = t;
      *versionOut = versionLessVersions[i];
      return 1;
    }
  }
  *tableOut = nullptr;
  *versionOut = 0;
  return 0;
}

extern "C" int32_t PISetupSDK(uint32_t version, LSSetupRec* rec) {
  if (version != LS_HANDSHAKE_VERSION || !rec || rec->handshakeVersion != version) return 0;
  // The Core calls below go through this table, so it is set first; the "Core" row later replaces
  // it and its version.
  gCoreHFT = rec->coreHFT;
  gCoreVersion = LS_HANDSHAKE_VERSION;
  gExtensionID = rec->extensionID;

  gLudoSupportHFT = Core_TableByAtom(Core_Atom("LudoSupport"), 0x60000);
  if (gLudoSupportHFT) gLudoSupportVersion = LudoSupport_TableVersion(gLudoSupportHFT);

  // The first row stores its answer in gLudoSupportVersion, which GetRequestedHFT reads for the
  // rows after it, so the order of the rows matters.
  for (const SetupRow& row : kSetupRows)
    if (!GetRequestedHFT(row.name, row.version, row.versionGlobal, row.table)) return 0;

  rec->handshake = callbackOf(reinterpret_cast<LSProc>(&PIHandshake));
  return 1;
}

extern "C" LSBool PIHandshake(uint32_t version, LSHandshakeRec* rec) {
  if (version != LS_HANDSHAKE_VERSION || !rec) return 0;
  rec->extensionName = Core_Atom("Vettlers");
  rec->exportHFTs = callbackOf(reinterpret_cast<LSProc>(&PIVettlersExportHFTs));
  rec->importReplaceAndRegister =
      callbackOf(reinterpret_cast<LSProc>(&PIVettlersImportReplaceAndRegister));
  rec->init = callbackOf(reinterpret_cast<LSProc>(&PIVettlersInit));
  rec->unload = callbackOf(reinterpret_cast<LSProc>(&PIVettlersUnload));
  return 1;
}

extern "C" LSBool PIVettlersExportHFTs(void) {
  return FreltExtensionExportHFT();
}

extern "C" LSBool PIVettlersImportReplaceAndRegister(void) {
  // The checker's import goes through the "CoreTool" table that the framework's import step
  // (the content detector's) put in place, so it can only follow a successful framework step.
  if (!FreltExtensionImportAndRegister()) return 0;
  return AccCheckExtensionReplaceAndRegister();
}

extern "C" LSBool PIVettlersInit(void) {
  // Comes first because the _K globals are zero until it has run.
  LSAtomsInitialize();
  if (!FreltExtensionInit()) return 0;
  return AccCheckInit();
}

extern "C" LSBool PIVettlersUnload(void) {
  FreltExtensionTerm();
  AccCheckUnload();
  // Shadows left alive denote nothing from here on; the host forgets the factory's handlers.
  CKelObjShadowDataFactory::Shutdown();
  ReleaseZStringSuites();
  return 1;
}

extern "C" LSBool MarveskInit(void) {
  // A table once found is kept and not asked for again; after a miss the global stays null, so the
  // next call tries again.
  if (gMVHFT) return 1;
  gMVHFT = Core_TableByAtom(Core_Atom("MVHFT"), 0x100);
  return gMVHFT != nullptr;
}
