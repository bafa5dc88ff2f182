// Where `ludo check` puts its reports. The check writes them into a private folder made beside
// their places; a check that ended, was not interrupted and wrote every report whole then has
// each one renamed into its place: the file --report names, or the report's own name in the
// folder --report names (the current folder by default). A place that holds a link, a folder or
// a device, or that is one of the documents checked or the output, is never written; nothing
// else is ever touched.
#ifndef HOST_APP_CHECK_REPORTS_H
#define HOST_APP_CHECK_REPORTS_H

#include <string>
#include <vector>

namespace ludo {

class CheckReports {
public:
  // `report`: what --report names ("" for none); `inputs`: the documents; `output`: -o ("" for
  // none). With one document --report names the report file, with several their folder.
  CheckReports(const std::string& report, const std::vector<std::string>& inputs,
               const std::string& output);
  // Removes the private folder and whatever is still in it.
  ~CheckReports();
  CheckReports(const CheckReports&) = delete;
  CheckReports& operator=(const CheckReports&) = delete;

  // Why no report can be written where asked ("the report folder out does not exist"), or "".
  // Nothing was made yet.
  std::string problem() const;
  // Makes the private folder; answers it, or "" with *why set when it cannot be made.
  std::string open(std::string* why);

  // When a report could not be written whole (a full disk): the line that says so, naming its
  // place ("the report t.html could not be written: No space left on device"); else "".
  std::string writeFailure() const;
  // A message with the private folder's reports named by their places, as the user knows them.
  std::string shown(const std::string& message) const;
  // Renames each report into its place. A report whose place cannot take it is told on stderr
  // ("ludo check: ...") and left out; answers false when there was one. `placed` gets the
  // places written, in the order of the reports' names.
  bool place(std::vector<std::string>* placed);

private:
  std::string placeOf(const std::string& name, std::vector<std::string>* taken) const;

  std::string report_;              // the file --report names, with one document
  std::string folder_;              // the folder the reports go to
  bool named_ = false;              // whether --report names the report file
  std::vector<std::string> inputs_; // the documents, never written
  std::string output_;              // -o, never written
  std::string staging_;             // the private folder, once made
};

} // namespace ludo

#endif
