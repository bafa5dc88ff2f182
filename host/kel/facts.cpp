/*
 * Measures how a document's file is laid out: where its objects and cross-reference sections start
 * and how long they are, what its linearization says and where its end markers stand. fileFacts
 * drives it, combining qpdf's parsed cross-reference table with a scan of the raw bytes, which go
 * through fileBytes. Offsets from the table bound the sections, then the offsets of both together
 * bound the objects, so the order of the steps matters. No length is taken from a declared value:
 * each is the distance to an end found in the bytes or to the next known offset.
 */
#include "facts.h"

#include "host/files/file.h"

#include "host/core/error.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace host {
namespace kel {
namespace {

bool hasFile(const Document& doc) {
  // A transport file has both a descriptor and bytes in memory. The readers below prefer the
  // descriptor, so they report the header as it stands on disk, not the one replaced for qpdf.
  return doc.fd >= 0 || !doc.memory.empty();
}

void needFile(const Document& doc) {
  if (!hasFile(doc)) throw HostError(LSErrBadParameter, doc.label() + " has no file");
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == 0;
}

// Reads a non-negative integer at text[i], skipping white space first.
bool readNumber(const std::string& text, std::size_t& i, long long& out) {
  while (i < text.size() && isSpace(text[i]))
    ++i;
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  long long v = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    // Tested before the multiplication: a value up to 2^50 times ten plus a digit still fits in 64
    // bits. On failure `out` is untouched, but `i` may have moved.
    if (v > (1LL << 50)) return false;
    v = v * 10 + (text[i++] - '0');
  }
  out = v;
  return true;
}

// The end of an object that starts at `offset` and ends before `limit`: just past the last
// "endobj" before the limit, or the limit when there is none close to it.
int64_t objectEnd(Document& doc, int64_t offset, int64_t limit) {
  constexpr int64_t kWindow = 4096;
  // With offset 100 and limit 10000 the read starts at 5904; "endobj" found at 4000 in it gives
  // the end 5904 + 4000 + 6 = 9910.
  int64_t from = std::max(offset, limit - kWindow);
  std::string tail = fileBytes(doc, from, static_cast<std::size_t>(limit - from));
  std::size_t at = tail.rfind("endobj");
  return at == std::string::npos ? limit : from + static_cast<int64_t>(at) + 6;
}

// Follows the chain of cross-reference sections from the last "startxref".
void readXRefChain(Document& doc, FileFacts& f, const std::vector<int64_t>& boundaries) {
  int64_t tailFrom = std::max<int64_t>(0, f.fileSize - 1024);
  std::string tail = fileBytes(doc, tailFrom, static_cast<std::size_t>(f.fileSize - tailFrom));
  // The last one counts, because each incremental update appends its own.
  std::size_t sx = tail.rfind("startxref");
  if (sx == std::string::npos) return;
  std::size_t i = sx + 9;
  long long start = 0;
  if (!readNumber(tail, i, start)) return;

  std::vector<int64_t> todo{start};
  // Offsets already visited, so a /Prev that points back into the chain ends the walk instead of
  // looping.
  std::set<int64_t> seen;
  auto nextBoundary = [&](int64_t off) {
    // Strictly after `off`: a cross-reference stream is itself an object in the table, and its own
    // offset must not bound it to nothing.
    auto it = std::upper_bound(boundaries.begin(), boundaries.end(), off);
    return it == boundaries.end() ? f.fileSize : *it;
  };
  while (!todo.empty() && seen.size() < 4096) {
    int64_t off = todo.back();
    todo.pop_back();
    if (off < 0 || off >= f.fileSize || !seen.insert(off).second) continue;
    std::string at = fileBytes(doc, off, 64);
    std::size_t j = 0;
    while (j < at.size() && isSpace(at[j]))
      ++j;
    if (at.compare(j, 4, "xref") == 0) {
      // A table: its length runs to "trailer"; the trailer may chain to earlier sections.
      int64_t limit = nextBoundary(off);
      std::string text = fileBytes(doc, off, static_cast<std::size_t>(limit - off));
      std::size_t tr = text.find("trailer");
      int64_t length =
          tr == std::string::npos ? static_cast<int64_t>(text.size()) : static_cast<int64_t>(tr);
      f.xref.push_back(XRefSection{off, length, false});
      if (tr != std::string::npos) {
        for (const char* key : {"/Prev", "/XRefStm"}) {
          std::size_t k = text.find(key, tr);
          std::size_t end = text.find("startxref", tr);
          // A key beyond "startxref" lies outside this trailer and is not followed.
          if (k == std::string::npos || (end != std::string::npos && k > end)) continue;
          std::size_t p = k + std::strlen(key);
          long long v = 0;
          if (readNumber(text, p, v)) todo.push_back(v);
        }
      }
      continue;
    }
    // A cross-reference stream: "N G obj" with its /Prev.
    long long num = 0, gen = 0;
    std::size_t p = j;
    if (!readNumber(at, p, num) || !readNumber(at, p, gen)) continue;
    // The section is recorded from its bytes first; qpdf is then asked only for the link to the
    // previous one.
    f.xref.push_back(XRefSection{off, objectEnd(doc, off, nextBoundary(off)) - off, true});
    guardQpdf(doc, [&] {
      QPDFObjectHandle s = doc.qpdf->getObject(static_cast<int>(num), static_cast<int>(gen));
      if (s.isStream()) {
        QPDFObjectHandle prev = s.getDict().getKey("/Prev");
        if (prev.isInteger() && prev.getIntValue() >= 0) todo.push_back(prev.getIntValue());
      }
    });
  }
}

void readLinearization(Document& doc, FileFacts& f) {
  f.linearized = guardQpdf(doc, [&] { return doc.qpdf->isLinearized(); });
  if (!f.linearized) return;
  std::size_t k = f.head.find("obj");
  if (k == std::string::npos) return;
  // Back up over "N G " to the start of the object number.
  std::size_t s = k;
  auto back = [&](bool wantSpace) {
    while (s > 0 && isSpace(f.head[s - 1]) == wantSpace)
      --s;
  };
  // For "12 0 obj" with "obj" at 20, the four steps move s to 19, 18, 17 and 15, where the object
  // number starts.
  back(true);
  back(false);
  back(true);
  back(false);
  std::size_t e = f.head.find("endobj", s);
  if (e == std::string::npos) return;
  f.linearizationDict = f.head.substr(s, e + 6 - s);
  std::size_t i = s;
  long long num = 0, gen = 0;
  if (!readNumber(f.head, i, num) || !readNumber(f.head, i, gen)) return;
  guardQpdf(doc, [&] {
    QPDFObjectHandle lin = doc.qpdf->getObject(static_cast<int>(num), static_cast<int>(gen));
    if (!lin.isDictionary()) return;
    QPDFObjectHandle h = lin.getKey("/H");
    if (!h.isArray()) return;
    // /H holds pairs of offset and length, two pairs at most; a pair that is not two integers ends
    // the list.
    for (int n = 0; n + 1 < h.getArrayNItems() && n < 4; n += 2) {
      QPDFObjectHandle o = h.getArrayItem(n), l = h.getArrayItem(n + 1);
      if (!o.isInteger() || !l.isInteger()) break;
      f.hints.emplace_back(o.getIntValue(), l.getIntValue());
      f.hintBytes += l.getIntValue();
    }
  });
}

} // namespace

