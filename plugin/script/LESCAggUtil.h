// Aggregates to script values and back: maps become objects of class "Aggregate", vectors
// arrays, shadows "KelObjShadow" objects, times Dates; script objects become property maps,
// arrays vectors, and the engine's strings, dates and the library's shadows their kinds. Runs
// only while the script engine is present. Engine failures come out as the library exception
// for the raised code; every context bracket opened here is closed and every value made with
// flag 0 destroyed on every way out.
#ifndef PLUGIN_SCRIPT_LESCAGGUTIL_H
#define PLUGIN_SCRIPT_LESCAGGUTIL_H

#include "hostapi/mvhft.h"
#include "plugin/script/CAgg.h"

#include <map>

// The script objects one conversion has met, each with its mark; it holds a reference to each
// object it took from a value, so that an object keeps its handle for the whole conversion.
class MVObjectVisited {
public:
  struct Visit {
    bool owned = false;  // the set holds a reference of its own, dropped with the set
    bool marked = false; // its conversion has begun
  };
  MVObjectVisited() = default;
  MVObjectVisited(const MVObjectVisited&) = delete;
  MVObjectVisited& operator=(const MVObjectVisited&) = delete;
  ~MVObjectVisited();
  MVObjectVisited& impl() { return *this; }

  std::map<MVObject, Visit> entries;
  int depth = 0;
};

// Narrows agg in place to the first of map, vector, double, boolean, string, time, shadow,
// stream and icon its order of preference reaches.
void CAggConvertToMVValType(CAgg& agg);
// Writes agg (narrowed in place) into val.
void CAggToMVVal(MVVal val, CAgg& agg);
void CAggToMVValObject(MVVal val, CAgg& agg);
// A new "KelObjShadow" object holding a heap copy of shadow (private data "*"), which its
// finaliser deletes.
void CKelObjShadowToMVValObject(MVVal val, const CKelObjShadow& shadow);
LSBool CKelObjShadowMVObjectFinalize(MVObject obj, char* name, MVObject args, MVVal result);

// Reads val into agg. unicode false: plain objects become atom maps; true: string maps with
// UTF-16 keys (objects inside arrays are atom maps either way).
void MVValToCAgg(CAgg& agg, MVVal val, uint16_t unicode);
void MVValToCAggImpl(CAgg& agg, MVVal val, MVObjectVisited& visited, uint16_t unicode);
void MVObjectToCAgg(CAgg& agg, MVObject obj, MVObjectVisited& visited, uint16_t unicode);
extern "C" LSBool MVObjectToCAggEnumProc(MVObject obj, char* name, MVVal value, void* client);
extern "C" LSBool MVObjectToCAggEnumUnicodeProc(MVObject obj, char* name, MVVal value,
                                                void* client);

// A "Stream" object, or one with a callable "read" or "write".
LSBool MVObjectIsStream(MVObject obj);
// One property of obj per entry of agg (narrowed to a string map in place).
void MVSetObjectProps(MVObject obj, CAgg& agg);
// Deletes the properties of obj.
void MVClearObjectProps(MVObject obj);

// The longest script array read into a vector.
const int32_t kMaxScriptArrayLength = CAgg::kMaxVectorSize;

#endif
