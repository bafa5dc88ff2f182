/*
 * Hashes bytes in 12-byte blocks over three 32-bit state words, then folds in the total length and
 * the 0 to 11 bytes left over. The one-shot and incremental forms share block and finish, which
 * keeps their answers equal. The incremental form only has to hold back an incomplete block
 * between pushes.
 */
#include "talmhash.h"

#include <cstring>

namespace {

inline void mix(uint32_t& a, uint32_t& b, uint32_t& c) {
  a -= b;
  a -= c;
  a ^= (c >> 13);
  b -= c;
  b -= a;
  b ^= (a << 8);
  c -= a;
  c -= b;
  c ^= (b >> 13);
  a -= b;
  a -= c;
  a ^= (c >> 12);
  b -= c;
  b -= a;
  b ^= (a << 16);
  c -= a;
  c -= b;
  c ^= (b >> 5);
  a -= b;
  a -= c;
  a ^= (c >> 3);
  b -= c;
  b -= a;
  b ^= (a << 10);
  c -= a;
  c -= b;
  c ^= (b >> 15);
}

inline uint32_t word(const unsigned char* k) {
  return k[0] + (uint32_t(k[1]) << 8) + (uint32_t(k[2]) << 16) + (uint32_t(k[3]) << 24);
}

inline void block(const unsigned char* k, uint32_t& a, uint32_t& b, uint32_t& c) {
  a += word(k);
  b += word(k + 4);
  c += word(k + 8);
  mix(a, b, c);
}

// Steps 3 to 5: the length, the 0-11 remaining bytes, the last mix.
uint32_t finish(const unsigned char* r, uint32_t rest, uint32_t length, uint32_t& a, uint32_t& b,
                uint32_t& c) {
  c += length;
  for (uint32_t i = 0; i < rest; ++i) {
    uint32_t v = r[i];
    // The first eight bytes fill a and b from the lowest byte up. Bytes 8 to 10 start at bit 8 of
    // c, because its low byte is left to the length: byte 8 shifts by 8, byte 10 by 24.
    if (i < 4)
      a += v << (8 * i);
    else if (i < 8)
      b += v << (8 * (i - 4));
    else
      c += v << (8 * (i - 7));
  }
  mix(a, b, c);
  return c;
}

} // namespace

uint32_t TALMBufferHashFunc(const unsigned char* k, uint32_t length, uint32_t initval, void*) {
  uint32_t a = 0x9E3779B9u, b = 0x9E3779B9u, c = initval;
  uint32_t left = length;
  while (left >= 12) {
    block(k, a, b, c);
    k += 12;
    left -= 12;
  }
  return finish(k, left, length, a, b, c);
}

void TALMIncrementalHash::Reset(uint32_t initval) {
  a = b = 0x9E3779B9u;
  c = initval;
  pending = 0;
  total = 0;
}

void TALMIncrementalHash::PushData(const unsigned char* data, uint32_t length) {
  total += length;
  if (pending) {
    // Tops up the held block first. With 5 bytes pending and 20 arriving, 7 complete it, the loop
    // hashes 12 more and 1 stays pending.
    uint32_t take = 12 - pending < length ? 12 - pending : length;
    std::memcpy(buffer + pending, data, take);
    pending += take;
    data += take;
    length -= take;
    // The block is still short, so everything given is already stored and nothing may be mixed
    // yet.
    if (pending < 12) return;
    block(buffer, a, b, c);
    pending = 0;
  }
  while (length >= 12) {
    block(data, a, b, c);
    data += 12;
    length -= 12;
  }
  if (length) std::memcpy(buffer, data, length);
  pending = length;
}

uint32_t TALMIncrementalHash::GetResult() {
  return finish(buffer, pending, total, a, b, c);
}

uint32_t TALMIncrementalHashFunc(const void* data, uint32_t length, bool isLast, void* hash) {
  TALMIncrementalHash* h = static_cast<TALMIncrementalHash*>(hash);
  if (length) h->PushData(static_cast<const unsigned char*>(data), length);
  return isLast ? h->GetResult() : 0;
}

uint32_t TALMHashDouble(double value, uint32_t initval) {
  // Hashes the stored bytes of the value, so 0.0 and -0.0 differ although they compare equal.
  unsigned char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  return TALMBufferHashFunc(bytes, sizeof value, initval, nullptr);
}
