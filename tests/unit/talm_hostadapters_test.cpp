// The foundation library against host objects: texts, PDF objects, a document's base URL and
// paths, temporary names, the no-throw releases, the modified-mark scope, the stack-or-heap
// buffer and the fixed-point helpers.
#include "plugin/shell/miHFT.h"
#include "plugin/talm/talmhostadapters.h"
#include "plugin/talm/talmludoerrors.h"
#include "host/view/documents.h"
#include "tests/support/plugin_env.h"
#include "tests/support/files.h"
#include "tests/unit/talm_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const unsigned char* u(const char* s) {
  return reinterpret_cast<const unsigned char*>(s);
}
// Each step of the iterator is taken as one whole character, so texts beyond the BMP compare equal
// only where wchar_t holds 32 bits.
std::wstring wide(const TALMString& s) {
  std::wstring w;
  for (auto it = s.begin(); it != s.end(); ++it)
    w.push_back(static_cast<wchar_t>(*it));
  return w;
}

class HostAdaptersTest : public testenv::LibraryTest {
protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // The page size is fixed for the test and set back to 0 in TearDown, so it does not carry over
    // to other tests.
    TALMSetPageSizeForTesting(4096);
    alloc = GenericOpNewAllocator::Construct();
    TALMStringSetDefaultAllocator(alloc);
    TALMURL::TALMURLSetDefaultAllocator(alloc);
  }
  void TearDown() override {
    // Documents are closed while the allocator is still in place. The two library-wide defaults
    // are then cleared before the fixture drops its own reference, so neither keeps the allocator
    // into the next test.
    host::view::closeAllViewerDocuments();
    TALMURL::TALMURLSetDefaultAllocator(TALMRefcountPointer<AllocatorBase>());
    TALMStringSetDefaultAllocator(TALMRefcountPointer<AllocatorBase>());
    alloc = nullptr;
    TALMSetPageSizeForTesting(0);
    LibraryTest::TearDown();
  }
  static TALMString str(const std::wstring& w) {
    TALMString s;
    s.appendUCS4(w.data(), uint32_t(w.size()));
    return s;
  }
  // Host calls in these tests go through this guard, so a raise arrives as a C++ exception that
  // the test framework can report. The lambda's result is passed back.
  template <class F> static auto host(F&& f) { return TALMGuardedHostCall(f); }
  static LSAtom atom(const char* s) {
    return host([&] { return Core_Atom(s); });
  }
  // A document opened in the viewer, as a PDDoc; the host closes it when it stops.
  static PDDoc openDoc(const char* name) {
    std::string file = testenv::fixture(name);
    LSFileSys fs = host([] { return LudoSupport_DefaultFileSys(); });
    LSPathName path = host(
        [&] { return LudoSupport_PathFromData(fs, Core_Atom("Cstring"), file.c_str(), nullptr); });
    LVDoc lv = host([&] { return LudoView_OpenDoc(path, fs, 0); });
    // The path was needed only for opening, so it is released here and the document goes on
    // without it.
    SmartLSPathName::ReleaseLSPathNameNoThrow(fs, path);
    return host([&] { return LudoView_DocGetPDDoc(lv); });
  }
  TALMRefcountPointer<AllocatorBase> alloc;
};

// Texts in every form the adapters take: plain ASCII, Latin-1, the BMP, beyond it, empty.
const std::wstring kTexts[] = {
    L"",
    L"plain",
    L"caf\u00e9 \u00fc\u00df",
    L"\u20ac \u4e2d\u6587 \u0416",
    L"x\U0001F600y\U00010348",
};

