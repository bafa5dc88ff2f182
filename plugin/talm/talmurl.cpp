/*
 * Keeps a URL as zero-terminated bytes in a storage whose memory comes from a policy object, and
 * lets the mi functions split, combine, canonicalize and compare it. Text enters from bytes or
 * from a TALMString, which is narrowed or percent-encoded first. Results of combining and
 * canonicalizing come back through StoreResult, and error codes become exceptions in
 * ThrowExceptionFromOVTEErrorCode. GetLength counts the closing zero, so 0 means no storage and 1
 * an empty text. Copies share their bytes, and the pointers that ParseIntoComponents hands out
 * depend on that.
 */
#include "talmurl.h"

#include "talmexception.h"
#include "talmunicode.h"

#include "plugin/util/miURLUtils.h"

#include <cstdio>
#include <cstring>

// Stands in for the text of a URL without storage, so GetConstCString has a zero-terminated string
// to answer without allocating.
const unsigned char TALMURL::m_sEmptyString[1] = {0};

// The names must be in lower case: SetSchemeID lowers the URL's letters but compares these as they
// stand.
const TALMURLSchemeMapping s_SchemeMappingTable[4] = {
    {TALMURLParts::kSchemeHttp, "http"},
    {TALMURLParts::kSchemeHttps, "https"},
    {TALMURLParts::kSchemeFile, "file"},
    {TALMURLParts::kSchemeFtp, "ftp"},
};

namespace {

// Scratch space of a policy, given back on every path.
class TempSpace {
public:
  // Keeps a reference to the policy, which must outlive this object. If GetTempSpace throws, the
  // destructor does not run and nothing is released.
  TempSpace(TALMMemStorageQuestionAnswerer& policy, uint32_t bytes) : m_policy(policy) {
    uint32_t size = 0;
    policy.GetTempSpace(bytes, m_block, size);
  }
  ~TempSpace() { m_policy.ReleaseTempSpace(m_block); }
  uint8_t* bytes() const { return static_cast<uint8_t*>(m_block); }
  TempSpace(const TempSpace&) = delete;
  TempSpace& operator=(const TempSpace&) = delete;

private:
  TALMMemStorageQuestionAnswerer& m_policy;
  void* m_block = nullptr;
};

// Length without the closing zero; null counts as empty, so a caller that tells the two apart must
// test the pointer itself.
uint32_t zlen(const unsigned char* text) {
  return text ? static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(text))) : 0;
}

// Leaves room for the closing zero: the largest length let through, 0x7FFFFFFE, makes 0x7FFFFFFF
// bytes, which still fits a signed 32-bit size.
void checkedURLLength(uint32_t n) {
  if (n >= 0x7FFFFFFFu) throw TALMMemoryException();
}

// Compare flags of this class to those of miCompareUrl.
uint32_t translateCompareFlags(uint32_t flags) {
  // Flags without a row are dropped. kCompareRelation has none, because CompareAdvanced tests it
  // itself to choose the form of its answer.
  static const struct {
    uint32_t ours, theirs;
  } map[] = {
      {TALMURL::kCompareScheme, kmiUrlCmpScheme},
      {TALMURL::kCompareUser, kmiUrlCmpUser},
      {TALMURL::kComparePassword, kmiUrlCmpPassword},
      {TALMURL::kCompareHost, kmiUrlCmpHost},
      {TALMURL::kComparePort, kmiUrlCmpPort},
      {TALMURL::kComparePath, kmiUrlCmpPath},
      {TALMURL::kCompareQuery, kmiUrlCmpQuery},
      {TALMURL::kCompareUserNoCase, kmiUrlCmpUserNoCase},
      {TALMURL::kComparePasswordNoCase, kmiUrlCmpPasswordNoCase},
      {TALMURL::kComparePathNoCase, kmiUrlCmpPathNoCase},
      {TALMURL::kCompareQueryNoCase, kmiUrlCmpQueryNoCase},
  };
  uint32_t out = 0;
  for (const auto& m : map)
    if (flags & m.ours) out |= m.theirs;
  return out;
}

