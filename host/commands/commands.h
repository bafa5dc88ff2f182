// The host command protocol: commands registered by name with a handler, their named
// cabinets, runs (show-dialog, then work until done, cancelled or failed), reports, progress
// and cancel; and the menu items that start them.
#ifndef HOST_COMMANDS_COMMANDS_H
#define HOST_COMMANDS_COMMANDS_H

#include "hostapi/ludoview.h"

#include <csignal>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace host {
namespace commands {

struct Report {
  uint16_t severity = LVReportInformation; // LVReportInformation, Warning or Error
  LSErrorCode code = 0;
  std::string summary;
  std::string details;
  // For a report the host made of a step that raised: what went wrong ("error 0x... (...)"),
  // and the same in words alone, as the raise's message gave it.
  std::string cause;
  std::string message;
  // "MoreText" lines in key order (numeric keys by value), with their keys.
  std::vector<std::pair<std::string, std::string>> lines;
};

struct ProgressEvent {
  std::string what; // "begin", "end", "duration", "value", "text"
  int32_t value = 0;
  std::string text;
};

// The document a command works on when its configuration names none: the front document.
struct Document {
  LVDoc lv = nullptr;
  PDDoc pd = nullptr;
};
void setFrontDocumentSource(std::function<Document()> source);

LVCommand findGlobal(const std::string& name);
// Runs a command as the host does for a run by name: with the given document (or the front
// one), at the given user-interface level. Answers the final status (2, 3 or 4).
int32_t run(LVCommand cmd, int32_t uiPolicy);
void setDocument(LVCommand cmd, LVDoc lv, PDDoc pd);
// Gives the command parameters, as LudoView 309 does (through its SetParams procedure).
void setParams(LVCommand cmd, LSCab params);
// The status the command's last run ended with (2, 3 or 4), however it was started (by name or
// through a menu item); 0 before its first run and while a run is under way.
int32_t lastStatus(LVCommand cmd);
const std::vector<Report>& reports(LVCommand cmd);
void clearReports(LVCommand cmd);
std::string commandName(LVCommand cmd);
// The command's named cabinet ("Params", "State", ...), or null; the command keeps it.
LSCab namedCab(LVCommand cmd, const std::string& name);

// The cancel procedure answers 1 from the n-th time it is asked (0: never). The application
// also cancels on an interrupt from the terminal.
void cancelAfterQueries(int n);
void requestCancel();
int cancelQueries();
// Set from a signal handler (it does nothing else): the running command is asked to cancel,
// as by requestCancel(), at its next cancel query or work call.
extern volatile std::sig_atomic_t gInterrupted;
// Whether an interrupt asked for a cancel since the host started.
bool interrupted();

// Test control: while set, LudoView 323 answers no report procedure, as a host without one.
void withoutReportProc(bool on);

// The id of the current cursor (LudoView 160), and every id made current, in order.
int32_t currentCursor();
const std::vector<int32_t>& cursorsSet();

const std::vector<ProgressEvent>& progressEvents();
void clearProgress();
// When set, progress goes to stderr (the application sets it when stderr is a terminal).
void setPrintProgress(bool on);

// Menu items stay known to the host by name after the library lets go of its reference.
LVMenuItem findMenuItem(const std::string& name);
std::string menuItemTitle(LVMenuItem item);
// Runs the item's execute procedure as a user's click does (commands it runs see full user
// interaction); a raise that escapes it comes back as HostError.
void executeMenuItem(LVMenuItem item);
bool menuItemEnabled(LVMenuItem item);

// The menu bar: menus by name, made on first mention, holding items by name (the host's own
// items do nothing but switch their mark). The bar starts with no menus; a test or the
// application adds them before the library starts.
LVMenu addMenu(const std::string& name);
void addMenuItem(const std::string& menu, const std::string& item);
std::vector<std::string> menuItemNames(const std::string& menu);
void clearMenus();
// While off, LudoView 16 answers no menu bar.
void showMenuBar(bool on);
// The document windows' "StructurePanel" (on by default) and its "Primwell:TagAnnots" item,
// marked at the start.
void showStructurePanel(bool on);
LVMenuItem tagAnnotsItem();
void setTagAnnots(bool on);
bool tagAnnots();

// The folder dialog (LudoView 491) takes its answers from this list in order (a folder, or ""
// for a cancel); with none left it is cancelled. The titles it was shown with, in order.
void answerFolderDialogs(const std::vector<std::string>& answers);
const std::vector<std::string>& folderDialogTitles();
// The documents the folder dialogs were shown for, in order (null for none).
const std::vector<LVDoc>& folderDialogDocs();
// How many work intervals a library gave (LudoView 391), and the last one.
int workIntervalCalls();
double lastWorkInterval();
// The default folder of LudoView 335 (empty: the current working folder).
void setDefaultFolder(const std::string& folder);

// A batch sequence: the pre-flight, then a run with no user interaction over each document,
// then the post-flight. Answers 2 when every run was done, 3 when one was cancelled (the
// sequence stops there), 4 when the pre-flight gave up or a run failed (the others still run).
int32_t runSequence(LVCommand cmd, const std::vector<Document>& docs);

// Ends every command handler (Term) and the commands made with them; the host calls it before
// the library's unload step.
void terminateHandlers();

// Forgets every command, handler, menu item and report (the host calls it when it stops).
void reset();

} // namespace commands
} // namespace host

#endif
