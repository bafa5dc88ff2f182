// The checker's MoreText stream over byte inputs, the report name rule and the run's fold
// rules of page findings into its totals and every-page flags.
#include "host/cabinet/cabinet.h"
#include "host/core/frames.h"
#include "host/text/text.h"
#include "plugin/acccheck/AccCheckData.h"
#include "plugin/acccheck/AccCheckRun.h"
#include "plugin/acccheck/MoreInfoCabStream.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds bytes to a stream that cuts them into numbered cabinet texts, then checks report name
// stripping and the folding of page and structure findings into one result. The stream tests share
// a cabinet handle that the fixture makes and destroys, and read it back as "key=text" strings
// after writing. The fold tests need no document: they build check data by hand, append to its
// lists and pass it to the functions that total or flag it.
class MoreTextTest : public testenv::LibraryTest {
protected:
  void SetUp() override {
    testenv::LibraryTest::SetUp();
    AccCheckEnsureAllocator();
    cab_ = host::cabinet::make();
  }
  void TearDown() override {
    // The cabinet goes first, while the library environment it was made in still stands.
    host::cabinet::destroy(cab_);
    testenv::LibraryTest::TearDown();
  }
  std::vector<std::string> entries() {
    std::vector<std::string> out;
    for (const std::string& k : host::cabinet::keys(cab_))
      out.push_back(k + "=" + host::text::toUtf8(host::cabinet::getText(cab_, k)));
    return out;
  }
  LSCab cab_ = nullptr;
};

struct Written {
  // Starts at a value no case expects, so a count that is never reported fails the comparison.
  uint32_t count = 99;
  bool error = false;
  int calls = 0;
};

// Runs for success and failure alike, a null error meaning success. The callback disposes of the
// error itself, so only the fact that there was one is kept.
void onWritten(uint32_t count, TALMExceptionBase* error, void* client) {
  Written& w = *static_cast<Written*>(client);
  w.count = count;
  w.error = error != nullptr;
  ++w.calls;
  if (error) error->KillMe();
}

TEST_F(MoreTextTest, BytesAreCutAtTheSeparatorIntoNumberedTexts) {
  struct Case {
    std::vector<std::string> writes;
    uint32_t skip;
    std::vector<std::string> entries;
    uint32_t end; // GetEndOfDataPos afterwards
  } cases[] = {
      {{"ab\ncd\n"}, 0, {"10=ab", "11=cd"}, 6},
      {{"\n\n"}, 0, {"10=", "11="}, 2},
      {{"ab\ntail"}, 0, {"10=ab"}, 7},                             // the tail is never stored
      {{"ab\nXcd\nYe"}, 1, {"10=ab", "11=cd"}, 7},                 // the byte after each is dropped
      {{"ab", "c\nd", "e\n"}, 0, {"10=abc", "11=de"}, 7},          // keys run on across writes
      {{"gr\xc3\xbc\xc3\x9f\n"}, 0, {"10=gr\xc3\xbc\xc3\x9f"}, 7}, // UTF-8 in, the same text out
      {{""}, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writes[0]);
    // Every case starts with an empty cabinet, or entries of the case before would show up in the
    // comparison. TearDown destroys the last one.
    host::cabinet::destroy(cab_);
    cab_ = host::cabinet::make();
    MoreInfoCabSeekableWriteStream* s = MoreInfoCabSeekableWriteStream::Construct(
        cab_, 10, '\n', c.skip, gpOpNewAllocator, nullptr);
    ASSERT_NE(s, nullptr);
    for (const std::string& w : c.writes) {
      Written got;
      s->Write(reinterpret_cast<const unsigned char*>(w.data()), static_cast<uint32_t>(w.size()),
               &got.count, &onWritten, &got);
      // Exactly one callback per Write, even for the empty string.
      EXPECT_EQ(got.calls, 1);
      EXPECT_FALSE(got.error);
      EXPECT_EQ(got.count, w.size());
    }
    EXPECT_EQ(entries(), c.entries);
    // Skipped bytes count as written but not towards the end: "ab\nXcd\nYe" is 9 bytes, X and Y
    // are dropped, and the end is 7.
    EXPECT_EQ(s->GetEndOfDataPos(), c.end);
    EXPECT_EQ(s->GetWritePos(), c.end + 1);
    s->KillMe();
  }
}

TEST_F(MoreTextTest, AfterCloseEachSeparatorFailsAndTheCallbackHearsOfIt) {
  MoreInfoCabSeekableWriteStream* s =
      MoreInfoCabSeekableWriteStream::Construct(cab_, 1, ';', 0, gpOpNewAllocator, nullptr);
  ASSERT_NE(s, nullptr);
  // The separator at index 1 now fails the write, and the count is 0 although 'a' came before it.
  // The frame depth of 0 shows that the failure left no error frame behind.
  s->CloseWrite();
  Written got;
  const unsigned char bytes[] = {'a', ';', 'b'};
  s->Write(bytes, 3, &got.count, &onWritten, &got);
  EXPECT_TRUE(got.error);
  EXPECT_EQ(got.count, 0u);
  EXPECT_TRUE(entries().empty());
  EXPECT_EQ(host::frameDepth(), 0u);
  s->KillMe();
}

