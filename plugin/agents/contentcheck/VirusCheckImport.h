// The content detector's import step. It runs first of the three agents' import steps and
// imports the host tables all three use ("CoreTool", "LudoViewUserInterface") and the
// framework's two published tables ("VantorinUI", "PDFVantorin"); the other agents' steps only
// check that these are valid.
#ifndef PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKIMPORT_H
#define PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKIMPORT_H

#include "hostapi/hft.h"

#include <cstdint>

const uint32_t kVirusCheckCoreToolVersion = 0x80070005u;
const uint32_t kVirusCheckVantorinUIVersion = 0x10000u;
const uint32_t kVirusCheckVantorinVersion = 0x20000u;
const uint32_t kVirusCheckLudoViewUIVersion = 0x60000u;

// True when all four tables are imported and valid.
LSBool VirusCheckImportReplaceAndRegister();

#endif
