// TEMPORARY stand-in, test scaffolding until the import step of the agents lands in this file
// from its own branch: same name, same effect on the tables this library's agents use.
#ifndef PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKIMPORT_H
#define PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKIMPORT_H

#include "hostapi/hft.h"

LSBool VirusCheckImportReplaceAndRegister();

#endif
