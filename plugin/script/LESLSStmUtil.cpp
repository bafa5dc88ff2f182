/*
 * Carries an object between documents as bytes in a temporary file. On the way out the object is
 * copied into a new document, saved, and offered as a read stream from the start of the file; on
 * the way in, bytes are gathered in such a file, which is closed, reopened as a document by its
 * path, and searched for the object. The state is all in LESTransportFile, whose fields are set to
 * null as their resources are given up, which is what makes repeated closing harmless. The order
 * is fixed: stream, then file, then deletion.
 */
#include "LESLSStmUtil.h"

#include "CKelObjShadow.h"

#include "hostapi/coretool.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"

namespace {

// The header written on saving begins with the prefix that both opening calls pass.
const char kTransportHeader[] = "%KWB-1.0";
const char kTransportPrefix[] = "%KWB-";
// The writer stores under this key and both readers look it up, so they must change together.
const char kTransportKey[] = "-";
const uint32_t kSaveFlags = 11;
// A new file only, never an existing one, readable by its owner alone.
const uint16_t kTempFileMode = LSFileModeRead | LSFileModeWrite | LSFileModeCreate;
const int32_t kCopyBlock = 4096;

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// CoreTool comes with the object facts of the framework, which may not be set up: the
// transport takes the table itself when it has none yet.
void needCoreTool() {
  if (!gCoreToolHFT) {
    gCoreToolHFT = Core_TableByAtom(Core_Atom("CoreTool"), 0x50010);
    gCoreToolVersion = 0x50010;
  }
  // Tested again after the lookup. The table stays null on failure, so the next call tries once
  // more.
  if (!gCoreToolHFT) Core_Raise(LSErrNotImplemented);
}

// For handlers that already hold an error: a second raise from closing must not replace it.
void closeDocQuietly(KelDoc doc) {
  MI_DURING
  Kel_DocClose(doc);
  MI_HANDLER
  MI_END_HANDLER
}

// A fresh temporary path with a new file at it. Raises with nothing left behind.
void openTemp(LESTransportFile* t) {
  t->fileSys = LudoSupport_DefaultFileSys();
  t->path = LudoSupport_TempPath(t->fileSys, nullptr);
  if (!t->path) Core_Raise(LSErrFileTempPath);
  LSFile file = nullptr;
  LSErrorCode volatile code = 0;
  // Opening can fail by a returned code or by a raise; both end up in code and share the cleanup
  // below.
  MI_DURING
  code = LudoSupport_FileOpen(t->fileSys, t->path, kTempFileMode, &file);
  MI_HANDLER
  code = MI_ERRORCODE;
  MI_END_HANDLER
  if (code) {
    // Nothing was made: whatever is at the path (a file the exclusive open refused) stays.
    LSPathName path = t->path;
    // Cleared so that a later LESTransportClose cannot delete a file that is not this transport's.
    t->path = nullptr;
    MI_DURING
    LudoSupport_PathRelease(t->fileSys, path);
    MI_HANDLER
    MI_END_HANDLER
    Core_Raise(code);
  }
  t->file = file;
}

// Closes the stream, then flushes and closes the file; answers the first code a step gave.
LSErrorCode closeWriting(LESTransportFile* t) {
  // Every step runs even if an earlier one failed, and each field is set to null before its close,
  // so nothing is closed twice.
  LSErrorCode volatile first = 0;
  if (t->stream) {
    LSStm stream = t->stream;
    t->stream = nullptr;
    MI_DURING
    LudoSupport_StreamClose(stream);
    MI_HANDLER
    first = MI_ERRORCODE;
    MI_END_HANDLER
  }
  if (t->file) {
    LSFile file = t->file;
    MI_DURING
    LudoSupport_FileFlush(file);
    MI_HANDLER
    if (!first) first = MI_ERRORCODE;
    MI_END_HANDLER
    t->file = nullptr;
    MI_DURING
    int32_t closed = LudoSupport_FileClose(file);
    // Closing reports failure by its answer as well as by a raise; either counts only if no
    // earlier step failed.
    if (closed && !first) first = static_cast<LSErrorCode>(closed);
    MI_HANDLER
    if (!first) first = MI_ERRORCODE;
    MI_END_HANDLER
  }
  return first;
}

} // namespace