// Answers without a case of their own, 0 among them, become kRelationNone.
uint32_t translateRelation(uint32_t r) {
  switch (r) {
  case 1:
    return TALMURL::kRelationIdentical;
  case kmiUrlCmpPathSameDir:
    return TALMURL::kRelationSameDirectory;
  case kmiUrlCmpPathBelowA:
    return TALMURL::kRelationOtherInsideThis;
  case kmiUrlCmpPathBelowB:
    return TALMURL::kRelationThisInsideOther;
  default:
    return TALMURL::kRelationNone;
  }
}

// Absent parts come as a null pointer with length 0, and memcpy must not get a null pointer even
// for zero bytes, hence the test.
void put(unsigned char*& out, const unsigned char* p, uint32_t n) {
  if (n) std::memcpy(out, p, n);
  out += n;
}

} // namespace

// ---- policies ----

uint32_t TALMURLMemStorageAllocatorQuestionAnswerer::AddReference() const {
  // With a parent, references to this policy count on the parent and keep the whole object alive.
  // Without one the answers are fixed, 2 here and 1 on release, so the count never appears to
  // reach zero.
  return m_parent ? m_parent->AddReference() : 2;
}

uint32_t TALMURLMemStorageAllocatorQuestionAnswerer::ReleaseReference() const {
  return m_parent ? m_parent->ReleaseReference() : 1;
}

// Built on first use, so a URL constructed during static initialization elsewhere still finds a
// finished policy.
TALMURLDefaultQuestionAnswerer& DefaultTALMURLAnswerer() {
  static TALMURLDefaultQuestionAnswerer answerer;
  return answerer;
}

// Builds the object inside the allocator and also hands it a reference to that allocator, which
// Suicide needs later to give the memory back. A null allocator throws TALMMemoryException.
TALMRefcountPointer<TALMURLQuestionAnswerer>
TALMURLQuestionAnswerer::Construct(const TALMRefcountPointer<AllocatorBase>& allocator) {
  if (!allocator) throw TALMMemoryException();
  return TALMRefcountPointer<TALMURLQuestionAnswerer>(
      TALMNewInAllocator<TALMURLQuestionAnswerer>(*allocator, allocator));
}

TALMURLQuestionAnswerer::TALMURLQuestionAnswerer(
    const TALMRefcountPointer<AllocatorBase>& allocator)
    : m_allocator(allocator), m_answerer(TALMSafeRefcountPointer<AllocatorBase>(allocator)) {
  // A URL refers to the storage policy and not to this outer object; the parent link makes such
  // references hold the outer object too.
  m_answerer.SetParent(this);
}

void TALMURLQuestionAnswerer::Suicide() {
  // The local reference must be taken before the delete: destroying this object also destroys
  // m_allocator, yet the allocator is still needed to take the memory back.
  TALMSafeRefcountPointer<AllocatorBase> home = m_allocator;
  if (home) TALMDeleteInAllocator(this, *home);
}

// ---- construction and assignment ----

TALMURL::TALMURL()
    : m_storage(TALMRefcountPointer<TALMMemStorageQuestionAnswerer>(&DefaultTALMURLAnswerer())) {}

TALMURL::TALMURL(TALMURLQuestionAnswerer& answerer)
    : m_storage(
          TALMRefcountPointer<TALMMemStorageQuestionAnswerer>(&answerer.GetMemStorageAnswerer())) {}

// Delegating to the default constructor gives the storage its policy before the first bytes are
// copied into it.
TALMURL::TALMURL(const unsigned char* text) : TALMURL() {
  DestructiveCopyBufferToStorage(text);
}

TALMURL::TALMURL(const unsigned char* text, TALMURLQuestionAnswerer& answerer) : TALMURL(answerer) {
  DestructiveCopyBufferToStorage(text);
}

TALMURL::TALMURL(const TALMString& s) : TALMURL() {
  *this = s;
}

TALMURL::TALMURL(const TALMString& s, TALMURLQuestionAnswerer& answerer) : TALMURL(answerer) {
  *this = s;
}

TALMURL::TALMURL(const TALMURLParts& parts) : TALMURL() {
  CreateFromComponents(parts);
}

