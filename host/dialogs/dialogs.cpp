/*
 * Runs dialogs with no screen: a layout is parsed into records, and a queued list of steps plays
 * the user's part. buildDialog makes the records, initDialog calls the client's init procedure,
 * runModal performs the next step list queued for the resource id, and destroyDialog calls the
 * destroy procedures and frees the records. Steps change an item and then notify, which is how
 * control reaches client code. The records live in the Model; the script, event log and settings
 * live in State. A callback may destroy records, so a pointer kept across one needs a check with
 * the Model.
 */
#include "dialogs.h"

#include "layout.h"
#include "model.h"

#include "host/core/frames.h"
#include "host/core/resources.h"
#include "host/core/suites.h"
#include "host/text/text.h"
#include "host/view/alerts.h"
#include "host/view/filedialog.h"
#include "hostapi/resources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace host {
namespace dialogs {

namespace {

struct State {
  // Step lists by resource id; each modal run takes the front one of its id.
  std::map<int32_t, std::deque<std::vector<Step>>> script;
  std::vector<RunRecord> runs;
  std::vector<std::string> events;
  std::map<int32_t, std::string> layouts;
  LayoutSource layoutSource;
  std::map<std::string, std::u16string> texts;
  TextSource textSource;
  bool destroyItemsFirst = false;
  // These records belong to whoever registered them. Only the pointers are kept, so a record has
  // to stay alive until it is unregistered.
  std::vector<LVPrefsPanelRec*> panels;
  // The dialog whose root node serves as the parent of the preferences panels. The first
  // loadPrefsPanel makes it, and destroyDialog resets this pointer.
  DialogRec* prefs = nullptr;
  std::function<void(DialogView&)> observer;
  bool printRuns = false;
};

State& state() {
  static State s;
  return s;
}

std::u16string utf16(const std::string& s) {
  return text::utf8ToUtf16(s);
}

// Only a name that starts with $$$ is a key; anything else is the text itself. A text given
// through setText wins over the source, and a key that neither knows is shown as it stands.
std::u16string lookupText(LWPlugin plugin, const std::string& name) {
  if (name.compare(0, 3, "$$$") != 0) return utf16(name);
  State& s = state();
  auto it = s.texts.find(name);
  if (it != s.texts.end()) return it->second;
  if (s.textSource) {
    std::optional<std::u16string> t = s.textSource(plugin, name);
    if (t) return *t;
  }
  return utf16(name);
}

// Answers the first match in item order, should two items share an id.
ItemRec* itemById(DialogRec* d, int32_t id) {
  for (ItemRec* it : d->items)
    if (it->id == id) return it;
  return nullptr;
}

// The event log always gets the text, the run's record only while runModal has one attached.
void problem(DialogRec* d, const std::string& what) {
  logEvent("problem: " + what);
  if (d->record) d->record->problems.push_back(what);
}

// A node's item is an index into items, negative for none, so items must keep the order of the
// placed list. Node and item are linked both ways, and the function calls itself for the children.
NodeRec* makeNode(DialogRec* d, NodeRec* parent, const PlacedNode& p,
                  const std::vector<ItemRec*>& items) {
  NodeRec* n = model().nodes.make();
  n->dialog = d;
  n->parent = parent;
  n->element = p.element;
  n->bounds = LSRect{p.left, p.top, p.right, p.bottom};
  if (p.item >= 0) {
    n->item = items[static_cast<std::size_t>(p.item)];
    n->item->node = n;
  }
  for (const PlacedNode& c : p.children)
    n->children.push_back(makeNode(d, n, c, items));
  return n;
}

// Children go first, while their parent's list is still there. An item outlives its node and
// merely loses the link.
void freeNodes(NodeRec* n) {
  for (NodeRec* c : n->children)
    freeNodes(c);
  if (n->item) n->item->node = nullptr;
  model().nodes.kill(n);
}

// Frees nested lists before the entry that holds them. No client procedure is called on this path,
// unlike in removeEntry.
void freeHList(HListRec* h) {
  for (LEntryRec* e : h->entries) {
    if (e->child) freeHList(e->child);
    model().lentries.kill(e);
  }
  model().hlists.kill(h);
}

// Lists a parent before its children. If A holds B and C and D follows A, the order is A, B, C, D,
// and a Select step reaches C as entry 2.
void preorder(HListRec* h, std::vector<LEntryRec*>& out) {
  for (LEntryRec* e : h->entries) {
    out.push_back(e);
    if (e->child) preorder(e->child, out);
  }
}

bool isType(const ItemRec* it, const char* type) {
  return it->type == type;
}

// The value changes before the notification, so the client already reads the new state. A check
// box goes from 0 to 1 and from any other value to 0.
void clickItem(DialogRec* d, ItemRec* it) {
  logEvent("user clicks item " + itemName(it));
  if (isType(it, "QDM Check Box Type"))
    setItemValue(it, it->value ? 0 : 1);
  else if (isType(it, "QDM Radio Button Type"))
    setItemValue(it, 1);
  (void)d;
  notifyItem(it, QDM_USER_CHANGED_NOTIFIER);
}

// A step on a missing, hidden or disabled item is noted as a problem and skipped; the run itself
// goes on.
bool usable(DialogRec* d, ItemRec* it, int32_t id) {
  if (!it) {
    problem(d, "dialog " + std::to_string(d->resID) + " has no item " + idText(id));
    return false;
  }
  if (!it->enabled || !it->visible) {
    problem(d, "item " + itemName(it) + (it->enabled ? " is hidden" : " is disabled"));
    return false;
  }
  return true;
}

void pressKey(DialogRec* d, int32_t code) {
  logEvent("user presses key " + std::to_string(code));
  // The tracker exists for this one call and is killed straight after it, so its handle means
  // nothing to the client later.
  TrackerRec* t = model().trackers.make();
  t->action = QDM_TRACK_KEY_DOWN;
  t->key = code;
  int32_t answer = 0;
  if (d->track) {
    QDMDialogTrackProc proc = d->track;
    QDMDialog h = reinterpret_cast<QDMDialog>(d);
    QDMTracker th = reinterpret_cast<QDMTracker>(t);
    callClient("dialog " + dialogName(d) + " track",
               [&] { answer = guarded([&] { return proc(h, th); }); });
  }
  model().trackers.kill(t);
  // Escape has its default effect only when the track procedure answered 0; no procedure, or one
  // that raised, counts as 0 too. The Model is asked before d is read, because the procedure may
  // have destroyed the dialog. The default clicks item 2, or ends the run with 2 if that item
  // cannot be used.
  if (code == QDM_KEY_ESCAPE && answer == 0 && model().dialogs.has(d) && !d->ended) {
    ItemRec* cancel = itemById(d, 2);
    if (cancel && cancel->enabled && cancel->visible)
      clickItem(d, cancel);
    else
      endRun(d, 2);
  }
}

void perform(DialogRec* d, Step& s) {
  ItemRec* it = nullptr;
  switch (s.kind) {
  case Step::Kind::SetValue:
    it = itemById(d, s.item);
    if (!usable(d, it, s.item)) return;
    logEvent("user sets item " + itemName(it) + " to " + std::to_string(s.value));
    setItemValue(it, s.value);
    notifyItem(it, QDM_USER_CHANGED_NOTIFIER);
    return;
  case Step::Kind::SetText:
    it = itemById(d, s.item);
    if (!usable(d, it, s.item)) return;
    logEvent("user types into item " + itemName(it));
    it->text = utf16(s.text);
    notifyItem(it, QDM_USER_CHANGED_NOTIFIER);
    return;
  case Step::Kind::Select: {
    it = itemById(d, s.item);
    if (!usable(d, it, s.item)) return;
    logEvent("user selects in item " + itemName(it));
    if (it->list) {
      ListRec* l = it->list;
      // All indexes are checked before a selection changes, so one bad index leaves the list as it
      // was.
      for (int32_t i : s.entries)
        if (i < 0 || static_cast<std::size_t>(i) >= l->entries.size()) {
          problem(d, "item " + itemName(it) + " has no entry " + std::to_string(i));
          return;
        }
      for (EntryRec* e : l->entries)
        e->selected = false;
      for (int32_t i : s.entries)
        l->entries[static_cast<std::size_t>(i)]->selected = true;
      // The first index of the step names the active entry: a step with 3 and 1 selects both and
      // makes entry 3 active. An empty step clears the selection and the active entry.
      l->active = s.entries.empty() ? nullptr : l->entries[static_cast<std::size_t>(s.entries[0])];
    } else if (it->hlist) {
      // Indexes of a hierarchical list count nested entries as well, in the order preorder gives,
      // whether or not an entry is expanded.
      std::vector<LEntryRec*> all;
      preorder(it->hlist, all);
      for (int32_t i : s.entries)
        if (i < 0 || static_cast<std::size_t>(i) >= all.size()) {
          problem(d, "item " + itemName(it) + " has no entry " + std::to_string(i));
          return;
        }
      for (LEntryRec* e : all)
        e->selected = false;
      for (int32_t i : s.entries)
        all[static_cast<std::size_t>(i)]->selected = true;
    } else {
      problem(d, "item " + itemName(it) + " has no list");
      return;
    }
    notifyItem(it, QDM_USER_CHANGED_NOTIFIER);
    return;
  }
  case Step::Kind::Click:
    it = itemById(d, s.item);
    if (!usable(d, it, s.item)) return;
    clickItem(d, it);
    return;
  case Step::Kind::Key:
    pressKey(d, s.value);
    return;
  case Step::Kind::Escape:
    pressKey(d, QDM_KEY_ESCAPE);
    return;
  case Step::Kind::Close:
    logEvent("user closes dialog " + dialogName(d));
    endRun(d, 2);
    return;
  case Step::Kind::Move: {
    logEvent("user moves dialog " + dialogName(d));
    LSRect& b = d->bounds;
    // The size is taken before the bounds are overwritten. A dialog at 0, 0, 200, 100 moved to 30,
    // 40 ends up at 30, 40, 230, 140.
    int32_t w = b.right - b.left, h = b.bottom - b.top;
    b = LSRect{s.value, s.top, s.value + w, s.top + h};
    NotifierRec* n = model().notifiers.make();
    n->type = QDM_WINDOW_MOVED_NOTIFIER;
    notifyDialog(d, n);
    model().notifiers.kill(n);
    return;
  }
  case Step::Kind::Inspect: {
    DialogView v(d);
    if (s.inspect) s.inspect(v);
    return;
  }
  }
}

} // namespace

Model& model() {
  static Model m;
  return m;
}

void logEvent(const std::string& e) {
  state().events.push_back(e);
}

std::string itemName(const ItemRec* item) {
  return item ? idText(item->id) : std::string("(none)");
}

// A dialog with resource id 0 is known by its quoted name instead.
std::string dialogName(const DialogRec* d) {
  return d->resID ? std::to_string(d->resID) : "\"" + d->name + "\"";
}

// A HostError from the client's procedure is logged and goes no further, so a failing callback
// does not stop the run. Other exceptions pass through.
void callClient(const std::string& what, const std::function<void()>& f) {
  try {
    f();
  } catch (const HostError& e) {
    logEvent(what + " raised " + describeError(e.code()));
  }
}

// A dialog's window handle is the address of a field in its own record, so finding the dialog is a
// comparison of pointers among the open ones.
DialogRec* dialogOfWindow(LSPlatformWindow w) {
  for (DialogRec* d : model().open)
    if (static_cast<void*>(&d->windowToken) == w) return d;
  return nullptr;
}

const FontRec* defaultFont() {
  static const FontRec f;
  return &f;
}

ItemRec* createItem(DialogRec* d, int32_t id, const std::string& type, const LSRect& bounds) {
  ItemRec* it = model().items.make();
  it->dialog = d;
  it->id = id;
  it->type = type;
  it->bounds = bounds;
  // List types get an empty list at once and the hierarchical type an empty hierarchy. Other types
  // have neither, and code that handles items tells them apart by these pointers.
  if (type == "QDM List Box Type" || type == "QDM Popup List Type" ||
      type == "QDM Scrolling Popup List Type" || type == "QDM Text Edit Popup Type" ||
      type == "QDM Text Edit Scrolling Popup Type") {
    it->list = model().lists.make();
    it->list->item = it;
  } else if (type == "QDM Hierarchy List Box Type") {
    it->hlist = model().hlists.make();
    it->hlist->item = it;
  }
  d->items.push_back(it);
  return it;
}

DialogRec* buildDialog(LWPlugin plugin, const char* name, int32_t resID, QDMDialogStyle style,
                       QDMDialogInitProc init, void* userData, bool conversion,
                       LSPlatformWindow parent) {
  State& s = state();
  const std::string nm = name ? name : "";
  const std::string what = "layout \"" + nm + "\" (EXVW " + std::to_string(resID) + ")";
  std::optional<std::string> text;
  // A layout set for the id through setLayout wins over the layout source.
  auto given = s.layouts.find(resID);
  if (given != s.layouts.end())
    text = given->second;
  else if (s.layoutSource)
    text = s.layoutSource(plugin, resID);
  if (!text)
    throw HostError(LSErrDialogNoLayout, "no layout EXVW " + std::to_string(resID) +
                                             (nm.empty() ? "" : " for \"" + nm + "\""));
  layout::TextLookup texts = [plugin](const std::string& key) { return lookupText(plugin, key); };
  // Parsing and placing come before the first record is made, so a layout that throws here leaves
  // no half-built dialog in the Model.
  layout::Element root = layout::parse(*text, what, texts);
  PlacedDialog placed = place(root, texts);

  DialogRec* d = model().dialogs.make();
  d->resID = resID;
  d->name = nm;
  d->style = style;
  d->init = init;
  d->userData = userData;
  d->conversion = conversion;
  d->parent = parent;
  d->title = placed.title;
  d->bounds = LSRect{0, 0, placed.width, placed.height};
  d->firstTab = placed.firstTab;
  d->targetID = placed.targetID;
  // Kept in the order of placed.items, because the placed nodes refer to their items by index.
  std::vector<ItemRec*> items;
  for (const PlacedItem& p : placed.items) {
    ItemRec* it = createItem(d, p.id, p.type, LSRect{p.left, p.top, p.right, p.bottom});
    it->text = p.text;
    it->group = p.group;
    it->nextTab = p.nextTab;
    items.push_back(it);
  }
  // Only a conversion dialog gets a tree of nodes; for the others root is not set here.
  if (conversion) d->root = makeNode(d, nullptr, placed.root, items);
  model().open.push_back(d);
  logEvent("dialog " + dialogName(d) + " built" + (conversion ? " with its toolkit tree" : ""));
  return d;
}

// An answer of 0 means success. Any other answer, or a raise, destroys the dialog and throws, so
// the caller must not touch d after an exception.
void initDialog(DialogRec* d) {
  if (!d->init) return;
  QDMDialogInitProc proc = d->init;
  QDMDialog h = reinterpret_cast<QDMDialog>(d);
  logEvent("dialog " + dialogName(d) + " init");
  LSErrorCode code = 0;
  try {
    code = guarded([&] { return proc(h); });
  } catch (const HostError& e) {
    // A raise that carries code 0 must not pass for success, so it becomes LSErrGeneral.
    code = e.code() ? e.code() : LSErrGeneral;
  }
  if (code == 0) return;
  // The description is put together now because destroyDialog may free d before the message is
  // thrown.
  const std::string what = "dialog \"" + d->name + "\" (EXVW " + std::to_string(d->resID) + ")";
  logEvent("dialog " + dialogName(d) + " init answered " + std::to_string(code));
  destroyDialog(d);
  // 'PARM' is the library's answer for a dialog it cannot serve; it is not a host code.
  const LSErrorCode raised = code == 0x5041524Du ? LSErrGeneral : code;
  throw HostError(
      raised, "the init procedure of " + what + " failed (answer 0x" + [](uint32_t v) {
        char b[12];
        std::snprintf(b, sizeof b, "%08x", v);
        return std::string(b);
      }(code) + ")");
}

void endRun(DialogRec* d, int32_t result) {
  // The first result stands; later attempts to end the run are ignored. Ending only marks the
  // dialog, and runModal returns once the current step has finished.
  if (d->ended) return;
  if (!d->running) logEvent("dialog " + dialogName(d) + " ended while not running");
  d->ended = true;
  d->result = result;
  logEvent("dialog " + dialogName(d) + " ends with " + idText(result));
}

int32_t runModal(DialogRec* d) {
  State& s = state();
  if (d->running) throw HostError(LSErrBadParameter, "the dialog is already running modally");
  s.runs.push_back(RunRecord{});
  // Kept as an index because a nested run appends to the same vector, which can move the records
  // in memory.
  const std::size_t index = s.runs.size() - 1;
  s.runs[index].resID = d->resID;
  s.runs[index].name = d->name;
  s.runs[index].conversion = d->conversion;
  s.runs[index].parent = d->parent;
  std::vector<Step> steps;
  auto q = s.script.find(d->resID);
  // The list leaves the queue before its steps run, so a nested run of the same id takes the next
  // list. Without a list there are no steps, and the run goes straight to the default button.
  if (q != s.script.end() && !q->second.empty()) {
    steps = std::move(q->second.front());
    q->second.pop_front();
  }
  d->running = true;
  d->ended = false;
  d->visible = true;
  d->record = &s.runs[index];
  logEvent("dialog " + dialogName(d) + " runs");
  // The observer sees the dialog as built and initialised, before the first step changes it.
  if (s.observer) {
    DialogView v(d);
    s.observer(v);
  }
  for (Step& step : steps) {
    // Steps left over once the run has ended are reported one by one and not performed.
    if (d->ended) {
      problem(d, "a step after the dialog ended");
      continue;
    }
    perform(d, step);
    // A nested run may have added records; keep pointing at ours.
    d->record = &s.runs[index];
  }
  // A script need not end its dialog. Item 1 is clicked if it can be used, and if the run is still
  // open after that, it ends with 2, so the function does not wait for a user.
  if (!d->ended) {
    logEvent("dialog " + dialogName(d) + " takes the default button");
    ItemRec* ok = itemById(d, 1);
    if (ok && ok->enabled && ok->visible) clickItem(d, ok);
    if (!d->ended) {
      logEvent("the window of dialog " + dialogName(d) + " closes");
      endRun(d, 2);
    }
  }
  d->running = false;
  d->record = nullptr;
  s.runs[index].result = d->result;
  s.runs[index].ended = true;
  if (s.printRuns) {
    const std::string who = (d->name.empty() ? std::string() : "\"" + d->name + "\" ") + "(EXVW " +
                            std::to_string(d->resID) + ")";
    for (const std::string& p : s.runs[index].problems)
      std::fprintf(stderr, "ludo: dialog %s: %s\n", who.c_str(), p.c_str());
    std::fprintf(stderr, "ludo: dialog %s ended with %s\n", who.c_str(), idText(d->result).c_str());
  }
  return d->result;
}

void destroyItem(ItemRec* it) {
  // The destroy procedure may ask for the same item to be destroyed again; the flag makes that
  // second call return at once.
  if (it->dying) return;
  it->dying = true;
  if (it->list) {
    while (!it->list->entries.empty())
      removeEntry(it->list->entries.front());
    model().lists.kill(it->list);
    it->list = nullptr;
  }
  if (it->hlist) {
    freeHList(it->hlist);
    it->hlist = nullptr;
  }
  // By now the item's entries and lists are gone, but the item itself is still in its dialog and
  // can be used by the procedure.
  if (it->destroy) {
    QDMItemDestroyProc proc = it->destroy;
    QDMItem h = reinterpret_cast<QDMItem>(it);
    logEvent("item " + itemName(it) + " destroy");
    callClient("item " + itemName(it) + " destroy", [&] { guarded([&] { proc(h); }); });
  }
  // The node and the dialog must drop their pointers before the record is killed, or they would
  // keep pointing at it.
  if (it->node) it->node->item = nullptr;
  DialogRec* d = it->dialog;
  if (d) d->items.erase(std::remove(d->items.begin(), d->items.end(), it), d->items.end());
  model().items.kill(it);
}

void destroyDialog(DialogRec* d) {
  if (d->running) {
    // Destroyed from inside its own run: the run ends, and its caller destroys it.
    d->destroyAfterRun = true;
    endRun(d, 0);
    return;
  }
  // Stops a second destruction that starts from inside one of the destroy procedures.
  if (d->dying) return;
  d->dying = true;
  auto dialogCallback = [d] {
    if (!d->destroy) return;
    QDMDialogDestroyProc proc = d->destroy;
    QDMDialog h = reinterpret_cast<QDMDialog>(d);
    logEvent("dialog " + dialogName(d) + " destroy");
    callClient("dialog " + dialogName(d) + " destroy", [&] { guarded([&] { proc(h); }); });
  };
  // The client's procedure runs exactly once, before the items by default or after them when
  // destroyItemsFirst is set. In the default order it can still reach the items.
  if (!state().destroyItemsFirst) dialogCallback();
  // Takes the front item each time, since destroyItem removes items from this vector and would
  // upset an iterator.
  while (!d->items.empty())
    destroyItem(d->items.front());
  if (state().destroyItemsFirst) dialogCallback();
  // The nodes go after the items, which have already cleared their links to them.
  if (d->root) freeNodes(d->root);
  d->root = nullptr;
  auto& open = model().open;
  open.erase(std::remove(open.begin(), open.end(), d), open.end());
  if (state().prefs == d) state().prefs = nullptr;
  logEvent("dialog " + dialogName(d) + " gone");
  model().dialogs.kill(d);
}

// The entry is still in its list while the procedure runs. It is taken out afterwards, and the
// list's active entry is cleared if it was this one.
void removeEntry(EntryRec* e) {
  if (e->dying) return;
  e->dying = true;
  ListRec* l = e->list;
  if (l && l->destroy) {
    QDMEntryDestroyProc proc = l->destroy;
    QDMEntry h = reinterpret_cast<QDMEntry>(e);
    callClient("entry destroy", [&] { guarded([&] { proc(h); }); });
  }
  if (l) {
    l->entries.erase(std::remove(l->entries.begin(), l->entries.end(), e), l->entries.end());
    if (l->active == e) l->active = nullptr;
  }
  model().entries.kill(e);
}

// Takes the entry out of its list, then frees its whole subtree. No client procedure is involved.
void removeListEntry(LEntryRec* e) {
  HListRec* h = e->list;
  h->entries.erase(std::remove(h->entries.begin(), h->entries.end(), e), h->entries.end());
  if (e->child) freeHList(e->child);
  model().lentries.kill(e);
}

void notifyDialog(DialogRec* d, NotifierRec* n) {
  logEvent("dialog " + dialogName(d) + " notify " + n->type);
  if (!d->notify) return;
  QDMDialogNotifyProc proc = d->notify;
  QDMDialog h = reinterpret_cast<QDMDialog>(d);
  QDMNotifier nh = reinterpret_cast<QDMNotifier>(n);
  callClient("dialog " + dialogName(d) + " notify", [&] { guarded([&] { proc(h, nh); }); });
}

void defaultItemNotify(ItemRec* it, NotifierRec* n) {
  DialogRec* d = it->dialog;
  // Type and id are read before the notification, because the client's procedure may destroy the
  // item. For the same reason the Model is asked about d before d->running is read. An example:
  // clicking a push button with id 1 in a running dialog ends the run with 1.
  const bool button = isType(it, "QDM Push Button Type") && it->id != 4;
  const int32_t id = it->id;
  if (d) notifyDialog(d, n);
  // A button's default ends the run with its id; Help only asks for help.
  if (button && n->type == QDM_USER_CHANGED_NOTIFIER && d && model().dialogs.has(d) && d->running)
    endRun(d, id);
}

// An item with its own notify procedure hears of the change alone; otherwise defaultItemNotify
// passes it on to the dialog. So a push button with its own procedure does not end the run by
// itself.
void notifyItem(ItemRec* it, const std::string& type) {
  NotifierRec* n = model().notifiers.make();
  n->type = type;
  n->item = it;
  logEvent("item " + itemName(it) + " notify " + type);
  if (it->notify) {
    QDMItemNotifyProc proc = it->notify;
    QDMItem h = reinterpret_cast<QDMItem>(it);
    QDMNotifier nh = reinterpret_cast<QDMNotifier>(n);
    callClient("item " + itemName(it) + " notify", [&] { guarded([&] { proc(h, nh); }); });
  } else {
    defaultItemNotify(it, n);
  }
  // The notifier lives for one notification, so a client must not keep its handle.
  model().notifiers.kill(n);
}

// Turning on a radio button stores 1 and clears the others of its group in the same dialog,
// without notifying them. Storing 0 touches this button alone, so a group can be left with none
// set. Other types take the value as given.
void setItemValue(ItemRec* it, int32_t value) {
  if (isType(it, "QDM Radio Button Type") && value != 0 && it->dialog) {
    for (ItemRec* other : it->dialog->items)
      if (other != it && other->group == it->group && isType(other, "QDM Radio Button Type"))
        other->value = 0;
    value = 1;
  }
  it->value = value;
}

// An item and its node hold copies of one rectangle. Bounds should be changed through this
// function or setNodeBounds, as each of them writes both copies.
void setItemBounds(ItemRec* it, const LSRect& r) {
  it->bounds = r;
  if (it->node) it->node->bounds = r;
}

void setNodeBounds(NodeRec* n, const LSRect& r) {
  n->bounds = r;
  if (n->item) n->item->bounds = r;
}

// Moves a node with its whole subtree, to another dialog if need be. A null parent detaches it,
// and its items then belong to no dialog.
void reparentNode(NodeRec* node, NodeRec* parent) {
  if (node == parent) throw HostError(LSErrBadParameter, "a node cannot be its own parent");
  // Walks from the new parent up to its root. Meeting the node on the way means the move would
  // close a ring, which the recursive walks over children would never leave.
  for (NodeRec* p = parent; p; p = p->parent)
    if (p == node) throw HostError(LSErrBadParameter, "a node cannot move under itself");
  if (node->parent) {
    auto& sib = node->parent->children;
    sib.erase(std::remove(sib.begin(), sib.end(), node), sib.end());
  } else if (node->dialog && node->dialog->root == node) {
    // Moving the root away leaves its dialog without a tree, so destroyDialog will not free these
    // nodes a second time.
    node->dialog->root = nullptr;
  }
  node->parent = parent;
  if (parent) parent->children.push_back(node);
  DialogRec* to = parent ? parent->dialog : nullptr;
  // The subtree's nodes and items now belong to the new parent's dialog.
  std::function<void(NodeRec*)> move = [&](NodeRec* n) {
    DialogRec* from = n->dialog;
    n->dialog = to;
    if (n->item) {
      ItemRec* it = n->item;
      // The item leaves the old dialog's list and joins the end of the new one. This happens even
      // when both are the same dialog, so the item order can change.
      if (from)
        from->items.erase(std::remove(from->items.begin(), from->items.end(), it),
                          from->items.end());
      it->dialog = to;
      if (to) to->items.push_back(it);
    }
    for (NodeRec* c : n->children)
      move(c);
  };
  move(node);
}

// Returned by reference so that it can be set from outside. runLayout gives it to each new dialog
// as its parent window, and stopDialogManager resets it to null.
LSPlatformWindow& currentParent() {
  static LSPlatformWindow w = nullptr;
  return w;
}

int32_t& beforeValidation() {
  static int32_t n = 0;
  return n;
}

// ---- steps ----

Step Step::setValue(int32_t item, int32_t value) {
  Step s;
  s.kind = Kind::SetValue;
  s.item = item;
  s.value = value;
  return s;
}
Step Step::setText(int32_t item, const std::string& utf8) {
  Step s;
  s.kind = Kind::SetText;
  s.item = item;
  s.text = utf8;
  return s;
}
Step Step::select(int32_t item, std::vector<int32_t> entries) {
  Step s;
  s.kind = Kind::Select;
  s.item = item;
  s.entries = std::move(entries);
  return s;
}
Step Step::click(int32_t item) {
  Step s;
  s.kind = Kind::Click;
  s.item = item;
  return s;
}
Step Step::key(int32_t code) {
  Step s;
  s.kind = Kind::Key;
  s.value = code;
  return s;
}
Step Step::escape() {
  Step s;
  s.kind = Kind::Escape;
  return s;
}
Step Step::close() {
  Step s;
  s.kind = Kind::Close;
  return s;
}
Step Step::moveTo(int32_t left, int32_t top) {
  Step s;
  s.kind = Kind::Move;
  // A move has no item value, so the value field carries the left edge; perform reads it back that
  // way.
  s.value = left;
  s.top = top;
  return s;
}
Step Step::inspectWith(std::function<void(DialogView&)> f) {
  Step s;
  s.kind = Kind::Inspect;
  s.inspect = std::move(f);
  return s;
}

// Reads the id as four characters, highest byte first: 0x61626364 gives 'abcd'. One byte outside
// printable ASCII turns the whole id into a decimal number, so 1 gives 1.
std::string idText(int32_t id) {
  uint32_t u = static_cast<uint32_t>(id);
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((u >> shift) & 0xFF);
    if (c < 0x20 || c > 0x7E) return std::to_string(id);
    s.push_back(c);
  }
  return "'" + s + "'";
}

