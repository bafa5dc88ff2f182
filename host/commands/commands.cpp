/*
 * Runs commands for the library: handlers registered under an atom supply the procedures, and a
 * command made under the same atom looks its handler up whenever it needs one. A run passes from
 * runCommand to runSteps, which calls the handler's dialog, cancel and work procedures, and a
 * HostError thrown by one of them becomes a Report on the command. Menus, cursors, the structure
 * panel and folder dialogs are kept as plain records that tests can script and inspect. Everything
 * shares the one State behind st(). A handler has to be registered before a command is made if its
 * created procedure is to be called.
 */
#include "commands.h"

#include "host/cabinet/cabinet.h"
#include "host/core/atoms.h"
#include "host/core/callbacks.h"
#include "host/core/error.h"
#include "host/core/frames.h"
#include "host/core/host.h"
#include "host/core/thunk.h"
#include "host/files/paths.h"
#include "host/text/text.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

// The handle given to the library is this record's address, so records are held by unique_ptr and
// stay put when the list grows. The cabinets are raw handles with no destructor behind them:
// terminateHandlers and reset destroy them before dropping the record.
struct _t_LVCommand {
  LSAtom name;
  std::map<std::string, LSCab> cabs; // "Params", "State", "ParamsDesc", ...
  // The command's own copy. Document pointers stored in it take precedence over lv and pd below.
  LSCab config = nullptr;
  LVDoc lv = nullptr;
  PDDoc pd = nullptr;
  // Has to be set before runCommand, since runSteps reads it to decide whether to show the dialog.
  int32_t uiPolicy = LVCmdUINone;
  bool running = false; // between the start of a run and its end
  // Counts the work calls that returned in the latest run; one that ended in a HostError is not
  // counted.
  int32_t workCalls = 0;
  int32_t lastStatus = 0;
  // Grows from run to run until clearReports.
  std::vector<host::commands::Report> reports;
};

struct _t_LVMenuItem {
  std::string title;
  std::string name;
  // Null marks an item of the host's own, which a click merely switches on or off.
  LSCallback execute = nullptr;
  void* executeClient = nullptr;
  LSCallback enabled = nullptr;
  void* enabledClient = nullptr;
  // One for whoever made it. Reaching zero frees nothing, because State holds the item.
  int refs = 1;
  bool marked = false;
  LVMenu menu = nullptr; // the menu that holds it
};

struct _t_LVMenu {
  std::string name;
  // Borrowed pointers; State::items owns the records.
  std::vector<LVMenuItem> items;
};

// Only the address matters: it is the handle that the menu bar procedures compare against.
struct _t_LVMenuBar {
  int unused = 0;
};

struct _t_LVPanel {
  std::string name;
  LVMenu menu = nullptr;
};

struct _t_LVCursor {
  int32_t id;
};

