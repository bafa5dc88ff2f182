// Item texts and lists, and SetTextAndResize over both kinds of dialog: the flat list of items
// of the older path and the toolkit tree of the conversion path.
#include "dialog_env.h"

#include "host/core/memory.h"
#include "host/core/table.h"
#include "plugin/dialogs/qdmUtils.h"
#include "plugin/util/miMVStr.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace dialogtest;

// Before any change, label 4000 spans 26 to 42 vertically, check box 3000 spans 46 to 62, label
// 4001 spans 66 to 82 and the ok button, id 1, spans 106 to 130, in a dialog 140 high. The
// expected rectangles in the resize tests are these positions moved by one common shift. The text
// without an item_id reports id 0.
const char* kResize = "dialog(name: 'Resize', margin_width: 10) {\n"
                      "  cluster(item_id: 'grp1', name: 'Box', margin_width: 0) {\n"
                      "    static_text(item_id: 4000, name: 'one line', width: 160);\n"
                      "    check_box(item_id: 3000, name: 'Below');\n"
                      "  }\n"
                      "  static_text(item_id: 4001, name: 'far', width: 160);\n"
                      "  static_text(name: 'fixed');\n"
                      "  ok();\n"
                      "}\n";
// One item of each list kind, plus a check box that serves as a plain text holder and as the item
// without a list.
const char* kLists = "dialog(name: 'Lists') { list_box(item_id: 100); popup_list(item_id: 101); "
                     "edit_popup(item_id: 102); hier_list_box(item_id: 103); "
                     "check_box(item_id: 104, name: 'Box'); ok() }";
// Three lines at the static text's 20 characters a line.
const char* kThreeLines = "aaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbb cccc";

using Rect = std::vector<int32_t>;
using Layout = std::map<int32_t, Rect>;

Rect rectOf(const LSRect& r) {
  return {r.left, r.top, r.right, r.bottom};
}

// A snapshot of the dialog taken while it is still open, since its items can't be read once the
// modal run has ended. The flag starts at -1 so that a run whose inspection step did not happen
// can't pass for one that read 1.
struct Seen {
  Layout items;
  Rect dialog;
  int32_t flag = -1;
  std::map<int32_t, bool> visible;
  std::map<int32_t, std::string> texts;
};

class UtilsTest : public DialogTest {
protected:
  // The numbers 40 and 41 tie these layouts to the queueRun and runModal calls in the tests, so
  // all three have to agree.
  void SetUp() override {
    DialogTest::SetUp();
    dm::setLayout(40, kResize);
    dm::setLayout(41, kLists);
  }

  // Runs the resize dialog by one path with a hook on its items, and answers what it looked
  // like afterwards.
  Seen runResize(BaseQDMDialog::eDialogType type, std::function<void(QDMDialog)> hook) {
    // The hook runs during the dialog's initialisation and the inspection step runs afterwards, so
    // the snapshot shows the finished effect of the hook.
    HookDialog d;
    d.onInitSelf = [&](HookDialog& self) { hook(self.fDialog); };
    Seen seen;
    // The steps are queued before runModal because they drive the dialog while that call is
    // running. The closing step is what lets the call return; the lambda may hold seen by
    // reference because it has run by then.
    dm::queueRun(40, {dm::Step::inspectWith([&](dm::DialogView& v) {
                        for (auto& it : v.items()) {
                          seen.items[it.id()] = rectOf(it.bounds());
                          seen.visible[it.id()] = it.visible();
                          seen.texts[it.id()] = it.text();
                        }
                        seen.dialog = rectOf(v.bounds());
                        seen.flag = v.layoutFlag();
                      }),
                      dm::Step::close()});
    runModal(d, type, 40);
    return seen;
  }
};

QDMItem item(QDMDialog d, int32_t id) {
  return QDMDialog_ItemByID(d, id);
}

// A null string is passed on as a null text, a different input from an empty text. The ignore list
// carries no length and ends with a 0 id. Shrink and grow default to allowed, so just the case
// that forbids shrinking names them.
void resize(QDMDialog d, int32_t id, const char* utf8, int* ignore = nullptr,
            unsigned short shrink = 1, unsigned short grow = 1) {
  LSText t = utf8 ? text(utf8) : nullptr;
  QDMUtils::SetTextAndResize(IQDMItem(item(d, id)), t, ignore, shrink, grow);
  // The text still belongs to the caller after SetTextAndResize, so it is destroyed here, and only
  // if one was made.
  if (t) host::text::destroy(t);
}