void queueRun(int32_t resID, std::vector<Step> steps) {
  state().script[resID].push_back(std::move(steps));
}

void clearScript() {
  state().script.clear();
}

std::size_t queuedRuns() {
  std::size_t n = 0;
  for (auto& q : state().script)
    n += q.second.size();
  return n;
}

namespace {

// The counterpart of idText. Four characters in single quotes are packed with the first in the
// highest byte, so '0001' becomes 0x30303031, while a bare 0001 is the number 1.
int32_t parseId(const std::string& word, bool* ok) {
  *ok = true;
  if (word.size() == 6 && word.front() == '\'' && word.back() == '\'') {
    uint32_t v = 0;
    for (std::size_t i = 1; i < 5; ++i)
      v = (v << 8) | static_cast<unsigned char>(word[i]);
    return static_cast<int32_t>(v);
  }
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 10);
  // The number must take up the whole word and fit 32 bits: 12x fails because strtol stops at the
  // x.
  if (word.empty() || *end || v < INT32_MIN || v > INT32_MAX) *ok = false;
  return static_cast<int32_t>(v);
}

// Splits a script line into words: blanks separate; '...' is one word with its quotes (ids may
// hold blanks); "..." is one word without its quotes, with \" and \\ escapes.
bool splitWords(const std::string& line, std::vector<std::string>* out, std::string* error) {
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    // A # opens a comment only where a word could start; inside a word or a quoted text it is an
    // ordinary character.
    if (line[i] == '#') break;
    std::string w;
    if (line[i] == '\'') {
      std::size_t close = line.find('\'', i + 1);
      if (close == std::string::npos) {
        *error = "a quoted id is not closed";
        return false;
      }
      // The quotes stay on the word because parseId and number recognise a character id by them.
      w = line.substr(i, close - i + 1);
      i = close + 1;
    } else if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // A backslash lets the next character through, whatever it is, so an escaped quote does
        // not close the text.
        if (c == '\\' && i < line.size()) c = line[i++];
        w.push_back(c);
      }
      if (!closed) {
        *error = "a text is not closed";
        return false;
      }
      w.insert(w.begin(), '\x01'); // marks a quoted text
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        w.push_back(line[i++]);
    }
    out->push_back(w);
  }
  return true;
}

} // namespace

