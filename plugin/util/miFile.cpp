/*
 * Reads host files through a reader that refills its block on demand, and builds line reading on
 * top of it; each line read seeks afresh, so no state outlives a call. A separate scanner pulls
 * the text between two tags out of a C stream. The rest checks 8.3 style names and cuts paths at
 * '/' and '.' into pieces, which miFNDerive puts together again with replacements.
 */
#include "miFile.h"

#include "plugin/util/miMemory.h"
#include "plugin/util/miStrings.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"

#include <cctype>
#include <cstring>

int32_t miLSFileReadBlock(miLSFileReader* reader) {
  reader->index = 0;
  reader->count = 0;
  if (reader->atEnd) return -1;
  // Volatile, so that its value can be relied on after a raise has left the guarded block. A raise
  // counts as the end of the file.
  int32_t volatile got = -1;
  MI_DURING
  got = LudoSupport_FileRead(reader->file, reader->buffer, static_cast<int32_t>(reader->blockSize));
  MI_HANDLER
  got = -1;
  MI_END_HANDLER
  if (got < 1) {
    reader->atEnd = 1;
    return -1;
  }
  if (static_cast<uint32_t>(got) > reader->blockSize) got = static_cast<int32_t>(reader->blockSize);
  // A short read marks the end, so the next refill answers -1 without asking the host. A file that
  // fills its last block exactly needs one more read, which yields nothing.
  if (static_cast<uint32_t>(got) < reader->blockSize) {
    reader->blockSize = static_cast<uint32_t>(got); // the last block
    reader->atEnd = 1;
  }
  reader->count = static_cast<uint32_t>(got);
  return got;
}

int32_t miLSFileGetc(miLSFileReader* reader) {
  if (reader->index >= reader->count && miLSFileReadBlock(reader) < 0) return -1;
  ++reader->position;
  return static_cast<unsigned char>(reader->buffer[reader->index++]);
}

int32_t LSFileGetLine(LSFile file, MVStr* line, uint32_t position) {
  if (!*line)
    *line = MVStrNewImpl(nullptr, 0);
  else
    MVStrSetBytes(*line, nullptr, MVStrGetEncoding(*line) == 2 ? 0 : MVStrGetEncoding(*line));
  bool volatile placed = false;
  MI_DURING
  LudoSupport_FileSetPos(file, static_cast<int32_t>(position));
  placed = true;
  MI_HANDLER
  MI_END_HANDLER
  if (!placed) return -1;
  char buffer[4096];
  // Starting the count at position makes the final r.position an absolute file offset, fit for the
  // next call.
  miLSFileReader r = {file, position, buffer, sizeof buffer, 0, 0, 0};
  int32_t c;
  // Leading breaks are skipped, so blank lines are never reported. With the bytes a b CR LF c d, a
  // read from 0 stops after the CR and answers 3; a read from 3 passes the LF, collects "cd" and
  // answers 6.
  do
    c = miLSFileGetc(&r);
  while (c == '\r' || c == '\n');
  while (c >= 0 && c != '\r' && c != '\n') {
    MVStrCatChar(*line, static_cast<uint16_t>(c));
    c = miLSFileGetc(&r);
  }
  if (MVStrIsNull(*line)) return -1;
  return static_cast<int32_t>(r.position);
}

namespace {
// One step of a tag match in which white space that does not match is passed over and any
// other mismatch starts the tag again (with this byte as its possible first one).
bool step(const char* tag, std::size_t* matched, int c) {
  if (c == static_cast<unsigned char>(tag[*matched])) {
    ++*matched;
    return true;
  }
  if (std::isspace(c)) return *matched > 0;
  *matched = c == static_cast<unsigned char>(tag[0]) ? 1 : 0;
  return *matched > 0;
}
} // namespace

