/*
 * Cracks a URL into parts, writes parts back as text, and builds combining, canonicalising and
 * comparing on those two steps. Parts are pointers and lengths into the cracked string, not
 * copies, so that string and the working buffers must live until the result is written or
 * compared. Combine and compare work on normalised copies of their inputs, while canonicalise
 * cracks the caller's string directly and normalises the output. The public calls check arguments,
 * run an internal worker with a Buffers object and release it afterwards.
 */
#include "miURLUtils.h"

#include "plugin/util/miMemory.h"

#include <climits>
#include <cstddef>
#include <cstring>

namespace {

// Longer strings are refused, so that no sum of part lengths can overflow an int.
const std::size_t kMaxUrlLength = 0x1FFFFFFF;

void dbgprintf(const char*, ...) {}

bool isLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool isSchemeChar(char c) {
  return isLetterOrDigit(c) || c == '+' || c == '-' || c == '.';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char toLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The first c in [from, to), or null.
const char* findIn(const char* from, const char* to, char c) {
  // A reversed range counts as empty; otherwise its negative length would become a huge size_t in
  // memchr.
  if (!from || from >= to) return nullptr;
  return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(to - from)));
}

// Whether the n characters at p (all before limit) equal lit, case ignored.
bool equalsNoCase(const char* p, const char* limit, const char* lit, std::size_t n) {
  if (limit - p < static_cast<std::ptrdiff_t>(n)) return false;
  // Only p is folded, so lit has to be given in lower case.
  for (std::size_t i = 0; i < n; ++i)
    if (toLower(p[i]) != lit[i]) return false;
  return true;
}

// One cracked part as a start and an end; stored only when it lies within the URL.
struct Span {
  const char* start = nullptr;
  const char* end = nullptr;
};

// An absent part (null start) succeeds and leaves the zeroed fields alone. A present but empty one
// gets length 0 and a null pointer, so later code sees both the same way. False makes miCrackUrl
// refuse the URL.
bool storePart(const Span& s, const char* limit, int32_t* len, const char** ptr) {
  if (!s.start) return true;
  if (s.end < s.start || s.end > limit) return false;
  *len = static_cast<int32_t>(s.end - s.start);
  *ptr = *len > 0 ? s.start : nullptr;
  return true;
}

// Reassembly into out, or counting only when out is null.
struct Writer {
  char* out;
  // Wider than int, because the part lengths together may exceed one; GetUrlLength caps the total.
  long long count = 0;
  void put(char c) {
    if (out) out[count] = c;
    ++count;
  }
  void put(const char* s, int32_t n, bool lower) {
    for (int32_t i = 0; s && i < n; ++i)
      put(lower ? toLower(s[i]) : s[i]);
  }
  void putNumber(uint32_t v) {
    // Ten digits hold the largest uint32_t, 4294967295. They are produced lowest first and written
    // backwards: 443 is stored as 3, 4, 4. The do loop makes 0 print one digit.
    char digits[10];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (n)
      put(digits[--n]);
  }
};

void writeUrl(const miUrlParts* p, Writer& w) {
  if (p->schemeLen > 0) {
    w.put(p->scheme, p->schemeLen, true);
    w.put(':');
  }
  const bool defaultPort = PortIsDefault(p);
  // A port other than the scheme's default forces the "//" section even when host, user and
  // password are empty.
  if (p->userLen > 0 || p->passwordLen > 0 || p->hostLen > 0 || !defaultPort) {
    w.put('/');
    w.put('/');
    w.put(p->user, p->userLen, false);
    if (p->passwordLen > 0) {
      w.put(':');
      w.put(p->password, p->passwordLen, false);
    }
    if (p->userLen > 0 || p->passwordLen > 0) w.put('@');
    w.put(p->host, p->hostLen, true);
    if (!defaultPort) {
      w.put(':');
      w.putNumber(p->port);
    }
    if (!(p->pathLen > 0 && p->path && p->path[0] == '/')) w.put('/');
  } else if (p->schemeId == kmiUrlSchemeFile) {
    w.put('/');
    w.put('/');
  }
  w.put(p->path, p->pathLen, false);
  // Query and fragment still carry their own '?' and '#', so no separator is written here.
  w.put(p->query, p->queryLen, false);
  w.put(p->fragment, p->fragmentLen, false);
}

