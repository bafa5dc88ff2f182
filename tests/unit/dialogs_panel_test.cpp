// The entry, list and image-item wrappers, and a preferences panel built from a layout.
#include "dialog_env.h"

#include "plugin/dialogs/BaseQDMEntry.h"
#include "plugin/dialogs/BaseQDMImageItem.h"
#include "plugin/dialogs/BaseQDMList.h"
#include "plugin/dialogs/CLudoQDMPrefsPanel.h"
#include "plugin/util/miZStrings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace dialogtest;

// Draws image items, binds entries to list rows and takes a preferences panel from registration to
// deletion, checking each against the host's own counts and events. Item and entry objects are
// made with new on a built dialog and are deleted when it is destroyed, unless their owner deletes
// them earlier. A panel has no dialog at first: it registers itself, its layout is loaded later
// into the preferences dialog, and the test deletes it at the end.
const char* kPanel = "dialog(name: 'Panel') { view(item_id: 'root') { "
                     "check_box(item_id: 3000, name: 'Option'); "
                     "static_text(item_id: 4000, name: 'About') } }";

class WrappersTest : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    // A panel made with a layout name keeps 0 as its resource id, so its layout is looked for
    // under id 0. The same layout is also set for the panel that is made with id 60.
    dm::setLayout(0, kPanel);
    dm::setLayout(60, kPanel);
    // The width of 80 matters: it gives the 80x16 image that the drawing tests expect.
    dm::setLayout(61, "dialog() { static_text(item_id: 4000, name: 'Picture', width: 80); "
                      "list_box(item_id: 100) }");
  }
  QDMDialog build(int32_t id) {
    return host::guarded([&] {
      return QDMUITConversionSuite_BuildDialog(nullptr, "t", id, 0, nullptr, nullptr, 0, 0);
    });
  }
};

// Counts events that begin with the prefix, so the bare word "image" covers creating, drawing,
// disposing and refusing together.
int countEvents(const std::string& prefix) {
  int n = 0;
  for (auto& e : dm::events())
    if (e.rfind(prefix, 0) == 0) ++n;
  return n;
}

// UseImage decides on each draw whether an image is used, so a test can change use between draws.
// Draw records the drawer it was handed, one entry per call in either mode.
struct Picture : BaseQDMImageItem {
  Picture(QDMItem item, int32_t useImage)
      : BaseQDMImageItem(IQDMItem(item), nullptr, 5), use(useImage) {}
  int32_t use;
  std::vector<QDMDrawer> drawers;
  int32_t UseImage() override { return use; }
  void Draw(IQDMDrawer drawer) override { drawers.push_back(drawer); }
};

TEST_F(WrappersTest, AnImageItemKeepsItsImageWhileItsSizeHolds) {
  QDMDialog dialog = build(61);
  QDMItem pic = host::guarded([&] { return QDMDialog_ItemByID(dialog, 4000); });
  auto* item = host::guarded([&] { return new Picture(pic, 1); });
  dm::ItemView view = dm::findDialog(61)->item(4000);
  dm::clearEvents();
  view.draw();
  // The second draw finds the size unchanged and uses the same image again, which gives one
  // creation but two drawings.
  view.draw();
  EXPECT_EQ(countEvents("image 80x16 created"), 1);
  EXPECT_EQ(countEvents("image 80x16 drawn at 0,0"), 2);
  EXPECT_EQ(item->drawers.size(), 2u);
  EXPECT_EQ(dm::liveImages(), 1);

  // The new width is 132 - 12 = 120 and the height stays 28 - 12 = 16, so the 80x16 image no
  // longer fits and is replaced.
  LSRect wider{12, 12, 132, 28};
  host::guarded([&] { QDMItem_SetBounds(pic, &wider); });
  view.draw();
  EXPECT_EQ(countEvents("image 80x16 disposed"), 1);
  EXPECT_EQ(countEvents("image 120x16 created"), 1);

  // An image the host cannot make: the item draws straight into the real drawer.
  LSRect huge{0, 0, 20000, 16};
  host::guarded([&] { QDMItem_SetBounds(pic, &huge); });
  view.draw();
  EXPECT_EQ(countEvents("image 20000x16 refused"), 1);
  // Two draws at the first size, one wider and one refused make four. A refused image must not
  // cost the item its drawing, and the 120x16 image has been given up as well.
  EXPECT_EQ(item->drawers.size(), 4u);
  EXPECT_EQ(dm::liveImages(), 0);

  item->use = 0;
  dm::clearEvents();
  view.draw();
  EXPECT_EQ(countEvents("image"), 0) << "drawing directly makes no image";
  EXPECT_EQ(item->drawers.size(), 5u);
  host::guarded([&] { QDMDialog_Destroy(dialog); });
}

TEST_F(WrappersTest, AnImageGoesWithItsItem) {
  QDMDialog dialog = build(61);
  QDMItem pic = host::guarded([&] { return QDMDialog_ItemByID(dialog, 4000); });
  // The returned pointer can be dropped because the dialog's destruction deletes the object, and
  // its image with it.
  host::guarded([&] { return new Picture(pic, 1); });
  dm::findDialog(61)->item(4000).draw();
  EXPECT_EQ(dm::liveImages(), 1);
  host::guarded([&] { QDMDialog_Destroy(dialog); });
  EXPECT_EQ(dm::liveImages(), 0);
}

