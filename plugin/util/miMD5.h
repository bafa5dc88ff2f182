// The MD5 message digest (RFC 1321), with 16-byte digests in host memory, the digest of a
// host read stream, and a host write stream that digests what is written to it.
#ifndef PLUGIN_UTIL_MIMD5_H
#define PLUGIN_UTIL_MIMD5_H

#include "hostapi/types.h"

#include <cstdint>

struct MD5_CTX {
  uint32_t state[4];
  uint32_t count[2]; // bits, low word first
  unsigned char buffer[64];
};

typedef unsigned char* MD5Digest; // 16 bytes

void MD5Init_common(MD5_CTX* context);
void MD5Update_common(MD5_CTX* context, const unsigned char* input, uint32_t length);
// Writes the digest and clears the context.
void MD5Final_common(unsigned char digest[16], MD5_CTX* context);

// All zero when new; null when the host has no memory.
MD5Digest MD5DigestNew_common();
void MD5DigestDelete_common(MD5Digest digest);
LSBool MD5DigestEqual_common(const unsigned char* a, const unsigned char* b);
LSBool MD5DigestIsNull_common(const unsigned char* digest);
// Reads the stream to its end in blocks of 1,024 bytes; answers the bytes read.
uint32_t MD5DigestCalcFromLSStm_common(LSStm stream, unsigned char digest[16]);
// The caller owns the context: initialised before writing, finished with MD5Final_common.
LSStm MD5CreateLSStm_common(MD5_CTX* context);
int32_t MD5WrStmProc(const char* bytes, int32_t count, void* context);

#endif