TALMURL& TALMURL::operator=(const TALMURL& other) {
  if (this != &other) m_storage = other.m_storage;
  return *this;
}

TALMURL& TALMURL::operator=(const unsigned char* text) {
  DestructiveCopyBufferToStorage(text);
  return *this;
}

TALMRefcountPointer<TALMMemStorageQuestionAnswerer> TALMURL::answerer() const {
  return TALMRefcountPointer<TALMMemStorageQuestionAnswerer>(m_storage.GetAnswerer());
}

// Starts a new storage under the same policy, so a URL that was given its own policy keeps it.
// Copies sharing the old bytes still hold them.
void TALMURL::Empty() {
  m_storage = TALMMemStorage(answerer());
}

// Null leaves the URL without storage, while "" leaves it with one byte, the closing zero.
void TALMURL::DestructiveCopyBufferToStorage(const unsigned char* text) {
  uint32_t n = zlen(text);
  if (!text) {
    Empty();
    return;
  }
  checkedURLLength(n);
  // The text may lie in this URL's own bytes (a pointer from GetCString).
  if (m_storage.GetSize() && text >= GetConstCString() && text < GetConstCString() + GetLength()) {
    // The copy carries the policy over, and this URL goes on holding the old bytes until the text
    // has been read out of them.
    TALMURL copy(*this);
    copy.Empty();
    copy.DestructiveCopyBufferToStorage(text);
    *this = copy;
    return;
  }
  // The write below starts at the beginning and would leave the tail of a longer old text behind.
  // With "abc" over "abcdef", 7 bytes are first cut to 4, then all 4 are overwritten.
  if (m_storage.GetSize() > n + 1) m_storage.Truncate(n + 1);
  m_storage.OverWriteDataWithAppend(m_storage.begin(), text, n + 1);
}

// Chooses between two forms. If no character is above 255, each becomes one byte, so U+00E9 (C3 A9
// in UTF-8) is stored as E9. If one is above, the whole string stays UTF-8 and the bytes flagged
// in the percent table are escaped. The old text is dropped first, so a failure while getting
// scratch space leaves the URL empty.
TALMURL& TALMURL::operator=(const TALMString& s) {
  Empty();
  uint32_t n = s.GetMaxUTF8Len();
  if (n == 0) return *this;
  // The scratch space comes from this URL's own policy: the default one may have no
  // allocator when this URL was given one.
  TempSpace temp(*m_storage.GetAnswerer(), n);
  // GetMaxUTF8Len is an upper bound for the scratch space; from here on written is the length that
  // counts.
  uint32_t written = 0;
  s.GetUTF8Data(temp.bytes(), n, written);
  const uint8_t* in = temp.bytes();
  uint32_t count = 0;
  int32_t maximum = 0;
  TALMUnicodeStateType state;
  // This pass consumes its input pointer and its state, so the conversions below start with fresh
  // ones. It finds both the largest character, which picks the branch, and the count, which sizes
  // the narrow form.
  TALMUnicodeMaximumCountUTF8Characters(in, temp.bytes() + written, count, maximum, state);
  if (maximum > 255) {
    // At the limit, 715827882 bytes make 2147483646 bytes of escapes, and the closing zero brings
    // that to 0x7FFFFFFF.
    if (written > (0x7FFFFFFEu) / 3) throw TALMMemoryException();
    // The worst case is an escape for every byte. The converter wants three free bytes before each
    // input byte, and with this room it has them up to the last one, so it does not stop early.
    uint32_t room = written * 3;
    m_storage.SetLength(room + 1);
    uint8_t* out = m_storage.begin().WritePointer();
    uint8_t* const start = out;
    const uint8_t* p = temp.bytes();
    TALMUnicodeStateType st;
    TALMUnicodeConvertNoEncodingToPercent(p, temp.bytes() + written, out, start + room, st);
    TALMUnicodeConvertNoEncodingToPercent_Flush(out, start + room, st);
    *out = 0;
    // Gives back the room that unescaped bytes did not use; the 1 keeps the closing zero.
    m_storage.Truncate(static_cast<uint32_t>(out - start) + 1);
  } else {
    // One byte per character is enough because none exceeds 255; the conversion keeps just the low
    // 8 bits.
    m_storage.SetLength(count + 1);
    uint8_t* out = m_storage.begin().WritePointer();
    uint8_t* const start = out;
    const uint8_t* p = temp.bytes();
    TALMUnicodeStateType st;
    TALMUnicodeConvertUTF8ToNoEncoding(p, temp.bytes() + written, out, start + count, st);
    TALMUnicodeConvertUTF8ToNoEncoding_Flush(out, start + count, st);
    *out = 0;
    m_storage.Truncate(static_cast<uint32_t>(out - start) + 1);
  }
  return *this;
}

