// MVStr operations: searching, comparing, editing, splitting, hashing and PDF objects.
#include "miMVStr.h"

#include "miArray.h"
#include "plugin/util/miMemory.h"
#include "plugin/util/miStrings.h"
#include "plugin/util/miChars.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "hostapi/utf16.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// A null pointer or fewer than two bytes answers false, so callers may pass an empty value without
// testing it first.
bool marked(const char* p, uint32_t length) {
  return p && length >= 2 && static_cast<unsigned char>(p[0]) == 0xFE &&
         static_cast<unsigned char>(p[1]) == 0xFF;
}

// Goes by the encoding number alone and does not look at the bytes; MVStrReplace therefore checks
// marked() as well before it skips a mark.
bool wide(MVStr s) {
  return s->encoding == 2 || s->encoding == 18;
}

// Reading byte by byte gives the big-endian value on any machine and at any alignment. The
// unsigned casts matter: without them a low byte such as 0xE9 would be sign-extended and overwrite
// the high byte.
uint16_t unitAt(const char* p) {
  return static_cast<uint16_t>((static_cast<unsigned char>(p[0]) << 8) |
                               static_cast<unsigned char>(p[1]));
}

void putUnit(char* p, uint16_t u) {
  p[0] = static_cast<char>(u >> 8);
  p[1] = static_cast<char>(u & 0xFF);
}

// Signed, so that it compares directly with the int32_t indexes used here; a negative index would
// turn into a huge value against an unsigned count.
int32_t charCount(MVStr s) {
  return static_cast<int32_t>(MVStrGetCharLen(s));
}

// Room for need bytes plus two terminating zero bytes.
void reserve(MVStr s, uint64_t need) {
  // need is 64-bit so that the sum of a 32-bit length and an addition cannot wrap before this
  // test. Past it, need + 2 fits the int32_t that MVStrCheckImpl takes.
  if (need + 2 > 0x7FFFFFDFu) Core_Raise(LSErrBadParameter);
  MVStrCheckImpl(s, static_cast<int32_t>(need + 2));
}

// Writes at length and length + 1, so the buffer must hold length + 2 bytes. Code that lengthens a
// string calls reserve first, then sets the length, then calls this.
void terminate(MVStr s) {
  s->bytes[s->length] = s->bytes[s->length + 1] = 0;
}

// Appends n bytes as they are (zero bytes included). The bytes may lie in s's own buffer:
// they are found again by their offset after a growth step.
void catBytes(MVStr s, const char* p, uint32_t n) {
  s->hash = 0;
  if (!n) return;
  // Must be worked out before reserve, which may move the buffer and leave p pointing into the old
  // one.
  const bool inside = s->bytes && p >= s->bytes && p < s->bytes + s->capacity;
  const std::size_t offset = inside ? static_cast<std::size_t>(p - s->bytes) : 0;
  reserve(s, uint64_t(s->length) + n);
  if (inside) p = s->bytes + offset;
  std::memmove(s->bytes + s->length, p, n);
  s->length += n;
  terminate(s);
}

// An empty string of encoding: 2 and 18 keep the bare mark.
MVStr newEmpty(MVEncoding encoding) {
  // Encoding 18 is created as 2, so that the new string starts with the mark, and is then tagged
  // 18.
  MVStr r = MVStrNewImpl(nullptr, encoding == 18 ? 2 : encoding);
  return MVStrThisIsTheEncoding(r, encoding);
}

void setEmpty(MVStr s, MVEncoding encoding) {
  MVStrSetBytes(s, nullptr, encoding == 18 ? 2 : encoding);
  MVStrThisIsTheEncoding(s, encoding);
}

// Reduces the value to -1, 0 or 1 before narrowing: a plain cast of 65536 to int16_t would give 0
// and report two different strings as equal.
int16_t sign(int v) {
  return static_cast<int16_t>(v < 0 ? -1 : v > 0 ? 1 : 0);
}

// Code point at unit i of a marked UTF-16BE text of n units (surrogate pairs joined).
uint32_t codePoint(const char* units, int32_t n, int32_t* i) {
  // Moves *i on by one unit, or by two for a pair: D83D DE00 gives U+1F600. A high surrogate that
  // is last or has no low surrogate after it is returned as it stands, and nothing at or beyond
  // unit n is read.
  uint32_t u = unitAt(units + 2 * *i);
  ++*i;
  if (LSUnicodeIsHighSurrogate(u) && *i < n) {
    uint32_t lo = unitAt(units + 2 * *i);
    if (LSUnicodeIsLowSurrogate(lo)) {
      ++*i;
      return LSUnicodeFromSurrogates(u, lo);
    }
  }
  return u;
}

// Compares code points because unit order differs from it: U+FF5E is below U+1F600, yet its unit
// FF5E is above D83D. When one text is the beginning of the other, the shorter sorts first.
int16_t compareCodePoints(const char* a, int32_t na, const char* b, int32_t nb) {
  int32_t i = 0, j = 0;
  while (i < na && j < nb) {
    const uint32_t x = codePoint(a, na, &i), y = codePoint(b, nb, &j);
    if (x != y) return x < y ? -1 : 1;
  }
  return static_cast<int16_t>(i < na ? 1 : j < nb ? -1 : 0);
}