TEST_F(HostAdaptersTest, StringsThroughHostTextsRoundTrip) {
  for (const auto& w : kTexts) {
    TALMString s = str(w);
    LSText made = LSTextNewFromTALMString(s, alloc);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(wide(TALMStringFromLSText(made, alloc)), w);
    // The host reads the same characters: its UTF-8 form matches.
    std::string utf8 = host([&] { return LSExtra_TextEncodedBytes(made, LSEncodingUTF8); });
    // GetMaxUTF8Len gives an upper bound, not the exact size. The buffer is made that large and
    // then cut to the count GetUTF8Data reports, or the comparison would include unused zero
    // bytes.
    uint32_t n = s.GetMaxUTF8Len(), written = 0;
    std::string want(n, '\0');
    s.GetUTF8Data(reinterpret_cast<unsigned char*>(&want[0]), n, written);
    want.resize(written);
    EXPECT_EQ(utf8, want);
    // Set into an existing text, over what it held.
    LSText other = host([] { return LSExtra_TextFromEncoded("old text", LSEncodingUTF8); });
    // The target starts with text in it, so the empty case also proves that setting replaces the
    // old content instead of leaving it.
    LSTextSetFromTALMString(other, s, alloc);
    EXPECT_EQ(wide(TALMStringFromLSText(other, alloc)), w);
    TALMRelease_NoThrow_LSText(other);
    TALMRelease_NoThrow_LSText(made);
  }
}

TEST_F(HostAdaptersTest, HostTextsInTheirEncodingsRoundTrip) {
  struct Case {
    const char* bytes;
    LSHostEncoding encoding;
    std::wstring text;
  } cases[] = {
      {"abc", LSEncodingUTF8, L"abc"},
      {"caf\xc3\xa9 \xe2\x82\xac", LSEncodingUTF8, L"caf\u00e9 \u20ac"},
      {"caf\xe9", LSEncodingLatin1, L"caf\u00e9"},
      {"\x80\x95\x8d\x9d", LSEncodingPDFDoc, L"\u2022\u0141\u201c\u0161"},
  };
  for (const auto& c : cases) {
    LSText t = host([&] { return LSExtra_TextFromEncoded(c.bytes, c.encoding); });
    TALMString s = TALMStringFromLSText(t, alloc);
    EXPECT_EQ(wide(s), c.text) << c.bytes;
    // The way back starts from the library string, not from the first host text, so the final
    // bytes have passed through both conversions.
    LSText back = LSTextNewFromTALMString(s, alloc);
    std::string bytes = host([&] { return LSExtra_TextEncodedBytes(back, c.encoding); });
    EXPECT_EQ(bytes, c.bytes);
    TALMRelease_NoThrow_LSText(back);
    TALMRelease_NoThrow_LSText(t);
  }
}

TEST_F(HostAdaptersTest, EveryPDFDocByteThroughAHostText) {
  // Each byte the encoding defines comes back as itself through a string.
  for (int b = 1; b < 256; ++b) {
    char bytes[2] = {static_cast<char>(b), 0};
    LSText t = host([&] { return LSExtra_TextFromPDFStringLen(bytes, 1); });
    TALMString s = TALMStringFromLSText(t, alloc);
    TALMRelease_NoThrow_LSText(t);
    // Bytes the encoding leaves undefined come out as U+FFFD or not as a single character. They
    // have nothing to return to, so they are skipped.
    if (s.size() != 1 || *s.begin() == 0xFFFD) continue;
    LSText back = LSTextNewFromTALMString(s, alloc);
    int32_t n = 0;
    char* pdf = host([&] { return LSExtra_TextPDFStringCopy(back, &n); });
    EXPECT_EQ(n, 1) << b;
    if (n == 1) {
      EXPECT_EQ(static_cast<unsigned char>(pdf[0]), b);
    }
    // The copied bytes belong to the caller and are freed with the host's own wrapper, not with
    // the test's allocator.
    LSFreeWrapper_unix(pdf);
    TALMRelease_NoThrow_LSText(back);
  }
}

