// The framework's second published table, "VantorinUI": one selector that does nothing.
#ifndef PLUGIN_FRAMEWORK_FRELTUIHFT_H
#define PLUGIN_FRAMEWORK_FRELTUIHFT_H

#include "plugin/framework/frelterhft.h"

void CreateFreltUIHFT(LSTableServer server);
HFT ProvideFreltUIHFT(LSTableServer server, uint32_t version, void* data);
void DestroyFreltUIHFT(LSTableServer server, void* data);
LSBool SetupVantorinUIHFT();
void KillVantorinUIHFTsAndServers();
void CreateVantorinMenu();
void FreltUITerm();

extern LVMenuItem gVantorinMenu;

#endif
