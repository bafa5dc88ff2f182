// Space Audit's agent: the final arithmetic of its counts, its growable vector, what it adds
// for the file after the walk (size, cross-reference table, information dictionary,
// identifiers, linearization dictionary and hint streams), and the tables of its key lists.
#include "host/core/memory.h"
#include "host/kel/facts.h"
#include "plugin/agents/spaceaudit/SpaceAuditAgent.h"
#include "plugin/agents/spaceaudit/SpaceAuditAtomLists.h"
#include "plugin/agents/spaceaudit/SpaceAuditXRef.h"
#include "tests/unit/spaceaudit_env.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstring>
#include <set>
#include <sys/stat.h>

namespace {

using satest::AuditTest;

// What a qpdf command prints, or "" when it cannot be run.
std::string qpdfOutput(const std::string& args) {
  return testenv::runShell("qpdf " + args, testenv::Output::Apart).out;
}

long long numberAfter(const std::string& text, const std::string& label) {
  size_t at = text.find(label);
  return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + label.size());
}

class CountsTest : public AuditTest {
protected:
  void SetUp() override {
    AuditTest::SetUp();
    agent_ =
        host::guarded([&] { return new SpaceAuditAgent(pdOf(openFixture("one_page.pdf")), 0); });
  }
  void TearDown() override {
    delete agent_;
    AuditTest::TearDown();
  }
  // Finishes the given raw counts; answers the counts and the percentages.
  std::pair<std::vector<uint32_t>, std::vector<float>>
  finish(std::map<uint32_t, uint32_t> rows, std::map<uint32_t, uint32_t> compressed = {}) {
    uint32_t raw[kSANumCounts] = {}, packed[kSANumCounts] = {};
    for (auto [i, v] : rows)
      raw[i] = v;
    for (auto [i, v] : compressed)
      packed[i] = v;
    agent_->SetRawCounts(raw, packed);
    uint32_t pc = 0, cc = 0;
    float* p = nullptr;
    uint32_t* c = nullptr;
    EXPECT_TRUE(agent_->GetCounts(pc, p, cc, c));
    EXPECT_EQ(pc, 22u);
    EXPECT_EQ(cc, 23u);
    std::vector<uint32_t> counts(c, c + cc);
    std::vector<float> percents(p, p + pc);
    LSIfNotNullFree(c);
    LSIfNotNullFree(p);
    return {counts, percents};
  }
  SpaceAuditAgent* agent_ = nullptr;
};

TEST_F(CountsTest, TheRemainderIsUnknownAndTheTotalIsTheFileSize) {
  auto [c, p] = finish({{kSAImages, 2500}, {kSAFonts, 3500}, {kSAFileSize, 10000}});
  EXPECT_EQ(c[kSAUnknown], 4000u);
  EXPECT_EQ(c[kSATotal], 10000u);
  EXPECT_FLOAT_EQ(p[kSAImages], 25.0f);
  EXPECT_FLOAT_EQ(p[kSATotal], 100.0f);
}

TEST_F(CountsTest, RowsBeyondTheFileSizeAreScaledDownToIt) {
  auto [c, p] = finish({{kSAImages, 1001}, {kSAFonts, 249}, {kSAFileSize, 1000}});
  EXPECT_EQ(c[kSAImages], 800u); // floor(1001 * 0.8)
  EXPECT_EQ(c[kSAFonts], 199u);
  EXPECT_EQ(c[kSAUnknown], 1u);
  EXPECT_EQ(c[kSATotal], 1000u);
}

// The cross-reference row is what the file's sections take, object streams or not.
TEST_F(CountsTest, CompressedBytesCountHalfAndLeaveTheCrossReferenceRow) {
  auto [c, p] =
      finish({{kSAFonts, 1000}, {kSAXRef, 400}, {kSAFileSize, 100000}}, {{kSAFonts, 301}});
  EXPECT_EQ(c[kSAFonts], 850u);
  EXPECT_EQ(c[kSAXRef], 400u);
  // The counts are finished once: asking again gives the same numbers.
  uint32_t pc, cc;
  float* p2 = nullptr;
  uint32_t* c2 = nullptr;
  ASSERT_TRUE(agent_->GetCounts(pc, p2, cc, c2));
  EXPECT_EQ(c2[kSAFonts], 850u);
  EXPECT_EQ(c2[kSATotal], 100000u);
  LSIfNotNullFree(c2);
  LSIfNotNullFree(p2);
}

