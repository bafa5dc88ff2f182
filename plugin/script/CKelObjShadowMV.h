// Shadows as script objects: a "KelObjShadow" object owns a heap copy of a shadow (private
// data "*"), which its finaliser deletes.
#ifndef PLUGIN_SCRIPT_CKELOBJSHADOWMV_H
#define PLUGIN_SCRIPT_CKELOBJSHADOWMV_H

#include "CKelObjShadow.h"

#include "hostapi/mvhft.h"

// Writes a new "KelObjShadow" object holding a copy of shadow into val.
void CKelObjShadowToMVValObject(MVVal val, CKelObjShadow const& shadow);
LSBool CKelObjShadowMVObjectFinalize(MVObject obj, char* name, MVObject args, MVVal result);
// The shadow a "KelObjShadow" object holds, or null.
CKelObjShadow* CKelObjShadowOfMVObject(MVObject obj);

#endif
