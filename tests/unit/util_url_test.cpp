// URL cracking, reassembly, path canonicalisation, combining and comparing.
#include "host/core/memory.h"
#include "plugin/util/miURLUtils.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using testenv::LibraryTest;

// A missing part and an empty one both become "", so the tables can write "" for either.
std::string part(const char* p, int32_t n) {
  return p && n > 0 ? std::string(p, static_cast<std::size_t>(n)) : std::string();
}

std::string reassembled(const miUrlParts& parts) {
  // Exactly the size GetUrlLength asks for, so a miscount shows under ASan.
  std::vector<char> out(static_cast<std::size_t>(GetUrlLength(&parts)) + 1, '\x7F');
  // The buffer is filled with 0x7F beforehand. If the writer made fewer characters than
  // GetUrlLength counted, the last byte would still be 0x7F and the check below would fail.
  GetUrlAsString(&parts, out.data());
  EXPECT_EQ(out.back(), 0);
  return std::string(out.data());
}

TEST_F(LibraryTest, UrlCrackingTable) {
  struct Case {
    const char* url;
    // 0 is a scheme that is not known, such as "urn"; 1 to 4 are http, https, ftp and file; 5 is
    // no scheme. "http:/path" gets 5 because http without "//" is read as a relative URL, and the
    // scheme is dropped.
    int32_t id;
    const char *scheme, *user, *password, *host;
    uint32_t port;
    const char *path, *query, *fragment, *again;
  } cases[] = {
      {"http://u@Hx:8080/a/b?x=1#f", 1, "http", "u", "", "Hx", 8080, "/a/b", "?x=1", "#f",
       "http://u@hx:8080/a/b?x=1#f"},
      {"http://u:pw@h/", 1, "http", "u", "pw", "h", 80, "/", "", "", "http://u:pw@h/"},
      {"http://:pw@h/x", 1, "http", "", "pw", "h", 80, "/x", "", "", "http://:pw@h/x"},
      {"HTTP://host", 1, "HTTP", "", "", "host", 80, "", "", "", "http://host/"},
      {"https://host:/p", 2, "https", "", "", "host", 443, "/p", "", "", "https://host/p"},
      {"ftp://host:x/", 3, "ftp", "", "", "host", 0, "/", "", "", "ftp://host:0/"},
      {"http://h:12ab/", 1, "http", "", "", "h", 12, "/", "", "", "http://h:12/"},
      {"http://h:4294967295/", 1, "http", "", "", "h", 4294967295u, "/", "", "",
       "http://h:4294967295/"},
      {"http:/path", 5, "", "", "", "", 0, "/path", "", "", "/path"},
      {"http:path", 5, "", "", "", "", 0, "path", "", "", "path"},
      {"urn:a:b", 0, "urn", "", "", "", 0, "a:b", "", "", "urn:a:b"},
      {"mailto:a@b.c?s=1", 0, "mailto", "", "", "", 0, "a@b.c", "?s=1", "", "mailto:a@b.c?s=1"},
      {"//host/p", 5, "", "", "", "host", 0, "/p", "", "", "//host/p"},
      {":x", 5, "", "", "", "", 0, "x", "", "", "x"},
      {"a?b#c", 5, "", "", "", "", 0, "a", "?b", "#c", "a?b#c"},
      {"file://localhost/etc/x", 4, "file", "", "", "", 0, "/etc/x", "", "", "file:///etc/x"},
      {"file://server/share/x", 4, "file", "", "", "", 0, "//server/share/x", "", "",
       "file:////server/share/x"},
      {"file://C|/dir", 4, "file", "", "", "", 0, "/C|/dir", "", "", "file:///C|/dir"},
      {"file://///server/x", 4, "file", "", "", "", 0, "//server/x", "", "", "file:////server/x"},
      {"file:///a/b?q#f", 4, "file", "", "", "", 0, "/a/b", "?q", "#f", "file:///a/b?q#f"},
      // Kept as they are: the authority runs to the end of the string.
      {"http://host:80#top", 1, "http", "", "", "host", 80, "", "", "#top", "http://host/#top"},
      {"file://localhostx/a", 4, "file", "", "", "", 0, "/a", "", "", "file:///a"},
      {"http://host?x", 1, "http", "", "", "host?x", 80, "", "", "", "http://host?x/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    miUrlParts p;
    ASSERT_EQ(miCrackUrl(c.url, &p), 0);
    EXPECT_EQ(p.schemeId, c.id);
    EXPECT_EQ(part(p.scheme, p.schemeLen), c.scheme);
    EXPECT_EQ(part(p.user, p.userLen), c.user);
    EXPECT_EQ(part(p.password, p.passwordLen), c.password);
    EXPECT_EQ(part(p.host, p.hostLen), c.host);
    EXPECT_EQ(p.port, c.port);
    EXPECT_EQ(part(p.path, p.pathLen), c.path);
    EXPECT_EQ(part(p.query, p.queryLen), c.query);
    EXPECT_EQ(part(p.fragment, p.fragmentLen), c.fragment);
    // A part that is empty has no pointer.
    EXPECT_EQ(p.host == nullptr, p.hostLen == 0);
    // A null path goes with length 0 for every URL in this table. The empty string is the
    // exception, seen in UrlCrackingRefusals, where the path points at the input.
    EXPECT_EQ(p.path == nullptr, p.pathLen == 0);
    const std::string again = reassembled(p);
    EXPECT_EQ(again, c.again);
    // The normal form is stable.
    miUrlParts q;
    ASSERT_EQ(miCrackUrl(again.c_str(), &q), 0);
    EXPECT_EQ(reassembled(q), again);
  }
}

TEST_F(LibraryTest, UrlCrackingRefusals) {
  const char* malformed[] = {
      "file:",
      "//",
      "file://",
      "http://",
      "file://#x",
      "http://host#top",       // the authority swallows the fragment
      "http://u#@h/",          // the user part runs past the fragment mark
      "http://h:99999999999/", // a port that does not fit
      "http://h:4294967296/",
  };
  for (const char* url : malformed) {
    miUrlParts p;
    EXPECT_EQ(miCrackUrl(url, &p), kmiUrlMalformed) << url;
  }
  miUrlParts p;
  // A null argument has its own error code, so a caller can tell a wrong call from a wrong URL.
  EXPECT_EQ(miCrackUrl(nullptr, &p), kmiUrlBadArgument);
  EXPECT_EQ(miCrackUrl("http://h/", nullptr), kmiUrlBadArgument);
  const char* empty = "";
  // The empty string is a valid relative URL with no parts.
  ASSERT_EQ(miCrackUrl(empty, &p), 0);
  EXPECT_EQ(p.schemeId, kmiUrlSchemeNone);
  // This compares addresses, not text: the path has to point at the input itself.
  EXPECT_EQ(p.path, empty);
  EXPECT_EQ(p.pathLen, 0);
  EXPECT_EQ(reassembled(p), "");
}

TEST_F(LibraryTest, UrlDefaultPorts) {
  // 7 is no scheme's default, so it shows whether the call wrote to the port. A scheme without a
  // default must answer false and leave the caller's value alone.
  uint32_t port = 7;
  EXPECT_TRUE(GetDefaultPortForScheme(kmiUrlSchemeHttps, &port));
  EXPECT_EQ(port, 443u);
  // The casts give the list one element type, which the range loop needs to deduce it. 9 stands
  // for an id outside the known range.
  for (int id : {int(kmiUrlSchemeUnknown), int(kmiUrlSchemeFile), int(kmiUrlSchemeNone), 9}) {
    port = 7;
    EXPECT_FALSE(GetDefaultPortForScheme(id, &port));
    EXPECT_EQ(port, 7u);
  }
  miUrlParts p{};
  p.schemeId = kmiUrlSchemeFtp;
  p.port = 21;
  EXPECT_TRUE(PortIsDefault(&p));
  // Port 0 does not mean "unset" here. It differs from ftp's 21, so it counts as a port of its
  // own.
  p.port = 0;
  EXPECT_FALSE(PortIsDefault(&p));
  p.schemeId = kmiUrlSchemeFile;
  // A scheme without a default port has nothing to differ from, so its port 0 counts as the
  // default.
  EXPECT_TRUE(PortIsDefault(&p));
}

TEST_F(LibraryTest, UrlCompareStringsWithStop) {
  struct Case {
    const char* a;
    int la;
    const char* b;
    int lb;
    // Comparing ends at this character, and what follows does not count: "a:b" and "a:c" are the
    // same up to ':'. With 0 the lengths alone set the end, so "ab" and "abc" differ.
    char stop;
    // The null rows fix the edge cases. Two nulls are the same only if their lengths agree, 3 and
    // 3 but not 0 and 5. An empty string equals one that begins with the stop character, because
    // both end at once.
    bool nocase, same;
  } cases[] = {
      {"http:", 5, "HTTP:", 5, ':', true, true},   {"http:", 5, "HTTP:", 5, ':', false, false},
      {"https:", 6, "http:", 5, ':', true, false}, {"a:b", 3, "a:c", 3, ':', false, true},
      {"ab", 2, "abc", 3, ':', false, false},      {"ab", 2, "abc", 3, 0, false, false},
      {"ab", 2, "ab", 2, 0, false, true},          {nullptr, 0, nullptr, 5, 0, false, false},
      {nullptr, 3, nullptr, 3, 0, false, true},    {nullptr, 0, "x", 1, ':', false, false},
      {nullptr, 0, ":", 1, ':', false, true},      {"x", 0, nullptr, 0, ':', false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareStrings(c.a, c.la, c.b, c.lb, c.stop, c.nocase), c.same)
        << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
}

TEST_F(LibraryTest, UrlDosPathNormalising) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"file://C:\\dir\\f.txt", "file://C|/dir/f.txt"},
      {"FILE://x\\y", "FILE://x/y"},
      {"http://a\\b", "http://a\\b"},
      {"file:/C:\\x", "file:/C:\\x"},
  };
  for (const Case& c : cases) {
    std::vector<char> s(c.in, c.in + std::strlen(c.in) + 1);
    // Starts at a value that is no success, so the check below shows that the call itself sets the
    // error to 0.
    int err = 9;
    EXPECT_TRUE(InPlaceNormalizeDosPathToURL(s.data(), static_cast<int>(s.size()), &err));
    EXPECT_EQ(err, 0);
    EXPECT_STREQ(s.data(), c.out);
  }
  // A bare "file://" in a buffer of exactly its size: nothing past the zero is touched.
  std::vector<char> bare{'f', 'i', 'l', 'e', ':', '/', '/', '\0'};
  int err = 9;
  EXPECT_TRUE(InPlaceNormalizeDosPathToURL(bare.data(), 8, &err));
  EXPECT_STREQ(bare.data(), "file://");
  // A drive letter with nothing after it. Looking for the colon meets the terminator, the last
  // byte of the nine, and the string stays unchanged.
  std::vector<char> drive{'f', 'i', 'l', 'e', ':', '/', '/', 'C', '\0'};
  EXPECT_TRUE(InPlaceNormalizeDosPathToURL(drive.data(), 9, &err));
  EXPECT_STREQ(drive.data(), "file://C");
  // Only the first size characters are rewritten.
  char limited[] = "file://a\\b\\c";
  // Ten characters reach as far as the 'b'. The first backslash, the ninth character, is changed;
  // the second is the eleventh and stays.
  EXPECT_TRUE(InPlaceNormalizeDosPathToURL(limited, 10, &err));
  EXPECT_STREQ(limited, "file://a/b\\c");
  // Without a place for the error code the call fails as a whole, even though the other arguments
  // are good.
  EXPECT_FALSE(InPlaceNormalizeDosPathToURL(limited, 10, nullptr));
  EXPECT_FALSE(InPlaceNormalizeDosPathToURL(nullptr, 10, &err));
  EXPECT_EQ(err, kmiUrlBadArgument);
  EXPECT_FALSE(InPlaceNormalizeDosPathToURL(limited, 0, &err));
  EXPECT_EQ(err, kmiUrlBadArgument);
}