TEST_F(CountsTest, AFileSizeOfZeroSharesNothingOut) {
  auto [c, p] = finish({{kSAFonts, 10}});
  for (float v : p)
    EXPECT_FALSE(std::isnan(v) || std::isinf(v));
  EXPECT_EQ(p[kSAFonts], 0.0f);
}

TEST_F(CountsTest, WithoutMemoryForTheCopiesGetCountsAnswersFalse) {
  uint32_t raw[kSANumCounts] = {}, packed[kSANumCounts] = {};
  agent_->SetRawCounts(raw, packed);
  host::failAllocation(2);
  uint32_t pc = 0, cc = 0;
  float* p = nullptr;
  uint32_t* c = nullptr;
  EXPECT_FALSE(agent_->GetCounts(pc, p, cc, c));
  host::failAllocation(0);
}

TEST(SpaceAuditVector, GrowsByItsCountAndShrinksByHalfNeverBelowItsStart) {
  testenv::attachLibrary();
  satest::useImportedTables();
  SAVector* v = SAVector::New(100);
  for (uint32_t i = 0; i < 101; ++i)
    ASSERT_TRUE(v->AddItem(KelObj{i, i}));
  EXPECT_EQ(v->GetCapacity(), 200u);
  while (v->GetCount() > 80)
    v->RemoveAtIndex(0);
  EXPECT_EQ(v->GetCapacity(), 200u) << "80 of 200 is 40 %: not below";
  v->RemoveAtIndex(0);
  EXPECT_EQ(v->GetCapacity(), 100u);
  EXPECT_EQ((*v)[0].a, 22u) << "the order is kept";
  while (v->GetCount() > 0)
    v->RemoveAtIndex(v->GetCount() - 1);
  EXPECT_EQ(v->GetCapacity(), 100u);
  EXPECT_FALSE(v->RemoveAtIndex(0));
  delete v;
  // Without memory for the items, New raises and leaves nothing behind.
  host::failAllocation(2);
  EXPECT_EQ(testenv::raisedBy([] { delete SAVector::New(10); }), LSErrNoMemory);
  host::failAllocation(0);
}

TEST(SpaceAuditHeader, HintLengthsAreTheSecondAndFourthNumbers) {
  struct Case {
    const char* text;
    uint32_t bytes;
  };
  for (const Case& c : std::initializer_list<Case>{{" [ 625 132 ]", 132},
                                                   {"[1234 567]", 567},
                                                   {"[1234 567 8910 111]", 678},
                                                   {"\n[\t1234\r567 8910 111 ]", 678},
                                                   {"[ 625 132 ]/O 5 /E 900", 132},
                                                   {"[ 625 -132 ]", 0},
                                                   {"[1 99999999999999]", UINT32_MAX},
                                                   {"5 0 R", 0},
                                                   {"[625", 0},
                                                   {"", 0}}) {
    std::string s = c.text;
    EXPECT_EQ(TotalHintTableByteCount(&s[0]), c.bytes) << c.text;
  }
}

TEST(SpaceAuditHeader, TheLinearizationDictionaryIsFoundFromItsObjectNumber) {
  std::string head = "%PDF-1.5\n%\xbf\xf7\n12 0 obj\n<< /Linearized 1 /H[1234 567 8910 111] "
                     "/L 5000 >>\nendobj\n5 0 obj";
  uint32_t hints = 0;
  uint32_t dict = static_cast<uint32_t>(head.find("endobj") + 6 - head.find("12 0 obj"));
  EXPECT_EQ(SpaceAuditLinearizationBytes(head.data(), head.size(), &hints), dict + 678);
  EXPECT_EQ(hints, 678u);
  // Bytes after those that were read do not count, even when they would complete the object.
  std::string cut = head.substr(0, head.find("endobj"));
  std::string buffer = cut + "endobj";
  EXPECT_EQ(SpaceAuditLinearizationBytes(buffer.data(), cut.size(), &hints), 0u);
  // No "obj", or none with a number before it.
  EXPECT_EQ(SpaceAuditLinearizationBytes("%PDF-1.4\n", 9, &hints), 0u);
  EXPECT_EQ(SpaceAuditLinearizationBytes("0 obj endobj", 12, &hints), 0u);
  char text[] = "x\n1 0 obj";
  EXPECT_EQ(BackUpToObjIDAndGenNum(text + 6, text), text + 2);
  EXPECT_EQ(BackUpToObjIDAndGenNum(text + 2, text), nullptr);
}

