// Shadows of low-level objects: a handle on a KelObj that stays valid when the object's PDF
// document is closed or saved. Just before either, every shadowed object of that document is
// copied into a private object document the library keeps, and its shadows denote the copy
// from then on. An object of no PDF document (one read from a transport file) is copied there
// at once.
//
// All shadows of one object share one counted record; one process-wide factory maps objects
// to records, owns the private document and hears the host's will-close (59) and will-save
// (56) notifications.
//
// Raises: the KelObj constructor and assignment may raise (copying into the private document);
// keep the shadow outside the frame that catches it. Destruction and the other operations never
// raise. After CKelObjShadowDataFactory::Shutdown (the library unloads) every shadow still
// alive denotes the null object.
#ifndef PLUGIN_SCRIPT_CKELOBJSHADOW_H
#define PLUGIN_SCRIPT_CKELOBJSHADOW_H

#include "hostapi/ludoview.h"
#include "hostapi/types.h"

#include <cstdint>
#include <map>

class CKelObjShadowData;

class CKelObjShadow {
public:
  CKelObjShadow();
  CKelObjShadow(KelObj const& obj);
  CKelObjShadow(CKelObjShadow const& other);
  ~CKelObjShadow();

  KelObj getKelObj() const; // the null object when the shadow denotes nothing

  CKelObjShadow& operator=(CKelObjShadow const& other);
  // The caller's obj is not changed, even when the shadow ends up denoting a copy.
  CKelObjShadow& operator=(KelObj const& obj);

  // The private document, held until the matching release (for making objects in it).
  static KelDoc acquireTempKelDoc();
  static void releaseTempKelDoc();

private:
  CKelObjShadowData* data;
};

class CKelObjShadowData {
public:
  explicit CKelObjShadowData(KelObj obj);
  ~CKelObjShadowData();
  void acquire() const;
  void release() const; // the last release destroys the record
  KelObj getKelObj() const { return object; }
  void setKelObj(KelObj const& obj) { object = obj; }
  uint32_t useCount() const { return count; }

private:
  KelObj object;
  mutable uint32_t count;
  uint32_t generation; // the factory that made it; a record of a factory gone is inert
  friend class CKelObjShadowDataFactory;
};

// Kel 60's order. An object whose document has gone (closed without a notification) is
// ordered by its two words, the order Kel 60 uses, so the map never raises.
struct KelObjLess {
  bool operator()(KelObj const& a, KelObj const& b) const;
};

class CKelObjShadowDataFactory {
public:
  CKelObjShadowDataFactory();
  ~CKelObjShadowDataFactory();

  // The record for obj, made when needed; obj may be replaced by its copy in the private
  // document. Raises when the copy fails.
  CKelObjShadowData* fromKelObj(KelObj& obj);
  void dying(CKelObjShadowData* record); // never raises

  static void PDDocWillSaveExHdl(PDDoc doc, PDDocSaveParams params, void* client);
  static void PDDocWillCloseHdl(PDDoc doc, void* client);
  static void Idle(void* client);

  void doPDDocWillChange(PDDoc doc);
  void doIdle();

  KelDoc acquireKelDoc(); // raises when the document cannot be made
  void releaseKelDoc();

  // The library stops: every record left denotes the null object, the factory goes.
  static void Shutdown();

  // For tests.
  std::size_t records() const { return map.size(); }
  KelDoc privateKelDoc() const { return privateDoc; }
  int32_t privateUseCount() const { return useCount; }
  uint32_t factoryGeneration() const { return generation; }

private:
  void maybeDestroySelf();

  std::map<KelObj, CKelObjShadowData*, KelObjLess> map;
  KelDoc privateDoc;
  int32_t useCount;
  uint32_t generation;
  LSCallback willClose, willSave; // the handlers as host callbacks (Core 8)
};

CKelObjShadowDataFactory* getFactory();
extern CKelObjShadowDataFactory* sCKelObjShadowDataFactory;

#endif