// With equal encodings the stored bytes are compared directly. Otherwise both sides are brought to
// encoding 2, through copies where needed, so a and b stay unchanged.
int16_t compareWith(MVStr a, MVStr b, int (*cmp)(const char*, const char*)) {
  if (a->encoding == b->encoding) return sign(cmp(a->bytes, b->bytes));
  MVStr ca = a->encoding == 2 ? a : MVStrCopySetEncodingImpl(a, 2);
  MVStr cb = b->encoding == 2 ? b : MVStrCopySetEncodingImpl(b, 2);
  const int16_t r = sign(cmp(ca->bytes, cb->bytes));
  // A side that was already encoding 2 is the caller's own string and must not be deleted here.
  if (ca != a) MVStrDelete(ca);
  if (cb != b) MVStrDelete(cb);
  return r;
}

// separators must already be in the encoding of the text that c came from; the split functions
// convert it before their loops. Both values then pass through MVStrCharAt and are widened alike.
bool isSeparator(MVStr separators, uint16_t c) {
  return MVStrIndexOf(separators, c, true) != -1;
}

// Compacts in place: kept is at most i, so a write cannot reach an element not yet read. Answers
// the number of bytes removed, which the caller takes off the length: "a-b-c" without '-' becomes
// "abc" and gives 2. memcpy avoids any demand on the alignment of bytes.
template <class T> uint32_t stripChar(char* bytes, uint32_t length, T c) {
  const uint32_t n = length / sizeof(T);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < n; ++i) {
    T v;
    std::memcpy(&v, bytes + i * sizeof(T), sizeof(T));
    if (v == c) continue;
    std::memmove(bytes + kept * sizeof(T), &v, sizeof(T));
    ++kept;
  }
  std::memset(bytes + kept * sizeof(T), 0, sizeof(T));
  return (n - kept) * static_cast<uint32_t>(sizeof(T));
}

// The largest 32-bit code gives 13 characters and a terminator, so 16 bytes are enough. The text
// is added as single bytes, so r must be an 8-bit string.
void appendEntity(MVStr r, uint32_t code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "&#%u;", code);
  catBytes(r, buf, static_cast<uint32_t>(std::strlen(buf)));
}

} // namespace

// ---- characters and searching ----

uint16_t MVStrCharAt(MVStr s, int32_t index) {
  if (index < 0 || index >= charCount(s)) return 0;
  // The first 2 steps over the mark: index 3 is read from byte offset 8.
  if (s->encoding == 2) return unitAt(s->bytes + 2 + 2 * index);
  // Sign extension turns byte 0xE9 into 0xFFE9. Code that looks for such a byte in an 8-bit string
  // must pass the widened value; MVStrCatChar keeps the low byte and so gets 0xE9 back.
  return static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(s->bytes[index])));
}

int32_t MVStrIndexOfStartAt(MVStr s, uint16_t c, int32_t start, bool forward) {
  // This is the byte length, which for 16-bit text is larger than the character count. The surplus
  // positions read as 0 through MVStrCharAt, so they cannot match a nonzero c.
  const int32_t length = static_cast<int32_t>(s->length);
  if (forward) {
    if (start >= length) return -1;
    for (int32_t i = start < 0 ? 0 : start; i < length; ++i)
      if (MVStrCharAt(s, i) == c) return i;
    return -1;
  }
  if (start < 0) return -1;
  for (int32_t i = start; i >= 0; --i)
    if (MVStrCharAt(s, i) == c) return i;
  return -1;
}

int32_t MVStrIndexOf(MVStr s, uint16_t c, bool forward) {
  return MVStrIndexOfStartAt(s, c, forward ? 0 : static_cast<int32_t>(s->length) - 1, forward);
}

int32_t MVStrFindStr(MVStr s, MVStr find, int32_t start) {
  if (!find) return -1;
  // Characters can be compared one to one only when both strings share an encoding. The caller's
  // find stays converted afterwards.
  MVStrSetEncoding(find, s->encoding);
  const int32_t n = charCount(s), k = charCount(find);
  if (k == 0 || start < 0 || start >= n) return -1;
  // Tries every start at which find still fits: "na" in "banana" from 3 fails at 3 and matches at
  // 4. The answer is a character index, not a byte offset.
  for (int32_t i = start; i + k <= n; ++i) {
    int32_t j = 0;
    while (j < k && MVStrCharAt(s, i + j) == MVStrCharAt(find, j))
      ++j;
    if (j == k) return i;
  }
  return -1;
}