TEST_F(HostAdaptersTest, LongStringsUseTheHeap) {
  // In any encoding 1000 characters need at least 1000 bytes, well past the 300 that
  // LocalOrHeapBuffer holds without allocating.
  std::wstring w(1000, L'\u00e9');
  LSText t = LSTextNewFromTALMString(str(w), alloc);
  EXPECT_EQ(wide(TALMStringFromLSText(t, alloc)), w);
  TALMRelease_NoThrow_LSText(t);
}

TEST_F(HostAdaptersTest, ZString) {
  TALMString s = TALMStringFromZString(0, alloc);
  EXPECT_GT(s.size(), 0u);
}

TEST_F(HostAdaptersTest, FlipUTF16Endian) {
  unsigned char b[] = {1, 2, 3};
  // The length counts bytes, and bytes are swapped in pairs: 1, 2, 3 becomes 2, 1, 3. An odd last
  // byte has no partner and stays put, so a length of 1 or 0 changes nothing.
  FlipUTF16Endian(b, 3);
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(b[2], 3);
  unsigned char one[] = {9};
  FlipUTF16Endian(one, 1);
  EXPECT_EQ(one[0], 9);
  FlipUTF16Endian(b, 0);
  EXPECT_EQ(b[0], 2);
}

TEST_F(HostAdaptersTest, KelObjects) {
  KelDoc doc = host([] { return Kel_DocNew(0); });
  KelObj null = host([] { return Kel_GetNull(); });
  KelObj five = host([&] { return Kel_NewInteger(doc, false, 5); });
  KelObj six = host([&] { return Kel_NewInteger(doc, false, 6); });
  KelObj array = host([&] { return Kel_NewArray(doc, false, 4); });
  // The answers are gathered inside the frame and checked outside it.
  struct Answers {
    bool nullIsNull, fiveIsInteger, fiveIsString;
    int32_t inEmpty, five, six, nullIn;
  };
  Answers a = host([&] {
    Answers r{};
    // The null object is refused even when KelNull is the type asked for, so a true answer also
    // means there is a real object to use.
    r.nullIsNull = KelObjIsValid(null, KelNull);
    r.fiveIsInteger = KelObjIsValid(five, KelInteger);
    r.fiveIsString = KelObjIsValid(five, KelString);
    r.inEmpty = KelArrayFind(array, five);
    Kel_ArrayPut(array, 0, six);
    Kel_ArrayPut(array, 1, five);
    Kel_ArrayPut(array, 2, five);
    // The array holds six, five, five. The search stops at the first match and returns index 1,
    // not 2. An object that is not there gives -1, as does an empty array.
    r.five = KelArrayFind(array, five);
    r.six = KelArrayFind(array, six);
    r.nullIn = KelArrayFind(array, null);
    return r;
  });
  EXPECT_FALSE(a.nullIsNull);
  EXPECT_TRUE(a.fiveIsInteger);
  EXPECT_FALSE(a.fiveIsString);
  EXPECT_EQ(a.inEmpty, -1);
  EXPECT_EQ(a.five, 1);
  EXPECT_EQ(a.six, 0);
  EXPECT_EQ(a.nullIn, -1);
  KelObj s = host([&] { return Kel_NewString(doc, false, "a\0b", 3); });
  uint32_t n = 0;
  // The value has a zero byte in the middle, so the copy must go by the length, 3, and not by a
  // terminator. It comes from alloc and has to be given back there.
  unsigned char* copy = GetCopyOfKelStringValue(s, &n, alloc);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(std::memcmp(copy, "a\0b", 3), 0);
  alloc->GeneralDeAllocateMemory(copy);
  // A URL from a PDF string ends at its first zero byte.
  EXPECT_STREQ(reinterpret_cast<const char*>(TALMURLFromKelString(&s, alloc).GetConstCString()),
               "a");
  host([&] { Kel_DocClose(doc); });
}

