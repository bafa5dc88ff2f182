// The dialog manager's own records behind the handles it hands out. Internal to host/dialogs.
#ifndef HOST_DIALOGS_MODEL_H
#define HOST_DIALOGS_MODEL_H

#include "dialogs.h"
#include "layout.h"

#include "host/core/error.h"
#include "host/core/handles.h"
#include "hostapi/ludoviewuserinterface.h"

#include <memory>
#include <string>
#include <vector>

namespace host {
namespace dialogs {

// Holds the records behind the opaque handles that clients get for dialogs, items, lists, entries,
// toolkit nodes, drawers and images. Records are owned by the pools of Model and refer to each
// other through plain pointers, which own nothing, so whatever kills a record must also clear or
// drop the pointers to it. A client's handle is the record's address, and Pool::find turns it back
// into a record or raises. The functions declared after Model build, run and destroy these records
// for the suites.
struct DialogRec;
struct ItemRec;
struct ListRec;
struct HListRec;

// A toolkit node. Where an item stands behind it, item points there and ItemRec::node points back;
// visible and bounds exist on both sides, so a change to one has to reach the other.
struct NodeRec {
  DialogRec* dialog = nullptr;
  NodeRec* parent = nullptr;
  std::vector<NodeRec*> children;
  ItemRec* item = nullptr;
  LSRect bounds{};
  bool visible = true;
  std::string element;
};

// An entry of a plain list. Its position is not stored here: it is the place of its pointer in the
// list's entries vector.
struct EntryRec {
  ListRec* list = nullptr;
  std::u16string text;
  int32_t id = 0;
  bool selected = false;
  bool separator = false;
  void* userData = nullptr;
  bool dying = false;
};

// The entry callbacks sit on the list and not on the entry, so one set serves the whole list.
struct ListRec {
  ItemRec* item = nullptr;
  void* userData = nullptr;
  QDMEntryDrawProc draw = nullptr;
  QDMEntryTrackProc track = nullptr;
  QDMEntryNotifyProc notify = nullptr;
  QDMEntryDestroyProc destroy = nullptr;
  std::vector<EntryRec*> entries;
  EntryRec* active = nullptr;
};

// An entry of a hierarchy list. Here list is the list it stands in and child is the list nested
// below it, null until one is asked for.
struct LEntryRec {
  HListRec* list = nullptr;
  HListRec* child = nullptr;
  std::u16string text;
  int32_t id = 0, picture = 0, style = 0;
  bool selected = false, expanded = false;
};

// One level of a hierarchy. A nested list names the entry it hangs from in parent and shares the
// item of the list above.
struct HListRec {
  ItemRec* item = nullptr;
  LEntryRec* parent = nullptr;
  std::vector<LEntryRec*> entries;
  uint32_t flags = 0;
  int32_t columnWidth = 0, indent = 0;
};

// A dialog item. At most one plain list and one hierarchy list hang from it, and both pointers
// stay null for an item without them.
struct ItemRec {
  DialogRec* dialog = nullptr;
  int32_t id = 0;
  std::string type;
  LSRect bounds{};
  bool visible = true, enabled = true, chosen = false;
  int32_t value = 0, style = 0, group = 0, nextTab = 0;
  std::u16string text;
  void* userData = nullptr;
  QDMItemDrawProc draw = nullptr;
  QDMItemTrackProc track = nullptr;
  QDMItemNotifyProc notify = nullptr;
  QDMItemDestroyProc destroy = nullptr;
  ListRec* list = nullptr;
  HListRec* hlist = nullptr;
  NodeRec* node = nullptr;
  bool dying = false;
};

struct DialogRec {
  int32_t resID = 0;
  std::string name;
  QDMDialogStyle style = 0;
  void* userData = nullptr;
  QDMDialogInitProc init = nullptr;
  QDMDialogDrawProc draw = nullptr;
  QDMDialogTrackProc track = nullptr;
  QDMDialogNotifyProc notify = nullptr;
  QDMDialogDestroyProc destroy = nullptr;
  LSRect bounds{};
  std::u16string title;
  bool visible = false;
  int32_t layoutFlag = 1;
  int32_t firstTab = 0, targetID = 0;
  std::vector<ItemRec*> items;
  NodeRec* root = nullptr;
  bool conversion = false;
  LSPlatformWindow parent = nullptr;
  char windowToken = 0; // its address is the dialog's platform window
  bool running = false, ended = false, dying = false, destroyAfterRun = false;
  int32_t result = 0;
  RunRecord* record = nullptr;
};

struct NotifierRec {
  std::string type;
  ItemRec* item = nullptr;
};
struct TrackerRec {
  int32_t action = 0, key = 0;
};
struct FontRec {
  int32_t lineHeight = kLineHeight;
};
struct PortRec {
  LSPlatformWindow window = nullptr;
};
struct ImageRec;
struct DrawerRec {
  LSRect bounds{};
  const FontRec* font = nullptr;
  ImageRec* image = nullptr; // the image it draws into, for an image's drawer
};
struct ImageRec {
  int32_t width = 0, height = 0, options = 0;
  DrawerRec* drawer = nullptr;
  int32_t blits = 0;
};

// Live objects of one kind, owned here; handles are their addresses.
template <class T> class Pool {
public:
  // Each record gets its own allocation, so its address can serve as a handle until kill.
  T* make() { return live_.add(std::make_unique<T>()); }
  void kill(T* p) { live_.erase(p); }
  // Asks whether an address is still live without raising, for code that has just called a client
  // that may have destroyed the record.
  bool has(const void* p) const { return live_.has(static_cast<const T*>(p)); }
  // Null stays null; a handle that names nothing live raises a clear error.
  T* find(const void* h, const char* what) const {
    // Null passes through so that callers can treat it as "nothing there" and return a default.
    if (!h) return nullptr;
    T* record = live_.find(static_cast<const T*>(h));
    if (!record) throw HostError(LSErrBadHandle, std::string("a ") + what + " that does not exist");
    return record;
  }
  std::size_t size() const { return live_.size(); }
  void clear() { live_.takeAll(); }

private:
  HandleRegistry<T> live_;
};

struct Model {
  Pool<DialogRec> dialogs;
  Pool<ItemRec> items;
  Pool<ListRec> lists;
  Pool<EntryRec> entries;
  Pool<HListRec> hlists;
  Pool<LEntryRec> lentries;
  Pool<NodeRec> nodes;
  Pool<NotifierRec> notifiers;
  Pool<TrackerRec> trackers;
  Pool<PortRec> ports;
  Pool<DrawerRec> drawers;
  Pool<ImageRec> images;
  std::vector<DialogRec*> open; // in the order they were built
};
// The one set of pools that the suites and the manager work on.
Model& model();

// Shared by the suites and the manager.
void logEvent(const std::string& e);
std::string itemName(const ItemRec* item);
std::string dialogName(const DialogRec* d);

DialogRec* buildDialog(LWPlugin plugin, const char* name, int32_t resID, QDMDialogStyle style,
                       QDMDialogInitProc init, void* userData, bool conversion,
                       LSPlatformWindow parent);
// Runs the init callback; a failure destroys the dialog and throws.
void initDialog(DialogRec* d);
int32_t runModal(DialogRec* d);
void destroyDialog(DialogRec* d);
void destroyItem(ItemRec* item);
ItemRec* createItem(DialogRec* d, int32_t id, const std::string& type, const LSRect& bounds);
void removeEntry(EntryRec* e);
void removeListEntry(LEntryRec* e);
void notifyItem(ItemRec* item, const std::string& type);
void notifyDialog(DialogRec* d, NotifierRec* n);
void defaultItemNotify(ItemRec* item, NotifierRec* n);
void endRun(DialogRec* d, int32_t result);
void setItemValue(ItemRec* item, int32_t value);
void setItemBounds(ItemRec* item, const LSRect& r);
void setNodeBounds(NodeRec* n, const LSRect& r);
void reparentNode(NodeRec* node, NodeRec* parent);
DialogRec* dialogOfWindow(LSPlatformWindow w);
const FontRec* defaultFont();

// Calls into the client: a raise there comes back as HostError, which these note and absorb,
// so one failing callback cannot leave a dialog half destroyed.
void callClient(const std::string& what, const std::function<void()>& f);

void registerPrefsPanel(LVPrefsPanelRec* rec);
void unregisterPrefsPanel(LVPrefsPanelRec* rec);

void fillSuites();
void offerSuites();
LSPlatformWindow& currentParent();
int32_t& beforeValidation();
bool& topLevelSelectionOnly();

} // namespace dialogs
} // namespace host

#endif