// ---- access ----

const unsigned char* TALMURL::GetConstCString() const {
  if (m_storage.GetSize() == 0) return m_sEmptyString;
  return m_storage.begin().RunPointer();
}

unsigned char* TALMURL::GetCString() {
  if (m_storage.GetSize() == 0) {
    // An empty URL has no bytes to write into; give it its zero.
    m_storage.AppendByte(0);
  }
  // Copies share bytes, so the storage is prepared for writing before a writable pointer leaves
  // this class.
  m_storage.PrepareForWrite(0);
  return m_storage.begin().WritePointer();
}

TALMString TALMURL::CreateTALMString() const {
  TALMString s;
  // Below 2 there is no storage or just the closing zero, so there is no text to convert.
  if (GetLength() < 2) return s;
  AppendURLSectionToTALMString(GetConstCString(), GetLength() - 1, s);
  return s;
}

// Takes the decoded form only if the text has escapes, decodes to well-formed UTF-8 and holds a
// character outside ASCII. "a%C3%A9" has length 7, decodes to 3 bytes and counts 2 characters, so
// it is decoded. "a%20b" decodes to 3 bytes and 3 characters, so it keeps its escape.
void TALMURL::AppendURLSectionToTALMString(const unsigned char* text, uint32_t length,
                                           TALMString& s) {
  if (!text || !length) return;
  {
    // A buffer of the input's length is enough, since decoding yields at most one byte per input
    // byte.
    TempSpace temp(DefaultStringAnswerer(), length);
    try {
      const uint8_t* in = text;
      uint8_t* out = temp.bytes();
      uint8_t* const outEnd = out + length;
      TALMUnicodeStateType state;
      TALMUnicodeConvertPercentToNoEncoding_ThrowsOnBadInput(in, text + length, out, outEnd, state);
      // Catches a text that ends inside an escape, such as "%4". The bytes of the unfinished
      // escape gave no output, so the buffer is not full and the flush throws.
      TALMUnicodeConvertPercentToNoEncoding_Flush_ThrowsOnBadInput(out, outEnd, state);
      uint32_t decoded = static_cast<uint32_t>(out - temp.bytes());
      // Equal lengths mean that no escape was found, and the bytes then go in unconverted.
      if (decoded != length) {
        const uint8_t* p = temp.bytes();
        uint32_t count = 0;
        TALMUnicodeStateType cs;
        TALMUnicodeCountUTF8Characters_ThrowsOnBadInput(p, temp.bytes() + decoded, count, cs);
        TALMUnicodeCountUTF8Characters_Flush_ThrowsOnBadInput(count, cs);
        // Equal counts mean that each character is one byte, so the escapes stood for ASCII
        // characters and are left in place.
        if (count != decoded) s.appendUTF8(reinterpret_cast<const char*>(temp.bytes()), decoded);
      }
    } catch (const TALMUnicodeEncoderException&) {
      // A bad escape or bad UTF-8: the text is taken as it stands.
    }
  }
  if (s.size() == 0) s.appendNoEncoding(reinterpret_cast<const char*>(text), length);
}

// ---- parsing and building ----

