// The host's dialog manager, with no display. It builds dialogs from layouts (docs/layouts.md),
// runs them modally and fires the dialog, item and entry callbacks in the host's order; the
// user's actions come from a script of steps keyed by the dialog's resource id. Its suites are
// offered through the suite service (hostapi/qdmsuites.h). docs/dialogs.md describes the rules.
#ifndef HOST_DIALOGS_DIALOGS_H
#define HOST_DIALOGS_DIALOGS_H

#include "hostapi/qdmsuites.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {
namespace dialogs {

class DialogView;

// An item or dialog id as people write it: its four characters in quotes ('crlg') when all
// four are printable, else its number.
std::string idText(int32_t id);

// One user action of a modal run.
struct Step {
  enum class Kind { SetValue, SetText, Select, Click, Key, Escape, Close, Move, Inspect };
  Kind kind = Kind::Click;
  int32_t item = 0;
  int32_t value = 0; // SetValue: the value; Key: the key code; Move: left
  int32_t top = 0;   // Move: top
  std::string text;  // SetText, UTF-8
  std::vector<int32_t> entries;
  std::function<void(DialogView&)> inspect;

  static Step setValue(int32_t item, int32_t value);
  static Step setText(int32_t item, const std::string& utf8);
  static Step select(int32_t item, std::vector<int32_t> entries);
  static Step click(int32_t item);
  static Step key(int32_t code);
  static Step escape();
  static Step close();
  static Step moveTo(int32_t left, int32_t top);
  static Step inspectWith(std::function<void(DialogView&)> f);
};

// The next modal run of a dialog with this resource id takes these steps. Runs of one id are
// taken in the order they were queued; a run with no queued steps takes the default button.
void queueRun(int32_t resID, std::vector<Step> steps);
void clearScript();
// Reads a script in the text form of docs/dialogs.md; throws HostError naming `what` and the
// line of a step that cannot be read.
void loadScript(const std::string& text, const std::string& what);
void loadScriptFile(const std::string& path);
std::size_t queuedRuns();

// What one modal run did.
struct RunRecord {
  int32_t resID = 0;
  std::string name;
  bool conversion = false; // built through the conversion suite (else the dialog suite)
  LSPlatformWindow parent = nullptr;
  int32_t result = 0;
  bool ended = false;                // false when the run failed before it ended
  std::vector<std::string> problems; // steps that could not be carried out
};
const std::vector<RunRecord>& runs();

// Every callback the dialog manager fires and every user action, in order:
// "dialog 2 init", "item 'crlg' notify QDM User Changed Notifier", "dialog 2 destroy", ...
const std::vector<std::string>& events();
void clearEvents();

// Layouts and texts. A layout given here for a resource id is used for every plug-in; otherwise
// the layout source is asked. A text given here for a key wins over the text source.
using LayoutSource = std::function<std::optional<std::string>(LWPlugin plugin, int32_t resID)>;
using TextSource =
    std::function<std::optional<std::u16string>(LWPlugin plugin, const std::string& key)>;
void setLayout(int32_t resID, const std::string& text);
void setLayoutSource(LayoutSource source);
void setText(const std::string& key, const std::string& utf8);
void setTextSource(TextSource source);

// Test controls.
// Forgets the records of the runs so far (between runs, never during one).
void clearRuns();
// Destroys a dialog's items before calling the dialog's destroy callback (default: after).
void setDestroyItemsFirst(bool on);
int32_t beforeValidationCount(); // QDM Host Suite entry 21
LSPlatformWindow parentWindow(); // the Unix host suite's current parent window
int32_t outstandingPorts();      // drawer ports got and not released
int32_t liveDialogs();
int32_t liveImages();
// Makes the hierarchy list's n-th selected entry look at the list's own entries only, while its
// selected count still takes in the entries below: a host whose two answers disagree.
void setTopLevelSelectionOnly(bool on);

// Called at the start of every modal run, after the dialog's init, with the dialog.
void setRunObserver(std::function<void(DialogView&)> observer);
// When set, each run's end and its problems are also printed on stderr (the application).
void setPrintRuns(bool on);

// Builds the plug-in's layout of that resource id and runs it modally with no client behind
// it, as the host does for a dialog of its own; answers the run's result. Throws HostError when
// the layout is missing or cannot be read.
int32_t runLayout(LWPlugin plugin, int32_t resID, const std::string& name, bool conversion);

// Views of live objects, for inspection steps and tests.
struct HierarchyEntryView {
  std::string text;
  int32_t id = 0, picture = 0, style = 0;
  bool selected = false, expanded = false;
  std::vector<HierarchyEntryView> children;
};

class ItemView {
public:
  explicit ItemView(void* rec) : rec_(rec) {}
  int32_t id() const;
  std::string type() const;
  std::string text() const; // UTF-8
  LSRect bounds() const;
  bool visible() const;
  bool enabled() const;
  int32_t value() const;
  bool chosen() const;
  QDMItem handle() const;
  // A plain list's entries: texts, selection and the active one (-1 when none).
  std::vector<std::string> entries() const;
  std::vector<int32_t> selected() const;
  int32_t active() const;
  std::vector<bool> separators() const;
  std::vector<HierarchyEntryView> hierarchy() const;
  void setStyle(int32_t style);
  // Asks the item to draw itself (its draw callback, or the default).
  void draw();

private:
  void* rec_;
};

class DialogView {
public:
  explicit DialogView(void* rec) : rec_(rec) {}
  int32_t resID() const;
  std::string title() const;
  LSRect bounds() const;
  bool visible() const;
  bool conversion() const;
  int32_t layoutFlag() const;
  QDMDialog handle() const;
  bool has(int32_t id) const;
  ItemView item(int32_t id) const; // throws HostError when there is none
  std::vector<ItemView> items() const;
  // Asks the dialog and then each item to draw.
  void draw();

private:
  void* rec_;
};

// A live dialog with that resource id (the innermost when several are open).
std::optional<DialogView> findDialog(int32_t resID);

// Preferences panels registered through LudoViewUserInterface 68; the host's preferences dialog
// loads, shows, validates, saves, hides and disposes of them through their procedures.
int32_t prefsPanels();
std::string prefsPanelName(int32_t index);
// Loads the panel into a host preferences dialog: answers the panel rectangle after loading.
LSRect loadPrefsPanel(int32_t index, LSRect rect);
void showPrefsPanel(int32_t index);
void hidePrefsPanel(int32_t index);
bool validatePrefsPanel(int32_t index);
void savePrefsPanel(int32_t index);
void disposePrefsPanel(int32_t index);
// The host preferences dialog that holds loaded panels (none until a panel is loaded).
std::optional<DialogView> prefsDialog();

// Host start and stop: the suites are offered through the suite service; stopping forgets
// every dialog, script, record, layout and text given.
void startDialogManager();
void stopDialogManager();

} // namespace dialogs
} // namespace host

#endif