void loadScript(const std::string& text, const std::string& what) {
  std::map<int32_t, std::deque<std::vector<Step>>> parsed;
  // Steps and answers are gathered here and queued after the last line has been parsed. A script
  // with an error therefore queues nothing.
  std::vector<std::pair<int32_t, std::vector<Step>>> order;
  std::vector<std::function<void()>> viewAnswers;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& m) {
    throw HostError(LSErrBadParameter, what + ", line " + std::to_string(lineNo) + ": " + m);
  };
  while (std::getline(in, line)) {
    ++lineNo;
    std::vector<std::string> w;
    std::string error;
    if (!splitWords(line, &w, &error)) fail(error);
    if (w.empty()) continue;
    const std::string& verb = w[0];
    auto id = [&](std::size_t k) {
      if (k >= w.size()) fail(verb + " needs an item id");
      bool ok;
      int32_t v = parseId(w[k], &ok);
      if (!ok) fail("'" + w[k] + "' is not an item id");
      return v;
    };
    auto number = [&](std::size_t k) {
      if (k >= w.size()) fail(verb + " needs a number");
      bool ok;
      int32_t v = parseId(w[k], &ok);
      // A character id is refused where a plain number is wanted, although parseId could read it.
      // A double-quoted number fails as well, because of the mark in front of it.
      if (!ok || w[k].front() == '\'') fail("'" + w[k] + "' is not a number");
      return v;
    };
    // The count includes the verb: a line such as set 5 1 has three words, hence arity(3), and the
    // message speaks of two arguments.
    auto arity = [&](std::size_t n) {
      if (w.size() != n) fail(verb + " takes " + std::to_string(n - 1) + " argument(s)");
    };
    if (verb == "dialog") {
      arity(2);
      // Opens a new run, and the steps that follow go to it. Two dialog lines with the same id
      // make two runs, taken in the order written.
      order.push_back({number(1), {}});
      continue;
    }
    // Answers to the viewer's own dialogs stand anywhere; they are taken in order.
    if (verb == "open-file") {
      arity(2);
      // The bare word cancels the dialog. In double quotes the word starts with the mark instead,
      // so a file that is really called cancel can still be named.
      if (w[1] == "cancel")
        viewAnswers.push_back([] { view::queueOpenFileCancel(); });
      else if (!w[1].empty() && w[1][0] == '\x01') {
        std::string path = w[1].substr(1);
        viewAnswers.push_back([path] { view::queueOpenFile(path); });
      } else
        fail("open-file needs a file name in double quotes, or cancel");
      continue;
    }
    if (verb == "alert") {
      arity(2);
      int32_t button = number(1);
      viewAnswers.push_back([button] { view::queueAlertAnswer(button); });
      continue;
    }
    if (order.empty()) fail("a step before the first 'dialog' line");
    std::vector<Step>& steps = order.back().second;
    if (verb == "set") {
      arity(3);
      steps.push_back(Step::setValue(id(1), number(2)));
    } else if (verb == "text") {
      arity(3);
      if (w[2].empty() || w[2][0] != '\x01') fail("text needs a text in double quotes");
      steps.push_back(Step::setText(id(1), w[2].substr(1)));
    } else if (verb == "select") {
      if (w.size() < 2) fail("select needs an item id");
      // With no numbers after the id the list stays empty, and the step clears the selection.
      std::vector<int32_t> entries;
      for (std::size_t k = 2; k < w.size(); ++k)
        entries.push_back(number(k));
      steps.push_back(Step::select(id(1), entries));
    } else if (verb == "click") {
      arity(2);
      steps.push_back(Step::click(id(1)));
    } else if (verb == "key") {
      arity(2);
      steps.push_back(Step::key(number(1)));
    } else if (verb == "escape") {
      arity(1);
      steps.push_back(Step::escape());
    } else if (verb == "close") {
      arity(1);
      steps.push_back(Step::close());
    } else if (verb == "move") {
      arity(3);
      steps.push_back(Step::moveTo(number(1), number(2)));
    } else {
      fail("'" + verb + "' is not a step");
    }
  }
  for (auto& r : order)
    queueRun(r.first, std::move(r.second));
  for (auto& a : viewAnswers)
    a();
}

