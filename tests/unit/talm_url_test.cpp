// The library's URL value: parts and scheme ids, rebuilding, strings in and out, resolution,
// canonical form and comparison.
#include "plugin/talm/talmurl.h"
#include "plugin/util/miURLUtils.h"
#include "tests/support/plugin_env.h"
#include "tests/unit/talm_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const unsigned char* u(const char* s) {
  return reinterpret_cast<const unsigned char*>(s);
}
std::string text(const TALMURL& url) {
  return reinterpret_cast<const char*>(url.GetConstCString());
}
std::string part(const unsigned char* p, uint32_t n) {
  return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string("<null>");
}
std::wstring wide(const TALMString& s) {
  std::wstring w;
  for (auto it = s.begin(); it != s.end(); ++it)
    w.push_back(static_cast<wchar_t>(*it));
  return w;
}

// The URL functions take their scratch memory from the host.
class URLTest : public testenv::LibraryTest {
protected:
  void SetUp() override {
    LibraryTest::SetUp();
    TALMSetPageSizeForTesting(4096);
    TALMURL::TALMURLSetDefaultAllocator(TALMRefcountPointer<AllocatorBase>(&alloc));
    TALMStringSetDefaultAllocator(TALMRefcountPointer<AllocatorBase>(&alloc));
  }
  void TearDown() override {
    TALMURL::TALMURLSetDefaultAllocator(TALMRefcountPointer<AllocatorBase>());
    TALMStringSetDefaultAllocator(TALMRefcountPointer<AllocatorBase>());
    TALMSetPageSizeForTesting(0);
    LibraryTest::TearDown();
  }
  static TALMString str(const std::wstring& w) {
    TALMString s;
    s.appendUCS4(w.data(), uint32_t(w.size()));
    return s;
  }
  talmtest::CountingAllocator alloc;
};

TEST_F(URLTest, EmptyURL) {
  TALMURL url;
  EXPECT_EQ(url.GetLength(), 0u);
  EXPECT_EQ(url.GetConstCString(), TALMURL::m_sEmptyString);
  EXPECT_FALSE(url.IsAbsolute());
  EXPECT_EQ(url.CreateTALMString().size(), 0u);
}

TEST_F(URLTest, TextAndCopies) {
  TALMURL a(u("http://h/a"));
  EXPECT_EQ(a.GetLength(), 11u);
  TALMURL b(a);
  EXPECT_EQ(b.GetStorage().GetStorageWord(), a.GetStorage().GetStorageWord());
  b.GetCString()[7] = 'x';
  EXPECT_EQ(text(a), "http://h/a");
  EXPECT_EQ(text(b), "http://x/a");
  a = a;
  EXPECT_EQ(text(a), "http://h/a");
  a = u("x");
  EXPECT_EQ(a.GetLength(), 2u);
  EXPECT_EQ(text(a), "x");
  a = u("a much longer text than before");
  EXPECT_EQ(text(a), "a much longer text than before");
}

TEST_F(URLTest, ParsesHttpWithDefaultPort) {
  TALMURL url(u("http://h/a"));
  TALMURLParts parts;
  url.ParseIntoComponents(&parts);
  EXPECT_EQ(parts.schemeID, TALMURLParts::kSchemeHttp);
  EXPECT_EQ(parts.port, 80u);
  EXPECT_EQ(part(parts.host, parts.hostLength), "h");
  EXPECT_EQ(part(parts.path, parts.pathLength), "/a");
  EXPECT_EQ(parts.user, nullptr);
  EXPECT_EQ(parts.userLength, 0u);
  EXPECT_TRUE(parts.PortIsDefault());
  EXPECT_EQ(text(TALMURL(parts)), "http://h/a");
}

