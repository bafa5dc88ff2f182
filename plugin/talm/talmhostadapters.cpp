/*
 * Bridges the host's texts, PDF objects, paths and documents to the library's own types. Host
 * calls whose failure must reach the caller run in TALMGuardedHostCall, which turns a raise into a
 * C++ exception; cleanup runs in TALMHostCallNoThrow, which answers an error code instead.
 * Functions that need several host results collect them in a plain struct declared outside the
 * call, then release, convert or throw once the host frame has ended.
 */
#include "talmhostadapters.h"

#include "talmblock.h"
#include "talmludoerrors.h"
#include "talmpdftext.h"

#include "plugin/shell/miHFT.h"
#include "plugin/util/miZStrings.h"
#include "hostapi/errors.h"
#include "hostapi/fixed.h"

#include <cstring>

// ---- texts and strings ----

UTF16StringBufferToLSTextHelper::UTF16StringBufferToLSTextHelper(LSText text) : m_text(text) {
  if (!m_text) m_text = TALMGuardedHostCall([] { return LSExtra_TextNew(); });
}

LSText UTF16StringBufferToLSTextHelper::ConvertUnicodeBuffer(const unsigned char* bytes,
                                                             uint32_t byteCount) {
  LSText text = m_text;
  // The host takes a signed 32-bit length, so a larger count is refused before the cast could turn
  // it negative.
  if (byteCount > INT32_MAX) throw TALMMemoryException();
  TALMGuardedHostCall([&] {
    LSExtra_TextSetUnicodeLen(text, bytes, LSUnicodeNative, static_cast<int32_t>(byteCount));
  });
  // Cleared only after the fill succeeds. The helper then has no text left, so it serves for one
  // conversion.
  m_text = nullptr;
  return text;
}

namespace {

// Fills the given text, or a new one when text is null, and answers it. The buffer is sized by the
// upper bound from GetMaxUTF16Len, but only the count really written goes to the host.
LSText fillText(LSText text, const TALMString& s,
                const TALMRefcountPointer<AllocatorBase>& allocator) {
  LocalOrHeapBuffer buffer(allocator);
  uint32_t n = s.GetMaxUTF16Len();
  buffer.SetRequiredBufferSize(n);
  uint32_t written = 0;
  s.GetUTF16Data(buffer.GetBuffer(), n, written);
  UTF16StringBufferToLSTextHelper helper(text);
  // Stays null for a text the caller passed in, so the handler below never destroys something the
  // caller still owns.
  LSText made = text ? nullptr : helper.GetText();
  try {
    return helper.ConvertUnicodeBuffer(buffer.GetBuffer(), written);
  } catch (...) {
    // A text made here becomes the caller's only once it is filled.
    if (made) TALMRelease_NoThrow_LSText(made);
    throw;
  }
}

} // namespace

void LSTextSetFromTALMString(LSText text, const TALMString& s,
                             const TALMRefcountPointer<AllocatorBase>& allocator) {
  fillText(text, s, allocator);
}

LSText LSTextNewFromTALMString(const TALMString& s,
                               const TALMRefcountPointer<AllocatorBase>& allocator) {
  return fillText(nullptr, s, allocator);
}

TALMString TALMStringFromLSText(LSText text, const TALMRefcountPointer<AllocatorBase>&) {
  const uint16_t* units = TALMGuardedHostCall([&] { return LSExtra_TextUnicode(text); });
  TALMString s;
  // Null from the host gives an empty string. No length is passed on, so the units have to end
  // with a zero unit.
  if (units) s.appendUTF16(units);
  return s;
}

TALMString TALMStringFromZString(uint16_t messageID,
                                 const TALMRefcountPointer<AllocatorBase>& allocator) {
  // A temporary host text receives the message. It is released on both the normal and the failing
  // path, and only after its contents have been copied into s.
  LSText text = TALMGuardedHostCall([] { return LSExtra_TextNew(); });
  try {
    TALMGuardedHostCall([&] { miGetZStringEx(messageID, text); });
    TALMString s = TALMStringFromLSText(text, allocator);
    TALMRelease_NoThrow_LSText(text);
    return s;
  } catch (...) {
    TALMRelease_NoThrow_LSText(text);
    throw;
  }
}