void loadScriptFile(const std::string& path) {
  // Opened as binary, so line ends arrive unchanged; splitWords treats a carriage return as a
  // blank.
  std::ifstream f(path, std::ios::binary);
  if (!f) throw HostError(LSErrFileNotFound, "cannot open the dialog script " + path);
  std::ostringstream ss;
  ss << f.rdbuf();
  loadScript(ss.str(), path);
}

const std::vector<RunRecord>& runs() {
  return state().runs;
}
const std::vector<std::string>& events() {
  return state().events;
}
void clearEvents() {
  state().events.clear();
}
void clearRuns() {
  state().runs.clear();
}

void setLayout(int32_t resID, const std::string& text) {
  state().layouts[resID] = text;
}
void setLayoutSource(LayoutSource source) {
  state().layoutSource = std::move(source);
}
void setText(const std::string& key, const std::string& utf8) {
  state().texts[key] = utf16(utf8);
}
void setTextSource(TextSource source) {
  state().textSource = std::move(source);
}
void setDestroyItemsFirst(bool on) {
  state().destroyItemsFirst = on;
}
bool& topLevelSelectionOnly() {
  static bool on = false;
  return on;
}
void setTopLevelSelectionOnly(bool on) {
  topLevelSelectionOnly() = on;
}
int32_t beforeValidationCount() {
  return beforeValidation();
}
LSPlatformWindow parentWindow() {
  return currentParent();
}
int32_t outstandingPorts() {
  return static_cast<int32_t>(model().ports.size());
}
int32_t liveDialogs() {
  return static_cast<int32_t>(model().dialogs.size());
}
int32_t liveImages() {
  return static_cast<int32_t>(model().images.size());
}