namespace host {
namespace commands {
namespace {

// The unique_ptr containers own the records; globals, current and the menus' item lists merely
// point into them. Whatever clears an owner has to deal with those pointers as well.
struct State {
  // Copies of the registered records, so the caller's record need not outlive the registration.
  std::map<LSAtom, LVCmdHandlerRec> handlers;
  std::vector<std::unique_ptr<_t_LVCommand>> commands;
  std::map<LSAtom, LVCommand> globals;
  std::vector<std::unique_ptr<_t_LVMenuItem>> items;
  std::map<int32_t, std::unique_ptr<_t_LVCursor>> cursors;
  LVCursor current = nullptr;
  std::vector<int32_t> cursorsSet;
  std::function<Document()> front;
  // Zero or less means that no number of queries cancels.
  int cancelAt = 0;
  // Starts again from zero in each run.
  int cancelQueries = 0;
  bool cancelRequested = false;
  bool noReportProc = false;
  std::vector<ProgressEvent> progress;
  bool printProgress = false;
  int32_t duration = 0;
  int interactive = 0; // depth of menu-item executions under way
  std::vector<std::unique_ptr<_t_LVMenu>> menus;
  // Also set by clearMenus, so that an emptied bar stays empty.
  bool menusSeeded = false;
  bool menuBarShown = true;
  _t_LVMenuBar bar;
  bool structurePanel = true;
  _t_LVPanel panel;
  // Used up from the front, one for each dialog; an exhausted list cancels too.
  std::vector<std::string> folderAnswers; // "" is a cancel
  std::vector<std::string> folderTitles;
  std::vector<LVDoc> folderDocs;
  int workIntervalCalls = 0;
  double workInterval = 0;
  // Empty means the current directory of the process.
  std::string defaultFolder;
};

// Built on first use, so it does not depend on the order in which static objects are initialised.
// reset assigns to this same object, so references to it remain good.
State& st() {
  static State s;
  return s;
}

// Compares addresses without reading through the handle, so an unknown pointer ends in a HostError
// and not in a read of foreign memory. Procedures that return nothing from the command still call
// this for the check.
_t_LVCommand& cmdOf(LVCommand cmd) {
  for (auto& c : st().commands)
    if (c.get() == cmd) return *c;
  throw HostError(LSErrBadHandle, "a command that does not exist");
}

_t_LVMenuItem& itemOf(LVMenuItem item) {
  for (auto& i : st().items)
    if (i.get() == item) return *i;
  throw HostError(LSErrBadHandle, "a menu item that does not exist");
}

// Looked up afresh at each use, so a handler registered after the command was made still applies.
// The result points into the map, and registering the same name again overwrites that record in
// place; callers therefore copy what they need before calling out.
const LVCmdHandlerRec* handlerOf(const _t_LVCommand& c) {
  auto it = st().handlers.find(c.name);
  return it == st().handlers.end() ? nullptr : &it->second;
}

std::string nameOf(LSAtom a) {
  const char* t = atomText(a);
  return t ? t : "?";
}

// A failure of the library while the host runs one of its procedures becomes an error report
// of the command, and the run fails.
void reportFailure(_t_LVCommand& c, const std::string& step, const HostError& e) {
  Report r;
  r.severity = LVReportError;
  r.code = e.code();
  // The cause is the general description of the code, while the message keeps the exception's own
  // words.
  r.cause = describeError(e.code());
  r.message = e.what();
  r.summary = nameOf(c.name) + " failed: " + r.cause;
  r.details = "in its " + step + " procedure";
  // The application says what failed, once, in the words of the tool the user ran.
  c.reports.push_back(r);
}

// ---- progress and cancel procedures handed to the library ----

void note(const ProgressEvent& e) {
  State& s = st();
  // Stored before the printing check, so progressEvents has the event whether or not printing is
  // on.
  s.progress.push_back(e);
  // Printed values are percentages of the last duration: with a duration of 200, a value of 50
  // prints 25%. Until a duration above zero has arrived no percentage is printed, which also
  // avoids dividing by zero.
  if (!s.printProgress) return;
  if (e.what == "text")
    std::fprintf(stderr, "\r%-60s\n", e.text.c_str());
  else if (e.what == "duration")
    s.duration = e.value;
  else if (e.what == "value" && s.duration > 0)
    std::fprintf(stderr, "\r%3d%%", static_cast<int>(100.0 * e.value / s.duration));
  else if (e.what == "end")
    std::fprintf(stderr, "\r    \r");
}

// These are handed to the library as plain procedures; Thunk makes a failure a raise.
void pmBegin(void*) {
  note({"begin", 0, ""});
}
void pmEnd(void*) {
  note({"end", 0, ""});
}
void pmDuration(int32_t v, void*) {
  note({"duration", v, ""});
}
void pmValue(int32_t v, void*) {
  note({"value", v, ""});
}
void pmText(LSText t, void*) {
  // A null text is recorded as an empty one.
  note({"text", 0, t ? text::toUtf8(t) : ""});
}

// Filled by position, so the order has to follow the record's declaration. One monitor serves
// every command, and their events end up in the same list. Two of the slots share the text
// procedure.
LSProgressMonitorRec gMonitor = {sizeof(LSProgressMonitorRec),
                                 &Thunk<&pmBegin>::call,
                                 &Thunk<&pmEnd>::call,
                                 &Thunk<&pmDuration>::call,
                                 &Thunk<&pmValue>::call,
                                 &Thunk<&pmText>::call,
                                 nullptr,
                                 &Thunk<&pmText>::call};

// The query counts itself before the test: with cancelAt at 3 the first two queries answer 0, the
// third and later ones 1. A requested cancel or an interrupt answers 1 at once, whatever the
// count.
LSBool cancelProc(void*) {
  State& s = st();
  ++s.cancelQueries;
  if (s.cancelRequested || gInterrupted) return 1;
  return s.cancelAt > 0 && s.cancelQueries >= s.cancelAt ? 1 : 0;
}

// The client is the command's handle. It is compared with the existing commands and never read
// through, so a report for an unknown command is dropped after its texts and cabinet have been
// disposed of.
void reportProc(uint16_t severity, LSErrorCode code, LSText summary, LSText details,
                LSCab detailsCab, void* client) {
  // The report takes over what it is given, even when the command is unknown.
  Report r;
  r.severity = severity;
  r.code = code;
  if (summary) r.summary = text::toUtf8(summary);
  if (details) r.details = text::toUtf8(details);
  if (detailsCab) {
    // The extra lines sit in a sub-cabinet, one text under each key. Entries that are not texts
    // are left out.
    if (LSCab more = cabinet::getCab(detailsCab, "MoreText")) {
      std::vector<std::string> ks = cabinet::keys(more);
      // Keys come in the order they were stored, so they are sorted here. Two keys that are whole
      // numbers compare by value, which puts "2" before "10"; other pairs compare as text. The
      // stable sort keeps equal numbers such as "1" and "01" in their stored order.
      std::stable_sort(ks.begin(), ks.end(), [](const std::string& a, const std::string& b) {
        char* ea;
        char* eb;
        long na = std::strtol(a.c_str(), &ea, 10), nb = std::strtol(b.c_str(), &eb, 10);
        if (!*ea && !*eb) return na < nb;
        return a < b;
      });
      for (const std::string& k : ks)
        if (LSText t = cabinet::getText(more, k)) r.lines.emplace_back(k, text::toUtf8(t));
    }
    // The sub-cabinet and its texts belong to this cabinet, so it can go only after the lines have
    // been copied out.
    cabinet::destroy(detailsCab);
  }
  if (summary) text::destroy(summary);
  if (details) text::destroy(details);
  for (auto& c : st().commands)
    if (c.get() == client) {
      c->reports.push_back(r);
      return;
    }
}

// Calls a handler procedure inside a host frame.
template <class F> bool call(_t_LVCommand& c, const char* step, F&& f) {
  // A HostError turns into a report and false; other exceptions pass through to the caller. The
  // procedure's own result is not returned, so callers have the lambda store it in a variable of
  // theirs.
  try {
    guarded(f);
    return true;
  } catch (const HostError& e) {
    reportFailure(c, step, e);
    return false;
  }
}

int32_t runSteps(LVCommand cmd);

// Keeps the running flag true exactly while runSteps is at work, on the throwing path too;
// otherwise lvCommandUIPolicy would go on answering with the policy of a finished run. The status
// is zeroed first, so a run that throws leaves 0 behind.
int32_t runCommand(LVCommand cmd) {
  _t_LVCommand& c = cmdOf(cmd);
  c.lastStatus = 0;
  c.running = true;
  try {
    c.lastStatus = runSteps(cmd);
  } catch (...) {
    c.running = false;
    throw;
  }
  c.running = false;
  return c.lastStatus;
}

// The policy a run started now by the library (LudoView 316, 331) gets: a run started from a
// menu item involves the user.
int32_t policyOfNextRun(const _t_LVCommand& c) {
  return st().interactive ? LVCmdUIFull : c.uiPolicy;
}

// A missing work procedure throws to the caller, whereas a HostError inside one of the handler's
// procedures is reported and returned as a failed status.
int32_t runSteps(LVCommand cmd) {
  _t_LVCommand& c = cmdOf(cmd);
  const LVCmdHandlerRec* h = handlerOf(c);
  if (!h || !h->work)
    throw HostError(LSErrBadParameter, "the command " + nameOf(c.name) + " has no work procedure");
  // A copy, because the procedures called below may register a handler under this name and so
  // change the stored record in the middle of a run.
  LVCmdHandlerRec handler = *h;
  c.workCalls = 0;
  st().cancelQueries = 0;
  // The dialog comes up only for policies below LVCmdUINone. A result of 0 goes on to the work, a
  // cancel ends the run as cancelled, and other values count as failure.
  if (handler.showDialog && c.uiPolicy < LVCmdUINone) {
    int32_t shown = 0;
    if (!call(c, "show dialog", [&] { shown = handler.showDialog(cmd); })) return LVCmdStatusFailed;
    if (shown == LVCmdStatusCancelled) return LVCmdStatusCancelled;
    if (shown != 0) return LVCmdStatusFailed;
  }
  // Work is called again for as long as it answers LVCmdStatusAgain: the answers Again, Again,
  // Done make three calls and leave workCalls at 3.
  for (;;) {
    // Tested before each work call, the first included. Without a cancel procedure the loop
    // carries on, and the work has to notice the cancel itself through the cancel query.
    if ((st().cancelRequested || gInterrupted) && handler.cancel) {
      // Stays in force if the cancel procedure throws: the failure is reported, but the run still
      // ends as cancelled.
      int32_t status = LVCmdStatusCancelled;
      call(c, "cancel", [&] { status = handler.cancel(cmd); });
      return status;
    }
    int32_t status = LVCmdStatusFailed;
    if (!call(c, "work", [&] { status = handler.work(cmd); })) return LVCmdStatusFailed;
    ++c.workCalls;
    if (status != LVCmdStatusAgain) return status;
  }
}

// ---- the table's procedures ----

LSProgressMonitor lvAppProgressMonitor(void** clientOut) {
  // The monitor's procedures ignore their client, so there is none to give.
  if (clientOut) *clientOut = nullptr;
  return &gMonitor;
}

// The name identifies an item. Asking for an existing name returns that item with one more
// reference and leaves its title as it was; the unnamed arguments are ignored.
LVMenuItem lvMenuItemNew(const char* title, const char* name, void*, void*, void*, void*, void*,
                         uint32_t) {
  if (!name || !*name) throw HostError(LSErrBadParameter, "a menu item without a name");
  State& s = st();
  for (auto& i : s.items)
    if (i->name == name) {
      ++i->refs;
      return i.get();
    }
  auto item = std::make_unique<_t_LVMenuItem>();
  item->title = title ? title : "";
  item->name = name;
  s.items.push_back(std::move(item));
  return s.items.back().get();
}
// The count stops at zero and the item remains findable by name.
void lvMenuItemRelease(LVMenuItem item) {
  _t_LVMenuItem& i = itemOf(item);
  if (i.refs > 0) --i.refs;
}
void lvMenuItemSetExecute(LVMenuItem item, LSCallback proc, void* client) {
  _t_LVMenuItem& i = itemOf(item);
  // Comes before the assignments, so if it throws, the item keeps its former procedure and client.
  // A null procedure skips the check and clears the slot.
  if (proc) callbackProc(proc);
  i.execute = proc;
  i.executeClient = client;
}
void lvMenuItemSetEnabled(LVMenuItem item, LSCallback proc, void* client) {
  _t_LVMenuItem& i = itemOf(item);
  if (proc) callbackProc(proc);
  i.enabled = proc;
  i.enabledClient = client;
}

// Each id gets one record, made on first request, so asking twice for an id yields the same
// handle.
LVCursor lvCursorByID(int32_t id) {
  auto& slot = st().cursors[id];
  if (!slot) slot = std::make_unique<_t_LVCursor>(_t_LVCursor{id});
  return slot.get();
}
// Null is accepted as no cursor and leaves no entry in the history.
void lvCursorSet(LVCursor cursor) {
  st().current = cursor;
  if (cursor) st().cursorsSet.push_back(cursor->id);
}
LVCursor lvCursorCurrent(void) {
  // With nothing set, the cursor of id 0 becomes current; this does not count as a set in the
  // history.
  if (!st().current) st().current = lvCursorByID(0);
  return st().current;
}

LVCommand lvCommandNew(LSAtom name) {
  if (!atomText(name)) throw HostError(LSErrBadParameter, "a command of an unknown name");
  auto owned = std::make_unique<_t_LVCommand>();
  owned->name = name;
  LVCommand cmd = owned.get();
  // The command joins the list before its created procedure runs, since that procedure may pass
  // the handle to calls that look it up there.
  st().commands.push_back(std::move(owned));
  if (const LVCmdHandlerRec* h = handlerOf(*cmd))
    if (h->created) {
      LVCmdCreatedProc created = h->created;
      guarded([&] { created(cmd); });
    }
  return cmd;
}
int32_t lvCommandWorkCalls(LVCommand cmd) {
  return cmdOf(cmd).workCalls;
}
// The cabinet stays the command's property. A missing one is made when create is set; otherwise
// the answer is null.
LSCab lvCommandGetCab(LVCommand cmd, const char* name, LSBool create) {
  _t_LVCommand& c = cmdOf(cmd);
  if (!name || !*name) throw HostError(LSErrBadParameter, "a command cabinet without a name");
  auto it = c.cabs.find(name);
  if (it != c.cabs.end()) return it->second;
  if (!create) return nullptr;
  LSCab cab = cabinet::make();
  c.cabs[name] = cab;
  return cab;
}
// Takes the cabinet over; null removes the entry. The checks come before the first change, so a
// refused call leaves both the command and the offered cabinet as they were.
void lvCommandPutCab(LVCommand cmd, const char* name, LSCab cab) {
  _t_LVCommand& c = cmdOf(cmd);
  if (!name || !*name) throw HostError(LSErrBadParameter, "a command cabinet without a name");
  auto it = c.cabs.find(name);
  // Storing the cabinet the command already holds under that name changes nothing: the old
  // one is destroyed only when it is another cabinet.
  if (it != c.cabs.end() && it->second == cab) return;
  if (cab) {
    if (!cabinet::isLive(cab)) throw HostError(LSErrBadHandle, "a cabinet that does not exist");
    // One cabinet under two names would be destroyed twice when the command ends.
    for (auto& other : c.cabs)
      if (other.second == cab)
        throw HostError(LSErrBadParameter, "the cabinet is already the command's " + other.first);
  }
  LSCab old = it != c.cabs.end() ? it->second : nullptr;
  if (cab)
    c.cabs[name] = cab;
  else if (it != c.cabs.end())
    c.cabs.erase(it);
  // Last, when the map no longer refers to it.
  if (old) cabinet::destroy(old);
}
// Hands the cabinet straight to the handler. Nothing is put under "Params" here; what becomes of
// the values is up to the handler's procedure.
void lvCommandSetParams(LVCommand cmd, LSCab params) {
  _t_LVCommand& c = cmdOf(cmd);
  const LVCmdHandlerRec* h = handlerOf(c);
  if (!h || !h->setParams)
    throw HostError(LSErrBadParameter, "the command " + nameOf(c.name) + " takes no parameters");
  LVCmdSetParamsProc proc = h->setParams;
  guarded([&] { return proc(cmd, params); });
}
void lvCommandGetParams(LVCommand cmd, LSCab params) {
  _t_LVCommand& c = cmdOf(cmd);
  const LVCmdHandlerRec* h = handlerOf(c);
  if (!h || !h->getParams)
    throw HostError(LSErrBadParameter, "the command " + nameOf(c.name) + " gives no parameters");
  LVCmdGetParamsProc proc = h->getParams;
  guarded([&] { proc(cmd, params); });
}
void lvCommandSetConfig(LVCommand cmd, LSCab config) {
  _t_LVCommand& c = cmdOf(cmd);
  // Copied before the old configuration is destroyed, so passing the command's own configuration
  // works. The caller keeps the cabinet it passed, and null clears the configuration.
  LSCab copy = config ? cabinet::duplicate(config) : nullptr;
  if (c.config) cabinet::destroy(c.config);
  c.config = copy;
}
void lvCommandGetConfig(LVCommand cmd, LSCab config) {
  _t_LVCommand& c = cmdOf(cmd);
  if (!config) throw HostError(LSErrBadParameter, "no cabinet for the configuration");
  // Merges into the caller's cabinet: entries under other keys remain, and a command without a
  // configuration leaves it untouched.
  if (c.config) cabinet::copyInto(config, c.config);
}
int32_t lvCommandExecute(LVCommand cmd) {
  _t_LVCommand& c = cmdOf(cmd);
  // Fixed before the run starts, because the dialog step and lvCommandUIPolicy read it during the
  // run.
  c.uiPolicy = policyOfNextRun(c);
  return runCommand(cmd);
}
// During a run, the run's policy; between runs, the one the next run would get, so that a menu
// item that asks before it runs the command hears what the run will be.
int32_t lvCommandUIPolicy(LVCommand cmd) {
  _t_LVCommand& c = cmdOf(cmd);
  return c.running ? c.uiPolicy : policyOfNextRun(c);
}
// The configuration's pointer wins, then the document set on the command, then the front document
// at the moment of the call. Null when none of them gives one.
LVDoc lvCommandLVDoc(LVCommand cmd) {
  _t_LVCommand& c = cmdOf(cmd);
  if (c.config)
    if (void* p = cabinet::getPointer(c.config, "LVDoc", "LVDoc")) return static_cast<LVDoc>(p);
  if (c.lv) return c.lv;
  return st().front ? st().front().lv : nullptr;
}
// Searches in the same order as lvCommandLVDoc but on its own, so the two answers can come from
// different sources.
PDDoc lvCommandPDDoc(LVCommand cmd) {
  _t_LVCommand& c = cmdOf(cmd);
  if (c.config)
    if (void* p = cabinet::getPointer(c.config, "PDDoc", "PDDoc")) return static_cast<PDDoc>(p);
  if (c.pd) return c.pd;
  return st().front ? st().front().pd : nullptr;
}
LVCmdReportProc lvCommandReportProc(LVCommand cmd) {
  cmdOf(cmd);
  // Lets a test play a host that offers no report procedure.
  if (st().noReportProc) return nullptr;
  return &Thunk<&reportProc>::call;
}
LSProgressMonitor lvCommandProgressMonitor(LVCommand cmd) {
  cmdOf(cmd);
  return &gMonitor;
}
LVCancelProc lvCommandCancelProc(LVCommand cmd) {
  cmdOf(cmd);
  return &Thunk<&cancelProc>::call;
}
void lvCommandRegisterHandler(LSAtom name, const LVCmdHandlerRec* handler) {
  if (!handler) throw HostError(LSErrBadParameter, "no command handler");
  // A shorter record would be read past its end by the copy below. A longer one is accepted, and
  // the part beyond the known fields is ignored.
  if (handler->size < sizeof(LVCmdHandlerRec))
    throw HostError(LSErrBadParameter, "a command handler record of " +
                                           std::to_string(handler->size) + " bytes; " +
                                           std::to_string(sizeof(LVCmdHandlerRec)) + " expected");
  if (!atomText(name)) throw HostError(LSErrBadParameter, "a command handler for an unknown name");
  LVCmdHandlerRec rec = *handler;
  // Stored before init and registerCommands run, so that commands they create find their handler.
  st().handlers[name] = rec;
  if (rec.init) {
    // A zero answer stops the registration with an error, and registerCommands is then not called.
    LSBool ok = guarded([&] { return rec.init(0); });
    if (!ok) throw HostError(LSErrGeneral, "the command " + nameOf(name) + " could not start");
  }
  if (rec.registerCommands) guarded([&] { rec.registerCommands(0); });
}
void lvCommandRegisterGlobal(LVCommand cmd) {
  _t_LVCommand& c = cmdOf(cmd);
  // The latest command registered under a name replaces the earlier one; the map does not own it.
  st().globals[c.name] = cmd;
}
LVCommand lvCommandFindGlobal(LSAtom name) {
  auto it = st().globals.find(name);
  return it == st().globals.end() ? nullptr : it->second;
}
int32_t lvCommandRun(LVCommand cmd) {
  return lvCommandExecute(cmd);
}

// ---- menus, the structure panel, folders ----

// The viewer's own menus: "Advanced" is there until a test clears the bar.
void seedMenus() {
  State& s = st();
  if (s.menusSeeded) return;
  s.menusSeeded = true;
  auto m = std::make_unique<_t_LVMenu>();
  m->name = "Advanced";
  s.menus.push_back(std::move(m));
}

// Seeds the built-in menu first, so the lookup works however early it is made. Null when there is
// no such menu.
_t_LVMenu* menuNamed(const std::string& name) {
  seedMenus();
  for (auto& m : st().menus)
    if (m->name == name) return m.get();
  return nullptr;
}

LVMenu menuOf(LVMenu menu) {
  for (auto& m : st().menus)
    if (m.get() == menu) return menu;
  throw HostError(LSErrBadHandle, "a menu that does not exist");
}

LVMenuBar lvMenuBar(void) {
  seedMenus();
  // A hidden bar is reported as null, although its menus still exist.
  return st().menuBarShown ? &st().bar : nullptr;
}
LVMenu lvMenuBarAcquireMenuByName(LVMenuBar bar, const char* name) {
  if (bar != &st().bar) throw HostError(LSErrBadHandle, "a menu bar that does not exist");
  if (!name) throw HostError(LSErrBadParameter, "a menu without a name");
  return menuNamed(name);
}
LVMenuItem lvMenuBarAcquireItemByName(LVMenuBar bar, const char* name) {
  if (bar != &st().bar) throw HostError(LSErrBadHandle, "a menu bar that does not exist");
  if (!name) throw HostError(LSErrBadParameter, "a menu item without a name");
  // Searches only items placed in a menu, so one that was made but never added is not found. The
  // caller gets a reference of its own to release.
  for (auto& m : st().menus)
    for (LVMenuItem i : m->items)
      if (i->name == name) {
        ++i->refs;
        return i;
      }
  return nullptr;
}
void lvMenuRelease(LVMenu menu) {
  // Menus belong to the menu bar: releasing one forgets nothing.
  if (menu) menuOf(menu);
}
int32_t lvMenuGetItemIndex(LVMenu menu, LVMenuItem item) {
  menuOf(menu);
  auto it = std::find(menu->items.begin(), menu->items.end(), item);
  return it == menu->items.end() ? -1 : static_cast<int32_t>(it - menu->items.begin());
}
void lvMenuAddItemAt(LVMenu menu, LVMenuItem item, int32_t index) {
  if (!menu || !item) throw HostError(LSErrBadParameter, "no menu or no menu item");
  menuOf(menu);
  _t_LVMenuItem& i = itemOf(item);
  // An item sits in one menu at a time. It is taken out before the position is worked out, so the
  // index counts in the shortened list: moving A to index 1 in A, B, C gives B, A, C.
  if (i.menu) {
    auto& old = i.menu->items;
    old.erase(std::remove(old.begin(), old.end(), item), old.end());
  }
  // A negative index means the end, and one past the end is brought back to it.
  std::size_t at = index < 0 ? menu->items.size() : static_cast<std::size_t>(index);
  if (at > menu->items.size()) at = menu->items.size();
  menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), item);
  i.menu = menu;
  ++i.refs; // the menu keeps it
}
LSBool lvMenuItemIsMarked(LVMenuItem item) {
  return itemOf(item).marked ? 1 : 0;
}
void lvMenuItemExecuteProc(LVMenuItem item) {
  _t_LVMenuItem& i = itemOf(item);
  if (!i.execute) {
    // An item of the host's own: a click switches its mark.
    i.marked = !i.marked;
    return;
  }
  executeMenuItem(item);
}
LVMenu lvMenuItemGetParentMenu(LVMenuItem item) {
  return itemOf(item).menu;
}

LVMenu panelMenu(LVPanel panel, LSBool) {
  return panel ? panel->menu : nullptr;
}
// Only the menu procedure is supplied; the slots in the middle are zeroed.
LVPanelProcs gPanelProcs = {sizeof(LVPanelProcs), {}, &panelMenu};

LVPanel uiPanelByName(LVDoc doc, const char* name) {
  if (!doc || !name) throw HostError(LSErrBadParameter, "no document or no panel name");
  State& s = st();
  if (!s.structurePanel || std::string(name) != "StructurePanel") return nullptr;
  // Called for its side effect: it builds the panel's menu, so that the returned panel has one.
  tagAnnotsItem();
  return &s.panel;
}
const LVPanelProcs* uiPanelProcs(LVPanel panel) {
  if (panel != &st().panel) throw HostError(LSErrBadHandle, "a panel that does not exist");
  return &gPanelProcs;
}
// Looks only in the given menu, and like the menu bar's search adds a reference for the caller.
LVMenuItem uiMenuItemByName(LVMenu menu, const char* name) {
  if (!menu || !name) throw HostError(LSErrBadParameter, "no menu or no item name");
  menuOf(menu);
  for (LVMenuItem i : menu->items)
    if (i->name == name) {
      ++i->refs;
      return i;
    }
  return nullptr;
}

// Returns 0 with a path on success and 1 when the current directory cannot be read; the file
// system stays null either way.
LSBool lvDefaultFolder(int32_t, int32_t, int32_t, LSFileSys* fs, LSPathName* path) {
  if (!fs || !path) throw HostError(LSErrBadParameter, "no place for the folder");
  *fs = nullptr;
  *path = nullptr;
  std::string folder = st().defaultFolder;
  if (folder.empty()) {
    // Given no buffer, getcwd allocates one here, which has to be released with free.
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) return 1;
    folder = cwd;
    std::free(cwd);
  }
  *path = files::makePath(folder);
  return 0;
}
// Shows nothing: it takes the next scripted answer. Contrary to lvDefaultFolder, 1 means a folder
// was chosen and 0 a cancel.
LSBool lvFolderDialog(LVFolderDialogRec* rec, LSFileSys* fs, LSPathName* path) {
  if (!rec || rec->size != sizeof(LVFolderDialogRec))
    throw HostError(LSErrBadParameter, "a folder dialog record of the wrong size");
  if (!fs || !path) throw HostError(LSErrBadParameter, "no place for the folder");
  State& s = st();
  // Title and document are noted before the answer is looked at, so cancelled dialogs appear in
  // the records as well.
  s.folderTitles.push_back(rec->title ? text::toUtf8(rec->title) : "");
  s.folderDocs.push_back(rec->doc);
  *fs = nullptr;
  *path = nullptr;
  if (s.folderAnswers.empty()) return 0;
  std::string answer = s.folderAnswers.front();
  s.folderAnswers.erase(s.folderAnswers.begin());
  if (answer.empty()) return 0;
  *path = files::makePath(answer);
  return 1;
}

