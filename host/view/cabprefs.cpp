/*
 * Keeps cabinets and strings in one process-wide Store, each under a section and key, and mirrors
 * them in a text file. The first read or write loads the file; each put then changes memory and
 * rewrites the file from everything held. Loading must come before a put, or the rewrite would
 * drop entries not yet read. Cabinets go in and out as duplicates, so callers never hold a handle
 * the Store owns. The host entry points check for null and pass on to the public functions.
 */
#include "cabprefs.h"

#include "host/cabinet/cabinet.h"
#include "host/core/error.h"
#include "host/core/memory.h"
#include "host/core/host.h"
#include "host/core/thunk.h"
#include "host/text/text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace prefs {
namespace {

struct Store {
  // Tells a path not yet chosen, which load fills from the environment, from one set to empty,
  // which means memory only.
  bool pathSet = false;
  std::string path;
  bool loaded = false;
  // These handles belong to the Store: putCab destroys the one it replaces and clearCabs the rest.
  std::map<std::pair<std::string, std::string>, LSCab> cabs;
  std::map<std::pair<std::string, std::string>, std::string> strings;
};

Store& store() {
  static Store s;
  return s;
}

// Hides the characters load splits on, so a name or value can hold them: the name a/b is written
// a\sb and is not taken for two path steps. The backslash is escaped too, or unescape could not
// tell a real one from a mark.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    case '/':
      out += "\\s";
      break;
    case '\\':
      out += "\\\\";
      break;
    default:
      out += c;
    }
  }
  return out;
}

// Reverses escape in one pass from the left, so an escaped backslash followed by t gives a
// backslash and a t, not a tab. An unknown escape yields its second character, and a lone
// backslash at the end is kept.
std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    char e = s[++i];
    out += e == 't' ? '\t' : e == 'n' ? '\n' : e == 's' ? '/' : e;
  }
  return out;
}

// Empty fields are kept, also after a last tab. load depends on this: a cab line or an empty
// string has nothing after its fourth tab but must still count five fields.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return parts;
}

// Writes one line per value, going down into sub-cabinets. head is the escaped section and key
// with their tabs; prefix is the path so far, ending in '/' below the top. An int width of 40
// inside page gets the path page/width, type int, value 40.
void writeCab(std::ostream& out, const std::string& head, const std::string& prefix, LSCab cab) {
  bool any = false;
  for (const std::string& k : cabinet::keys(cab)) {
    std::string path = prefix + escape(k);
    switch (cabinet::typeOf(cab, k)) {
    case LSCabBool:
      out << head << path << "\tbool\t" << (cabinet::getBool(cab, k, false) ? 1 : 0) << "\n";
      break;
    case LSCabInt:
      out << head << path << "\tint\t" << cabinet::getInt(cab, k, 0) << "\n";
      break;
    case LSCabDouble: {
      char buf[64];
      // Seventeen significant digits are enough for strtod to give back the same double.
      std::snprintf(buf, sizeof buf, "%.17g", cabinet::getDouble(cab, k, 0));
      out << head << path << "\tdouble\t" << buf << "\n";
      break;
    }
    case LSCabString:
      out << head << path << "\tstring\t" << escape(cabinet::getString(cab, k)) << "\n";
      break;
    case LSCabText:
      out << head << path << "\ttext\t" << escape(text::toUtf8(cabinet::getText(cab, k))) << "\n";
      break;
    case LSCabCab:
      writeCab(out, head, path + "/", cabinet::getCab(cab, k));
      break;
    default:
      // This also passes over the any flag, so a sub-cabinet holding nothing but such entries is
      // written as an empty one.
      continue; // pointers, binary data and paths belong to the run that made them
    }
    any = true;
  }
  // Without this line an empty sub-cabinet would vanish on reload. The prefix page/ is written as
  // page; testing for an empty prefix first keeps size() - 1 from wrapping.
  if (!any && !prefix.empty()) out << head << prefix.substr(0, prefix.size() - 1) << "\tcab\t\n";
}

// The sub-cabinet at a '/'-joined path inside root, made where missing.
LSCab cabAt(LSCab root, const std::vector<std::string>& names) {
  // With no names the root itself comes back, which is how load reaches a top-level entry.
  LSCab c = root;
  for (const std::string& n : names) {
    LSCab sub = cabinet::getCab(c, n);
    if (!sub) {
      sub = cabinet::make();
      cabinet::putCab(c, n, sub);
    }
    c = sub;
  }
  return c;
}