// Answers a new string, owned by the caller, that runs from the last match to the end: "a/b/c"
// with "/" gives "/c". Null means no match, a 16-bit s, differing encodings or an empty t.
MVStr MVStrrStr(MVStr s, MVStr t) {
  if (s->encoding == 2 || s->encoding != t->encoding || MVStrIsNull(t)) return nullptr;
  const char* last = nullptr;
  // Resuming at p + 1 rather than after the match also finds overlapping matches.
  for (const char* p = miStrstr(s->bytes, t->bytes); p; p = miStrstr(p + 1, t->bytes)) {
    last = p;
    // A match at the terminating zero must end the loop, since p + 1 would lie beyond the text.
    if (!p[0]) break;
  }
  return last ? MVStrNewImpl(last, s->encoding) : nullptr;
}

// In "a(bc)d" with "(" and ")", p is 1 and e is 4, so out gets the two characters from 2, "bc",
// and the answer is 5, ready to be the next start. Without open, start itself counts as the
// position of the open character and the text begins one after it. When open is not found, out is
// left as it was.
int32_t MVStrSnarf(MVStr s, MVStr open, MVStr close, int32_t start, MVStr out) {
  int32_t p = start;
  if (open) {
    p = MVStrFindStr(s, open, start);
    if (p < 0) return -1;
  }
  int32_t e = close ? MVStrFindStr(s, close, p + 1) : -1;
  // Without a close character the text runs to the end: the last character is kept.
  if (e < 0) e = charCount(s);
  MVStrSubstr(out, s, p + 1, e - p - 1);
  return e + 1 > charCount(s) ? charCount(s) : e + 1;
}

// ---- comparing ----

int16_t MVStrCmp(MVStr a, MVStr b) {
  return compareWith(a, b, miStrcmp);
}

int16_t MVStrICmp(MVStr a, MVStr b) {
  return compareWith(a, b, miStricmp);
}

// Converts nothing, so strings in different encodings are never equal even when their text is the
// same. Encoding 2 sorts after every other encoding; the rest sort by number.
int16_t MVStrCmpStrict(MVStr a, MVStr b) {
  if (a->encoding == b->encoding) return MVStrCmp(a, b);
  if (a->encoding == 2) return 1;
  if (b->encoding == 2) return -1;
  return static_cast<int16_t>(a->encoding > b->encoding ? 1 : -1);
}

int16_t ComparePtfmString(const char* a, const char* b, LSHostEncoding platform) {
  MVStr ua = MVStrNewImpl(a, ConvertPtfmToEncoding(platform));
  MVStr ub = MVStrNewImpl(b, ConvertPtfmToEncoding(platform));
  MVStrSetEncoding(ua, 2);
  MVStrSetEncoding(ub, 2);
  // The + 2 steps over the mark, because charCount does not include it.
  const int16_t r = compareCodePoints(ua->bytes + 2, charCount(ua), ub->bytes + 2, charCount(ub));
  MVStrDelete(ua);
  MVStrDelete(ub);
  return r;
}

int16_t MVStrLexicalCmp(MVStr a, MVStr b, MVEncoding encoding) {
  MVStr ua = MVStrCopySetEncodingImpl(a, 2);
  MVStr ub = MVStrCopySetEncodingImpl(b, 2);
  // Each text is asked whether the wanted encoding suits it; if not, it is ranked by the encoding
  // that suits it best.
  const bool aFits = MVStrGetBestEncodingWithPref(ua, encoding) == encoding;
  const bool bFits = MVStrGetBestEncodingWithPref(ub, encoding) == encoding;
  const MVEncoding ea = aFits ? encoding : MVStrGetBestMVEEncoding(ua);
  const MVEncoding eb = bFits ? encoding : MVStrGetBestMVEEncoding(ub);
  int16_t r;
  // The result is a difference, not just -1 or 1: with encoding 1 wanted, an a that fits and a b
  // whose best is 4 give 1 - 4 = -3. Callers should test the sign.
  if (ea != eb)
    r = static_cast<int16_t>(static_cast<int32_t>(ea) - static_cast<int32_t>(eb));
  else
    r = compareCodePoints(ua->bytes + 2, charCount(ua), ub->bytes + 2, charCount(ub));
  MVStrDelete(ua);
  MVStrDelete(ub);
  return r;
}

// ---- appending and inserting ----

MVStr MVStrCat(MVStr s, const void* bytes) {
  const char* p = static_cast<const char*>(bytes);
  if (!p || !p[0]) return s;
  const uint32_t n = miStrlen(p);
  // The mark belongs only at the start of a string, so it is dropped here rather than landing in
  // the middle of s.
  if (marked(p, n))
    catBytes(s, p + 2, n - 2);
  else
    catBytes(s, p, n);
  return s;
}

MVStr MVStrCatChar(MVStr s, uint16_t c) {
  char b[2];
  if (wide(s)) {
    putUnit(b, c);
    catBytes(s, b, 2);
  } else {
    // Keeps the low byte, so a value that MVStrCharAt widened, such as 0xFFE9, is stored as the
    // original 0xE9.
    b[0] = static_cast<char>(c & 0xFF);
    catBytes(s, b, 1);
  }
  return s;
}