// ---- views ----

namespace {
// A view keeps a bare pointer and has it looked up in the Model at each access, so a view can be
// held across steps. A null answer raises LSErrBadHandle.
ItemRec* asItem(void* p) {
  ItemRec* it = model().items.find(p, "dialog item");
  if (!it) throw HostError(LSErrBadHandle, "no item");
  return it;
}
DialogRec* asDialog(void* p) {
  DialogRec* d = model().dialogs.find(p, "dialog");
  if (!d) throw HostError(LSErrBadHandle, "no dialog");
  return d;
}
// Copies the entry and everything below it, so the result can still be read after the list has
// changed.
HierarchyEntryView viewOf(const LEntryRec* e) {
  HierarchyEntryView v;
  v.text = text::utf16ToUtf8(e->text);
  v.id = e->id;
  v.picture = e->picture;
  v.style = e->style;
  v.selected = e->selected;
  v.expanded = e->expanded;
  if (e->child)
    for (const LEntryRec* c : e->child->entries)
      v.children.push_back(viewOf(c));
  return v;
}
// An item without a draw procedure is only logged. The drawer covers the item's bounds and is
// killed after the call, so its handle must not be kept.
void drawItem(ItemRec* it) {
  DrawerRec* dr = model().drawers.make();
  dr->bounds = it->bounds;
  dr->font = defaultFont();
  logEvent("item " + itemName(it) + " draw");
  if (it->draw) {
    QDMItemDrawProc proc = it->draw;
    QDMItem h = reinterpret_cast<QDMItem>(it);
    QDMDrawer dh = reinterpret_cast<QDMDrawer>(dr);
    callClient("item " + itemName(it) + " draw", [&] { guarded([&] { proc(h, dh); }); });
  } else {
    logEvent("item " + itemName(it) + " default draw");
  }
  model().drawers.kill(dr);
}
} // namespace

