// "Stream" objects and the object transport through scripts (LESLSStmUtil.h).
#include "LESLSStmUtil.h"

#include "CKelObjShadow.h"
#include "LESCAggUtil.h"

#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/talm/talmcaught.h"
#include "plugin/talm/talmludoerrors.h"
#include "plugin/util/LESUtil.h"
#include "plugin/util/miMemory.h"

#include <cmath>
#include <cstring>

namespace {

// The class name each object made here is created with; the two keys below it and the delete flag
// name slots of private data on such an object, so a key must be set, read and cleared under the
// same string.
const char kStreamClass[] = "Stream";
const char kKeyStream[] = "LSStm";
const char kKeyFile[] = "LSFile";
const char kKeyDelete[] = "LSFileDELETE";
const int32_t kDefaultRead = 4096;
// The script error a stream that takes no more bytes is reported as.
const int32_t kErrStreamFull = 14;

// Answers null once the key has been cleared to null. Callers test for that before they touch the
// stream, so clearing the key is how a stream is taken away from an object.
LSStm streamOf(MVObject obj) {
  return static_cast<LSStm>(MV_ObjectGetPrivateData(obj, kKeyStream));
}

// Takes a UTF-16 unit and answers 0 to 15, or -1 for a unit that is no hexadecimal digit: 'b'
// gives 11, 'g' gives -1.
int hexDigit(uint16_t unit) {
  if (unit >= '0' && unit <= '9') return unit - '0';
  if (unit >= 'a' && unit <= 'f') return unit - 'a' + 10;
  if (unit >= 'A' && unit <= 'F') return unit - 'A' + 10;
  return -1;
}

// Takes the file behind a transport object out of it: its file system, a path of it and the
// open file, for LESTransportClose or LESTransportReadShadow.
void takeFile(MVObject obj, LESTransportFile* t) {
  // All of t is emptied, its stream included, even when the object has no file. A caller that
  // already holds a stream in t must put it aside first, as "getKelObj" does.
  LESTransportFile empty = {};
  *t = empty;
  LSFile file = static_cast<LSFile>(MV_ObjectGetPrivateData(obj, kKeyFile));
  if (!file) return;
  t->fileSys = LudoSupport_FileGetFileSys(file);
  t->path = LudoSupport_FileGetPath(file);
  t->file = file;
  // Cleared last, once t holds the file: from here t owns it, and a later finaliser or second call
  // finds none.
  MV_ObjectSetPrivateData(obj, kKeyFile, nullptr);
}

// Hands a transport file to its "Stream" object, which deletes it when it goes.
MVObject transportObject(MVContext ctx, LSBool flag, LESTransportFile* t) {
  // Volatile because it is set inside the frame and read in the handler, where a plain local could
  // have lost its value after the longjmp.
  MVObject volatile obj = nullptr;
  MI_DURING
  obj = LSStmToMVObject(ctx, flag, t->stream, 1);
  // The stream already belongs to the object; these two keys add the file and the order to delete
  // it. The finaliser reads both.
  MV_ObjectSetPrivateData(obj, kKeyFile, t->file);
  MV_ObjectSetPrivateData(obj, kKeyDelete, reinterpret_cast<void*>(1));
  MI_HANDLER
  LSErrorCode code = MI_ERRORCODE;
  if (obj) {
    // The object must not close what the transport closes below.
    MI_DURING
    MV_ObjectSetPrivateData(obj, kKeyStream, nullptr);
    // With stream and file keys both null, a finaliser run for the destroyed object finds nothing
    // to close, and t stays the one owner.
    MV_ObjectSetPrivateData(obj, kKeyFile, nullptr);
    MI_HANDLER
    MI_END_HANDLER
    MI_DURING
    MV_ObjectDestroy(obj);
    MI_HANDLER
    MI_END_HANDLER
  }
  // Needed also when no object was made: the stream, file and path in t were handed to this
  // function, so its callers do no cleaning up after a raise.
  LESTransportClose(t);
  Core_Raise(code);
  MI_END_HANDLER
  // The finaliser finds the path through the file.
  LSPathName path = t->path;
  // Forgotten before the release, so t never names a released path. Only the path goes here; file
  // and stream are the object's now.
  t->path = nullptr;
  LudoSupport_PathRelease(t->fileSys, path);
  return obj;
}

// The shadow as the aggregate conversions write it (a "KelObjShadow" object); answers the host
// code of a failure, and is called outside any host frame, since the aggregate throws.
uint32_t shadowToMVVal(MVVal val, CKelObjShadow const& shadow) noexcept {
  return TALMCodeOfCall([&] {
    CAgg agg(shadow);
    CAggToMVVal(val, agg);
  });
}

} // namespace

