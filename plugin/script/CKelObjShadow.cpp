#include "CKelObjShadow.h"

#include "plugin/shell/PIMain.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"

#include <vector>

CKelObjShadowDataFactory* sCKelObjShadowDataFactory = nullptr;

namespace {

// Each factory gets its own number, so a record that outlived its factory (the library
// stopped) knows it and touches nothing.
uint32_t gGeneration = 0;

const int32_t kIdlePeriod = 60;
const int32_t kFileBuffer = 4096;

bool isNull(KelObj obj) {
  return obj.a == 0 && obj.b == 0;
}

// The object's PDF document, or null: also null when the host cannot tell (a raise).
PDDoc pdDocOf(KelObj obj) {
  PDDoc volatile pd = nullptr;
  MI_DURING
  if (Kel_GetType(obj) != KelNull) pd = PDModel_DocFromKelDoc(Kel_GetDoc(obj));
  MI_HANDLER
  pd = nullptr;
  MI_END_HANDLER
  return pd;
}

// True when obj is not the null object and belongs to the object document doc.
bool inKelDoc(KelObj obj, KelDoc doc) {
  LSBool volatile in = 0;
  if (!doc) return false;
  MI_DURING
  in = Kel_GetType(obj) != KelNull && Kel_GetDoc(obj) == doc;
  MI_HANDLER
  in = 0;
  MI_END_HANDLER
  return in != 0;
}

bool belongsToPDDoc(KelObj obj, PDDoc doc) {
  if (isNull(obj)) return false;
  return pdDocOf(obj) == doc;
}

// Kel 51 into the private document; false when it raised.
bool copyInto(KelObj obj, KelDoc doc, KelObj* copy) {
  MI_DURING
  *copy = Kel_CopyTo(obj, doc, 1);
  MI_HANDLER
  return false;
  MI_END_HANDLER
  return true;
}

void quietly(void (*f)(void*), void* arg) {
  MI_DURING
  f(arg);
  MI_HANDLER
  MI_END_HANDLER
}

} // namespace

// ---- the order ----

bool KelObjLess::operator()(KelObj const& a, KelObj const& b) const {
  int32_t volatile r = 0;
  MI_DURING
  r = Kel_Compare(a, b);
  MI_HANDLER
  r = a.a != b.a ? (a.a < b.a ? -1 : 1) : (a.b < b.b ? -1 : (a.b == b.b ? 0 : 1));
  MI_END_HANDLER
  return static_cast<int16_t>(r) < 0;
}

// ---- the shadow ----

CKelObjShadow::CKelObjShadow() : data(nullptr) {}

CKelObjShadow::CKelObjShadow(KelObj const& obj) : data(nullptr) {
  *this = obj;
}

CKelObjShadow::CKelObjShadow(CKelObjShadow const& other) : data(nullptr) {
  *this = other;
}

CKelObjShadow::~CKelObjShadow() {
  if (data) data->release();
}

KelObj CKelObjShadow::getKelObj() const {
  if (data) return data->getKelObj();
  KelObj null = {0, 0};
  return null;
}

CKelObjShadow& CKelObjShadow::operator=(CKelObjShadow const& other) {
  if (&other == this || other.data == data) return *this;
  if (other.data) other.data->acquire();
  CKelObjShadowData* old = data;
  data = other.data;
  if (old) old->release();
  return *this;
}

// The new record is taken before the old one goes: assigning a shadow its own object (which
// may live only in the private document) must not destroy that object first.
CKelObjShadow& CKelObjShadow::operator=(KelObj const& obj) {
  KelObj handle = obj;
  CKelObjShadowData* next = getFactory()->fromKelObj(handle);
  next->acquire();
  CKelObjShadowData* old = data;
  data = next;
  if (old) old->release();
  return *this;
}

KelDoc CKelObjShadow::acquireTempKelDoc() {
  return getFactory()->acquireKelDoc();
}

void CKelObjShadow::releaseTempKelDoc() {
  if (sCKelObjShadowDataFactory) sCKelObjShadowDataFactory->releaseKelDoc();
}