int32_t ItemView::id() const {
  return asItem(rec_)->id;
}
std::string ItemView::type() const {
  return asItem(rec_)->type;
}
std::string ItemView::text() const {
  return text::utf16ToUtf8(asItem(rec_)->text);
}
LSRect ItemView::bounds() const {
  return asItem(rec_)->bounds;
}
bool ItemView::visible() const {
  return asItem(rec_)->visible;
}
bool ItemView::enabled() const {
  return asItem(rec_)->enabled;
}
int32_t ItemView::value() const {
  return asItem(rec_)->value;
}
bool ItemView::chosen() const {
  return asItem(rec_)->chosen;
}
QDMItem ItemView::handle() const {
  return reinterpret_cast<QDMItem>(asItem(rec_));
}
std::vector<std::string> ItemView::entries() const {
  std::vector<std::string> out;
  if (ListRec* l = asItem(rec_)->list)
    for (EntryRec* e : l->entries)
      out.push_back(text::utf16ToUtf8(e->text));
  return out;
}
std::vector<int32_t> ItemView::selected() const {
  std::vector<int32_t> out;
  if (ListRec* l = asItem(rec_)->list)
    for (std::size_t i = 0; i < l->entries.size(); ++i)
      if (l->entries[i]->selected) out.push_back(static_cast<int32_t>(i));
  return out;
}
int32_t ItemView::active() const {
  ListRec* l = asItem(rec_)->list;
  // An item with no list and a list with no active entry both answer -1; otherwise the answer is a
  // position counted from 0.
  if (!l || !l->active) return -1;
  auto it = std::find(l->entries.begin(), l->entries.end(), l->active);
  return static_cast<int32_t>(it - l->entries.begin());
}
std::vector<bool> ItemView::separators() const {
  std::vector<bool> out;
  if (ListRec* l = asItem(rec_)->list)
    for (EntryRec* e : l->entries)
      out.push_back(e->separator);
  return out;
}
std::vector<HierarchyEntryView> ItemView::hierarchy() const {
  std::vector<HierarchyEntryView> out;
  if (HListRec* h = asItem(rec_)->hlist)
    for (const LEntryRec* e : h->entries)
      out.push_back(viewOf(e));
  return out;
}
void ItemView::setStyle(int32_t style) {
  asItem(rec_)->style = style;
}
void ItemView::draw() {
  drawItem(asItem(rec_));
}

