/*
 * Wraps a shadow in a script object and gets it back out, through a heap copy kept as private
 * data. The copy belongs to the object once its destruct procedure is set.
 */
#include "CKelObjShadowMV.h"

#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"

namespace {
const char kShadowClass[] = "KelObjShadow";
const char kShadowKey[] = "*";
} // namespace

void CKelObjShadowToMVValObject(MVVal val, CKelObjShadow const& shadow) {
  MVObject obj = MV_ObjectCreate(MV_ValGetContext(val), 0, kShadowClass, nullptr);
  // Volatile, so the handler reads its current value after a long jump.
  CKelObjShadow* volatile copy = new CKelObjShadow(shadow);
  MI_DURING
  MV_ObjectSetPrivateData(obj, kShadowKey, copy);
  MV_ObjectSetDestructProc(obj, &CKelObjShadowMVObjectFinalize);
  copy = nullptr; // the object owns it now
  MV_ValSetObject(val, obj);
  MI_HANDLER
  LSErrorCode code = MI_ERRORCODE;
  // Null once the object owns the copy, so a raise in MV_ValSetObject cannot free it twice.
  delete copy;
  MI_DURING
  MV_ObjectDestroy(obj);
  MI_HANDLER
  MI_END_HANDLER
  Core_Raise(code);
  MI_END_HANDLER
  // The value holds the object; the reference ObjectCreate gave goes.
  MV_ObjectDestroy(obj);
}

LSBool CKelObjShadowMVObjectFinalize(MVObject obj, char*, MVObject, MVVal) {
  MI_DURING
  CKelObjShadow* shadow = static_cast<CKelObjShadow*>(MV_ObjectGetPrivateData(obj, kShadowKey));
  // Cleared before the delete, so the object is not left with a dangling pointer.
  MV_ObjectSetPrivateData(obj, kShadowKey, nullptr);
  delete shadow;
  MI_HANDLER
  MI_END_HANDLER
  return 1;
}

CKelObjShadow* CKelObjShadowOfMVObject(MVObject obj) {
  if (!obj) return nullptr;
  return static_cast<CKelObjShadow*>(MV_ObjectGetPrivateData(obj, kShadowKey));
}