TEST_F(WrappersTest, EntriesAreBoundToObjectsAndDestroyedOnce) {
  QDMDialog dialog = build(61);
  QDMList list = host::guarded([&] { return QDMItem_List(QDMDialog_ItemByID(dialog, 100)); });
  int owner = 0;
  // Given a list, the constructor makes a new host entry. Given an existing entry, as further
  // down, it wraps that one and takes the list from it, so both ways end with two entries and not
  // three.
  auto* made = host::guarded([&] { return new BaseQDMEntry(IQDMList(list), &owner); });
  ASSERT_NE(made->fEntry, nullptr);
  EXPECT_EQ(made->fList, list);
  QDMEntry second = host::guarded([&] { return QDMList_Insert(list, -1); });
  auto* wrapped = host::guarded([&] { return new BaseQDMEntry(IQDMEntry(second), &owner); });
  EXPECT_EQ(wrapped->fList, list);
  EXPECT_EQ(dm::findDialog(61)->item(100).entries().size(), 2u);

  // Its owner deletes one: the host entry goes with it, once.
  delete wrapped;
  EXPECT_EQ(dm::findDialog(61)->item(100).entries().size(), 1u);

  BaseQDMEntry unmade;
  // Without a list there is nowhere to insert, so Create answers null and raises nothing.
  EXPECT_EQ(host::guarded([&] { return unmade.Create(nullptr, &owner); }), nullptr);
  BaseQDMList attached(IQDMList(list), &owner);
  EXPECT_EQ(attached.fOwner, &owner);

  // The dialog's end destroys the remaining entry through the list's callback, which deletes
  // its object.
  host::guarded([&] { QDMDialog_Destroy(dialog); });
}

// Logs its hooks like the test dialog, but InitSelf returns nothing here, so this hook has no
// error code to report.
struct Panel : CLudoQDMPrefsPanel {
  using CLudoQDMPrefsPanel::CLudoQDMPrefsPanel;
  std::vector<std::string> log;
  LSBool valid = 1;
  void InitSelf() override { log.push_back("InitSelf"); }
  LSBool Validate() override {
    log.push_back("Validate");
    return valid;
  }
  void Save() override { log.push_back("Save"); }
  void DestroySelf() override { log.push_back("DestroySelf"); }
};

TEST_F(WrappersTest, APreferencesPanelTakesTheRootOfItsLayout) {
  Panel* panel = host::guarded([&] { return new Panel("Panel", 55, "qdmPanel", 66, 7); });
  EXPECT_EQ(dm::prefsPanels(), 1);
  EXPECT_EQ(dm::prefsPanelName(0), "Panel");
  EXPECT_EQ(panel->fResID, 0) << "the two numbers are not read";
  EXPECT_STREQ(panel->fLayoutName, "qdmPanel");
  EXPECT_EQ(panel->fRecord.value, 7);

  dm::disposePrefsPanel(0);
  EXPECT_TRUE(panel->log.empty()) << "disposing of a panel never loaded calls nothing";

  // The rectangle passed in is empty and gives only the corner, 10,20. The result has the layout's
  // size added: 96 wide to 106 and 60 high to 80.
  LSRect rect = dm::loadPrefsPanel(0, LSRect{10, 20, 10, 20});
  EXPECT_EQ(std::vector<int32_t>({rect.left, rect.top, rect.right, rect.bottom}),
            std::vector<int32_t>({10, 20, 106, 80}));
  ASSERT_TRUE(dm::prefsDialog());
  dm::DialogView prefs = *dm::prefsDialog();
  // The layout's four-letter id becomes one number with the first letter in the highest byte, so
  // 'root' is 0x726F6F74.
  EXPECT_TRUE(prefs.has(code("root")));
  EXPECT_TRUE(prefs.has(3000)) << "the root's items live on in the panel";
  EXPECT_FALSE(prefs.item(code("root")).visible()) << "loaded hidden";
  EXPECT_EQ(dm::liveDialogs(), 1) << "the temporary dialog is gone";
  EXPECT_EQ(panel->log, (std::vector<std::string>{"InitSelf"}));

  dm::showPrefsPanel(0);
  EXPECT_TRUE(prefs.item(code("root")).visible());
  dm::hidePrefsPanel(0);
  EXPECT_FALSE(prefs.item(code("root")).visible());
  panel->valid = 0;
  EXPECT_FALSE(dm::validatePrefsPanel(0));
  // Saving is a separate call from the host. Save is logged although Validate has just answered
  // false, so the panel itself does not hold it back.
  dm::savePrefsPanel(0);
  dm::disposePrefsPanel(0);
  EXPECT_EQ(panel->log, (std::vector<std::string>{"InitSelf", "Validate", "Save", "DestroySelf"}));
  // The earlier dispose only ended the loaded state; the registration lasts until the object is
  // deleted.
  delete panel;
  EXPECT_EQ(dm::prefsPanels(), 0) << "destroying the panel unregisters it";

  // Here the name is given as a number and read from the string resources, and the second argument
  // is kept as fResID, unlike the two numbers of the other constructor.
  Panel* named =
      host::guarded([&] { return new Panel(0x10000 + IDS_ACCLOGVIEWER_ALERT_OK, 60, 1); });
  EXPECT_STREQ(named->GetName(), "OK");
  EXPECT_EQ(named->fResID, 60);
  delete named;
}

TEST_F(WrappersTest, APanelNameLongerThanItsFieldIsCut) {
  // Of 600 characters 255 remain. The null layout name in the same call is stored as an empty
  // string, so fLayoutName can be read without a null check.
  std::string longName(600, 'n');
  Panel* panel = host::guarded([&] { return new Panel(longName.c_str(), 0, nullptr, 0, 0); });
  EXPECT_EQ(std::string(panel->GetName()), std::string(255, 'n'));
  EXPECT_STREQ(panel->fLayoutName, "");
  delete panel;
}

} // namespace