void setBounds(QDMDialog d, int32_t id, LSRect r) {
  QDMItem_SetBounds(item(d, id), &r);
}

// The list's backing array lives as long as this namespace-scope variable, so the tests can
// iterate over it at any time.
const auto kBoth = {BaseQDMDialog::kOlderDialog, BaseQDMDialog::kConversionDialog};
bool toolkit(BaseQDMDialog::eDialogType t) {
  return t == BaseQDMDialog::kConversionDialog;
}

TEST_F(UtilsTest, GrowingALabelMovesWhatIsBelowAndTheDialog) {
  for (auto type : kBoth) {
    // A line is 16 high, so three lines make the label 48 high and it ends at 26 + 48 = 74. The
    // height grew by 32, and that shift is added to each item below and to the dialog: 3000 goes
    // from 46 to 78, the button from 106 to 138, and the dialog from 140 to 172.
    Seen s = runResize(type, [](QDMDialog d) { resize(d, 4000, kThreeLines); });
    EXPECT_EQ(s.items[4000], (Rect{10, 26, 170, 74}));
    EXPECT_EQ(s.texts[4000], kThreeLines);
    EXPECT_EQ(s.items[3000], (Rect{10, 78, 74, 94}));
    EXPECT_EQ(s.items[4001], (Rect{10, 98, 170, 114}));
    EXPECT_EQ(s.items[1], (Rect{10, 138, 82, 162}));
    EXPECT_EQ(s.items[0], (Rect{10, 86, 50, 102})) << "an item with id 0 never moves";
    // The enclosing cluster: the toolkit walk moves only its bottom; the flat walk leaves
    // groups alone.
    const Rect cluster = toolkit(type) ? Rect{10, 10, 170, 94} : Rect{10, 10, 170, 62};
    // The cluster is looked up by the number made from its four-character id. On the toolkit path
    // its bottom takes the same shift, 62 + 32 = 94, so it still encloses the check box that moved
    // inside it.
    EXPECT_EQ(s.items[code("grp1")], cluster);
    EXPECT_EQ(s.dialog, (Rect{0, 0, 180, 172}));
    EXPECT_EQ(s.flag, 1) << "the dialog's flag is back after the moves";
  }
}