void load() {
  Store& s = store();
  if (s.loaded) return;
  // Set before reading, so a missing file counts as loaded and is not tried again until clearCabs
  // or setPreferencesFile resets the flag.
  s.loaded = true;
  if (!s.pathSet) {
    s.path = defaultPreferencesFile();
    s.pathSet = true;
  }
  if (s.path.empty()) return;
  std::ifstream in(s.path);
  if (!in) return;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counts blank and comment lines too, so warnings give the line's true place in the file.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = splitTabs(line);
    if (f.size() != 5 || f[0].empty() || f[1].empty() || f[2].empty()) {
      std::fprintf(stderr, "ludo: warning: %s line %d is not a preference; it is ignored\n",
                   s.path.c_str(), number);
      continue;
    }
    auto key = std::make_pair(unescape(f[0]), unescape(f[1]));
    // Tested before the path is split, because a string preference has only a "-" there and
    // belongs to no cabinet.
    if (f[3] == "pref") {
      s.strings[key] = unescape(f[4]);
      continue;
    }
    // The first line for a key inserts a null handle, filled just below; later lines for that key
    // add to the same cabinet.
    LSCab& root = s.cabs[key];
    if (!root) root = cabinet::make();
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
      std::size_t slash = f[2].find('/', start);
      // Split first and unescape after: a\sb/c gives the names a/b and c. The other order would
      // give three names.
      names.push_back(unescape(
          f[2].substr(start, slash == std::string::npos ? std::string::npos : slash - start)));
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    // The last name is the entry; those before it are the cabinets leading to it.
    std::string leaf = names.back();
    names.pop_back();
    LSCab c = cabAt(root, names);
    const std::string& type = f[3];
    const std::string& value = f[4];
    if (type == "bool")
      cabinet::putBool(c, leaf, value == "1");
    else if (type == "int")
      cabinet::putInt(c, leaf, static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10)));
    else if (type == "double")
      cabinet::putDouble(c, leaf, std::strtod(value.c_str(), nullptr));
    else if (type == "string")
      cabinet::putString(c, leaf, unescape(value));
    else if (type == "text")
      cabinet::putText(c, leaf, text::fromUtf8(unescape(value)));
    else if (type == "cab")
      cabAt(c, {leaf});
    else
      std::fprintf(stderr, "ludo: warning: %s line %d has an unknown type '%s'\n", s.path.c_str(),
                   number, type.c_str());
  }
}

void makeParents(const std::string& path) {
  // Starting at 1 skips the leading '/'. For /a/b/prefs this makes /a and then /a/b; the last part
  // is the file and is not made. A folder that already exists is no error.
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    std::string dir = path.substr(0, i);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      throw HostError(LSErrFileWrite,
                      "cannot make the folder " + dir + ": " + std::strerror(errno));
  }
}

void save() {
  Store& s = store();
  if (s.path.empty()) return;
  // The whole content is built in memory before the disk is touched.
  std::ostringstream out;
  out << "# ludo preferences: section, key, entry, type, value\n";
  for (const auto& e : s.cabs)
    writeCab(out, escape(e.first.first) + "\t" + escape(e.first.second) + "\t", "", e.second);
  for (const auto& e : s.strings)
    out << escape(e.first.first) << "\t" << escape(e.first.second) << "\t-\tpref\t"
        << escape(e.second) << "\n";
  makeParents(s.path);
  // The temporary file sits in the same folder so that the rename stays on one file system; the
  // process number keeps two running processes from sharing a name.
  std::string tmp = s.path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream f(tmp, std::ios::trunc);
    f << out.str();
    // Flushing brings buffered write errors out before the stream is tested.
    f.flush();
    if (!f) {
      ::unlink(tmp.c_str());
      throw HostError(LSErrFileWrite, "cannot write the preferences file " + tmp);
    }
  }
  // The old file is intact up to this point, so a failed write or rename leaves the former
  // preferences in place.
  if (std::rename(tmp.c_str(), s.path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    throw HostError(LSErrFileWrite,
                    "cannot replace the preferences file " + s.path + ": " + std::strerror(errno));
  }
}