TEST_F(URLTest, SchemeIdsAndPorts) {
  struct Case {
    const char* url;
    uint32_t id;
    uint32_t port;
    bool portDefault;
  } cases[] = {
      {"HTTP://h/a", TALMURLParts::kSchemeHttp, 80, true},
      {"http://h:8080/a", TALMURLParts::kSchemeHttp, 8080, false},
      {"https://h/", TALMURLParts::kSchemeHttps, 443, true},
      {"FtP://h/", TALMURLParts::kSchemeFtp, 21, true},
      {"file:///tmp/a", TALMURLParts::kSchemeFile, 0, true},
      {"gopher://h/", TALMURLParts::kSchemeOther, 0, true},
      {"gopher://h:70/", TALMURLParts::kSchemeOther, 70, false},
      {"a/b.pdf", TALMURLParts::kSchemeNone, 0, true},
      {"http://h:21/", TALMURLParts::kSchemeHttp, 21, false},
  };
  for (const auto& c : cases) {
    TALMURLParts parts;
    TALMURL(u(c.url)).ParseIntoComponents(&parts);
    EXPECT_EQ(parts.schemeID, c.id) << c.url;
    EXPECT_EQ(parts.port, c.port) << c.url;
    EXPECT_EQ(parts.PortIsDefault(), c.portDefault) << c.url;
  }
  TALMURLParts parts;
  TALMURL(u("http://h:8080/a")).ParseIntoComponents(&parts);
  EXPECT_EQ(text(TALMURL(parts)), "http://h:8080/a");
}

TEST_F(URLTest, PortIsWrittenAsTheNumberItIs) {
  TALMURLParts parts;
  TALMURL(u("http://h/a")).ParseIntoComponents(&parts);
  for (uint32_t port : {1u, 65535u, 4294967295u}) {
    parts.port = port;
    EXPECT_EQ(text(TALMURL(parts)), "http://h:" + std::to_string(port) + "/a");
  }
}

TEST_F(URLTest, RoundTripsOverURLShapes) {
  struct Case {
    const char* url;
    const char* rebuilt; // null: the URL itself
  } cases[] = {
      {"http://example.com/index.html", nullptr},
      {"http://example.com", "http://example.com/"},
      {"https://www.example.org/a/b/c.pdf?x=1&y=2", nullptr},
      {"https://www.example.org/a/b/c.pdf#page=3", nullptr},
      {"https://www.example.org/a?x=1#frag", nullptr},
      {"?only=query", nullptr},
      {"#only-fragment", nullptr},
      {"?q#f", nullptr},
      {"http://[::1]:8080/path", nullptr},
      {"http://[2001:db8::7]/", nullptr},
      {"ftp://user:secret@ftp.example.com/pub/file.txt", nullptr},
      {"ftp://user@ftp.example.com/pub/", nullptr},
      {"ftp://:pw@h/p", nullptr}, // a password without a user keeps its ":" and "@"
      {"http://user:pa%20ss@h:8000/p", nullptr},
      {"file:///tmp/report.pdf", nullptr},
      {"file:///C|/Documents/a.pdf", nullptr},
      {"file://localhost/etc/hosts", "file:///etc/hosts"},
      {"mailto:someone@example.com", nullptr},
      {"mailto:a@example.com?subject=Hello%20there", nullptr},
      {"news:comp.text.pdf", nullptr},
      {"urn:isbn:0451450523", nullptr},
      {"relative/path/doc.pdf", nullptr},
      {"/absolute/path?x", nullptr},
      {"doc.pdf#page=2", nullptr},
  };
  for (const auto& c : cases) {
    TALMURL url(u(c.url));
    TALMURLParts parts;
    ASSERT_NO_THROW(url.ParseIntoComponents(&parts)) << c.url;
    TALMURL rebuilt(parts);
    std::string want = c.rebuilt ? c.rebuilt : c.url;
    EXPECT_EQ(text(rebuilt), want) << c.url;
    EXPECT_EQ(rebuilt.GetLength(), want.size() + 1) << c.url;
    // The rebuilt URL cracks to the same parts.
    TALMURLParts again;
    rebuilt.ParseIntoComponents(&again);
    EXPECT_EQ(again.schemeID, parts.schemeID) << c.url;
    EXPECT_EQ(part(again.host, again.hostLength), part(parts.host, parts.hostLength)) << c.url;
    EXPECT_EQ(again.port, parts.port) << c.url;
    EXPECT_EQ(part(again.query, again.queryLength), part(parts.query, parts.queryLength)) << c.url;
    EXPECT_EQ(part(again.fragment, again.fragmentLength),
              part(parts.fragment, parts.fragmentLength))
        << c.url;
  }
}

