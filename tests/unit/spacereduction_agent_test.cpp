// The Space Reduction agent on its own: what counts as a valid destination, the used-name
// table, the page pass, the walk's records and the clean-up after it, the size model and the
// conversions, and what a malformed document leaves behind.
#include "spacereduction_env.h"

#include "host/kel/objects.h"
#include "plugin/agents/spacereduction/SpaceReductionAgent.h"
#include "plugin/framework/frelterhft.h"
#include "plugin/shell/miAtoms.h"
#include "tests/support/files.h"

#include <qpdf/QPDFNameTreeObjectHelper.hh>

#include <array>
#include <cstring>

namespace {

using namespace srtest;
using OH = QPDFObjectHandle;

// A document opened from a fixture, changed with qpdf before the agent sees it.
struct Doc {
  // A plain pointer that Doc does not free. Copies of a Doc, such as the one oneLetter returns by
  // value, name the same open document, and tests that open one document per loop pass call
  // closeAllDocuments themselves before the next.
  host::kel::Document* d = nullptr;
  explicit Doc(const std::string& fixture)
      : d(&host::kel::openDocument(testenv::fixture(fixture))) {}
  QPDF& q() { return *d->qpdf; }
  PDDoc pd() { return host::kel::pdDocOf(*d); }
  KelObj obj(OH o) { return host::kel::wrap(*d, o); }
  OH parse(const std::string& text) { return OH::parse(&q(), text); }
  // Pages are numbered from 0, and a number outside the page list makes at() throw. Asking qpdf
  // for the list also repairs page dictionaries, so a test that wants a page without /Type has to
  // remove the key after a call to this.
  OH page(int i) { return q().getAllPages().at(static_cast<size_t>(i)); }
  OH root() { return q().getRoot(); }
  // Page objects are indirect, so unparse gives a reference such as "4 0 R" and not the
  // dictionary. That text can be pasted into a string for parse, which hands qpdf the document so
  // that the reference resolves to the same page object.
  std::string pageRef(int i) { return page(i).unparse(); }
};

// The nine counts in the order GetCounts gives them: named destinations found, removed and used at
// 0 to 2, bookmarks found, removed and valid at 3 to 5, links found, removed and valid at 6 to 8.
// A 0 in known marks a count the run did not establish, which the command reports as "Unknown".
struct Counts {
  std::array<uint32_t, 9> n{};
  std::array<uint16_t, 9> known{};
};

// Copies the agent's results into plain arrays, so a test can still compare them after the agent
// is deleted. GetCounts hands over two arrays that belong to the caller, hence the two frees once
// the nine entries are copied.
Counts countsOf(SpaceReductionAgent& a) {
  Counts c;
  uint32_t count = 0;
  // The pointers themselves are volatile, not what they point to: they are set inside a lambda
  // that a raise may leave early, and their values are read after raisedBy returns.
  uint32_t* volatile counts = nullptr;
  uint16_t* volatile known = nullptr;
  EXPECT_EQ(testenv::raisedBy([&] { EXPECT_EQ(a.GetCounts(count, counts, known), 1); }), 0u);
  EXPECT_EQ(count, 9u);
  for (int i = 0; i < 9; ++i) {
    c.n[i] = counts[i];
    c.known[i] = known[i];
  }
  LudoSupport_Free(counts);
  LudoSupport_Free(known);
  return c;
}

// The page pass and the framework walk, as the command runs them; answers the code of a raise.
LSErrorCode run(SpaceReductionAgent& a) {
  // Volatile for the same reason as in countsOf: the walk's handle is created inside the guarded
  // block, and the clean-up below must see it even when a raise cut the block short.
  tagVantorin* volatile t = nullptr;
  LSErrorCode e = testenv::raisedBy([&] {
    if (a.GetKillLinkAnnots()) a.NukeBogusLinkAnnots(nullptr, nullptr, nullptr, nullptr);
    // With neither bookmarks nor names to examine there is no walk to make, so the links the page
    // pass recorded are removed here. In the other case the walk comes first, because names may
    // only be judged unused after the objects that refer to them were seen.
    if (!a.GetKillBookmarks() && !a.GetKillUnusedDests()) {
      a.CommitChanges();
      return;
    }
    t = Vantorin_VantorinCreate(nullptr);
    Vantorin_VantorinRegisterAgent(t, a.GetRecord(), VantorinClassify);
    Vantorin_VantorinSetStart(t, Kel_Catalog(PDModel_DocGetKelDoc(a.GetPDDoc())), kPDFTypeCatalog);
    while (!Vantorin_VantorinNextObj(t)) {
    }
  });
  // Destroyed under a guard of its own, so the walk is released after a failure too. A raise from
  // this call is dropped, and the caller gets the code of the run itself, or 0.
  if (t) testenv::raisedBy([&] { Vantorin_VantorinDestroy(t); });
  return e;
}

// Builds an agent that shows no results dialog. The three options stand in the order bookmarks,
// links, named destinations, so {0, 1, 0} makes a run that judges links alone. The caller owns the
// agent and deletes it; several tests do so before they look at the document, so that what they
// check has outlived the agent.
SpaceReductionAgent* agentFor(PDDoc pd, std::array<unsigned short, 3> options,
                              _t_kConversionType conversion = kRemoveUnused) {
  SpaceReductionAgent* a = nullptr;
  EXPECT_EQ(
      testenv::raisedBy([&] { a = new SpaceReductionAgent(pd, conversion, 0, 3, options.data()); }),
      0u);
  return a;
}

// The keys come from a std::set, so they arrive sorted whatever their order in the dictionary, and
// expected lists must be sorted as well. A missing dictionary gives an empty list and no error.
std::vector<std::string> dictKeys(OH d) {
  std::vector<std::string> keys;
  if (d.isDictionary())
    for (auto& k : d.getKeys())
      keys.push_back(k);
  return keys;
}

std::vector<std::string> treeKeys(QPDF& q) {
  std::vector<std::string> keys;
  OH names = q.getRoot().getKey("/Names");
  if (!names.isDictionary() || !names.getKey("/Dests").isDictionary()) return keys;
  // The last argument switches off qpdf's automatic repair. With it on, reading a damaged tree
  // could mend it, and a test would then be looking at qpdf's work in place of the agent's.
  QPDFNameTreeObjectHelper tree(names.getKey("/Dests"), q, false);
  for (auto& [k, v] : tree)
    keys.push_back(k);
  return keys;
}

class AgentTest : public SRTest {};

// ---- destinations ----

TEST_F(AgentTest, ADestinationIsValidWhenItLeadsToAPageOfThePageTree) {
  Doc doc("reduce_mixed.pdf");
  // The first element of the /Gone destination: a reference to a page object that the page tree
  // does not list. It is fetched now to be written into a case below.
  OH gone = doc.root().getKey("/Dests").getKey("/Gone").getArrayItem(0);
  // qpdf gives a page of the tree its /Type back when it lists the pages; the fixture's third
  // page has none in the file, and loses it here again after the page list was made.
  doc.page(2).removeKey("/Type");
  // Invalid is 1 for whatever leads to no page of the tree: a page number, an empty array, a
  // dictionary without /D or with an unusable one, and a bare name. The check is static and has no
  // agent whose tables could resolve a name, so even /Ch1, which exists in this fixture, counts as
  // invalid when it stands inside /D.
  struct Case {
    std::string dest;
    unsigned short invalid;
  } cases[] = {
      {"[" + doc.pageRef(0) + " /XYZ 0 0 0]", 0},
      {"[" + doc.pageRef(2) + " /Fit]", 0}, // a page without /Type is a page all the same
      {"<< /D [" + doc.pageRef(1) + " /Fit] >>", 0},
      {"[" + gone.unparse() + " /Fit]", 1}, // a page object that is no page of the tree
      {"[3 /Fit]", 1},
      {"[]", 1},
      {"<< /D [3 /Fit] >>", 1},
      {"<< /S /GoTo >>", 1},
      {"<< /D /Ch1 >>", 1},
      {"/Fit", 1},
  };
  for (const Case& c : cases) {
    // Starts at 9, which is neither answer, so a call that raises or writes nothing cannot pass
    // for a result of 0 or 1. The same start value is used in the next test.
    unsigned short got = 9;
    EXPECT_EQ(testenv::raisedBy([&] {
                got = SpaceReductionAgent::IsDestOrArrayInValid(doc.obj(doc.parse(c.dest)));
              }),
              0u);
    EXPECT_EQ(got, c.invalid) << c.dest;
  }
}

TEST_F(AgentTest, NamedDestinationsAreJudgedByWhatTheyStandFor) {
  Doc doc("reduce_mixed.pdf");
  SpaceReductionAgent* a = agentFor(doc.pd(), {1, 1, 1});
  // Names are looked up in the catalog's /Dests dictionary and strings in the name tree, so the
  // kind of the object decides where the agent searches. The number 5 is neither; it gets 0, not
  // invalid, which is why links and bookmarks with such malformed destinations survive a run.
  struct Case {
    const char* dest;
    unsigned short invalid;
  } cases[] = {{"/Ch1", 0},
               {"/NoType", 0},
               {"/Dict", 0},
               {"/Gone", 1},
               {"/Missing", 1},
               {"(intro)", 0},
               {"(x2)", 0},
               {"(nothere)", 1},
               {"(Unused)", 1}, // the name /Unused is in
                                // the dictionary, the
                                // string is not
               {"5", 0}};
  for (const Case& c : cases) {
    unsigned short got = 9;
    EXPECT_EQ(testenv::raisedBy([&] { got = a->IsNamedDestInValid(doc.obj(doc.parse(c.dest))); }),
              0u);
    EXPECT_EQ(got, c.invalid) << c.dest;
  }
  // The agent looks the catalog's /Dests up once while nothing changes the document (the page
  // pass and the walk only record); once the changes begin it looks at every call.
  doc.root().removeKey("/Dests");
  unsigned short got = 9;
  testenv::raisedBy([&] { got = a->IsNamedDestInValid(doc.obj(doc.parse("/Missing"))); });
  EXPECT_EQ(got, 1) << "the /Dests dictionary kept from before the change";
  // Nothing was recorded, so this commit has nothing to remove. It is here for its side effect: it
  // marks the point after which the agent no longer relies on the dictionary it kept.
  EXPECT_EQ(testenv::raisedBy([&] { a->CommitChanges(); }), 0u);
  // Without a /Dests dictionary there is nothing to judge a name by: it counts as valid.
  got = 9;
  testenv::raisedBy([&] { got = a->IsNamedDestInValid(doc.obj(doc.parse("/Missing"))); });
  EXPECT_EQ(got, 0);
  delete a;
  // An agent made after the removal has no dictionary kept from earlier, so it reaches the same
  // answer without a commit.
  SpaceReductionAgent* fresh = agentFor(doc.pd(), {1, 1, 1});
  got = 9;
  testenv::raisedBy([&] { got = fresh->IsNamedDestInValid(doc.obj(doc.parse("/Missing"))); });
  EXPECT_EQ(got, 0);
  delete fresh;
}

// The answer is the last entry of the hierarchy: {3, 53} gives 53 and {13, 45} gives 45. An empty
// hierarchy has no last entry and gives 315, so a null pointer is accepted as long as the length
// is 0.
TEST_F(AgentTest, ObjectTypesAreTakenFromTheHierarchy) {
  SpaceReductionAgent a;
  const tagPDFObjType goTo[] = {3, 53}, other[] = {13, 45};
  EXPECT_EQ(a.GetObjType(goTo, 2), 53u);
  EXPECT_EQ(a.GetObjType(other, 2), 45u);
  EXPECT_EQ(a.GetObjType(nullptr, 0), 315u);
}

// ---- the used-name table ----

TEST_F(AgentTest, TheUsedNameTableTellsNamesFromStringsAndPrefixesApart) {
  // Writable arrays with an explicit length, because an entry points at its bytes and carries
  // their count. The lengths 3 and 4 let "Ch1" and "Ch10" share their first three bytes and still
  // differ.
  char ch1[] = "Ch1", ch10[] = "Ch10", e9[] = "\xE9";
  _t_NameEntry name1{ch1, 3, nullptr, 0, 0, KelName};
  _t_NameEntry string1{ch1, 3, nullptr, 0, 0, KelString};
  _t_NameEntry name10{ch10, 4, nullptr, 0, 0, KelName};
  _t_NameEntry high{e9, 1, nullptr, 0, 0, KelName};
  EXPECT_LT(NameDestCompare(&name1, &name10), 0) << "the shorter name orders first";
  EXPECT_GT(NameDestCompare(&name10, &name1), 0);
  EXPECT_NE(NameDestCompare(&name1, &string1), 0) << "a name and a string with the same bytes";
  EXPECT_EQ(NameDestCompare(&name1, &name1), 0);
  // Equal hashes for a name and a string with the same bytes are harmless, because NameDestCompare
  // also looks at the kind. The table therefore has to use both functions together; a match of
  // hashes alone proves nothing.
  EXPECT_EQ(NamedDestHash(&name1), NamedDestHash(&string1));
  // The byte E9 is 233 unsigned and -23 as a signed char. Cast to 16 bits that is 65513, so a
  // build whose char is unsigned fails here if the hash relies on plain char.
  EXPECT_EQ(NamedDestHash(&high), static_cast<unsigned short>(-23)) << "bytes are signed";
  // The narrow hash is the plain sum of the bytes: 67 + 104 + 49 = 220.
  EXPECT_EQ(NamedDestHash(&name1), 'C' + 'h' + '1');
}

TEST_F(AgentTest, TheWideNameHashSpreadsNamesWhoseBytesSumAlike) {
  // The two names differ in the order of their last two digits and so have the same byte sum, 451.
  // Numbered destinations produce many such pairs, which pile up under the narrow hash; the wide
  // one has to take the position of a byte into account.
  char p12[] = "p0000012", p21[] = "p0000021", ch1[] = "Ch1";
  _t_NameEntry a{p12, 8, nullptr, 0, 0, KelString};
  _t_NameEntry b{p21, 8, nullptr, 0, 0, KelString};
  _t_NameEntry name1{ch1, 3, nullptr, 0, 0, KelName};
  _t_NameEntry string1{ch1, 3, nullptr, 0, 0, KelString};
  EXPECT_EQ(NamedDestHash(&a), NamedDestHash(&b));
  EXPECT_NE(NamedDestWideHash(&a), NamedDestWideHash(&b));
  EXPECT_EQ(NamedDestWideHash(&name1), NamedDestWideHash(&string1))
      << "the compare tells them apart";
}

// ---- a whole run ----

TEST_F(AgentTest, ADefaultRunRemovesWhatIsBrokenOrUnusedAndCountsIt) {
  Doc doc("reduce_mixed.pdf");
  SpaceReductionAgent* a = agentFor(doc.pd(), {1, 1, 1});
  ASSERT_EQ(run(*a), 0u);
  Counts c = countsOf(*a);
  // Names: six in the dictionary, four in the tree; five used (four names and one string).
  EXPECT_EQ(c.n[0], 10u);
  // The dictionary loses /Gone and /Unused and keeps four names, the tree loses three strings and
  // keeps (intro): 2 + 3 removed, 4 + 1 used. Found is the sum of the two, so 10 = 5 + 5.
  EXPECT_EQ(c.n[1], 5u);
  EXPECT_EQ(c.n[2], 5u);
  // Bookmarks: B, D and D1 go; C stays for its valid child and is not counted as removed.
  EXPECT_EQ(c.n[3], 10u);
  EXPECT_EQ(c.n[4], 3u);
  EXPECT_EQ(c.n[5], 7u);
  // Links: to the gone page (twice), to a missing name and string, to a page number, and
  // without a destination; the URI link and the malformed /Dest 5 stay.
  EXPECT_EQ(c.n[6], 13u);
  // Five of the six stood on the first page and one on the second. The first page starts with 13
  // annotations, the note and twelve links, which leaves the 8 checked further down.
  EXPECT_EQ(c.n[7], 6u);
  EXPECT_EQ(c.n[8], 7u);
  delete a;

  EXPECT_EQ(dictKeys(doc.root().getKey("/Dests")),
            (std::vector<std::string>{"/Ch1", "/Ch10", "/Dict", "/NoType"}));
  EXPECT_EQ(treeKeys(doc.q()), (std::vector<std::string>{"intro"}));
  OH kids = doc.root().getKey("/Names").getKey("/Dests").getKey("/Kids");
  ASSERT_EQ(kids.getArrayNItems(), 1) << "the emptied leaf is gone from /Kids";
  // The limits of a leaf name its first and last key. With (intro) as the sole key left, it is
  // both.
  OH limits = kids.getArrayItem(0).getKey("/Limits");
  EXPECT_EQ(limits.unparse(), "[ (intro) (intro) ]");
  EXPECT_EQ(doc.page(0).getKey("/Annots").getArrayNItems(), 8) << "the note and seven links";
  // Either outcome is accepted: the page has lost its /Annots key or it keeps an empty array.
  EXPECT_FALSE(doc.page(1).hasKey("/Annots") && doc.page(1).getKey("/Annots").getArrayNItems());
  std::vector<std::string> titles;
  for (OH i = doc.root().getKey("/Outlines").getKey("/First"); i.isDictionary();
       i = i.getKey("/Next"))
    titles.push_back(i.getKey("/Title").getUTF8Value());
  EXPECT_EQ(titles, (std::vector<std::string>{"A valid", "C gone, with a valid child",
                                              "E GoTo to a dictionary", "F URI", "H a number",
                                              "I no /Type"}));
  // Six items remain at the top level, as the titles above show, and the valid child of C makes
  // the seventh, because /Count includes the visible descendants. It was 10 before B, D and D1
  // went.
  EXPECT_EQ(doc.root().getKey("/Outlines").getKey("/Count").getIntValue(), 7);
  EXPECT_NE(PDModel_DocGetFlags(doc.pd()) & PDDocModified, 0);
}

// The removed counts at 1, 4 and 7 are known in every case: an option that is off removes nothing,
// so 0 is a true answer. Found and valid are known for the examined kind alone. The figures of
// each kind match those of the full run, so the options do not influence one another.
TEST_F(AgentTest, EachOptionWorksAloneAndTheOthersStayUnknown) {
  struct Case {
    std::array<unsigned short, 3> options;
    std::array<uint16_t, 9> known;
    std::array<uint32_t, 9> counts;
  } cases[] = {
      {{1, 0, 0}, {0, 1, 0, 1, 1, 1, 0, 1, 0}, {0, 0, 0, 10, 3, 7, 0, 0, 0}},
      {{0, 1, 0}, {0, 1, 0, 0, 1, 0, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 13, 6, 7}},
      {{0, 0, 1}, {1, 1, 1, 0, 1, 0, 0, 1, 0}, {10, 5, 5, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Doc doc("reduce_mixed.pdf");
    SpaceReductionAgent* a = agentFor(doc.pd(), c.options);
    ASSERT_EQ(run(*a), 0u);
    Counts got = countsOf(*a);
    EXPECT_EQ(got.known, c.known);
    EXPECT_EQ(got.n, c.counts);
    delete a;
    host::kel::closeAllDocuments();
  }
}

TEST_F(AgentTest, NothingRemovedLeavesTheDocumentUnmarked) {
  Doc doc("one_page.pdf");
  // Cleared first, so that a flag found set at the end must come from the run and not from opening
  // the document.
  PDModel_DocClearFlags(doc.pd(), PDDocUnsavedChanges);
  SpaceReductionAgent* a = agentFor(doc.pd(), {1, 1, 1});
  ASSERT_EQ(run(*a), 0u);
  delete a;
  EXPECT_EQ(PDModel_DocGetFlags(doc.pd()) & PDDocUnsavedChanges, 0);
}

// Both ways to get an agent without work are covered: a document with all three options off, and
// the default constructor, which has no document at all.
TEST_F(AgentTest, AnAgentWithNothingToDoIsNotValid) {
  Doc doc("one_page.pdf");
  SpaceReductionAgent* a = agentFor(doc.pd(), {0, 0, 0});
  EXPECT_EQ(a->IsValid(), 0);
  delete a;
  SpaceReductionAgent none;
  EXPECT_EQ(none.IsValid(), 0);
}

// ---- the page pass ----

TEST_F(AgentTest, ThePagePassReportsEveryTenthPageAndAsksToCancel) {
  Doc doc("reduce_pages.pdf");
  SpaceReductionAgent* a = agentFor(doc.pd(), {0, 1, 0});
  host::commands::clearProgress();
  LSProgressMonitor monitor = LudoView_AppProgressMonitor(nullptr);
  // Starts at 1 so that the 0 checked below has to come from the call. In the test of a cancelled
  // pass the variable starts at 0 for the same reason.
  LSBool cancelled = 1;
  ASSERT_EQ(testenv::raisedBy(
                [&] { cancelled = a->NukeBogusLinkAnnots(monitor, nullptr, nullptr, nullptr); }),
            0u);
  EXPECT_EQ(cancelled, 0);
  // Keeps the progress values and skips the other events. The fixture has more than twenty pages
  // but fewer than thirty, so reporting every tenth page gives exactly 10 and 20, with nothing for
  // the remainder.
  std::vector<int32_t> values;
  for (auto& e : host::commands::progressEvents())
    if (e.what == "value") values.push_back(e.value);
  EXPECT_EQ(values, (std::vector<int32_t>{10, 20}));
  EXPECT_EQ(host::commands::progressEvents().front().text, "Examining links annotations");
  EXPECT_EQ(countsOf(*a).n[6], 1u);
  delete a;
}

TEST_F(AgentTest, ThePagePassNeedsNoMonitor) {
  Doc doc("reduce_pages.pdf");
  SpaceReductionAgent* a = agentFor(doc.pd(), {0, 1, 0});
  EXPECT_EQ(run(*a), 0u);
  EXPECT_EQ(countsOf(*a).n[7], 1u);
  delete a;
  EXPECT_FALSE(doc.page(20).hasKey("/Annots") && doc.page(20).getKey("/Annots").getArrayNItems());
}

// A cancel callback that says yes to the first question, so the page pass stops before it has gone
// through the document.
LSBool cancelAtOnce(void*) {
  return 1;
}

TEST_F(AgentTest, ACancelledPagePassClearsTheResultsDialog) {
  Doc doc("reduce_pages.pdf");
  SpaceReductionAgent* a = nullptr;
  const unsigned short options[3] = {0, 1, 0};
  // Built directly because agentFor passes 0 for the results dialog. The 1 here asks for it, so
  // GetShowUI returning 0 afterwards shows that the cancelled pass took the request back.
  testenv::raisedBy([&] { a = new SpaceReductionAgent(doc.pd(), kRemoveUnused, 1, 3, options); });
  LSBool cancelled = 0;
  testenv::raisedBy(
      [&] { cancelled = a->NukeBogusLinkAnnots(nullptr, nullptr, &cancelAtOnce, nullptr); });
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(a->GetShowUI(), 0);
  delete a;
}

TEST_F(AgentTest, AnAnnotsArraySharedByTwoPagesIsJudgedOnce) {
  Doc doc("reduce_pages.pdf");
  OH shared = doc.page(20).getKey("/Annots");
  // Makes the array an object of its own, so that both pages can refer to one and the same array.
  // Judging it once per page would count its single link twice, giving 2 found where the test
  // expects 1. The handle stays tied to that object and shows it empty after the run.
  shared = doc.q().makeIndirectObject(shared);
  doc.page(20).replaceKey("/Annots", shared);
  doc.page(21).replaceKey("/Annots", shared);
  SpaceReductionAgent* a = agentFor(doc.pd(), {0, 1, 0});
  ASSERT_EQ(run(*a), 0u);
  Counts c = countsOf(*a);
  EXPECT_EQ(c.n[6], 1u);
  EXPECT_EQ(c.n[7], 1u);
  EXPECT_EQ(c.n[8], 0u);
  delete a;
  EXPECT_EQ(shared.getArrayNItems(), 0);
}

// ---- malformed input ----

TEST_F(AgentTest, MalformedDestinationsAreLeftAloneAndTheRunGoesOn) {
  Doc doc("reduce_mixed.pdf");
  // More malformed kinds than the fixture has: a boolean and a stream as link destinations,
  // a dictionary as a bookmark's.
  OH annots = doc.page(1).getKey("/Annots");
  annots.appendItem(doc.q().makeIndirectObject(
      doc.parse("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest true >>")));
  // A stream is an indirect object and cannot be written inside the text of a dictionary, so the
  // link is parsed without a destination and gets it afterwards.
  OH stream = doc.q().newStream("x");
  OH link =
      doc.q().makeIndirectObject(doc.parse("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>"));
  link.replaceKey("/Dest", stream);
  annots.appendItem(link);
  OH first = doc.root().getKey("/Outlines").getKey("/First");
  first.replaceKey("/Dest", doc.parse("<< /D 3 >>"));
  SpaceReductionAgent* a = agentFor(doc.pd(), {1, 1, 1});
  ASSERT_EQ(run(*a), 0u);
  Counts c = countsOf(*a);
  // The fixture's 13 links and the two added here. The removed count stays at the 6 of an ordinary
  // run: malformed links are counted as found but not removed. The second page then holds just the
  // two added links, its own broken one having gone.
  EXPECT_EQ(c.n[6], 15u);
  EXPECT_EQ(c.n[7], 6u) << "the malformed links stay";
  EXPECT_EQ(c.n[4], 3u) << "the malformed bookmarks stay";
  delete a;
  EXPECT_EQ(annots.getArrayNItems(), 2);
}

// The page pass comes first and finds the broken link, and only then does the run meet the loop.
// Since the findings are recorded and not applied until the examination has succeeded, a late
// failure leaves the links, the names and the unsaved flag as they were.
TEST_F(AgentTest, ALoopingNameTreeFailsTheRunAndChangesNothing) {
  Doc doc("reduce_looping_tree.pdf");
  PDModel_DocClearFlags(doc.pd(), PDDocUnsavedChanges);
  std::string before = doc.root().getKey("/Names").unparseResolved();
  SpaceReductionAgent* a = agentFor(doc.pd(), {1, 1, 1});
  EXPECT_EQ(run(*a), LSErrNameTreeShape);
  delete a;
  EXPECT_EQ(doc.page(0).getKey("/Annots").getArrayNItems(), 1) << "the broken link stays";
  EXPECT_EQ(doc.root().getKey("/Names").unparseResolved(), before);
  EXPECT_EQ(PDModel_DocGetFlags(doc.pd()) & PDDocUnsavedChanges, 0);
}

TEST_F(AgentTest, MalformedNameTreesAreRefusedBeforeAnythingChanges) {
  // A key that is not a string has a code of its own. The other cases share one: an odd number of
  // entries, so that (b) has no value, a /Names or /Kids that is no array, and a child that is no
  // dictionary.
  struct Case {
    const char* tree;
    LSErrorCode code;
  } cases[] = {
      {"<< /Names [ /a [0 /Fit] ] >>", LSErrNameTreeKey},
      {"<< /Names [ (a) [0 /Fit] (b) ] >>", LSErrNameTreeKind},
      {"<< /Names 5 >>", LSErrNameTreeKind},
      {"<< /Kids [ 5 ] >>", LSErrNameTreeKind},
      {"<< /Kids 5 >>", LSErrNameTreeKind},
  };
  for (const Case& c : cases) {
    Doc doc("reduce_mixed.pdf");
    doc.root().getKey("/Names").replaceKey("/Dests", doc.parse(c.tree));
    SpaceReductionAgent* a = agentFor(doc.pd(), {1, 1, 1});
    EXPECT_EQ(run(*a), c.code) << c.tree;
    delete a;
    // The count of annotations and the six names in /Dests are those of the untouched fixture,
    // although the three options were on and there was plenty to remove.
    EXPECT_EQ(doc.page(0).getKey("/Annots").getArrayNItems(), 13) << c.tree;
    EXPECT_EQ(doc.root().getKey("/Dests").getKeys().size(), 6u) << c.tree;
    host::kel::closeAllDocuments();
  }
}

TEST_F(AgentTest, ADeepNameTreeIsRefused) {
  Doc doc("one_page.pdf");
  OH node = doc.parse("<< /Names [ (a) [0 /Fit] ] >>");
  // Wraps the leaf in kMaxNameTreeDepth parents, so the tree has one level more than that number.
  // The nodes are direct and distinct, which means no node is met twice and the depth alone is the
  // reason for the refusal.
  for (uint32_t i = 0; i < kMaxNameTreeDepth; ++i) {
    OH parent = doc.parse("<< >>");
    parent.replaceKey("/Kids", OH::newArray({node}));
    node = parent;
  }
  doc.root().replaceKey("/Names", doc.parse("<< >>"));
  doc.root().getKey("/Names").replaceKey("/Dests", node);
  SpaceReductionAgent* a = agentFor(doc.pd(), {0, 0, 1});
  EXPECT_EQ(run(*a), LSErrNameTreeShape);
  delete a;
}

// A node held by two parents is no loop, but the tree is no tree: refused at once, both when
// the same leaf stands twice under one node and when every level names the next twice (a walk
// without its set of visited nodes would meet the last of 40 levels 2^40 times).
TEST_F(AgentTest, ANameTreeNodeSharedByTwoParentsIsRefused) {
  for (int levels : {1, 40}) {
    Doc doc("one_page.pdf");
    // Indirect, because two entries can share a node only through a reference: unparse then gives
    // the same "n 0 R" twice for one /Kids array.
    OH node = doc.q().makeIndirectObject(doc.parse("<< /Names [ (a) [0 /Fit] ] >>"));
    for (int i = 0; i < levels; ++i)
      node = doc.q().makeIndirectObject(
          doc.parse("<< /Kids [ " + node.unparse() + " " + node.unparse() + " ] >>"));
    doc.root().replaceKey("/Names", doc.parse("<< >>"));
    doc.root().getKey("/Names").replaceKey("/Dests", node);
    SpaceReductionAgent* a = agentFor(doc.pd(), {0, 0, 1});
    EXPECT_EQ(run(*a), LSErrNameTreeShape) << levels;
    delete a;
    host::kel::closeAllDocuments();
  }
}

// ---- the name tree ----

TEST_F(AgentTest, ALeafKeepsItsUsedKeysAndItsLimitsFollow) {
  Doc doc("reduce_mixed.pdf");
  std::string p = doc.pageRef(0);
  doc.root().replaceKey("/Names",
                        doc.parse("<< /Dests << /Kids [ << /Limits [ (a) (b) ] /Names [ (a) [" + p +
                                  " /Fit] (b) [" + p + " /Fit] ] >> ] >> >>"));
  doc.page(0).replaceKey(
      "/Annots", doc.parse("[ << /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest (b) >> ]"));
  // Outlines and the /Dests dictionary go, so that the link is the one user of names and the tree
  // holds the only two: 2 found, and 1 removed because nothing refers to (a).
  doc.root().removeKey("/Outlines");
  doc.root().removeKey("/Dests");
  SpaceReductionAgent* a = agentFor(doc.pd(), {0, 0, 1});
  ASSERT_EQ(run(*a), 0u);
  EXPECT_EQ(a->TotalDests(), 2u);
  EXPECT_EQ(a->DestsRemoved(), 1u);
  delete a;
  OH leaf = doc.root().getKey("/Names").getKey("/Dests").getKey("/Kids").getArrayItem(0);
  // The limits ran from (a) to (b) and now have to start at the first key left. In /Names the two
  // items are one pair, the key (b) and its destination.
  EXPECT_EQ(leaf.getKey("/Limits").unparse(), "[ (b) (b) ]");
  EXPECT_EQ(leaf.getKey("/Names").getArrayNItems(), 2);
}

TEST_F(AgentTest, AnIntermediateNodeTakesItsLimitsFromTheKeysLeftBelowIt) {
  Doc doc("one_page.pdf");
  std::string d = "[" + doc.pageRef(0) + " /Fit]";
  // The first leaf has no /Limits of its own; the middle node's are taken from the keys.
  OH l1 = doc.q().makeIndirectObject(doc.parse("<< /Names [ (a) " + d + " (b) " + d + " ] >>"));
  OH l2 = doc.q().makeIndirectObject(
      doc.parse("<< /Limits [ (y) (z) ] /Names [ (y) " + d + " (z) " + d + " ] >>"));
  OH middle = doc.q().makeIndirectObject(doc.parse("<< /Limits [ (a) (z) ] >>"));
  middle.replaceKey("/Kids", OH::newArray({l1, l2}));
  OH tree = doc.parse("<< >>");
  tree.replaceKey("/Kids", OH::newArray({middle}));
  doc.root().replaceKey("/Names", doc.parse("<< >>"));
  doc.root().getKey("/Names").replaceKey("/Dests", tree);
  // The links use one key of each leaf, (b) of the first and (y) of the second. So (a) and (z) go,
  // the outer keys on which the limits of the middle node rest.
  doc.page(0).replaceKey(
      "/Annots", doc.parse("[ << /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest (b) >> "
                           "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest (y) >> ]"));
  SpaceReductionAgent* a = agentFor(doc.pd(), {0, 0, 1});
  ASSERT_EQ(run(*a), 0u);
  EXPECT_EQ(a->DestsRemoved(), 2u);
  delete a;
  // The lower limit comes from a leaf without /Limits, so it can only have been read from that
  // leaf's keys. Limits are updated where they exist and not added where there were none, as the
  // check on the first leaf shows.
  EXPECT_EQ(middle.getKey("/Limits").unparse(), "[ (b) (y) ]");
  EXPECT_EQ(l2.getKey("/Limits").unparse(), "[ (y) (y) ]");
  EXPECT_FALSE(l1.hasKey("/Limits"));
  EXPECT_EQ(treeKeys(doc.q()), (std::vector<std::string>{"b", "y"}));
}

TEST_F(AgentTest, BookmarksInALoopingOutlineAreLeftAlone) {
  Doc doc("reduce_mixed.pdf");
  OH outlines = doc.root().getKey("/Outlines");
  OH b = outlines.getKey("/First").getKey("/Next");
  ASSERT_EQ(b.getKey("/Title").getUTF8Value(), "B no destination");
  OH c = b.getKey("/Next");
  ASSERT_TRUE(c.getKey("/Count").isInteger());
  // Every item's chain of parents now loops, through counts the host would have to change.
  outlines.replaceKey("/Parent", c);
  SpaceReductionAgent* a = agentFor(doc.pd(), {1, 0, 0});
  ASSERT_EQ(run(*a), 0u);
  EXPECT_EQ(a->BookmarksRemoved(), 0u);
  delete a;
  EXPECT_TRUE(outlines.getKey("/First").getKey("/Next").isSameObjectAs(b));
}

TEST_F(AgentTest, AnEmptiedTreeGoesWithAnEmptyNamesDictionary) {
  for (bool inline_ : {false, true}) {
    Doc doc("reduce_mixed.pdf");
    if (inline_) {
      OH tree = doc.root().getKey("/Names").getKey("/Dests");
      // A shallow copy is a direct dictionary, so the root of the tree now sits inside /Names and
      // has no object number. Removing an emptied root has to work for this form as well as for
      // the indirect one.
      doc.root().getKey("/Names").replaceKey("/Dests", tree.shallowCopy());
    }
    // Without links and outlines nothing refers to a name, so all ten are unused. /Names held
    // nothing but the tree and goes with it; the dictionary of the other six names goes too.
    for (OH p : doc.q().getAllPages())
      p.removeKey("/Annots");
    doc.root().removeKey("/Outlines");
    SpaceReductionAgent* a = agentFor(doc.pd(), {0, 0, 1});
    ASSERT_EQ(run(*a), 0u);
    EXPECT_EQ(a->DestsRemoved(), 10u);
    delete a;
    EXPECT_FALSE(doc.root().hasKey("/Names")) << (inline_ ? "inline root" : "indirect root");
    EXPECT_FALSE(doc.root().hasKey("/Dests"));
    host::kel::closeAllDocuments();
  }
}

TEST_F(AgentTest, ALongKeyGrowsTheKeyBuffer) {
  Doc doc("one_page.pdf");
  // The long key comes second, so the buffer has to reach 300 bytes after a shorter key was
  // already read. The short key must still match its reference afterwards and be the one that
  // stays.
  std::string p = doc.pageRef(0), longKey(300, 'k'), shortKey(100, 's');
  doc.root().replaceKey("/Names", doc.parse("<< /Dests << /Names [ (" + shortKey + ") [" + p +
                                            " /Fit] (" + longKey + ") [" + p + " /Fit] ] >> >>"));
  doc.page(0).replaceKey(
      "/Annots",
      doc.parse("[ << /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest (" + shortKey + ") >> ]"));
  SpaceReductionAgent* a = agentFor(doc.pd(), {0, 0, 1});
  ASSERT_EQ(run(*a), 0u);
  EXPECT_EQ(a->DestsRemoved(), 1u);
  delete a;
  EXPECT_EQ(treeKeys(doc.q()), (std::vector<std::string>{shortKey}));
}

// ---- conversion ----

TEST_F(AgentTest, TheSizeModel) {
  Doc doc("one_page.pdf");
  struct Case {
    // The size is the number of characters written plus one separator: 1 + 1 for "9", 2 + 1 for
    // "-5", and 11 + 1 for the smallest 32-bit integer, whose sign counts as a character.
    const char* value;
    int32_t size;
  } ints[] = {{"0", 2}, {"9", 2}, {"10", 3}, {"-5", 3}, {"1234567890", 11}, {"-2147483648", 12}};
  for (const Case& c : ints) {
    int32_t got = 0;
    testenv::raisedBy(
        [&] { got = SpaceReductionAgent::SizeOfKelInteger(doc.obj(doc.parse(c.value))); });
    EXPECT_EQ(got, c.size) << c.value;
  }
  OH twelve = doc.q().makeIndirectObject(doc.parse("1"));
  // Creates objects until one has number 12, because the size of a reference depends on the digits
  // of its object number. "12 0 R" has six characters, and with the separator it takes 7.
  while (twelve.getObjectID() < 12)
    twelve = doc.q().makeIndirectObject(doc.parse("1"));
  ASSERT_EQ(twelve.getObjectID(), 12);
  int32_t ref = 0, overhead = 0, fixed = 0, name = 0;
  testenv::raisedBy([&] {
    ref = SpaceReductionAgent::SizeOfIndirectRef(doc.obj(twelve));
    overhead = SpaceReductionAgent::SizeOfObjOverhead(doc.obj(twelve));
    fixed = SpaceReductionAgent::SizeOfKelFixed(doc.obj(doc.parse("792.5")));
    name = SpaceReductionAgent::SizeOfKelName(doc.obj(doc.parse("/Fit")));
  });
  EXPECT_EQ(ref, 7);
  EXPECT_EQ(overhead, 17);
  EXPECT_EQ(fixed, 6);
  EXPECT_EQ(name, 5);
  int32_t xyz = 0, fit = 0;
  // Made before the raise: a raise must not pass over the temporaries of a full expression.
  KelObj withXYZ = doc.obj(doc.parse("[5 0 R /XYZ 0 792 null]"));
  KelObj withFit = doc.obj(doc.parse("[5 0 R /Fit]"));
  KelObj withBool = doc.obj(doc.parse("[5 0 R true]"));
  LSErrorCode bad = testenv::raisedBy([&] {
    xyz = SpaceReductionAgent::SizeOfDestArray(withXYZ);
    fit = SpaceReductionAgent::SizeOfDestArray(withFit);
    // Comes last in the block, because it raises and whatever followed would not run; both sizes
    // above are already stored by then.
    SpaceReductionAgent::SizeOfDestArray(withBool);
  });
  // The array costs 4 on top of its elements: the reference 6, /XYZ 5, 0 takes 2, 792 takes 4 and
  // null 5, which makes 22 + 4 = 26. For [5 0 R /Fit] it is 6 + 5 + 4 = 15.
  EXPECT_EQ(xyz, 26);
  EXPECT_EQ(fit, 15);
  EXPECT_EQ(bad, LSErrDestConvert);
}

// A one-letter name for [page /Fit] in the /Dests dictionary, used by n links.
Doc oneLetter(int links) {
  Doc doc("one_page.pdf");
  doc.root().replaceKey("/Dests", doc.parse("<< /A [" + doc.pageRef(0) + " /Fit] >>"));
  OH annots = OH::newArray();
  for (int i = 0; i < links; ++i)
    annots.appendItem(doc.q().makeIndirectObject(
        doc.parse("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest /A >>")));
  doc.page(0).replaceKey("/Annots", annots);
  return doc;
}

// Keeping a name costs each link the name itself, 3 bytes for /A, and a share of the dictionary
// entry, 18 bytes divided by the number of uses. A copy of the destination costs 15 per link. One
// use makes the copy smaller and the entry goes; with two uses the name is the cheaper choice.
TEST_F(AgentTest, ConvertIfSmallerConvertsANameUsedOnceAndKeepsOneUsedTwice) {
  {
    Doc doc = oneLetter(1);
    ASSERT_LT(doc.page(0).getObjectID(), 10) << "the page's reference must take 6 bytes";
    SpaceReductionAgent* a = agentFor(doc.pd(), {0, 0, 1}, kConvertIfSmaller);
    ASSERT_EQ(run(*a), 0u);
    EXPECT_EQ(a->DestsRemoved(), 1u) << "3 + 18 / 1 = 21 > 15";
    delete a;
    OH dest = doc.page(0).getKey("/Annots").getArrayItem(0).getKey("/Dest");
    EXPECT_EQ(dest.unparse(), "[ " + doc.pageRef(0) + " /Fit ]");
    EXPECT_FALSE(doc.root().hasKey("/Dests"));
    host::kel::closeAllDocuments();
  }
  {
    Doc doc = oneLetter(2);
    SpaceReductionAgent* a = agentFor(doc.pd(), {0, 0, 1}, kConvertIfSmaller);
    ASSERT_EQ(run(*a), 0u);
    EXPECT_EQ(a->DestsRemoved(), 0u) << "3 + 18 / 2 = 12 <= 15";
    delete a;
    EXPECT_EQ(doc.page(0).getKey("/Annots").getArrayItem(1).getKey("/Dest").unparse(), "/A");
  }
}

TEST_F(AgentTest, ConvertIfSmallerGrowsTheReferenceListAndLeavesStringsWithTheSameBytes) {
  // Spread over 41 links the entry costs less than a byte each, so /A stays far below the 15 bytes
  // of a copy and is kept. So many references to one name also force the list that records them to
  // grow.
  Doc doc = oneLetter(41);
  // A string (A) in the name tree, used by a link: it is no reference to the name /A.
  doc.root().replaceKey(
      "/Names", doc.parse("<< /Dests << /Names [ (A) [" + doc.pageRef(0) + " /FitH 5] ] >> >>"));
  OH annots = doc.page(0).getKey("/Annots");
  annots.appendItem(doc.q().makeIndirectObject(
      doc.parse("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest (A) >>")));
  SpaceReductionAgent* a = agentFor(doc.pd(), {0, 0, 1}, kConvertIfSmaller);
  ASSERT_EQ(run(*a), 0u);
  EXPECT_EQ(a->DestsUsed(), 2u) << "the name /A and the string (A)";
  delete a;
  EXPECT_EQ(annots.getArrayItem(41).getKey("/Dest").unparse(), "(A)");
  EXPECT_EQ(treeKeys(doc.q()), (std::vector<std::string>{"A"}));
}

TEST_F(AgentTest, ConvertAllRewritesEveryValidReferenceAndRemovesEveryName) {
  Doc doc("reduce_mixed.pdf");
  SpaceReductionAgent* a = agentFor(doc.pd(), {1, 1, 1}, kConvertAll);
  ASSERT_EQ(run(*a), 0u);
  // A converted reference no longer uses its name, so all ten names end up removed and none used.
  // Both containers then vanish from the catalog.
  EXPECT_EQ(a->DestsUsed(), 0u);
  EXPECT_EQ(a->DestsRemoved(), 10u);
  delete a;
  EXPECT_FALSE(doc.root().hasKey("/Dests"));
  EXPECT_FALSE(doc.root().hasKey("/Names"));
  OH e = doc.root().getKey("/Outlines").getKey("/First");
  while (e.getKey("/Title").getUTF8Value() != "E GoTo to a dictionary")
    e = e.getKey("/Next");
  // The name stands for a dictionary that holds its array under /D. The action receives the array
  // alone, without that wrapper.
  EXPECT_EQ(e.getKey("/A").getKey("/D").unparse(), "[ " + doc.pageRef(0) + " /FitH 700 ]");
  for (OH annot : doc.page(0).getKey("/Annots").aitems()) {
    OH dest = annot.getKey("/Dest");
    EXPECT_FALSE(dest.isName() || dest.isString()) << annot.unparseResolved();
  }
}

TEST_F(AgentTest, ConvertAllKeepsANameItCannotCopy) {
  Doc doc("one_page.pdf");
  // The destination is valid, since it leads to a page, but the boolean cannot be copied into an
  // array. The failed conversion does not fail the run: the link keeps /B, and /B keeps its entry,
  // without which the link would lead nowhere.
  doc.root().replaceKey("/Dests", doc.parse("<< /B [" + doc.pageRef(0) + " /XYZ true 0 0] >>"));
  doc.page(0).replaceKey(
      "/Annots", doc.parse("[ << /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest /B >> ]"));
  SpaceReductionAgent* a = agentFor(doc.pd(), {0, 0, 1}, kConvertAll);
  ASSERT_EQ(run(*a), 0u);
  EXPECT_EQ(a->DestsRemoved(), 0u);
  delete a;
  EXPECT_EQ(doc.page(0).getKey("/Annots").getArrayItem(0).getKey("/Dest").unparse(), "/B");
  EXPECT_EQ(dictKeys(doc.root().getKey("/Dests")), (std::vector<std::string>{"/B"}));
}

TEST_F(AgentTest, CopyDestArrayRefusesAnElementItCannotCopyBeforeChangingAnything) {
  Doc doc("one_page.pdf");
  SpaceReductionAgent* a = agentFor(doc.pd(), {0, 0, 1});
  OH holder = doc.parse("<< /Dest /X >>");
  KelObj h = doc.obj(holder);
  KelObj withBool = doc.obj(doc.parse("[" + doc.pageRef(0) + " true]"));
  KelObj exact = doc.obj(doc.parse("[" + doc.pageRef(0) + " /XYZ 10 792.123456 null]"));
  LSErrorCode e = testenv::raisedBy([&] { a->CopyDestArray(h, Dest_K, withBool); });
  // The elements are checked before the holder is touched, so after the raise /Dest is still /X. A
  // half-written array would leave a link that worked before without a destination.
  EXPECT_EQ(e, LSErrDestConvert);
  EXPECT_EQ(holder.getKey("/Dest").unparse(), "/X");
  ASSERT_EQ(testenv::raisedBy([&] { a->CopyDestArray(h, Dest_K, exact); }), 0u);
  EXPECT_EQ(holder.getKey("/Dest").unparse(), "[ " + doc.pageRef(0) + " /XYZ 10 792.123456 null ]")
      << "numbers keep their precision";
  delete a;
}

} // namespace