// Each case runs in a fresh dialog on both paths with one set of expected numbers, which keeps the
// flat walk and the toolkit walk in agreement.
TEST_F(UtilsTest, ResizeCases) {
  struct Case {
    const char* what;
    std::function<void(QDMDialog)> hook;
    // Lists just the items that matter to the case; items left out are not checked.
    Layout expected;
    int32_t dialogBottom;
  };
  // The array is static so that the lambda below can name it without a capture. The 0 ends the
  // list.
  static int ignore3000[] = {3000, 0};
  // When an item becomes empty, the items below move up by the distance from its top to the next
  // item's top. For label 4000 that is 46 - 26 = 20, so 4001 goes from 66 to 46 and the dialog
  // from 140 to 120. The emptied item keeps its own rectangle.
  const std::vector<Case> cases = {
      {"same height: only the text changes",
       [](QDMDialog d) { resize(d, 4000, "two words"); },
       {{4000, {10, 26, 170, 42}}, {3000, {10, 46, 74, 62}}, {1, {10, 106, 82, 130}}},
       140},
      {"empty: hidden, the gap closes to the next item",
       [](QDMDialog d) { resize(d, 4000, ""); },
       {{4000, {10, 26, 170, 42}},
        {3000, {10, 26, 74, 42}},
        {4001, {10, 46, 170, 62}},
        {1, {10, 86, 82, 110}}},
       120},
      {"empty with a touching neighbour: the items close up by the item's height",
       [](QDMDialog d) {
         // Puts the check box directly against the label, whose bottom is 42. The shift is then 16
         // instead of 20: 42 becomes 26, 4001 goes from 66 to 50 and the dialog ends at 124.
         setBounds(d, 3000, {10, 42, 74, 58});
         resize(d, 4000, nullptr);
       },
       {{3000, {10, 26, 74, 42}}, {4001, {10, 50, 170, 66}}, {1, {10, 90, 82, 114}}},
       124},
      {"empty with nothing below: the space closed is the item's height",
       [](QDMDialog d) { resize(d, 1, ""); },
       {{1, {10, 106, 82, 130}}, {4001, {10, 66, 170, 82}}},
       116},
      {"ignored ids never move",
       [](QDMDialog d) { resize(d, 4000, kThreeLines, ignore3000); },
       {{3000, {10, 46, 74, 62}}, {4001, {10, 98, 170, 114}}},
       172},
      {"no shrinking allowed: the item shrinks, nothing else moves",
       [](QDMDialog d) {
         // The first call grows the label and pushes the rest down by 32. The second brings the
         // label back to one line with shrinking forbidden, so the others stay at their
         // pushed-down places and the dialog stays at 172.
         resize(d, 4000, kThreeLines);
         resize(d, 4000, "short", nullptr, 0, 1);
       },
       {{4000, {10, 26, 170, 42}}, {3000, {10, 78, 74, 94}}, {1, {10, 138, 82, 162}}},
       172},
      {"coordinates of 32767 stay",
       [](QDMDialog d) {
         // Only the coordinate equal to 32767 is left alone, not the whole item: the top still
         // moves from 66 to 98.
         setBounds(d, 4001, {10, 66, 170, 32767});
         resize(d, 4000, kThreeLines);
       },
       {{4001, {10, 98, 170, 32767}}},
       172},
  };
  for (auto type : kBoth)
    for (const Case& c : cases) {
      Seen s = runResize(type, c.hook);
      for (auto& e : c.expected)
        EXPECT_EQ(s.items[e.first], e.second)
            << c.what << ", item " << e.first << (toolkit(type) ? " (toolkit)" : " (flat)");
      EXPECT_EQ(s.dialog[3], c.dialogBottom) << c.what;
    }
  // The table compares rectangles alone, so visibility and text of an emptied item need a run of
  // their own.
  Seen hidden =
      runResize(BaseQDMDialog::kConversionDialog, [](QDMDialog d) { resize(d, 4000, ""); });
  EXPECT_FALSE(hidden.visible[4000]);
  EXPECT_EQ(hidden.texts[4000], "");
}