// A zero-filled host copy of s, or null when memory ran out.
char* copyOf(const char* s, std::size_t n) {
  // The extra zero byte is the terminator. With n 0 nothing is copied, so s may be null, as it is
  // when comparePaths passes an absent path.
  char* c = static_cast<char*>(LScalloc(static_cast<uint32_t>(n + 1), 1));
  if (c && n) std::memcpy(c, s, n);
  return c;
}

// Copies, normalises and cracks one URL of a combine or compare.
int prepare(const char* url, std::size_t n, char** copy, miUrlParts* parts) {
  *copy = copyOf(url, n);
  if (!*copy) return kmiUrlNoMemory;
  int e = 0;
  if (!InPlaceNormalizeDosPathToURL(*copy, static_cast<int>(n + 1), &e)) return e;
  // The parts point into *copy, which must outlive them. The copy is already in the caller's slot
  // by now, so it is released even if cracking fails.
  return miCrackUrl(*copy, parts);
}

bool lengthOk(const char* s, std::size_t* n) {
  *n = std::strlen(s);
  return *n <= kMaxUrlLength;
}

// Writes the parts with the size protocol of the combine and canonicalise calls.
bool writeSized(const miUrlParts* parts, char* out, int* size, int* err) {
  const int length = GetUrlLength(parts);
  if (*size < length + 1) {
    *size = length + 1;
    *err = kmiUrlBufferTooSmall;
    return false;
  }
  GetUrlAsString(parts, out);
  *size = length;
  return true;
}

// Working buffers of one call, freed on every path.
struct Buffers {
  // Slots 0 and 1 hold the prepared inputs of combine and compare, 2 the merged path of a combine,
  // 2 and 3 the canonical paths of a compare. Canonicalize keeps its path in slot 0.
  char* p[4] = {nullptr, nullptr, nullptr, nullptr};
  // There is no destructor, so each public call has to run this itself, and only after the worker
  // has finished with the parts.
  void release() {
    for (char*& b : p) {
      LSIfNotNullFree(b);
      b = nullptr;
    }
  }
};

bool combine(const char* base, const char* relative, char* out, int* size, int* err, Buffers& buf) {
  std::size_t nb = 0, nr = 0;
  if (!lengthOk(base, &nb) || !lengthOk(relative, &nr)) {
    *err = kmiUrlBadArgument;
    return false;
  }
  miUrlParts b, r;
  int e = prepare(base, nb, &buf.p[0], &b);
  if (e == 0) e = prepare(relative, nr, &buf.p[1], &r);
  if (e != 0) {
    *err = e;
    return false;
  }
  // Two unknown schemes are the same scheme only when their names are.
  const bool otherScheme =
      r.schemeId != kmiUrlSchemeNone &&
      (r.schemeId != b.schemeId ||
       (r.schemeId == kmiUrlSchemeUnknown &&
        !CompareStrings(r.scheme, r.schemeLen, b.scheme, b.schemeLen, 0, true)));
  // A relative URL with a different scheme is complete in itself, so nothing is taken from the
  // base.
  if (nb == 0 || otherScheme) return writeSized(&r, out, size, err);
  // An empty relative URL is the one case in which the base keeps its fragment.
  if (nr == 0) return writeSized(&b, out, size, err);

  miUrlParts u;
  std::memset(&u, 0, sizeof u);
  u.schemeId = b.schemeId;
  u.schemeLen = b.schemeLen;
  u.scheme = b.scheme;
  // With an authority of its own, as in "//other/x", the relative URL takes over everything after
  // the scheme, and the base path is not consulted.
  if (r.userLen > 0 || r.passwordLen > 0 || r.hostLen > 0 || !PortIsDefault(&r)) {
    u.userLen = r.userLen, u.user = r.user;
    u.passwordLen = r.passwordLen, u.password = r.password;
    u.hostLen = r.hostLen, u.host = r.host;
    u.port = r.port;
    // "//other/x" was cracked without a scheme, so its port is still 0. Without the base scheme's
    // default here, PortIsDefault would fail and writeUrl would add ":0".
    if (u.port == 0) GetDefaultPortForScheme(u.schemeId, &u.port);
    u.pathLen = r.pathLen, u.path = r.path;
  } else {
    u.userLen = b.userLen, u.user = b.user;
    u.passwordLen = b.passwordLen, u.password = b.password;
    u.hostLen = b.hostLen, u.host = b.host;
    u.port = b.port;
    if (r.pathLen <= 0) {
      u.pathLen = b.pathLen, u.path = b.path;
      if (r.queryLen <= 0) u.queryLen = b.queryLen, u.query = b.query;
    } else if (r.path[0] == '/') {
      u.pathLen = r.pathLen, u.path = r.path;
    } else {
      // The base path up to and including its last '/', or nothing.
      std::size_t keep = 0;
      // For base path "/a/b" and relative path "../c", keep is 3, the merged text is "/a/../c" and
      // canonicalising leaves "/c".
      for (int32_t i = b.pathLen - 1; i >= 0; --i)
        if (b.path[i] == '/') {
          keep = static_cast<std::size_t>(i) + 1;
          break;
        }
      const std::size_t n = keep + static_cast<std::size_t>(r.pathLen);
      char* merged = static_cast<char*>(LScalloc(static_cast<uint32_t>(n + 1), 1));
      if (!merged) {
        *err = kmiUrlNoMemory;
        return false;
      }
      // Stored before use so that release frees it; u.path points into this buffer until
      // writeSized has copied it out.
      buf.p[2] = merged;
      if (keep) std::memcpy(merged, b.path, keep);
      std::memcpy(merged + keep, r.path, static_cast<std::size_t>(r.pathLen));
      CanonicalizePath(merged, false);
      u.pathLen = static_cast<int32_t>(std::strlen(merged));
      u.path = u.pathLen > 0 ? merged : nullptr;
    }
  }
  // Fills the query from the relative URL unless the base query was kept above.
  if (u.queryLen <= 0) u.queryLen = r.queryLen, u.query = r.query;
  u.fragmentLen = r.fragmentLen, u.fragment = r.fragment;
  return writeSized(&u, out, size, err);
}