int64_t fileSize(Document& doc) {
  needFile(doc);
  if (doc.fd >= 0) return files::sizeOf(doc.fd, doc.path);
  return static_cast<int64_t>(doc.memory.size());
}

// Returns fewer bytes than asked at the end of the file, and none for an offset that is negative
// or past it, so callers may ask for a fixed window.
std::string fileBytes(Document& doc, int64_t offset, std::size_t n) {
  needFile(doc);
  if (offset < 0) return std::string();
  if (doc.fd < 0) {
    if (offset >= static_cast<int64_t>(doc.memory.size())) return std::string();
    return doc.memory.substr(static_cast<std::size_t>(offset), n);
  }
  // A large ask is cut to what the file holds: the buffer is filled before it is read into.
  if (n > (std::size_t(1) << 16)) {
    const int64_t size = files::sizeOf(doc.fd, doc.path);
    if (offset >= size) return std::string();
    n = static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(n), size - offset));
  }
  std::string out(n, '\0');
  out.resize(files::readAt(doc.fd, offset, &out[0], n, doc.path));
  return out;
}

// Returns false without a file, where fileSize would throw. Offsets are appended to `out` in
// ascending order; what it held stays.
bool eofMarkers(Document& doc, std::vector<int64_t>* out) {
  if (!hasFile(doc)) return false;
  int64_t size = fileSize(doc);
  // Small chunks: each is a buffer of its own while it is searched.
  constexpr std::size_t kChunk = 1 << 16;
  const std::string marker = "%%EOF";
  for (int64_t at = 0; at < size; at += kChunk) {
    // Each chunk overlaps the next by the marker's length less one, so none is split.
    std::string bytes = fileBytes(doc, at, kChunk + marker.size() - 1);
    // A marker at 65534 ends within the 65540 bytes read; one at 65536 does not fit and is found
    // at index 0 of the next chunk, so each is reported once.
    for (std::size_t i = bytes.find(marker); i != std::string::npos && i < kChunk;
         i = bytes.find(marker, i + 1))
      out->push_back(at + static_cast<int64_t>(i));
  }
  return true;
}

FileFacts fileFacts(Document& doc) {
  FileFacts f;
  f.fileSize = fileSize(doc);
  f.head = fileBytes(doc, 0, 1024);

  std::vector<int64_t> boundaries;
  for (const auto& [og, entry] : doc.xrefTable()) {
    if (entry.getType() == 1) {
      // The length stays 0 until the section offsets are known too.
      f.objects.push_back(ObjectSpan{og.getObj(), og.getGen(), entry.getOffset(), 0});
      boundaries.push_back(entry.getOffset());
    } else if (entry.getType() == 2) {
      f.compressed.push_back(
          CompressedObject{og.getObj(), entry.getObjStreamNumber(), entry.getObjStreamIndex()});
    }
  }
  // Sections found first bound the objects before them.
  std::sort(boundaries.begin(), boundaries.end());
  // Needs the boundaries sorted, as it searches them by bisection.
  readXRefChain(doc, f, boundaries);
  for (const XRefSection& x : f.xref) {
    boundaries.push_back(x.offset);
    f.xrefBytes += x.length;
  }
  std::sort(boundaries.begin(), boundaries.end());
  boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());

  std::sort(f.objects.begin(), f.objects.end(),
            [](const ObjectSpan& a, const ObjectSpan& b) { return a.offset < b.offset; });
  for (ObjectSpan& o : f.objects) {
    // An entry pointing outside the file stays listed, with length 0.
    if (o.offset < 0 || o.offset >= f.fileSize) continue;
    auto it = std::upper_bound(boundaries.begin(), boundaries.end(), o.offset);
    // With boundaries 100, 250 and 400, the object at 100 is searched for its end only up to 250.
    int64_t limit = it == boundaries.end() ? f.fileSize : std::min(*it, f.fileSize);
    o.length = objectEnd(doc, o.offset, limit) - o.offset;
  }
  // Works on f.head, so the head must have been read by now.
  readLinearization(doc, f);
  eofMarkers(doc, &f.eofMarkers);
  return f;
}

} // namespace kel
} // namespace host