// Each setter is followed by its matching getter inside the hook, while the dialog exists. The
// results are gathered in a map and compared after the modal run has ended.
TEST_F(UtilsTest, TextsOfItemsEntriesListEntriesAndTitles) {
  HookDialog d;
  std::map<std::string, std::string> got;
  d.onInitSelf = [&](HookDialog& self) {
    QDMDialog dlg = self.fDialog;
    // The sample mixes accented letters with a character outside the 16-bit range, so a conversion
    // that loses either kind shows up in the comparison.
    LSText hello = text("Grüße, 𝄞");
    QDMUtils::SetLSText(IQDMItem(item(dlg, 104)), hello);
    QDMEntry entry = QDMList_Insert(QDMItem_List(item(dlg, 100)), -1);
    QDMUtils::SetLSText(IQDMEntry(entry), hello);
    QDMListEntry le = QDMHierarchyList_Insert(QDMItem_HierarchyList(item(dlg, 103)), -1);
    QDMUtils::SetLSText(IQDMListEntry(le), hello);
    QDMUtils::SetLSText(IQDMDialog(dlg), hello);
    // The getters that return a text hand over ownership, so this helper destroys the text once it
    // has been copied into a string.
    auto read = [&](LSText t) {
      std::string s = utf8(t);
      host::text::destroy(t);
      return s;
    };
    got["item"] = read(QDMUtils::GetLSText(IQDMItem(item(dlg, 104))));
    got["entry"] = read(QDMUtils::GetLSText(IQDMEntry(entry)));
    got["list entry"] = read(QDMUtils::GetLSText(IQDMListEntry(le)));
    got["title"] = read(QDMUtils::GetLSText(IQDMDialog(dlg)));
    host::text::destroy(hello);

    QDMUtils::SetItemText(IQDMItem(item(dlg, 104)),
                          0x10000 + IDS_ACCLOGVIEWER_ALERT_OK); // the low 16 bits count
    got["message"] = read(QDMUtils::GetLSText(IQDMItem(item(dlg, 104))));
    QDMUtils::SetDialogText(IQDMDialog(dlg), IDS_ACCLOGVIEWER_ALERT_OK);
    got["message title"] = read(QDMUtils::GetLSText(IQDMDialog(dlg)));

    LSText source = text("encoded ünïcode");
    MVStr s = MVStrNewFromLSText(source);
    host::text::destroy(source);
    // The string can be deleted straight after the call, and the item still gives the same text
    // when it is read back below.
    QDMUtils::SetMVStrText(IQDMItem(item(dlg, 104)), s);
    MVStrDelete(s);
    MVStr back = QDMUtils::GetMVStrText(IQDMItem(item(dlg, 104)));
    // LSTextFromMVStr makes a separate text, which read destroys; the encoded string it came from
    // has to be deleted on its own.
    got["encoded"] = read(LSTextFromMVStr(back));
    MVStrDelete(back);

    // A null text clears the item instead of leaving the previous text in place.
    QDMUtils::SetLSText(IQDMItem(item(dlg, 104)), nullptr);
    got["null"] = read(QDMUtils::GetLSText(IQDMItem(item(dlg, 104))));

    // A failure while reading leaves the text empty and frees the buffer.
    QDMUtils::SetLSText(IQDMItem(item(dlg, 104)), hello = text("lost"));
    host::text::destroy(hello);
    // The text starts with other content, so an empty result proves that the failed read cleared
    // it and did not just leave it untouched.
    LSText fill = text("old");
    const std::size_t blocks = host::liveBlocks();
    // Refuses the next allocation only. It is switched off again right after the read, so that a
    // refusal still pending could not hit the conversion in the helper.
    host::failAllocation(1);
    QDMUtils::GetLSText(IQDMItem(item(dlg, 104)), fill);
    host::failAllocation(0);
    got["failed read"] = read(fill);
    EXPECT_EQ(host::liveBlocks(), blocks);
  };
  dm::queueRun(41, {dm::Step::close()});
  runModal(d, BaseQDMDialog::kConversionDialog, 41);
  EXPECT_EQ(got["item"], "Grüße, 𝄞");
  EXPECT_EQ(got["entry"], "Grüße, 𝄞");
  EXPECT_EQ(got["list entry"], "Grüße, 𝄞");
  EXPECT_EQ(got["title"], "Grüße, 𝄞");
  EXPECT_EQ(got["message"], "OK");
  EXPECT_EQ(got["message title"], "OK");
  EXPECT_EQ(got["encoded"], "encoded ünïcode");
  EXPECT_EQ(got["null"], "");
  EXPECT_EQ(got["failed read"], "");
}

// Walks depth first and puts an entry before its children, so the result has the order in which
// the tree is displayed when fully open.
std::vector<std::string> hierarchySelection(const std::vector<dm::HierarchyEntryView>& v) {
  std::vector<std::string> out;
  for (auto& e : v) {
    if (e.selected) out.push_back(e.text);
    for (auto& s : hierarchySelection(e.children))
      out.push_back(s);
  }
  return out;
}

