/*
 * Shares an object handle among the copies of a shadow through a counted record, without copying
 * the object itself, when CAGG_SHADOW_STAND_IN is defined.
 */
#include "plugin/script/CAggShadow.h"

#ifdef CAGG_SHADOW_STAND_IN

#include "plugin/shell/miHFT.h"

#include <cstdint>

// One record per shadowed handle, shared by the copies of a shadow.
class CKelObjShadowData {
public:
  explicit CKelObjShadowData(KelObj o) : obj(o) {}
  KelObj obj;
  // Starts at 1 for the shadow that creates the record, so no separate acquire follows.
  uint32_t count = 1;
};

CKelObjShadow::CKelObjShadow() : data(nullptr) {}

CKelObjShadow::CKelObjShadow(KelObj const& obj) : data(nullptr) {
  *this = obj;
}

CKelObjShadow::CKelObjShadow(CKelObjShadow const& other) : data(other.data) {
  if (data) ++data->count;
}

CKelObjShadow::~CKelObjShadow() {
  if (data && --data->count == 0) delete data;
}

KelObj CKelObjShadow::getKelObj() const {
  return data ? data->obj : Kel_GetNull();
}

CKelObjShadow& CKelObjShadow::operator=(CKelObjShadow const& other) {
  // Also covers self-assignment and two empty shadows.
  if (other.data == data) return *this;
  if (other.data) ++other.data->count;
  if (data && --data->count == 0) delete data;
  data = other.data;
  return *this;
}

CKelObjShadow& CKelObjShadow::operator=(KelObj const& obj) {
  // Made before the old record is released, so a throwing allocation leaves the shadow as it was.
  CKelObjShadowData* next = new CKelObjShadowData(obj);
  if (data && --data->count == 0) delete data;
  data = next;
  return *this;
}

KelDoc CKelObjShadow::acquireTempKelDoc() {
  return nullptr;
}

void CKelObjShadow::releaseTempKelDoc() {}

#endif
