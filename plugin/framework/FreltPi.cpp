#include "FreltPi.h"

#include "plugin/framework/freltuihft.h"
#include "plugin/framework/docparsetable.h"
#include "plugin/shell/miFrame.h"

LSBool gFrelterInitialized;
LSBool bVirusCheckLoaded, bSpaceAuditLoaded, bSpaceReductLoaded;

namespace {

const FreltAgentHooks* gHooks = kFreltAgents;
uint32_t gHookCount = kFreltAgentCount;

// Runs one agent step in its own frame; a raise in it is dropped. Answers false for a step
// that raised.
bool RunDroppingRaise(void (*step)()) {
  MI_DURING
  step();
  MI_HANDLER
  return false;
  MI_END_HANDLER
  return true;
}

LSBool RunImport(LSBool (*step)()) {
  volatile LSBool answer = 0;
  MI_DURING
  answer = step();
  MI_HANDLER
  answer = 0;
  MI_END_HANDLER
  return answer;
}

// The walker asks "CoreTool" for object counts and numbers; the content detector's import
// step imports it for the agents, but the framework needs it whether or not that step runs.
void ImportCoreTool() {
  if (gCoreToolHFT && LudoSupport_TableValid(gCoreToolHFT)) return;
  HFT t = Core_TableByAtom(Core_Atom(HFT_CoreTool_NAME), HFT_CoreTool_VERSION);
  if (t && LudoSupport_TableValid(t)) {
    gCoreToolHFT = t;
    gCoreToolVersion = HFT_CoreTool_VERSION;
  }
}

} // namespace

void FreltSetAgentHooksForTesting(const FreltAgentHooks* hooks, uint32_t count) {
  gHooks = hooks ? hooks : kFreltAgents;
  gHookCount = hooks ? count : kFreltAgentCount;
}

LSBool FreltExtensionExportHFT() {
  FreltForgetPublishedTables();
  if (!SetupVantorinHFT()) return 0;
  return SetupVantorinUIHFT();
}

LSBool FreltExtensionImportAndRegister() {
  RunDroppingRaise(ImportCoreTool);
  for (uint32_t i = 0; i < gHookCount; ++i) {
    const FreltAgentHooks& h = gHooks[i];
    LSBool loaded = h.importStep ? RunImport(h.importStep) : 0;
    if (h.loaded) *h.loaded = loaded;
  }
  return 1;
}

LSBool FreltExtensionInit() {
  InitSubclassHashTable();
  DocParseTableInit();
  for (uint32_t i = 0; i < gHookCount; ++i) {
    const FreltAgentHooks& h = gHooks[i];
    if (h.initStep && h.loaded && *h.loaded == 1) RunDroppingRaise(h.initStep);
  }
  gFrelterInitialized = 1;
  return 1;
}

LSBool FreltExtensionTerm() {
  // From here on no traversal is created or walked: the tables below go.
  gFrelterInitialized = 0;
  FreltUITerm();
  FinishSubclassHashTable();
  DocParseTableTerm();
  for (uint32_t i = 0; i < gHookCount; ++i) {
    const FreltAgentHooks& h = gHooks[i];
    if (h.termStep) RunDroppingRaise(h.termStep);
  }
  return 1;
}