TEST_F(URLTest, PartsOfRealWorldShapes) {
  TALMURLParts p;
  TALMURL(u("ftp://user:secret@ftp.example.com:2121/pub/f.txt?x#y")).ParseIntoComponents(&p);
  EXPECT_EQ(part(p.scheme, p.schemeLength), "ftp");
  EXPECT_EQ(part(p.user, p.userLength), "user");
  EXPECT_EQ(part(p.password, p.passwordLength), "secret");
  EXPECT_EQ(part(p.host, p.hostLength), "ftp.example.com");
  EXPECT_EQ(p.port, 2121u);
  EXPECT_EQ(part(p.path, p.pathLength), "/pub/f.txt");
  EXPECT_EQ(part(p.query, p.queryLength), "?x");
  EXPECT_EQ(part(p.fragment, p.fragmentLength), "#y");

  TALMURL(u("http://[fe80::1%25eth0]:81/")).ParseIntoComponents(&p);
  EXPECT_EQ(part(p.host, p.hostLength), "[fe80::1%25eth0]");
  EXPECT_EQ(p.port, 81u);

  TALMURL(u("mailto:x@y.org")).ParseIntoComponents(&p);
  EXPECT_EQ(p.schemeID, TALMURLParts::kSchemeOther);
  EXPECT_EQ(part(p.path, p.pathLength), "x@y.org");
  EXPECT_EQ(p.host, nullptr);
}

TEST_F(URLTest, MalformedURLThrowsInvalidURL) {
  TALMURL url(u("http:///nohost"));
  TALMURLParts parts;
  EXPECT_THROW(url.ParseIntoComponents(&parts), TALMInvalidURLException);
  EXPECT_FALSE(url.IsValid());
  EXPECT_TRUE(TALMURL(u("http://h/")).IsValid());
  EXPECT_THROW(url.IsAbsolute(), TALMInvalidURLException);
}

TEST_F(URLTest, ErrorCodesBecomeExceptions) {
  EXPECT_THROW(TALMURL::ThrowExceptionFromOVTEErrorCode(-7), TALMMemoryException);
  EXPECT_THROW(TALMURL::ThrowExceptionFromOVTEErrorCode(-5), TALMInvalidURLException);
  EXPECT_THROW(TALMURL::ThrowExceptionFromOVTEErrorCode(-2), TALMRuntimeException);
  EXPECT_THROW(TALMURL::ThrowExceptionFromOVTEErrorCode(-3), TALMRuntimeException);
}

TEST_F(URLTest, ParseFileName) {
  struct Case {
    const char* url;
    const char* name; // null: none
  } cases[] = {
      {"http://h/dir/file.pdf", "file.pdf"},
      {"http://h/dir/", nullptr},
      {"a.pdf", "a.pdf"},
      {"http://h", nullptr},
      {"file:///tmp/x.txt?q", "x.txt"},
  };
  for (const auto& c : cases) {
    TALMURL url(u(c.url));
    uint32_t n = 99;
    const unsigned char* p = url.ParseFileName(&n);
    if (!c.name) {
      EXPECT_EQ(p, nullptr) << c.url;
      EXPECT_EQ(n, 0u) << c.url;
      continue;
    }
    ASSERT_NE(p, nullptr) << c.url;
    EXPECT_EQ(part(p, n), c.name) << c.url;
    EXPECT_GE(p, url.GetConstCString());
    EXPECT_LT(p, url.GetConstCString() + url.GetLength());
  }
}

