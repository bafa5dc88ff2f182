// MD5 over host streams: the RFC 1321 suite, reads in blocks and writes byte by byte.
#include "plugin/shell/miHFT.h"
#include "plugin/util/miMD5.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using testenv::LibraryTest;

// Checks the MD5 helpers against known digests and against each other. Digests are compared as hex
// text, and once hashes a whole string in a single update, as the reference for the chunked reads.
// A context is initialised, fed by updates or through a write stream, and then finished, which
// also wipes it.
std::string hex(const unsigned char* d) {
  std::string s;
  // Two digits and the terminator that snprintf adds.
  char b[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(b, sizeof b, "%02x", d[i]);
    s += b;
  }
  return s;
}

std::string once(const std::string& text) {
  MD5_CTX c;
  MD5Init_common(&c);
  MD5Update_common(&c, reinterpret_cast<const unsigned char*>(text.data()),
                   static_cast<uint32_t>(text.size()));
  unsigned char d[16];
  MD5Final_common(d, &c);
  return hex(d);
}

TEST_F(LibraryTest, MD5OfTheRFCSuiteThroughMemoryStreams) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    LSStm s = LudoSupport_MemoryStream(c.input.data(), static_cast<int32_t>(c.input.size()));
    MD5Digest d = MD5DigestNew_common();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(MD5DigestIsNull_common(d));
    // The answer is the number of bytes read, so 0 for the empty input is no failure: its digest
    // is still filled in.
    EXPECT_EQ(MD5DigestCalcFromLSStm_common(s, d), c.input.size());
    EXPECT_EQ(hex(d), c.digest) << c.input;
    EXPECT_FALSE(MD5DigestIsNull_common(d));
    LudoSupport_StreamClose(s);
    MD5DigestDelete_common(d);
  }
}

TEST_F(LibraryTest, MD5InChunksAndByteByByteAgrees) {
  // The step 31 is odd, so the bytes run through all 256 values, zero included, and lengths have
  // to be passed along. 1025 is also one more than a multiple of MD5's 64-byte block, which leaves
  // a single byte for the final step.
  std::string text;
  for (int i = 0; i < 1025; ++i)
    text.push_back(static_cast<char>(i * 31 + 7));
  LSStm s = LudoSupport_MemoryStream(text.data(), 1025);
  unsigned char a[16], b[16];
  EXPECT_EQ(MD5DigestCalcFromLSStm_common(s, a), 1025u); // blocks of 1,024 and 1
  LudoSupport_StreamClose(s);
  EXPECT_EQ(hex(a), once(text));

  MD5_CTX c;
  MD5Init_common(&c);
  // Each write to w goes into c, so w is closed before the context is finished.
  LSStm w = MD5CreateLSStm_common(&c);
  for (char ch : text)
    ASSERT_EQ(LudoSupport_StreamWrite(&ch, 1, 1, w), 1);
  LudoSupport_StreamClose(w);
  MD5Final_common(b, &c);
  EXPECT_TRUE(MD5DigestEqual_common(a, b));
  const unsigned char zero[16] = {};
  // Looks at the raw bytes of the whole struct, so a leftover in any member would show.
  for (unsigned char x : std::string(reinterpret_cast<const char*>(&c), sizeof c))
    EXPECT_EQ(x, 0); // the context is cleared when finished
  EXPECT_FALSE(MD5DigestEqual_common(a, zero));
}

} // namespace