void TALMURL::ParseIntoComponents(TALMURLParts* parts) const {
  // Fills the parts with pointers into the URL's text and lengths; the pieces are not
  // zero-terminated. Nothing is written to the parts if cracking fails.
  if (!parts) ThrowExceptionFromOVTEErrorCode(kmiUrlBadArgument);
  miUrlParts cracked;
  int err = miCrackUrl(reinterpret_cast<const char*>(GetConstCString()), &cracked);
  if (err) ThrowExceptionFromOVTEErrorCode(err);
  parts->url = *this;
  // The copy shares the bytes, so the pointers stay valid while the parts live.
  auto part = [](int32_t len, const char* p, uint32_t& outLen, const unsigned char*& out) {
    // An absent part always comes out as length 0 with a null pointer, so callers can test either.
    outLen = len > 0 && p ? static_cast<uint32_t>(len) : 0;
    out = outLen ? reinterpret_cast<const unsigned char*>(p) : nullptr;
  };
  part(cracked.schemeLen, cracked.scheme, parts->schemeLength, parts->scheme);
  part(cracked.userLen, cracked.user, parts->userLength, parts->user);
  part(cracked.passwordLen, cracked.password, parts->passwordLength, parts->password);
  part(cracked.hostLen, cracked.host, parts->hostLength, parts->host);
  part(cracked.pathLen, cracked.path, parts->pathLength, parts->path);
  part(cracked.queryLen, cracked.query, parts->queryLength, parts->query);
  part(cracked.fragmentLen, cracked.fragment, parts->fragmentLength, parts->fragment);
  parts->port = cracked.port;
  // Must follow the scheme pointer and length, which it reads. PortIsDefault in turn depends on
  // the ID set here.
  parts->SetSchemeID();
}

// Answers the text after the last slash of the path, or null and length 0 when the path is empty
// or ends in a slash. For the path "/a/b.txt", 8 bytes long, the last slash is at 2 and the length
// is 8 - 3 = 5. The name is not zero-terminated there: a query may follow. A URL that does not
// parse throws.
const unsigned char* TALMURL::ParseFileName(uint32_t* length) const {
  TALMURLParts parts;
  ParseIntoComponents(&parts);
  const unsigned char* result = nullptr;
  uint32_t n = 0;
  if (parts.pathLength && parts.path[parts.pathLength - 1] != '/') {
    const unsigned char* start = parts.path;
    for (uint32_t i = 0; i < parts.pathLength; ++i)
      if (parts.path[i] == '/') start = parts.path + i + 1;
    n = static_cast<uint32_t>(parts.path + parts.pathLength - start);
    // The parts' URL shares this URL's bytes: the pointer is one into this URL's text.
    result = GetConstCString() + (start - parts.url.GetConstCString());
  }
  if (length) *length = n;
  return result;
}

// Measures the text first and then writes it, so each condition below is used in both halves and
// must stay the same in both. Query and fragment are copied as they stand; no '?' or '#' is added.
void TALMURL::CreateFromComponents(const TALMURLParts& p) {
  char digits[16] = {0};
  uint32_t digitCount = 0;
  // Decided from schemeID and not from the scheme's text, so parts filled by hand need SetSchemeID
  // first, or a default port is written out.
  const bool writePort = !p.PortIsDefault();
  if (writePort) {
    // The port as the number it is: uint32_t has its own conversion, whatever long's size.
    int k = std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(p.port));
    digitCount = k > 0 ? static_cast<uint32_t>(k) : 0;
  }
  const bool hasScheme = p.schemeLength != 0;
  // A password alone is enough: it is written as ":password@" after an empty user.
  const bool hasUser = p.userLength != 0 || p.passwordLength != 0;
  // "//" stands before an authority, and after "file:" (whose authority may be empty).
  // Schemes without an authority (mailto:, news:, ...) keep their plain form.
  const bool authority = p.hostLength != 0 || hasUser || writePort ||
                         (hasScheme && p.schemeID == TALMURLParts::kSchemeFile);
  const bool slashForEmptyPath = p.pathLength == 0 && p.hostLength != 0;

  uint64_t length = uint64_t(p.hostLength) + p.queryLength + p.fragmentLength + p.pathLength + 1;
  if (hasScheme) length += uint64_t(p.schemeLength) + 1;
  if (authority) length += 2;
  if (hasUser) length += uint64_t(p.userLength) + 1 + (p.passwordLength ? p.passwordLength + 1 : 0);
  if (writePort) length += digitCount + 1;
  if (slashForEmptyPath) length += 1;
  if (length >= 0x7FFFFFFFu) throw TALMMemoryException();

  // Copied and then emptied to take over this URL's policy without its text.
  TALMURL built(*this);
  built.Empty();
  if (length < 2) {
    *this = built;
    return;
  }
  built.m_storage.SetLength(static_cast<uint32_t>(length));
  unsigned char* out = built.m_storage.begin().WritePointer();
  unsigned char* const start = out;
  if (hasScheme) {
    put(out, p.scheme, p.schemeLength);
    *out++ = ':';
  }
  if (authority) {
    *out++ = '/';
    *out++ = '/';
  }
  if (hasUser) {
    put(out, p.user, p.userLength);
    if (p.passwordLength) {
      *out++ = ':';
      put(out, p.password, p.passwordLength);
    }
    *out++ = '@';
  }
  put(out, p.host, p.hostLength);
  if (writePort) {
    *out++ = ':';
    put(out, reinterpret_cast<const unsigned char*>(digits), digitCount);
  }
  if (p.pathLength)
    put(out, p.path, p.pathLength);
  else if (slashForEmptyPath)
    *out++ = '/';
  put(out, p.query, p.queryLength);
  put(out, p.fragment, p.fragmentLength);
  *out++ = 0;
  built.m_storage.Truncate(static_cast<uint32_t>(out - start));
  // Built aside: the parts may point into this URL's own bytes.
  *this = built;
}