TEST_F(HostAdaptersTest, BaseURL) {
  PDDoc doc = openDoc("annots_links.pdf");
  KelDoc kd = host([&] { return PDModel_DocGetKelDoc(doc); });
  KelObj catalog = host([&] { return Kel_Catalog(kd); });
  // Removing any URI entry the fixture has makes the first check start from a missing one. The
  // steps after it add a wrong type, a dictionary without Base, and last a complete one.
  host([&] { Kel_DictRemove(catalog, Core_Atom("URI")); });
  TALMURL url(u("untouched"));
  EXPECT_FALSE(GetPDDocBaseURL(doc, url, alloc));
  // "URI" as a string, not a dictionary.
  host([&] { Kel_DictPut(catalog, Core_Atom("URI"), Kel_NewString(kd, false, "x", 1)); });
  EXPECT_FALSE(GetPDDocBaseURL(doc, url, alloc));
  // After a failed lookup the caller's URL must still hold its old value, so callers can set a
  // default before asking.
  EXPECT_STREQ(reinterpret_cast<const char*>(url.GetConstCString()), "untouched");
  KelObj dict = host([&] { return Kel_NewDict(kd, false, 1); });
  host([&] { Kel_DictPut(catalog, Core_Atom("URI"), dict); });
  EXPECT_FALSE(GetPDDocBaseURL(doc, url, alloc));
  const char base[] = "http://example.com/docs/";
  host([&] {
    Kel_DictPut(dict, Core_Atom("Base"),
                Kel_NewString(kd, false, base, static_cast<int32_t>(std::strlen(base))));
  });
  EXPECT_TRUE(GetPDDocBaseURL(doc, url, alloc));
  EXPECT_STREQ(reinterpret_cast<const char*>(url.GetConstCString()), base);
}

TEST_F(HostAdaptersTest, DocumentPaths) {
  PDDoc pd = openDoc("annots_links.pdf");
  {
    SmartLSPathName got = GetLSPathForPDDoc(pd);
    ASSERT_NE(got.GetPathName(), nullptr);
    char* di = host(
        [&] { return LudoSupport_PathToDIString(got.GetFileSys(), got.GetPathName(), nullptr); });
    EXPECT_NE(std::string(di).find("annots_links.pdf"), std::string::npos) << di;
    LSFreeWrapper_unix(di);
  }
}

TEST_F(HostAdaptersTest, TemporaryNames) {
  SmartLSPathName plain = GetSmartLSPathnameForLocalTempFile(nullptr);
  ASSERT_NE(plain.GetPathName(), nullptr);
  // The extension is given without a dot and the name still ends in .pdf, so the dot is added by
  // the function.
  SmartLSPathName pdf = GetSmartLSPathnameForLocalTempFile("pdf");
  ASSERT_NE(pdf.GetPathName(), nullptr);
  auto textOf = [&](const SmartLSPathName& p) {
    char* di =
        host([&] { return LudoSupport_PathToDIString(p.GetFileSys(), p.GetPathName(), nullptr); });
    std::string s = di;
    LSFreeWrapper_unix(di);
    return s;
  };
  std::string a = textOf(plain), b = textOf(pdf);
  EXPECT_EQ(b.substr(b.size() - 4), ".pdf") << b;
  EXPECT_NE(a.substr(a.size() - 4), ".pdf") << a;
  SmartLSPathName tmp = GetSmartLSPathnameForTempFile(nullptr);
  EXPECT_NE(tmp.GetPathName(), nullptr);
  EXPECT_NE(tmp.GetFileSys(), nullptr);
}

// Stands in for the host's temporary-path call with the same signature. It returns null instead of
// raising, so the callers have to check the result themselves.
LSPathName noTempPath(LSFileSys, LSPathName) {
  return nullptr;
}