// ---- "Stream" objects ----

MVObject LSStmToMVObject(MVContext ctx, LSBool flag, LSStm stream, LSBool finalize) {
  // Made outside the frame: if this raises there is no object to undo.
  MVObject obj = MV_ObjectCreate(ctx, flag, kStreamClass, nullptr);
  MI_DURING
  MV_ObjectSetPrivateData(obj, kKeyStream, stream);
  MV_ObjectSetPreciseCallProc(obj, "read", &LSStmMVObjectReadProc);
  MV_ObjectSetPreciseCallProc(obj, "write", &LSStmMVObjectWriteProc);
  // Set last, so a raise from an earlier step leaves an object with no finaliser that could close
  // the caller's stream.
  if (finalize) MV_ObjectSetDestructProc(obj, &LSStmMVObjectFinalizeProc);
  MI_HANDLER
  LSErrorCode code = MI_ERRORCODE;
  // The key is cleared before the object is destroyed, each in its own frame: the stream is still
  // the caller's on a raise, and a failure of the first step must not skip the second.
  MI_DURING
  MV_ObjectSetPrivateData(obj, kKeyStream, nullptr);
  MI_HANDLER
  MI_END_HANDLER
  MI_DURING
  MV_ObjectDestroy(obj);
  MI_HANDLER
  MI_END_HANDLER
  Core_Raise(code);
  MI_END_HANDLER
  return obj;
}

// Afterwards "read" answers empty text, "write" answers 0, and the conversions to a host stream go
// through the object's script methods instead.
void MVObjectLSStmGotClosed(MVObject obj) {
  MV_ObjectSetPrivateData(obj, kKeyStream, nullptr);
}

// The count comes from the script: it is checked before anything is allocated from it.
LSBool LSStmMVObjectReadProc(MVObject obj, char* name, MVObject args, MVVal result) {
  static const MVArgDesc kDesc[] = {{"nBytes", MVValNumber, 1, kDefaultRead, nullptr},
                                    {nullptr, MVValUndefined, 0, 0, nullptr}};
  MVVal value = nullptr;
  int32_t info[2] = {0, 0};
  if (!MV_ParseArgs(args, kDesc, &value, info))
    return MV_ReportError(obj, name, args, info[0], info[1]);
  double wanted = MV_ValGetDouble(value);
  // Written as a negated range so that NaN, which fails every comparison, is refused along with
  // negative and too large counts. The test comes before the cast because converting an
  // out-of-range double to an integer is undefined.
  if (!(wanted >= 0 && wanted <= kLESStreamReadLimit))
    return MV_ReportError(obj, name, args, MVErrArgType, 0);
  // A fraction is cut off: 10.7 reads 10 bytes. At the upper limit 2 * n + 1 is 33554433, well
  // within int32_t.
  int32_t n = static_cast<int32_t>(wanted);
  // A count of 0 still allocates one byte, so no zero-sized block is asked for.
  char* volatile data = static_cast<char*>(LSSureMalloc(static_cast<uint32_t>(n > 0 ? n : 1)));
  char* volatile text = nullptr;
  // The second allocation is inside the frame, so that a raise from it still frees the first.
  MI_DURING
  text = static_cast<char*>(LSSureMalloc(static_cast<uint32_t>(2 * n + 1)));
  LSStm stream = streamOf(obj);
  // No stream, a count of 0 and a failed read all end as empty text, not as a script error.
  int32_t count = stream && n > 0 ? LudoSupport_StreamRead(data, 1, n, stream) : 0;
  LESHexEncode(reinterpret_cast<const unsigned char*>(data), count > 0 ? count : 0, text);
  MV_ValSetString(result, text);
  MI_HANDLER
  LSErrorCode code = MI_ERRORCODE;
  LSIfNotNullFree(data);
  LSIfNotNullFree(text);
  Core_Raise(code);
  MI_END_HANDLER
  LSIfNotNullFree(data);
  LSIfNotNullFree(text);
  return 1;
}