MVStr MVStrCatMVStr(MVStr s, MVStr first, ...) {
  if (!first || first->length == 0) return s;
  va_list ap;
  va_start(ap, first);
  for (MVStr t = first; t; t = va_arg(ap, MVStr)) {
    if (t->length == 0) continue;
    // Converting a copy leaves the argument in its own encoding.
    MVStr c = MVStrCopySetEncodingImpl(t, s->encoding);
    MVStrCat(s, c->bytes);
    MVStrDelete(c);
  }
  va_end(ap);
  return s;
}

// The first string that is not empty fixes the encoding of the result, and later ones are
// converted to it. The answer is null when none has any length; otherwise the caller owns a new
// string.
MVStr MVStrNewFromMVStr(MVStr first, ...) {
  MVStr r = nullptr;
  va_list ap;
  va_start(ap, first);
  for (MVStr t = first; t; t = va_arg(ap, MVStr)) {
    if (t->length < 1) continue;
    if (!r) {
      r = MVStrCopyImpl(t);
      continue;
    }
    MVStr c = MVStrCopySetEncodingImpl(t, r->encoding);
    MVStrCat(r, c->bytes);
    MVStrDelete(c);
  }
  va_end(ap);
  return r ? MVStrCollapseCountryAndLanguageEscapes(r) : nullptr;
}

// bytes must be in s's own encoding. The joined text is built in a separate string and s changes
// last, so bytes may point into s itself.
MVStr MVStrPrepend(MVStr s, const void* bytes) {
  const char* p = static_cast<const char*>(bytes);
  if (!p || !p[0]) return s;
  MVStr n = MVStrNewImpl(p, s->encoding);
  MVStrCat(n, s->bytes);
  MVStrAssign(s, n);
  MVStrDelete(n);
  return s;
}

MVStr MVStrInsertChar(MVStr s, uint16_t c, int32_t index) {
  if (index < 0) return s;
  if (s->encoding == 2) {
    if (index >= charCount(s)) return MVStrCatChar(s, c);
    reserve(s, uint64_t(s->length) + 2);
    // Taken after reserve, which may have moved the buffer.
    char* at = s->bytes + 2 + 2 * index;
    // Moves the units from index to the end: a 16-bit "abc" has length 8, so an insertion at 1
    // moves 8 - 2 - 2 = 4 bytes. The ranges overlap, hence memmove.
    std::memmove(at + 2, at, s->length - 2 - 2 * static_cast<uint32_t>(index));
    putUnit(at, c);
    s->length += 2;
  } else {
    if (uint32_t(index) >= s->length) return MVStrCatChar(s, c);
    reserve(s, uint64_t(s->length) + 1);
    char* at = s->bytes + index;
    std::memmove(at + 1, at, s->length - static_cast<uint32_t>(index));
    *at = static_cast<char>(c & 0xFF);
    s->length += 1;
  }
  s->hash = 0;
  terminate(s);
  return s;
}

// The text is complete in a local buffer before s changes, so an argument may point at s's own
// bytes. It is stored under the encoding s already has, and the format and arguments must suit
// that.
MVStr MVStrPrintf(MVStr s, const char* format, ...) {
  char buffer[4097];
  va_list ap;
  va_start(ap, format);
  miVsnprintfSAFE(buffer, sizeof buffer, format, ap);
  va_end(ap);
  return MVStrSetBytes(s, buffer, s->encoding);
}

// ---- cutting and replacing ----

MVStr MVStrCharTrunc(MVStr s, int32_t n) {
  // The byte position becomes the new length directly. A negative answer means there is no such
  // position, and s stays as it is.
  const int32_t pos = getBytePosForCharIndex(s, n, nullptr);
  if (pos < 0) return s;
  s->length = static_cast<uint32_t>(pos);
  s->hash = 0;
  terminate(s);
  return s;
}

MVStr MVStrTrunc(MVStr s, int32_t n) {
  if (n < 0) return s;
  if (wide(s)) {
    // Counts units after the mark: length 12 is 5 units, and cutting to 3 sets the length to 2 * 3
    // + 2 = 8. A string that is already short enough keeps its cached hash.
    if (s->length < 2 || (s->length - 2) / 2 <= uint32_t(n)) return s;
    s->length = 2 * static_cast<uint32_t>(n) + 2;
  } else {
    if (s->length <= uint32_t(n)) return s;
    s->length = static_cast<uint32_t>(n);
  }
  s->hash = 0;
  terminate(s);
  return s;
}

MVStr MVStrTruncFront(MVStr s, int32_t n) {
  if (n <= 0) return s;
  if (s->encoding == 2) {
    if (uint32_t(charCount(s)) < uint32_t(n)) {
      setEmpty(s, s->encoding);
      return s;
    }
    // The mark goes just before the first kept unit; from there to the end moves down.
    const uint32_t from = 2 * static_cast<uint32_t>(n);
    // For "abcd" with n = 2, from is 4: the mark overwrites the unit of 'b', and the 6 bytes from
    // there move to the front, giving the mark, 'c' and 'd'. When n equals the count, just the
    // mark remains.
    putUnit(s->bytes + from, 0xFEFF);
    std::memmove(s->bytes, s->bytes + from, s->length - from);
    s->length -= from;
  } else {
    if (s->length <= uint32_t(n)) {
      setEmpty(s, s->encoding);
      return s;
    }
    std::memmove(s->bytes, s->bytes + n, s->length - static_cast<uint32_t>(n));
    s->length -= static_cast<uint32_t>(n);
  }
  s->hash = 0;
  terminate(s);
  return s;
}

