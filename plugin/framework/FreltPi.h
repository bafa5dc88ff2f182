// The object-inspection framework's lifecycle hooks, which the library's export, import, init
// and unload callbacks call, and through which the agents' own steps run.
#ifndef PLUGIN_FRAMEWORK_FRELTPI_H
#define PLUGIN_FRAMEWORK_FRELTPI_H

#include "hostapi/hft.h"

#include <cstdint>

// Publishes "PDFVantorin", then (only when that worked) "VantorinUI"; true when both are.
LSBool FreltExtensionExportHFT();
// Imports what the framework calls, then runs each agent's import step.
LSBool FreltExtensionImportAndRegister();
// Builds the type tables, runs the init step of each loaded agent, and from then on lets
// traversals be created.
LSBool FreltExtensionInit();
// Ends the agents and frees the type tables; no traversal is created or stepped afterwards.
LSBool FreltExtensionTerm();

// 1 from the init step to the term step: traversals can be created and walked.
extern LSBool gFrelterInitialized;
// Whether each agent's import step answered true.
extern LSBool bVirusCheckLoaded, bSpaceAuditLoaded, bSpaceReductLoaded;

// One agent's lifecycle steps. Each runs inside its own host frame: a raise in one is dropped
// there (an import that raises leaves the agent unloaded) and the others go on. term must
// cope with an agent that never loaded.
struct FreltAgentHooks {
  const char* name;
  LSBool (*importStep)();
  void (*initStep)();
  void (*termStep)();
  LSBool* loaded;
};

// The library's agents, in the order their steps run. They are defined where the agents are
// (plugin/agents/agents.cpp), so the framework knows none of them by name.
extern const FreltAgentHooks kFreltAgents[];
extern const uint32_t kFreltAgentCount;

// Test control: the agents the hooks run (null: the library's own).
void FreltSetAgentHooksForTesting(const FreltAgentHooks* hooks, uint32_t count);

#endif