class PostProcessTest : public AuditTest {
protected:
  SpaceAuditAgent* agentFor(host::kel::Document& d) {
    agents_.push_back(host::guarded([&] { return new SpaceAuditAgent(pdOf(d), 0); }));
    return agents_.back();
  }
  void TearDown() override {
    for (SpaceAuditAgent* a : agents_)
      delete a;
    AuditTest::TearDown();
  }
  std::vector<SpaceAuditAgent*> agents_;
};

TEST_F(PostProcessTest, AddsTheFilesOwnPartsToTheOverheadAndTheTable) {
  std::string path = testenv::fixture("sample.pdf");
  host::kel::Document& d = openFixture("sample.pdf");
  SpaceAuditAgent* a = agentFor(d);
  host::guarded([&] { a->PostProcess(); });
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(a->RawCounts()[kSAFileSize], static_cast<uint32_t>(st.st_size));
  // One table, from object 0 to the trailer's /Size.
  long long size = numberAfter(qpdfOutput("--show-object=trailer " + path), "/Size ");
  ASSERT_GT(size, 0);
  EXPECT_EQ(a->RawCounts()[kSAXRef], static_cast<uint32_t>(20 * size));
  // The identifiers (two of 16 bytes, written in hexadecimal: 32 + 32 + 10) and at least the
  // information dictionary's entry and frame.
  EXPECT_GT(a->RawCounts()[kSAPageOverhead], 74u + 5u + 16u);
}

TEST_F(PostProcessTest, ALinearizedFileAddsItsDictionaryAndItsHintStreams) {
  std::string path = testenv::fixture("linearized.pdf");
  host::kel::Document& d = openFixture("linearized.pdf");
  host::kel::FileFacts facts = host::kel::fileFacts(d);
  uint32_t hints = 0;
  uint32_t bytes = SpaceAuditLinearizationBytes(facts.head.data(),
                                                static_cast<uint32_t>(facts.head.size()), &hints);
  long long qpdfHints = numberAfter(qpdfOutput("--show-linearization " + path), "H_length: ");
  ASSERT_GT(qpdfHints, 0) << "qpdf reports the hint stream";
  EXPECT_EQ(hints, static_cast<uint32_t>(qpdfHints));
  EXPECT_EQ(bytes, facts.linearizationDict.size() + hints);

  // The same bytes go to the overhead, beside what the unlinearized parts give.
  SpaceAuditAgent* a = agentFor(d);
  host::guarded([&] { a->PostProcess(); });
  host::guarded([&] { PDModel_DocClearFlags(pdOf(d), PDDocLinearized); });
  SpaceAuditAgent* plain = agentFor(d);
  host::guarded([&] { plain->PostProcess(); });
  EXPECT_EQ(a->RawCounts()[kSAPageOverhead] - plain->RawCounts()[kSAPageOverhead], bytes);
}

TEST_F(PostProcessTest, ADocumentWithoutAFileIsAClearError) {
  host::kel::Document& d = host::kel::newDocument();
  d.isPDDoc = true;
  d.pdRefs = 1;
  SpaceAuditAgent* a = agentFor(d);
  EXPECT_EQ(testenv::raisedBy([&] { a->PostProcess(); }), LSErrDocNoFile);
}