TEST_F(URLTest, StringsInAndOut) {
  struct Case {
    std::wstring in;
    std::string bytes;
  } cases[] = {
      {L"caf\u00e9", "caf\xe9"},
      {L"\u20ac", "%E2%82%AC"},
      {L"a b", "a b"},
      {L"http://h/\u00e9\u20ac", "http://h/%C3%A9%E2%82%AC"},
      {L"x\U0001F600", "x%F0%9F%98%80"},
  };
  for (const auto& c : cases) {
    TALMURL url(str(c.in));
    EXPECT_EQ(text(url), c.bytes);
    EXPECT_EQ(url.GetLength(), c.bytes.size() + 1);
    EXPECT_EQ(wide(url.CreateTALMString()), c.in);
  }
  EXPECT_EQ(TALMURL(TALMString()).GetLength(), 0u);
}

TEST_F(URLTest, TextToString) {
  struct Case {
    const char* url;
    std::wstring out;
  } cases[] = {
      {"a%20b", L"a%20b"},         // escapes of ASCII stay
      {"caf%C3%A9", L"caf\u00e9"}, // escapes of UTF-8 are decoded
      {"a%2", L"a%2"},             // unfinished escape
      {"a%zz", L"a%zz"},           // bad escape
      {"%E9", L"%E9"},             // not UTF-8
      {"x\xe9", L"x\u00e9"},       // raw bytes are code points
      {"a", L"a"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wide(TALMURL(u(c.url)).CreateTALMString()), c.out) << c.url;
}

TEST_F(URLTest, RemoveFragment) {
  TALMURL url(u("x#y"));
  url.RemoveFragmentIfAny();
  EXPECT_EQ(text(url), "x");
  EXPECT_EQ(url.GetLength(), 2u);
  TALMURL plain(u("http://h/a"));
  TALMURL shared(plain);
  plain.RemoveFragmentIfAny();
  EXPECT_EQ(text(plain), "http://h/a");
  TALMURL empty;
  empty.RemoveFragmentIfAny();
  EXPECT_EQ(empty.GetLength(), 0u);
  TALMURL a(u("http://h/p#f"));
  TALMURL b(a);
  a.RemoveFragmentIfAny();
  EXPECT_EQ(text(a), "http://h/p");
  EXPECT_EQ(text(b), "http://h/p#f");
}

TEST_F(URLTest, Compare) {
  TALMURL a(u("http://h/dir/a.pdf#one"));
  EXPECT_TRUE(a.Compare(u("http://h/dir/a.pdf#two")));
  EXPECT_FALSE(a.Compare(u("http://h/dir/A.pdf")));
  EXPECT_TRUE(a.Compare(a));
  TALMURL copy(a);
  EXPECT_TRUE(a.Compare(copy));
  EXPECT_TRUE(a.Compare(u("HTTP://H/dir/a.pdf")));
  EXPECT_FALSE(a.Compare(u("http://h/dir/a.pdf?q")));
  EXPECT_TRUE(a.CompareAdvanced(u("http://h/dir/a.pdf?q"), 0x3F) == 1);
  EXPECT_FALSE(a.Compare(u("http://h:81/dir/a.pdf")));
  EXPECT_FALSE(a.Compare(u("http://u@h/dir/a.pdf")));
  EXPECT_TRUE(a.CompareAdvanced(u("http://h/DIR/a.pdf"), 0x7F | TALMURL::kComparePathNoCase));
}

TEST_F(URLTest, CompareRelations) {
  TALMURL a(u("http://h/dir/a.pdf"));
  const uint32_t rel = 0x7F | TALMURL::kCompareRelation;
  EXPECT_EQ(a.CompareAdvanced(u("http://h/dir/a.pdf"), rel), TALMURL::kRelationIdentical);
  EXPECT_EQ(a.CompareAdvanced(u("http://h/dir/b.pdf"), rel), TALMURL::kRelationSameDirectory);
  EXPECT_EQ(a.CompareAdvanced(u("http://h/dir/sub/b.pdf"), rel), TALMURL::kRelationOtherInsideThis);
  EXPECT_EQ(a.CompareAdvanced(u("http://h/b.pdf"), rel), TALMURL::kRelationThisInsideOther);
  EXPECT_EQ(a.CompareAdvanced(u("http://other/b.pdf"), rel), TALMURL::kRelationNone);
  // Without the relation flag a relation is no match.
  EXPECT_EQ(a.CompareAdvanced(u("http://h/dir/b.pdf"), 0x7F), 0u);
}

TEST_F(URLTest, MakeAbsolute) {
  TALMURL url(u("b/c.pdf"));
  url.MakeAbsolute(u("http://h/a/index.html"));
  EXPECT_EQ(text(url), "http://h/a/b/c.pdf");
  TALMURL base(u("http://h/x/"));
  TALMURL rel(u("../y"));
  rel.MakeAbsolute(base);
  EXPECT_EQ(text(rel), "http://h/y");
  EXPECT_TRUE(rel.IsAbsolute());
}

TEST_F(URLTest, MakeAbsoluteLongerThanTheStackBuffer) {
  std::string name(400, 'n');
  TALMURL url(u(name.c_str()));
  url.MakeAbsolute(u("http://h/a/index.html"));
  EXPECT_EQ(text(url), "http://h/a/" + name);
  EXPECT_EQ(url.GetLength(), 11 + name.size() + 1);
}

TEST_F(URLTest, MakeCanonical) {
  TALMURL url(u("HTTP://H/a/./b/../c"));
  url.MakeCanonical(0);
  TALMURLParts p;
  url.ParseIntoComponents(&p);
  EXPECT_EQ(part(p.path, p.pathLength), "/a/c");
  TALMURL relative(u("a/b"));
  EXPECT_THROW(relative.MakeCanonical(0), TALMRuntimeException);
  std::string longPath;
  for (int i = 0; i < 80; ++i)
    longPath += "/seg";
  TALMURL big(u(("http://h" + longPath + "/./x").c_str()));
  big.MakeCanonical(0);
  EXPECT_EQ(text(big), "http://h" + longPath + "/x");
}

TEST_F(URLTest, OwnAnswererKeepsItsHolderAlive) {
  TALMURL::TALMURLSetDefaultAllocator(TALMRefcountPointer<AllocatorBase>());
  TALMURL::TALMURLSetDefaultAllocator(TALMRefcountPointer<AllocatorBase>());
  auto holder = TALMURLQuestionAnswerer::Construct(TALMRefcountPointer<AllocatorBase>(&alloc));
  TALMURLQuestionAnswerer* raw = holder.get();
  {
    TALMURL url(u("http://h/a"), *holder);
    EXPECT_EQ(raw->GetRefCountForTesting(), 2u);
    holder = nullptr;
    TALMURL copy(url);
    copy = str(L"\u20ac");
    EXPECT_EQ(text(copy), "%E2%82%AC");
    EXPECT_EQ(text(url), "http://h/a");
    url.MakeAbsolute(u("http://h/"));
  }
  EXPECT_EQ(alloc.liveBlocks(), 0u);
}

TEST_F(URLTest, DefaultAnswererWithoutAllocatorThrows) {
  TALMURL::TALMURLSetDefaultAllocator(TALMRefcountPointer<AllocatorBase>());
  EXPECT_THROW(TALMURL(u("x")), TALMMemoryException);
  TALMURL empty;
  EXPECT_EQ(empty.GetLength(), 0u);
}

TEST_F(URLTest, NoOps) {
  TALMURL url(u("http://h/a%20b"));
  url.Encode(1, 2);
  EXPECT_EQ(url.Decode(0), 0u);
  EXPECT_EQ(url.AnalyzeEncodingState(), 0u);
  EXPECT_FALSE(url.HasUnsafeChars(true));
  EXPECT_EQ(url.Hash(true, nullptr, nullptr), 0u);
  EXPECT_EQ(text(url), "http://h/a%20b");
}

TEST_F(URLTest, SchemeTable) {
  const char* names[] = {"http", "https", "file", "ftp"};
  const uint32_t ids[] = {2, 3, 5, 4};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(s_SchemeMappingTable[i].name, names[i]);
    EXPECT_EQ(s_SchemeMappingTable[i].id, ids[i]);
  }
}

} // namespace