TEST_F(LibraryTest, UrlPathCanonicalising) {
  struct Case {
    // A ".." takes the segment before it away: "/a/b/../c/./d" loses "b" and then the ".", and
    // becomes "/a/c/d". With nothing left to take, the ".." itself is dropped, so "/../../x" is
    // "/x". An empty segment counts as one: in "a//../b" it is what the ".." removes.
    const char* in;
    // Puts the hex digits of whole escapes into lower case and nothing else. "%2E%2E" is not read
    // as "..", so it stays a segment, and "%zz" or a cut "%4" is left alone.
    bool lower;
    // The ends differ: "/a/.." keeps its leading slash and gives "/", while "/.." alone gives the
    // empty string.
    const char* out;
  } cases[] = {
      {"/a/b/../c/./d", false, "/a/c/d"},
      {"../x", false, "x"},
      {"/../x", false, "/x"},
      {"../../x", false, "x"},
      {"/../../x", false, "/x"},
      {"./a/./b/.", false, "a/b/"},
      {"././x", false, "x"},
      {"/./././x", false, "/x"},
      {"/a/b/../../c", false, "/c"},
      {"/a/b/c/../../../d", false, "/d"},
      {"/a/b/..", false, "/a/"},
      {"/a/..", false, "/"},
      {"a/..", false, ""},
      {"a/../../x", false, "x"},
      {"a//../b", false, "a/b"},
      {"/..", false, ""},
      {"/a/..b/c", false, "/a/..b/c"},
      {"/..x/y", false, "/..x/y"}, // a segment that only starts with two dots is a name
      {"", false, ""},
      {"/", false, "/"},
      {"%2E%2e%4A/%zz", true, "%2e%2e%4a/%zz"},
      {"%2E%4A", false, "%2E%4A"},
      {"/a/%2E%2E/b", true, "/a/%2e%2e/b"},
      {"%", true, "%"},
      {"%4", true, "%4"},
  };
  for (const Case& c : cases) {
    std::vector<char> s(c.in, c.in + std::strlen(c.in) + 1);
    CanonicalizePath(s.data(), c.lower);
    EXPECT_STREQ(s.data(), c.out) << c.in;
  }
  CanonicalizePath(nullptr, true);
  char cut[] = "abc";
  // Cuts out the characters from the first pointer up to the second and moves the rest down with
  // its zero. The answer is the address of the new terminator: "bc" ends at cut + 2.
  EXPECT_EQ(ExciseString(cut, cut + 1), cut + 2);
  EXPECT_STREQ(cut, "bc");
}

