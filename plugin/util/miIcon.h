// Icon bundles made from named image resources, with a cache by name, a two-layer composite
// (IconLayer) and the stream that reads one stream and then another (join2Stms).
#ifndef PLUGIN_UTIL_MIICON_H
#define PLUGIN_UTIL_MIICON_H

#include "hostapi/ludoview.h"
#include "hostapi/ludosupport.h"

#include <cstdint>

struct join2StmsState {
  LSStm current;
  LSStm first;
  LSStm second;
};
extern const LSStmHandlerRec sJoin2StmsHandler;
extern const LVIconBundleHandler sIconLayerHandler;

// Takes both streams over: closing the joined stream closes them.
LSStm join2Stms(LSStm first, LSStm second);
int32_t Join2StmsHandlerReadProc(char* buffer, int32_t count, void* state);
void Join2StmsHandlerDestroyProc(void* state);

// A bundle showing b over a: a answers for the size and the flags. Releasing it leaves a and b.
LVIconBundle* IconLayer(LVIconBundle* a, LVIconBundle* b);
void IconLayerMeasure(LVIconBundle* bundle, int32_t* width, int32_t* height);
uint32_t IconLayerGetFlags(LVIconBundle* bundle);
LSStm IconLayerOpenStm(LVIconBundle* bundle, int16_t state);
void IconLayerRelease(LVIconBundle* bundle);

// The image of each non-empty name becomes the bundle's state 0, 1 or 2 by its place; a name
// holding ".bundle" makes a bundle-type bundle and ends the list. Null when none is found.
LVIconBundle* mdCreateIconBundle6FromName(const char* name0, const char* name1, const char* name2);
// Icons by id have no images in this layer: always null.
LVIconBundle* mdCreateIconBundle6(uint16_t type, uint32_t id0, uint32_t id1, uint32_t id2);
// "iconN.png" asks for iconN.png, iconD.png and iconH.png; any other name only for itself.
// Answers are kept by name for the life of the process (null answers too).
LVIconBundle* miGetIconBundle6FromName(const char* name);

// Where images come from: the platform layer's named icon data (mdGetIconDataFromName) when
// the library has it. Tests and hosts without that resource library set their own.
typedef LSStm (*miIconDataSource)(const char* name);
void miSetIconDataSource(miIconDataSource source);

#endif