// ---- the record ----

CKelObjShadowData::CKelObjShadowData(KelObj obj) : object(obj), count(0), generation(gGeneration) {}

CKelObjShadowData::~CKelObjShadowData() {
  CKelObjShadowDataFactory* f = sCKelObjShadowDataFactory;
  if (f && f->factoryGeneration() == generation) f->dying(this);
}

void CKelObjShadowData::acquire() const {
  ++count;
}

void CKelObjShadowData::release() const {
  if (--count == 0) delete this;
}

// ---- the factory ----

CKelObjShadowDataFactory* getFactory() {
  if (!sCKelObjShadowDataFactory) sCKelObjShadowDataFactory = new CKelObjShadowDataFactory();
  return sCKelObjShadowDataFactory;
}

// Registration raises only for a missing procedure, which cannot happen here; a host that
// refuses all the same leaves the factory without notifications rather than half made.
CKelObjShadowDataFactory::CKelObjShadowDataFactory()
    : privateDoc(nullptr), useCount(0), generation(++gGeneration), willClose(nullptr),
      willSave(nullptr) {
  MI_DURING
  willClose = Core_CallbackCreate(gExtensionID, reinterpret_cast<LSProc>(&PDDocWillCloseHdl));
  LudoView_RegisterNotification(LV_NOTIFY_DOC_WILL_CLOSE, gExtensionID,
                                reinterpret_cast<LSProc>(willClose), this);
  willSave = Core_CallbackCreate(gExtensionID, reinterpret_cast<LSProc>(&PDDocWillSaveExHdl));
  LudoView_RegisterNotification(LV_NOTIFY_DOC_WILL_SAVE, gExtensionID,
                                reinterpret_cast<LSProc>(willSave), this);
  LudoView_RegisterIdle(&Idle, this, kIdlePeriod);
  MI_HANDLER
  MI_END_HANDLER
}

CKelObjShadowDataFactory::~CKelObjShadowDataFactory() {
  MI_DURING
  if (willClose)
    LudoView_UnregisterNotification(LV_NOTIFY_DOC_WILL_CLOSE, gExtensionID,
                                    reinterpret_cast<LSProc>(willClose), this);
  MI_HANDLER
  MI_END_HANDLER
  MI_DURING
  if (willSave)
    LudoView_UnregisterNotification(LV_NOTIFY_DOC_WILL_SAVE, gExtensionID,
                                    reinterpret_cast<LSProc>(willSave), this);
  MI_HANDLER
  MI_END_HANDLER
  MI_DURING
  LudoView_UnregisterIdle(&Idle, this);
  MI_HANDLER
  MI_END_HANDLER
  quietly([](void* cb) { Core_CallbackDestroy(static_cast<LSCallback>(cb)); }, willClose);
  quietly([](void* cb) { Core_CallbackDestroy(static_cast<LSCallback>(cb)); }, willSave);
  if (privateDoc) quietly([](void* d) { Kel_DocClose(static_cast<KelDoc>(d)); }, privateDoc);
  privateDoc = nullptr;
  if (sCKelObjShadowDataFactory == this) sCKelObjShadowDataFactory = nullptr;
  map.clear();
}

CKelObjShadowData* CKelObjShadowDataFactory::fromKelObj(KelObj& obj) {
  auto found = map.find(obj);
  if (found != map.end()) return found->second;
  if (!isNull(obj) && !pdDocOf(obj) && Kel_GetType(obj) != KelNull) {
    // Asked before the private document is held, so a raise here holds nothing.
    KelDoc objDoc = Kel_GetDoc(obj);
    KelDoc doc = acquireKelDoc();
    if (objDoc != doc) {
      KelObj copy;
      if (!copyInto(obj, doc, &copy)) {
        LSErrorCode code = Core_ErrorCode();
        releaseKelDoc(); // the copy never came to hold its unit
        Core_Raise(code);
      }
      obj = copy;
    }
    found = map.find(obj);
    if (found != map.end()) {
      releaseKelDoc(); // the record there already holds the unit
      return found->second;
    }
  }
  CKelObjShadowData* record = new CKelObjShadowData(obj);
  map[obj] = record;
  return record;
}