std::string combined(const char* base, const char* rel, int* err) {
  char out[256];
  // In goes the room, with the terminator; out comes the length without it. "<fail>" equals no
  // expected result, so a refused pair shows in the comparison.
  int size = sizeof out;
  if (!miCombineUrl(base, rel, out, &size, err)) return "<fail>";
  EXPECT_EQ(size, static_cast<int>(std::strlen(out)));
  return out;
}

TEST_F(LibraryTest, UrlCombiningTable) {
  struct Case {
    const char *base, *rel, *out;
  } cases[] = {
      {"http://h/a/b", "c", "http://h/a/c"},
      {"http://h/a/b", "/c", "http://h/c"},
      {"http://h/a/b", "?q", "http://h/a/b?q"},
      {"http://h/a/b", "//g/x", "http://g/x"},
      {"http://h/a/b", "ftp://f/", "ftp://f/"},
      {"http://h/a/b", "mailto:x@y", "mailto:x@y"},
      {"http://h/a/b", "", "http://h/a/b"},
      {"http://h/a/b#old", "", "http://h/a/b#old"},
      {"http://h/a/b?z#old", "#f", "http://h/a/b?z#f"},
      {"http://h/a/b?z", "c?y", "http://h/a/c?y"},
      {"http://h/a/b?z", "c", "http://h/a/c"},
      {"http://h/a/b/c", "../x", "http://h/a/x"},
      {"http://h/a/b/c", "./../../../x", "http://h/x"},
      {"http://h/a/b", "http:c", "http://h/a/c"},
      {"http://h/a/b", "HTTP://G/x", "http://g/x"},
      {"http://h:8080/a", "//g/x", "http://g/x"},
      {"http://h:8080/a", "b", "http://h:8080/b"},
      {"http://u:p@h/a", "b", "http://u:p@h/b"},
      {"http://h", "c", "http://h/c"},
      {"", "http://x/y", "http://x/y"},
      {"", "", ""},
      {"file://C:\\a\\b.txt", "c.txt", "file:///C|/a/c.txt"},
      {"urn:a:b", "c", "urn:c"},
      {"urn:a:b", "URN:c", "urn:c"},
      {"urn:a:b", "mailto:x", "mailto:x"},
  };
  // Traced for "./../../../x" on "/a/b/c": the directory "/a/b/" is put in front, two ".." climb
  // to the root, the third is dropped, and "/x" is left. "urn:a:b" has no slash, so "c" replaces
  // its whole path.
  for (const Case& c : cases) {
    int err = 9;
    EXPECT_EQ(combined(c.base, c.rel, &err), c.out) << c.base << " + " << c.rel;
    EXPECT_EQ(err, 0);
  }
}

