/*
 * Publishes a second procedure table to the host, holding one procedure that does nothing.
 * SetupVantorinUIHFT registers a server under HFT_VantorinUI_NAME with two callbacks: one builds
 * the table when none is valid and otherwise hands back the one it has, the other destroys it.
 * gVantorinUIHFT and gVantorinUIHFTServer hold the state, and teardown nulls them so that a later
 * request or a second teardown starts from nothing.
 */
#include "freltuihft.h"

#include "plugin/shell/PIMain.h"

#include <type_traits>

HFT gVantorinUIHFT;
LSTableServer gVantorinUIHFTServer;
LVMenuItem gVantorinMenu;

// A menu item handed here shows in no menu.
void imp_VantorinUIAddMenuItem(LVMenuItem) {}

namespace {

// The table stores procedures through reinterpret_cast, which drops their types, so this check is
// where a signature that differs from the selector's stops the build.
#define FRELT_CHECK_UI_IMP(T, sel, name, ret, params)                                              \
  static_assert(std::is_same<decltype(&imp_##name), T##_##name##_proto>::value,                    \
                "imp_" #name " does not have the signature of " #T " selector " #sel);
HFT_VantorinUI_LIST(FRELT_CHECK_UI_IMP)

    // Slot 0 empty, slot 1 the one procedure.
    const HFTEntry pVantorinUIHFTProcs[HFT_VantorinUI_SELECTORS + 1] = {
        nullptr, reinterpret_cast<HFTEntry>(&imp_VantorinUIAddMenuItem)};

} // namespace

void CreateFreltUIHFT(LSTableServer server) {
  gVantorinUIHFT = LudoSupport_TableNew(server, HFT_VantorinUI_SELECTORS);
  if (!LudoSupport_TableValid(gVantorinUIHFT)) return;
  // Selectors count from 1, so the selector is also the index into the procedures and slot 0 is
  // skipped.
  for (uint32_t sel = 1; sel <= HFT_VantorinUI_SELECTORS; ++sel) {
    LSCallback cb = Core_CallbackCreate(gExtensionID, pVantorinUIHFTProcs[sel]);
    LudoSupport_TableReplaceEntry(gVantorinUIHFT, sel, cb, gExtensionID, 0);
  }
}

HFT ProvideFreltUIHFT(LSTableServer server, uint32_t version, void*) {
  // A client asking for a newer version than this table offers gets null, and no table is built
  // for it.
  if (version > HFT_VantorinUI_VERSION) return nullptr;
  if (!LudoSupport_TableValid(gVantorinUIHFT)) CreateFreltUIHFT(server);
  return gVantorinUIHFT;
}

void DestroyFreltUIHFT(LSTableServer, void*) {
  if (LudoSupport_TableValid(gVantorinUIHFT)) {
    LudoSupport_TableDestroy(gVantorinUIHFT);
    gVantorinUIHFT = nullptr;
  }
}

LSBool SetupVantorinUIHFT() {
  LSCallback provide =
      Core_CallbackCreate(gExtensionID, reinterpret_cast<LSProc>(&ProvideFreltUIHFT));
  LSCallback destroy =
      Core_CallbackCreate(gExtensionID, reinterpret_cast<LSProc>(&DestroyFreltUIHFT));
  gVantorinUIHFTServer =
      LudoSupport_TableServerNew(Core_Atom(HFT_VantorinUI_NAME), provide, destroy, nullptr);
  return gVantorinUIHFTServer != nullptr;
}

void KillVantorinUIHFTsAndServers() {
  DestroyFreltUIHFT(gVantorinUIHFTServer, nullptr);
  if (gVantorinUIHFTServer) {
    LudoSupport_TableServerDestroy(gVantorinUIHFTServer);
    gVantorinUIHFTServer = nullptr;
  }
}

void KillHFTsAndServers() {
  KillVantorinHFTsAndServers();
  KillVantorinUIHFTsAndServers();
}

void FreltForgetPublishedTables() {
  // Only the pointers are dropped; nothing is destroyed through the host, unlike in
  // KillHFTsAndServers.
  gVantorinHFT = nullptr;
  gVantorinHFTServer = nullptr;
  gVantorinUIHFT = nullptr;
  gVantorinUIHFTServer = nullptr;
}

void CreateVantorinMenu() {}

void FreltUITerm() {}