int32_t DialogView::resID() const {
  return asDialog(rec_)->resID;
}
std::string DialogView::title() const {
  return text::utf16ToUtf8(asDialog(rec_)->title);
}
LSRect DialogView::bounds() const {
  return asDialog(rec_)->bounds;
}
bool DialogView::visible() const {
  return asDialog(rec_)->visible;
}
bool DialogView::conversion() const {
  return asDialog(rec_)->conversion;
}
int32_t DialogView::layoutFlag() const {
  return asDialog(rec_)->layoutFlag;
}
QDMDialog DialogView::handle() const {
  return reinterpret_cast<QDMDialog>(asDialog(rec_));
}
bool DialogView::has(int32_t id) const {
  return itemById(asDialog(rec_), id) != nullptr;
}
ItemView DialogView::item(int32_t id) const {
  ItemRec* it = itemById(asDialog(rec_), id);
  if (!it) throw HostError(LSErrBadParameter, "the dialog has no item " + idText(id));
  return ItemView(it);
}
std::vector<ItemView> DialogView::items() const {
  std::vector<ItemView> out;
  for (ItemRec* it : asDialog(rec_)->items)
    out.push_back(ItemView(it));
  return out;
}
void DialogView::draw() {
  DialogRec* d = asDialog(rec_);
  DrawerRec* dr = model().drawers.make();
  dr->bounds = d->bounds;
  dr->font = defaultFont();
  logEvent("dialog " + dialogName(d) + " draw");
  if (d->draw) {
    QDMDialogDrawProc proc = d->draw;
    QDMDialog h = reinterpret_cast<QDMDialog>(d);
    QDMDrawer dh = reinterpret_cast<QDMDrawer>(dr);
    callClient("dialog " + dialogName(d) + " draw", [&] { guarded([&] { proc(h, dh); }); });
  }
  model().drawers.kill(dr);
  // Walks a copy, because a draw procedure may add or remove items. The Model is asked about each
  // one before it is drawn, as an earlier procedure may have destroyed it.
  std::vector<ItemRec*> items = d->items;
  for (ItemRec* it : items)
    if (model().items.has(it)) drawItem(it);
}

