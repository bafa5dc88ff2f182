/*
 * Stages reports in a private folder and moves them to where the user asked once they are whole.
 * The constructor settles whether --report means a file or a folder, problem tests that choice
 * before anything is made, open makes the folder to write into, and place renames the results out
 * of it. Meanwhile writeFailure and shown turn staged paths back into the names the user knows.
 * They share staging_, which stays empty until open succeeds; while it is empty, place and the
 * destructor have nothing to do.
 */
#include "check_reports.h"

#include "host/files/file.h"
#include "host/files/temporaries.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ludo {
namespace {

// Whether two paths name one file: the same file, or the same place for a file not made yet.
bool samePlace(const std::string& a, const std::string& b) {
  // Device and inode numbers reveal one file behind two names, links included. When either file is
  // missing the resolved paths are compared instead, so "out/./t.html" and "out/t.html" match.
  // Paths that cannot be resolved count as different.
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::error_code ea, eb;
  std::filesystem::path pa = std::filesystem::weakly_canonical(a, ea),
                        pb = std::filesystem::weakly_canonical(b, eb);
  return !ea && !eb && pa == pb;
}

std::string join(const std::string& folder, const std::string& name) {
  // The current folder is left out, so "." and "t.html" give plain "t.html". back() needs a folder
  // that is not empty, and the constructor sets folder_ to nothing shorter than "." or "/".
  if (folder == ".") return name;
  return folder + (folder.back() == '/' ? "" : "/") + name;
}

// Why `folder` cannot hold reports, or "".
std::string folderProblem(const std::string& folder) {
  // stat follows links, so a link to a folder passes as a folder.
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0)
    return errno == ENOENT ? "does not exist" : std::strerror(errno);
  return S_ISDIR(st.st_mode) ? "" : "is not a folder";
}

} // namespace

CheckReports::CheckReports(const std::string& report, const std::vector<std::string>& inputs,
                           const std::string& output)
    : inputs_(inputs), output_(output) {
  if (report.empty()) {
    folder_ = ".";
  } else if (inputs.size() == 1) {
    // The folder is what stands before the last slash: "out/t.html" gives "out" and "t.html" gives
    // ".". "/t.html" needs its own case, since cutting at position 0 would leave an empty name.
    named_ = true;
    report_ = report;
    std::size_t slash = report.rfind('/');
    folder_ = slash == std::string::npos ? "." : slash == 0 ? "/" : report.substr(0, slash);
  } else {
    folder_ = report;
  }
}

CheckReports::~CheckReports() {
  if (staging_.empty()) return;
  std::error_code ec;
  // This form tells a failed removal through ec instead of throwing, as a destructor needs. The
  // folder stays noted as a temporary until after the removal.
  std::filesystem::remove_all(staging_, ec);
  host::files::forgetTemporary(staging_);
}

std::string CheckReports::problem() const {
  if (!named_) {
    std::string why = folderProblem(folder_);
    return why.empty() ? "" : "the report folder " + folder_ + " " + why;
  }
  // A document or the output may be an ordinary file that the final rename would overwrite, so
  // both are compared by identity and not by spelling.
  for (const std::string& input : inputs_)
    if (samePlace(report_, input)) return "the report " + report_ + " is the document checked";
  if (!output_.empty() && samePlace(report_, output_))
    return "the report " + report_ + " is the output " + output_;
  std::string why = host::files::whyNotReplaceable(report_);
  if (!why.empty()) return "cannot write the report " + report_ + ": " + why;
  why = folderProblem(folder_);
  if (!why.empty())
    return "cannot write the report " + report_ + ": the folder " + folder_ + " " + why;
  return "";
}

std::string CheckReports::open(std::string* why) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::absolute(folder_, ec);
  std::string tmpl = (ec ? std::filesystem::path(folder_) : base) / ".ludo-check-XXXXXX";
  // mkdtemp writes a unique ending over the X's in place, so tmpl holds the real name afterwards.
  // The folder lies inside the reports' own folder because rename cannot cross file systems.
  if (!::mkdtemp(&tmpl[0])) {
    *why = (named_ ? "cannot write the report " + report_
                   : "cannot write reports into the folder " + folder_) +
           ": " + std::strerror(errno);
    return "";
  }
  staging_ = tmpl;
  // From here on a second interrupt, which removes the noted temporaries, covers this folder too.
  host::files::noteTemporary(staging_, true);
  return staging_;
}