MVStr MVStrSubstr(MVStr dst, MVStr src, int32_t start, int32_t count) {
  // dst may be src: the text is taken from a copy.
  MVStr from = dst == src ? MVStrCopyImpl(src) : src;
  // dst also takes over the encoding of src, whatever it held before.
  setEmpty(dst, from->encoding);
  const int32_t n = charCount(from);
  if (start < 0) start = 0;
  if (start < n) {
    // A negative count means up to the end. count > n is tested before the sum because adding
    // start to a count such as 0x7FFFFFFF would overflow.
    if (count < 0 || count > n || start + count > n) count = n - start;
    if (from->encoding == 2)
      catBytes(dst, from->bytes + 2 + 2 * start, 2 * static_cast<uint32_t>(count));
    else
      catBytes(dst, from->bytes + start, static_cast<uint32_t>(count));
  }
  if (from != src) MVStrDelete(from);
  return dst;
}

MVStr MVStrRemoveCharAt(MVStr s, int32_t index) {
  if (index < 0) return s;
  MVStr tail = MVStrNewImpl(nullptr, s->encoding);
  // The tail must be copied out before MVStrTrunc cuts s. An index past the end gives an empty
  // tail and a cut that changes nothing.
  MVStrSubstr(tail, s, index + 1, -1);
  MVStrTrunc(s, index);
  MVStrCat(s, tail->bytes);
  MVStrDelete(tail);
  return s;
}

// The length does not change, so the terminator stays valid and only the cached hash has to go.
MVStr MVStrReplaceChar(MVStr s, uint16_t c, int32_t index) {
  if (index < 0 || index >= charCount(s)) return s;
  if (s->encoding == 2)
    putUnit(s->bytes + 2 + 2 * index, c);
  else
    s->bytes[index] = static_cast<char>(c & 0xFF);
  s->hash = 0;
  return s;
}

MVStr MVStrReplace(MVStr s, MVStr find, MVStr with) {
  // Both arguments are converted in place and stay in s's encoding after the call.
  MVStrSetEncoding(find, s->encoding);
  MVStrSetEncoding(with, s->encoding);
  const bool w = wide(s);
  const uint32_t skip = w && marked(s->bytes, s->length) ? 2 : 0;
  const uint32_t fskip = w && marked(find->bytes, find->length) ? 2 : 0;
  const char* f = find->bytes + fskip;
  const uint32_t flen = find->length - fskip;
  // An empty find would match at every position without moving p, and the loop would not end.
  if (flen == 0) return s;
  // Stepping by whole units keeps a match from starting in the middle of one: in the bytes 41 00
  // 42 00, the unit 0042 is not found at offset 1.
  const uint32_t step = w ? 2 : 1;
  MVStr r = newEmpty(s->encoding);
  uint32_t p = skip;
  while (p < s->length) {
    if (p + flen <= s->length && std::memcmp(s->bytes + p, f, flen) == 0) {
      // The replacement goes into r, which is not searched again, so replacing "a" with "aa" ends
      // normally.
      MVStrCat(r, with->bytes);
      p += flen;
    } else {
      if (w && p + 1 < s->length)
        MVStrCatChar(r, unitAt(s->bytes + p));
      else
        MVStrCatChar(r, static_cast<uint16_t>(static_cast<unsigned char>(s->bytes[p])));
      p += step;
    }
  }
  MVStrAssign(s, r);
  MVStrDelete(r);
  return s;
}

MVStr MVStrReplaceByIndex(MVStr s, MVStr r, int32_t start, int32_t end) {
  MVStrSetEncoding(r, s->encoding);
  const int32_t n = charCount(s);
  // Both positions are forced into 0..n, and an end before start is raised to start, which makes
  // the call an insertion. In "abcd", replacing 1 to 3 with "X" gives "aXd".
  start = start < 0 ? 0 : start > n ? n : start;
  end = end < 0 ? 0 : end > n ? n : end;
  if (end < start) end = start;
  const int32_t a = getBytePosForCharIndex(s, start, nullptr);
  const int32_t b = getBytePosForCharIndex(s, end, nullptr);
  // r's mark is left out because the result already begins with the bytes of s.
  const uint32_t rskip = s->encoding == 2 && marked(r->bytes, r->length) ? 2 : 0;
  const uint32_t rlen = r->length - rskip;
  MVStr out = MVStrNewSizeImpl(static_cast<int32_t>(uint32_t(a) + rlen + (s->length - uint32_t(b))),
                               s->encoding);
  // The buffer was sized for the whole result; a length of 0 makes the three appends below fill it
  // from the front.
  out->length = 0;
  catBytes(out, s->bytes, static_cast<uint32_t>(a));
  catBytes(out, r->bytes + rskip, rlen);
  catBytes(out, s->bytes + b, s->length - static_cast<uint32_t>(b));
  out->encoding = s->encoding;
  // Exchanging the records keeps the caller's handle s valid, and deleting out then frees the old
  // text.
  swapMVStrs(s, out);
  MVStrDelete(out);
  return s;
}

