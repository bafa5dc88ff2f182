// The object shadow as the aggregate value uses it: a handle on a low-level object that stays
// valid when the object's document is closed or saved. When the shadow library's own header is
// present it is used; until then this file declares the same interface, and
// CAggShadowStandIn.cpp gives a plain stand-in (one shared record per shadow, no copying at
// close or save) so that the aggregate can be built and tested on its own.
#ifndef PLUGIN_SCRIPT_CAGGSHADOW_H
#define PLUGIN_SCRIPT_CAGGSHADOW_H

#if __has_include("plugin/script/CKelObjShadow.h")
#include "plugin/script/CKelObjShadow.h"
#else
#define CAGG_SHADOW_STAND_IN 1

#include "hostapi/types.h"

class CKelObjShadowData;

class CKelObjShadow {
public:
  CKelObjShadow();
  CKelObjShadow(KelObj const& obj);
  CKelObjShadow(CKelObjShadow const& other);
  ~CKelObjShadow();

  // The denoted object, or the null object for a shadow that denotes nothing.
  KelObj getKelObj() const;
  CKelObjShadow& operator=(CKelObjShadow const& other);
  CKelObjShadow& operator=(KelObj const& obj);

  static KelDoc acquireTempKelDoc();
  static void releaseTempKelDoc();

private:
  CKelObjShadowData* data;
};
#endif

#endif