void FlipUTF16Endian(unsigned char* bytes, uint32_t length) {
  if (!bytes) return;
  // Swaps whole pairs only: with length 3 the bytes 12 34 56 become 34 12 56, the odd last byte
  // staying put.
  for (uint32_t i = 0; i + 1 < length; i += 2) {
    unsigned char b = bytes[i];
    bytes[i] = bytes[i + 1];
    bytes[i + 1] = b;
  }
}

void LSFreeWrapper_unix(void* pointer) {
  LudoSupport_Free(pointer);
}

// ---- PDF objects ----

bool KelObjIsValid(KelObj object, int32_t kind) {
  KelType t = Kel_GetType(object);
  // A null object is refused even when kind is itself KelNull. The host call is unguarded here;
  // GetPDDocBaseURL makes its checks from inside a guarded call.
  return t != KelNull && t == kind;
}

int32_t KelArrayFind(KelObj array, KelObj object) {
  int32_t n = Kel_ArrayLength(array);
  for (int32_t i = 0; i < n; ++i)
    if (Kel_Equal(Kel_ArrayGet(array, i), object)) return i;
  return -1;
}

uint32_t TALMCopyKelStringBytes(KelObj object, unsigned char* to, uint32_t room) {
  return TALMGuardedHostCall([&] {
    int32_t n = 0;
    const char* bytes = Kel_StringValue(object, &n);
    uint32_t k = n > 0 ? static_cast<uint32_t>(n) : 0;
    // Copies at most room bytes and answers the clamped size, so a 10-byte string with room for 4
    // answers 4. The copy is made inside the guarded call, while the host's pointer is still good.
    if (k > room) k = room;
    if (k && bytes) std::memcpy(to, bytes, k);
    return k;
  });
}

unsigned char* GetCopyOfKelStringValue(KelObj object, uint32_t* length,
                                       const TALMRefcountPointer<AllocatorBase>& allocator) {
  int32_t n = 0;
  // The first call only asks for the length, so that the block can be allocated outside the host
  // frame.
  TALMGuardedHostCall([&] { Kel_StringValue(object, &n); });
  uint32_t size = n > 0 ? static_cast<uint32_t>(n) : 0;
  TALMAllocatedBlock block(allocator, size);
  // The bytes again, into the block: the host's pointer lives no longer than its next call.
  size = TALMCopyKelStringBytes(object, block.get(), size);
  if (length) *length = size;
  // Ownership passes to the caller. The block holds exactly the string's bytes with no terminator
  // added, so the length is needed to read it.
  return block.release();
}

TALMURL TALMURLFromKelString(KelObj* object, const TALMRefcountPointer<AllocatorBase>& allocator) {
  if (!object) throw TALMLudoException(LSErrGeneral);
  return KelStringToTypeHelper<TALMURL, KelStringBufferToTALMURLHelper>::ConvertKelStringToType(
      *object, allocator);
}

// ---- documents and paths ----

bool GetPDDocBaseURL(PDDoc doc, TALMURL& url, const TALMRefcountPointer<AllocatorBase>& allocator) {
  // The host walk stays in the frame; the conversion, which makes C++ objects, runs after it.
  struct Found {
    bool found;
    KelObj base;
  };
  Found f = TALMGuardedHostCall([&] {
    Found r{false, KelObj()};
    // Walks from the catalog to its URI dictionary and on to the Base string. A missing entry or
    // one of the wrong type ends the walk as not found, which answers false and leaves url
    // untouched.
    KelDoc kd = PDModel_DocGetKelDoc(doc);
    KelObj catalog = Kel_Catalog(kd);
    if (!KelObjIsValid(catalog, KelDict)) return r;
    KelObj uri = Kel_DictGet(catalog, Core_Atom("URI"));
    if (!KelObjIsValid(uri, KelDict)) return r;
    KelObj base = Kel_DictGet(uri, Core_Atom("Base"));
    if (!KelObjIsValid(base, KelString)) return r;
    r.found = true;
    r.base = base;
    return r;
  });
  if (!f.found) return false;
  try {
    url = TALMURLFromKelString(&f.base, allocator);
  } catch (const TALMLudoException&) {
    // A host error keeps its own code; any other failure of the conversion, lack of memory
    // included, reaches the caller as the general error.
    throw;
  } catch (...) {
    throw TALMLudoException(LSErrGeneral);
  }
  return true;
}

