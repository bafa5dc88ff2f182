// The host side of the object transport and of script streams: hexadecimal text for bytes,
// and transport files. A transport file is a temporary object document, written by CoreTool
// 229 with the header "%KWB-1.0", whose root dictionary holds the object under the key "-".
//
// Temporary files are made exclusively, readable by their owner alone (open mode 7), and are
// removed on every path, errors included. Every function with a raise leaves nothing behind
// when it raises (no file, no stream, no object document).
#ifndef PLUGIN_SCRIPT_LESLSSTMUTIL_H
#define PLUGIN_SCRIPT_LESLSSTMUTIL_H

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

#endif