int16_t miFfind(FILE* f, const char* startTag, const char* endTag, char* out, uint16_t max) {
  if (!f || !startTag || !endTag) return 0;
  if (out && max) out[0] = 0;
  std::size_t matched = 0;
  int c = 0;
  if (startTag[0]) {
    while ((c = std::fgetc(f)) != EOF) {
      step(startTag, &matched, c);
      if (!startTag[matched]) break;
    }
    if (c == EOF) return 0;
  }
  if (!out || max == 0) return 1;
  // out keeps one byte for its terminator.
  std::size_t n = 0, begin = 0;
  matched = 0;
  // Bytes of the end tag are copied too, with begin marking where the candidate started. For the
  // end tag END and the text hiEND, begin becomes 2 when E arrives, and the completed tag cuts out
  // back to "hi".
  while ((c = std::fgetc(f)) != EOF) {
    if (n + 1 >= max) break;
    const std::size_t before = matched;
    const bool partial = endTag[0] && step(endTag, &matched, c);
    if (partial && before == 0) begin = n;
    // A blank passed over after the first tag byte also leaves matched at 1; testing c keeps begin
    // where it was in that case.
    if (partial && matched == 1 && before > 0 && c == static_cast<unsigned char>(endTag[0]))
      begin = n; // a mismatch began the tag again here
    out[n++] = static_cast<char>(c);
    if (endTag[0] && !endTag[matched]) {
      out[begin] = 0;
      return 1;
    }
  }
  out[matched ? begin : n] = 0;
  return c == EOF ? 0 : 1;
}

LSBool miIsValidDOSChar(int c) {
  if (c >= 0 && c < 128 && std::isalnum(c)) return 1;
  // strchr would also find the terminating zero of the list, so c > 0 is tested first.
  return c > 0 && std::strchr(":\\.$%'-_@{}~`!#()&", c) != nullptr;
}

namespace {
// Counts the characters since the last separator: at most firstRun before the first one, then 8
// after '/' and 3 after '.'. With firstRun 2, c:/readme.txt passes and abc/readme.txt fails at its
// third letter. An empty path passes.
LSBool validPath(const char* path, std::size_t firstRun) {
  std::size_t limit = firstRun, run = 0;
  for (const char* p = path; *p; ++p) {
    const int c = static_cast<unsigned char>(*p);
    if (c == '/' || c == '.') {
      limit = c == '/' ? 8 : 3;
      run = 0;
      continue;
    }
    if (!miIsValidDOSChar(c) || ++run > limit) return 0;
  }
  return 1;
}
} // namespace

LSBool miIsValidDOSPath(const char* path) {
  return path && validPath(path, 2);
}

LSBool miIsValidDOSDIPath(const char* path) {
  return path && path[0] != '/' && validPath(path, 8);
}

// The pieces point into path and live as long as it does. The '/' is cut first, so a dot in a
// directory is not taken for the extension: a.b/c gives dir a.b, name c and a null ext.
void miFNBreak(char* path, char** dir, char** name, char** ext) {
  char* rest = path;
  char* slash = std::strrchr(path, '/');
  *dir = nullptr;
  if (slash) {
    *slash = 0;
    *dir = path;
    rest = slash + 1;
  }
  char* dot = std::strrchr(rest, '.');
  *ext = nullptr;
  if (dot) {
    *dot = 0;
    *ext = dot + 1;
  }
  *name = rest;
}

void miFNDerive(const char* path, const char* dir, const char* name, const char* ext, char* out,
                uint32_t size) {
  if (!out || size == 0) return;
  const char* source = path ? path : "";
  char* copy = static_cast<char*>(LSSureMalloc(miStrlen(source) + 2));
  miStrcpySAFE(copy, source);
  char *d = nullptr, *n = nullptr, *e = nullptr;
  miFNBreak(copy, &d, &n, &e);
  // Only null falls back to path; an empty string is used as given, so an empty ext leaves a
  // trailing dot. For docs/a.txt with ext bak the result is docs/a.bak.
  if (!dir) dir = d;
  if (!name) name = n ? n : "";
  if (!ext) ext = e;
  if (!dir && ext)
    miSnprintfSAFE(out, size, "%s.%s", name, ext);
  else if (!dir)
    miSnprintfSAFE(out, size, "%s", name);
  else if (ext)
    miSnprintfSAFE(out, size, "%s%c%s.%s", dir, '/', name, ext);
  else
    miSnprintfSAFE(out, size, "%s%c%s", dir, '/', name);
  LudoSupport_Free(copy);
}

void miLSPathNameToString(LSPathName path, LSFileSys fileSys, MVStr* out) {
  char* s = LudoSupport_PathToDIString(fileSys, path, nullptr);
  if (!*out)
    *out = MVStrNewImpl(s, 0);
  else
    MVStrSetBytes(*out, s, 0);
  LSIfNotNullFree(s);
}