SmartLSPathName GetLSPathForPDDoc(PDDoc doc) {
  struct Got {
    LSFileSys fs;
    LSPathName path;
  };
  Got g = TALMGuardedHostCall([&] {
    Got r{nullptr, nullptr};
    LSFile file = PDModel_DocGetFile(doc);
    if (!file) return r;
    r.fs = LudoSupport_FileGetFileSys(file);
    r.path = LudoSupport_FileGetPath(file);
    return r;
  });
  // A document without a file and a file without a path both end here as the general error.
  if (!g.path) throw TALMLudoException(LSErrGeneral);
  return SmartLSPathName(g.fs, g.path);
}

SmartLSPathName GetSmartLSPathnameForTempFile(LSFileSys fs) {
  LSPathName path = TALMGuardedHostCall([&] { return LudoSupport_TempPath(fs, nullptr); });
  // No path is the host's file error, thrown as the guarded call would throw its raise.
  if (!path) ThrowTALMExceptionForLudovaneErrorCode(LSErrFileTempPath);
  return SmartLSPathName(fs, path);
}

SmartLSPathName GetSmartLSPathnameForLocalTempFile(const char* extension) {
  SmartLSPathName holder = GetSmartLSPathnameForTempFile(SmartLSPathName::GetDefaultLSFileSys());
  if (!extension) return holder;
  // Looked up once and kept. If the lookup throws, the static stays uninitialised and the next
  // call tries again.
  static const LSAtom dipath = TALMGuardedHostCall([] { return Core_Atom("DIPath"); });
  LSFileSys fs = holder.GetFileSys();
  LSPathName path = holder.GetPathName();
  struct Made {
    char* text;
    char* block;
    LSPathName path;
    uint32_t code;
  };
  const uint32_t extLength = static_cast<uint32_t>(std::strlen(extension));
  // Starts out all null, so the cleanup below can tell what was obtained, however far the host
  // calls got before a raise.
  Made m{nullptr, nullptr, nullptr, 0};
  uint32_t raised = TALMHostCallNoThrow([&] {
    m.text = LudoSupport_PathToDIString(fs, path, nullptr);
    if (!m.text) {
      m.code = LSErrGeneral;
      return;
    }
    uint32_t textLength = static_cast<uint32_t>(std::strlen(m.text));
    // The 2 extra bytes are the dot and the terminator: 8 characters of path and "pdf" need 8 + 3
    // + 2 = 13. The terminator comes along with the extension copy below.
    m.block = static_cast<char*>(LudoSupport_Malloc(textLength + extLength + 2));
    if (!m.block) {
      m.code = LSErrNoMemory;
      return;
    }
    std::memcpy(m.block, m.text, textLength);
    m.block[textLength] = '.';
    std::memcpy(m.block + textLength + 1, extension, extLength + 1);
    m.path = LudoSupport_PathFromData(fs, dipath, m.block, nullptr);
    if (!m.path) m.code = LSErrGeneral;
  });
  // The block and the host's text go back on every path.
  LudoSupport_Free(m.block);
  uint32_t freed = 0;
  if (m.text) freed = TALMHostCallNoThrow([&] { LudoSupport_DIStringRelease(fs, m.text); });
  // The earliest failure wins: a raise, then a code set by the steps themselves, and last a failed
  // release of the text.
  uint32_t code = raised ? raised : m.code ? m.code : freed;
  if (code) {
    // The path may already exist when only the text's release failed, so it has to go back before
    // the throw.
    if (m.path) SmartLSPathName::ReleaseLSPathNameNoThrow(fs, m.path);
    ThrowTALMExceptionForLudovaneErrorCode(code);
  }
  // The holder keeps its first path until the new one is complete, so a failure never hands out a
  // half-made result.
  holder.Assign(fs, m.path);
  return holder;
}

