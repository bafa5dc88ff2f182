#include "SpaceAuditXRef.h"

#include <cstring>

namespace {

const uint32_t kWindow = 4096;
const uint32_t kMaxSections = 256; // more is a loop or a hostile file
// Windows read in all (256 MB): a guard on what a hostile file can make the scan read.
const uint32_t kMaxReads = 65536;

struct Reader {
  SpaceAuditReadProc read;
  void* client;
  uint32_t size;
  char buf[kWindow + 1];
  uint32_t base = 0; // the file offset of buf[0]
  uint32_t n = 0;    // bytes in buf
  uint32_t reads = 0;

  // The bytes at offset as text ending at what was read, with at least `need` bytes after
  // it when the file has them; the window is read again only when it does not hold them.
  const char* at(uint32_t offset, uint32_t need) {
    bool held = reads > 0 && offset >= base && offset <= base + n &&
                (offset + need <= base + n || base + n >= size);
    if (!held) {
      base = offset;
      n = 0;
      if (offset < size && reads < kMaxReads) {
        ++reads;
        n = read(client, offset, buf, kWindow);
      }
      if (n > kWindow) n = kWindow;
      buf[n] = 0;
      // Zero bytes would end the text early: blanks serve as well for what is searched.
      for (uint32_t i = 0; i < n; ++i)
        if (!buf[i]) buf[i] = ' ';
    }
    return buf + (offset - base);
  }
  uint64_t offsetOf(const char* p) const { return base + static_cast<uint64_t>(p - buf); }
  const char* end() const { return buf + n; }
};

bool isBlank(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
}

const char* skipBlanks(const char* p) {
  while (*p && isBlank(*p))
    ++p;
  return p;
}

// A non-negative number at p; false when there is none.
bool number(const char*& p, uint64_t& value) {
  p = skipBlanks(p);
  if (*p < '0' || *p > '9') return false;
  value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value > 0xFFFFFFFFull) return false;
    ++p;
  }
  return true;
}

// The number after key in [from, end) (a direct number, not a reference); false otherwise.
bool valueOf(const char* from, const char* end, const char* key, uint64_t& value) {
  size_t k = std::strlen(key);
  for (const char* p = std::strstr(from, key); p && p < end; p = std::strstr(p + 1, key)) {
    const char* q = p + k;
    if (*q && !isBlank(*q) && *q != '/' && (*q < '0' || *q > '9')) continue; // a longer key
    uint64_t v = 0, g = 0;
    if (!number(q, v)) return false;
    const char* r = q;
    if (number(r, g) && *skipBlanks(r) == 'R') return false; // "/Length 12 0 R"
    value = v;
    return true;
  }
  return false;
}

} // namespace

uint32_t SpaceAuditXRefBytes(SpaceAuditReadProc read, void* client, uint32_t fileSize) {
  if (!read || fileSize == 0) return 0;
  Reader r{read, client, fileSize, {}};
  const char* tail = r.at(fileSize > kWindow ? fileSize - kWindow : 0, kWindow);
  const char* last = nullptr;
  for (const char* p = std::strstr(tail, "startxref"); p; p = std::strstr(p + 1, "startxref"))
    last = p;
  uint64_t start = 0;
  const char* p = last ? last + 9 : nullptr;
  if (!p || !number(p, start)) return 0;

  uint32_t todo[kMaxSections], seen[kMaxSections];
  uint32_t nTodo = 0, nSeen = 0;
  todo[nTodo++] = static_cast<uint32_t>(start);
  uint64_t total = 0;
  while (nTodo > 0 && nSeen < kMaxSections) {
    uint32_t off = todo[--nTodo];
    if (off >= fileSize) continue;
    bool again = false;
    for (uint32_t i = 0; i < nSeen; ++i)
      again = again || seen[i] == off;
    if (again) continue;
    seen[nSeen++] = off;
    auto follow = [&](uint64_t next) {
      if (next < fileSize && nTodo < kMaxSections) todo[nTodo++] = static_cast<uint32_t>(next);
    };

    const char* w = skipBlanks(r.at(off, kWindow / 2));
    if (std::strncmp(w, "xref", 4) == 0) {
      // A table: subsections "first count" and their 20-byte entries, up to "trailer".
      uint64_t entries = 0, at = r.offsetOf(w + 4);
      bool trailer = false;
      while (at < fileSize) {
        const char* q = skipBlanks(r.at(static_cast<uint32_t>(at), 64));
        if (std::strncmp(q, "trailer", 7) == 0) {
          trailer = true;
          at = r.offsetOf(q + 7);
          break;
        }
        uint64_t first = 0, count = 0;
        if (!number(q, first) || !number(q, count)) break;
        while (*q && *q != '\n' && *q != '\r')
          ++q;
        while (*q == '\n' || *q == '\r')
          ++q;
        at = r.offsetOf(q);
        if (count > (fileSize - at) / 20) break; // more entries than the file can hold
        entries += count;
        at += count * 20;
      }
      total += entries * 20;
      if (trailer) {
        const char* d = r.at(static_cast<uint32_t>(at), kWindow / 2);
        const char* end = std::strstr(d, "startxref");
        if (!end) end = r.end();
        uint64_t v = 0;
        if (valueOf(d, end, "/XRefStm", v)) follow(v);
        if (valueOf(d, end, "/Prev", v)) follow(v);
      }
      continue;
    }
    // A cross-reference stream: "N G obj << ... /Type /XRef ... >> stream ... endstream endobj".
    uint64_t num = 0, gen = 0;
    const char* q = w;
    if (!number(q, num) || !number(q, gen)) continue;
    q = skipBlanks(q);
    if (std::strncmp(q, "obj", 3) != 0) continue;
    const char* stream = std::strstr(q, "stream");
    const char* type = std::strstr(q, "/XRef");
    if (!stream || !type || type > stream) continue;
    uint64_t length = 0;
    if (!valueOf(q, stream, "/Length", length)) continue;
    uint64_t v = 0;
    if (valueOf(q, stream, "/Prev", v)) follow(v);
    const char* data = stream + 6;
    if (*data == '\r') ++data;
    if (*data == '\n') ++data;
    uint64_t after = r.offsetOf(data) + length;
    if (after >= fileSize) continue;
    const char* e = r.at(static_cast<uint32_t>(after), 64);
    const char* endobj = std::strstr(e, "endobj");
    if (!endobj) continue;
    total += r.offsetOf(endobj + 6) - off;
  }
  return total > fileSize ? fileSize : static_cast<uint32_t>(total);
}
