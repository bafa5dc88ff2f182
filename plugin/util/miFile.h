// Portable file helpers: buffered reading of host files by byte and by line, a tag search
// over a C stream, DOS name checks, and splitting and deriving file names.
#ifndef PLUGIN_UTIL_MIFILE_H
#define PLUGIN_UTIL_MIFILE_H

#include "hostapi/types.h"
#include "plugin/util/miMVStr.h"

#include <cstdint>
#include <cstdio>

struct miLSFileReader {
  LSFile file;
  uint32_t position;  // bytes handed out, counted from where reading began
  char* buffer;       // blockSize bytes
  uint32_t blockSize; // the bytes of the last block once a read came up short
  uint32_t count;     // bytes in the buffer
  uint32_t index;     // the next byte of the buffer
  uint16_t atEnd;
};

// Bytes read into the buffer, or -1 at the end or when the host raised.
int32_t miLSFileReadBlock(miLSFileReader* reader);
// The next byte 0..255, or -1.
int32_t miLSFileGetc(miLSFileReader* reader);
// Reads the line that starts at position (CR and LF before it skipped) into *line; answers the
// position after the CR or LF that ended it, or -1 when there is no line. A null *line is made.
int32_t LSFileGetLine(LSFile file, MVStr* line, uint32_t position);
// Finds startTag in f and copies what follows into out until endTag (white space inside the
// tags is ignored); out holds at most max - 1 bytes and its terminator. 1 when the start tag
// was found, 0 at the end of the file.
int16_t miFfind(FILE* f, const char* startTag, const char* endTag, char* out, uint16_t max);

LSBool miIsValidDOSChar(int c);
LSBool miIsValidDOSPath(const char* path);
LSBool miIsValidDOSDIPath(const char* path);
// Splits path in place at its last '/' and then at the last '.' of the rest; dir and ext are
// null when there is no '/' or '.'.
void miFNBreak(char* path, char** dir, char** name, char** ext);
// dir/name.ext into out (size bytes, cut to fit), each null part taken from path; without an
// extension, dir/name.
void miFNDerive(const char* path, const char* dir, const char* name, const char* ext, char* out,
                uint32_t size);
// A null file system is the host's default one.
void miLSPathNameToString(LSPathName path, LSFileSys fileSys, MVStr* out);

#endif
