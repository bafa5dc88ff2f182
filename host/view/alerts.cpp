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
std::deque<int32_t> gAnswers;
std::vector<AlertSeen> gSeen;
bool gPrint = false;

int32_t record(AlertSeen seen) {
  seen.answer = 1;
  if (!gAnswers.empty()) {
    seen.answer = gAnswers.front();
    gAnswers.pop_front();
  }
  if (gPrint)
    std::fprintf(stderr, "ludo: alert: %s%s%s\n", seen.title.c_str(),
                 seen.title.empty() ? "" : ": ", seen.message.c_str());
  gSeen.push_back(seen);
  return seen.answer;
}

int32_t lvAlert(LVAlertRec* rec) {
  if (!rec || rec->size < sizeof(LVAlertRec))
    throw HostError(LSErrBadParameter, "an alert record of the wrong size");
  AlertSeen seen;
  if (rec->title) seen.title = text::toUtf8(rec->title);
  if (rec->message) seen.message = text::toUtf8(rec->message);
  seen.buttonKind = rec->buttonKind;
  return record(seen);
}

// A note: one OK button, the message in the user-interface encoding.
void lvAlertNote(const char* message) {
  AlertSeen seen;
  if (message) seen.message = text::utf16ToUtf8(text::decode(message, LSEncodingUTF8));
  seen.buttonKind = 1;
  record(seen);
}
} // namespace

void queueAlertAnswer(int32_t button) {
  gAnswers.push_back(button);
}
void clearAlerts() {
  gAnswers.clear();
  gSeen.clear();
}
const std::vector<AlertSeen>& alertsSeen() {
  return gSeen;
}
void setPrintAlerts(bool on) {
  gPrint = on;
}

} // namespace view

void fillAlertTables(HostTable& t) {
  HOST_FILL(t, LudoView, AlertNote, view::lvAlertNote);
  HOST_FILL(t, LudoView, Alert, view::lvAlert);
}

} // namespace host