bool canonicalize(const char* url, char* out, int* size, int* err, Buffers& buf) {
  miUrlParts parts;
  int e = miCrackUrl(url, &parts);
  if (e != 0) {
    *err = e;
    return false;
  }
  if (parts.pathLen > 0) {
    // The parts point into the caller's const string, so the path is edited in a copy.
    char* path = copyOf(parts.path, static_cast<std::size_t>(parts.pathLen));
    if (!path) {
      *err = kmiUrlNoMemory;
      return false;
    }
    buf.p[0] = path;
    CanonicalizePath(path, false);
    parts.pathLen = static_cast<int32_t>(std::strlen(path));
    parts.path = parts.pathLen > 0 ? path : nullptr;
  }
  if (!writeSized(&parts, out, size, err)) return false;
  // writeSized has set *size to the length, so one more covers the terminator. Normalising
  // replaces characters one for one, which leaves *size correct.
  if (!InPlaceNormalizeDosPathToURL(out, *size + 1, &e)) {
    *err = e;
    return false;
  }
  return true;
}

// The length of a path's folder: up to and including its last '/', or all of it.
int32_t folderLength(const char* p, int32_t n) {
  for (int32_t i = n - 1; i >= 0; --i)
    if (p[i] == '/') return i + 1;
  return n;
}

uint32_t comparePaths(const miUrlParts& a, const miUrlParts& b, uint32_t flags, int* err,
                      Buffers& buf) {
  const bool nocase = (flags & kmiUrlCmpPathNoCase) != 0;
  // Paths that already match as given need no copies. When either is absent, the comparison goes
  // on with an empty string in its place.
  if (a.pathLen > 0 && b.pathLen > 0 &&
      CompareStrings(a.path, a.pathLen, b.path, b.pathLen, 0, nocase))
    return 1;
  char* ca = copyOf(a.path, a.pathLen > 0 ? static_cast<std::size_t>(a.pathLen) : 0);
  buf.p[2] = ca;
  // Both pointers go into buf before the check, so the first copy is still freed when the second
  // fails.
  char* cb = ca ? copyOf(b.path, b.pathLen > 0 ? static_cast<std::size_t>(b.pathLen) : 0) : nullptr;
  buf.p[3] = cb;
  if (!ca || !cb) {
    *err = kmiUrlNoMemory;
    return 0;
  }
  const bool lower = (flags & kmiUrlCmpLowerEscapes) != 0;
  CanonicalizePath(ca, lower);
  CanonicalizePath(cb, lower);
  const int32_t la = static_cast<int32_t>(std::strlen(ca));
  const int32_t lb = static_cast<int32_t>(std::strlen(cb));
  if (CompareStrings(ca, la, cb, lb, 0, nocase)) return 1;
  // Folders normally end in '/', which stops "/a/" from matching the start of "/ab/". "/a/x"
  // against "/a/b/y" gives da 3 and db 5, and the shared "/a/" yields kmiUrlCmpPathBelowA; "/a/x"
  // against "/a/y" yields kmiUrlCmpPathSameDir.
  const int32_t da = folderLength(ca, la), db = folderLength(cb, lb);
  if (da < db && CompareStrings(ca, da, cb, da, 0, nocase)) return kmiUrlCmpPathBelowA;
  if (da == db && CompareStrings(ca, da, cb, db, 0, nocase)) return kmiUrlCmpPathSameDir;
  if (db < da && CompareStrings(ca, db, cb, db, 0, nocase)) return kmiUrlCmpPathBelowB;
  return 0;
}