// Only recorded, for tests to read back.
void lvSetWorkInterval(double seconds) {
  ++st().workIntervalCalls;
  st().workInterval = seconds;
}

} // namespace

// The source is asked again at each document lookup, so it may answer differently as the front
// document changes.
void setFrontDocumentSource(std::function<Document()> source) {
  st().front = std::move(source);
}

LVCommand findGlobal(const std::string& name) {
  LSAtom a;
  // A name without an atom cannot have been registered, so the search ends here.
  if (!atomExists(name.c_str(), &a)) return nullptr;
  return lvCommandFindGlobal(a);
}

LVMenu addMenu(const std::string& name) {
  if (_t_LVMenu* m = menuNamed(name)) return m;
  auto m = std::make_unique<_t_LVMenu>();
  m->name = name;
  st().menus.push_back(std::move(m));
  return st().menus.back().get();
}
void addMenuItem(const std::string& menu, const std::string& item) {
  LVMenu m = addMenu(menu);
  LVMenuItem i =
      lvMenuItemNew(item.c_str(), item.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  // Well past the end, so the item is appended. For a new item the menu's reference makes two, and
  // the release below leaves just the menu's.
  lvMenuAddItemAt(m, i, 9999);
  lvMenuItemRelease(i);
}
std::vector<std::string> menuItemNames(const std::string& menu) {
  std::vector<std::string> names;
  if (_t_LVMenu* m = menuNamed(menu))
    for (LVMenuItem i : m->items)
      names.push_back(i->name);
  return names;
}
void clearMenus() {
  State& s = st();
  // Done before the menus are freed, since lvMenuAddItemAt follows this pointer when it moves an
  // item. The items themselves survive.
  for (auto& i : s.items)
    i->menu = nullptr;
  s.menus.clear();
  s.menusSeeded = true;
  // Makes tagAnnotsItem build the panel's menu again at its next call.
  s.panel.menu = nullptr;
}
void showMenuBar(bool on) {
  st().menuBarShown = on;
}
void showStructurePanel(bool on) {
  st().structurePanel = on;
}
void setTagAnnots(bool on) {
  LVMenuItem item = tagAnnotsItem();
  itemOf(item).marked = on;
}
bool tagAnnots() {
  return itemOf(tagAnnotsItem()).marked;
}
// Builds the panel's menu and its one item on first use, marked from the start, and afterwards
// returns the same item until clearMenus or reset.
LVMenuItem tagAnnotsItem() {
  State& s = st();
  seedMenus();
  if (!s.panel.menu) {
    auto m = std::make_unique<_t_LVMenu>();
    m->name = "StructurePanel";
    s.panel.name = "StructurePanel";
    // Still valid after the menu moves into the list below, since only the owning pointer moves.
    s.panel.menu = m.get();
    LVMenuItem i = lvMenuItemNew("Tag Annotations", "Primwell:TagAnnots", nullptr, nullptr, nullptr,
                                 nullptr, nullptr, 0);
    m->items.push_back(i);
    itemOf(i).menu = m.get();
    itemOf(i).marked = true;
    s.menus.push_back(std::move(m));
  }
  return s.panel.menu->items.front();
}
// Replaces whatever answers were left over.
void answerFolderDialogs(const std::vector<std::string>& answers) {
  st().folderAnswers = answers;
}
const std::vector<std::string>& folderDialogTitles() {
  return st().folderTitles;
}
const std::vector<LVDoc>& folderDialogDocs() {
  return st().folderDocs;
}
int workIntervalCalls() {
  return st().workIntervalCalls;
}
double lastWorkInterval() {
  return st().workInterval;
}
void setDefaultFolder(const std::string& folder) {
  st().defaultFolder = folder;
}

// Runs one command over several documents without a dialog, between the handler's optional
// pre-flight and post-flight. The command keeps the last document it was given.
int32_t runSequence(LVCommand cmd, const std::vector<Document>& docs) {
  _t_LVCommand& c = cmdOf(cmd);
  const LVCmdHandlerRec* h = handlerOf(c);
  if (!h) throw HostError(LSErrBadParameter, "the command " + nameOf(c.name) + " has no handler");
  LVCmdHandlerRec handler = *h;
  c.uiPolicy = LVCmdUINone;
  if (handler.preflightSequence) {
    int32_t status = 0;
    if (!call(c, "pre-flight", [&] { status = handler.preflightSequence(cmd); }))
      return LVCmdStatusFailed;
    // Anything but 0 gives the sequence up before its first document.
    if (status != 0) return status == LVCmdStatusCancelled ? status : LVCmdStatusFailed;
  }
  // A failure is remembered while the remaining documents still run; a cancel stops the loop and
  // outranks it. Done, Failed, Done gives Failed, while Failed, Cancelled gives Cancelled and
  // skips the rest.
  int32_t worst = LVCmdStatusDone;
  for (const Document& d : docs) {
    c.lv = d.lv;
    c.pd = d.pd;
    int32_t status = runCommand(cmd);
    if (status == LVCmdStatusFailed) worst = status;
    if (status == LVCmdStatusCancelled) {
      worst = status;
      break;
    }
  }
  // Also called after failed or cancelled documents. A HostError in it adds a report but does not
  // alter the result.
  if (handler.postflightSequence) call(c, "post-flight", [&] { handler.postflightSequence(cmd); });
  return worst;
}

// Uses the policy exactly as given, even inside a menu item, unlike lvCommandExecute.
int32_t run(LVCommand cmd, int32_t uiPolicy) {
  cmdOf(cmd).uiPolicy = uiPolicy;
  return runCommand(cmd);
}

void setDocument(LVCommand cmd, LVDoc lv, PDDoc pd) {
  _t_LVCommand& c = cmdOf(cmd);
  c.lv = lv;
  c.pd = pd;
}

void setParams(LVCommand cmd, LSCab params) {
  lvCommandSetParams(cmd, params);
}

int32_t lastStatus(LVCommand cmd) {
  return cmdOf(cmd).lastStatus;
}

// A reference into the command, so it changes with further runs and ends with the command.
const std::vector<Report>& reports(LVCommand cmd) {
  return cmdOf(cmd).reports;
}
void clearReports(LVCommand cmd) {
  cmdOf(cmd).reports.clear();
}
LSCab namedCab(LVCommand cmd, const std::string& name) {
  return lvCommandGetCab(cmd, name.c_str(), 0);
}
std::string commandName(LVCommand cmd) {
  return nameOf(cmdOf(cmd).name);
}

// Also withdraws an earlier requestCancel. The count is taken afresh in each run, so the limit
// applies to every run until it is changed.
void cancelAfterQueries(int n) {
  st().cancelAt = n;
  st().cancelRequested = false;
}
void withoutReportProc(bool on) {
  st().noReportProc = on;
}

// Of the type a signal handler may write to. It lies outside State, so reset does not clear it.
volatile std::sig_atomic_t gInterrupted = 0;

bool interrupted() {
  return gInterrupted != 0;
}

void requestCancel() {
  // Stays set across runs until cancelAfterQueries or reset.
  st().cancelRequested = true;
}
int cancelQueries() {
  return st().cancelQueries;
}

int32_t currentCursor() {
  // Reads without creating the default cursor, unlike lvCursorCurrent.
  return st().current ? st().current->id : 0;
}
const std::vector<int32_t>& cursorsSet() {
  return st().cursorsSet;
}

const std::vector<ProgressEvent>& progressEvents() {
  return st().progress;
}
void clearProgress() {
  st().progress.clear();
}
void setPrintProgress(bool on) {
  st().printProgress = on;
}

// Covers items in no menu too, and adds no reference.
LVMenuItem findMenuItem(const std::string& name) {
  for (auto& i : st().items)
    if (i->name == name) return i.get();
  return nullptr;
}

std::string menuItemTitle(LVMenuItem item) {
  return itemOf(item).title;
}

// Unlike a click through lvMenuItemExecuteProc, an item without a procedure is an error here.
void executeMenuItem(LVMenuItem item) {
  _t_LVMenuItem& i = itemOf(item);
  if (!i.execute) throw HostError(LSErrBadParameter, "the menu item " + i.name + " does nothing");
  auto proc = callbackAs<LVExecuteProc>(i.execute);
  // Read out beforehand, because the procedure may change the item it was called from.
  void* client = i.executeClient;
  // A depth and not a flag: when one item's procedure executes another, the count goes from 2 back
  // to 1 and the outer one still counts as interactive. It is lowered on both ways out, or later
  // runs would wrongly get the full policy.
  ++st().interactive;
  try {
    guarded([&] { proc(client); });
  } catch (...) {
    --st().interactive;
    throw;
  }
  --st().interactive;
}

bool menuItemEnabled(LVMenuItem item) {
  _t_LVMenuItem& i = itemOf(item);
  // An item with no procedure to ask counts as enabled.
  if (!i.enabled) return true;
  auto proc = callbackAs<LVComputeEnabledProc>(i.enabled);
  void* client = i.enabledClient;
  return guarded([&] { return proc(client); }) != 0;
}

// Order matters: each command's destroy procedure runs while its cabinets and handler still exist,
// then its cabinets go, and the handlers' term procedures follow once all commands have been
// treated. A HostError is printed and the rest carries on.
void terminateHandlers() {
  State& s = st();
  for (auto& c : s.commands) {
    const LVCmdHandlerRec* h = handlerOf(*c);
    if (h && h->destroy) {
      LVCmdDestroyProc proc = h->destroy;
      LVCommand cmd = c.get();
      try {
        guarded([&] { proc(cmd); });
      } catch (const HostError& e) {
        std::fprintf(stderr, "ludo: destroying a command failed: %s\n",
                     describeError(e.code()).c_str());
      }
    }
    for (auto& cab : c->cabs)
      cabinet::destroy(cab.second);
    c->cabs.clear();
    if (c->config) cabinet::destroy(c->config);
    c->config = nullptr;
  }
  for (auto& h : s.handlers) {
    if (!h.second.term) continue;
    LVCmdTermProc proc = h.second.term;
    try {
      guarded([&] { proc(0); });
    } catch (const HostError& e) {
      std::fprintf(stderr, "ludo: ending a command failed: %s\n", describeError(e.code()).c_str());
    }
  }
  s.handlers.clear();
  s.globals.clear();
  s.commands.clear();
  s.items.clear();
}

// Drops everything without calling the handlers' destroy or term procedures, as a fresh start
// between tests needs.
void reset() {
  State& s = st();
  for (auto& c : s.commands) {
    // The liveness check lets this run after the cabinets have already been destroyed elsewhere.
    for (auto& cab : c->cabs)
      if (cabinet::isLive(cab.second)) cabinet::destroy(cab.second);
    if (c->config && cabinet::isLive(c->config)) cabinet::destroy(c->config);
  }
  // Brings back the defaults as well, such as the shown menu bar and menus waiting to be seeded.
  s = State();
}

} // namespace commands

