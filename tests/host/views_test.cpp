// Views, panels, page views, selections and the viewer's open-file dialog, with no display.
#include "host_calls.h"

#include "host/core/atoms.h"
#include "host/core/host.h"
#include "host/core/table.h"
#include "host/dialogs/dialogs.h"
#include "host/files/paths.h"
#include "host/kel/document.h"
#include "host/pdmodel/pages.h"
#include "host/text/text.h"
#include "host/view/alerts.h"
#include "host/view/documents.h"
#include "host/view/filedialog.h"
#include "host/view/pageviews.h"
#include "host/view/panels.h"
#include "hostapi/ludoviewuserinterface.h"
#include "tests/support/files.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

// Null until SetUp finds the table in the registry; the calls declared by the next line need it
// filled.
static HFT gLudoViewUserInterfaceHFT = nullptr;
HFT_LudoViewUserInterface_LIST(HFT_CALL)

    namespace {

  using namespace hosttest;

  // Reads slot sel of a function table as a procedure of type P. The cast checks nothing, so the
  // selector and the prototype must name the same entry.
  template <class P> P entry(HFT t, int sel) {
    return reinterpret_cast<P>(t[sel]);
  }

  // What the library side of these tests saw.
  struct Seen {
    // The callbacks below are plain functions without access to the fixture, so they leave what
    // they were given here. The order of calls is the order in which the host made them.
    std::vector<std::string> calls;
    LVView lastContainer = nullptr;
    LVDoc lastDoc = nullptr;
    bool giveView = true;
    LSAtom serverType = LSAtomNull;
    std::vector<std::pair<void*, LSBool>> losing, getting;
  };
  // The one shared record. SetUp replaces its contents, so nothing recorded by one test reaches
  // the next.
  Seen& seen() {
    static Seen s;
    return s;
  }

  // The attempt is recorded before the outcome is known, so a creation that gives no view still
  // counts as a call. Null comes back either because giveView is off or because the HTML view
  // table itself answers null.
  LVView createPanel(LVView container, LVView, LVDoc doc) {
    seen().calls.push_back("create");
    seen().lastContainer = container;
    seen().lastDoc = doc;
    if (!seen().giveView) return nullptr;
    return entry<LVHTMLView_Create_proto>(LudoViewUserInterface_HTMLViewTable(),
                                          LVHTMLView_Create_sel)(container, 0);
  }
  void destroyPanel(LVView) {
    seen().calls.push_back("destroy");
  }
  // Claims the link exactly when its client pointer is not null. A test can therefore switch
  // between a handled and an unhandled link by registering the same procedure with another client.
  LSBool handleLink(const char* url, void* client) {
    seen().calls.push_back(std::string("link ") + url);
    return client != nullptr;
  }
  // The client must be a C string. It goes into the record with the value, so that two
  // registrations of this one procedure can be told apart.
  int32_t onDeath(int32_t value, void*, void* client) {
    seen().calls.push_back("death " + std::to_string(value) + " " +
                           static_cast<const char*>(client));
    return value;
  }
  // Answers the atom that the selection test also passes as the selection's type, which is how the
  // host can match a selection to this server.
  LSAtom serverType() {
    return seen().serverType;
  }
  void getting(LVDoc, void* data, LSBool h) {
    seen().getting.push_back({data, h});
  }
  void losing(LVDoc, void* data, LSBool h) {
    seen().losing.push_back({data, h});
  }

  class ViewsTest : public HostTest {
  protected:
    void SetUp() override {
      HostTest::SetUp();
      gLudoViewUserInterfaceHFT = host::registry().find("LudoViewUserInterface")->hft();
      // This wipes the whole record, so it has to come before serverType is filled in below.
      seen() = Seen{};
      // Alerts and scripted answers are kept by the host outside the fixture, and leftovers would
      // shift the counts and the answers of the next test.
      host::view::clearAlerts();
      host::dialogs::clearScript();
      seen().serverType = host::atom("TestSelectionServer");
    }
    // The texts are host objects, so they are destroyed before the base TearDown runs.
    void TearDown() override {
      for (LSText t : texts_)
        host::text::destroy(t);
      HostTest::TearDown();
    }
    // A host text the fixture destroys at the end.
    LSText text(const std::string& s) {
      texts_.push_back(host::text::fromUtf8(s));
      return texts_.back();
    }
    // Owns each text made by text(). A test that also destroyed one itself would destroy it twice.
    std::vector<LSText> texts_;
    // The record lives only until this function returns, yet panels are created and destroyed
    // through it later, so the host has to keep its own copy. The type can be registered once per
    // test, since a second registration under the same atom is refused.
    LSAtom registerType(const char* name) {
      LVPanelTypeRec rec{sizeof(LVPanelTypeRec), &createPanel, &destroyPanel};
      LSAtom a = host::atom(name);
      LSText title = text("Title");
      call([&] {
        LudoViewUserInterface_RegisterPanelType(a, &rec, nullptr, title, nullptr, nullptr);
      });
      return a; // the host copies the title: the text stays the test's
    }
    LVDoc open(const std::string& name) { return host::view::openViewerDocument(fixture(name)); }
    // As with panel types, the record is gone when this returns. Callbacks left unset are null
    // because the record starts zeroed.
    void registerServer() {
      LVSelectionServerRec rec{};
      rec.size = sizeof rec;
      rec.getType = &serverType;
      rec.gettingSelection = &getting;
      rec.losingSelection = &losing;
      call([&] { LudoView_RegisterSelectionServer(&rec); });
    }
  };

  TEST_F(ViewsTest, PanelsPerDocumentMadeOnceAndDestroyedWithTheirDocument) {
    LSAtom type = registerType("TestPanel");
    LVDoc a = open("annots_links.pdf");
    LVDoc b = open("one_page.pdf");
    call([&] { LudoViewUserInterface_ShowPanel(a, type); });
    // Showing the panel again finds the one already made: the record still holds a single
    // "create".
    call([&] { LudoViewUserInterface_ShowPanel(a, type); });
    EXPECT_EQ(seen().calls, std::vector<std::string>({"create"}));
    EXPECT_EQ(seen().lastDoc, a);
    LVView va = host::view::panelView(a, "TestPanel");
    ASSERT_NE(va, nullptr);
    // The view's parent must be the very container that was handed to the create procedure.
    EXPECT_EQ(call([&] {
                return entry<LVBaseView_GetParent_proto>(LudoViewUserInterface_BaseViewTable(),
                                                         LVBaseView_GetParent_sel)(va);
              }),
              seen().lastContainer);
    // The type is shared but its panels are not: the second document has no view until its own
    // ShowPanel.
    EXPECT_EQ(host::view::panelView(b, "TestPanel"), nullptr);
    call([&] { LudoViewUserInterface_ShowPanel(b, type); });
    LVView vb = host::view::panelView(b, "TestPanel");
    ASSERT_NE(vb, nullptr);
    EXPECT_NE(va, vb);
    EXPECT_EQ(host::view::livePanels(), 2);

    call([&] {
      LudoViewUserInterface_PanelsChanged(a);
      LudoViewUserInterface_PanelShown(a);
    });
    // Both notices went to the first document only, so its count is 1 and the other document's
    // stays 0.
    EXPECT_EQ(host::view::panelsChangedCalls(a), 1);
    EXPECT_EQ(host::view::panelShownCalls(b), 0);

    // Closing one document calls the destroy procedure and ends that document's view. The other
    // document's panel must survive, which takes the live count from 2 to 1.
    host::view::closeViewerDocument(a);
    EXPECT_EQ(seen().calls.back(), "destroy");
    EXPECT_FALSE(host::view::viewAlive(va));
    EXPECT_TRUE(host::view::viewAlive(vb));
    EXPECT_EQ(host::view::livePanels(), 1);
  }

  TEST_F(ViewsTest, APanelWithoutAViewIsNotKeptAndBadRegistrationsAreRefused) {
    LSAtom type = registerType("TestPanel");
    LVDoc a = open("one_page.pdf");
    // The first failure comes from the create procedure, which returns null without asking for a
    // view.
    seen().giveView = false;
    call([&] { LudoViewUserInterface_ShowPanel(a, type); });
    EXPECT_FALSE(host::view::hasPanel(a, "TestPanel"));
    seen().giveView = true;
    // The second failure comes one level deeper: the create procedure does ask, and the view table
    // answers null. It applies to one view only, so the third attempt below succeeds.
    host::view::failNextHTMLView();
    call([&] { LudoViewUserInterface_ShowPanel(a, type); });
    EXPECT_FALSE(host::view::hasPanel(a, "TestPanel")) << "the view table answered null";
    call([&] { LudoViewUserInterface_ShowPanel(a, type); });
    EXPECT_TRUE(host::view::hasPanel(a, "TestPanel"));
    // Attempts are counted, not panels kept: two gave no view and one did.
    EXPECT_EQ(host::view::panelsMade(), 3);

    // A stated size of 4 cannot hold the two procedures, so the record is refused.
    LVPanelTypeRec small{4, &createPanel, &destroyPanel};
    EXPECT_EQ(raised([&] {
                LudoViewUserInterface_RegisterPanelType(host::atom("Other"), &small, nullptr,
                                                        nullptr, nullptr, nullptr);
              }),
              LSErrBadParameter);
    LVPanelTypeRec again{sizeof(LVPanelTypeRec), &createPanel, &destroyPanel};
    EXPECT_EQ(raised([&] {
                LudoViewUserInterface_RegisterPanelType(type, &again, nullptr, nullptr, nullptr,
                                                        nullptr);
              }),
              LSErrBadParameter);
    EXPECT_EQ(raised([&] { LudoViewUserInterface_ShowPanel(a, host::atom("Unknown")); }),
              LSErrBadParameter);
  }

  TEST_F(ViewsTest, HTMLViewsLoadFollowLinksAndDie) {
    HFT base = call([] { return LudoViewUserInterface_BaseViewTable(); });
    HFT html = call([] { return LudoViewUserInterface_HTMLViewTable(); });
    LSAtom type = registerType("TestPanel");
    LVDoc a = open("one_page.pdf");
    call([&] { LudoViewUserInterface_ShowPanel(a, type); });
    LVView v = host::view::panelView(a, "TestPanel");

    // A report on disk, with its links.
    std::string path = host::files::tempFolder() + "/r e#p.html";
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // view loads it. The two links differ in letter case, and both must be found.
    std::ofstream(path) << "<P><a href=\"#sum\">x</a> <A HREF=\"file:///x.pdf#page=2\">y</A>\n";
    std::string address = host::files::fileAddress(path);
    EXPECT_EQ(address.find('#'), std::string::npos);
    EXPECT_NE(address.find("%20"), std::string::npos);
    EXPECT_EQ(host::files::pathOfFileAddress(address), path);
    call(
        [&] { entry<LVHTMLView_GoToURL_proto>(html, LVHTMLView_GoToURL_sel)(v, address.c_str()); });
    EXPECT_EQ(host::view::linksShown(v),
              std::vector<std::string>({"#sum", "file:///x.pdf#page=2"}));

    // The owner's procedure decides first; what it leaves, the view follows.
    static char client[] = "c";
    call([&] {
      entry<LVHTMLView_SetLinkHandler_proto>(html, LVHTMLView_SetLinkHandler_sel)(v, &handleLink,
                                                                                  client, 0);
    });
    // The client is not null, so the owner claims the link and the view loads nothing: the only
    // address is still the one from GoToURL.
    EXPECT_TRUE(host::view::followLink(v, "file:///x.pdf#page=2"));
    EXPECT_EQ(host::view::loadedAddresses(v).size(), 1u);
    call([&] {
      entry<LVHTMLView_SetLinkHandler_proto>(html, LVHTMLView_SetLinkHandler_sel)(v, &handleLink,
                                                                                  nullptr, 0);
    });
    // With a null client the owner declines. The view then follows the link itself, joining the
    // bare fragment to the address of the loaded page.
    EXPECT_FALSE(host::view::followLink(v, "#sum"));
    EXPECT_EQ(host::view::loadedAddresses(v).back(), address + "#sum");

    // Visibility follows the container; the focus goes to one view.
    auto show = entry<LVBaseView_Show_proto>(base, LVBaseView_Show_sel);
    auto isVisible = entry<LVBaseView_IsVisible_proto>(base, LVBaseView_IsVisible_sel);
    call([&] { show(v, 0); });
    EXPECT_EQ(call([&] { return isVisible(v); }), 0);
    call([&] { show(v, 1); });
    EXPECT_EQ(call([&] { return isVisible(v); }), 1);
    call([&] { entry<LVBaseView_SetFocus_proto>(base, LVBaseView_SetFocus_sel)(3, v); });
    EXPECT_EQ(
        call([&] { return entry<LVBaseView_HasFocus_proto>(base, LVBaseView_HasFocus_sel)(v); }),
        1);

    // Death procedures: each removed one stays silent; the view then refuses every call.
    static char first[] = "first", second[] = "second";
    call([&] {
      LudoViewUserInterface_ViewAddDeathProc(v, 1, &onDeath, first);
      LudoViewUserInterface_ViewAddDeathProc(v, 7, &onDeath, second);
      LudoViewUserInterface_ViewRemoveDeathProc(v, 1, &onDeath, first);
      LudoViewUserInterface_ViewRemoveDeathProc(v, 1, &onDeath, first); // never added: nothing
    });
    // The procedure registered with 1 was removed, so the last record comes from the one
    // registered with 7.
    host::view::killView(v);
    EXPECT_EQ(seen().calls.back(), "death 7 second");
    // The handle of a dead view is refused, although the same procedure answered for it a moment
    // ago.
    EXPECT_EQ(raised([&] { isVisible(v); }), LSErrBadHandle);
    EXPECT_EQ(host::view::panelView(a, "TestPanel"), nullptr);
    EXPECT_TRUE(host::view::hasPanel(a, "TestPanel")) << "the panel outlives its view";
    std::remove(path.c_str());
  }

  TEST_F(ViewsTest, PageViewsGoToPagesAndConvertRectangles) {
    LVDoc a = open("annots_links.pdf");
    LVPageView pv = call([&] { return LudoView_DocGetPageView(a); });
    // Asking twice gives the same page view, so callers may compare the handles.
    EXPECT_EQ(call([&] { return LudoView_DocGetPageView(a); }), pv);
    EXPECT_EQ(call([&] { return LudoView_PageViewGetLVDoc(pv); }), a);
    EXPECT_EQ(call([&] { return LudoView_PageViewGetPageNum(pv); }), 0);
    // Pages count from 0. This document accepts 2 and refuses 3, and a refused move must raise
    // instead of going to the nearest page.
    call([&] { LudoView_PageViewGoTo(pv, 2); });
    EXPECT_EQ(host::view::currentPage(a), 2);
    EXPECT_EQ(raised([&] { LudoView_PageViewGoTo(pv, 3); }), LSErrBadParameter);
    EXPECT_EQ(raised([&] { LudoView_PageViewGoTo(pv, -1); }), LSErrBadParameter);
    PDPage page = call([&] { return LudoView_PageViewGetPage(pv); });
    EXPECT_EQ(call([&] { return PDModel_PageGetNumber(page); }), 2);
    EXPECT_EQ(call([&] { return LudoView_PageViewIsPageShown(pv, 2); }), 1);
    EXPECT_EQ(call([&] { return LudoView_PageViewIsPageShown(pv, 1); }), 0);
    EXPECT_EQ(call([&] { return LudoView_PageViewGetMode(pv); }), 1);
    host::view::setPageMode(a, 6);
    EXPECT_EQ(call([&] { return LudoView_PageViewGetMode(pv); }), 6);
    // Setting the draw page answers the previous one: first -1 for none, then the 2 that was just
    // set. The second call also puts the state back before the drawing below.
    EXPECT_EQ(call([&] { return LudoView_PageViewSetDrawPage(pv, 2); }), -1);
    EXPECT_EQ(call([&] { return LudoView_PageViewSetDrawPage(pv, -1); }), 2);

    // 612 x 792 points: the page's top left corner is the device origin.
    LSFixedRect r{10 << 16, 700 << 16, 200 << 16, 650 << 16};
    LVRect d{};
    call([&] { LudoView_PageViewRectToDevice(pv, &r, &d); });
    EXPECT_EQ(d.left, 10);
    EXPECT_EQ(d.right, 200);
    // Page coordinates grow upward and device coordinates downward, so the edges are measured from
    // the page's top: 792 - 700 = 92 and 792 - 650 = 142.
    EXPECT_EQ(d.top, 92);
    EXPECT_EQ(d.bottom, 142);
    call([&] {
      LudoView_PageViewScrollToRect(pv, &d, 1, 1, 10);
      LudoView_PageViewDrawRect(pv, &d, 1);
    });
    // The highlight is kept in page coordinates, so the device rectangle has been converted back.
    // Whole points lose nothing on the way, which is why the edges can be compared exactly.
    host::view::Highlight h = host::view::highlightOf(a);
    ASSERT_TRUE(h.shown);
    EXPECT_EQ(h.page, 2);
    EXPECT_EQ(h.rect.left, r.left);
    EXPECT_EQ(h.rect.top, r.top);
    EXPECT_EQ(h.rect.right, r.right);
    EXPECT_EQ(h.rect.bottom, r.bottom);
    call([&] { LudoView_PageViewEraseRect(pv, &d); });
    EXPECT_FALSE(host::view::highlightOf(a).shown);
    // One entry each for the scroll, the draw and the erase.
    EXPECT_EQ(host::view::drawCalls(a).size(), 3u);
  }

  TEST_F(ViewsTest, HighlightsPastTheFixedRangeAreHeldAtItsEnds) {
    LVDoc a = open("annots_links.pdf");
    LVPageView pv = call([&] { return LudoView_DocGetPageView(a); });
    // The library's rectangle of a finding whose edges it held to the 16.16 range.
    LSFixedRect r{INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN};
    LVRect d{};
    call([&] { LudoView_PageViewRectToDevice(pv, &r, &d); });
    call([&] { LudoView_PageViewDrawRect(pv, &d, 1); });
    host::view::Highlight h = host::view::highlightOf(a);
    ASSERT_TRUE(h.shown);
    EXPECT_EQ(h.rect.left, INT32_MIN);
    EXPECT_EQ(h.rect.right, INT32_MAX);
    EXPECT_EQ(h.rect.top, INT32_MAX);
    EXPECT_EQ(h.rect.bottom, INT32_MIN);
  }

  TEST_F(ViewsTest, SelectionsCallTheirServerAndEndWithTheDocument) {
    registerServer();
    LVDoc a = open("annots_links.pdf");
    // Only the addresses matter: they identify which selection's data comes back.
    static int one, two;
    EXPECT_EQ(call([&] { return LudoView_DocSelectionIsEmpty(a); }), 1);
    call([&] { LudoView_DocSetSelection(a, seen().serverType, &one, 1); });
    EXPECT_EQ(seen().getting.size(), 1u);
    EXPECT_EQ(host::view::selectionType(a), "TestSelectionServer");
    EXPECT_EQ(call([&] { return LudoView_DocSelectionIsEmpty(a); }), 0);
    // Replacing a selection first gives the old one up, so the server gets &one back although
    // nobody cleared it.
    call([&] { LudoView_DocSetSelection(a, seen().serverType, &two, 1); });
    ASSERT_EQ(seen().losing.size(), 1u);
    EXPECT_EQ(seen().losing[0].first, &one) << "the old selection's data is handed back";
    call([&] { LudoView_DocClearSelection(a, 1); });
    ASSERT_EQ(seen().losing.size(), 2u);
    EXPECT_EQ(seen().losing[1].first, &two);
    EXPECT_EQ(host::view::selectionData(a), nullptr);
    // A type without a registered server is refused and leaves the selection empty. Otherwise the
    // next call would have to give &one back, and the count of 3 below would be 4.
    EXPECT_EQ(raised([&] { LudoView_DocSetSelection(a, host::atom("NoServer"), &one, 1); }),
              LSErrBadParameter);

    call([&] { LudoView_DocSetSelection(a, seen().serverType, &one, 1); });
    host::view::closeViewerDocument(a);
    ASSERT_EQ(seen().losing.size(), 3u) << "a closing document gives its selection back";
    EXPECT_EQ(seen().losing[2].first, &one);
  }

  TEST_F(ViewsTest, OpeningByPathFindsTheOpenDocumentAndBringsItForward) {
    LVDoc a = open("annots_links.pdf");
    LVDoc b = open("one_page.pdf");
    // The document opened last is the active one.
    EXPECT_EQ(call([] { return LudoView_GetActiveDoc(); }), b);
    // Another spelling of the first document's path, by way of a folder and back. Comparing the
    // strings as they stand would miss the match and open a third document.
    std::string other = testenv::fixture("./types/../annots_links.pdf");
    LSPathName p =
        call([&] { return LudoSupport_PathFromDIString(nullptr, other.c_str(), nullptr); });
    EXPECT_EQ(call([&] { return LudoView_OpenDoc(p, nullptr, 0); }), a);
    EXPECT_EQ(call([] { return LudoView_GetActiveDoc(); }), a);
    // The caller still owns the path after OpenDoc and has to release it.
    call([&] { LudoSupport_PathRelease(nullptr, p); });
    EXPECT_EQ(host::view::viewerDocuments(), 2u);

    // A path to a file that does not exist can be made; the failure comes only when it is opened.
    // The check asks for some error, not for a particular one.
    LSPathName missing =
        call([] { return LudoSupport_PathFromDIString(nullptr, "/no/such.pdf", nullptr); });
    EXPECT_NE(raised([&] { LudoView_OpenDoc(missing, nullptr, 0); }), 0u);
    call([&] { LudoSupport_PathRelease(nullptr, missing); });
    EXPECT_EQ(raised([] { LudoSupport_PathFromDIString(nullptr, "", nullptr); }),
              LSErrBadParameter);

    // The path holds a space, '#' and '%'. The '%' itself must be escaped, or a reader would take
    // it for the start of an escape.
    LSPathName hash =
        call([] { return LudoSupport_PathFromDIString(nullptr, "/t/a #%.html", nullptr); });
    char* address = call([&] { return LudoSupport_PathToURLString(nullptr, hash); });
    EXPECT_STREQ(address, "file:///t/a%20%23%25.html");
    call([&] {
      LudoSupport_Free(address);
      LudoSupport_PathRelease(nullptr, hash);
    });
  }

  TEST_F(ViewsTest, TheDialogScriptAnswersOpenFileDialogsAndMessageBoxes) {
    // Answers are taken by kind: the two open-file lines serve the dialogs in order, while the
    // alert answer waits for the first message box.
    host::dialogs::loadScript("open-file \"/tmp/my report.html\"\nopen-file cancel\nalert 2\n",
                              "test script");
    LVFileType types[2] = {};
    std::snprintf(types[0].extension, sizeof types[0].extension, "html");
    std::snprintf(types[1].extension, sizeof types[1].extension, "htm");
    LVFileFilterRec filter{text("Reports"), types, 2};
    // The record takes an array of pointers to filters. The array, the filter and its types are
    // locals that must outlive each dialog call.
    LVFileFilterRec* filters[1] = {&filter};
    LVOpenDialogRec rec{};
    rec.size = sizeof rec;
    rec.flags = 1;
    rec.title = text("Open");
    rec.fileSys = call([] { return LudoSupport_DefaultFileSys(); });
    rec.filters = filters;
    rec.filterCount = 1;
    LSFileSys fs = nullptr;
    LSPathName* paths = nullptr;
    uint16_t count = 0, which = 9;
    EXPECT_EQ(call([&] { return LudoView_OpenFileDialog(&rec, &fs, &paths, &count, &which); }), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(host::files::pathOf(paths[0]), "/tmp/my report.html");
    // The caller owns both the paths and the array that holds them. The path is released first
    // because it is read out of the array.
    call([&] {
      LudoSupport_PathRelease(fs, paths[0]);
      LudoSupport_Free(paths);
    });
    // The cancelled dialog must set paths to null, since the variable still holds the array freed
    // above.
    EXPECT_EQ(call([&] { return LudoView_OpenFileDialog(&rec, &fs, &paths, &count, &which); }), 0);
    EXPECT_EQ(paths, nullptr);
    EXPECT_EQ(call([&] { return LudoView_OpenFileDialog(&rec, &fs, &paths, &count, &which); }), 0)
        << "nothing queued: cancelled";
    const auto& dialogs = host::view::openDialogsSeen();
    // Cancelled dialogs are recorded too, including the one that found no answer queued.
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[0].title, "Open");
    EXPECT_EQ(dialogs[0].extensions, std::vector<std::string>({"html", "htm"}));
    EXPECT_EQ(dialogs[1].chosen, "");

    LVAlertRec box{};
    box.size = sizeof box;
    box.title = text("Report");
    box.b = reinterpret_cast<void*>(2);
    box.message = text("Not a report");
    box.flag = 1;
    box.extra = 1;
    box.c = text("OK");
    // Loading a second script adds to the queue and does not replace it, so the 2 left over from
    // the first script is answered before this 3.
    host::dialogs::loadScript("alert 3\n", "second script");
    EXPECT_EQ(call([&] { return LudoView_Alert(&box); }), 2) << "the first script's answer";
    EXPECT_EQ(call([&] { return LudoView_Alert(&box); }), 3);
    ASSERT_EQ(host::view::alertsSeen().size(), 2u);
    EXPECT_EQ(host::view::alertsSeen()[0].message, "Not a report");
    // Only one button text was set in the record, so the box shows one button.
    EXPECT_EQ(host::view::alertsSeen()[0].buttons, std::vector<std::string>({"OK"}));
    // The texts of the records stay the test's (the fixture destroys them).

    std::string error;
    try {
      // A path must be quoted. The refusal names the script and the line, so both are looked for
      // in the message.
      host::dialogs::loadScript("open-file /unquoted\n", "bad script");
    } catch (const host::HostError& e) {
      error = e.what();
    }
    EXPECT_NE(error.find("bad script, line 1"), std::string::npos) << error;
  }

} // namespace
