// The library's agents, as the object-inspection framework runs them (plugin/framework/FreltPi.h).
// A new agent adds its row here.
#include "plugin/agents/contentcheck/VirusCheckImport.h"
#include "plugin/agents/contentcheck/VirusCheckPI.h"
#include "plugin/agents/spaceaudit/SpaceAuditMain.h"
#include "plugin/agents/spacereduction/SpaceReductionMain.h"
#include "plugin/framework/FreltPi.h"

// In the order their steps run: the content detector first (its import step imports the tables
// all three use), then Space Audit, then Space Reduction.
const FreltAgentHooks kFreltAgents[] = {
    {"content detector", VirusCheckImportReplaceAndRegister, [] { VirusCheckInit(); },
     [] { VirusCheckTerm(); }, &bVirusCheckLoaded},
    {"Space Audit", SpaceAuditAgentImportHFTs, [] { SpaceAuditAgentInit(); },
     [] { SpaceAuditAgentUnload(); }, &bSpaceAuditLoaded},
    {"space reduction", SpaceReductionAgentImportHFTs, SpaceReductionAgentInitStep,
     SpaceReductionAgentUnloadStep, &bSpaceReductLoaded},
};
const uint32_t kFreltAgentCount = sizeof(kFreltAgents) / sizeof(kFreltAgents[0]);
