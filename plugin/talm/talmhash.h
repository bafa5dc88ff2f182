// The library's byte hash (the lookup2 hash): once over a buffer, or incrementally over data
// that arrives in pieces, with the same answer however the data is cut. All arithmetic is
// 32-bit with wrap-around; words are read least significant byte first.
#ifndef PLUGIN_TALM_TALMHASH_H
#define PLUGIN_TALM_TALMHASH_H

#include <cstdint>

uint32_t TALMBufferHashFunc(const unsigned char* k, uint32_t length, uint32_t initval,
                            void* clientData);

class TALMIncrementalHash {
public:
  explicit TALMIncrementalHash(uint32_t initval) { Reset(initval); }
  void Reset(uint32_t initval);
  void PushData(const unsigned char* data, uint32_t length);
  // Finishes the hash; a second call without Reset answers another value.
  uint32_t GetResult();

private:
  uint32_t a, b, c;
  unsigned char buffer[12];
  uint32_t pending;
  uint32_t total;
};

// The shape of TALMMemStorage::HashFunc: hash is a TALMIncrementalHash; answers its result on
// the last piece and 0 before.
uint32_t TALMIncrementalHashFunc(const void* data, uint32_t length, bool isLast, void* hash);

uint32_t TALMHashDouble(double value, uint32_t initval);

#endif
