/*
 * Keeps PDF-like objects in one vector and answers the host's Kel calls from it. A handle holds an
 * index into the vector and a tag; the builders append objects, and the table functions turn
 * handles back into objects through at and ofKind, which raise a host error on a bad handle or a
 * wrong kind. install has to run first, because it creates the null object at index 0 and fills
 * the table slots. Objects are not removed one by one, so handles stay valid until the next
 * install.
 */
#include "fake_kel.h"

#include "host/core/atoms.h"
#include "host/core/error.h"
#include "host/core/frames.h"
#include "host/core/table.h"
#include "host/core/thunk.h"

#include <string>
#include <vector>

namespace fakekel {
namespace {

const uint32_t kTag = 0xFA4Eu;

// One record serves all kinds, and only the fields of its own kind carry meaning. The number in
// value is shared by integers, fixed numbers and booleans.
struct Obj {
  KelType kind = KelNull;
  bool indirect = false;
  uint32_t number = 0;
  uint16_t generation = 0;
  int32_t value = 0;
  LSAtom atom = 0;
  std::string bytes;
  std::vector<std::pair<KelObj, KelObj>> entries; // dictionary (key name, value)
  std::vector<KelObj> elements;                   // array
  // Defaults to the handle of the null object.
  KelObj streamDict{0, kTag};
};

std::vector<Obj> gObjs;
std::size_t gEnumCalls = 0;

// Appending may move the whole vector, so a reference obtained from at or ofKind must not be used
// after a call to this. The first object made after install gets index 1.
KelObj make(Obj o) {
  gObjs.push_back(std::move(o));
  return KelObj{static_cast<uint32_t>(gObjs.size() - 1), kTag};
}

Obj& at(KelObj o) {
  if (o.b != kTag || o.a >= gObjs.size())
    throw host::HostError(LSErrGeneral, "fake Kel: not an object");
  return gObjs[o.a];
}

Obj& ofKind(KelObj o, KelType kind) {
  Obj& x = at(o);
  if (x.kind != kind) throw host::HostError(LSErrGeneral, "fake Kel: wrong kind");
  return x;
}

KelType getType(KelObj o) {
  return at(o).kind;
}
LSBool isIndirect(KelObj o) {
  return at(o).indirect;
}
// Compares identity, not content: two integers built with the same value are different objects.
LSBool equal(KelObj a, KelObj b) {
  return a.a == b.a && a.b == b.b;
}
KelObj getNull() {
  return KelObj{0, kTag};
}
int32_t integerValue(KelObj o) {
  return ofKind(o, KelInteger).value;
}
LSAtom nameValue(KelObj o) {
  return ofKind(o, KelName).atom;
}
uint32_t objNumber(KelObj o) {
  return at(o).number;
}
uint16_t objGeneration(KelObj o) {
  return at(o).generation;
}
// An indirect object hashes by its number, so number 7 gives 49; a direct one hashes by its index.
// The same handle gives the same hash, as equal requires.
uint32_t hashOf(KelObj o) {
  return at(o).number ? at(o).number * 7u : o.a * 40503u;
}
// Orders by index, which means by order of creation.
int32_t compare(KelObj a, KelObj b) {
  return a.a < b.a ? -1 : a.a > b.a ? 1 : 0;
}
KelObj streamDict(KelObj o) {
  return ofKind(o, KelStream).streamDict;
}
int32_t arrayLength(KelObj o) {
  return static_cast<int32_t>(ofKind(o, KelArray).elements.size());
}

// A missing key gives the null object, the same answer as a key stored with null. dictKnown tells
// the two apart.
KelObj dictGet(KelObj d, LSAtom key) {
  for (auto& e : ofKind(d, KelDict).entries)
    if (gObjs[e.first.a].atom == key) return e.second;
  return getNull();
}

LSBool dictKnown(KelObj d, LSAtom key) {
  for (auto& e : ofKind(d, KelDict).entries)
    if (gObjs[e.first.a].atom == key) return 1;
  return 0;
}

KelObj arrayGet(KelObj a, int32_t i) {
  Obj& x = ofKind(a, KelArray);
  if (i < 0 || static_cast<std::size_t>(i) >= x.elements.size())
    throw host::HostError(LSErrGeneral, "fake Kel: index out of range");
  return x.elements[static_cast<std::size_t>(i)];
}

// The call is counted before the kind is checked, so one that raises counts too. The pairs are
// copied first because the callback may create objects or change the container, which would
// invalidate iterators into it. Array elements are passed in the key position with null as the
// value. A callback that answers 0 ends the walk and makes the result 0.
LSBool enumerate(KelObj o, KelEnumProc proc, void* client) {
  ++gEnumCalls;
  Obj& x = at(o);
  std::vector<std::pair<KelObj, KelObj>> pairs;
  if (x.kind == KelDict)
    pairs = x.entries;
  else if (x.kind == KelArray)
    for (KelObj e : x.elements)
      pairs.push_back({e, getNull()});
  else
    throw host::HostError(LSErrGeneral, "fake Kel: not a dictionary or array");
  for (auto& p : pairs)
    if (!host::guarded([&] { return proc(p.first, p.second, client); })) return 0;
  return 1;
}

} // namespace

void install() {
  gObjs.clear();
  gObjs.push_back(Obj{}); // id 0: the null object
  gEnumCalls = 0;
  host::HostTable* t = host::registry().find("Kel");
  if (!t) throw host::HostError(LSErrGeneral, "fake Kel: the host has no Kel table");
  HOST_FILL(*t, Kel, Equal, equal);
  HOST_FILL(*t, Kel, GetType, getType);
  HOST_FILL(*t, Kel, IsIndirect, isIndirect);
  HOST_FILL(*t, Kel, Enum, enumerate);
  HOST_FILL(*t, Kel, GetNull, getNull);
  HOST_FILL(*t, Kel, IntegerValue, integerValue);
  HOST_FILL(*t, Kel, NameValue, nameValue);
  HOST_FILL(*t, Kel, DictGet, dictGet);
  HOST_FILL(*t, Kel, DictKnown, dictKnown);
  HOST_FILL(*t, Kel, ArrayGet, arrayGet);
  HOST_FILL(*t, Kel, ArrayLength, arrayLength);
  HOST_FILL(*t, Kel, StreamDict, streamDict);
  HOST_FILL(*t, Kel, ObjNumber, objNumber);
  HOST_FILL(*t, Kel, ObjGeneration, objGeneration);
  HOST_FILL(*t, Kel, Hash, hashOf);
  HOST_FILL(*t, Kel, Compare, compare);
}

KelObj null() {
  return getNull();
}

KelObj integer(int32_t value) {
  Obj o;
  o.kind = KelInteger;
  o.value = value;
  return make(o);
}

KelObj real(int32_t whole) {
  Obj o;
  o.kind = KelFixed;
  o.value = whole;
  return make(o);
}

KelObj boolean(bool value) {
  Obj o;
  o.kind = KelBoolean;
  o.value = value;
  return make(o);
}

KelObj name(const char* text) {
  Obj o;
  o.kind = KelName;
  o.atom = host::atom(text);
  return make(o);
}

KelObj string(const char* text) {
  Obj o;
  o.kind = KelString;
  o.bytes = text;
  return make(o);
}

// Entries go through put, so a key given twice keeps its first position and takes the last value.
KelObj dict(std::initializer_list<std::pair<const char*, KelObj>> entries) {
  Obj o;
  o.kind = KelDict;
  KelObj d = make(o);
  for (auto& e : entries)
    put(d, e.first, e.second);
  return d;
}

KelObj array(std::initializer_list<KelObj> elements) {
  Obj o;
  o.kind = KelArray;
  o.elements = elements;
  return make(o);
}

KelObj stream(KelObj dictionary) {
  Obj o;
  o.kind = KelStream;
  o.streamDict = dictionary;
  return make(o);
}

void put(KelObj d, const char* key, KelObj value) {
  // The key object is made before the entries are referenced. In the other order the append inside
  // name could move the vector and leave the reference dangling.
  KelObj k = name(key);
  auto& entries = ofKind(d, KelDict).entries;
  for (auto& e : entries)
    if (gObjs[e.first.a].atom == gObjs[k.a].atom) {
      e.second = value;
      return;
    }
  entries.push_back({k, value});
}

void append(KelObj a, KelObj element) {
  ofKind(a, KelArray).elements.push_back(element);
}

// Changes the object in place and returns the same handle, so containers that already hold it see
// it as indirect too.
KelObj indirect(KelObj obj, uint32_t number, uint16_t generation) {
  Obj& x = at(obj);
  x.indirect = true;
  x.number = number;
  x.generation = generation;
  return obj;
}

std::size_t enumCalls() {
  return gEnumCalls;
}
void resetEnumCalls() {
  gEnumCalls = 0;
}

} // namespace fakekel
