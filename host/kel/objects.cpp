#include "objects.h"

#include "host/core/atoms.h"
#include "host/core/error.h"

#include <algorithm>
#include <climits>

namespace host {
namespace kel {
namespace {

uint32_t head(Tag tag, const Document& doc, uint32_t low) {
  return (static_cast<uint32_t>(tag) << 30) | (doc.serial << 16) | (low & 0xFFFF);
}

KelObj inlineScalar(Document& doc, KelType kind, uint32_t value) {
  return KelObj{head(Tag::Inline, doc, static_cast<uint32_t>(kind)), value};
}

KelObj registerDirect(Document& doc, QPDFObjectHandle& object) {
  const void* key = object.getObjectPtr();
  if (uint32_t known = doc.directIds.find(key, doc.directs))
    return KelObj{head(Tag::Direct, doc, 0), known};
  if (doc.nextDirect == 0)
    throw HostError(LSErrGeneral, doc.label() + ": too many direct objects in use");
  uint32_t id = doc.nextDirect;
  if (doc.directs.size() <= id) doc.directs.resize(id + 1);
  doc.directs[id] = DirectEntry{object};
  doc.directIds.insert(key, id, doc.directs);
  ++doc.nextDirect;
  ++doc.liveDirects;
  return KelObj{head(Tag::Direct, doc, 0), id};
}

[[noreturn]] void neverMade() {
  throw HostError(LSErrBadHandle, "an object handle the host never made");
}

DirectEntry& liveDirect(Document& doc, KelObj obj) {
  if (obj.b >= doc.directs.size() || !doc.directs[obj.b].object.isInitialized())
    throw HostError(LSErrBadHandle, doc.label() + ": a direct object that was destroyed");
  return doc.directs[obj.b];
}

// qpdf's handle to an indirect object, from the document's slots when it was met before.
// Only objects qpdf knows (its handle is indirect) are kept: qpdf answers a fresh null for a
// number it has no object for, and a later object of that number must not find it.
// Keeps the handle of object (number, generation), one qpdf knows, in the document's slots.
void keepSlot(Document& doc, uint32_t n, int generation, const QPDFObjectHandle& object) {
  if (n >= doc.indirectLimit) return;
  if (n >= doc.indirects.size()) {
    // Reserved first: resize alone may double the capacity past the bound.
    const std::size_t size = std::min<std::size_t>(
        doc.indirectLimit, std::max<std::size_t>(n + 1, doc.indirects.size() * 2));
    doc.indirects.reserve(size);
    doc.indirects.resize(size);
  }
  doc.indirects[n] = IndirectSlot{object, generation};
}

QPDFObjectHandle indirect(Document& doc, int number, int generation) {
  uint32_t n = static_cast<uint32_t>(number);
  if (n < doc.indirects.size() && doc.indirects[n].generation == generation)
    return doc.indirects[n].object;
  QPDFObjectHandle object = guardQpdf(doc, [&] { return doc.qpdf->getObject(number, generation); });
  if (object.isIndirect()) keepSlot(doc, n, generation, object);
  return object;
}

} // namespace

void DirectIndex::grow(const std::vector<DirectEntry>& entries) {
  std::vector<Slot> old = std::move(slots_);
  // Twice the live entries at least: a table of many erased slots is cleaned, not grown.
  std::size_t n = 64;
  while (n < (live_ + 1) * 2)
    n *= 2;
  slots_.assign(n, Slot{});
  used_ = live_;
  for (const Slot& s : old)
    if (s.id != 0 && s.id != kErased) {
      std::size_t i = start(hash(entries[s.id].object.getObjectPtr()));
      while (slots_[i].id)
        i = (i + 1) & (slots_.size() - 1);
      slots_[i] = s;
    }
}

void DirectIndex::insert(const void* key, uint32_t id, const std::vector<DirectEntry>& entries) {
  // At most three quarters of the slots used, live or erased.
  if ((used_ + 1) * 4 > slots_.size() * 3) grow(entries);
  const uint64_t h = hash(key);
  std::size_t i = start(h);
  while (slots_[i].id != 0 && slots_[i].id != kErased)
    i = (i + 1) & (slots_.size() - 1);
  if (slots_[i].id == 0) ++used_;
  slots_[i] = Slot{id, static_cast<uint32_t>(h)};
  ++live_;
}

void DirectIndex::erase(const void* key, uint32_t id) {
  if (slots_.empty()) return;
  for (std::size_t i = start(hash(key));; i = (i + 1) & (slots_.size() - 1)) {
    Slot& s = slots_[i];
    if (s.id == 0) return;
    if (s.id == id) {
      s = Slot{kErased, 0};
      --live_;
      return;
    }
  }
}

namespace detail {
std::size_t gAtomsSeen = 0;
} // namespace detail

Document& checkHandle(KelObj obj) {
  Document* found = findDocument(serialOf(obj));
  if (!found) throw HostError(LSErrBadHandle, "the document of this object was closed");
  Document& doc = *found;
  switch (tagOf(obj)) {
  case Tag::Indirect:
    if (obj.b == 0 || obj.b > static_cast<uint32_t>(INT_MAX)) neverMade();
    return doc;
  case Tag::Direct:
    liveDirect(doc, obj);
    return doc;
  default: {
    KelType kind = static_cast<KelType>(obj.a & 0xFFFF);
    if (kind == KelName) {
      // Atoms are never taken back: a count seen once stays true.
      if (obj.b >= detail::gAtomsSeen) detail::gAtomsSeen = atomCount();
      if (obj.b >= detail::gAtomsSeen)
        throw HostError(LSErrBadHandle, "a name object whose atom does not exist");
    } else if (kind != KelBoolean && kind != KelInteger) {
      neverMade();
    }
    return doc;
  }
  }
}

Document* checkOther(KelObj obj) {
  if (tagOf(obj) == Tag::Null) {
    if (obj.a != 0 || obj.b != 0) neverMade();
    return nullptr;
  }
  return &checkHandle(obj);
}

KelType kindOf(QPDFObjectHandle& object) {
  switch (object.getTypeCode()) {
  case ::ot_boolean:
    return KelBoolean;
  case ::ot_integer:
    return KelInteger;
  case ::ot_real:
    return KelFixed;
  case ::ot_name:
    return KelName;
  case ::ot_string:
    return KelString;
  case ::ot_dictionary:
    return KelDict;
  case ::ot_array:
    return KelArray;
  case ::ot_stream:
    return KelStream;
  default:
    return KelNull;
  }
}

const char* kindName(KelType kind) {
  static const char* const names[] = {"null",   "integer",    "number", "boolean", "name",
                                      "string", "dictionary", "array",  "stream"};
  return kind >= 0 && kind <= 8 ? names[kind] : "unknown";
}

Resolved resolve(KelObj obj) {
  Resolved r;
  r.handle = obj;
  Document* doc = check(obj);
  if (!doc) {
    r.object = QPDFObjectHandle::newNull();
    return r;
  }
  r.doc = doc;
  switch (tagOf(obj)) {
  case Tag::Indirect:
    r.object = indirect(*doc, static_cast<int>(obj.b), static_cast<int>(obj.a & 0xFFFF));
    return r;
  case Tag::Direct:
    r.object = doc->directs[obj.b].object;
    return r;
  default: {
    KelType kind = static_cast<KelType>(obj.a & 0xFFFF);
    if (kind == KelBoolean)
      r.object = QPDFObjectHandle::newBool(obj.b != 0);
    else if (kind == KelInteger)
      r.object = QPDFObjectHandle::newInteger(static_cast<int32_t>(obj.b));
    else
      r.object = QPDFObjectHandle::newName(std::string("/") + atomText(static_cast<LSAtom>(obj.b)));
    return r;
  }
  }
}

Resolved resolveDictionary(KelObj obj, const char* what) {
  Resolved r = resolve(obj);
  if (!r.doc || !guardQpdf(*r.doc, [&] { return r.object.isDictionary(); }))
    throw HostError(LSErrPDFBadObject, describe(r) + " is not " + what);
  return r;
}

void keepIndirect(Document& doc, QPDFObjectHandle& object) {
  const QPDFObjGen og = object.getObjGen();
  if (og.getObj() <= 0 || og.getGen() < 0 || og.getGen() > 0xFFFF) return;
  const uint32_t n = static_cast<uint32_t>(og.getObj());
  if (n < doc.indirects.size() && doc.indirects[n].generation == og.getGen()) return;
  keepSlot(doc, n, og.getGen(), object);
}

QPDFObjectHandle* heldObject(KelObj obj, Document** doc) {
  const Tag tag = tagOf(obj);
  if (tag != Tag::Indirect && tag != Tag::Direct) return nullptr;
  Document* d = check(obj);
  if (!d) return nullptr;
  *doc = d;
  if (tag == Tag::Direct) return &d->directs[obj.b].object;
  if (obj.b < d->indirects.size() &&
      d->indirects[obj.b].generation == static_cast<int>(obj.a & 0xFFFF))
    return &d->indirects[obj.b].object;
  return nullptr;
}

KelType kindOfHandle(KelObj obj) {
  const Tag tag = tagOf(obj);
  if (tag == Tag::Inline) {
    check(obj);
    return static_cast<KelType>(obj.a & 0xFFFF);
  }
  // A kept indirect object and a registered direct one are asked in place, not copied out.
  Document* doc = nullptr;
  if (QPDFObjectHandle* held = heldObject(obj, &doc))
    return guardQpdf(*doc, [&] { return kindOf(*held); });
  Resolved r = resolve(obj);
  if (!r.doc) return KelNull;
  return guardQpdf(*r.doc, [&] { return kindOf(r.object); });
}

KelObj wrap(Document& doc, QPDFObjectHandle object) {
  return guardQpdf(doc, [&]() -> KelObj {
    if (object.isIndirect()) {
      QPDFObjGen og = object.getObjGen();
      // A reference such as "3 -1 R" can name no object: qpdf reads it (with a warning) as
      // the null object, and so does the host.
      if (og.getObj() <= 0 || og.getGen() < 0 || og.getGen() > 0xFFFF) return nullObj();
      return KelObj{head(Tag::Indirect, doc, static_cast<uint32_t>(og.getGen())),
                    static_cast<uint32_t>(og.getObj())};
    }
    switch (object.getTypeCode()) {
    case ::ot_boolean:
      return inlineScalar(doc, KelBoolean, object.getBoolValue() ? 1 : 0);
    case ::ot_integer: {
      long long v = object.getIntValue();
      if (v >= INT32_MIN && v <= INT32_MAX)
        return inlineScalar(doc, KelInteger, static_cast<uint32_t>(static_cast<int32_t>(v)));
      return registerDirect(doc, object);
    }
    case ::ot_name:
      return inlineScalar(doc, KelName, atom(object.getName().c_str() + 1));
    case ::ot_real:
    case ::ot_string:
    case ::ot_array:
    case ::ot_dictionary:
    case ::ot_stream:
      return registerDirect(doc, object);
    default:
      return nullObj();
    }
  });
}

KelObj integerObject(Document& doc, int32_t value) {
  return inlineScalar(doc, KelInteger, static_cast<uint32_t>(value));
}

DirectEntry* directEntry(KelObj obj) {
  if (tagOf(obj) != Tag::Direct) return nullptr;
  Document* doc = findDocument(serialOf(obj));
  if (!doc || obj.b >= doc->directs.size() || !doc->directs[obj.b].object.isInitialized())
    return nullptr;
  return &doc->directs[obj.b];
}

void unregister(KelObj obj) {
  if (tagOf(obj) != Tag::Direct) return;
  Document& doc = documentBySerial(serialOf(obj));
  DirectEntry& e = liveDirect(doc, obj);
  doc.directIds.erase(e.object.getObjectPtr(), obj.b);
  e = DirectEntry{};
  doc.directBytes.erase(obj.b);
  --doc.liveDirects;
}

std::size_t registeredDirects(const Document& doc) {
  return doc.liveDirects;
}

std::string describe(const Resolved& r) {
  if (!r.doc) return "the null object";
  if (tagOf(r.handle) == Tag::Indirect)
    return "object " + std::to_string(r.handle.b) + " " + std::to_string(r.handle.a & 0xFFFF) +
           " of " + r.doc->label();
  QPDFObjectHandle o = r.object;
  return std::string("a direct ") + kindName(kindOf(o)) + " of " + r.doc->label();
}

KelObj indirectObject(Document& doc, int number, int generation) {
  size_t count = guardQpdf(doc, [&] { return doc.qpdf->getObjectCount(); });
  if (number <= 0 || static_cast<size_t>(number) > count || generation < 0 || generation > 0xFFFF)
    throw HostError(LSErrPDFBadObject, doc.label() + ": object " + std::to_string(number) + " " +
                                           std::to_string(generation) +
                                           " is out of range (the file has " +
                                           std::to_string(count) + " objects)");
  return KelObj{head(Tag::Indirect, doc, static_cast<uint32_t>(generation)),
                static_cast<uint32_t>(number)};
}

} // namespace kel
} // namespace host
