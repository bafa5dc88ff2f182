// Alerts with no display: each alert is recorded, and answered from a queue a test or the
// application fills, or with the first button.
#ifndef HOST_VIEW_ALERTS_H
#define HOST_VIEW_ALERTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace host {
namespace view {

// The button kind recorded for a confirmation (LudoView 6): OK and Cancel.
const uint16_t kConfirmButtons = 0xC0;

struct AlertSeen {
  std::string title;
  std::string message;
  uint16_t buttonKind; // LudoView 4: the number of buttons
  int32_t answer;
  int32_t icon = -1;                // LudoView 4 only
  std::vector<std::string> buttons; // LudoView 4: the labels, in order; 370: a message box's
};

// Answers for the next alerts, in order; a confirmation takes 1 as OK and anything else as
// Cancel. Without a queued answer an alert answers its first button.
void queueAlertAnswer(int32_t button);
void clearAlerts();
const std::vector<AlertSeen>& alertsSeen();
// When set, each alert is also printed on stderr (the application sets it).
void setPrintAlerts(bool on);

} // namespace view
} // namespace host

#endif
