/*
 * Keeps cabinets, which are lists of typed values under unique keys, and offers them to the host
 * as functions and to the plug-in as table procedures. A call first checks the handle against one
 * registry of live cabinets, then searches the entries by key. Values are stored through slot,
 * which releases what the key held before and returns a blank entry to fill. A cabinet owns its
 * texts, paths, binary blocks and nested cabinets, and a parent link gives each nested one a
 * single owner. Destroy procedures may call back in here while entries are released, which
 * dictates the order of many steps.
 */
#include "cabinet.h"

#include "host/core/error.h"
#include "host/core/frames.h"
#include "host/core/handles.h"
#include "host/core/host.h"
#include "host/core/memory.h"
#include "host/core/thunk.h"
#include "host/files/paths.h"
#include "host/text/text.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace {
// One value under its key; type says which of the other fields count. Moving or copying an Entry
// copies its raw pointers and frees nothing, so of two such entries only one may go through
// releaseEntry.
struct Entry {
  std::string key;
  int16_t type = LSCabNull;
  int32_t i = 0; // boolean and integer
  LSAtom atom = 0;
  double d = 0;
  std::string str;
  void* block = nullptr; // binary: a host memory block the cabinet owns
  int32_t blockLength = 0;
  LSText text = nullptr; // owned
  void* ptr = nullptr;
  std::string ptrType;
  // Run once when a pointer entry is released; null means the object is left alone.
  LSCabDestroyProc destroy = nullptr;
  LSCab cab = nullptr; // owned
  // Null stands for the default file system, which cabGetPath fills in on reading.
  LSFileSys fs = nullptr;
  LSPathName path = nullptr; // owned
};
} // namespace

// Entries stay in the order in which their keys were first stored. The parent is null for a
// cabinet that stands alone, and only such a one may be destroyed or stored in another.
struct _t_LSCab {
  std::vector<Entry> entries;
  LSCab parent = nullptr;
};