void TALMURL::RemoveFragmentIfAny() {
  // Also keeps GetLength() - 1 below from wrapping around when there is no storage.
  if (GetLength() == 0) return;
  const unsigned char* text = GetConstCString();
  const void* hash = std::memchr(text, '#', GetLength() - 1);
  if (!hash) return;
  // Kept as an offset because GetCString may move the bytes, after which text and hash no longer
  // point into this URL.
  uint32_t at = static_cast<uint32_t>(static_cast<const unsigned char*>(hash) - text);
  GetCString()[at] = 0;
  m_storage.Truncate(at + 1);
}

// Any exception counts as invalid, running out of memory included, so false does not prove that
// the text is malformed.
bool TALMURL::IsValid() const {
  try {
    TALMURLParts parts;
    ParseIntoComponents(&parts);
    return true;
  } catch (...) {
    return false;
  }
}

// An empty URL is answered without parsing; other text that does not parse throws instead of
// answering false.
bool TALMURL::IsAbsolute() const {
  if (GetLength() == 0) return false;
  TALMURLParts parts;
  ParseIntoComponents(&parts);
  return parts.schemeID != TALMURLParts::kSchemeNone;
}

// Runs f on a stack buffer first and allocates only when f reports kmiUrlBufferTooSmall, taking
// the needed size from the value f left in size. The short path measures the result up to its
// zero, so f must terminate it.
template <class F> void TALMURL::StoreResult(F&& f) {
  {
    char buffer[300];
    int size = 300;
    int err = 0;
    if (f(buffer, &size, &err)) {
      DestructiveCopyBufferToStorage(reinterpret_cast<const unsigned char*>(buffer));
      return;
    }
    if (err != kmiUrlBufferTooSmall || size < 1) ThrowExceptionFromOVTEErrorCode(err);
    // Filled aside under the same policy, so the URL keeps its old text if the second call fails.
    TALMMemStorage fresh(answerer());
    fresh.SetLength(static_cast<uint32_t>(size));
    char* out = reinterpret_cast<char*>(fresh.begin().WritePointer());
    int room = size;
    err = 0;
    if (!f(out, &room, &err)) ThrowExceptionFromOVTEErrorCode(err ? err : kmiUrlBufferTooSmall);
    // After success room holds the length of the text without its zero, which is why one more byte
    // is kept below.
    out[room] = 0;
    fresh.Truncate(static_cast<uint32_t>(room) + 1);
    m_storage = fresh;
  }
}