// Host, user, password and query: both empty pass, one empty fails.
bool partsMatch(const char* a, int32_t la, const char* b, int32_t lb, char stop, bool nocase) {
  const bool ea = la <= 0, eb = lb <= 0;
  if (ea || eb) return ea && eb;
  return CompareStrings(a, la, b, lb, stop, nocase);
}

// Tests just the parts selected by flags and returns 0 at the first difference. With no part
// selected, two URLs that crack give 1.
uint32_t compare(const char* a, const char* b, uint32_t flags, int* err, Buffers& buf) {
  std::size_t na = 0, nb = 0;
  if (!lengthOk(a, &na) || !lengthOk(b, &nb)) {
    *err = kmiUrlBadArgument;
    return 0;
  }
  miUrlParts pa, pb;
  int e = prepare(a, na, &buf.p[0], &pa);
  if (e == 0) e = prepare(b, nb, &buf.p[1], &pb);
  if (e != 0) {
    *err = e;
    return 0;
  }
  if ((flags & kmiUrlCmpScheme) && pa.schemeId != pb.schemeId) return 0;
  if ((flags & kmiUrlCmpHost) && !partsMatch(pa.host, pa.hostLen, pb.host, pb.hostLen, ':', true))
    return 0;
  if ((flags & kmiUrlCmpPort) && pa.port != pb.port) return 0;
  if ((flags & kmiUrlCmpUser) && !partsMatch(pa.user, pa.userLen, pb.user, pb.userLen, ':',
                                             (flags & kmiUrlCmpUserNoCase) != 0))
    return 0;
  if ((flags & kmiUrlCmpPassword) &&
      !partsMatch(pa.password, pa.passwordLen, pb.password, pb.passwordLen, '@',
                  (flags & kmiUrlCmpPasswordNoCase) != 0))
    return 0;
  if ((flags & kmiUrlCmpQuery) && !partsMatch(pa.query, pa.queryLen, pb.query, pb.queryLen, 0,
                                              (flags & kmiUrlCmpQueryNoCase) != 0))
    return 0;
  // Comes last because its result is graded rather than yes or no, and becomes the result of the
  // whole comparison.
  if (flags & kmiUrlCmpPath) return comparePaths(pa, pb, flags, err, buf);
  return 1;
}

} // namespace

bool GetDefaultPortForScheme(int scheme, uint32_t* port) {
  uint32_t p = 0;
  switch (scheme) {
  case kmiUrlSchemeHttp:
    p = 80;
    break;
  case kmiUrlSchemeHttps:
    p = 443;
    break;
  case kmiUrlSchemeFtp:
    p = 21;
    break;
  default:
    // *port stays untouched, which miCrackUrl relies on to leave the port at 0 for schemes without
    // a default.
    return false;
  }
  if (port) *port = p;
  return true;
}

bool PortIsDefault(const miUrlParts* parts) {
  uint32_t port = 0;
  // A scheme without a default port has nothing to differ from and counts as default, whatever
  // parts->port holds.
  if (!parts || !GetDefaultPortForScheme(parts->schemeId, &port)) return true;
  return parts->port == port;
}

int GetUrlLength(const miUrlParts* parts) {
  if (!parts) return 0;
  Writer w{nullptr};
  writeUrl(parts, w);
  // The cap leaves room for the terminator that writeSized adds, so its length + 1 cannot
  // overflow.
  return w.count > INT_MAX - 1 ? INT_MAX - 1 : static_cast<int>(w.count);
}

