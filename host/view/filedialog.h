// The open-file dialog (LudoView 489) with no display: each request is recorded and answered
// from a queue that a test or the dialog script fills (docs/dialogs.md); with nothing queued
// the dialog is cancelled.
#ifndef HOST_VIEW_FILEDIALOG_H
#define HOST_VIEW_FILEDIALOG_H

#include <string>
#include <vector>

namespace host {
namespace view {

// The next open-file dialog chooses this file (it need not exist).
void queueOpenFile(const std::string& path);
// The next open-file dialog is cancelled.
void queueOpenFileCancel();

struct OpenDialogSeen {
  std::string title;
  std::vector<std::string> filters;    // each filter's description
  std::vector<std::string> extensions; // every file type of every filter, in order
  std::string chosen;                  // "" when cancelled
};
const std::vector<OpenDialogSeen>& openDialogsSeen();
void resetFileDialogs();

} // namespace view
} // namespace host

#endif
