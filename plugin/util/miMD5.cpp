/*
 * Computes 16-byte MD5 digests from memory, from a host read stream, or from bytes written to a
 * host stream. A context has to go through MD5Init_common, then the MD5Update_common calls, then
 * MD5Final_common. Updates gather input in the 64-byte buffer and run MD5Transform on full blocks,
 * which folds them into the four state words; the final step adds padding and the bit count and
 * writes the state out. The stream routines are thin layers over the same calls.
 */
#include "miMD5.h"

#include "plugin/util/miMemory.h"
#include "plugin/shell/miHFT.h"

namespace {

// The initialiser leaves the other 63 bytes at zero. MD5Final_common takes between 1 and 64 bytes
// from here, so the array must not get shorter.
const unsigned char PADDING[64] = {0x80};

inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) {
  return (x & y) | (~x & z);
}
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) {
  return (x & z) | (y & ~z);
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) {
  return x ^ y ^ z;
}
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) {
  return y ^ (x | ~z);
}
// n must lie between 1 and 31, since a shift by 32 is undefined for a 32-bit word; the amounts in
// S run from 4 to 23.
inline uint32_t rotl(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

void MD5_memcpy(unsigned char* out, const unsigned char* in, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    out[i] = in[i];
}

void MD5_memset(unsigned char* out, int value, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    out[i] = static_cast<unsigned char>(value);
}

// Little-endian words to bytes and back.
void Encode(unsigned char* out, const uint32_t* in, uint32_t length) {
  for (uint32_t i = 0, j = 0; j < length; ++i, j += 4) {
    out[j] = static_cast<unsigned char>(in[i] & 0xFF);
    out[j + 1] = static_cast<unsigned char>((in[i] >> 8) & 0xFF);
    out[j + 2] = static_cast<unsigned char>((in[i] >> 16) & 0xFF);
    out[j + 3] = static_cast<unsigned char>((in[i] >> 24) & 0xFF);
  }
}

void Decode(uint32_t* out, const unsigned char* in, uint32_t length) {
  for (uint32_t i = 0, j = 0; j < length; ++i, j += 4)
    out[i] = uint32_t(in[j]) | (uint32_t(in[j + 1]) << 8) | (uint32_t(in[j + 2]) << 16) |
             (uint32_t(in[j + 3]) << 24);
}

void MD5Transform(uint32_t state[4], const unsigned char block[64]) {
  static const uint32_t K[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
      0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
      0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
      0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
      0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
      0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
      0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
      0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
      0xeb86d391};
  static const int S[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
  uint32_t x[16];
  Decode(x, block, 64);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    uint32_t f;
    int g;
    switch (round) {
    case 0:
      f = F(b, c, d);
      g = i;
      break;
    case 1:
      f = G(b, c, d);
      // Every round visits all 16 words of the block in its own order: here i = 16, 17, 18 picks
      // words 1, 6 and 11.
      g = (5 * i + 1) % 16;
      break;
    case 2:
      f = H(b, c, d);
      g = (3 * i + 5) % 16;
      break;
    default:
      f = I(b, c, d);
      g = (7 * i) % 16;
      break;
    }
    // The four words move round by one place per step, so d is kept before c overwrites it and
    // becomes the next a.
    const uint32_t t = d;
    d = c;
    c = b;
    b = b + rotl(a + f + K[i] + x[g], S[round][i % 4]);
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  MD5_memset(reinterpret_cast<unsigned char*>(x), 0, sizeof x);
}

} // namespace

void MD5Init_common(MD5_CTX* context) {
  context->count[0] = context->count[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xEFCDAB89;
  context->state[2] = 0x98BADCFE;
  context->state[3] = 0x10325476;
}

void MD5Update_common(MD5_CTX* context, const unsigned char* input, uint32_t length) {
  uint32_t index = (context->count[0] >> 3) & 0x3F;
  // count is a 64-bit number of bits in two words. A sum smaller than what was added means the low
  // word wrapped, so one is carried; the top three bits lost by length << 3 are added on the next
  // line.
  if ((context->count[0] += length << 3) < (length << 3)) context->count[1]++;
  context->count[1] += length >> 29;
  const uint32_t partLen = 64 - index;
  uint32_t i = 0;
  // With 60 bytes buffered and 10 new ones, partLen is 4: four bytes complete the block, and the
  // other six go to the start of the buffer.
  if (length >= partLen) {
    MD5_memcpy(&context->buffer[index], input, partLen);
    MD5Transform(context->state, context->buffer);
    for (i = partLen; i + 63 < length; i += 64)
      MD5Transform(context->state, &input[i]);
    index = 0;
  }
  MD5_memcpy(&context->buffer[index], &input[i], length - i);
}

void MD5Final_common(unsigned char digest[16], MD5_CTX* context) {
  unsigned char bits[8];
  // The bit count is saved first because the padding goes through MD5Update_common, which would
  // add to it.
  Encode(bits, context->count, 8);
  const uint32_t index = (context->count[0] >> 3) & 0x3F;
  // Pads to 56 bytes modulo 64, leaving eight for the count. An index of 3 gives 53, while 60
  // gives 60 and spills into a second block.
  const uint32_t padLen = index < 56 ? 56 - index : 120 - index;
  MD5Update_common(context, PADDING, padLen);
  MD5Update_common(context, bits, 8);
  Encode(digest, context->state, 16);
  MD5_memset(reinterpret_cast<unsigned char*>(context), 0, sizeof *context);
}

MD5Digest MD5DigestNew_common() {
  return static_cast<MD5Digest>(LScalloc(16, 1));
}

void MD5DigestDelete_common(MD5Digest digest) {
  if (digest) LudoSupport_Free(digest);
}

LSBool MD5DigestEqual_common(const unsigned char* a, const unsigned char* b) {
  for (int i = 0; i < 16; ++i)
    if (a[i] != b[i]) return 0;
  return 1;
}

LSBool MD5DigestIsNull_common(const unsigned char* digest) {
  for (int i = 0; i < 16; ++i)
    if (digest[i]) return 0;
  return 1;
}

uint32_t MD5DigestCalcFromLSStm_common(LSStm stream, unsigned char digest[16]) {
  MD5_CTX context;
  MD5Init_common(&context);
  unsigned char chunk[1024];
  uint32_t total = 0;
  for (;;) {
    const int32_t n = LudoSupport_StreamRead(chunk, 1, sizeof chunk, stream);
    // Zero or a negative count ends the loop, so the digest covers just the bytes counted in
    // total.
    if (n <= 0) break;
    const uint32_t got = n > int32_t(sizeof chunk) ? uint32_t(sizeof chunk) : uint32_t(n);
    MD5Update_common(&context, chunk, got);
    total += got;
  }
  MD5Final_common(digest, &context);
  return total;
}

int32_t MD5WrStmProc(const char* bytes, int32_t count, void* context) {
  if (count <= 0) return 0;
  MD5Update_common(static_cast<MD5_CTX*>(context), reinterpret_cast<const unsigned char*>(bytes),
                   static_cast<uint32_t>(count));
  return count;
}

// The stream procedure updates this context on each write, so the context must outlive the stream.
LSStm MD5CreateLSStm_common(MD5_CTX* context) {
  return LudoSupport_ProcWriteStream(MD5WrStmProc, 0, context);
}
