// Space Audit's byte accounting: the size rules, the key search through include entries, the
// audit of objects with and without key lists, counting each object once, and the bytes of
// objects kept in object streams.
#include "plugin/agents/spaceaudit/SpaceAuditAgent.h"
#include "plugin/agents/spaceaudit/SpaceAuditAtomLists.h"
#include "tests/unit/spaceaudit_env.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using satest::AuditTest;

std::string streamBody(size_t n) {
  return "<< /Length " + std::to_string(n) + " >>\nstream\n" + std::string(n, 'x') + "\nendstream";
}

const std::map<int, std::pair<int, std::string>> kObjects = {
    {1, {0, "<< /Type /Catalog /Pages 2 0 R >>"}},
    {2, {0, "<< /Type /Pages /Kids [] /Count 0 >>"}},
    {3, {0, "<< /K 5 0 R >>"}},
    {4, {0, "<< /X << /Type /Font >> >>"}},
    {5, {0, "42"}},
    {6, {0, "<< /A [1 2 3] >>"}},
    {7, {0, streamBody(100)}},
    {9, {0, "<< /FontDescriptor << /Flags 4 >> >>"}},
    {10, {0, "<< /FontDescriptor 11 0 R >>"}},
    {11, {0, "<< /Flags 4 >>"}},
    {12, {0, "<< >>"}},
    {13, {0, "<< /HT 14 0 R >>"}},
    {14, {0, "<< /Type /Halftone /HalftoneType 1 >>"}},
    {15, {0, "<< /HT 14 0 R >>"}},
    {16, {0, "<< /V -5 /W -2147483648 >>"}},
    {17, {0, "<< /Res << /ColorSpace << /CS0 [/ICCBased 18 0 R] >> >> >>"}},
    {18, {0, "<< /N 3 >>"}},
    {19, {0, "<< /BS [/D [3 2]] >>"}},
    {123, {4, "<< >>"}},
};

class AccountingTest : public AuditTest {
protected:
  void SetUp() override {
    AuditTest::SetUp();
    doc_ = &openBytes(satest::pdfOf(kObjects));
    agent_ = host::guarded([&] { return new SpaceAuditAgent(pdOf(*doc_), 0); });
    ASSERT_TRUE(agent_->IsValid());
  }
  void TearDown() override {
    delete agent_;
    AuditTest::TearDown();
  }
  uint32_t audit(int n, _t_SpaceAuditAtomData* list = nullptr, uint32_t count = 0) {
    return host::guarded([&] {
      return agent_->KelObjectAuditSpace(object(*doc_, n), count, list, kSAPageOverhead, nullptr);
    });
  }
  uint32_t found(int n, tagPDFObjType type) {
    return host::guarded(
        [&] { return agent_->ObjFound(object(*doc_, n), &type, 1, nullptr, nullptr); });
  }
  host::kel::Document* doc_ = nullptr;
  SpaceAuditAgent* agent_ = nullptr;
};

TEST(SpaceAuditDigits, CountsTheDigitsOfUnsigned32BitNumbers) {
  for (auto [n, d] : std::initializer_list<std::pair<uint32_t, uint32_t>>{
           {0, 1}, {9, 1}, {10, 2}, {99999, 5}, {999999999, 9}, {1000000000, 10}, {UINT_MAX, 10}})
    EXPECT_EQ(SpaceAuditDigits(n), d) << n;
}

TEST_F(AccountingTest, RebuildsTheWrittenFormOfEachKindOfObject) {
  struct Case {
    int object;
    uint32_t bytes;
    const char* why;
  };
  for (const Case& c : std::initializer_list<Case>{
           // frame 16; /K 2; reference 5 + separator 1, the integer 2, its own frame 14
           {3, 16 + 2 + 22, "an indirect integer not yet counted"},
           // /X 2; delimiters 2, /Type 5, /Font 5
           {4, 16 + 2 + 12, "a direct dictionary under a key of no list"},
           // /A 2; [ ] 1, three digits, two separators
           {6, 16 + 2 + 6, "a direct array of integers entered generically"},
           // frame 16, data 100 + 17, /Length 7, 100 and its separator 4
           {7, 16 + 117 + 7 + 4, "a stream object"},
           {12, 17, "an empty dictionary object 12 0"},
           // /V 2 + "-5" 2 + 1; /W 2 + "-2147483648" 11 + 1
           {16, 17 + 5 + 14, "negative integers"},
       })
    EXPECT_EQ(audit(c.object), c.bytes) << c.why;
  EXPECT_EQ(host::guarded([&] { return agent_->DoIndirectRef(object(*doc_, 123, 4), 0, 0); }), 7u);
}