TEST(SpaceAuditTables, TheKeyListsAndTypeTablesAgree) {
  testenv::attachLibrary();
  satest::useImportedTables();
  EXPECT_EQ(iNumAtomsInList, 137u);
  EXPECT_EQ(iNumAtomListsToInit, 18u);
  EXPECT_EQ(sizeof(s_gPrivLinmoorPieceInfoAtomList) / sizeof(_t_SpaceAuditAtomData), 1006u);
  std::set<tagPDFObjType> record(pSpaceAuditAgentObjects,
                                 pSpaceAuditAgentObjects + iNumSpaceAuditAgentObjects);
  std::set<tagPDFObjType> typed;
  for (uint32_t i = 0; i < iNumAtomsInList; ++i) {
    typed.insert(pSpaceAuditAtomsList[i].type);
    EXPECT_NE(pSpaceAuditRowsList[i], static_cast<uint32_t>(kSAXRef));
    EXPECT_LT(pSpaceAuditRowsList[i], static_cast<uint32_t>(kSAUnknown));
  }
  EXPECT_EQ(record, typed);
  EXPECT_EQ(record.size(), 137u);
  // Rows of the special cases: the catalog, encodings and type 223.
  _t_SpaceAuditAtomData* list = nullptr;
  EXPECT_EQ(SpaceAuditAgent::GetAtomListFromPDFObjType(kPDFTypeCatalog, list), 7u);
  EXPECT_EQ(list, s_gCatalogAtomList);
  EXPECT_EQ(SpaceAuditAgent::GetAtomListFromPDFObjType(316, list), 0u);
  EXPECT_EQ(list, s_gCatalogAtomList) << "no row leaves the list alone";
  // Every link resolves once the first agent has been made.
  SpaceAuditInitToWalkAtoms();
  for (uint32_t i = 0; i < iNumAtomListsToInit; ++i) {
    const _t_SpaceAuditAtomListInit& l = pSpaceAuditAtomListInits[i];
    bool linked = false;
    for (uint32_t j = 0; j < l.count; ++j)
      if (std::strcmp(l.list[j].key, l.key) == 0) linked = l.list[j].subList == l.subList;
    EXPECT_TRUE(linked) << l.key;
  }
}

// The cross-reference sections of a file, read from its bytes.
uint32_t readString(void* client, uint32_t offset, char* buf, uint32_t n) {
  const std::string& s = *static_cast<const std::string*>(client);
  if (offset >= s.size()) return 0;
  uint32_t got = static_cast<uint32_t>(std::min<size_t>(n, s.size() - offset));
  std::memcpy(buf, s.data() + offset, got);
  return got;
}

uint32_t xrefBytes(const std::string& file) {
  return SpaceAuditXRefBytes(readString, const_cast<std::string*>(&file),
                             static_cast<uint32_t>(file.size()));
}

