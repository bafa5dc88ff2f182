// The "Kel" table, and the object facts of "CoreTool" (104, 277, 279).
#include "copy.h"
#include "document.h"
#include "facts.h"
#include "objects.h"

#include "host/core/atoms.h"
#include "host/core/error.h"
#include "host/core/fixed.h"
#include "host/core/frames.h"
#include "host/core/host.h"
#include "host/core/memory.h"
#include "host/core/thunk.h"
#include "host/files/paths.h"
#include "host/files/streams.h"

#include <qpdf/Pipeline.hh>

#include <climits>
#include <cmath>
#include <cstring>
#include <deque>

namespace host {
namespace kel {
namespace {

// ---- helpers ----

[[noreturn]] void wrongKind(const Resolved& r, KelType has, const char* wanted) {
  throw HostError(LSErrPDFBadObject, describe(r) + " is " + kindName(has) + ", not " + wanted);
}

// Resolves obj and checks its kind (one of two).
Resolved need(KelObj obj, KelType kind, const char* wanted, KelType alt = -1) {
  Resolved r = resolve(obj);
  KelType k = r.doc ? guardQpdf(*r.doc, [&] { return kindOf(r.object); }) : KelNull;
  if (k != kind && k != alt) wrongKind(r, k, wanted);
  return r;
}

// A dictionary, or a stream's dictionary: the four dictionary calls take either.
Resolved needDict(KelObj obj) {
  Resolved r = need(obj, KelDict, "a dictionary", KelStream);
  if (r.object.isStream()) r.object = guardQpdf(*r.doc, [&] { return r.object.getDict(); });
  return r;
}

// qpdf's form of a key ("/Name"), made once per atom: an atom's text never changes. A deque,
// so a key handed out stays where it is as others are made.
const std::string& keyOf(LSAtom key) {
  static std::deque<std::string> keys;
  if (key < keys.size() && !keys[key].empty()) return keys[key];
  const char* text = key == LSAtomNull ? nullptr : atomText(key);
  if (!text) throw HostError(LSErrBadParameter, "a key atom that has no name");
  if (key >= keys.size()) keys.resize(key + 1u);
  keys[key] = std::string("/") + text;
  return keys[key];
}

int32_t clampToInt32(long long v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// The value to store into a container of `target`. Objects of another document may not be
// stored (they would refer into it), except scalars, which are copied.
QPDFObjectHandle valueFor(Document& target, const QPDFObjectHandle& container, KelObj value) {
  Resolved v = resolve(value);
  if (!v.doc) return QPDFObjectHandle::newNull();
  return guardQpdf(target, [&] {
    if (v.doc != &target) {
      if (v.object.isIndirect() || v.object.isArray() || v.object.isDictionary())
        throw HostError(LSErrBadParameter, describe(v) +
                                               " belongs to another document: copy "
                                               "it into " +
                                               target.label() + " first");
      return v.object.shallowCopy();
    }
    if (!v.object.isIndirect() && (v.object.isArray() || v.object.isDictionary()) &&
        !container.isIndirect() && holdsDirectly(v.object, container.getObjectPtr()))
      throw HostError(LSErrBadParameter,
                      target.label() + ": a direct container cannot be stored inside itself");
    return v.object;
  });
}

// The keys of recently enumerated dictionaries as atoms, with their values: the walker, the
// type tables and an agent enumerate the same dictionary one after another. Kept with the
// document, by the dictionary's address (the entry holds the dictionary, so the address is
// not reused), and good while the document's edit count is what it was.
struct EnumEntry {
  QPDFObjectHandle dict;
  uint64_t edits = 0;
  struct Item {
    LSAtom key;
    QPDFObjectHandle value;
    KelObj handle; // the value's handle as last handed out
  };
  std::vector<Item> items; // key order, null values left out
};

// The handle of a kept value: the one handed out before, unless it names a direct object the
// registry has since forgotten.
KelObj keptHandle(Document& d, const EnumEntry::Item& item) {
  const KelObj& h = item.handle;
  if (tagOf(h) != Tag::Direct) return h;
  if (h.b < d.directs.size() && d.directs[h.b].object.getObjectPtr() == item.value.getObjectPtr())
    return h;
  return wrap(d, item.value);
}
struct EnumCache {
  static constexpr std::size_t kSlots = 256;
  std::shared_ptr<const EnumEntry> slots[kSlots];
};

std::shared_ptr<const EnumEntry>& enumSlot(Document& d, const void* dict) {
  if (!d.enumCache) d.enumCache = std::make_shared<EnumCache>();
  auto* cache = static_cast<EnumCache*>(d.enumCache.get());
  return cache->slots[(reinterpret_cast<uintptr_t>(dict) >> 4) % EnumCache::kSlots];
}

// ---- selectors ----

LSBool kelEqual(KelObj a, KelObj b) {
  check(a);
  check(b);
  return sameBits(a, b) ? 1 : 0;
}

KelType kelGetType(KelObj obj) {
  return kindOfHandle(obj);
}

LSBool kelIsIndirect(KelObj obj) {
  check(obj);
  return tagOf(obj) == Tag::Indirect ? 1 : 0;
}

Document& stillOpen(uint32_t serial) {
  Document* d = findDocument(serial);
  if (!d) throw HostError(LSErrBadHandle, "the document was closed during an enumeration");
  return *d;
}

// Enumerates a dictionary's kept items; the document's edit count was `edits` when they were.
LSBool enumKept(const EnumEntry& known, uint32_t serial, uint64_t edits, KelEnumProc proc,
                void* client) {
  for (const auto& item : known.items) {
    Document& d = stillOpen(serial);
    KelObj v;
    if (d.edits == edits) {
      v = keptHandle(d, item);
    } else {
      QPDFObjectHandle dict = known.dict;
      QPDFObjectHandle value = guardQpdf(d, [&] { return dict.getKey(keyOf(item.key)); });
      if (value.isNull()) continue; // removed by the procedure meanwhile
      v = wrap(d, value);
    }
    KelObj k = KelObj{(3u << 30) | (d.serial << 16) | static_cast<uint32_t>(KelName), item.key};
    if (!guarded([&] { return proc(k, v, client); })) return 0;
  }
  return 1;
}

LSBool kelEnum(KelObj obj, KelEnumProc proc, void* client) {
  if (!proc) throw HostError(LSErrBadParameter, "an enumeration without a procedure");
  // A dictionary enumerated a moment ago is found from the handle alone (no copy, no kind).
  Document* heldDoc = nullptr;
  if (QPDFObjectHandle* held = heldObject(obj, &heldDoc)) {
    const void* address = held->getObjectPtr();
    std::shared_ptr<const EnumEntry> known = enumSlot(*heldDoc, address);
    if (known && known->edits == heldDoc->edits && known->dict.getObjectPtr() == address)
      return enumKept(*known, heldDoc->serial, heldDoc->edits, proc, client);
  }
  Resolved r = need(obj, KelDict, "a dictionary or an array", KelArray);
  uint32_t serial = r.doc->serial;
  auto stillOpen = [&]() -> Document& { return kel::stillOpen(serial); };
  if (r.object.isArray()) {
    // The elements as they were when the enumeration began: the procedure may change the array.
    std::vector<QPDFObjectHandle> items =
        guardQpdf(*r.doc, [&] { return r.object.getArrayAsVector(); });
    for (QPDFObjectHandle& item : items) {
      KelObj e = wrap(stillOpen(), item);
      if (!guarded([&] { return proc(e, nullObj(), client); })) return 0;
    }
    return 1;
  }
  QPDFObjectHandle dict = r.object;
  uint64_t edits = r.doc->edits;
  const void* address = dict.getObjectPtr();
  // The keys as they were when the enumeration began, with their values then: a value is
  // fetched again only once the document has changed (the procedure may change the dictionary).
  std::shared_ptr<const EnumEntry> known = enumSlot(*r.doc, address);
  if (known && known->edits == edits && known->dict.getObjectPtr() == address)
    return enumKept(*known, serial, edits, proc, client);
  auto entry = std::make_shared<EnumEntry>();
  entry->dict = dict;
  entry->edits = edits;
  std::map<std::string, QPDFObjectHandle> items = guardQpdf(*r.doc, [&] {
    std::map<std::string, QPDFObjectHandle> all = dict.getDictAsMap();
    for (auto it = all.begin(); it != all.end();) // a null value is no key, as qpdf sees it
      it = it->second.isNull() ? all.erase(it) : std::next(it);
    return all;
  });
  entry->items.reserve(items.size());
  for (auto& item : items) {
    const std::string& key = item.first;
    Document& d = stillOpen();
    QPDFObjectHandle value =
        d.edits == edits ? item.second : guardQpdf(d, [&] { return dict.getKey(key); });
    LSAtom a = atom(key.c_str() + 1);
    if (value.isNull()) { // removed by the procedure meanwhile: the entry is not kept
      entry->items.push_back(EnumEntry::Item{a, item.second, KelObj{0, 0}});
      continue;
    }
    KelObj k = KelObj{(3u << 30) | (d.serial << 16) | static_cast<uint32_t>(KelName), a};
    KelObj v = wrap(d, value);
    entry->items.push_back(EnumEntry::Item{a, item.second, v});
    if (!guarded([&] { return proc(k, v, client); })) return 0;
  }
  // Kept only when the whole dictionary was seen as it still is.
  if (Document* d = findDocument(serial); d && d->edits == edits) enumSlot(*d, address) = entry;
  return 1;
}

KelDoc kelGetDoc(KelObj obj) {
  Document* doc = check(obj);
  return doc ? kelDocOf(*doc) : nullptr;
}

KelObj kelGetNull(void) {
  return nullObj();
}

KelObj made(KelDoc doc, LSBool indirect, QPDFObjectHandle object) {
  Document& d = documentOf(doc);
  return guardQpdf(d, [&] {
    if (indirect) {
      object = d.qpdf->makeIndirectObject(object);
      d.touch(object.getObjectPtr());
    }
    return wrap(d, object);
  });
}

KelObj kelNewInteger(KelDoc doc, LSBool indirect, int32_t value) {
  return made(doc, indirect, QPDFObjectHandle::newInteger(value));
}

KelObj kelNewFixed(KelDoc doc, LSBool indirect, LSFixed value) {
  return made(doc, indirect, QPDFObjectHandle::newReal(LSFixedToDouble(value), 5));
}

KelObj kelNewBoolean(KelDoc doc, LSBool indirect, LSBool value) {
  return made(doc, indirect, QPDFObjectHandle::newBool(value != 0));
}

KelObj kelNewName(KelDoc doc, LSBool indirect, LSAtom name) {
  return made(doc, indirect, QPDFObjectHandle::newName(keyOf(name)));
}

KelObj kelNewString(KelDoc doc, LSBool indirect, const char* bytes, int32_t length) {
  if (length < 0 || (!bytes && length > 0))
    throw HostError(LSErrBadParameter, "a string of a negative length or without bytes");
  return made(doc, indirect,
              QPDFObjectHandle::newString(std::string(bytes ? bytes : "", std::size_t(length))));
}

KelObj kelNewArray(KelDoc doc, LSBool indirect, int32_t count) {
  if (count < 0) throw HostError(LSErrBadParameter, "an array of a negative size");
  return made(doc, indirect, QPDFObjectHandle::newArray());
}

KelObj kelNewDict(KelDoc doc, LSBool indirect, int32_t count) {
  if (count < 0) throw HostError(LSErrBadParameter, "a dictionary of a negative size");
  return made(doc, indirect, QPDFObjectHandle::newDictionary());
}

void kelDestroy(KelObj obj) {
  Resolved r = resolve(obj);
  switch (tagOf(obj)) {
  case Tag::Direct:
    unregister(obj);
    return;
  case Tag::Indirect: {
    Document& d = *r.doc;
    QPDFObjGen og(static_cast<int>(obj.b), static_cast<int>(obj.a & 0xFFFF));
    guardQpdf(d, [&] { d.qpdf->replaceObject(og, QPDFObjectHandle::newNull()); });
    // qpdf keeps the object's handle and makes it null; the slot is dropped all the same, so
    // the next use asks qpdf again.
    if (obj.b < d.indirects.size()) d.indirects[obj.b] = IndirectSlot{};
    d.destroyed.insert(og);
    d.indirectBytes.erase(og);
    d.touch(r.object.getObjectPtr());
    return;
  }
  default:
    return; // the null object and inline scalars have nothing to free
  }
}

int32_t kelIntegerValue(KelObj obj) {
  if (tagOf(obj) == Tag::Inline && (obj.a & 0xFFFF) == KelInteger) {
    checkHandle(obj);
    return static_cast<int32_t>(obj.b);
  }
  Resolved r = need(obj, KelInteger, "an integer");
  return clampToInt32(guardQpdf(*r.doc, [&] { return r.object.getIntValue(); }));
}

LSFixed kelFixedValue(KelObj obj) {
  Resolved r = need(obj, KelFixed, "a number", KelInteger);
  return fixedFromDouble(guardQpdf(*r.doc, [&] { return r.object.getNumericValue(); }));
}

LSBool kelBooleanValue(KelObj obj) {
  if (tagOf(obj) == Tag::Inline && (obj.a & 0xFFFF) == KelBoolean) {
    checkHandle(obj);
    return obj.b != 0 ? 1 : 0;
  }
  Resolved r = need(obj, KelBoolean, "a boolean");
  return guardQpdf(*r.doc, [&] { return r.object.getBoolValue(); }) ? 1 : 0;
}

LSAtom kelNameValue(KelObj obj) {
  if (tagOf(obj) == Tag::Inline && (obj.a & 0xFFFF) == KelName) {
    checkHandle(obj);
    return static_cast<LSAtom>(obj.b);
  }
  Resolved r = need(obj, KelName, "a name");
  return atom(guardQpdf(*r.doc, [&] { return r.object.getName(); }).c_str() + 1);
}

std::string& stringBytes(Resolved& r) {
  std::string value = guardQpdf(*r.doc, [&] { return r.object.getStringValue(); });
  if (value.size() > static_cast<std::size_t>(INT32_MAX))
    throw HostError(LSErrPDFBadObject, describe(r) + " is longer than 2 GB");
  std::string* slot;
  if (tagOf(r.handle) == Tag::Indirect) {
    slot = &r.doc->indirectBytes[QPDFObjGen(int(r.handle.b), int(r.handle.a & 0xFFFF))];
  } else {
    if (!directEntry(r.handle)) throw HostError(LSErrBadHandle, "a string that was destroyed");
    slot = &r.doc->directBytes[r.handle.b];
  }
  if (*slot != value) *slot = std::move(value); // unchanged bytes keep their address
  return *slot;
}

const char* kelStringValue(KelObj obj, int32_t* length) {
  Resolved r = need(obj, KelString, "a string");
  std::string& bytes = stringBytes(r);
  if (length) *length = static_cast<int32_t>(bytes.size());
  return bytes.c_str();
}

char* kelStringCopy(KelObj obj, int32_t* length) {
  Resolved r = need(obj, KelString, "a string");
  std::string bytes = guardQpdf(*r.doc, [&] { return r.object.getStringValue(); });
  if (bytes.size() >= static_cast<std::size_t>(INT32_MAX))
    throw HostError(LSErrPDFBadObject, describe(r) + " is longer than 2 GB");
  char* copy = static_cast<char*>(memAlloc(static_cast<uint32_t>(bytes.size() + 1)));
  if (!copy) throw HostError(LSErrNoMemory, "no memory for a copy of a string");
  std::memcpy(copy, bytes.data(), bytes.size());
  copy[bytes.size()] = 0;
  if (length) *length = static_cast<int32_t>(bytes.size());
  return copy;
}

KelObj kelDictGet(KelObj dict, LSAtom key) {
  const std::string& k = keyOf(key);
  Document* d = nullptr;
  if (QPDFObjectHandle* held = heldObject(dict, &d)) {
    // Asked in place; anything but a dictionary or a stream takes the path below.
    QPDFObjectHandle value;
    if (guardQpdf(*d, [&] {
          const qpdf_object_type_e type = held->getTypeCode();
          if (type == ::ot_dictionary)
            value = held->getKey(k);
          else if (type == ::ot_stream)
            value = held->getDict().getKey(k);
          else
            return false;
          return true;
        }))
      return wrap(*d, value);
  }
  Resolved r = needDict(dict);
  return wrap(*r.doc, guardQpdf(*r.doc, [&] { return r.object.getKey(k); }));
}

void kelDictPut(KelObj dict, LSAtom key, KelObj value) {
  const std::string& k = keyOf(key);
  Resolved r = needDict(dict);
  QPDFObjectHandle v = valueFor(*r.doc, r.object, value);
  guardQpdf(*r.doc, [&] {
    if (v.isNull())
      r.object.removeKey(k);
    else
      r.object.replaceKey(k, v);
  });
  r.doc->touch(r.object.getObjectPtr());
}

void kelDictRemove(KelObj dict, LSAtom key) {
  const std::string& k = keyOf(key);
  Resolved r = needDict(dict);
  guardQpdf(*r.doc, [&] { r.object.removeKey(k); });
  r.doc->touch(r.object.getObjectPtr());
}

LSBool kelDictKnown(KelObj dict, LSAtom key) {
  const std::string& k = keyOf(key);
  Resolved r = needDict(dict);
  return guardQpdf(*r.doc, [&] { return r.object.hasKey(k); }) ? 1 : 0;
}

int arrayLength(Resolved& r) {
  return guardQpdf(*r.doc, [&] { return r.object.getArrayNItems(); });
}

void checkIndex(const Resolved& r, int32_t index, int n) {
  if (index < 0 || index >= n)
    throw HostError(LSErrPDFBadObject, describe(r) + ": index " + std::to_string(index) +
                                           " is out of range (the array has " + std::to_string(n) +
                                           " elements)");
}

KelObj kelArrayGet(KelObj array, int32_t index) {
  Document* d = nullptr;
  if (QPDFObjectHandle* held = heldObject(array, &d)) {
    // Asked in place; anything but an array, or an index out of range, takes the path below.
    QPDFObjectHandle item;
    if (guardQpdf(*d, [&] {
          if (held->getTypeCode() != ::ot_array || index < 0 || index >= held->getArrayNItems())
            return false;
          item = held->getArrayItem(index);
          return true;
        }))
      return wrap(*d, item);
  }
  Resolved r = need(array, KelArray, "an array");
  checkIndex(r, index, arrayLength(r));
  return wrap(*r.doc, guardQpdf(*r.doc, [&] { return r.object.getArrayItem(index); }));
}

// Storing past the end makes room: the array grows with nulls up to the index. A new array
// (Kel 12) starts empty, so filling it from index 0 gives exactly the elements stored.
void kelArrayPut(KelObj array, int32_t index, KelObj value) {
  Resolved r = need(array, KelArray, "an array");
  if (index < 0) throw HostError(LSErrBadParameter, "a negative array index");
  int n = arrayLength(r);
  constexpr int32_t kMaxGrowth = 1 << 20;
  if (index - n > kMaxGrowth)
    throw HostError(LSErrBadParameter, describe(r) + ": index " + std::to_string(index) +
                                           " is too far past the end of the array");
  QPDFObjectHandle v = valueFor(*r.doc, r.object, value);
  guardQpdf(*r.doc, [&] {
    for (int i = n; i < index; ++i)
      r.object.appendItem(QPDFObjectHandle::newNull());
    if (index < n)
      r.object.setArrayItem(index, v);
    else
      r.object.appendItem(v);
  });
  r.doc->touch(r.object.getObjectPtr());
}

void kelArrayRemoveObj(KelObj array, KelObj element) {
  Resolved r = need(array, KelArray, "an array");
  resolve(element);
  int n = arrayLength(r);
  for (int i = 0; i < n; ++i) {
    KelObj e = wrap(*r.doc, guardQpdf(*r.doc, [&] { return r.object.getArrayItem(i); }));
    if (sameBits(e, element)) {
      guardQpdf(*r.doc, [&] { r.object.eraseItem(i); });
      r.doc->touch(r.object.getObjectPtr());
      return;
    }
  }
  throw HostError(LSErrBadParameter, describe(r) + " does not hold that element");
}

int32_t kelArrayLength(KelObj array) {
  Document* d = nullptr;
  if (QPDFObjectHandle* held = heldObject(array, &d)) {
    int n = -1;
    guardQpdf(*d, [&] {
      if (held->getTypeCode() == ::ot_array) n = held->getArrayNItems();
    });
    if (n >= 0) return n;
  }
  Resolved r = need(array, KelArray, "an array");
  return arrayLength(r);
}

void kelArrayRemoveAt(KelObj array, int32_t index) {
  Resolved r = need(array, KelArray, "an array");
  checkIndex(r, index, arrayLength(r));
  guardQpdf(*r.doc, [&] { r.object.eraseItem(index); });
  r.doc->touch(r.object.getObjectPtr());
}

// Counts bytes and drops them.
class CountingPipeline : public Pipeline {
public:
  CountingPipeline() : Pipeline("count", nullptr) {}
  void write(unsigned char const*, size_t len) override { count += len; }
  void finish() override {}
  unsigned long long count = 0;
};

// Collects bytes up to a limit; past it, it only notes that the data was too large.
class CappedPipeline : public Pipeline {
public:
  explicit CappedPipeline(size_t limit) : Pipeline("capped", nullptr), limit_(limit) {}
  void write(unsigned char const* data, size_t len) override {
    if (exceeded || len > limit_ - bytes.size()) {
      exceeded = true;
      return;
    }
    bytes.append(reinterpret_cast<const char*>(data), len);
  }
  void finish() override {}
  std::string bytes;
  bool exceeded = false;

private:
  size_t limit_;
};

int32_t kelStreamLength(KelObj stream) {
  Resolved r = need(stream, KelStream, "a stream");
  CountingPipeline counter;
  bool attempted = false;
  bool ok = guardQpdf(*r.doc, [&] {
    return r.object.pipeStreamData(&counter, &attempted, 0, qpdf_dl_none, true, false);
  });
  if (!ok) throw HostError(LSErrPDFBadObject, describe(r) + ": the stream data cannot be read");
  if (counter.count > static_cast<unsigned long long>(INT32_MAX))
    throw HostError(LSErrPDFBadObject, describe(r) + ": the stream is larger than 2 GB");
  return static_cast<int32_t>(counter.count);
}

KelObj kelStreamDict(KelObj stream) {
  Resolved r = need(stream, KelStream, "a stream");
  return wrap(*r.doc, guardQpdf(*r.doc, [&] { return r.object.getDict(); }));
}

// Mode 0 reads the data as stored (decrypted, still encoded); any other mode (the library
// passes 2) reads it decoded. Decoded data is capped, so a small stream that inflates to
// gigabytes is refused instead of exhausting memory.
constexpr size_t kDecodedLimit = size_t(256) << 20;

LSStm kelStreamOpen(KelObj stream, int32_t mode) {
  Resolved r = need(stream, KelStream, "a stream");
  CappedPipeline sink(kDecodedLimit);
  qpdf_stream_decode_level_e level = mode == 0 ? qpdf_dl_none : qpdf_dl_generalized;
  bool attempted = false;
  bool ok = guardQpdf(
      *r.doc, [&] { return r.object.pipeStreamData(&sink, &attempted, 0, level, true, false); });
  if (sink.exceeded)
    throw HostError(LSErrPDFBadObject, describe(r) + ": the stream data is larger than " +
                                           std::to_string(kDecodedLimit >> 20) + " MB");
  if (!ok || (mode != 0 && !attempted))
    throw HostError(LSErrPDFBadObject, describe(r) + ": the stream data cannot be decoded");
  return files::makeMemoryStream(std::move(sink.bytes));
}

KelObj kelCatalog(KelDoc doc) {
  Document& d = documentOf(doc);
  return wrap(d, guardQpdf(d, [&] { return d.qpdf->getRoot(); }));
}

KelObj kelInfoDict(KelDoc doc) {
  Document& d = documentOf(doc);
  return wrap(d, guardQpdf(d, [&] { return d.qpdf->getTrailer().getKey("/Info"); }));
}

KelDoc kelDocOpen(KelOpenRec* rec) {
  if (!rec) throw HostError(LSErrBadParameter, "no open record");
  if (rec->size < sizeof(KelOpenRec))
    throw HostError(LSErrBadParameter, "an open record of the wrong size");
  files::checkFileSys(rec->fileSys);
  OpenOptions options;
  options.asPDDoc = false;
  if (rec->header) options.header = rec->header;
  return kelDocOf(openDocument(files::pathOf(rec->path), options));
}

void kelDocClose(KelDoc doc) {
  Document& d = documentOf(doc);
  if (d.isPDDoc)
    throw HostError(LSErrBadParameter,
                    d.label() + ": the object document of a PDF document closes with it");
  closeDocument(d);
}

KelDoc kelDocNew(int32_t) {
  return kelDocOf(newDocument());
}

uint32_t kelObjNumber(KelObj obj) {
  check(obj);
  return tagOf(obj) == Tag::Indirect ? obj.b : 0;
}

uint16_t kelObjGeneration(KelObj obj) {
  check(obj);
  return tagOf(obj) == Tag::Indirect ? static_cast<uint16_t>(obj.a & 0xFFFF) : 0;
}

LSBool kelEnumEOFs(KelDoc doc, KelEOFProc proc, void* client) {
  if (!proc) throw HostError(LSErrBadParameter, "an enumeration without a procedure");
  Document& d = documentOf(doc);
  uint32_t serial = d.serial;
  std::vector<int64_t> markers;
  if (!eofMarkers(d, &markers)) return 0;
  for (int64_t at : markers) {
    if (at > INT32_MAX) return 0;
    if (!findDocument(serial))
      throw HostError(LSErrBadHandle, "the document was closed during an enumeration");
    if (!guarded([&] { return proc(doc, static_cast<int32_t>(at), client); })) break;
  }
  return 1;
}

uint32_t kelHash(KelObj obj) {
  check(obj);
  uint64_t x = (uint64_t(obj.a) << 32) | obj.b;
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return static_cast<uint32_t>(x);
}

KelObj kelCopyTo(KelObj obj, KelDoc target, LSBool) {
  Document& t = documentOf(target);
  Resolved r = resolve(obj);
  if (!r.doc) return nullObj();
  uint32_t serial = t.serial;
  QPDFObjectHandle copy = guardQpdf(t, [&] { return copyObject(*r.doc, r.object, t); });
  Document& still = documentBySerial(serial);
  if (copy.isIndirect()) still.touch(copy.getObjectPtr()); // new objects only
  return wrap(still, copy);
}

// Document identifiers: answers true when the trailer has an /ID array; *count is its number
// of strings, *reserved 0, *first and *second the lengths of the two identifiers as written
// in hexadecimal (two digits per byte), so "/ID [<first> <second>]" takes first + second + 10
// bytes.
LSBool kelDocOverhead(KelDoc doc, int32_t* count, int32_t* reserved, int32_t* first,
                      int32_t* second) {
  Document& d = documentOf(doc);
  return guardQpdf(d, [&]() -> LSBool {
    QPDFObjectHandle id = d.qpdf->getTrailer().getKey("/ID");
    if (!id.isArray()) return 0;
    int n = id.getArrayNItems();
    auto hexLength = [&](int i) -> int32_t {
      if (i >= n) return 0;
      QPDFObjectHandle s = id.getArrayItem(i);
      if (!s.isString()) return 0;
      return clampToInt32(static_cast<long long>(s.getStringValue().size()) * 2);
    };
    if (count) *count = n;
    if (reserved) *reserved = 0;
    if (first) *first = hexLength(0);
    if (second) *second = hexLength(1);
    return 1;
  });
}

int32_t kelCompare(KelObj a, KelObj b) {
  check(a);
  check(b);
  uint64_t x = (uint64_t(a.a) << 32) | a.b;
  uint64_t y = (uint64_t(b.a) << 32) | b.b;
  return x < y ? -1 : x > y ? 1 : 0;
}

LSBool kelIsCompressed(KelObj obj) {
  Document* doc = check(obj);
  if (tagOf(obj) != Tag::Indirect) return 0;
  return doc->inObjectStream(obj.b, obj.a & 0xFFFF) ? 1 : 0;
}

// The number of cross-reference entries the document needs, object 0 included: the
// trailer's /Size, so that 20 bytes times it is the size of a classic table. Without a /Size
// (a new document), or with one below the highest object number + 1 (objects added since) or
// above the format's limit of 8,388,607 objects, qpdf's object count (the highest number).
int32_t ctObjectCount(KelDoc doc) {
  Document& d = documentOf(doc);
  if (std::optional<int32_t> n = objectCountOverride()) return *n;
  return guardQpdf(d, [&]() -> int32_t {
    long long highest = static_cast<long long>(d.qpdf->getObjectCount());
    QPDFObjectHandle size = d.qpdf->getTrailer().getKey("/Size");
    if (size.isInteger()) {
      long long n = size.getIntValue();
      if (n >= highest + 1 && n <= 8388608) return static_cast<int32_t>(n);
    }
    return clampToInt32(highest);
  });
}

uint32_t ctObjectID(KelObj obj) {
  return kelObjNumber(obj);
}

uint32_t ctObjectGeneration(KelObj obj) {
  return kelObjGeneration(obj);
}

} // namespace
} // namespace kel

void fillKelTables(HostTable& t, HostTable& coretool) {
  using namespace kel;
  HOST_FILL(t, Kel, Equal, kelEqual);
  HOST_FILL(t, Kel, GetType, kelGetType);
  HOST_FILL(t, Kel, IsIndirect, kelIsIndirect);
  HOST_FILL(t, Kel, Enum, kelEnum);
  HOST_FILL(t, Kel, GetDoc, kelGetDoc);
  HOST_FILL(t, Kel, GetNull, kelGetNull);
  HOST_FILL(t, Kel, NewInteger, kelNewInteger);
  HOST_FILL(t, Kel, NewFixed, kelNewFixed);
  HOST_FILL(t, Kel, NewBoolean, kelNewBoolean);
  HOST_FILL(t, Kel, NewName, kelNewName);
  HOST_FILL(t, Kel, NewString, kelNewString);
  HOST_FILL(t, Kel, NewArray, kelNewArray);
  HOST_FILL(t, Kel, NewDict, kelNewDict);
  HOST_FILL(t, Kel, Destroy, kelDestroy);
  HOST_FILL(t, Kel, IntegerValue, kelIntegerValue);
  HOST_FILL(t, Kel, FixedValue, kelFixedValue);
  HOST_FILL(t, Kel, BooleanValue, kelBooleanValue);
  HOST_FILL(t, Kel, NameValue, kelNameValue);
  HOST_FILL(t, Kel, StringValue, kelStringValue);
  HOST_FILL(t, Kel, DictGet, kelDictGet);
  HOST_FILL(t, Kel, DictPut, kelDictPut);
  HOST_FILL(t, Kel, DictRemove, kelDictRemove);
  HOST_FILL(t, Kel, DictKnown, kelDictKnown);
  HOST_FILL(t, Kel, ArrayGet, kelArrayGet);
  HOST_FILL(t, Kel, ArrayPut, kelArrayPut);
  HOST_FILL(t, Kel, ArrayRemoveObj, kelArrayRemoveObj);
  HOST_FILL(t, Kel, ArrayLength, kelArrayLength);
  HOST_FILL(t, Kel, StreamLength, kelStreamLength);
  HOST_FILL(t, Kel, StreamDict, kelStreamDict);
  HOST_FILL(t, Kel, StreamOpen, kelStreamOpen);
  HOST_FILL(t, Kel, Catalog, kelCatalog);
  HOST_FILL(t, Kel, InfoDict, kelInfoDict);
  HOST_FILL(t, Kel, DocOpen, kelDocOpen);
  HOST_FILL(t, Kel, DocClose, kelDocClose);
  HOST_FILL(t, Kel, DocNew, kelDocNew);
  HOST_FILL(t, Kel, ObjNumber, kelObjNumber);
  HOST_FILL(t, Kel, ObjGeneration, kelObjGeneration);
  HOST_FILL(t, Kel, EnumEOFs, kelEnumEOFs);
  HOST_FILL(t, Kel, Hash, kelHash);
  HOST_FILL(t, Kel, CopyTo, kelCopyTo);
  HOST_FILL(t, Kel, ArrayRemoveAt, kelArrayRemoveAt);
  HOST_FILL(t, Kel, StringCopy, kelStringCopy);
  HOST_FILL(t, Kel, DocOverhead, kelDocOverhead);
  HOST_FILL(t, Kel, Compare, kelCompare);
  HOST_FILL(t, Kel, IsCompressed, kelIsCompressed);
  HOST_FILL(coretool, CoreTool, ObjectCount, ctObjectCount);
  HOST_FILL(coretool, CoreTool, ObjectID, ctObjectID);
  HOST_FILL(coretool, CoreTool, ObjectGeneration, ctObjectGeneration);
}

} // namespace host