TEST_F(AccountingTest, AKeyThatChargesItsReferenceOnlyNeverStepsIn) {
  uint32_t n = sizeof(s_gFontAtomList) / sizeof(s_gFontAtomList[0]);
  // /FontDescriptor 15, and nothing for the direct dictionary it holds.
  EXPECT_EQ(audit(9, s_gFontAtomList, n), 16u + 15u);
  // The reference "11 0 R" and its separator, but not object 11.
  EXPECT_EQ(audit(10, s_gFontAtomList, n), 17u + 15u + 7u);
  EXPECT_FALSE(host::guarded([&] { return agent_->HasObjectBeenCounted(object(*doc_, 11)); }));
}

TEST_F(AccountingTest, FindsKeysThroughIncludeEntriesDepthFirst) {
  KelDoc kel = kelOf(*doc_);
  auto search = [&](const char* key, _t_SpaceAuditAtomData* list, uint32_t count,
                    _t_AuditBehavior& behaviour, _t_SpaceAuditAtomData*& sub) {
    KelObj name = host::guarded([&] { return Kel_NewName(kel, 0, host::atom(key)); });
    uint32_t subCount = 0;
    sub = nullptr;
    behaviour = kAuditReferenceOnly;
    return host::guarded(
        [&] { return agent_->IsKelNameInList(name, behaviour, count, list, subCount, sub); });
  };
  _t_AuditBehavior b;
  _t_SpaceAuditAtomData* sub;
  // "F" is not in the embedded-file list itself, but in the stream list it includes.
  EXPECT_TRUE(search("F", s_gEmbeddedFileAtomList, 2, b, sub));
  EXPECT_EQ(b, kAuditContainer);
  EXPECT_EQ(sub, s_gFileSpecAtomList) << "linked when the first agent was made";
  EXPECT_TRUE(search("TransferFunction", s_gHalfToneAtomList, 11, b, sub));
  EXPECT_EQ(sub, s_gFunctionAtomList);
  EXPECT_TRUE(search("Red", s_gHalfToneAtomList, 11, b, sub));
  EXPECT_EQ(sub, s_gHalfToneAtomList);
  EXPECT_FALSE(search("Nothing", s_gEmbeddedFileAtomList, 2, b, sub));
  EXPECT_EQ(b, kAuditReferenceOnly);
  // A search through a 1006-entry list ends at its last entry.
  EXPECT_TRUE(search("LmPDFPrivateData499", s_gPrivLinmoorPieceInfoAtomList, 1006, b, sub));
}

TEST_F(AccountingTest, AnObjectReachedTwiceIsChargedOnce) {
  const tagPDFObjType kExtGState = 39;
  // Object 13: frame 17, /HT 3, "14 0 R" 6 + 1; object 14 audited with the halftone list:
  // frame 17, /HalftoneType 13 + "1" 2, /Type 5 + /Halftone 9.
  EXPECT_EQ(found(13, kExtGState), 0u);
  EXPECT_EQ(agent_->RawCounts()[kSAExtGState], 17u + 3u + 7u + 17u + 29u);
  // Object 15 holds the same halftone: only its reference is charged again.
  found(15, kExtGState);
  EXPECT_EQ(agent_->RawCounts()[kSAExtGState], 73u + 17u + 3u + 7u);
  found(14, kExtGState);
  EXPECT_EQ(agent_->RawCounts()[kSAExtGState], 100u);
}

TEST_F(AccountingTest, ValuesUnderKeysOfNoListAreChargedGenerically) {
  // /Res is in no list: its direct dictionary, the dictionary in it and the array in that are
  // charged whole; object 18 by its reference only.
  uint32_t n = sizeof(s_gResourceAtomList) / sizeof(s_gResourceAtomList[0]);
  // frame 17; /Res 4, << >> 2; /ColorSpace 11, << >> 2; /CS0 4, [ ] 1, /ICCBased 9, "18 0 R" 6
  EXPECT_EQ(audit(17, s_gResourceAtomList, n), 17u + 4u + 2u + 11u + 2u + 4u + 1u + 9u + 6u);
  EXPECT_FALSE(host::guarded([&] { return agent_->HasObjectBeenCounted(object(*doc_, 18)); }));
}