void TALMURL::MakeAbsolute(const unsigned char* base) {
  // The relative text is copied first: the result replaces it.
  TALMURL relative(*this);
  const char* b = reinterpret_cast<const char*>(base ? base : m_sEmptyString);
  const char* r = reinterpret_cast<const char*>(relative.GetConstCString());
  StoreResult([&](char* out, int* size, int* err) { return miCombineUrl(b, r, out, size, err); });
}

void TALMURL::MakeAbsolute(const TALMURL& base) {
  // The base may be this very URL; the copy keeps its bytes alive while the result replaces them.
  TALMURL keep(base);
  MakeAbsolute(keep.GetConstCString());
}

void TALMURL::MakeCanonical(uint32_t) {
  // An empty or relative URL is refused here, before anything changes.
  if (!IsAbsolute()) throw TALMRuntimeException();
  TALMURL source(*this);
  const char* u = reinterpret_cast<const char*>(source.GetConstCString());
  StoreResult([&](char* out, int* size, int* err) { return miCanonicalizeUrl(u, out, size, err); });
}

// ---- comparison ----

bool TALMURL::Compare(const TALMURL& other) const {
  return CompareAdvanced(other, 0x7F) == 1;
}

bool TALMURL::Compare(const unsigned char* other) const {
  return CompareAdvanced(other, 0x7F) == 1;
}

uint32_t TALMURL::CompareAdvanced(const TALMURL& other, uint32_t flags) const {
  // Shared bytes are equal without parsing, so a malformed URL matches its own copy instead of
  // throwing. The GetLength test sends two different URLs without storage to the full comparison.
  if (&other == this ||
      (GetLength() && other.m_storage.GetStorageWord() == m_storage.GetStorageWord()))
    return 1;
  return CompareAdvanced(other.GetConstCString(), flags);
}

uint32_t TALMURL::CompareAdvanced(const unsigned char* other, uint32_t flags) const {
  int err = 0;
  uint32_t r =
      miCompareUrl(reinterpret_cast<const char*>(GetConstCString()),
                   reinterpret_cast<const char*>(other), translateCompareFlags(flags), &err);
  if (err) ThrowExceptionFromOVTEErrorCode(err);
  uint32_t relation = translateRelation(r);
  // Without kCompareRelation the answer shrinks to 1 or 0, and a relation such as same directory
  // counts as different.
  if (!(flags & kCompareRelation)) return relation == kRelationIdentical ? 1 : 0;
  return relation;
}

// Never returns, whatever the code; callers rely on that and go on without a check. Codes other
// than the two named become TALMRuntimeException.
void TALMURL::ThrowExceptionFromOVTEErrorCode(int code) {
  if (code == kmiUrlNoMemory) throw TALMMemoryException();
  if (code == kmiUrlMalformed) throw TALMInvalidURLException();
  throw TALMRuntimeException();
}

void TALMURL::TALMURLSetDefaultAllocator(const TALMRefcountPointer<AllocatorBase>& allocator) {
  // Acts on the one policy object that all URLs built without their own policy refer to.
  DefaultTALMURLAnswerer().SetAllocator(allocator);
}

// ---- parts ----

void TALMURLParts::SetSchemeID() {
  if (schemeLength == 0) {
    schemeID = kSchemeNone;
    return;
  }
  schemeID = kSchemeOther;
  for (const auto& row : s_SchemeMappingTable) {
    // The scheme is not zero-terminated, so lengths are compared first; this also keeps
    // row.name[i] within the name.
    if (std::strlen(row.name) != schemeLength) continue;
    bool same = true;
    for (uint32_t i = 0; i < schemeLength && same; ++i) {
      unsigned char c = scheme[i];
      // Lowers ASCII letters only, independent of the locale: 'H' is 72 - 65 + 97 = 104, 'h'.
      if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
      same = c == static_cast<unsigned char>(row.name[i]);
    }
    if (same) {
      schemeID = row.id;
      return;
    }
  }
}

bool TALMURLParts::PortIsDefault() const {
  // Port 0 stands for no port given. The others are defaults only under their own scheme, so 443
  // with http is still written out.
  return port == 0 || (port == 80 && schemeID == kSchemeHttp) ||
         (port == 443 && schemeID == kSchemeHttps) || (port == 21 && schemeID == kSchemeFtp);
}