namespace host {
namespace cabinet {
namespace {

// Built on first use, so it does not depend on the order in which static objects of other files
// are set up.
HandleRegistry<_t_LSCab>& live() {
  static HandleRegistry<_t_LSCab> m;
  return m;
}

// The registry is asked before the handle is followed, so a stale handle raises an error and its
// memory is not read.
_t_LSCab& get(LSCab cab) {
  if (!cab || !live().has(cab)) throw HostError(LSErrBadHandle, "a cabinet that does not exist");
  return *cab;
}

std::string keyOf(const char* key) {
  if (!key || !*key) throw HostError(LSErrBadParameter, "a cabinet key that is empty");
  return key;
}

// The result points into the vector, so it is good only until an entry is added or removed, which
// a destroy procedure can also do.
Entry* find(_t_LSCab& c, const std::string& key) {
  for (Entry& e : c.entries)
    if (e.key == key) return &e;
  return nullptr;
}

void destroyOwned(LSCab cab);

// Lets go of what an entry owns; a pointer's destroy procedure belongs to whoever stored it.
void releaseEntry(Entry& e) {
  switch (e.type) {
  case LSCabText:
    if (e.text) text::destroy(e.text);
    break;
  case LSCabCab:
    if (e.cab) destroyOwned(e.cab);
    break;
  case LSCabBinary:
    memFree(e.block);
    break;
  case LSCabPath:
    if (e.path) files::releasePath(e.path);
    break;
  case LSCabPointer:
    if (e.destroy) {
      LSCabDestroyProc proc = e.destroy;
      void* p = e.ptr;
      try {
        // A HostError from the procedure ends as a warning, so that one bad entry does not stop
        // the rest of a cabinet from being released.
        guarded([&] { proc(p); });
      } catch (const HostError& err) {
        std::fprintf(stderr, "ludo: warning: destroying the cabinet entry \"%s\" failed: %s\n",
                     e.key.c_str(), describeError(err.code()).c_str());
      }
    }
    break;
  default:
    break;
  }
  e.text = nullptr;
  e.cab = nullptr;
  e.block = nullptr;
  e.path = nullptr;
  e.destroy = nullptr;
}

// Ignores a handle that is no longer live, and does not look at the parent; destroy is the
// entrance that does. Nested cabinets are destroyed through releaseEntry, so a whole tree goes.
void destroyOwned(LSCab cab) {
  if (!live().has(cab)) return;
  // Entries go one by one, so a destroy procedure that looks at the cabinet sees it whole.
  while (!cab->entries.empty()) {
    Entry e = std::move(cab->entries.back());
    cab->entries.pop_back();
    releaseEntry(e);
  }
  // The handle leaves the registry last, so it still works for destroy procedures that use it
  // during the loop.
  live().erase(cab);
}

// Gives the entry to store a value in, blank but for its key. An existing key keeps its place in
// the order, a new one goes to the end. The reference must be filled before anything else changes
// the cabinet.
Entry& slot(LSCab cab, const char* key) {
  _t_LSCab& c = get(cab);
  std::string k = keyOf(key);
  if (Entry* e = find(c, k)) {
    // The old value is moved out and the entry reset before the release, so a destroy procedure
    // that looks up the key does not meet the value being destroyed.
    Entry old = std::move(*e);
    *e = Entry();
    e->key = k;
    releaseEntry(old);
    // The release may have added or removed entries and so moved the vector; the earlier pointer
    // cannot be used and the key is searched anew. If it is gone, a fresh entry is appended.
    if (Entry* again = find(c, k)) return *again;
  }
  c.entries.emplace_back();
  c.entries.back().key = k;
  return c.entries.back();
}

// Makes a copy that can be released on its own: texts, blocks, paths and nested cabinets are made
// anew, while plain values are simply assigned.
Entry copyEntry(const Entry& e) {
  Entry c;
  c.key = e.key;
  c.type = e.type;
  c.i = e.i;
  c.atom = e.atom;
  c.d = e.d;
  c.str = e.str;
  switch (e.type) {
  case LSCabText:
    c.text = text::make(text::get(e.text).units);
    break;
  case LSCabCab:
    // The nested copy has no parent yet; storeCopy and merge set it when they know the cabinet it
    // goes into.
    c.cab = duplicate(e.cab);
    break;
  case LSCabBinary:
    c.block = memAlloc(static_cast<uint32_t>(e.blockLength));
    if (!c.block) throw HostError(LSErrNoMemory, "no memory for a cabinet copy");
    // An empty block may be a null pointer, which must not be given to memcpy even for zero bytes.
    if (e.blockLength) std::memcpy(c.block, e.block, static_cast<std::size_t>(e.blockLength));
    c.blockLength = e.blockLength;
    break;
  case LSCabPointer:
    // The copy points at the same object but does not own it: one destroy procedure only.
    c.ptr = e.ptr;
    c.ptrType = e.ptrType;
    break;
  case LSCabPath:
    c.fs = e.fs;
    c.path = files::makePath(files::pathOf(e.path));
    break;
  default:
    break;
  }
  return c;
}

// The copy is complete before slot touches the destination, so a failed copy leaves the old value
// there.
void storeCopy(LSCab dst, const Entry& e) {
  Entry copy = copyEntry(e);
  if (copy.type == LSCabCab && copy.cab) copy.cab->parent = dst;
  Entry& s = slot(dst, e.key.c_str());
  s = std::move(copy);
}

// With overwrite false only missing keys are added: {a=1} merged with {a=2, b=3} gives {a=1, b=3},
// and with overwrite true {a=2, b=3}. Merging a cabinet with itself does nothing.
void merge(LSCab dst, LSCab src, bool overwrite) {
  _t_LSCab& d = get(dst);
  _t_LSCab& s = get(src);
  if (dst == src) return;
  // All copies are taken before the first write, because slot may run destroy procedures that
  // change the source while it would still be read.
  std::vector<Entry> snapshot;
  for (const Entry& e : s.entries)
    if (overwrite || !find(d, e.key)) snapshot.push_back(copyEntry(e));
  for (Entry& e : snapshot) {
    Entry& target = slot(dst, e.key.c_str());
    if (e.type == LSCabCab && e.cab) e.cab->parent = dst;
    target = std::move(e);
  }
}

// Walks up the parents from "of". putCab uses it to keep the links free of a loop, in which this
// walk would not end.
bool isAncestorOrSelf(LSCab maybe, LSCab of) {
  for (LSCab c = of; c; c = c->parent)
    if (c == maybe) return true;
  return false;
}

// ---- the table's procedures ----

LSCab cabNew(void) {
  return make();
}
// The rows end at the first one with a null key. If a row fails, the cabinet built so far is
// destroyed before the error goes on, so the caller has nothing to clean up.
LSCab cabNewFromDefaults(const LSCabDefault* rows) {
  if (!rows) throw HostError(LSErrBadParameter, "no defaults descriptor");
  LSCab cab = make();
  try {
    for (const LSCabDefault* r = rows; r->key; ++r) {
      switch (r->type) {
      case LSCabBool:
        putBool(cab, r->key, r->value != 0);
        break;
      case LSCabInt:
        putInt(cab, r->key, static_cast<int32_t>(r->value));
        break;
      case LSCabNull:
        slot(cab, r->key).type = LSCabNull;
        break;
      default:
        throw HostError(LSErrBadParameter,
                        std::string("a default of an unknown type for \"") + r->key + "\"");
      }
    }
  } catch (...) {
    destroy(cab);
    throw;
  }
  return cab;
}
void cabDestroy(LSCab cab) {
  destroy(cab);
}
int32_t cabNumKeys(LSCab cab) {
  return static_cast<int32_t>(get(cab).entries.size());
}
LSBool cabKnown(LSCab cab, const char* key) {
  return find(get(cab), keyOf(key)) ? 1 : 0;
}
int16_t cabGetType(LSCab cab, const char* key) {
  return typeOf(cab, keyOf(key));
}
// Goes through a copy of the key names, so the procedure may add or remove entries. Added ones are
// not visited, and the handle is checked again before each call. A zero answer ends the walk.
void cabEnum(LSCab cab, LSCabEnumProc proc, void* state) {
  if (!proc) throw HostError(LSErrBadParameter, "no enumeration procedure");
  for (const std::string& k : keys(cab)) {
    _t_LSCab& c = get(cab);
    Entry* e = find(c, k);
    if (!e) continue; // removed by an earlier call
    int16_t type = e->type;
    if (!guarded([&] { return proc(cab, k.c_str(), type, state); })) break;
  }
}
void cabRemove(LSCab cab, const char* key) {
  remove(cab, keyOf(key));
}
LSBool cabGetBool(LSCab cab, const char* key, LSBool dflt) {
  return getBool(cab, keyOf(key), dflt != 0) ? 1 : 0;
}
void cabPutBool(LSCab cab, const char* key, LSBool v) {
  putBool(cab, keyOf(key), v != 0);
}
int32_t cabGetInt(LSCab cab, const char* key, int32_t dflt) {
  return getInt(cab, keyOf(key), dflt);
}
void cabPutInt(LSCab cab, const char* key, int32_t v) {
  putInt(cab, keyOf(key), v);
}
// Only an atom is accepted; a value of any other type gives the default, an integer too.
LSAtom cabGetAtom(LSCab cab, const char* key, LSAtom dflt) {
  Entry* e = find(get(cab), keyOf(key));
  return e && e->type == LSCabAtom ? e->atom : dflt;
}
void cabPutAtom(LSCab cab, const char* key, LSAtom v) {
  Entry& e = slot(cab, key);
  e.type = LSCabAtom;
  e.atom = v;
}
// An integer widens, so a stored 3 reads as 3.0. A boolean does not, and gives the default.
double cabGetDouble(LSCab cab, const char* key, double dflt) {
  Entry* e = find(get(cab), keyOf(key));
  if (!e) return dflt;
  if (e->type == LSCabDouble) return e->d;
  if (e->type == LSCabInt) return e->i;
  return dflt;
}
void cabPutDouble(LSCab cab, const char* key, double v) {
  Entry& e = slot(cab, key);
  e.type = LSCabDouble;
  e.d = v;
}
// A null type name counts as an empty one, here and when storing, so the two match each other.
void* cabGetPointer(LSCab cab, const char* key, const char* typeName) {
  return getPointer(cab, keyOf(key), typeName ? typeName : "");
}
void cabPutPointer(LSCab cab, const char* key, const char* typeName, void* p, LSCabDestroyProc d) {
  putPointer(cab, keyOf(key), typeName ? typeName : "", p, d);
}
void cabPutCab(LSCab cab, const char* key, LSCab sub) {
  putCab(cab, keyOf(key), sub);
}
LSCab cabGetCab(LSCab cab, const char* key) {
  return getCab(cab, keyOf(key));
}
// Hands the nested cabinet back to the caller, who then owns it. A missing key or a value of
// another type gives null and changes nothing.
LSCab cabDetachCab(LSCab cab, const char* key) {
  _t_LSCab& c = get(cab);
  std::string k = keyOf(key);
  for (std::size_t i = 0; i < c.entries.size(); ++i) {
    if (c.entries[i].key != k || c.entries[i].type != LSCabCab) continue;
    LSCab sub = c.entries[i].cab;
    // Erased without releaseEntry, which would destroy the very cabinet being returned. Clearing
    // its parent then lets it be destroyed or stored elsewhere.
    c.entries.erase(c.entries.begin() + static_cast<std::ptrdiff_t>(i));
    if (sub) sub->parent = nullptr;
    return sub;
  }
  return nullptr;
}
// The characters belong to the entry, so the caller must copy them before the cabinet is changed.
const char* cabGetString(LSCab cab, const char* key) {
  Entry* e = find(get(cab), keyOf(key));
  return e && e->type == LSCabString ? e->str.c_str() : nullptr;
}
void cabPutString(LSCab cab, const char* key, const char* v) {
  if (!v) throw HostError(LSErrBadParameter, "a null string for a cabinet");
  // Copied before slot clears the entry, because v may be the pointer cabGetString gave for this
  // same key.
  std::string copy = v;
  Entry& e = slot(cab, key);
  e.type = LSCabString;
  e.str = copy;
}
LSText cabGetText(LSCab cab, const char* key) {
  return getText(cab, keyOf(key));
}
void cabPutText(LSCab cab, const char* key, LSText t) {
  putText(cab, keyOf(key), t);
}
// The block stays the cabinet's and must not be freed by the caller. On a miss the length is set
// to 0 along with the null result.
const void* cabGetBinary(LSCab cab, const char* key, int32_t* length) {
  Entry* e = find(get(cab), keyOf(key));
  if (!e || e->type != LSCabBinary) {
    if (length) *length = 0;
    return nullptr;
  }
  if (length) *length = e->blockLength;
  return e->block;
}
// The block passes to the cabinet without a copy and is later freed with memFree, so it must come
// from the host's memory. When a check throws, the caller still owns it.
void cabPutBinary(LSCab cab, const char* key, void* block, int32_t length) {
  if (length < 0 || (!block && length))
    throw HostError(LSErrBadParameter, "binary data of a negative size");
  keyOf(key);
  get(cab);
  Entry& e = slot(cab, key);
  e.type = LSCabBinary;
  e.block = block;
  e.blockLength = length;
}
void cabPutNull(LSCab cab, const char* key) {
  slot(cab, key).type = LSCabNull;
}
// Releases the entries as destroyOwned does, last one first, but keeps the handle live and the
// parent as it was.
void cabMakeEmpty(LSCab cab) {
  _t_LSCab& c = get(cab);
  while (!c.entries.empty()) {
    Entry e = std::move(c.entries.back());
    c.entries.pop_back();
    releaseEntry(e);
  }
}
// The source comes first here, while merge takes the destination first.
void cabCopyKeys(LSCab source, LSCab destination) {
  merge(destination, source, true);
}
LSCab cabDup(LSCab cab) {
  return duplicate(cab);
}
// Compares handles and not contents: a cabinet and its duplicate are not equal.
LSBool cabEqual(LSCab a, LSCab b) {
  return a == b ? 1 : 0;
}
void cabMerge(LSCab destination, LSCab source, int32_t mode) {
  switch (mode) {
  case LSCabMergeFillMissing:
  case LSCabMergeFillMissingToo:
    merge(destination, source, false);
    break;
  case LSCabMergeCopyAll:
    merge(destination, source, true);
    break;
  default:
    throw HostError(LSErrBadParameter, "an unknown cabinet merge mode " + std::to_string(mode));
  }
}
// The cabinet takes over the path and releases it with the entry. A null path removes the key,
// whatever type of value it held.
void cabPutPath(LSCab cab, const char* key, LSFileSys fs, LSPathName path) {
  std::string k = keyOf(key);
  if (!path) {
    remove(cab, k);
    return;
  }
  files::pathOf(path);
  Entry& e = slot(cab, key);
  e.type = LSCabPath;
  e.fs = fs;
  e.path = path;
}
// Both results are cleared first, so a miss leaves nulls. The path handed out is a new one for the
// caller to release, independent of the entry's own.
LSBool cabGetPath(LSCab cab, const char* key, LSFileSys* fsOut, LSPathName* pathOut) {
  if (fsOut) *fsOut = nullptr;
  if (pathOut) *pathOut = nullptr;
  Entry* e = find(get(cab), keyOf(key));
  if (!e || e->type != LSCabPath) return 0;
  if (fsOut) *fsOut = e->fs ? e->fs : files::defaultFileSys();
  if (pathOut) *pathOut = files::makePath(files::pathOf(e->path));
  return 1;
}

} // namespace

LSCab make() {
  auto owned = std::make_unique<_t_LSCab>();
  return live().add(std::move(owned));
}

// A null handle is ignored, a stale one raises an error. A nested cabinet is refused because its
// parent's entry would keep pointing at it.
void destroy(LSCab cab) {
  if (!cab) return;
  _t_LSCab& c = get(cab);
  if (c.parent)
    throw HostError(LSErrBadParameter,
                    "a cabinet owned by another cabinet cannot be destroyed on its own");
  destroyOwned(cab);
}

bool isLive(LSCab cab) {
  return cab && live().has(cab);
}
std::size_t liveCabinets() {
  return live().size();
}

// A missing key gives LSCabNone, which keeps it apart from a key that holds a null value,
// LSCabNull.
int16_t typeOf(LSCab cab, const std::string& key) {
  Entry* e = find(get(cab), key);
  return e ? e->type : LSCabNone;
}

std::vector<std::string> keys(LSCab cab) {
  std::vector<std::string> out;
  for (const Entry& e : get(cab).entries)
    out.push_back(e.key);
  return out;
}

// Booleans and integers share one field and can be read as each other: a stored 5 is true here,
// and a stored true is 1 in getInt.
bool getBool(LSCab cab, const std::string& key, bool dflt) {
  Entry* e = find(get(cab), key);
  return e && (e->type == LSCabBool || e->type == LSCabInt) ? e->i != 0 : dflt;
}

int32_t getInt(LSCab cab, const std::string& key, int32_t dflt) {
  Entry* e = find(get(cab), key);
  return e && (e->type == LSCabBool || e->type == LSCabInt) ? e->i : dflt;
}

LSAtom getAtom(LSCab cab, const std::string& key, LSAtom dflt) {
  return cabGetAtom(cab, key.c_str(), dflt);
}

double getDouble(LSCab cab, const std::string& key, double dflt) {
  return cabGetDouble(cab, key.c_str(), dflt);
}

// A missing key and an empty string both give "", so typeOf is needed to tell them apart.
std::string getString(LSCab cab, const std::string& key) {
  const char* s = cabGetString(cab, key.c_str());
  return s ? s : "";
}

std::string getPathText(LSCab cab, const std::string& key) {
  Entry* e = find(get(cab), key);
  return e && e->type == LSCabPath && e->path ? files::pathOf(e->path) : "";
}

void putDouble(LSCab cab, const std::string& key, double v) {
  cabPutDouble(cab, key.c_str(), v);
}

void putString(LSCab cab, const std::string& key, const std::string& v) {
  cabPutString(cab, key.c_str(), v.c_str());
}

LSText getText(LSCab cab, const std::string& key) {
  Entry* e = find(get(cab), key);
  return e && e->type == LSCabText ? e->text : nullptr;
}

// The nested cabinet is lent: it stays owned by this one and dies with the entry. cabDetachCab is
// the way to take it out.
LSCab getCab(LSCab cab, const std::string& key) {
  Entry* e = find(get(cab), key);
  return e && e->type == LSCabCab ? e->cab : nullptr;
}

// The type name must match the stored one exactly, so a pointer is not handed out as another type;
// a mismatch looks like a missing key.
void* getPointer(LSCab cab, const std::string& key, const std::string& typeName) {
  Entry* e = find(get(cab), key);
  return e && e->type == LSCabPointer && e->ptrType == typeName ? e->ptr : nullptr;
}

void putBool(LSCab cab, const std::string& key, bool v) {
  Entry& e = slot(cab, key.c_str());
  e.type = LSCabBool;
  e.i = v ? 1 : 0;
}

void putInt(LSCab cab, const std::string& key, int32_t v) {
  Entry& e = slot(cab, key.c_str());
  e.type = LSCabInt;
  e.i = v;
}

// Makes sub part of this cabinet, which will destroy it. Each refusal comes before slot, so the
// old value survives a failed call and sub stays with the caller. A null sub removes the key.
void putCab(LSCab cab, const std::string& key, LSCab sub) {
  _t_LSCab& c = get(cab);
  if (!sub) {
    remove(cab, key);
    return;
  }
  _t_LSCab& s = get(sub);
  // Storing the same cabinet again must stop here, because slot would destroy it as the old value
  // before it could be stored.
  if (Entry* e = find(c, key))
    if (e->type == LSCabCab && e->cab == sub) return; // already there
  if (s.parent)
    throw HostError(LSErrBadParameter,
                    "the cabinet stored under \"" + key + "\" already belongs to another cabinet");
  // If A holds B, storing A in B gets past the parent test, as A has none. The walk from B up to A
  // finds it and refuses.
  if (isAncestorOrSelf(sub, cab))
    throw HostError(LSErrBadParameter, "a cabinet cannot be stored inside itself");
  Entry& e = slot(cab, key.c_str());
  e.type = LSCabCab;
  e.cab = sub;
  s.parent = cab;
}

void putText(LSCab cab, const std::string& key, LSText t) {
  get(cab);
  if (!t) throw HostError(LSErrBadParameter, "a null text for a cabinet");
  text::get(t);
  // The same text under the same key is left as it is; slot would destroy it before it could be
  // stored again. Otherwise the cabinet takes over the text.
  if (Entry* e = find(*cab, key))
    if (e->type == LSCabText && e->text == t) return;
  Entry& e = slot(cab, key.c_str());
  e.type = LSCabText;
  e.text = t;
}

// Replacing a pointer runs the destroy procedure of the earlier one inside slot, before the new
// pointer is in place.
void putPointer(LSCab cab, const std::string& key, const std::string& typeName, void* p,
                LSCabDestroyProc destroy) {
  Entry& e = slot(cab, key.c_str());
  e.type = LSCabPointer;
  e.ptr = p;
  e.ptrType = typeName;
  e.destroy = destroy;
}

// A missing key is no error. The entry leaves the vector before its release, so a destroy
// procedure sees the cabinet without it.
void remove(LSCab cab, const std::string& key) {
  _t_LSCab& c = get(cab);
  for (std::size_t i = 0; i < c.entries.size(); ++i) {
    if (c.entries[i].key != key) continue;
    Entry e = std::move(c.entries[i]);
    c.entries.erase(c.entries.begin() + static_cast<std::ptrdiff_t>(i));
    releaseEntry(e);
    // Leaves at once: keys are unique, and the release may have changed the vector this loop
    // walks.
    return;
  }
}

// The copy stands alone, even when the source is nested, so the caller must store or destroy it.
// If an entry cannot be copied, the partial copy is destroyed before the error goes on.
LSCab duplicate(LSCab cab) {
  _t_LSCab& c = get(cab);
  LSCab copy = make();
  try {
    for (const Entry& e : c.entries)
      storeCopy(copy, e);
  } catch (...) {
    destroy(copy);
    throw;
  }
  return copy;
}

void copyInto(LSCab dst, LSCab src) {
  merge(dst, src, true);
}

// Gives one line per entry in stored order, each ending in a line break, and an empty text for an
// empty cabinet.
std::string describe(LSCab cab, int indent) {
  std::string out;
  std::string pad(static_cast<std::size_t>(indent), ' ');
  for (const Entry& e : get(cab).entries) {
    out += pad + e.key + " = ";
    switch (e.type) {
    case LSCabBool:
      out += e.i ? "true" : "false";
      break;
    case LSCabInt:
      out += std::to_string(e.i);
      break;
    case LSCabAtom:
      out += "atom " + std::to_string(e.atom);
      break;
    case LSCabDouble:
      out += std::to_string(e.d);
      break;
    case LSCabString:
      out += "\"" + e.str + "\"";
      break;
    case LSCabText:
      out += "\"" + text::toUtf8(e.text) + "\"";
      break;
    case LSCabBinary:
      out += std::to_string(e.blockLength) + " bytes";
      break;
    case LSCabPointer:
      out += "pointer (" + e.ptrType + ")";
      break;
    case LSCabCab:
      // Nested entries are indented by 2 more, and the closing brace lines up with the key: at
      // indent 0, b holding c=true gives "b = {", then "  c = true", then "}".
      out += "{\n" + describe(e.cab, indent + 2) + pad + "}";
      break;
    case LSCabNull:
      out += "null";
      break;
    case LSCabPath:
      out += "path " + files::pathOf(e.path);
      break;
    default:
      break;
    }
    out += "\n";
  }
  return out;
}

} // namespace cabinet

// Ties each procedure to its entry in the LSExtra table. The plug-in can reach only what is put
// into the table, so a new procedure needs a line here.
void fillCabinetTables(HostTable& t) {
  using namespace cabinet;
  HOST_FILL(t, LSExtra, CabNew, cabNew);
  HOST_FILL(t, LSExtra, CabNewFromDefaults, cabNewFromDefaults);
  HOST_FILL(t, LSExtra, CabDestroy, cabDestroy);
  HOST_FILL(t, LSExtra, CabNumKeys, cabNumKeys);
  HOST_FILL(t, LSExtra, CabKnown, cabKnown);
  HOST_FILL(t, LSExtra, CabGetType, cabGetType);
  HOST_FILL(t, LSExtra, CabEnum, cabEnum);
  HOST_FILL(t, LSExtra, CabRemove, cabRemove);
  HOST_FILL(t, LSExtra, CabGetBool, cabGetBool);
  HOST_FILL(t, LSExtra, CabPutBool, cabPutBool);
  HOST_FILL(t, LSExtra, CabGetInt, cabGetInt);
  HOST_FILL(t, LSExtra, CabPutInt, cabPutInt);
  HOST_FILL(t, LSExtra, CabGetAtom, cabGetAtom);
  HOST_FILL(t, LSExtra, CabPutAtom, cabPutAtom);
  HOST_FILL(t, LSExtra, CabGetDouble, cabGetDouble);
  HOST_FILL(t, LSExtra, CabPutDouble, cabPutDouble);
  HOST_FILL(t, LSExtra, CabGetPointer, cabGetPointer);
  HOST_FILL(t, LSExtra, CabPutPointer, cabPutPointer);
  HOST_FILL(t, LSExtra, CabPutCab, cabPutCab);
  HOST_FILL(t, LSExtra, CabGetCab, cabGetCab);
  HOST_FILL(t, LSExtra, CabDetachCab, cabDetachCab);
  HOST_FILL(t, LSExtra, CabGetString, cabGetString);
  HOST_FILL(t, LSExtra, CabPutString, cabPutString);
  HOST_FILL(t, LSExtra, CabGetText, cabGetText);
  HOST_FILL(t, LSExtra, CabPutText, cabPutText);
  HOST_FILL(t, LSExtra, CabGetBinary, cabGetBinary);
  HOST_FILL(t, LSExtra, CabPutBinary, cabPutBinary);
  HOST_FILL(t, LSExtra, CabPutNull, cabPutNull);
  HOST_FILL(t, LSExtra, CabMakeEmpty, cabMakeEmpty);
  HOST_FILL(t, LSExtra, CabCopyKeys, cabCopyKeys);
  HOST_FILL(t, LSExtra, CabDup, cabDup);
  HOST_FILL(t, LSExtra, CabEqual, cabEqual);
  HOST_FILL(t, LSExtra, CabMerge, cabMerge);
  HOST_FILL(t, LSExtra, CabPutPath, cabPutPath);
  HOST_FILL(t, LSExtra, CabGetPath, cabGetPath);
}

} // namespace host