LSBool LSStmMVObjectWriteProc(MVObject obj, char* name, MVObject args, MVVal result) {
  static const MVArgDesc kDesc[] = {{"cHex", MVValString, 0, 0, nullptr},
                                    {nullptr, MVValUndefined, 0, 0, nullptr}};
  MVVal value = nullptr;
  int32_t info[2] = {0, 0};
  if (!MV_ParseArgs(args, kDesc, &value, info))
    return MV_ReportError(obj, name, args, info[0], info[1]);
  const char* hex = MV_ValGetString(value, MVEngineOwned);
  std::size_t digits = hex ? std::strlen(hex) : 0;
  // Checked in size_t before the narrowing below, so that the room for the decoded bytes fits
  // int32_t.
  if (digits / 2 + 1 > static_cast<std::size_t>(INT32_MAX))
    return MV_ReportError(obj, name, args, MVErrArgType, 0);
  // Two digits make one byte, and the extra one keeps the size above zero: "" gives 1, "0a1b"
  // gives 3. Skipped characters only make the decoded count smaller.
  int32_t room = static_cast<int32_t>(digits / 2 + 1);
  unsigned char* volatile bytes = static_cast<unsigned char*>(LSSureMalloc(room));
  LSBool volatile answer = 1;
  int32_t volatile left = 0;
  int32_t count = 0;
  MI_DURING
  count = LESHexDecode(hex, bytes, room);
  left = count;
  LSStm stream = streamOf(obj);
  // The stream may take less than it is offered, so the rest is offered again: of 10 bytes with 4
  // taken, left is 6 and the next write starts at bytes + 4.
  while (stream && left > 0) {
    int32_t took = LudoSupport_StreamWrite(bytes + (count - left), 1, left, stream);
    if (took < 1) {
      // Taking nothing ends the loop, which would otherwise spin forever. The error is kept in
      // answer rather than returned, so the buffer is still freed below.
      answer = MV_ReportError(obj, name, args, kErrStreamFull, 0);
      break;
    }
    left -= took;
  }
  // Bytes really taken, also after a partial write; 0 when the object has no stream, since left
  // then still equals count.
  MV_ValSetInt32(result, count - left);
  MI_HANDLER
  LSErrorCode code = MI_ERRORCODE;
  LSIfNotNullFree(bytes);
  Core_Raise(code);
  MI_END_HANDLER
  LSIfNotNullFree(bytes);
  return answer;
}

// Finalisers run at the engine's safe points: nothing raises out of here.
LSBool LSStmMVObjectFinalizeProc(MVObject obj, char*, MVObject, MVVal) {
  // Each step below has a frame of its own, so a failing one does not keep the later ones from
  // running.
  LSStm volatile stream = nullptr;
  MI_DURING
  stream = streamOf(obj);
  MV_ObjectSetPrivateData(obj, kKeyStream, nullptr);
  MI_HANDLER
  MI_END_HANDLER
  if (stream) {
    // The stream goes before the file it reads or writes.
    MI_DURING
    LudoSupport_StreamClose(stream);
    MI_HANDLER
    MI_END_HANDLER
  }
  LESTransportFile t = {};
  LSBool volatile remove = 0;
  // An object over a plain stream has no file, and one whose "getKelObj" has run has given its
  // file up; t then stays empty and the rest does nothing.
  MI_DURING
  remove = MV_ObjectGetPrivateData(obj, kKeyDelete) != nullptr;
  takeFile(obj, &t);
  MI_HANDLER
  MI_END_HANDLER
  if (!remove && t.file) {
    // Closed but kept: only the path goes.
    MI_DURING
    LudoSupport_FileClose(t.file);
    MI_HANDLER
    MI_END_HANDLER
    t.file = nullptr;
    if (t.path) {
      MI_DURING
      LudoSupport_PathRelease(t.fileSys, t.path);
      MI_HANDLER
      MI_END_HANDLER
      t.path = nullptr;
    }
  }
  // Deletes the file when the object was flagged for it. In the kept case file and path are both
  // null by now, so nothing is deleted.
  LESTransportClose(&t);
  return 1;
}