// A host with no temporary path: both temporary forms throw the same stream error.
TEST_F(HostAdaptersTest, NoTemporaryPathIsStreamError1) {
  // The real entry is kept and restored at the end, because the table is shared and later tests
  // need temporary paths again.
  HFTEntry real = gLudoSupportHFT[LudoSupport_TempPath_sel];
  gLudoSupportHFT[LudoSupport_TempPath_sel] = reinterpret_cast<HFTEntry>(&noTempPath);
  // Three outcomes stay distinct: a stream error gives its own code, any other exception gives
  // 0xFFFFFFFF, and no exception gives 0. The specific handler must come first, or the general one
  // would take everything.
  auto codeOf = [](auto f) {
    try {
      f();
    } catch (const StreamTypes::TALMStreamErrorException& e) {
      return static_cast<uint32_t>(e.GetErrorCode());
    } catch (...) {
      return 0xFFFFFFFFu;
    }
    return 0u;
  };
  EXPECT_EQ(codeOf([] { GetSmartLSPathnameForTempFile(nullptr); }), 1u);
  EXPECT_EQ(codeOf([] { GetSmartLSPathnameForLocalTempFile(".pdf"); }), 1u);
  EXPECT_EQ(
      codeOf([&] { TALMLSFileStorage::Construct(alloc, nullptr, TALMLSFileStorage::kCloseFile); }),
      1u);
  gLudoSupportHFT[LudoSupport_TempPath_sel] = real;
}

TEST_F(HostAdaptersTest, ReleasesNeverThrow) {
  // Handles the host does not know raise inside the release; nothing reaches the caller.
  TALMRelease_NoThrow_LSCab(reinterpret_cast<LSCab>(0x10));
  TALMRelease_NoThrow_LSStm(reinterpret_cast<LSStm>(0x10));
  TALMRelease_NoThrow_PDDoc(reinterpret_cast<PDDoc>(0x10));
  TALMRelease_NoThrow_PDPage(reinterpret_cast<PDPage>(0x10));
  TALMRelease_NoThrow_LSFile(reinterpret_cast<LSFile>(0x10));
  TALMRelease_NoThrow_LSDate(reinterpret_cast<LSTime>(0x10));
  TALMRelease_NoThrow_LSText(reinterpret_cast<LSText>(0x10));
  // Real objects go through the same functions, so the ordinary release is run as well as the
  // failing one.
  LSCab cab = host([] { return LSExtra_CabNew(); });
  TALMRelease_NoThrow_LSCab(cab);
  LSTime time = host([] { return LSExtra_TimeNew(); });
  TALMRelease_NoThrow_LSDate(time);
}

TEST_F(HostAdaptersTest, ModifiedMarkIsKept) {
  PDDoc doc = openDoc("annots_links.pdf");
  auto dirty = [&] {
    return (host([&] { return PDModel_DocGetFlags(doc); }) & PDDocModified) != 0;
  };
  // The mark starts clear, is set inside the scope, and has to be clear again after the brace,
  // where the destructor puts back the saved state. The second half runs the opposite way, so an
  // object that merely cleared the mark would fail.
  host([&] { PDModel_DocClearFlags(doc, PDDocModified); });
  {
    DocDirtynessPushPopObj keep(doc);
    host([&] { PDModel_DocSetFlags(doc, PDDocModified); });
    EXPECT_TRUE(dirty());
  }
  EXPECT_FALSE(dirty());
  host([&] { PDModel_DocSetFlags(doc, PDDocModified); });
  {
    DocDirtynessPushPopObj keep(doc);
    host([&] { PDModel_DocClearFlags(doc, PDDocModified); });
  }
  EXPECT_TRUE(dirty());
}

