/*
 * Answers open-file requests from a first-in, first-out queue and keeps a record of what each
 * answered request asked for. A request is checked, its title and filters are copied as UTF-8, and
 * then one queued answer is taken. The queue and the records are shared by the functions here and
 * last until they are reset.
 */
#include "filedialog.h"

#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/memory.h"
#include "host/core/thunk.h"
#include "host/files/paths.h"
#include "host/text/text.h"
#include "hostapi/ludoview.h"

#include <cstring>
#include <deque>

namespace host {
namespace view {
namespace {

struct Answer {
  bool cancel;
  std::string path;
};
std::deque<Answer> gAnswers;
std::vector<OpenDialogSeen> gSeen;

LSBool lvOpenFileDialog(const LVOpenDialogRec* rec, LSFileSys* fsOut, LSPathName** pathsOut,
                        uint16_t* countOut, uint16_t* filterOut) {
  if (!rec || rec->size != sizeof(LVOpenDialogRec))
    throw HostError(LSErrBadParameter, "an open-dialog record of the wrong size");
  if (!pathsOut) throw HostError(LSErrBadParameter, "no place for the chosen paths");
  files::checkFileSys(rec->fileSys);
  OpenDialogSeen seen;
  if (rec->title) seen.title = text::toUtf8(rec->title);
  // A null filter list, filter entry or type list is skipped, whatever its count says. Extensions
  // of successive filters run together in one list: filters with 2 and 1 types give 3 entries.
  for (uint16_t i = 0; rec->filters && i < rec->filterCount; ++i) {
    const LVFileFilterRec* f = rec->filters[i];
    if (!f) continue;
    seen.filters.push_back(f->description ? text::toUtf8(f->description) : "");
    for (uint16_t k = 0; f->types && k < f->typeCount; ++k)
      seen.extensions.push_back(
          std::string(f->types[k].extension, strnlen(f->types[k].extension, 40)));
  }
  // This default stands when the queue is empty.
  Answer a{true, ""};
  if (!gAnswers.empty()) {
    a = gAnswers.front();
    gAnswers.pop_front();
  }
  *pathsOut = nullptr;
  // The outputs are cleared before the answer is looked at, so a cancelled dialog leaves no old
  // values with the caller.
  if (countOut) *countOut = 0;
  if (filterOut) *filterOut = 0;
  if (a.cancel) {
    gSeen.push_back(seen);
    return 0;
  }
  // The caller receives an array of paths, here with room for exactly one, matching the count of 1
  // set below.
  auto* block = static_cast<LSPathName*>(memAlloc(sizeof(LSPathName)));
  if (!block) throw HostError(LSErrNoMemory, "no memory for the chosen paths");
  block[0] = files::makePath(a.path);
  *pathsOut = block;
  if (fsOut) *fsOut = files::defaultFileSys();
  if (countOut) *countOut = 1;
  seen.chosen = a.path;
  gSeen.push_back(seen);
  return 1;
}

} // namespace

void queueOpenFile(const std::string& path) {
  gAnswers.push_back(Answer{false, path});
}
void queueOpenFileCancel() {
  gAnswers.push_back(Answer{true, ""});
}
const std::vector<OpenDialogSeen>& openDialogsSeen() {
  return gSeen;
}
void resetFileDialogs() {
  gAnswers.clear();
  gSeen.clear();
}

} // namespace view

void fillFileDialogTables(HostTable& view) {
  // Filling the table empties the queue, so answers have to be queued after this call.
  view::resetFileDialogs();
  HOST_FILL(view, LudoView, OpenFileDialog, view::lvOpenFileDialog);
}

} // namespace host