// Pairs each slot of the viewer's table with its procedure above; one added there needs a line
// here too.
void fillCommandTables(HostTable& t) {
  using namespace commands;
  HOST_FILL(t, LudoView, AppProgressMonitor, lvAppProgressMonitor);
  HOST_FILL(t, LudoView, MenuItemNew, lvMenuItemNew);
  HOST_FILL(t, LudoView, MenuItemRelease, lvMenuItemRelease);
  HOST_FILL(t, LudoView, MenuItemSetExecute, lvMenuItemSetExecute);
  HOST_FILL(t, LudoView, MenuItemSetEnabled, lvMenuItemSetEnabled);
  HOST_FILL(t, LudoView, CursorByID, lvCursorByID);
  HOST_FILL(t, LudoView, CursorSet, lvCursorSet);
  HOST_FILL(t, LudoView, CursorCurrent, lvCursorCurrent);
  HOST_FILL(t, LudoView, CommandNew, lvCommandNew);
  HOST_FILL(t, LudoView, CommandWorkCalls, lvCommandWorkCalls);
  HOST_FILL(t, LudoView, CommandGetCab, lvCommandGetCab);
  HOST_FILL(t, LudoView, CommandPutCab, lvCommandPutCab);
  HOST_FILL(t, LudoView, CommandSetParams, lvCommandSetParams);
  HOST_FILL(t, LudoView, CommandGetParams, lvCommandGetParams);
  HOST_FILL(t, LudoView, CommandSetConfig, lvCommandSetConfig);
  HOST_FILL(t, LudoView, CommandGetConfig, lvCommandGetConfig);
  HOST_FILL(t, LudoView, CommandExecute, lvCommandExecute);
  HOST_FILL(t, LudoView, CommandUIPolicy, lvCommandUIPolicy);
  HOST_FILL(t, LudoView, CommandLVDoc, lvCommandLVDoc);
  HOST_FILL(t, LudoView, CommandPDDoc, lvCommandPDDoc);
  HOST_FILL(t, LudoView, CommandReportProc, lvCommandReportProc);
  HOST_FILL(t, LudoView, CommandProgressMonitor, lvCommandProgressMonitor);
  HOST_FILL(t, LudoView, CommandCancelProc, lvCommandCancelProc);
  HOST_FILL(t, LudoView, CommandRegisterHandler, lvCommandRegisterHandler);
  HOST_FILL(t, LudoView, CommandRegisterGlobal, lvCommandRegisterGlobal);
  HOST_FILL(t, LudoView, CommandFindGlobal, lvCommandFindGlobal);
  HOST_FILL(t, LudoView, CommandRun, lvCommandRun);
  HOST_FILL(t, LudoView, MenuBar, lvMenuBar);
  HOST_FILL(t, LudoView, MenuBarAcquireMenuByName, lvMenuBarAcquireMenuByName);
  HOST_FILL(t, LudoView, MenuBarAcquireItemByName, lvMenuBarAcquireItemByName);
  HOST_FILL(t, LudoView, MenuRelease, lvMenuRelease);
  HOST_FILL(t, LudoView, MenuGetItemIndex, lvMenuGetItemIndex);
  HOST_FILL(t, LudoView, MenuAddItemAt, lvMenuAddItemAt);
  HOST_FILL(t, LudoView, MenuItemIsMarked, lvMenuItemIsMarked);
  // Goes to the variant that switches the mark of the host's own items, not to executeMenuItem,
  // which would throw for them.
  HOST_FILL(t, LudoView, MenuItemExecute, lvMenuItemExecuteProc);
  HOST_FILL(t, LudoView, MenuItemGetParentMenu, lvMenuItemGetParentMenu);
  HOST_FILL(t, LudoView, DefaultFolder, lvDefaultFolder);
  HOST_FILL(t, LudoView, FolderDialog, lvFolderDialog);
  HOST_FILL(t, LudoView, SetWorkInterval, lvSetWorkInterval);
}

// The panel procedures belong to the separate user interface table, so the caller passes that one.
void fillCommandPanelTables(HostTable& ui) {
  using namespace commands;
  HOST_FILL(ui, LudoViewUserInterface, PanelProcs, uiPanelProcs);
  HOST_FILL(ui, LudoViewUserInterface, PanelByName, uiPanelByName);
  HOST_FILL(ui, LudoViewUserInterface, MenuItemByName, uiMenuItemByName);
}

} // namespace host