// A dot in first place is no extension, so ".pdf" stays whole, while "a." loses its bare dot.
TEST(AccCheckReportName, IsCutAtTheLastDotOnly) {
  struct Case {
    const char* name;
    const char* stripped;
  } cases[] = {{"a.b.pdf", "a.b"}, {"report.PDF", "report"},
               {"noext", "noext"}, {".pdf", ".pdf"},
               {"a.", "a"},        {"", ""}};
  for (const Case& c : cases) {
    // The name is cut in place, so each literal is first copied to a writable buffer.
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%s", c.name);
    StripExtension(buffer);
    EXPECT_STREQ(buffer, c.stripped) << c.name;
  }
}

class AccCheckFoldTest : public ::testing::Test {
protected:
  void SetUp() override { AccCheckEnsureAllocator(); }
  // The caller owns the returned data and must delete it. Structure is always marked valid here,
  // and the parameters run lang, alt, tab, unlike the order of the assignments.
  static AccCheckData* page(uint16_t lang, uint16_t alt, uint16_t tab) {
    AccPageSwitches on;
    on.bHasValidStructure = 1;
    on.bCheckAltText = alt;
    on.bCheckLang = lang;
    on.bCheckTabOrder = tab;
    return new AccCheckData(nullptr, on, nullptr);
  }
};

TEST_F(AccCheckFoldTest, ListsAreMadeForTheChecksSwitchedOnOnly) {
  AccCheckData* d = page(0, 0, 1);
  for (const void* list :
       {static_cast<const void*>(d->pLangElements), (const void*)d->pAltTextElements,
        (const void*)d->pAltTextObjects, (const void*)d->pStructElements,
        (const void*)d->pStructAnnots, (const void*)d->pCharMapQuads, (const void*)d->pFieldAnnots})
    EXPECT_EQ(list, nullptr);
  EXPECT_EQ(d->bCheckTabOrder, 1);
  EXPECT_EQ(d->bCheckLang, 0) << "the arguments come in another order than the fields";
  AccCheckResults r;
  AccCheckAddPageTotals(r, *d);
  // Tab order has no list among those checked above, yet the page adds 1 to its total.
  EXPECT_EQ(r.iTabOrderTotal, 1u);
  EXPECT_EQ(r.iLangTotal + r.iAltTextTotal, 0u);
  delete d;
}

TEST_F(AccCheckFoldTest, EveryPageFlagsHoldOnlyWhenEveryPageFailedThatCheck) {
  AccCheckResults r;
  // An arbitrary non-null handle, as only the number of entries matters. Appended twice on each of
  // 3 pages, it gives the total of 6, so duplicates count.
  PDEElement element = reinterpret_cast<PDEElement>(0x10);
  for (int i = 0; i < 3; ++i) {
    AccCheckData* d = page(1, 1, 0);
    d->pLangElements->Append(element);
    d->pLangElements->Append(element);
    AccCheckAddPageTotals(r, *d);
    AccCheckFoldPageFlags(r, *d);
    delete d;
  }
  EXPECT_EQ(r.bDocAllTextLacksLang, 1);
  EXPECT_EQ(r.iLangTotal, 6u);
  EXPECT_EQ(r.bDocNoImageHasAlt, 0) << "no page had an image";
  // Both checks are on but their lists stay empty. One such page is enough to clear a flag that
  // three pages had set.
  AccCheckData* none = page(1, 1, 0);
  AccCheckFoldPageFlags(r, *none);
  EXPECT_EQ(r.bDocAllTextLacksLang, 0) << "a page without text clears it";
  delete none;

  // Pages 0 to 2 with the alternate text check off and the structure check on, so the Figure list
  // is null and the misplaced LI list exists.
  AccStructCheckData* s = new AccStructCheckData(nullptr, 0, 2, 0, 1);
  EXPECT_EQ(s->pFigureNoAlt, nullptr);
  s->pMisplacedLI->Append(KelObj{});
  // A preset of 7 tells setting from adding: the result must be 1, not 8.
  r.iMisplacedLITotal = 7;
  AccCheckSetStructTotals(r, *s);
  EXPECT_EQ(r.iMisplacedLITotal, 1u) << "structure totals are set, not added";
  // A list that was never made counts as 0.
  EXPECT_EQ(r.iFigureNoAltTotal, 0u);
  delete s;
}

} // namespace
