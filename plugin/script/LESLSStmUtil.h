// The host side of the object transport and of script streams: hexadecimal text for bytes,
// and transport files. A transport file is a temporary object document, written by CoreTool
// 229 with the header "%KWB-1.0", whose root dictionary holds the object under the key "-".
//
// Temporary files are made exclusively, readable by their owner alone (open mode 7), and are
// removed on every path, errors included. Every function with a raise leaves nothing behind
// when it raises (no file, no stream, no object document).
#ifndef PLUGIN_SCRIPT_LESLSSTMUTIL_H
#define PLUGIN_SCRIPT_LESLSSTMUTIL_H

#include "hostapi/mvhft.h"
#include "hostapi/types.h"

#include <cstdint>

class CKelObjShadow;

// ---- hexadecimal transport ----

// Writes the 2n lower-case digits of the n bytes (high nibble first) and a zero byte into
// text, which holds 2n + 1 bytes.
void LESHexEncode(const unsigned char* bytes, int32_t n, char* text);
// Decodes digits of either case into bytes, at most `room` of them; any other character is
// skipped and a lone last digit dropped. Answers the number of bytes stored.
int32_t LESHexDecode(const char* text, unsigned char* bytes, int32_t room);

// ---- transport files ----

struct LESTransportFile {
  LSFileSys fileSys;
  LSPathName path; // the library's: released when the file goes
  LSFile file;     // null once closed
  LSStm stream;    // a read or write stream over the file; null once closed
};

// A transport file holding a copy of obj, positioned at its start, with a read stream over it.
// Raises what the host raised (nothing left behind).
void LESTransportFromKelObj(KelObj obj, LESTransportFile* out);
// A new, empty transport file with a write stream over it, for bytes written by a script.
void LESTransportWriterOpen(LESTransportFile* out);
// Closes the stream and the file and deletes the file. Never raises; answers the first code a
// step raised, 0 when all went well. Closing a closed transport does nothing.
LSErrorCode LESTransportClose(LESTransportFile* t);
// Ends the writing of t (closes its stream and file), reads the object back into *shadow (a
// copy in the shadows' private document) and deletes the file. A file that is not a
// transport file raises LSErrPDFBadFile after the file is deleted; one that holds no object
// gives the null object.
void LESTransportReadShadow(LESTransportFile* t, CKelObjShadow* shadow);
// Copies what the stream gives into a temporary transport file and answers the object it
// holds, copied into target. The stream stays the caller's. A write the file refuses raises
// LSErrFileWrite: no block is dropped.
KelObj LESStmToKelObj(LSStm stream, KelDoc target);

// ---- script "Stream" objects ----
//
// Private data of a "Stream" object: "LSStm" its host stream (null once closed or taken away),
// "LSFile" a temporary file behind it, "LSFileDELETE" non-null when that file is deleted with
// the object. Methods: "read" (nBytes, 4096 when not given) answers the bytes read as
// lower-case hexadecimal text; "write" (cHex) answers the number of bytes written.

// A new "Stream" object over stream (with a reference for the caller). With finalize, the
// object owns the stream: its finaliser closes it. On a raise the stream stays the caller's.
MVObject LSStmToMVObject(MVContext ctx, LSBool flag, LSStm stream, LSBool finalize);
// The object's owner closed its stream: the object no longer touches it.
void MVObjectLSStmGotClosed(MVObject obj);
LSBool LSStmMVObjectReadProc(MVObject obj, char* name, MVObject args, MVVal result);
LSBool LSStmMVObjectWriteProc(MVObject obj, char* name, MVObject args, MVVal result);
LSBool LSStmMVObjectFinalizeProc(MVObject obj, char* name, MVObject args, MVVal result);

// The most bytes one "read" hands out; a larger or negative count is refused.
const int32_t kLESStreamReadLimit = 1 << 24;

// Script objects as host streams: over the object's own host stream when it has one (*close
// false), else a new procedure stream over its "read" or "write" method (*close true: the
// caller closes it, while the object lives).
LSStm MVObjectToRdLSStm(MVObject obj, LSBool* close);
LSStm MVObjectToWrLSStm(MVObject obj, LSBool* close);
LSBool MVObjectStreamShouldClose(MVObject obj); // true: the object has no host stream
// The procedures of those streams: the bytes placed (or -1 when "read" failed or answered no
// string), the bytes the script reports written (0 when "write" failed).
int32_t MVObjectStreamReadProc(char* buffer, int32_t n, void* obj);
int32_t MVObjectStreamWriteProc(const char* buffer, int32_t n, void* obj);

// ---- the object transport through scripts ----

// A readable "Stream" object over a transport file holding a copy of obj; its finaliser
// closes the stream and deletes the file. Raises with nothing left behind.
MVObject KelObjToStreamMVObject(MVContext ctx, LSBool flag, KelObj obj);
// A writable "Stream" object over a new transport file, with the method "getKelObj".
MVObject WrStreamToKelObjMVObjectCreate(MVContext ctx, LSBool flag);
// "getKelObj": ends the writing and answers a "KelObjShadow" object for the object written.
// A file that cannot be read back raises (a script error), after the file is deleted. Once
// done, a second call changes nothing.
LSBool WrStreamToKelObjMVObjectGetKelObjProc(MVObject obj, char* name, MVObject args, MVVal result);
// Reads a transport file from any stream-like script object into target.
KelObj StreamMVObjectToKelObj(MVObject obj, KelDoc target);

#endif