// ---- script objects as host streams ----

LSBool MVObjectStreamShouldClose(MVObject obj) {
  return streamOf(obj) == nullptr;
}

LSStm MVObjectToRdLSStm(MVObject obj, LSBool* close) {
  LSStm stream = streamOf(obj);
  if (close) *close = stream == nullptr;
  if (stream) return stream;
  // The object itself is the client pointer, which comes back as the last argument of the
  // procedure.
  return LudoSupport_ProcReadStreamSimple(&MVObjectStreamReadProc, obj);
}

LSStm MVObjectToWrLSStm(MVObject obj, LSBool* close) {
  LSStm stream = streamOf(obj);
  if (close) *close = stream == nullptr;
  if (stream) return stream;
  return LudoSupport_ProcWriteStream(&MVObjectStreamWriteProc, 0, obj);
}

// Calls the object's "read" with n and decodes the hexadecimal text it answers into buffer. A
// longer answer is cut at n bytes.
int32_t MVObjectStreamReadProc(char* buffer, int32_t n, void* client) {
  MVObject obj = static_cast<MVObject>(client);
  MVContext ctx = MV_ObjectGetContext(obj);
  MVVal volatile result = nullptr, arg = nullptr;
  MVObject volatile array = nullptr;
  // Stays -1 unless the call succeeds with a string, so an empty string (0 bytes) can be told from
  // a failure.
  int32_t volatile stored = -1;
  MI_DURING
  result = MV_ValCreate(ctx, MVCallerOwned);
  arg = MV_ValCreateInt32(ctx, MVCallerOwned, n);
  MVVal one = arg;
  array = MV_ObjectCreateArrayFromMVVals(ctx, &one, 1, 0);
  if (MVObjectSafeCall(obj, "read", array, result) && MV_ValGetType(result) == MVValString) {
    char* units = MV_ValGetUCString(result, MVCallerOwned);
    int32_t count = 0;
    int high = -1;
    // FE FF, then big-endian units to a zero unit.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(units) + 2;
         count < n && (p[0] || p[1]); p += 2) {
      // A unit with a non-zero high byte lies outside ASCII and is skipped even if its low byte
      // looks like a digit. A pending high digit survives skipped units: "4 a" still gives 0x4A.
      int v = p[0] ? -1 : hexDigit(p[1]);
      if (v < 0) continue;
      if (high < 0) {
        high = v;
      } else {
        buffer[count++] = static_cast<char>((high << 4) | v);
        high = -1;
      }
    }
    // The text was asked for as caller-owned, so it is freed here.
    LudoSupport_Free(units);
    stored = count;
  }
  MI_HANDLER
  stored = -1;
  MI_END_HANDLER
  MI_DURING
  if (array) MV_ObjectDestroy(array);
  if (arg) MV_ValDestroy(arg);
  if (result) MV_ValDestroy(result);
  MI_HANDLER
  MI_END_HANDLER
  return stored;
}

int32_t MVObjectStreamWriteProc(const char* buffer, int32_t n, void* client) {
  MVObject obj = static_cast<MVObject>(client);
  // Keeps 2 * n + 1 within int32_t: the largest n let through, 1073741823, needs exactly INT32_MAX
  // bytes.
  if (n < 0 || n > (INT32_MAX - 1) / 2) return 0;
  MVContext ctx = MV_ObjectGetContext(obj);
  char* volatile text = nullptr;
  MVVal volatile result = nullptr, arg = nullptr;
  MVObject volatile array = nullptr;
  int32_t volatile took = 0;
  MI_DURING
  text = static_cast<char*>(LSSureMalloc(static_cast<uint32_t>(2 * n + 1)));
  LESHexEncode(reinterpret_cast<const unsigned char*>(buffer), n, text);
  result = MV_ValCreate(ctx, MVCallerOwned);
  arg = MV_ValCreateString(ctx, MVCallerOwned, text);
  MVVal one = arg;
  array = MV_ObjectCreateArrayFromMVVals(ctx, &one, 1, 0);
  if (MVObjectSafeCall(obj, "write", array, result)) took = MV_ValGetInt32(result);
  MI_HANDLER
  took = 0;
  MI_END_HANDLER
  MI_DURING
  if (array) MV_ObjectDestroy(array);
  if (arg) MV_ValDestroy(arg);
  if (result) MV_ValDestroy(result);
  MI_HANDLER
  MI_END_HANDLER
  LSIfNotNullFree(text);
  return took;
}

