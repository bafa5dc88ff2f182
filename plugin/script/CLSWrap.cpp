/*
 * Reads and writes typed cabinet entries through proxies, and builds the cabinets that are thrown
 * as exceptions. A proxy holds the outer cabinet, a path of sub-cabinet keys and the final key,
 * and looks the path up afresh on each access. Writes first remove the existing entry, then put
 * the new value. Host raises arrive here as C++ exceptions from the one-call wrappers, so ordinary
 * unwinding cleans up.
 */
#include "plugin/script/CLSWrap.h"

#include "plugin/util/miMemory.h"
#include "plugin/util/miStrings.h"

#include <cstring>

namespace CLS {

void throwInternalException() {
  // Building the exception makes host calls that may raise in turn: a nested failure ends in
  // the exception of last resort instead of recursing.
  static int building = 0;
  if (building) throw Cab(Cab::Empty{});
  // The destructor runs while the exception unwinds too, so the next failure can build its text
  // again.
  struct Guard {
    Guard() { ++building; }
    ~Guard() { --building; }
  } guard;
  Cab c;
  c["text"] = "Internal Exception";
  throw Cab(c);
}

// The thrown Cab shares c's handle through the use count; the cabinet is not duplicated.
void throwException(Cab const& c) {
  throw Cab(c);
}

CabProxy Cab::operator[](char const* key) const {
  return CabProxy(*this, key);
}

// m_Cab is a counted copy, so the cabinet outlives the Cab this proxy came from. A null key
// becomes the empty key.
CabProxy::CabProxy(Cab const& cab, char const* key) : m_Key(key ? key : ""), m_Cab(cab) {}
CabProxy::CabProxy(SmartPtr<LSCab, CabOp> const& cab, char const* key)
    : m_Key(key ? key : ""), m_Cab(cab) {}

// Follows m_Path one sub-cabinet at a time from the outer cabinet. Reads come through here as
// well, so a missing step throws for them too; it does not give the default value.
LSCab CabProxy::cabinet() const {
  LSCab c = m_Cab.get();
  for (const std::string& k : m_Path) {
    c = tLSCabGetCab<CabOp>(c, k.c_str());
    if (!c) throwInternalException(); // no sub-cabinet there any more: the write is refused
  }
  return c;
}

// Once this returns the old value is gone, so anything still needed from the entry must be copied
// out beforehand.
LSCab CabProxy::clearForWrite() const {
  LSCab c = cabinet();
  if (tLSCabKnown<CabOp>(c, m_Key.c_str())) tLSCabRemove<CabOp>(c, m_Key.c_str());
  return c;
}

// This host's cabinets copy the string they are given (LSExtra 68), so the block is the
// writer's to free once the put is done.
void CabProxy::putString(LSCab c, char* block) const {
  try {
    tLSCabPutString<CabOp>(c, m_Key.c_str(), static_cast<const char*>(block));
  } catch (...) {
    LudoSupport_Free(block);
    throw;
  }
  LudoSupport_Free(block);
}

CabProxy::operator short() const {
  return tLSCabGetType<CabOp>(cabinet(), m_Key.c_str());
}
CabProxy::operator bool() const {
  return tLSCabGetBool<CabOp>(cabinet(), m_Key.c_str(), LSBool(0)) != 0;
}
CabProxy::operator long() const {
  return tLSCabGetInt<CabOp>(cabinet(), m_Key.c_str(), int32_t(0));
}
CabProxy::operator unsigned short() const {
  return tLSCabGetAtom<CabOp>(cabinet(), m_Key.c_str(), LSAtom(0));
}
CabProxy::operator double() const {
  return tLSCabGetDouble<CabOp>(cabinet(), m_Key.c_str(), 0.0);
}
CabProxy::operator std::string() const {
  const char* s = tLSCabGetString<CabOp>(cabinet(), m_Key.c_str());
  return s ? std::string(s) : std::string();
}
CabProxy::operator CabText() const {
  return CabText(tLSCabGetText<CabOp>(cabinet(), m_Key.c_str()), false, true);
}
CabProxy::operator Cab() const {
  // With adopt false the result is a duplicate, unless a holder already counts that handle, in
  // which case it is shared. To change the stored sub-cabinet, go through operator[] on the proxy.
  return Cab(tLSCabGetCab<CabOp>(cabinet(), m_Key.c_str()), false, true);
}
void const* CabProxy::getBinary(long* length) const {
  int32_t n = 0;
  void const* p = tLSCabGetBinary<CabOp>(cabinet(), m_Key.c_str(), &n);
  if (length) *length = n;
  return p;
}
void* CabProxy::getPointer(char const* type) const {
  return tLSCabGetPointerRaw<CabOp>(cabinet(), m_Key.c_str(), type);
}

CabProxy& CabProxy::operator=(bool v) {
  // Through a wrapper too: a raise here must not jump over this proxy's members.
  tLSCabPutBool<CabOp>(clearForWrite(), m_Key.c_str(), LSBool(v ? 1 : 0));
  return *this;
}
CabProxy& CabProxy::operator=(long v) {
  tLSCabPutInt<CabOp>(clearForWrite(), m_Key.c_str(), static_cast<int32_t>(v));
  return *this;
}
CabProxy& CabProxy::operator=(unsigned short v) {
  tLSCabPutAtom<CabOp>(clearForWrite(), m_Key.c_str(), LSAtom(v));
  return *this;
}
CabProxy& CabProxy::operator=(double v) {
  tLSCabPutDouble<CabOp>(clearForWrite(), m_Key.c_str(), v);
  return *this;
}
CabProxy& CabProxy::operator=(char const* s) {
  if (!s) s = "";
  LSCab c = clearForWrite();
  // Dual-width: a UTF-16 string keeps both of its terminating zero bytes.
  const uint32_t n = miStrlen(s);
  // Zero-filled: "abc" copies 3 bytes into a block of 5, and the last two stay zero.
  char* block = static_cast<char*>(LScalloc(n + 2, 1));
  if (!block) throwInternalException();
  std::memcpy(block, s, n);
  putString(c, block);
  return *this;
}
CabProxy& CabProxy::operator=(std::string const& s) {
  LSCab c = clearForWrite();
  // Sized from the string's length, not by scanning, so embedded zero bytes are copied and one
  // terminator follows.
  char* block = static_cast<char*>(LScalloc(static_cast<uint32_t>(s.size() + 1), 1));
  if (!block) throwInternalException();
  std::memcpy(block, s.data(), s.size());
  putString(c, block);
  return *this;
}
CabProxy& CabProxy::operator=(LSText t) {
  LSCab c = clearForWrite();
  tLSCabPutText<CabOp>(c, m_Key.c_str(), tLSTextDup<CabOp>(t));
  return *this;
}
CabProxy& CabProxy::operator=(LSCab sub) {
  LSCab c = clearForWrite();
  // A duplicate goes in, so the caller's own handle is not handed over.
  tLSCabPutCab<CabOp>(c, m_Key.c_str(), tLSCabDup<CabOp>(sub));
  return *this;
}
void CabProxy::setBinary(void const* data, long n) {
  // The host takes a 32-bit length, so a larger one is refused before the old entry is touched.
  if (n < 0 || n > INT32_MAX) throwInternalException();
  LSCab c = clearForWrite();
  // Length 0 still asks for 1 byte, so a null block can only mean failure; the copy below is
  // skipped, so data may then be null.
  void* block = tLSMalloc<CabOp>(static_cast<uint32_t>(n ? n : 1));
  if (!block) throwInternalException();
  if (n) std::memcpy(block, data, static_cast<std::size_t>(n));
  tLSCabPutBinary<CabOp>(c, m_Key.c_str(), block, static_cast<int32_t>(n));
}
void CabProxy::setPointer(char const* type, void* p, LSCabDestroyProc destroy) {
  tLSCabPutPointerRaw<CabOp>(clearForWrite(), m_Key.c_str(), type, p, destroy);
}
void CabProxy::setNull() {
  tLSCabPutNull<CabOp>(clearForWrite(), m_Key.c_str());
}

CabProxy& CabProxy::operator=(CabProxy const& other) {
  // The host compares cabinets by equality, so equal cabinets with the same path and key already
  // hold the same entry. This also stops self-assignment from removing its own source.
  if (!(m_Cab != other.m_Cab.get()) && m_Path == other.m_Path && m_Key == other.m_Key) return *this;
  // The unsigned cast sends a negative type to the default branch: -1 becomes 65535.
  const uint16_t type = static_cast<uint16_t>(static_cast<short>(other));
  switch (type) {
  case 0:
    *this = static_cast<bool>(other);
    break;
  case 1:
    *this = static_cast<long>(other);
    break;
  case 2:
    *this = static_cast<unsigned short>(other);
    break;
  case 3:
    *this = static_cast<double>(other);
    break;
  case 4:
    *this = static_cast<std::string>(other);
    break;
  case 5: {
    // Holds its own reference to the text, taken before the assignment clears the target entry.
    CabText t = other;
    *this = t.get();
    break;
  }
  case 6: {
    long n = 0;
    void const* p = other.getBinary(&n);
    // The bytes are copied before the entry is replaced: the source may be this cabinet.
    std::vector<char> bytes(static_cast<const char*>(p), static_cast<const char*>(p) + n);
    setBinary(bytes.data(), n);
    break;
  }
  case 8: {
    Cab sub = other;
    *this = sub.get();
    break;
  }
  case 9:
    setNull();
    break;
  // The target keeps its old entry, since nothing has been cleared yet.
  default: // pointers (7) and unknown types are not copied
    break;
  }
  return *this;
}

// The current key becomes the last path step: cab["a"]["b"]["c"] ends with path {a, b} and key c.
// Nothing is looked up until the entry is read or written.
CabProxy CabProxy::operator[](char const* key) const {
  CabProxy p(m_Cab, key);
  p.m_Path = m_Path;
  p.m_Path.push_back(m_Key);
  return p;
}

} // namespace CLS
