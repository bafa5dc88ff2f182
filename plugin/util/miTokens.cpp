#include "plugin/util/miTokens.h"

#include "plugin/util/miChars.h"
#include "plugin/util/miMemory.h"
#include "plugin/util/miStrings.h"

#include <cstring>
#include <ctime>

void miSubstituteDots(char* path) {
  if (!path) return;
  // Each "/../" takes the segment before it with it. The scan never steps before the start of
  // the buffer, keeps a relative path relative (a leading segment goes with its slash, so
  // "ab/../c" is "c"), treats the root's parent as the root ("/../a" is "/a"), and leaves a
  // ".." that has nothing before it to remove ("x/../../y" is "../y").
  std::size_t from = 0;
  for (;;) {
    char* hit = std::strstr(path + from, "/../");
    if (!hit) break;
    std::size_t i = static_cast<std::size_t>(hit - path);
    if (i == 0) {
      std::memmove(path, path + 3, std::strlen(path + 3) + 1); // "/../a" -> "/a"
      continue;
    }
    std::size_t j = i; // start of the segment before the hit
    while (j > 0 && path[j - 1] != '/')
      --j;
    const bool dotdot = (i - j == 2 && path[j] == '.' && path[j + 1] == '.');
    if (i - j == 1 && path[j] == '.') {
      // "." names no segment: it goes alone, and the ".." then applies to what is before it
      // ("./../a" is "../a", "a/./../b" is "b").
      std::memmove(path + j, path + i + 1, std::strlen(path + i + 1) + 1);
      from = j > 0 ? j - 1 : 0;
      continue;
    }
    if (dotdot) {
      from = i + 1;
      continue;
    }
    if (j == 0) {
      std::memmove(path, path + i + 4, std::strlen(path + i + 4) + 1); // "ab/../c" -> "c"
    } else {
      std::memmove(path + j - 1, path + i + 3,
                   std::strlen(path + i + 3) + 1); // "a/b/../c" -> "a/c"
    }
    from = j > 0 ? j - 1 : 0;
  }
  for (;;) {
    char* hit = std::strstr(path, "/./");
    if (!hit) break;
    std::memmove(hit, hit + 2, std::strlen(hit + 2) + 1);
  }
}

char* miSnarfEntry(const char* s, uint32_t* position, LSBool keepEscapes) {
  uint32_t pos = *position;
  while (s[pos] && miIsspace(static_cast<unsigned char>(s[pos])))
    ++pos;
  const char* rest = s + pos;
  const std::size_t restLen = std::strlen(rest);
  char* out = static_cast<char*>(LSSureMalloc(static_cast<uint32_t>(restLen + 1)));
  std::size_t n = 0;
  bool quoted = false;
  std::size_t i = 0;
  while (i < restLen) {
    char c = rest[i];
    if (c == '"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    if (c == '\\') {
      if (i + 1 >= restLen) { // a trailing backslash escapes nothing: keep it as it is
        out[n++] = c;
        ++i;
        continue;
      }
      char e = rest[i + 1];
      if (keepEscapes) {
        if (e != ',') out[n++] = '\\';
        out[n++] = e;
      } else {
        out[n++] = e == 'n' ? '\n' : e == 'r' ? '\r' : e;
      }
      i += 2;
      continue;
    }
    if (c == ',' && !quoted) break;
    out[n++] = c;
    ++i;
  }
  pos += static_cast<uint32_t>(i);
  if (i < restLen) ++pos; // past the stopping comma
  while (n > 0 && miIsspace(static_cast<unsigned char>(out[n - 1])))
    --n;
  out[n] = 0;
  *position = pos;
  return static_cast<char*>(LSSureRealloc(out, static_cast<uint32_t>(n + 1)));
}

const char* miSnarf(const char* s, const char* start, const char* end, char* out, uint32_t max) {
  if (out && max) *out = 0;
  if (!s) return nullptr;
  const char* field = s;
  const uint32_t startLen = miStrlen(start);
  if (startLen) {
    const char* p = s;
    for (; *p; ++p)
      if (miStrncmp(p, start, startLen) == 0) break;
    if (!*p) return nullptr;
    field = p + startLen;
  }
  const uint32_t endLen = miStrlen(end);
  if (endLen) {
    // At most max - 1 bytes, so the terminator stays inside the buffer.
    uint32_t n = 0;
    const char* p = field;
    for (; *p; ++p) {
      if (miStrncmp(p, end, endLen) == 0) {
        if (max) out[n] = 0;
        return p + endLen;
      }
      if (n + 1 >= max) break;
      out[n++] = *p;
    }
    if (max) out[n] = 0;
    return p; // the end of s, or where the copy stopped for want of room
  }
  if (max) miStrncpySAFE(out, field, max);
  return field + std::strlen(field);
}

const char* miStrftime(const char* format) {
  static char buffer[130];
  std::time_t now = std::time(nullptr);
  if (format) {
    std::tm tmv;
    localtime_r(&now, &tmv);
    if (std::strftime(buffer, sizeof buffer, format, &tmv) == 0) buffer[0] = 0;
  } else {
    char tmp[32];
    if (!ctime_r(&now, tmp)) tmp[0] = 0;
    miStrncpySAFE(buffer, tmp, sizeof buffer);
  }
  std::size_t len = std::strlen(buffer);
  if (len >= 2 && buffer[len - 1] == '\n') buffer[len - 1] = 0;
  return buffer;
}