TEST_F(LibraryTest, UrlCombiningSizesAndErrors) {
  // The size protocol: too small answers the size needed, which then suffices.
  char out[32];
  int size = 5, err = 0;
  EXPECT_FALSE(miCombineUrl("http://h/a/b", "c", out, &size, &err));
  EXPECT_EQ(err, kmiUrlBufferTooSmall);
  EXPECT_EQ(size, 13);
  // The size still holds the 13 from the refused call, 12 characters and the zero, and goes back
  // in as it is. This is how a caller is meant to retry.
  EXPECT_TRUE(miCombineUrl("http://h/a/b", "c", out, &size, &err));
  EXPECT_EQ(size, 12);
  EXPECT_STREQ(out, "http://h/a/c");

  struct Bad {
    const char *base, *rel;
    char* out;
    int size;
    int err;
  } bad[] = {
      {"http://", "c", out, 32, kmiUrlMalformed},
      {"http://h/", "http://", out, 32, kmiUrlMalformed},
      {nullptr, "c", out, 32, kmiUrlBadArgument},
      {"http://h/", nullptr, out, 32, kmiUrlBadArgument},
      {"http://h/", "c", nullptr, 32, kmiUrlBadArgument},
      {"http://h/", "c", out, 0, kmiUrlBadArgument},
  };
  for (const Bad& b : bad) {
    // Set again for each row, because it is both input and output and an earlier call may have
    // changed it.
    size = b.size;
    EXPECT_FALSE(miCombineUrl(b.base, b.rel, b.out, &size, &err));
    EXPECT_EQ(err, b.err) << (b.base ? b.base : "null");
  }
  EXPECT_FALSE(miCombineUrl("http://h/", "c", out, nullptr, &err));
  EXPECT_EQ(err, kmiUrlBadArgument);
  // With nowhere to put the error, false is all the caller learns.
  EXPECT_FALSE(miCombineUrl("http://h/", "c", out, &size, nullptr));

  // Running out of memory is reported as such, at each working buffer, and nothing is left.
  const std::size_t blocks = host::liveBlocks();
  // Makes the n-th allocation from here on fail, so each of the three working buffers is the
  // missing one in turn. The size must stay 32: on this error it is no answer about the room
  // needed.
  for (unsigned n = 1; n <= 3; ++n) {
    host::failAllocation(n);
    size = 32;
    EXPECT_FALSE(miCombineUrl("http://h/a/b", "c", out, &size, &err)) << n;
    EXPECT_EQ(err, kmiUrlNoMemory) << n;
    EXPECT_EQ(size, 32) << n;
    // Switched off again before anything else runs, or the failure could hit a later call or the
    // next test.
    host::failAllocation(0);
    EXPECT_EQ(host::liveBlocks(), blocks);
  }
}