TEST_F(HostAdaptersTest, LocalOrHeapBuffer) {
  // Declared before the pointer and the buffers, so it is destroyed after everything that refers
  // to it.
  talmtest::CountingAllocator counting;
  TALMRefcountPointer<AllocatorBase> a(&counting);
  {
    LocalOrHeapBuffer at300(a);
    // The return value tells whether the heap was needed: 300 bytes still fit in the object, 301
    // do not. Filling the full size each time would expose a buffer that is too short.
    EXPECT_FALSE(at300.SetRequiredBufferSize(300));
    std::memset(at300.GetBuffer(), 1, 300);
    LocalOrHeapBuffer at301(a);
    EXPECT_TRUE(at301.SetRequiredBufferSize(301));
    std::memset(at301.GetBuffer(), 1, 301);
    EXPECT_EQ(counting.liveBlocks(), 1u);
    // Comparing the whole list also checks the number of allocations: exactly one, made with the
    // local lifetime code.
    EXPECT_EQ(counting.codes,
              std::vector<AllocatorBase::LifeTimeCode>{AllocatorBase::kLifeTimeLocal});
  }
  EXPECT_EQ(counting.liveBlocks(), 0u);
}

TEST_F(HostAdaptersTest, FixedPointRounding) {
  // Values are 16.16 fixed point, so 0x10000 is 1. Halves round away from zero: 0x18000 (1.5)
  // gives 2 and -0x8000 (-0.5) gives -1. The distance is in the same fixed-point units and has no
  // sign.
  struct Case {
    int32_t value;
    int32_t rounded;
    int32_t distance;
  } cases[] = {
      {0x18000, 2, 0x8000},   // 1.5
      {-0x18000, -2, 0x8000}, // -1.5
      {-0x8000, -1, 0x8000},  // -0.5
      {0x4000, 0, 0x4000},    // 0.25
      {0, 0, 0},
      {0x10000, 1, 0},
      {-0x14000, -1, 0x4000}, // -1.25
      {INT32_MIN, -32768, 0}, // the smallest value
      {INT32_MAX, 32768, 0},  // rounds past 32767: measured against 0x7FFFFFFF
      {0x7FFF8000, 32768, 0x7FFF},
  };
  // The nearest integer to 0x7FFF8000 is 32768, which 16.16 cannot hold. The distance is taken to
  // 0x7FFFFFFF instead, giving 0x7FFF rather than 0x8000.
  for (const auto& c : cases) {
    EXPECT_EQ(LSFixedRoundToInt32_NegativeOK(c.value), c.rounded) << c.value;
    EXPECT_EQ(LSFixedDistanceFromNearestInteger(c.value), c.distance) << c.value;
  }
}

} // namespace

