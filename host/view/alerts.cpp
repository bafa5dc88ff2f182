/*
 * Stands in for message boxes by turning each call into an AlertSeen record and an immediate
 * answer. Each entry point checks its arguments, fills the record, takes the front of gAnswers or
 * else 1, prints if gPrint is set, and appends the record to gSeen. A rejected call throws before
 * the queue is touched, so it uses up no answer and leaves no record. The state is shared by the
 * whole process and has no lock.
 */
#include "alerts.h"

#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/thunk.h"
#include "host/text/text.h"

#include <cstdio>
#include <deque>

namespace host {
namespace view {
namespace {
// One queue serves all kinds of alert, in call order: with 2 and 1 queued, the first alert gets 2,
// the next 1, and a third falls back to 1.
std::deque<int32_t> gAnswers;
std::vector<AlertSeen> gSeen;
bool gPrint = false;

int32_t lvAlert(LVAlertRec* rec) {
  // A record larger than this struct is accepted; a smaller one is refused before fields past its
  // end could be read.
  if (!rec || rec->size < sizeof(LVAlertRec))
    throw HostError(LSErrBadParameter, "an alert record of the wrong size");
  AlertSeen seen;
  if (rec->title) seen.title = text::toUtf8(rec->title);
  if (rec->message) seen.message = text::toUtf8(rec->message);
  // Copied as given, so here it need not match the number of labels recorded.
  seen.buttonKind = rec->buttonKind;
  // The message-box layout: b is 2 and c the button's text.
  if (rec->b == reinterpret_cast<void*>(2) && rec->c)
    seen.buttons.push_back(text::toUtf8(static_cast<LSText>(rec->c)));
  seen.answer = 1;
  if (!gAnswers.empty()) {
    seen.answer = gAnswers.front();
    gAnswers.pop_front();
  }
  if (gPrint)
    std::fprintf(stderr, "ludo: alert: %s%s%s\n", seen.title.c_str(),
                 seen.title.empty() ? "" : ": ", seen.message.c_str());
  // Recorded after the answer is chosen, so alertsSeen shows what the caller was told.
  gSeen.push_back(seen);
  return seen.answer;
}

// An alert with up to three labelled buttons (null for none) and an icon code.
int32_t lvAlertButtons(int32_t icon, const char* text, const char* b1, const char* b2,
                       const char* b3, LSBool) {
  if (!text) throw HostError(LSErrBadParameter, "an alert without a text");
  AlertSeen seen;
  seen.message = text;
  seen.icon = icon;
  // Null labels are skipped and the rest close up: "Yes", null, "No" records two labels and a
  // buttonKind of 2.
  for (const char* b : {b1, b2, b3})
    if (b) seen.buttons.push_back(b);
  seen.buttonKind = static_cast<uint16_t>(seen.buttons.size());
  seen.answer = 1;
  if (!gAnswers.empty()) {
    seen.answer = gAnswers.front();
    gAnswers.pop_front();
  }
  if (gPrint) {
    std::string labels;
    for (auto& b : seen.buttons)
      labels += (labels.empty() ? "" : ", ") + b;
    std::fprintf(stderr, "ludo: alert: %s [%s]\n", seen.message.c_str(), labels.c_str());
  }
  gSeen.push_back(seen);
  return seen.answer;
}

// A confirmation (OK and Cancel) with a message in the user-interface encoding: true when the
// answer is the first button, OK.
LSBool lvAlertConfirm(const char* message) {
  if (!message) throw HostError(LSErrBadParameter, "a confirmation without a message");
  AlertSeen seen;
  seen.message = message;
  seen.buttonKind = kConfirmButtons;
  seen.answer = 1;
  if (!gAnswers.empty()) {
    seen.answer = gAnswers.front();
    gAnswers.pop_front();
  }
  if (gPrint)
    std::fprintf(stderr, "ludo: confirm: %s [%s]\n", seen.message.c_str(),
                 seen.answer == 1 ? "OK" : "Cancel");
  gSeen.push_back(seen);
  // The record keeps the raw answer while the caller gets a truth value: a queued 2 is recorded as
  // 2 and returned as 0.
  return seen.answer == 1 ? 1 : 0;
}

// A note (one OK button) with a message in the user-interface encoding.
void lvAlertNote(const char* message) {
  if (!message) throw HostError(LSErrBadParameter, "a note without a message");
  AlertSeen seen;
  seen.message = message;
  seen.buttonKind = 1;
  seen.answer = 1;
  // A note returns nothing but still takes a queued answer, so a caller filling the queue must
  // count notes too.
  if (!gAnswers.empty()) {
    seen.answer = gAnswers.front();
    gAnswers.pop_front();
  }
  if (gPrint) std::fprintf(stderr, "ludo: note: %s\n", seen.message.c_str());
  gSeen.push_back(seen);
}
} // namespace

void queueAlertAnswer(int32_t button) {
  gAnswers.push_back(button);
}
// Drops unused answers as well as records, so neither reaches the next run of alerts. Printing
// stays as it was set.
void clearAlerts() {
  gAnswers.clear();
  gSeen.clear();
}
// This is the live list: a later alert may move its elements, so copy a record that must outlast
// the next alert.
const std::vector<AlertSeen>& alertsSeen() {
  return gSeen;
}
void setPrintAlerts(bool on) {
  gPrint = on;
}

} // namespace view

void fillAlertTables(HostTable& t) {
  HOST_FILL(t, LudoView, AlertButtons, view::lvAlertButtons);
  HOST_FILL(t, LudoView, AlertNote, view::lvAlertNote);
  HOST_FILL(t, LudoView, AlertConfirm, view::lvAlertConfirm);
  HOST_FILL(t, LudoView, Alert, view::lvAlert);
}

} // namespace host