TEST_F(AccountingTest, AnArrayNameTakesTheFollowingContainerAsItsValue) {
  // The annotation list audits /BS (5) with the border list, whose "D" (3) then takes the
  // array after the name /D as its value.
  uint32_t n = sizeof(s_gAnnotAtomList) / sizeof(s_gAnnotAtomList[0]);
  // frame 17; /BS 3, [ ] 1; /D 2; [ ] 1, "3" 1, " 2" 2
  EXPECT_EQ(audit(19, s_gAnnotAtomList, n), 17u + 3u + 1u + 2u + 1u + 3u);
}

TEST_F(AccountingTest, AnAuditOfAScalarOrAnUnknownKindRaises) {
  EXPECT_EQ(testenv::raisedBy([&] {
              agent_->KelObjectAuditSpace(object(*doc_, 5), 0, nullptr, kSAFonts, nullptr);
            }),
            LSErrCannotSize);
  uint32_t total = 0;
  EXPECT_EQ(
      testenv::raisedBy([&] { agent_->AuditScalarObj(object(*doc_, 5), 9, total, 0, kSAFonts); }),
      LSErrCannotSize);
}

TEST_F(AccountingTest, TypesAreChosenFromTheAgentsListOrTheLastOne) {
  tagPDFObjType both[] = {7, 13};
  EXPECT_EQ(agent_->GetObjType(both, 2), 7u);
  tagPDFObjType unknown[] = {316};
  EXPECT_EQ(agent_->GetObjType(unknown, 1), 316u);
  EXPECT_EQ(agent_->GetObjType(nullptr, 0), 315u);
  // A type without a row charges nothing.
  found(3, 316);
  for (uint32_t i = 0; i < kSANumCounts; ++i)
    EXPECT_EQ(agent_->RawCounts()[i], 0u);
}

TEST_F(AccountingTest, AnEncodingGivenAsANameChargesNothing) {
  const tagPDFObjType kEncoding = 46;
  KelObj encoding = get(object(*doc_, 4), "X");
  host::guarded(
      [&] { return agent_->ObjFound(get(encoding, "Type"), &kEncoding, 1, nullptr, nullptr); });
  EXPECT_EQ(agent_->RawCounts()[kSAFonts], 0u);
  host::guarded([&] { return agent_->ObjFound(encoding, &kEncoding, 1, nullptr, nullptr); });
  EXPECT_EQ(agent_->RawCounts()[kSAFonts], 12u);
}

TEST_F(AccountingTest, TheCatalogAddsTheTrailersRootEntry) {
  found(1, kPDFTypeCatalog);
  // "/Root " 5 and "1 0 R" 5; the catalog: frame 16, /Type 5 + /Catalog 8 (the catalog list
  // charges /Pages by reference: 6 + "2 0 R" 5 + 1).
  EXPECT_EQ(agent_->RawCounts()[kSAPageOverhead], 5u + 5u + 16u + 13u + 12u);
}

class CompressedTest : public AuditTest {};

TEST_F(CompressedTest, BytesOfObjectsInObjectStreamsAreAlsoCountedAsCompressed) {
  host::kel::Document& d = openFixture("objstreams.pdf");
  SpaceAuditAgent* agent = host::guarded([&] { return new SpaceAuditAgent(pdOf(d), 0); });
  // Object 3 (the page tree, in an object stream) holds a direct array of references: its
  // elements are compressed because their nearest indirect ancestor is.
  uint32_t bytes = host::guarded([&] {
    return agent->KelObjectAuditSpace(object(d, 3), 0, nullptr, kSAPageOverhead, nullptr);
  });
  EXPECT_GT(bytes, 0u);
  // All of them but the separator after the integer of /Count, which no size rule counts.
  EXPECT_EQ(agent->CompressedCounts()[kSAPageOverhead], bytes - 1);
  // Object 8 is stored on its own: nothing compressed.
  host::guarded(
      [&] { return agent->KelObjectAuditSpace(object(d, 8), 0, nullptr, kSAFonts, nullptr); });
  EXPECT_EQ(agent->CompressedCounts()[kSAFonts], 0u);
  delete agent;
}

} // namespace