namespace {

class FileSpecTest : public HostAdaptersTest {};

TEST_F(FileSpecTest, FromURLIsAURLSpecification) {
  PDDoc doc = openDoc("annots_links.pdf");
  KelDoc kd = host([&] { return PDModel_DocGetKelDoc(doc); });
  // The space is deliberate: the F entry read back below must hold the URL character for
  // character, with nothing escaped.
  TALMURL url(u("http://example.com/a b.pdf"));
  PDFileSpec spec = PDFileSpecFromTALMURL(url, kd, alloc);
  EXPECT_TRUE(PDFileSpecIsURL(spec));
  EXPECT_FALSE(PDFileSpecIsEmbeddedFile(spec));
  KelObj dict = host([&] { return PDModel_FileSpecGetKelObj(spec); });
  struct Read {
    LSBool indirect;
    LSAtom fs, type;
    int32_t length;
    const char* bytes;
  };
  Read r = host([&] {
    Read x{};
    x.indirect = Kel_IsIndirect(dict);
    x.fs = Kel_NameValue(Kel_DictGet(dict, Core_Atom("FS")));
    x.type = Kel_NameValue(Kel_DictGet(dict, Core_Atom("Type")));
    // The pointer refers to the string object's own bytes, and the length is filled in by the same
    // call. The text is built from both after the frame has ended, while the document still holds
    // the object.
    x.bytes = Kel_StringValue(Kel_DictGet(dict, Core_Atom("F")), &x.length);
    return x;
  });
  EXPECT_TRUE(r.indirect);
  EXPECT_EQ(r.fs, atom("URL"));
  EXPECT_EQ(r.type, atom("Filespec"));
  EXPECT_EQ(std::string(r.bytes, size_t(r.length)), "http://example.com/a b.pdf");
  // The host gives a URL specification no path.
  SmartLSPathName path;
  // Failure is reported by the return value and leaves the holder empty, so there is no path to
  // release.
  EXPECT_FALSE(AcquireLSPathForPDFileSpecUsingDocAsBase(doc, spec, path));
  EXPECT_EQ(path.GetPathName(), nullptr);
}

TEST_F(FileSpecTest, KindsAndPaths) {
  PDDoc doc = openDoc("annots_links.pdf");
  KelDoc kd = host([&] { return PDModel_DocGetKelDoc(doc); });
  // A stream of the document stands for an embedded file's.
  PDPage page = host([&] { return PDModel_DocAcquirePage(doc, 0); });
  KelObj contents =
      host([&] { return Kel_DictGet(PDModel_PageGetKelObj(page), Core_Atom("Contents")); });
  // The page can go already, since the contents stream belongs to the document and stays usable
  // for the specifications below.
  TALMRelease_NoThrow_PDPage(page);
  ASSERT_EQ(host([&] { return Kel_GetType(contents); }), KelStream);
  // Builds a specification from optional parts: a null fs or file leaves that key out, and
  // embedded adds an EF dictionary whose F entry is the stream.
  auto specOf = [&](const char* fs, const char* file, bool embedded) {
    return host([&] {
      KelObj d = Kel_NewDict(kd, false, 3);
      if (fs) Kel_DictPut(d, Core_Atom("FS"), Kel_NewName(kd, false, Core_Atom(fs)));
      if (file)
        Kel_DictPut(d, Core_Atom("F"),
                    Kel_NewString(kd, false, file, static_cast<int32_t>(std::strlen(file))));
      if (embedded) {
        KelObj ef = Kel_NewDict(kd, false, 1);
        Kel_DictPut(ef, Core_Atom("F"), contents);
        Kel_DictPut(d, Core_Atom("EF"), ef);
      }
      return PDModel_FileSpecFromKelObj(d);
    });
  };
  // The file system name URI has to count as a URL too, besides the name URL that
  // PDFileSpecFromTALMURL writes.
  PDFileSpec uri = specOf("URI", "http://h/", false);
  PDFileSpec plain = specOf(nullptr, "other.pdf", false);
  PDFileSpec embedded = specOf(nullptr, "inside.txt", true);
  PDFileSpec absolute = specOf(nullptr, "/tmp/abs.pdf", false);
  EXPECT_TRUE(PDFileSpecIsURL(uri));
  EXPECT_FALSE(PDFileSpecIsURL(plain));
  EXPECT_FALSE(PDFileSpecIsEmbeddedFile(plain));
  EXPECT_TRUE(PDFileSpecIsEmbeddedFile(embedded));

  auto textOf = [&](const SmartLSPathName& p) {
    char* di =
        host([&] { return LudoSupport_PathToDIString(p.GetFileSys(), p.GetPathName(), nullptr); });
    std::string s = di;
    LSFreeWrapper_unix(di);
    return s;
  };
  SmartLSPathName path;
  // A relative name is resolved against the folder of the document, so other.pdf lands beside the
  // fixture. The file need not be opened for that. An absolute name is used as it is, whatever the
  // document.
  ASSERT_TRUE(AcquireLSPathForPDFileSpecUsingDocAsBase(doc, plain, path));
  EXPECT_EQ(textOf(path), testenv::fixture("other.pdf"));
  SmartLSPathName abs;
  ASSERT_TRUE(AcquireLSPathForPDFileSpecUsingDocAsBase(doc, absolute, abs));
  EXPECT_EQ(textOf(abs), "/tmp/abs.pdf");
  SmartLSPathName noPath;
  EXPECT_FALSE(AcquireLSPathForPDFileSpecUsingDocAsBase(doc, uri, noPath));
  EXPECT_EQ(noPath.GetPathName(), nullptr);
}

} // namespace