MVStr MVStrReplaceDigits(MVStr s, uint32_t zero) {
  // zero is the code of another script's digit zero. 0x30 would change nothing, and a value above
  // 0xFFFF does not fit in one unit.
  if (MVStrIsNull(s) || zero == 0 || zero == 0x30 || zero > 0xFFFF) return s;
  MVStr c = MVStrCopySetEncodingImpl(s, 2);
  bool changed = false;
  for (int32_t i = 0; i < charCount(c); ++i) {
    const uint16_t u = unitAt(c->bytes + 2 + 2 * i);
    if (u >= 0x30 && u <= 0x39) {
      // Relies on the ten digits following one another: with zero 0x0660, '7' (0x37) becomes
      // 0x0667.
      putUnit(c->bytes + 2 + 2 * i, static_cast<uint16_t>(zero + (u - 0x30)));
      changed = true;
    }
  }
  // Text without ASCII digits is left alone and so keeps its encoding; otherwise s takes over the
  // encoding 2 copy.
  if (changed) MVStrAssign(s, c);
  MVStrDelete(c);
  return s;
}

MVStr MVStrIffyCharsToCharEntities(MVStr s) {
  MVStrSetEncoding(s, 2);
  MVStr r = MVStrNewImpl(nullptr, 1);
  // If s did not end up in encoding 2, its bytes cannot be read as units; n is then 0 and the
  // result is empty.
  const int32_t n = s->encoding == 2 ? charCount(s) : 0;
  const char* units = s->bytes + 2;
  // The header has no increment because a step may use one unit or two: codePoint moves i itself,
  // and the other branches add 1.
  for (int32_t i = 0; i < n;) {
    // Three characters get named references; '/', both quotes and everything from U+0080 get
    // decimal ones: '/' gives &#47;, U+00E9 gives &#233; and U+1F600 gives &#128512;. Other ASCII
    // is copied as it is.
    const uint32_t u = unitAt(units + 2 * i);
    if (u == '<') {
      catBytes(r, "&lt;", 4);
      ++i;
    } else if (u == '>') {
      catBytes(r, "&gt;", 4);
      ++i;
    } else if (u == '&') {
      catBytes(r, "&amp;", 5);
      ++i;
    } else if (u < 0x80 && u != '/' && u != '"' && u != '\'') {
      const char b = static_cast<char>(u);
      catBytes(r, &b, 1);
      ++i;
    } else {
      // A surrogate pair is one character: one reference to its code point.
      appendEntity(r, codePoint(units, n, &i));
    }
  }
  MVStrAssign(s, r);
  MVStrDelete(r);
  return s;
}

MVStr MVStrStrip(MVStr s) {
  miStrip(s->bytes);
  // miStrip edits the bytes in place, so the length has to be measured again.
  s->length = miStrlen(s->bytes);
  s->hash = 0;
  return s;
}

MVStr MVStrStripAll(MVStr s) {
  miStripAll(s->bytes);
  s->length = miStrlen(s->bytes);
  s->hash = 0;
  return s;
}

MVStr MVStrStripChar(MVStr s, uint16_t c) {
  uint32_t removed;
  if (s->encoding == 2) {
    char be[2];
    // c is laid out as big-endian bytes and read back as a machine unit, so on a little-endian
    // machine 0x0041 becomes 0x4100, the value stripChar sees when it loads the stored units.
    putUnit(be, c);
    uint16_t raw;
    std::memcpy(&raw, be, 2); // compare units as stored
    removed = stripChar<uint16_t>(s->bytes, s->length, raw);
  } else {
    removed = stripChar<char>(s->bytes, s->length, static_cast<char>(c & 0xFF));
  }
  s->length -= removed;
  s->hash = 0;
  terminate(s);
  return s;
}

// ---- splitting ----

miArray MVStrSplitNum(MVStr s, MVStr separators, int16_t max) {
  miArray a = ArrayNew(nullptr);
  if (max < 0) max = 0;
  const int32_t n = charCount(s);
  // Done once before the loop, as isSeparator needs both strings in one encoding.
  MVStrSetEncoding(separators, s->encoding);
  MVStr item = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t c = MVStrCharAt(s, i);
    // max counts the items still to come; at 1 the last item takes the rest, separators included.
    // "a,b,c" with max 2 gives "a" and "b,c". Runs of separators make no empty items while
    // splitting: "a,,b" gives "a" and "b" with max 0, but "a" and ",b" with max 2.
    if (max == 1 || !isSeparator(separators, c)) {
      if (!item) item = newEmpty(s->encoding);
      MVStrCatChar(item, c);
    } else if (item) {
      ArrayAddItem(a, item);
      item = nullptr;
      if (max > 0) --max;
    }
  }
  if (item) {
    ArrayAddItem(a, item);
    if (max > 0) --max;
  }
  // Pads with empty strings up to the promised number: "a" with max 3 gives "a" and two empty
  // items.
  for (; max > 0; --max)
    ArrayAddItem(a, newEmpty(s->encoding));
  return a;
}