bool PDFileSpecIsEmbeddedFile(PDFileSpec spec) {
  return TALMGuardedHostCall([&] {
    KelObj o = PDModel_FileSpecGetKelObj(spec);
    if (Kel_GetType(o) != KelDict) return false;
    // The function table is fetched on first use and kept in a global, so later calls skip the
    // lookup. It has to be in place before the CoreTool calls below.
    if (!gCoreToolHFT) {
      gCoreToolHFT = Core_TableByAtom(Core_Atom("CoreTool"), 0x50010);
      if (gCoreToolHFT) gCoreToolVersion = 0x50010;
    }
    KelObj file = CoreTool_FileSpecEmbeddedFile(o);
    return CoreTool_EmbeddedFileIsValid(file) != 0;
  });
}

bool PDFileSpecIsURL(PDFileSpec spec) {
  return TALMGuardedHostCall([&] {
    KelObj o = PDModel_FileSpecGetKelObj(spec);
    // A specification that is not a dictionary has no FS entry to look at, so it cannot count as a
    // URL.
    if (Kel_GetType(o) != KelDict) return false;
    KelObj fs = Kel_DictGet(o, Core_Atom("FS"));
    if (Kel_GetType(fs) == KelNull) return false;
    LSAtom name = Kel_NameValue(fs);
    return name == Core_Atom("URI") || name == Core_Atom("URL");
  });
}

PDFileSpec PDFileSpecFromTALMURL(const TALMURL& url, KelDoc doc,
                                 const TALMRefcountPointer<AllocatorBase>&) {
  // The local copy owns the characters that text points to, so it must outlive the host call that
  // reads them.
  TALMURL keep(url);
  const char* text = reinterpret_cast<const char*>(keep.GetConstCString());
  // GetLength counts the terminator, which must not enter the PDF string: a length of 4 passes 3
  // characters. A length of 0 stays 0 instead of wrapping round.
  uint32_t n = keep.GetLength() ? keep.GetLength() - 1 : 0;
  if (n > INT32_MAX) throw TALMMemoryException();
  return TALMGuardedHostCall([&] {
    KelObj s = Kel_NewString(doc, false, text, static_cast<int32_t>(n));
    KelObj dict = Kel_NewDict(doc, true, 3);
    // URL is one of the two file system names that PDFileSpecIsURL accepts.
    Kel_DictPut(dict, Core_Atom("FS"), Kel_NewName(doc, false, Core_Atom("URL")));
    Kel_DictPut(dict, Core_Atom("F"), s);
    Kel_DictPut(dict, Core_Atom("Type"), Kel_NewName(doc, false, Core_Atom("Filespec")));
    return PDModel_FileSpecFromKelObj(dict);
  });
}