void setRunObserver(std::function<void(DialogView&)> observer) {
  state().observer = std::move(observer);
}
void setPrintRuns(bool on) {
  state().printRuns = on;
}

// Builds, runs and destroys a dialog that has no init procedure, and answers the result of the
// run.
int32_t runLayout(LWPlugin plugin, int32_t resID, const std::string& name, bool conversion) {
  DialogRec* d =
      buildDialog(plugin, name.c_str(), resID, 0, nullptr, nullptr, conversion, currentParent());
  int32_t result = 0;
  try {
    result = runModal(d);
  } catch (...) {
    if (model().dialogs.has(d)) {
      // Must be cleared first: for a running dialog, destroyDialog only marks the run as ended and
      // returns, and the record would stay behind.
      d->running = false;
      destroyDialog(d);
    }
    throw;
  }
  // Also finishes a destruction that was asked for during the run and put off by destroyDialog.
  destroyDialog(d);
  return result;
}

std::optional<DialogView> findDialog(int32_t resID) {
  // Searched from the newest to the oldest, so of two open dialogs with one id the one built last
  // is found.
  auto& open = model().open;
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    if ((*it)->resID == resID) return DialogView(*it);
  return std::nullopt;
}

// ---- preferences panels ----

namespace {
// An index is a position in the order of registration, so unregistering a panel moves the later
// ones down by one.
LVPrefsPanelRec* panel(int32_t index) {
  auto& p = state().panels;
  if (index < 0 || static_cast<std::size_t>(index) >= p.size())
    throw HostError(LSErrBadParameter, "no preferences panel " + std::to_string(index));
  return p[static_cast<std::size_t>(index)];
}
} // namespace

void registerPrefsPanel(LVPrefsPanelRec* rec) {
  // A smaller record would lack fields that the functions below read. A larger one is accepted.
  if (!rec || rec->size < sizeof(LVPrefsPanelRec))
    throw HostError(LSErrBadParameter, "a preferences panel record of the wrong size");
  state().panels.push_back(rec);
}
void unregisterPrefsPanel(LVPrefsPanelRec* rec) {
  auto& p = state().panels;
  p.erase(std::remove(p.begin(), p.end(), rec), p.end());
}

int32_t prefsPanels() {
  return static_cast<int32_t>(state().panels.size());
}
std::string prefsPanelName(int32_t index) {
  LVPrefsPanelRec* r = panel(index);
  const char* name = nullptr;
  if (r->getName) name = guarded([&] { return r->getName(r->client); });
  // A panel without a name procedure, or one whose procedure answers null, has an empty name.
  return name ? name : "";
}
LSRect loadPrefsPanel(int32_t index, LSRect rect) {
  LVPrefsPanelRec* r = panel(index);
  State& s = state();
  // The panels share one dialog, made on the first load. It has a root node and no items, and it
  // is open without ever running modally.
  if (!s.prefs) {
    DialogRec* d = model().dialogs.make();
    d->name = "Preferences";
    d->conversion = true;
    d->bounds = LSRect{0, 0, 600, 400};
    d->root = model().nodes.make();
    d->root->dialog = d;
    d->root->element = "panel";
    d->root->bounds = d->bounds;
    model().open.push_back(d);
    s.prefs = d;
  }
  UITItem parent = reinterpret_cast<UITItem>(s.prefs->root);
  // The panel gets a pointer to the local copy of rect and may change it; the caller sees the
  // change in the returned value.
  LVRect* rp = &rect;
  if (r->load) guarded([&] { r->load(parent, rp, r->client); });
  return rect;
}
void showPrefsPanel(int32_t index) {
  LVPrefsPanelRec* r = panel(index);
  if (r->show) guarded([&] { r->show(r->client); });
}
void hidePrefsPanel(int32_t index) {
  LVPrefsPanelRec* r = panel(index);
  if (r->hide) guarded([&] { r->hide(r->client); });
}
bool validatePrefsPanel(int32_t index) {
  LVPrefsPanelRec* r = panel(index);
  // A panel that has no validate procedure counts as valid.
  if (!r->validate) return true;
  return guarded([&] { return r->validate(r->client); }) != 0;
}
void savePrefsPanel(int32_t index) {
  LVPrefsPanelRec* r = panel(index);
  if (r->save) guarded([&] { r->save(r->client); });
}
void disposePrefsPanel(int32_t index) {
  LVPrefsPanelRec* r = panel(index);
  if (r->dispose) guarded([&] { r->dispose(r->client); });
}
std::optional<DialogView> prefsDialog() {
  if (!state().prefs) return std::nullopt;
  return DialogView(state().prefs);
}

// ---- start and stop ----

void startDialogManager() {
  // Stopping first gives each start an empty state. It also drops the layout and text sources,
  // which is why they are set after it.
  stopDialogManager();
  fillSuites();
  offerSuites();
  // Layouts and dictionary texts come from the plug-in's resources, read through its exported
  // lookup functions in its current resource context.
  State& s = state();
  s.layoutSource = [](LWPlugin plugin, int32_t resID) -> std::optional<std::string> {
    // Without a plug-in there are no resources to search, and buildDialog then raises
    // LSErrDialogNoLayout unless setLayout gave a layout for the id.
    if (!plugin) return std::nullopt;
    return resources::findForPlugin(plugin, RESOURCE_TYPE_LAYOUT, resID);
  };
  s.textSource = [](LWPlugin plugin, const std::string& key) -> std::optional<std::u16string> {
    if (!plugin) return std::nullopt;
    return resources::dictionaryString(plugin, key);
  };
}

// Drops the records wholesale without going through destroyDialog, so the clients' destroy
// procedures are not called. Views and handles from before must not be used afterwards.
void stopDialogManager() {
  State& s = state();
  // Resets the script, run records, events, layouts, panels and observer in one assignment, so a
  // new setting added to State is covered without a line here.
  s = State{};
  Model& m = model();
  m.open.clear();
  m.dialogs.clear();
  m.items.clear();
  m.lists.clear();
  m.entries.clear();
  m.hlists.clear();
  m.lentries.clear();
  m.nodes.clear();
  m.notifiers.clear();
  m.trackers.clear();
  m.ports.clear();
  m.drawers.clear();
  m.images.clear();
  currentParent() = nullptr;
  beforeValidation() = 0;
  topLevelSelectionOnly() = false;
}

} // namespace dialogs
} // namespace host
