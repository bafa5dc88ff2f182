#include "objects.h"

#include "host/core/atoms.h"
#include "host/core/error.h"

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
  auto it = doc.directIds.find(key);
  if (it != doc.directIds.end()) return KelObj{head(Tag::Direct, doc, 0), it->second};
  if (doc.nextDirect == 0)
    throw HostError(LSErrGeneral, doc.label() + ": too many direct objects in use");
  uint32_t id = doc.nextDirect++;
  doc.directs.emplace(id, DirectEntry{object, std::string()});
  doc.directIds.emplace(key, id);
  return KelObj{head(Tag::Direct, doc, 0), id};
}

} // namespace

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
  Tag tag = tagOf(obj);
  if (tag == Tag::Null) {
    if (obj.a != 0 || obj.b != 0)
      throw HostError(LSErrBadHandle, "an object handle the host never made");
    r.object = QPDFObjectHandle::newNull();
    return r;
  }
  Document& doc = documentBySerial(serialOf(obj));
  r.doc = &doc;
  switch (tag) {
  case Tag::Indirect: {
    if (obj.b == 0 || obj.b > static_cast<uint32_t>(INT_MAX))
      throw HostError(LSErrBadHandle, "an object handle the host never made");
    int number = static_cast<int>(obj.b);
    int generation = static_cast<int>(obj.a & 0xFFFF);
    r.object = guardQpdf(doc, [&] { return doc.qpdf->getObject(number, generation); });
    return r;
  }
  case Tag::Direct: {
    auto it = doc.directs.find(obj.b);
    if (it == doc.directs.end())
      throw HostError(LSErrBadHandle, doc.label() + ": a direct object that was destroyed");
    r.object = it->second.object;
    return r;
  }
  default: {
    KelType kind = static_cast<KelType>(obj.a & 0xFFFF);
    if (kind == KelBoolean) {
      r.object = QPDFObjectHandle::newBool(obj.b != 0);
    } else if (kind == KelInteger) {
      r.object = QPDFObjectHandle::newInteger(static_cast<int32_t>(obj.b));
    } else if (kind == KelName) {
      const char* text = obj.b <= 0xFFFF ? atomText(static_cast<LSAtom>(obj.b)) : nullptr;
      if (!text) throw HostError(LSErrBadHandle, "a name object whose atom does not exist");
      r.object = QPDFObjectHandle::newName(std::string("/") + text);
    } else {
      throw HostError(LSErrBadHandle, "an object handle the host never made");
    }
    return r;
  }
  }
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

DirectEntry* directEntry(KelObj obj) {
  if (tagOf(obj) != Tag::Direct) return nullptr;
  Document* doc = findDocument(serialOf(obj));
  if (!doc) return nullptr;
  auto it = doc->directs.find(obj.b);
  return it == doc->directs.end() ? nullptr : &it->second;
}

void unregister(KelObj obj) {
  if (tagOf(obj) != Tag::Direct) return;
  Document& doc = documentBySerial(serialOf(obj));
  auto it = doc.directs.find(obj.b);
  if (it == doc.directs.end())
    throw HostError(LSErrBadHandle, doc.label() + ": a direct object that was destroyed");
  doc.directIds.erase(it->second.object.getObjectPtr());
  doc.directs.erase(it);
}

std::size_t registeredDirects(const Document& doc) {
  return doc.directs.size();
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