// Covers sorted insertion, appending, and selection by index and by text, in the four list kinds.
// The hook fills the lists, the inspection step reads the entries as the host holds them, and the
// comparisons follow after the run.
TEST_F(UtilsTest, ListsFillSortAndSelect) {
  HookDialog d;
  std::map<std::string, int32_t> n;
  std::string selectedText, typedText;
  d.onInitSelf = [&](HookDialog& self) {
    QDMDialog dlg = self.fDialog;
    IQDMItem box(item(dlg, 100)), popup(item(dlg, 101)), edit(item(dlg, 102));
    IQDMItem hier(item(dlg, 103)), check(item(dlg, 104));
    // The words arrive unsorted and two differ only in case. Sorting ignores case and places an
    // equal word after the one already there, so "Apple" ends up behind "apple".
    for (const char* s : {"pear", "apple", "fig", "Apple"}) {
      LSText t = text(s);
      QDMUtils::InsertStringToItemList(box, t, 0, 7);
      host::text::destroy(t);
    }
    // The cast selects the overload that takes a text. A null text becomes an entry with an empty
    // string, which sorts to the front.
    QDMUtils::InsertStringToItemList(box, static_cast<const _t_LSTextRec*>(nullptr), 0, 8);
    QDMUtils::InsertStringToItemList(box, IDS_ACCLOGVIEWER_ALERT_OK, 0, 9); // "OK"
    const unsigned short zed[] = {'z', 'e', 'd', 0};
    // Appending does not sort. "zed" comes last among the words because it was added last, and the
    // separator follows it.
    QDMUtils::AddStringToItemList(box, zed, 0, 10);
    QDMUtils::AddSeparatorToItemList(box);
    // Read before anything is selected, to get the answer for an empty selection, which is -1.
    n["none selected"] = QDMUtils::GetIndexOfSelectedEntry(box);
    n["kind box"] = QDMUtils::iGetListType(box);
    n["kind popup"] = QDMUtils::iGetListType(popup);
    n["kind edit"] = QDMUtils::iGetListType(edit);
    n["kind check"] = QDMUtils::iGetListType(check);
    // One selection at a time in a list without multiple selection.
    QDMUtils::SetSelectedEntryByIndex(box, 1);
    // Index 3 is "fig", since the empty entry holds index 0. The earlier selection at index 1 has
    // to go, leaving a count of 1.
    QDMUtils::SetSelectedEntryByIndex(box, 3);
    n["selected"] = QDMUtils::GetIndexOfSelectedEntry(box);
    n["selected count"] = QDMList_SelectedCount(QDMItem_List(box));

    for (const char* s : {"a", "b", "c"}) {
      LSText t = text(s);
      QDMUtils::AddStringToItemList(popup, t, 0, 0);
      host::text::destroy(t);
    }
    LSText b = text("B");
    // The entry is "b" and the search text is "B", so the match ignores case. It makes index 1 the
    // active one.
    QDMUtils::SetSelectedEntryByText(popup, b);
    host::text::destroy(b);
    n["popup active"] = QDMUtils::GetIndexOfSelectedEntry(popup);
    // One text serves both reads: the second call replaces what the first one stored, and the text
    // is destroyed once at the end.
    LSText got = LSExtra_TextNew();
    QDMUtils::GetTextOfSelectedEntry(popup, got);
    selectedText = utf8(got);
    LSText typed = text("typed");
    QDMUtils::SetLSText(edit, typed);
    host::text::destroy(typed);
    QDMUtils::GetTextOfSelectedEntry(edit, got);
    typedText = utf8(got);
    host::text::destroy(got);

    QDMHierarchyList top = QDMItem_HierarchyList(hier);
    LSText t = text("parent");
    // The returned entry is kept because its child list is where the next string goes. The third
    // argument tells whether the new entry is selected; the parent is not.
    IQDMListEntry parent = QDMUtils::AddStringToItemHierarchyList(IQDMHierarchyList(top), t, 0, 1);
    host::text::destroy(t);
    t = text("kid");
    QDMUtils::AddStringToItemHierarchyList(IQDMHierarchyList(QDMListEntry_ChildList(parent)), t, 1,
                                           2);
    host::text::destroy(t);
    t = text("second");
    // Selecting this entry must clear the selection of "kid", which sits in a different list of
    // the same tree. Looking only at the top list would miss it.
    QDMUtils::AddStringToItemHierarchyList(IQDMHierarchyList(top), t, 1, 3);
    host::text::destroy(t);
  };
  std::vector<std::string> boxEntries, hierSelected;
  std::vector<bool> separators;
  dm::queueRun(41, {dm::Step::inspectWith([&](dm::DialogView& v) {
                      boxEntries = v.item(100).entries();
                      separators = v.item(100).separators();
                      hierSelected = hierarchySelection(v.item(103).hierarchy());
                    }),
                    dm::Step::close()});
  runModal(d, BaseQDMDialog::kConversionDialog, 41);
  EXPECT_EQ(boxEntries,
            (std::vector<std::string>{"", "apple", "Apple", "fig", "OK", "pear", "zed", ""}));
  EXPECT_TRUE(separators.back());
  EXPECT_EQ(n["none selected"], -1);
  EXPECT_EQ(n["kind box"], 2);
  EXPECT_EQ(n["kind popup"], 1);
  EXPECT_EQ(n["kind edit"], 3);
  // A check box gives the same answer as the popup list, so this value can't be used to find out
  // whether an item has a list at all.
  EXPECT_EQ(n["kind check"], 1);
  EXPECT_EQ(n["selected"], 3);
  EXPECT_EQ(n["selected count"], 1);
  EXPECT_EQ(n["popup active"], 1);
  EXPECT_EQ(selectedText, "b");
  EXPECT_EQ(typedText, "typed") << "an edit popup with no entry chosen gives its typed text";
  EXPECT_EQ(hierSelected, (std::vector<std::string>{"second"}))
      << "selecting in the tree deselects the entry below another parent";
}