// ---- the object transport through scripts ----

MVObject KelObjToStreamMVObject(MVContext ctx, LSBool flag, KelObj obj) {
  LESTransportFile t;
  LESTransportFromKelObj(obj, &t);
  return transportObject(ctx, flag, &t);
}

MVObject WrStreamToKelObjMVObjectCreate(MVContext ctx, LSBool flag) {
  LESTransportFile t;
  LESTransportWriterOpen(&t);
  MVObject obj = transportObject(ctx, flag, &t);
  // The object owns stream and file by now, so on a raise it is only destroyed; closing the
  // transport here as well would close them twice.
  MI_DURING
  MV_ObjectSetPreciseCallProc(obj, "getKelObj", &WrStreamToKelObjMVObjectGetKelObjProc);
  MI_HANDLER
  LSErrorCode code = MI_ERRORCODE;
  MI_DURING
  MV_ObjectDestroy(obj);
  MI_HANDLER
  MI_END_HANDLER
  Core_Raise(code);
  MI_END_HANDLER
  return obj;
}

// A failure to read the object back is raised (the script sees an error), never absorbed.
LSBool WrStreamToKelObjMVObjectGetKelObjProc(MVObject obj, char*, MVObject, MVVal result) {
  LESTransportFile t = {};
  t.stream = streamOf(obj);
  // Taken from the object before anything else, so its finaliser and a second call no longer reach
  // the stream.
  MV_ObjectSetPrivateData(obj, kKeyStream, nullptr);
  LSErrorCode volatile code = 0;
  MI_DURING
  LSStm stream = t.stream;
  // Held in a local across the call, because takeFile empties all of t.
  t.stream = nullptr;
  takeFile(obj, &t);
  t.stream = stream;
  MI_HANDLER
  code = MI_ERRORCODE;
  MI_END_HANDLER
  if (code) {
    LESTransportClose(&t);
    Core_Raise(code);
  }
  if (!t.file) {
    // Nothing was written since the last call: the result stays as it is.
    LESTransportClose(&t);
    return 1;
  }
  // Kept by pointer, so a single delete after the frames covers success and failure alike.
  CKelObjShadow* volatile shadow = new CKelObjShadow();
  MI_DURING
  LESTransportReadShadow(&t, shadow);
  MI_HANDLER
  code = MI_ERRORCODE;
  MI_END_HANDLER
  if (!code) code = shadowToMVVal(result, *shadow);
  // Freed before the raise below, which does not come back. The transport is normally closed by
  // the reading already, and closing it again does nothing.
  delete shadow;
  LESTransportClose(&t);
  if (code) Core_Raise(code);
  return 1;
}

namespace {

// Reads the object the stream holds into *result (a frame of its own, so that the caller's
// result is no local a longjmp could leave undefined); answers the error that stopped it.
LSErrorCode ReadKelObj(LSStm stream, KelDoc target, KelObj* result) {
  LSErrorCode volatile code = 0;
  MI_DURING
  *result = LESStmToKelObj(stream, target);
  MI_HANDLER
  code = MI_ERRORCODE;
  MI_END_HANDLER
  return code;
}

} // namespace

KelObj StreamMVObjectToKelObj(MVObject obj, KelDoc target) {
  LSBool close = 0;
  LSStm stream = MVObjectToRdLSStm(obj, &close);
  KelObj result = {0, 0};
  LSErrorCode volatile code = ReadKelObj(stream, target, &result);
  // Only a procedure stream made for this call is closed; the object's own host stream stays open.
  // An error from reading takes precedence over one from closing.
  if (close) {
    MI_DURING
    LudoSupport_StreamClose(stream);
    MI_HANDLER
    if (!code) code = MI_ERRORCODE;
    MI_END_HANDLER
  }
  if (code) Core_Raise(code);
  return result;
}