miArray MVStrSplit(MVStr s, MVStr separators) {
  return MVStrSplitNum(s, separators, 0);
}

miArray MVStrSplitKeep(MVStr s, MVStr separators) {
  miArray a = ArrayNew(nullptr);
  MVStrSetEncoding(separators, s->encoding);
  MVStr item = nullptr;
  for (int32_t i = 0; i < charCount(s); ++i) {
    const uint16_t c = MVStrCharAt(s, i);
    if (!item) item = newEmpty(s->encoding);
    // The separator is added before the test, so it stays at the end of the item it closes:
    // "a,b,,c" gives "a,", "b,", "," and "c". Joined again, the items give back the text of s.
    MVStrCatChar(item, c);
    if (isSeparator(separators, c)) {
      ArrayAddItem(a, item);
      item = nullptr;
    }
  }
  if (item) ArrayAddItem(a, item);
  return a;
}

// ---- hashing: Bob Jenkins' lookup2 ----

#define MI_MIX(a, b, c)                                                                            \
  do {                                                                                             \
    a -= b;                                                                                        \
    a -= c;                                                                                        \
    a ^= (c >> 13);                                                                                \
    b -= c;                                                                                        \
    b -= a;                                                                                        \
    b ^= (a << 8);                                                                                 \
    c -= a;                                                                                        \
    c -= b;                                                                                        \
    c ^= (b >> 13);                                                                                \
    a -= b;                                                                                        \
    a -= c;                                                                                        \
    a ^= (c >> 12);                                                                                \
    b -= c;                                                                                        \
    b -= a;                                                                                        \
    b ^= (a << 16);                                                                                \
    c -= a;                                                                                        \
    c -= b;                                                                                        \
    c ^= (b >> 5);                                                                                 \
    a -= b;                                                                                        \
    a -= c;                                                                                        \
    a ^= (c >> 3);                                                                                 \
    b -= c;                                                                                        \
    b -= a;                                                                                        \
    b ^= (a << 10);                                                                                \
    c -= a;                                                                                        \
    c -= b;                                                                                        \
    c ^= (b >> 15);                                                                                \
  } while (0)

// Mixes twelve bytes per round into a, b and c, then the remaining 0 to 11 bytes with the length.
// initval seeds c, so the same bytes give different results for different seeds. With length 0,
// nothing is read from k.
uint32_t hash(const unsigned char* k, uint32_t length, uint32_t initval) {
  uint32_t a = 0x9E3779B9u, b = 0x9E3779B9u, c = initval;
  uint32_t len = length;
  // Assembles the word from single bytes, low byte first, so the result depends neither on the
  // machine's byte order nor on alignment.
  auto word = [](const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  };
  while (len >= 12) {
    a += word(k);
    b += word(k + 4);
    c += word(k + 8);
    MI_MIX(a, b, c);
    k += 12;
    len -= 12;
  }
  // The length takes the low byte of c, which is why the last bytes added to c below start at a
  // shift of 8.
  c += length;
  // Each case falls into the next, so the remaining bytes are added from the last down to k[0]:
  // with 5 left, k[4] goes to b and k[3] to k[0] go to a.
  switch (len) {
  case 11:
    c += uint32_t(k[10]) << 24;
    [[fallthrough]];
  case 10:
    c += uint32_t(k[9]) << 16;
    [[fallthrough]];
  case 9:
    c += uint32_t(k[8]) << 8;
    [[fallthrough]];
  case 8:
    b += uint32_t(k[7]) << 24;
    [[fallthrough]];
  case 7:
    b += uint32_t(k[6]) << 16;
    [[fallthrough]];
  case 6:
    b += uint32_t(k[5]) << 8;
    [[fallthrough]];
  case 5:
    b += k[4];
    [[fallthrough]];
  case 4:
    a += uint32_t(k[3]) << 24;
    [[fallthrough]];
  case 3:
    a += uint32_t(k[2]) << 16;
    [[fallthrough]];
  case 2:
    a += uint32_t(k[1]) << 8;
    [[fallthrough]];
  case 1:
    a += k[0];
    break;
  default:
    break;
  }
  MI_MIX(a, b, c);
  return c;
}

#undef MI_MIX

uint32_t MVStrHash(MVStr s) {
  // Valid only because code that changes the bytes sets hash back to 0; any new edit function has
  // to do the same.
  if (s->hash) return s->hash;
  const uint32_t kInit = 725005;
  // Covers the stored bytes, mark included, so the same text in two encodings can hash
  // differently.
  uint32_t h = hash(reinterpret_cast<const unsigned char*>(s->bytes), s->length, kInit);
  // 0 stands for "not computed", so a computed 0 is replaced by kInit; otherwise it would be
  // worked out again on every call.
  s->hash = h ? h : kInit;
  return s->hash;
}