LSCab lvPrefGetCab(const char* section, const char* key) {
  if (!section || !key) throw HostError(LSErrBadParameter, "a preference without a section or key");
  return getCab(section, key);
}

void uiPrefPutCab(const char* section, const char* key, LSCab cab) {
  if (!section || !key || !cab)
    throw HostError(LSErrBadParameter, "a preference without a section, key or cabinet");
  // putCab keeps a duplicate, so the handle passed in is still live here and has to be destroyed
  // separately.
  putCab(section, key, cab);
  cabinet::destroy(cab); // the preferences take the cabinet over
}

// A copy in host memory, freed by the caller (LudoSupport 3).
char* lvPrefGetString(const char* section, const char* key) {
  if (!section || !key) throw HostError(LSErrBadParameter, "a preference without a section or key");
  std::optional<std::string> v = getString(section, key);
  // Null means nothing is stored; a stored empty string gives a block of one zero byte.
  if (!v) return nullptr;
  char* out = static_cast<char*>(memAlloc(static_cast<uint32_t>(v->size() + 1)));
  if (!out) throw HostError(LSErrNoMemory, "no memory for a preference");
  std::memcpy(out, v->c_str(), v->size() + 1);
  return out;
}

void uiPrefPutString(const char* section, const char* key, const char* value) {
  if (!section || !key || !value)
    throw HostError(LSErrBadParameter, "a preference without a section, key or value");
  putString(section, key, value);
}

} // namespace

std::optional<std::string> getString(const std::string& section, const std::string& key) {
  load();
  auto it = store().strings.find({section, key});
  if (it == store().strings.end()) return std::nullopt;
  return it->second;
}

void putString(const std::string& section, const std::string& key, const std::string& value) {
  load();
  // Memory changes before the file, so if save throws, later reads in this run still see the new
  // value.
  store().strings[{section, key}] = value;
  save();
}

void setPreferencesFile(const std::string& path) {
  // Must come first, while the handles are still held, so that they are destroyed and not mixed
  // with the new file's entries.
  clearCabs();
  Store& s = store();
  s.path = path;
  s.pathSet = true;
  s.loaded = false;
}

std::string preferencesFile() {
  Store& s = store();
  // Reports the default without fixing it; the choice is fixed when load runs.
  if (!s.pathSet) return defaultPreferencesFile();
  return s.path;
}

std::string defaultPreferencesFile() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A value that is not an absolute path is passed over in favour of HOME. If neither is usable
  // the empty result means no file is read or written.
  if (xdg && *xdg == '/') return std::string(xdg) + "/ludo/preferences";
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::string(home) + "/.config/ludo/preferences";
  return "";
}

LSCab getCab(const std::string& section, const std::string& key) {
  load();
  auto it = store().cabs.find({section, key});
  return it == store().cabs.end() ? nullptr : cabinet::duplicate(it->second);
}

void putCab(const std::string& section, const std::string& key, LSCab cab) {
  load();
  // Duplicated before the old cabinet is destroyed, so a failure here leaves the stored one
  // untouched.
  LSCab copy = cabinet::duplicate(cab);
  LSCab& slot = store().cabs[{section, key}];
  if (slot) cabinet::destroy(slot);
  slot = copy;
  save();
}

// Empties memory only: the file and the chosen path stay, and the next read loads the file again.
// The isLive test passes over handles already destroyed elsewhere.
void clearCabs() {
  Store& s = store();
  for (auto& e : s.cabs)
    if (cabinet::isLive(e.second)) cabinet::destroy(e.second);
  s.cabs.clear();
  s.strings.clear();
  s.loaded = false;
}

} // namespace prefs

void fillCabinetPrefTables(HostTable& view, HostTable& ui) {
  HOST_FILL(view, LudoView, PrefGetCab, prefs::lvPrefGetCab);
  HOST_FILL(ui, LudoViewUserInterface, PrefPutCab, prefs::uiPrefPutCab);
  HOST_FILL(view, LudoView, PrefGetString, prefs::lvPrefGetString);
  HOST_FILL(ui, LudoViewUserInterface, PrefPutString, prefs::uiPrefPutString);
}

} // namespace host