// The bytes 0x0A 0xFF become "0aff".
void LESHexEncode(const unsigned char* bytes, int32_t n, char* text) {
  static const char kDigits[] = "0123456789abcdef";
  for (int32_t i = 0; i < n; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  // A zero or negative n gives empty text instead of an index before the buffer.
  text[n > 0 ? 2 * n : 0] = '\0';
}

int32_t LESHexDecode(const char* text, unsigned char* bytes, int32_t room) {
  int32_t count = 0;
  int high = -1;
  if (!text) return 0;
  for (const char* p = text; *p && count < room; ++p) {
    int v = hexValue(static_cast<unsigned char>(*p));
    if (v < 0) continue;
    // high holds the first digit of a pair, -1 when none is waiting, and outlasts skipped
    // characters: "4-a6F7" gives 0x4A and 0x6F, and the last 7 is dropped.
    if (high < 0) {
      high = v;
    } else {
      bytes[count++] = static_cast<unsigned char>((high << 4) | v);
      high = -1;
    }
  }
  return count;
}

LSErrorCode LESTransportClose(LESTransportFile* t) {
  LSErrorCode volatile first = closeWriting(t);
  if (t->path) {
    LSPathName path = t->path;
    t->path = nullptr;
    // Deletion and release have separate frames, so the path is released even when the deletion
    // raises.
    MI_DURING
    LudoSupport_FileDelete(t->fileSys, path);
    MI_HANDLER
    if (!first) first = MI_ERRORCODE;
    MI_END_HANDLER
    MI_DURING
    LudoSupport_PathRelease(t->fileSys, path);
    MI_HANDLER
    if (!first) first = MI_ERRORCODE;
    MI_END_HANDLER
  }
  return first;
}

void LESTransportFromKelObj(KelObj obj, LESTransportFile* out) {
  LESTransportFile empty = {};
  *out = empty;
  // Comes before the file is made, so a missing table raises with nothing to remove.
  needCoreTool();
  openTemp(out);
  KelDoc volatile doc = nullptr;
  MI_DURING
  doc = Kel_DocNew(0);
  KelObj copy = Kel_CopyTo(obj, doc, 1);
  Kel_DictPut(Kel_Catalog(doc), Core_Atom(kTransportKey), copy);
  KelSaveRec rec = {sizeof(KelSaveRec), kTransportHeader, {0, 0, 0, 0, 0}};
  CoreTool_KelDocSave(doc, out->file, kSaveFlags, &rec);
  // doc is set to null before the close, so a raise from closing does not make the handler close
  // it again.
  KelDoc done = doc;
  doc = nullptr;
  Kel_DocClose(done);
  LudoSupport_FileFlush(out->file);
  // Saving moves the file position; the read stream must begin at the first byte.
  LudoSupport_FileSetPos(out->file, 0);
  out->stream = LudoSupport_FileReadStream(out->file, 0);
  MI_HANDLER
  LSErrorCode code = MI_ERRORCODE;
  if (doc) closeDocQuietly(doc);
  LESTransportClose(out);
  Core_Raise(code);
  MI_END_HANDLER
}

void LESTransportWriterOpen(LESTransportFile* out) {
  LESTransportFile empty = {};
  *out = empty;
  // Outside the frame, because openTemp undoes its own work when it raises.
  openTemp(out);
  MI_DURING
  out->stream = LudoSupport_FileWriteStream(out->file, 0);
  MI_HANDLER
  LSErrorCode code = MI_ERRORCODE;
  LESTransportClose(out);
  Core_Raise(code);
  MI_END_HANDLER
}

void LESTransportReadShadow(LESTransportFile* t, CKelObjShadow* shadow) {
  if (!t->path) return; // read already, or never made
  // The writing must be finished before the file is opened again by its path. If that fails,
  // nothing is read.
  LSErrorCode volatile code = closeWriting(t);
  KelDoc volatile doc = nullptr;
  if (!code) {
    MI_DURING
    KelOpenRec rec = {sizeof(KelOpenRec), 1, t->fileSys, t->path, kTransportPrefix};
    doc = Kel_DocOpen(&rec);
    KelObj obj = Kel_DictGet(Kel_Catalog(doc), Core_Atom(kTransportKey));
    *shadow = obj;
    KelDoc done = doc;
    doc = nullptr;
    Kel_DocClose(done);
    MI_HANDLER
    code = MI_ERRORCODE;
    if (doc) closeDocQuietly(doc);
    MI_END_HANDLER
  }
  // Runs after success and failure alike, before any raise, so the file is gone either way. The
  // reading error is raised ahead of the closing one.
  LSErrorCode closing = LESTransportClose(t);
  if (code) Core_Raise(code);
  if (closing) Core_Raise(closing);
}

KelObj LESStmToKelObj(LSStm stream, KelDoc target) {
  LESTransportFile t = {};
  openTemp(&t);
  KelDoc volatile doc = nullptr;
  LSErrorCode volatile code = 0;
  KelObj result = {0, 0};
  MI_DURING
  char block[kCopyBlock];
  for (;;) {
    int32_t n = LudoSupport_StreamRead(block, 1, kCopyBlock, stream);
    if (n < 1) break;
    int32_t done = 0;
    // A short write is continued: with 1000 of 4096 bytes taken, the next starts at block + 1000.
    while (done < n) {
      int32_t took = LudoSupport_FileWrite(t.file, block + done, n - done);
      if (took < 1) Core_Raise(LSErrFileWrite);
      done += took;
    }
  }
  LSErrorCode closed = closeWriting(&t);
  if (closed) Core_Raise(closed);
  KelOpenRec rec = {sizeof(KelOpenRec), 1, t.fileSys, t.path, kTransportPrefix};
  doc = Kel_DocOpen(&rec);
  KelObj obj = Kel_DictGet(Kel_Catalog(doc), Core_Atom(kTransportKey));
  // Copied into target while doc is still open, since obj belongs to doc.
  result = Kel_CopyTo(obj, target, 1);
  KelDoc done = doc;
  doc = nullptr;
  Kel_DocClose(done);
  MI_HANDLER
  code = MI_ERRORCODE;
  if (doc) closeDocQuietly(doc);
  MI_END_HANDLER
  LSErrorCode closing = LESTransportClose(&t);
  if (code) Core_Raise(code);
  if (closing) Core_Raise(closing);
  return result;
}