TEST_F(LibraryTest, UrlCanonicalising) {
  struct Case {
    // Only the path is tidied; query and fragment are carried over. A relative URL works as well,
    // so "x/../y" is "y", and a DOS path comes out in the "C|" form with forward slashes.
    const char *in, *out;
  } cases[] = {
      {"http://h/a/./b/../c?x#y", "http://h/a/c?x#y"},
      {"HTTP://H:80/a/../b", "http://h/b"},
      {"http://h:81", "http://h:81/"},
      {"file://C|/a/../b", "file:///C|/b"},
      {"file://C|/a\\b", "file:///C|/a/b"},
      {"x/../y", "y"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char out[64];
    int size = sizeof out, err = 9;
    ASSERT_TRUE(miCanonicalizeUrl(c.in, out, &size, &err)) << c.in;
    EXPECT_EQ(err, 0);
    EXPECT_STREQ(out, c.out);
    EXPECT_EQ(size, static_cast<int>(std::strlen(c.out)));
  }
  char small[4];
  int size = sizeof small, err = 0;
  EXPECT_FALSE(miCanonicalizeUrl("http://h/a", small, &size, &err));
  EXPECT_EQ(err, kmiUrlBufferTooSmall);
  EXPECT_EQ(size, 11);
  // The refused call left 11 here. Passing that on with a 4-byte array would promise room that is
  // not there.
  size = sizeof small;
  EXPECT_FALSE(miCanonicalizeUrl("//", small, &size, &err));
  EXPECT_EQ(err, kmiUrlMalformed);
  EXPECT_FALSE(miCanonicalizeUrl(nullptr, small, &size, &err));
  EXPECT_EQ(err, kmiUrlBadArgument);
  host::failAllocation(1);
  size = sizeof small;
  EXPECT_FALSE(miCanonicalizeUrl("http://h/a", small, &size, &err));
  host::failAllocation(0);
  EXPECT_EQ(err, kmiUrlNoMemory);
}

TEST_F(LibraryTest, UrlComparingTable) {
  struct Case {
    const char *a, *b;
    uint32_t flags, result;
  } cases[] = {
      {"http://h/a/b.html", "http://h/a/c/d.html", 0x20, 3},
      {"http://h/a/c/d.html", "http://h/a/b.html", 0x20, 5},
      {"http://h/a/x", "http://h/a/y", 0x20, 7},
      {"http://h/x/a", "http://h/y/b", 0x20, 0},
      {"http://h/a/b", "http://h/a/b", 0x20, 1},
      {"http://h/a/./b", "http://h/a/c/../b", 0x20, 1},
      {"http://h/A", "http://h/a", 0x20, 7},
      {"http://h/A", "http://h/a", 0x420, 1},
      {"http://h/%7E", "http://h/%7e", 0x20, 7},
      {"http://h/%7E", "http://h/%7e", 0x2020, 1},
      {"http://h", "http://g", 0x20, 1}, // two empty paths are equal
      {"http://h/", "https://h/", 0x1, 0},
      {"http://h/", "HTTP://x/", 0x1, 1},
      {"http://H/", "http://h/", 0x2, 1},
      {"http://h/", "http://g/", 0x2, 0},
      {"http:/x", "http:/y", 0x2, 1},   // both without a host
      {"http://h/", "http:/y", 0x2, 0}, // one without
      {"http://h:80/", "http://h/", 0x4, 1},
      {"http://h:81/", "http://h/", 0x4, 0},
      {"http://U@h/", "http://u@h/", 0x8, 0},
      {"http://U@h/", "http://u@h/", 0x108, 1},
      {"http://u:P@h/", "http://u:p@h/", 0x10, 0},
      {"http://u:P@h/", "http://u:p@h/", 0x210, 1},
      {"http://h/?a", "http://h/?A", 0x80, 0},
      {"http://h/?a", "http://h/?A", 0x1080, 1},
      {"http://h/?a", "http://h/", 0x80, 0},
      {"http://h/x#a", "http://h/x#b", 0xFFFF, 1}, // fragments never count
      {"http://h/x", "ftp://g/y", 0, 1},
      {"file://C:\\a\\b", "file://C|/a/b", 0x25, 1},
  };
  // Paths are tidied before they are compared, so "/a/./b" equals "/a/c/../b". Case counts unless
  // a further bit lifts it: "/A" and "/a" give 7 with 0x20 and 1 with 0x420.
  for (const Case& c : cases) {
    int err = 9;
    EXPECT_EQ(miCompareUrl(c.a, c.b, c.flags, &err), c.result)
        << c.a << " vs " << c.b << " flags " << std::hex << c.flags;
    EXPECT_EQ(err, 0);
  }
}

TEST_F(LibraryTest, UrlComparingErrors) {
  int err = 0;
  EXPECT_EQ(miCompareUrl("http://", "http://h/", 0x20, &err), kmiUrlCmpError);
  EXPECT_EQ(err, kmiUrlMalformed);
  // With flags 0 no part would be compared, yet both strings are still cracked first, so a
  // malformed one is an error here too.
  EXPECT_EQ(miCompareUrl("http://h/", "http://", 0, &err), kmiUrlCmpError);
  EXPECT_EQ(err, kmiUrlMalformed);
  EXPECT_EQ(miCompareUrl(nullptr, "http://h/", 0x20, &err), kmiUrlCmpError);
  EXPECT_EQ(err, kmiUrlBadArgument);
  // Here the error pointer may be null, unlike in miCombineUrl: the result has a value of its own
  // for failure.
  EXPECT_EQ(miCompareUrl("http://h/a", "http://h/a", 0x20, nullptr), 1u);
  const std::size_t blocks = host::liveBlocks();
  // Comparing two paths makes four allocations. Each one fails in turn, and the block count shows
  // that those made before it are released.
  for (unsigned n = 1; n <= 4; ++n) {
    host::failAllocation(n);
    EXPECT_EQ(miCompareUrl("http://h/a/x", "http://h/b/y", 0x20, &err), kmiUrlCmpError) << n;
    host::failAllocation(0);
    EXPECT_EQ(err, kmiUrlNoMemory) << n;
    EXPECT_EQ(host::liveBlocks(), blocks);
  }
}

} // namespace
