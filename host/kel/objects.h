// KelObj handles over qpdf objects.
//
// A KelObj is two 32-bit words. Word a holds a 2-bit tag, the 14-bit serial number of the
// object's document and 16 more bits; word b the rest:
//   tag 0  the null object (both words 0);
//   tag 1  an indirect object: the low 16 bits of a are its generation, b its number;
//   tag 2  a registered direct object: b is its id in the document's registry;
//   tag 3  a direct scalar held inline: the low 16 bits of a are its kind (boolean, integer
//          within 32 bits, name), b its value (the name's atom).
// Direct objects are registered by the address of qpdf's underlying object, so the same
// object always gets the same handle, and Kel 1, 50 and 60 agree. Inline scalars compare by
// value. A handle whose document was closed, or whose registry entry was destroyed, is
// refused with LSErrBadHandle.
#ifndef HOST_KEL_OBJECTS_H
#define HOST_KEL_OBJECTS_H

#include "document.h"

#include "hostapi/kel.h"

namespace host {
namespace kel {

enum class Tag : uint32_t { Null = 0, Indirect = 1, Direct = 2, Inline = 3 };

inline Tag tagOf(KelObj o) {
  return static_cast<Tag>(o.a >> 30);
}
inline uint32_t serialOf(KelObj o) {
  return (o.a >> 16) & kMaxSerial;
}
inline bool sameBits(KelObj x, KelObj y) {
  return x.a == y.a && x.b == y.b;
}
inline KelObj nullObj() {
  return KelObj{0, 0};
}

// What a handle stands for. `object` is qpdf's handle (made afresh for inline scalars);
// `doc` is null only for the null object.
struct Resolved {
  Document* doc = nullptr;
  QPDFObjectHandle object;
  KelObj handle{0, 0};
};

// Checks the handle and finds its object; throws LSErrBadHandle for a stale handle.
Resolved resolve(KelObj obj);
// Checks the handle as resolve does, without fetching its object: the handle's document, or
// null for the null object. Raises what resolve raises.
inline Document* check(KelObj obj);
// The same for a handle that is not the null object's.
Document& checkHandle(KelObj obj);
// check's answer for every handle but a live document's indirect one.
Document* checkOther(KelObj obj);
// The Kel kind of the handle's object; inline scalars answer without making a qpdf object.
KelType kindOfHandle(KelObj obj);
// qpdf's handle the document keeps for a live indirect object met before or a registered
// direct one, to be asked in place; null for any other handle (which the caller resolves).
QPDFObjectHandle* heldObject(KelObj obj, Document** doc);
// A dictionary of the document, resolved; throws LSErrPDFBadObject naming the object as not
// `what` for anything else (the null object included).
Resolved resolveDictionary(KelObj obj, const char* what);
// The handle of a qpdf object met in (or made for) doc.
KelObj wrap(Document& doc, QPDFObjectHandle object);
// wrap's handle of an integer of doc, made without the object.
KelObj integerObject(Document& doc, int32_t value);
// Keeps qpdf's handle of an indirect object of doc that qpdf knows (one read as a dictionary,
// say) where resolve keeps what it resolves, so that its handle resolves without asking qpdf.
void keepIndirect(Document& doc, QPDFObjectHandle& object);
// The Kel kind (KelNull ... KelStream) of a qpdf object, resolving indirect ones.
KelType kindOf(QPDFObjectHandle& object);
const char* kindName(KelType kind);

// The registry entry of a direct handle (for host-owned string bytes), or null.
DirectEntry* directEntry(KelObj obj);

// Forgets a registered direct object; later use of its handle raises.
void unregister(KelObj obj);
std::size_t registeredDirects(const Document& doc);

// "object 12 0 of FILE" / "a direct dictionary of FILE": for messages.
std::string describe(const Resolved& r);

// A handle to indirect object (number, generation) of doc; throws LSErrPDFBadObject when the
// number is outside the document's cross-reference table.
KelObj indirectObject(Document& doc, int number, int generation);

namespace detail {
// Atoms known to exist (atoms are never taken back): a name handle below it needs no call.
extern std::size_t gAtomsSeen;
} // namespace detail

inline Document* check(KelObj obj) {
  // Most calls are about indirect objects, registered direct ones and inline scalars: those
  // take no call.
  Tag tag = tagOf(obj);
  if (tag == Tag::Indirect && obj.b != 0 && obj.b <= 0x7FFFFFFFu) {
    if (Document* doc = findDocument(serialOf(obj))) return doc;
  } else if (tag == Tag::Direct) {
    Document* doc = findDocument(serialOf(obj));
    if (doc && obj.b < doc->directs.size() && doc->directs[obj.b].object.isInitialized())
      return doc;
  } else if (tag == Tag::Inline) {
    const uint32_t kind = obj.a & 0xFFFF;
    if (kind == KelBoolean || kind == KelInteger || (kind == KelName && obj.b < detail::gAtomsSeen))
      if (Document* doc = findDocument(serialOf(obj))) return doc;
  }
  return checkOther(obj);
}

} // namespace kel
} // namespace host

#endif