// ---- PDF objects ----

MVStr MVStrNewFromKelObjImpl(KelObj obj) {
  return MVStrSetBytesFromKelObj(MVStrNewImpl(nullptr, 1), obj);
}

namespace {
// Reads a stream's decoded contents into s, zero bytes included. A raise closes the stream
// and passes on.
void readStream(MVStr s, KelObj obj) {
  // Opened before the protected block, so the handler has a stream to close. volatile keeps the
  // variable readable there after a raise.
  LSStm volatile stm = Kel_StreamOpen(obj, 2);
  MI_DURING
  char block[1026];
  bool first = true;
  for (;;) {
    const int32_t n = LudoSupport_StreamRead(block, 1, 1024, stm);
    // Zero or a negative count ends the loop. A stream without data leaves s as the caller
    // prepared it, empty in encoding 1.
    if (n <= 0) break;
    const uint32_t got = static_cast<uint32_t>(n > 1024 ? 1024 : n);
    if (first) {
      // The first block decides the encoding by its mark. Later blocks are appended as raw bytes,
      // so a unit split between two blocks joins up again.
      MVStrSetBytesWithSize(s, block, marked(block, got) ? 2 : 1, got);
      first = false;
    } else {
      catBytes(s, block, got);
    }
  }
  MI_HANDLER
  LudoSupport_StreamClose(stm);
  MI_RERAISE();
  MI_END_HANDLER
  LudoSupport_StreamClose(stm);
}
} // namespace

MVStr MVStrSetBytesFromKelObj(MVStr s, KelObj obj) {
  s->hash = 0;
  const KelType kind = Kel_GetType(obj);
  switch (kind) {
  case KelNull:
    MVStrSetBytes(s, nullptr, 1);
    break;
  case KelInteger:
    MVStrPrintf(s, "%ld", static_cast<long>(Kel_IntegerValue(obj)));
    break;
  case KelFixed: {
    char text[34];
    LudoSupport_FixedToText(Kel_FixedValue(obj), text, sizeof text, 4);
    MVStrSetBytes(s, text, 1);
    break;
  }
  case KelBoolean:
    MVStrSetBytes(s, Kel_BooleanValue(obj) ? "true" : "false", 1);
    break;
  case KelName: {
    const char* name = Core_AtomText(Kel_NameValue(obj));
    MVStrSetBytes(s, name ? name : "", 1);
    break;
  }
  case KelDict:
    MVStrSetBytes(s, "<<dict>>", 1);
    break;
  case KelArray:
    MVStrSetBytes(s, "[array]", 1);
    break;
  case KelString: {
    int32_t length = 0;
    const char* bytes = Kel_StringValue(obj, &length);
    // A negative length counts as 0, and marked() then does not touch bytes.
    const uint32_t n = length > 0 ? static_cast<uint32_t>(length) : 0;
    // The size is passed along because UTF-16BE text contains zero bytes, which would end a search
    // for a terminator too early.
    MVStrSetBytesWithSize(s, bytes, marked(bytes, n) ? 2 : 1, n);
    break;
  }
  case KelStream:
    MVStrSetBytes(s, nullptr, 1);
    readStream(s, obj);
    break;
  default:
    // Other kinds leave the text of s as it was.
    return s;
  }
  return MVStrCollapseCountryAndLanguageEscapes(s);
}

void MVStrKelDictPut(KelObj dict, LSAtom key, MVStr s) {
  if (!s || key == LSAtomNull) return;
  const KelDoc doc = Kel_GetDoc(dict);
  // Checked before the copy is made, so this raise leaves nothing to free.
  if (!doc || Kel_GetType(dict) != KelDict) Core_Raise(LSErrPDFBadObject);
  // Encoding 3 picks PDFDocEncoding when that loses nothing and UTF-16BE otherwise; working on a
  // copy leaves s in its own encoding. The copy is deleted both in the handler and on the normal
  // path.
  MVStr volatile copy = MVStrCopySetEncodingImpl(s, 3);
  MI_DURING
  KelObj str = Kel_NewString(doc, 0, copy->bytes, static_cast<int32_t>(copy->length));
  Kel_DictPut(dict, key, str);
  MI_HANDLER
  MVStrDelete(copy);
  MI_RERAISE();
  MI_END_HANDLER
  MVStrDelete(copy);
}

// Answers a new string that the caller deletes, or null. An entry of another type, such as a name
// or a number, also gives null.
MVStr MVStrKelDictGet(KelObj dict, LSAtom key) {
  MVStr volatile result = nullptr;
  MI_DURING
  KelObj entry = Kel_DictGet(dict, key);
  if (Kel_GetType(entry) == KelString) result = MVStrNewFromKelObjImpl(entry);
  MI_HANDLER
  MVStrDelete(result);
  // The raise is not passed on, so a failed read looks the same as an entry that is not a string.
  // Clearing result keeps a deleted string from being returned.
  result = nullptr;
  MI_END_HANDLER
  return result;
}