// Does not check room: out must hold GetUrlLength(parts) + 1 bytes. Both run the same writeUrl, so
// the count and the text agree.
void GetUrlAsString(const miUrlParts* parts, char* out) {
  if (!parts || !out) return;
  Writer w{out};
  writeUrl(parts, w);
  out[w.count] = 0;
}

// Closes a gap within one string by moving the tail of it, terminator included, down to dst. The
// ranges may overlap, hence memmove. Returns the new end of the string.
char* ExciseString(char* dst, const char* src) {
  const std::size_t n = std::strlen(src);
  std::memmove(dst, src, n + 1);
  return dst + n;
}

// With stop 0 the lengths must be equal and the texts match in full. With another stop, the texts
// also count as equal once both reach that character together, and what follows is ignored. A null
// string matches an empty one, or one that begins with stop.
bool CompareStrings(const char* a, int lenA, const char* b, int lenB, char stop, bool ignoreCase) {
  if (stop == 0 && lenA != lenB) return false;
  if (!a && !b) return true;
  if (!a) return lenB <= 0 || b[0] == stop;
  if (!b) return lenA <= 0 || a[0] == stop;
  const int n = lenA < lenB ? lenA : lenB;
  for (int i = 0; i < n; ++i) {
    char ca = a[i], cb = b[i];
    if (ignoreCase) ca = toLower(ca), cb = toLower(cb);
    if (ca != cb) return false;
    if (stop != 0 && a[i] == stop) return true;
  }
  // No stop character was met in the common length, so a longer string with the same beginning is
  // not a match.
  return stop == 0 ? true : lenA == lenB;
}

bool InPlaceNormalizeDosPathToURL(char* url, int size, int* err) {
  if (!err) return false;
  *err = kmiUrlOK;
  if (!url || size < 1) {
    *err = kmiUrlBadArgument;
    return false;
  }
  // The string ends at its zero or at size, whichever comes first; nothing past it is read.
  std::size_t n = 0;
  while (n < static_cast<std::size_t>(size) && url[n])
    ++n;
  if (!equalsNoCase(url, url + n, "file://", 7)) return true;
  if (n > 8 && url[8] == ':') url[8] = '|';
  for (std::size_t i = 0; i < n; ++i)
    if (url[i] == '\\') url[i] = '/';
  return true;
}

// Works in place, since no step lengthens the text. The "." segments go first, so that a later
// ".." removes a real segment and not a dot.
void CanonicalizePath(char* path, bool lowerEscapes) {
  if (!path) return;
  if (lowerEscapes) {
    // "%2F" becomes "%2f". The tests run left to right and a zero is no hex digit, so a '%' near
    // the end does not read past the terminator.
    for (char* p = path; *p; ++p)
      if (p[0] == '%' && isHexDigit(p[1]) && isHexDigit(p[2])) {
        p[1] = toLower(p[1]);
        p[2] = toLower(p[2]);
        p += 2;
      }
  }
  // Leading "./" pieces.
  std::size_t skip = 0;
  while (path[skip] == '.' && path[skip + 1] == '/')
    skip += 2;
  if (skip) ExciseString(path, path + skip);
  // "/./" becomes "/", one pass that rereads the '/' after each removal.
  std::size_t r = 0, w = 0;
  while (path[r]) {
    // Skipping two characters lands on the second '/', which can open another "/./": "a/././b"
    // becomes "a/b".
    if (path[r] == '/' && path[r + 1] == '.' && path[r + 2] == '/') {
      r += 2;
      continue;
    }
    path[w++] = path[r++];
  }
  path[w] = 0;
  // A final "/." names the folder itself, so only the dot goes and "/a/." becomes "/a/".
  if (w >= 2 && path[w - 2] == '/' && path[w - 1] == '.') path[--w] = 0;
  // "/../" and a final "/.." not at the start take the segment before them with them. Done
  // segment by segment: the kept text path[0, w) never overtakes the reading point r, and a
  // removal makes the segment now last meet the next one, so chains collapse in one pass.
  r = 0;
  w = 0;
  std::size_t segments = 0; // segments kept in path[0, w)
  for (;;) {
    std::size_t e = r;
    while (path[e] && path[e] != '/')
      ++e;
    const bool last = path[e] == 0;
    const bool dotdot = e - r == 2 && path[r] == '.' && path[r + 1] == '.';
    // In "/a/../c" the empty first segment and "a" make w 2; ".." takes it back to 0 with one
    // segment left, and "c" then gives "/c". A ".." met at w 0 is kept as text for the last step
    // to strip.
    if (dotdot && w > 0) {
      std::size_t k = w;
      while (k > 0 && path[k - 1] != '/')
        --k;
      if (k > 0) {
        w = k - 1;
        --segments;
      } else {
        w = 0;
        segments = 0;
      }
      // A closing ".." names a folder, so the slash is put back: "/a/b/.." becomes "/a/".
      if (last && segments > 0) path[w++] = '/';
    } else {
      if (segments > 0) path[w++] = '/';
      std::memmove(path + w, path + r, e - r);
      w += e - r;
      ++segments;
    }
    if (last) break;
    r = e + 1;
  }
  path[w] = 0;
  // What is left at the start: whole "/.." segments, then "../" pieces.
  skip = 0;
  while (path[skip] == '/' && path[skip + 1] == '.' && path[skip + 2] == '.' &&
         (path[skip + 3] == '/' || path[skip + 3] == 0))
    skip += 3;
  while (path[skip] == '.' && path[skip + 1] == '.' && path[skip + 2] == '/')
    skip += 3;
  if (skip) ExciseString(path, path + skip);
}