bool AcquireLSPathForPDFileSpecUsingDocAsBase(PDDoc doc, PDFileSpec spec, SmartLSPathName& path) {
  struct Got {
    LSFileSys fs;
    LSPathName base;
    LSPathName path;
  };
  // Declared outside the try so that a base path acquired before a raise is still known and can be
  // released.
  Got g{nullptr, nullptr, nullptr};
  uint32_t code = 0;
  try {
    TALMGuardedHostCall([&] {
      LSFile file = PDModel_DocGetFile(doc);
      LSFileSys docFs = file ? LudoSupport_FileGetFileSys(file) : nullptr;
      g.fs = PDModel_FileSpecGetFileSys(spec);
      if (!g.fs) g.fs = LudoSupport_DefaultFileSys();
      // The document's path serves as base only when it belongs to the same file system as the
      // specification; otherwise the path is resolved with a null base.
      if (file && docFs == g.fs) g.base = LudoSupport_FileGetPath(file);
      g.path = PDModel_FileSpecAcquirePath(spec, g.base);
    });
  } catch (const TALMExceptionBase& e) {
    // The failure is held as a code so that the base path can be released first; it is thrown
    // again from that code afterwards.
    code = TALMExceptionCodeOf(e);
  }
  if (g.base) SmartLSPathName::ReleaseLSPathNameNoThrow(g.fs, g.base);
  if (code) ThrowTALMExceptionForLudovaneErrorCode(code);
  // No path without an error is an ordinary answer: false, with the caller's path unchanged.
  if (!g.path) return false;
  path.Assign(g.fs, g.path);
  return true;
}

// ---- releases ----

void TALMRelease_NoThrow_PDPage(PDPage page) noexcept {
  // This and the releases below drop the host's error code, so they can run inside a catch handler
  // without replacing the exception on its way out.
  TALMHostCallNoThrow([&] { PDModel_PageRelease(page); });
}
void TALMRelease_NoThrow_PDDoc(PDDoc doc) noexcept {
  TALMHostCallNoThrow([&] { PDModel_DocRelease(doc); });
}
void TALMRelease_NoThrow_LSCab(LSCab cab) noexcept {
  TALMHostCallNoThrow([&] { LSExtra_CabDestroy(cab); });
}
void TALMRelease_NoThrow_LSText(LSText text) noexcept {
  TALMHostCallNoThrow([&] { LSExtra_TextDestroy(text); });
}
void TALMRelease_NoThrow_LSFile(LSFile file) noexcept {
  TALMHostCallNoThrow([&] { LudoSupport_FileClose(file); });
}
void TALMRelease_NoThrow_LSStm(LSStm stream) noexcept {
  TALMHostCallNoThrow([&] { LudoSupport_StreamClose(stream); });
}
void TALMRelease_NoThrow_LSDate(LSTime date) noexcept {
  TALMHostCallNoThrow([&] { LSExtra_TimeDestroy(date); });
}

// ---- the modified mark ----

DocDirtynessPushPopObj::DocDirtynessPushPopObj(PDDoc doc) : m_wasDirty(false), m_doc(doc) {
  // Only the modified bit is remembered; the other flags are left alone here and when the mark is
  // restored.
  m_wasDirty = (TALMGuardedHostCall([&] { return PDModel_DocGetFlags(doc); }) & PDDocModified) != 0;
}

DocDirtynessPushPopObj::~DocDirtynessPushPopObj() {
  PDDoc doc = m_doc;
  bool was = m_wasDirty;
  TALMHostCallNoThrow([&] {
    bool now = (PDModel_DocGetFlags(doc) & PDDocModified) != 0;
    // Acts only when the mark changed during the object's life: a clean document that was edited
    // becomes clean again, and a modified one whose mark was cleared gets it back.
    if (now == was) return;
    if (was)
      PDModel_DocSetFlags(doc, PDDocModified);
    else
      PDModel_DocClearFlags(doc, PDDocModified);
  });
}

// ---- fixed point ----

int32_t LSFixedRoundToInt32_NegativeOK(int32_t value) {
  return LSFixedRoundToInt(value);
}

int32_t LSFixedDistanceFromNearestInteger(int32_t value) {
  int32_t r = LSFixedRoundToInt32_NegativeOK(value);
  const int64_t nearest = LSFixedFromInt(r);
  // Subtracts in 64 bits, since two values of opposite sign can lie further apart than 32 bits
  // hold: 2147483647 and -2147483648 differ by 4294967295, which is answered as INT32_MAX.
  int64_t d = int64_t(value) - nearest;
  if (d < 0) d = -d;
  return d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}