// Shows that adding selected entries keeps the earlier ones selected once the list allows it, and
// that RemoveAllEntries works on flat lists and hierarchical lists alike.
TEST_F(UtilsTest, MultipleSelectionRemovalAndSelectAll) {
  HookDialog d;
  int32_t all = -1, countAfter = -1, hierAfter = -1;
  std::vector<int32_t> selected;
  d.onInitSelf = [&](HookDialog& self) {
    IQDMItem box(item(self.fDialog, 100)), hier(item(self.fDialog, 103));
    // Allows multiple selection, and must come before the entries are added: in a single-selection
    // list each new selected entry would clear the one before.
    dm::findDialog(41)->item(100).setStyle(1);
    for (const char* s : {"x", "y", "z"}) {
      LSText t = text(s);
      QDMUtils::AddStringToItemList(box, t, 1, 0);
      host::text::destroy(t);
    }
    selected.clear();
    // The selection is recorded before SelectAllEntries, which may change it.
    for (int32_t i = 0; i < 3; ++i)
      if (QDMList_SelectedEntry(QDMItem_List(box), i)) selected.push_back(i);
    all = QDMUtils::SelectAllEntries(box, 0);
    // The list handle is taken before the removal and used again afterwards: the entries go, the
    // list itself stays.
    QDMHierarchyList top = QDMItem_HierarchyList(hier);
    QDMHierarchyList_Insert(top, -1);
    QDMHierarchyList_Insert(top, -1);
    QDMUtils::RemoveAllEntries(box);
    QDMUtils::RemoveAllEntries(hier);
    countAfter = QDMList_Count(QDMItem_List(box));
    hierAfter = QDMHierarchyList_Count(top);
  };
  dm::queueRun(41, {dm::Step::close()});
  runModal(d, BaseQDMDialog::kConversionDialog, 41);
  EXPECT_EQ(selected, (std::vector<int32_t>{0, 1, 2})) << "multiple selection keeps each";
  EXPECT_EQ(all, 3);
  EXPECT_EQ(countAfter, 0);
  EXPECT_EQ(hierAfter, 0);
}

// The host is set to report selection in the top level only, while the selected entry is a child.
// SmartSelect can then find nothing to deselect although the count is not zero, and it has to stop
// by itself. Both "kid" and the new entry stay selected, hence two.
TEST_F(UtilsTest, AHierarchyDeselectLoopEndsWhenTheHostsAnswersDisagree) {
  dm::setTopLevelSelectionOnly(true);
  HookDialog d;
  std::vector<std::string> selected;
  d.onInitSelf = [&](HookDialog& self) {
    QDMHierarchyList top = QDMItem_HierarchyList(item(self.fDialog, 103));
    QDMListEntry parent = QDMHierarchyList_Insert(top, -1);
    QDMListEntry kid = QDMHierarchyList_Insert(QDMListEntry_ChildList(parent), -1);
    QDMListEntry_Select(kid, 1);
    QDMListEntry second = QDMHierarchyList_Insert(top, -1);
    // The count says one entry is selected; the first selected of the top list is none.
    QDMUtils::SmartSelect(IQDMListEntry(second), 1);
  };
  dm::queueRun(41, {dm::Step::inspectWith([&](dm::DialogView& v) {
                      selected = hierarchySelection(v.item(103).hierarchy());
                    }),
                    dm::Step::close()});
  runModal(d, BaseQDMDialog::kConversionDialog, 41);
  EXPECT_EQ(selected.size(), 2u) << "the loop gave up instead of spinning";
}

// The second answer changes as soon as the table is removed, so the check asks the registry on
// each call and keeps no earlier result.
TEST_F(UtilsTest, TheDialogManagerIsAvailableWhenTheHostOffersItsTable) {
  EXPECT_TRUE(QDMUtils::IsQDMAvailable());
  host::registry().remove("LudoViewLarkwort");
  EXPECT_FALSE(QDMUtils::IsQDMAvailable());
}

} // namespace