// The order matters: the fragment is cut off first, then the scheme decides how the rest is read,
// and the query is split from the path last. The parts point into url, so the caller must keep it
// unchanged while using them.
int miCrackUrl(const char* url, miUrlParts* parts) {
  if (!url || !parts) return kmiUrlBadArgument;
  // Results are gathered in a local and copied at the end, so a malformed URL leaves the caller's
  // parts zeroed, not half filled.
  std::memset(parts, 0, sizeof *parts);
  const std::size_t n = std::strlen(url);
  if (n > kMaxUrlLength) return kmiUrlBadArgument;
  if (n == 0) {
    parts->schemeId = kmiUrlSchemeNone;
    parts->path = url;
    return kmiUrlOK;
  }
  const char* const stringEnd = url + n;
  const char* end = stringEnd;
  Span fragment;
  if (const char* hash = findIn(url, stringEnd, '#')) {
    fragment = {hash, stringEnd};
    end = hash;
  }

  // Scheme.
  const char* p = url;
  while (p < end && isSchemeChar(*p))
    ++p;
  Span scheme;
  const char* rest = url;
  if (p < end && *p == ':') {
    // The span leaves out the colon, which writeUrl adds again. A colon at the very start is
    // skipped and gives no scheme.
    if (p > url) scheme = {url, p};
    rest = p + 1;
  }
  int32_t id = kmiUrlSchemeNone;
  if (scheme.start) {
    static const struct {
      const char* name;
      int32_t id;
    } known[] = {{"http:", kmiUrlSchemeHttp},
                 {"https:", kmiUrlSchemeHttps},
                 {"file:", kmiUrlSchemeFile},
                 {"ftp:", kmiUrlSchemeFtp}};
    id = kmiUrlSchemeUnknown;
    // The length includes the colon, so "http:" and "https:" differ at the fifth character and
    // cannot be confused.
    const int len = static_cast<int>(p - url) + 1;
    for (const auto& k : known)
      if (CompareStrings(url, len, k.name, static_cast<int>(std::strlen(k.name)), ':', true)) {
        id = k.id;
        break;
      }
  }

  Span user, password, host, portText, path;
  const bool twoSlashes = rest[0] == '/' && rest[1] == '/';
  if (id == kmiUrlSchemeFile) {
    const char* start = rest;
    if (twoSlashes) {
      std::size_t slashes = 0;
      while (rest[slashes] == '/')
        ++slashes;
      const char* at = rest + 2;
      if (slashes == 5) {
        start = rest + 3;
        at = rest + 5;
      }
      const char* slash = findIn(at, end, '/');
      if (!slash || slash == at)
        start = at;
      else if (slash[-1] == '|')
        start = start + 1;
      else if (equalsNoCase(at, end, "localhost", 9))
        start = slash;
    }
    if (start >= end) return kmiUrlMalformed;
    path.start = start;
  } else if (twoSlashes) {
    // The authority runs to the next '/' or to the very end of the string.
    const char* a = rest + 2;
    const char* slash = std::strchr(a, '/');
    const char* aEnd = slash ? slash : stringEnd;
    const char* hostStart = a;
    // "u:p@h:81" gives user "u", password "p", host "h" and port text "81". The colon is looked
    // for only before the '@', so the port's colon is not taken for a password.
    if (const char* at = findIn(a, aEnd, '@')) {
      const char* colon = findIn(a, at, ':');
      user = {a, colon ? colon : at};
      if (colon) password = {colon + 1, at};
      hostStart = at + 1;
    }
    // A bracketed IPv6 host holds colons of its own; the port's colon follows the bracket.
    const char* close = *hostStart == '[' ? findIn(hostStart, aEnd, ']') : nullptr;
    const char* colon = findIn(close ? close : hostStart, aEnd, ':');
    host = {hostStart, colon ? colon : aEnd};
    if (colon) portText = {colon + 1, aEnd};
    if (id != kmiUrlSchemeUnknown && host.end == host.start) return kmiUrlMalformed;
    if (slash) path.start = slash;
  } else {
    path.start = rest;
    // A known scheme without "//" is read as a relative path: "http:a/b" becomes "a/b" with no
    // scheme. An unknown one such as "mailto:" keeps its scheme.
    if (id != kmiUrlSchemeUnknown) {
      id = kmiUrlSchemeNone;
      scheme = Span();
    }
  }

  Span query;
  if (path.start) {
    const char* q = findIn(path.start, end, '?');
    // The '?' belongs to the query span, and the path ends just before it.
    if (q) query = {q, end};
    path.end = q ? q : end;
  }

  miUrlParts out;
  std::memset(&out, 0, sizeof out);
  out.schemeId = id;
  if (!storePart(scheme, end, &out.schemeLen, &out.scheme) ||
      !storePart(user, end, &out.userLen, &out.user) ||
      !storePart(password, end, &out.passwordLen, &out.password) ||
      !storePart(host, end, &out.hostLen, &out.host) ||
      !storePart(path, end, &out.pathLen, &out.path) ||
      !storePart(query, end, &out.queryLen, &out.query) ||
      !storePart(fragment, stringEnd, &out.fragmentLen, &out.fragment)) {
    dbgprintf("miCrackUrl: a part reaches past the URL");
    return kmiUrlMalformed;
  }

  // Port: the leading digits of its text; a number that does not fit is refused.
  if (portText.start && portText.end > portText.start) {
    uint64_t port = 0;
    for (const char* d = portText.start; d < portText.end && isDigit(*d); ++d) {
      port = port * 10 + static_cast<uint64_t>(*d - '0');
      // Checked after each digit, so port is within 32 bits before the next multiplication and the
      // 64-bit value cannot wrap. 4294967295 passes, 4294967296 is refused.
      if (port > UINT32_MAX) return kmiUrlMalformed;
    }
    out.port = static_cast<uint32_t>(port);
  } else {
    GetDefaultPortForScheme(id, &out.port);
  }
  *parts = out;
  return kmiUrlOK;
}

