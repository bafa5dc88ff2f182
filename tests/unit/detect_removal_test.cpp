// What a removal leaves: each kind goes from every place that holds it and every other kind
// stays; shared, chained, tagged, hostile and bad objects; and an object that cannot be taken
// out is reported as such.
#include "detect_env.h"

#include "host/kel/objects.h"
#include "plugin/agents/contentcheck/VirusCheckRemoval.h"
#include "plugin/shell/miHFT.h"

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

namespace {

using namespace detecttest;
using OH = QPDFObjectHandle;

const std::vector<Option> kEveryKind = {kJavaScript,   kAltImage,   kFileEmbed, kAllAnnots,
                                        kExternalRefs, kMultiMedia, kForm};

class DetectRemoval : public DetectTest {
protected:
  // Removes with these options; answers the saved file.
  std::string removeWith(const std::string& file, const std::vector<Option>& options) {
    open(file);
    EXPECT_EQ(run(settings(options, true)), LVCmdStatusDone);
    std::string out = saved();
    EXPECT_TRUE(qpdfCheckPasses(out)) << file;
    return out;
  }
  // A fresh analysis of a file with every kind chosen.
  std::set<std::string> analyse(const std::string& path) {
    LVDoc before = lv;
    lv = host::view::openViewerDocument(path);
    EXPECT_EQ(run(settings(kEveryKind, false)), LVCmdStatusDone);
    std::set<std::string> found = lines();
    host::view::closeViewerDocument(lv);
    lv = before;
    return found;
  }
};

// Every object reachable from the trailer of a file, as a reader of it meets them.
void eachObject(QPDF& q, const std::function<void(OH, OH parent, const std::string& key)>& f) {
  std::vector<std::tuple<OH, OH, std::string>> todo{{q.getTrailer(), OH::newNull(), ""}};
  std::set<QPDFObjGen> seen;
  while (!todo.empty()) {
    auto [o, parent, key] = todo.back();
    todo.pop_back();
    if (o.isIndirect() && !seen.insert(o.getObjGen()).second) continue;
    f(o, parent, key);
    OH d = o.isStream() ? o.getDict() : o;
    if (d.isDictionary())
      for (const std::string& k : d.getKeys())
        todo.emplace_back(d.getKey(k), o, k);
    else if (d.isArray())
      for (int i = 0; i < d.getArrayNItems(); ++i)
        todo.emplace_back(d.getArrayItem(i), o, "");
  }
}

bool named(OH d, const char* key, const char* value) {
  return d.isDictionary() && d.getKey(key).isName() && d.getKey(key).getName() == value;
}

TEST_F(DetectRemoval, EachKindGoesAndEveryOtherStays) {
  const std::set<std::string> all = {"1 Form Import(s) Found",
                                     "1 Form Reset(s) Found",
                                     "2 Form Submission(s) Found",
                                     "2 Launch Action(s) Found",
                                     "1 Embedded Data Object(s) Found",
                                     "10 Comment(s) Found",
                                     "2 Web Link(s) Found",
                                     "2 External Document Link(s) Found",
                                     "3 Alternate Image(s) Found",
                                     "7 JavaScript Action(s) Found"};
  auto without = [&](std::set<std::string> gone, std::set<std::string> changed = {}) {
    std::set<std::string> out;
    for (const std::string& l : all)
      if (!gone.count(l.substr(l.find(' ') + 1))) out.insert(l);
    for (const std::string& l : changed) {
      for (auto it = out.begin(); it != out.end();)
        it = it->substr(it->find(' ')) == l.substr(l.find(' ')) ? out.erase(it) : ++it;
      out.insert(l);
    }
    return out;
  };
  struct Case {
    std::vector<Option> options;
    std::set<std::string> removed; // the lines of the removal
    std::set<std::string> after;   // a fresh analysis of the result
  } cases[] = {
      {{kJavaScript},
       {"7 JavaScript Action(s), All Removed"},
       without({"JavaScript Action(s) Found"})},
      {{kAltImage}, {"3 Alternate Image(s), All Removed"}, without({"Alternate Image(s) Found"})},
      {{kFileEmbed},
       {"1 File Attachment(s), All Removed", "1 Embedded Data Object(s), All Removed"},
       without({"Embedded Data Object(s) Found"}, {"9 Comment(s) Found"})},
      // Every annotation goes, with the actions only they held; the document's own actions,
      // scripts and embedded files stay.
      {{kAllAnnots},
       {"10 Comment(s), All Removed"},
       without({"Comment(s) Found"}, {"5 JavaScript Action(s) Found", "1 Web Link(s) Found",
                                      "1 External Document Link(s) Found",
                                      "1 Launch Action(s) Found", "1 Form Submission(s) Found"})},
      {{kExternalRefs},
       {"2 Web Link(s), All Removed", "2 External Document Link(s), All Removed",
        "2 Launch Action(s), All Removed"},
       without({"Web Link(s) Found", "External Document Link(s) Found", "Launch Action(s) Found"})},
      {{kMultiMedia},
       {"1 Sound Object(s), All Removed", "1 Movie Object(s), All Removed"},
       without({}, {"8 Comment(s) Found"})},
      {{kForm},
       {"1 Form Import(s), All Removed", "1 Form Reset(s), All Removed",
        "2 Form Submission(s), All Removed"},
       without({"Form Import(s) Found", "Form Reset(s) Found", "Form Submission(s) Found"})},
      {kEveryKind, {}, {}},
  };
  for (const Case& c : cases) {
    std::string out = removeWith("detect_all.pdf", c.options);
    if (!c.removed.empty()) {
      EXPECT_EQ(summary(), "Detect and Remove - Removal completed successfully.");
      EXPECT_EQ(lines(), c.removed);
    }
    EXPECT_EQ(analyse(out), c.after) << c.options[0].key;
    host::view::closeViewerDocument(lv);
  }
}

TEST_F(DetectRemoval, ASharedObjectGoesFromEveryPlaceThatHoldsIt) {
  std::string out = removeWith("detect_shared.pdf", {kJavaScript});
  EXPECT_EQ(lines(), (std::set<std::string>{"1 JavaScript Action(s), All Removed"}));
  QPDF q;
  q.processFile(out.c_str());
  int scripts = 0;
  eachObject(q, [&](OH o, OH, const std::string&) { scripts += named(o, "/S", "/JavaScript"); });
  EXPECT_EQ(scripts, 0);
  host::view::closeViewerDocument(lv);

  // A comment listed twice on one page and once on another leaves all three places.
  out = removeWith("detect_shared.pdf", {kAllAnnots});
  QPDF r;
  r.processFile(out.c_str());
  for (QPDFObjectHandle page : r.getAllPages()) {
    OH annots = page.getKey("/Annots");
    EXPECT_TRUE(!annots.isArray() || annots.getArrayNItems() == 0);
  }
}

TEST_F(DetectRemoval, ChainedActionsThatStayKeepTheirOrder) {
  std::string out = removeWith("detect_chain.pdf", {kJavaScript});
  EXPECT_EQ(lines(), (std::set<std::string>{"8 JavaScript Action(s), All Removed"}));
  QPDF q;
  q.processFile(out.c_str());
  // /OpenAction was script, then [web one, script (then launch)]: web one, then launch.
  OH open = q.getRoot().getKey("/OpenAction");
  EXPECT_TRUE(named(open, "/S", "/URI"));
  EXPECT_EQ(open.getKey("/URI").getStringValue(), "https://example.org/one");
  OH next = open.getKey("/Next");
  ASSERT_TRUE(next.isArray());
  ASSERT_EQ(next.getArrayNItems(), 1);
  EXPECT_TRUE(named(next.getArrayItem(0), "/S", "/Launch"));
  // The page's open action was script, script, web two.
  OH pageOpen = OH(q.getAllPages()[0]).getKey("/AA").getKey("/O");
  EXPECT_EQ(pageOpen.getKey("/URI").getStringValue(), "https://example.org/two");
  // The link keeps its web action, without the script after it.
  OH link = OH(q.getAllPages()[0]).getKey("/Annots").getArrayItem(0).getKey("/A");
  EXPECT_TRUE(named(link, "/S", "/URI"));
  EXPECT_FALSE(link.hasKey("/Next"));
  // The name tree keeps the entry whose script led to a web action, key and value together.
  OH leaf = q.getRoot().getKey("/Names").getKey("/JavaScript").getKey("/Kids").getArrayItem(0);
  OH names = leaf.getKey("/Names");
  ASSERT_EQ(names.getArrayNItems(), 2);
  EXPECT_EQ(names.getArrayItem(0).getStringValue(), "b");
  EXPECT_TRUE(named(names.getArrayItem(1), "/S", "/URI"));
  EXPECT_EQ(leaf.getKey("/Limits").unparse(), "[ (b) (b) ]");
}

TEST_F(DetectRemoval, ATaggedDocumentKeepsAWholeStructureTree) {
  std::string out = removeWith("detect_tagged.pdf", {kAllAnnots});
  EXPECT_EQ(lines(), (std::set<std::string>{"2 Comment(s), All Removed"}));
  QPDF q;
  q.processFile(out.c_str());
  int objrs = 0, elements = 0;
  eachObject(q, [&](OH o, OH, const std::string&) {
    objrs += named(o, "/Type", "/OBJR");
    elements += named(o, "/Type", "/StructElem");
  });
  EXPECT_EQ(objrs, 0) << "a reference to a removed annotation stayed in the structure tree";
  EXPECT_EQ(elements, 4);
  EXPECT_EQ(OH(q.getAllPages()[0]).getKey("/Annots").getArrayNItems(), 0);
  host::view::closeViewerDocument(lv);

  // Removing only the link's action leaves the annotation and its reference as they were.
  out = removeWith("detect_tagged.pdf", {kExternalRefs});
  QPDF r;
  r.processFile(out.c_str());
  int held = 0;
  eachObject(r, [&](OH o, OH, const std::string&) {
    if (named(o, "/Type", "/OBJR")) held += o.getKey("/Obj").isDictionary();
  });
  EXPECT_EQ(held, 2);
}

TEST_F(DetectRemoval, HostileChainsEndQuicklyWithAClearResult) {
  open("detect_hostile.pdf");
  EXPECT_EQ(run(settings(kEveryKind, false)), LVCmdStatusDone);
  EXPECT_EQ(lines(),
            (std::set<std::string>{"43 JavaScript Action(s) Found", "1 Web Link(s) Found"}));
  host::view::closeViewerDocument(lv);
  std::string out = removeWith("detect_hostile.pdf", {kJavaScript});
  EXPECT_EQ(lines(), (std::set<std::string>{"43 JavaScript Action(s), All Removed"}));
  QPDF q;
  q.processFile(out.c_str());
  EXPECT_FALSE(q.getRoot().hasKey("/OpenAction"));
  OH open = OH(q.getAllPages()[0]).getKey("/AA").getKey("/O");
  EXPECT_TRUE(named(open, "/S", "/URI"));
  EXPECT_FALSE(open.hasKey("/Next"));
}

TEST_F(DetectRemoval, BadObjectsAreSteppedOverAndTheRestGoesOn) {
  std::string out = removeWith("detect_bad.pdf", {kAltImage});
  EXPECT_EQ(lines(), (std::set<std::string>{"3 Alternate Image(s), All Removed"}));
  QPDF q;
  q.processFile(out.c_str());
  std::map<std::string, bool> hasAlternates;
  eachObject(q, [&](OH o, OH, const std::string& key) {
    OH d = o.isStream() ? o.getDict() : o;
    if (named(d, "/Subtype", "/Image")) hasAlternates[key] = d.hasKey("/Alternates");
  });
  // The dictionary that only claims to be an image is left as it was; the image whose
  // alternates are not an array loses them too; so do the image on a page outside the tree.
  EXPECT_EQ(hasAlternates,
            (std::map<std::string, bool>{
                {"/Bad", true}, {"/Odd", false}, {"/Good", false}, {"/Alt", false}}));
}

TEST_F(DetectRemoval, AttachmentsGoWithTheFilesTheyShareWithTheDocumentsList) {
  open("detect_attach.pdf");
  EXPECT_EQ(run(settings({kFileEmbed}, false)), LVCmdStatusDone);
  EXPECT_EQ(lines(), (std::set<std::string>{"2 File Attachment(s) Found",
                                            "2 Embedded Data Object(s) Found"}));
  host::view::closeViewerDocument(lv);
  std::string out = removeWith("detect_attach.pdf", {kFileEmbed});
  EXPECT_EQ(lines(), (std::set<std::string>{"2 File Attachment(s), All Removed",
                                            "2 Embedded Data Object(s), All Removed"}));
  QPDF q;
  q.processFile(out.c_str());
  int files = 0;
  eachObject(q, [&](OH o, OH, const std::string& key) {
    files += key == "/EF" || key == "/EmbeddedFiles" || named(o, "/Type", "/EmbeddedFile");
  });
  EXPECT_EQ(files, 0);
}

TEST_F(DetectRemoval, WhatCannotBeTakenOutIsReportedAsNotRemoved) {
  // A chain of scripts too long to splice: the run says so instead of claiming it.
  std::string path = scratch.file("long_chain_in.pdf");
  {
    QPDF q;
    q.emptyPDF();
    OH page = q.makeIndirectObject(OH::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
    QPDFPageDocumentHelper(q).addPage(QPDFPageObjectHelper(page), false);
    OH next = q.makeIndirectObject(OH::parse("<< /S /URI /URI (https://example.org/) >>"));
    for (int i = 0; i < 600; ++i) {
      OH js = q.makeIndirectObject(OH::parse("<< /S /JavaScript /JS (var x;) >>"));
      js.replaceKey("/Next", next);
      next = js;
    }
    q.getRoot().replaceKey("/OpenAction", next);
    QPDFWriter w(q, path.c_str());
    w.write();
  }
  host::kel::Document& d = open(path);
  ASSERT_EQ(run(settings({kJavaScript}, true)), LVCmdStatusDone)
      << (reports().empty() ? 0u : reports()[0].code);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(summary(), "Detect and Remove - Some objects could not be removed.");
  EXPECT_EQ(reports()[0].severity, LVReportWarning);
  ASSERT_EQ(lines().size(), 1u);
  const std::string l = *lines().begin();
  EXPECT_EQ(l.substr(0, l.find(' ')), "600");
  EXPECT_NE(l.find(" Removed"), std::string::npos);
  EXPECT_EQ(l.find("All Removed"), std::string::npos);
  EXPECT_TRUE(d.qpdf->getRoot().hasKey("/OpenAction"));
}

// The second scan decides what counts as removed: a script that is still held somewhere after
// the changes (here a place added once they were made, standing for one they could not
// reach) is not gone; without it, it is.
TEST_F(DetectRemoval, OnlyWhatTheSecondScanFindsNowhereIsGone) {
  for (bool heldElsewhere : {false, true}) {
    host::kel::Document& d = open("one_page.pdf");
    OH js = d.qpdf->makeIndirectObject(OH::parse("<< /S /JavaScript /JS (app.alert(1);) >>"));
    d.qpdf->getRoot().replaceKey("/OpenAction", js);
    host::guarded([&] {
      tagRemovalData entry{};
      entry.kind = kRemoveAction;
      entry.object = host::kel::wrap(d, js);
      tagRemovalData* targets[] = {&entry};
      VirusCheckRemoval removal(host::kel::kelDocOf(d), targets, 1);
      removal.Collect();
      EXPECT_TRUE(removal.RemoveAction(&entry));
      EXPECT_FALSE(d.qpdf->getRoot().hasKey("/OpenAction"));
      if (heldElsewhere) d.qpdf->getRoot().replaceKey("/Kept", js);
      removal.Verify();
      EXPECT_EQ(removal.Gone(&entry), !heldElsewhere);
    });
    host::view::closeViewerDocument(lv);
    lv = nullptr;
  }
}

// The removal through the host's call, and then the script put back under another key: a place
// the changes could not reach, which the second scan still finds.
HFTEntry gRealRemoveOpenAction = nullptr;
void removeOpenActionButKeepIt(PDDoc doc) {
  KelObj catalog = Kel_Catalog(PDModel_DocGetKelDoc(doc));
  KelObj action = Kel_DictGet(catalog, Core_Atom("OpenAction"));
  reinterpret_cast<void (*)(PDDoc)>(gRealRemoveOpenAction)(doc);
  Kel_DictPut(catalog, Core_Atom("Kept"), action);
}

// A run counts as removed only what the second scan finds nowhere.
TEST_F(DetectRemoval, ARunCountsNothingThatIsStillHeldElsewhere) {
  for (bool heldElsewhere : {false, true}) {
    SCOPED_TRACE(heldElsewhere);
    host::kel::Document& d = open("one_page.pdf");
    OH js = d.qpdf->makeIndirectObject(OH::parse("<< /S /JavaScript /JS (app.alert(1);) >>"));
    d.qpdf->getRoot().replaceKey("/OpenAction", js);
    gRealRemoveOpenAction = gPDModelHFT[PDModel_DocRemoveOpenAction_sel];
    if (heldElsewhere)
      gPDModelHFT[PDModel_DocRemoveOpenAction_sel] =
          reinterpret_cast<HFTEntry>(&removeOpenActionButKeepIt);
    EXPECT_EQ(run(settings({kJavaScript}, true)), LVCmdStatusDone);
    gPDModelHFT[PDModel_DocRemoveOpenAction_sel] = gRealRemoveOpenAction;
    EXPECT_FALSE(d.qpdf->getRoot().hasKey("/OpenAction"));
    ASSERT_EQ(lines().size(), 1u);
    const std::string l = *lines().begin();
    if (heldElsewhere) {
      EXPECT_EQ(summary(), "Detect and Remove - Some objects could not be removed.");
      EXPECT_NE(l.find(", 0 Removed"), std::string::npos) << l;
    } else {
      EXPECT_NE(l.find("All Removed"), std::string::npos) << l;
    }
    host::view::closeViewerDocument(lv);
    lv = nullptr;
  }
}

} // namespace