void CKelObjShadowDataFactory::dying(CKelObjShadowData* record) {
  KelObj obj = record->object;
  auto found = map.find(obj);
  if (found != map.end() && found->second == record) map.erase(found);
  if (inKelDoc(obj, privateDoc)) {
    MI_DURING
    Kel_Destroy(obj);
    MI_HANDLER
    MI_END_HANDLER
    releaseKelDoc();
  }
  maybeDestroySelf();
}

// The factory goes with its last record, unless someone still holds the private document:
// it then goes at the idle call that closes that document.
void CKelObjShadowDataFactory::maybeDestroySelf() {
  if (map.empty() && useCount <= 0) delete this;
}

void CKelObjShadowDataFactory::PDDocWillSaveExHdl(PDDoc doc, PDDocSaveParams, void* client) {
  static_cast<CKelObjShadowDataFactory*>(client)->doPDDocWillChange(doc);
}

void CKelObjShadowDataFactory::PDDocWillCloseHdl(PDDoc doc, void* client) {
  static_cast<CKelObjShadowDataFactory*>(client)->doPDDocWillChange(doc);
}

void CKelObjShadowDataFactory::Idle(void* client) {
  static_cast<CKelObjShadowDataFactory*>(client)->doIdle();
}

// Moves every shadowed object of doc into the private document. The objects to move are
// found first, then each is copied once. An object whose copy fails is let go (its shadows
// then denote the null object), because the document it lives in is about to close.
void CKelObjShadowDataFactory::doPDDocWillChange(PDDoc doc) {
  LSFile volatile file = nullptr;
  int32_t volatile kept = kFileBuffer;
  MI_DURING
  file = PDModel_DocGetFile(doc);
  if (file) kept = LudoSupport_FileSetBufferSize(file, kFileBuffer, kFileBuffer);
  MI_HANDLER
  MI_END_HANDLER

  std::vector<CKelObjShadowData*> moving;
  for (auto& entry : map)
    if (entry.second && belongsToPDDoc(entry.first, doc)) moving.push_back(entry.second);

  for (CKelObjShadowData* record : moving) {
    KelObj old = record->object;
    KelDoc volatile target = nullptr;
    MI_DURING
    target = acquireKelDoc();
    MI_HANDLER
    target = nullptr;
    MI_END_HANDLER
    // Made once the frame is left: nothing the frame's longjmp could leave undefined.
    const bool acquired = target != nullptr;
    KelObj copy = {0, 0};
    const bool moved = acquired && copyInto(old, target, &copy);
    auto found = map.find(old);
    if (found != map.end() && found->second == record) map.erase(found);
    if (moved && map.find(copy) == map.end()) {
      record->object = copy;
      map[copy] = record;
    } else {
      KelObj null = {0, 0};
      record->object = null;
      if (acquired) releaseKelDoc();
    }
  }

  if (file) {
    MI_DURING
    LudoSupport_FileSetBufferSize(file, kept, kFileBuffer);
    MI_HANDLER
    MI_END_HANDLER
  }
}

void CKelObjShadowDataFactory::doIdle() {
  if (privateDoc && useCount <= 0) {
    KelDoc doc = privateDoc;
    privateDoc = nullptr;
    quietly([](void* d) { Kel_DocClose(static_cast<KelDoc>(d)); }, doc);
  }
  maybeDestroySelf();
}

KelDoc CKelObjShadowDataFactory::acquireKelDoc() {
  if (!privateDoc) privateDoc = Kel_DocNew(0);
  ++useCount;
  return privateDoc;
}

void CKelObjShadowDataFactory::releaseKelDoc() {
  if (useCount > 0) --useCount;
}

void CKelObjShadowDataFactory::Shutdown() {
  CKelObjShadowDataFactory* f = sCKelObjShadowDataFactory;
  if (!f) return;
  KelObj null = {0, 0};
  for (auto& entry : f->map)
    if (entry.second) entry.second->object = null;
  f->map.clear();
  delete f;
}