// Needs a non-null err, since failures are told apart only there. After kmiUrlBufferTooSmall *size
// holds the bytes to allocate for a second call.
bool miCombineUrl(const char* base, const char* relative, char* out, int* size, int* err) {
  if (!err) return false;
  *err = kmiUrlOK;
  if (!base || !relative || !out || !size || *size < 1) {
    *err = kmiUrlBadArgument;
    return false;
  }
  Buffers buf;
  const bool ok = combine(base, relative, out, size, err, buf);
  buf.release();
  return ok;
}

// Follows the same err and *size rules as miCombineUrl; out must be non-null even when only the
// needed size is wanted.
bool miCanonicalizeUrl(const char* url, char* out, int* size, int* err) {
  if (!err) return false;
  *err = kmiUrlOK;
  if (!url || !out || !size || *size < 1) {
    *err = kmiUrlBadArgument;
    return false;
  }
  Buffers buf;
  const bool ok = canonicalize(url, out, size, err, buf);
  buf.release();
  return ok;
}

// Here err may be null, because a failure also shows as kmiUrlCmpError in the result, whereas 0
// means the URLs were compared and do not match.
uint32_t miCompareUrl(const char* a, const char* b, uint32_t flags, int* err) {
  int e = kmiUrlOK;
  uint32_t result = 0;
  if (!a || !b) {
    e = kmiUrlBadArgument;
  } else {
    Buffers buf;
    result = compare(a, b, flags, &e, buf);
    buf.release();
  }
  if (err) *err = e;
  return e != kmiUrlOK ? kmiUrlCmpError : result;
}