// "N 0 obj\n...endobj\n" for each body, then what `tail` makes of the offsets.
std::string
withObjects(const std::vector<std::string>& bodies,
            const std::function<std::string(const std::vector<size_t>&, size_t)>& tail) {
  std::string f = "%PDF-1.5\n";
  std::vector<size_t> at;
  for (size_t i = 0; i < bodies.size(); ++i) {
    at.push_back(f.size());
    f += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  return f + tail(at, f.size());
}

std::string entries(const std::vector<size_t>& at) {
  std::string s = "0000000000 65535 f \n";
  char line[32];
  for (size_t o : at) {
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    s += line;
  }
  return s;
}

TEST(XRefBytes, TablesByTheirEntriesStreamsByTheirSpan) {
  const std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [] /Count 0 >>"};
  // A classic table: 20 bytes for each of its 3 entries.
  std::string table = withObjects(bodies, [](const std::vector<size_t>& at, size_t x) {
    return "xref\n0 3\n" + entries(at) + "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" +
           std::to_string(x) + "\n%%EOF\n";
  });
  EXPECT_EQ(xrefBytes(table), 60u);

  // A cross-reference stream: its object, from its number to its "endobj".
  std::string xrefObject;
  std::string stream = withObjects(bodies, [&](const std::vector<size_t>&, size_t x) {
    std::string data(15, '\x01');
    xrefObject = "3 0 obj\n<< /Type /XRef /Size 4 /W [1 4 0] /Root 1 0 R /Length 15 >>\nstream\n" +
                 data + "\nendstream\nendobj";
    return xrefObject + "\nstartxref\n" + std::to_string(x) + "\n%%EOF\n";
  });
  EXPECT_EQ(xrefBytes(stream), xrefObject.size());

  // An update: its own table of 2 entries (one subsection of 1 after object 0), then /Prev.
  std::string update = table + "xref\n0 1\n0000000000 65535 f \n2 1\n0000000009 00000 n \n" +
                       "trailer\n<< /Size 3 /Root 1 0 R /Prev " +
                       std::to_string(table.find("xref\n")) + " >>\nstartxref\n" +
                       std::to_string(table.size()) + "\n%%EOF\n";
  EXPECT_EQ(xrefBytes(update), 60u + 40u);

  // A hybrid file: the table and the stream its /XRefStm names.
  size_t streamAt = stream.find("3 0 obj");
  std::string hybrid = stream + "xref\n0 3\n" + entries({9, 40}) +
                       "trailer\n<< /Size 4 /Root 1 0 R /XRefStm " + std::to_string(streamAt) +
                       " >>\nstartxref\n" + std::to_string(stream.size()) + "\n%%EOF\n";
  EXPECT_EQ(xrefBytes(hybrid), 60u + xrefObject.size());
}

TEST(XRefBytes, WhatCannotBeFoundOrLoopsCountsNothingMore) {
  struct {
    const char* what;
    std::string file;
    uint32_t bytes;
  } cases[] = {
      {"no startxref", "%PDF-1.4\n1 0 obj << >> endobj\n", 0},
      {"startxref past the end", "%PDF-1.4\nstartxref\n999999\n%%EOF\n", 0},
      {"startxref to no section", "%PDF-1.4\n1 0 obj << >> endobj\nstartxref\n9\n%%EOF\n", 0},
      // The table's /Prev names itself: counted once.
      {"a /Prev loop",
       "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< /Prev 9 >>\n"
       "startxref\n9\n%%EOF\n",
       20},
      // A count the file cannot hold stops the table there.
      {"a huge count",
       "%PDF-1.4\nxref\n0 2147483647\n0000000000 65535 f \ntrailer\n<< >>\n"
       "startxref\n9\n%%EOF\n",
       0},
      // A stream whose /Length is a reference cannot be measured from its dictionary.
      {"an indirect length",
       "%PDF-1.5\n3 0 obj\n<< /Type /XRef /Length 4 0 R >>\nstream\nxx\n"
       "endstream\nendobj\nstartxref\n9\n%%EOF\n",
       0},
  };
  for (auto& c : cases)
    EXPECT_EQ(xrefBytes(c.file), c.bytes) << c.what;

  // Three offsets into the blanks before one table (startxref, /Prev, /XRefStm) reach it three
  // times over: the sum is held at the file's size.
  std::string overlap = "%PDF-1.4\n";
  const size_t t = overlap.size();
  overlap += "   xref\n0 10\n";
  for (int i = 0; i < 10; ++i)
    overlap += "0000000000 65535 f \n";
  overlap += "trailer\n<< /Prev " + std::to_string(t + 1) + " /XRefStm " + std::to_string(t + 2) +
             " >>\nstartxref\n" + std::to_string(t) + "\n%%EOF\n";
  ASSERT_LT(overlap.size(), 3u * 200u);
  EXPECT_EQ(xrefBytes(overlap), overlap.size());
}

// Subsections are read from the window that holds them: a table of 50,000 empty subsections
// takes a read per window, not one per subsection.
TEST(XRefBytes, ManySmallSubsectionsAreReadOnce) {
  std::string run;
  for (int i = 0; i < 50000; ++i)
    run += "0 0\n";
  std::string file = "%PDF-1.4\nxref\n" + run + "trailer\n<< >>\nstartxref\n9\n%%EOF\n";
  struct Counted {
    const std::string* file;
    uint32_t reads = 0;
  } counted{&file};
  auto read = [](void* client, uint32_t offset, char* buf, uint32_t n) {
    auto* c = static_cast<Counted*>(client);
    ++c->reads;
    return readString(const_cast<std::string*>(c->file), offset, buf, n);
  };
  EXPECT_EQ(SpaceAuditXRefBytes(read, &counted, static_cast<uint32_t>(file.size())), 0u);
  EXPECT_LT(counted.reads, 100u);
}

} // namespace