std::string CheckReports::writeFailure() const {
  const host::files::WriteFailure& w = host::files::lastWriteFailure();
  // The last failure may concern some other file, so only a path inside the private folder counts.
  // The slash is part of the comparison, or a neighbour whose name merely begins alike would
  // match.
  if (staging_.empty() || w.path.compare(0, staging_.size() + 1, staging_ + "/") != 0) return "";
  std::string name = w.path.substr(staging_.size() + 1);
  return "the report " + (named_ ? report_ : join(folder_, name)) +
         " could not be written: " + w.reason;
}

std::string CheckReports::shown(const std::string& message) const {
  if (staging_.empty()) return message;
  std::string out = message, prefix = staging_ + "/";
  // With the folder "out" staged as /w/out/.ludo-check-a1, "/w/out/.ludo-check-a1/t.html: No space
  // left" becomes "out/t.html: No space left". The search goes on behind the text put in, so a
  // replacement is not scanned again.
  for (std::size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at)) {
    // The report's name runs to the next ": " (the system's reason), or to the end.
    std::size_t end = out.find(": ", at + prefix.size());
    if (end == std::string::npos) end = out.size();
    std::string name = out.substr(at + prefix.size(), end - at - prefix.size());
    std::string place = named_ ? report_ : join(folder_, name);
    out.replace(at, end - at, place);
    at += place.size();
  }
  return out;
}

std::string CheckReports::placeOf(const std::string& name, std::vector<std::string>* taken) const {
  if (named_) return report_;
  std::string stem = name, ext;
  std::size_t dot = name.rfind('.');
  // A leading dot begins a name and not an extension: "t.html" is retried as "t-2.html", but ".x"
  // as ".x-2".
  if (dot != std::string::npos && dot > 0) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  // A report never takes the place of a document checked, nor of another report of this run.
  for (int n = 1;; ++n) {
    std::string candidate = join(folder_, n == 1 ? name : stem + "-" + std::to_string(n) + ext);
    bool used = std::find(taken->begin(), taken->end(), candidate) != taken->end();
    for (const std::string& input : inputs_)
      used = used || samePlace(candidate, input);
    used = used || (!output_.empty() && samePlace(candidate, output_));
    if (!used || n >= 1000) {
      // Recorded at once, so that the next report of this run finds the place used.
      taken->push_back(candidate);
      return candidate;
    }
  }
}

bool CheckReports::place(std::vector<std::string>* placed) {
  placed->clear();
  if (staging_.empty()) return true;
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(staging_, ec)) {
    // A file still being written (its temporary) is no report.
    std::string name = e.path().filename().string();
    if (name.rfind(host::files::kWriteTemporaryPrefix, 0) != 0) names.push_back(name);
  }
  // A directory is listed in no fixed order; sorting makes the renumbering repeatable.
  std::sort(names.begin(), names.end());
  // The names the reports came with are theirs: a renumbered one does not take another's.
  std::vector<std::string> taken;
  for (const std::string& name : names)
    taken.push_back(join(folder_, name));
  bool ok = true;
  for (const std::string& name : names) {
    // A report's own name is freed for its turn, or it would collide with itself. Names in one
    // folder are distinct and only their own turn removes them, so find succeeds and erase is not
    // handed end(). If a document is a.html and the reports are a.html and a-2.html, the first one
    // goes to a-3.html.
    taken.erase(std::find(taken.begin(), taken.end(), join(folder_, name)));
    std::string to = placeOf(name, &taken);
    std::string why = host::files::whyNotReplaceable(to);
    std::string from = staging_ + "/" + name;
    if (why.empty() && ::rename(from.c_str(), to.c_str()) != 0) why = std::strerror(errno);
    if (!why.empty()) {
      std::fprintf(stderr, "ludo check: the report %s was not written: %s\n", to.c_str(),
                   why.c_str());
      // The report stays in the private folder and is removed with it, while the remaining ones
      // are still placed.
      ok = false;
      continue;
    }
    placed->push_back(to);
  }
  return ok;
}

} // namespace ludo
