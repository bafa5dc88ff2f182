/*
 * Holds the host's function tables and finds them by name and version. A HostTable is a row of
 * entries whose address is the handle plug-ins use; makeInterfaceTable fills a new one with
 * raising stubs, which modules then replace through set. The Registry looks among its own tables
 * first and turns to a plug-in's server only if none has the name. It notes the table a server
 * answers, so that valid and versionOf know the handle later.
 */
#include "table.h"

#include "error.h"
#include "thunk.h"

#include <algorithm>
#include <cstring>

namespace host {

// The number of slots is settled here and set never grows it, so the handle from hft() stays the
// same for the table's whole life.
HostTable::HostTable(std::string name, uint32_t version, std::size_t slots)
    : name_(std::move(name)), version_(version), slots_(slots, nullptr) {}

void HostTable::set(int selector, HFTEntry entry) {
  if (selector < 0 || static_cast<std::size_t>(selector) >= slots_.size())
    throw HostError(LSErrBadParameter,
                    "selector " + std::to_string(selector) + " is outside table " + name_);
  slots_[static_cast<std::size_t>(selector)] = entry;
}

// Unlike set, which throws, a selector outside the table answers null here.
HFTEntry HostTable::get(int selector) const {
  if (selector < 0 || static_cast<std::size_t>(selector) >= slots_.size()) return nullptr;
  return slots_[static_cast<std::size_t>(selector)];
}

void raiseNotImplemented(const char* table, int selector) {
  // The text has to be noted before the raise, which does not come back.
  noteErrorMessage(LSErrNotImplemented, std::string("not implemented: ") + table + " selector " +
                                            std::to_string(selector));
  raise(LSErrNotImplemented);
}

namespace {

void gapStub() {
  noteErrorMessage(LSErrNotImplemented, "not implemented: a selector outside the interface");
  raise(LSErrNotImplemented);
}

// Unfilled takes the address of the name as a template argument. A string literal cannot serve
// there, so each name gets a variable of its own.
#define HOST_TABLE_NAME_VAR(T) constexpr const char* kTableName_##T = HFT_##T##_NAME;
HOST_TABLES(HOST_TABLE_NAME_VAR)

#define HOST_SEL_NUMBER(T, sel, name, ret, params) , sel
#define HOST_UNFILLED(T, sel, name, ret, params)                                                   \
  t->set(sel,                                                                                      \
         reinterpret_cast<HFTEntry>(&Unfilled<T##_##name##_proto, &kTableName_##T, sel>::call));

#define HOST_MAKE_TABLE(T)                                                                         \
  if (std::strcmp(token, #T) == 0) {                                                               \
    const int maxSel = std::max({0 HFT_##T##_LIST(HOST_SEL_NUMBER)});                              \
    auto t = std::make_unique<HostTable>(HFT_##T##_NAME, HFT_##T##_VERSION,                        \
                                         static_cast<std::size_t>(maxSel) + 1);                    \
    for (int i = 0; i <= maxSel; ++i)                                                              \
      t->set(i, &gapStub);                                                                         \
    HFT_##T##_LIST(HOST_UNFILLED) return t;                                                        \
  }

} // namespace

// Expands to one comparison per table, made with the table's token and not its published name.
// Slots up to the highest selector get gapStub first, then the listed ones get a stub that names
// them. With selectors 1, 2 and 5 there are six slots, and 0, 3 and 4 keep gapStub.
std::unique_ptr<HostTable> makeInterfaceTable(const char* token) {
  HOST_TABLES(HOST_MAKE_TABLE)
  throw HostError(LSErrBadParameter, std::string("no table of the interface is called ") + token);
}

HostTable& Registry::add(std::unique_ptr<HostTable> table) {
  // Keeps names unique: an older table of the same name is destroyed, and its handle dies with it.
  remove(table->name());
  tables_.push_back(std::move(table));
  return *tables_.back();
}

HostTable* Registry::find(const std::string& name) {
  for (auto& t : tables_)
    if (t->name() == name) return t.get();
  return nullptr;
}

void Registry::remove(const std::string& name) {
  tables_.erase(
      std::remove_if(tables_.begin(), tables_.end(),
                     [&](const std::unique_ptr<HostTable>& t) { return t->name() == name; }),
      tables_.end());
}

void Registry::clear() {
  tables_.clear();
  servers_.clear();
  served_.clear();
  versionOverrides_.clear();
  allVersionsOverride_.reset();
  requests_.clear();
}

HFT Registry::lookup(const std::string& name, uint32_t version) {
  HFT answer = nullptr;
  uint32_t answered = 0;
  if (HostTable* t = find(name)) {
    // A table of the host that is too old ends the search without asking a server. At version 3 it
    // answers requests up to 3, and a request for 4 gets null.
    if (t->version() >= version) {
      answer = t->hft();
      answered = t->version();
    }
  } else {
    // A copy: the server runs plug-in code, which may register or remove servers meanwhile.
    Server server;
    for (auto& s : servers_)
      if (s.first == name) {
        server = s.second;
        break;
      }
    uint32_t served = 0;
    // The Server is empty when no server has the name, and calling an empty std::function would
    // throw.
    if (server) answer = server(version, &served);
    if (answer) {
      answered = served;
      noteServedTable(answer, served);
    }
  }
  // Recorded after the server has run, so lookups made from inside its callback stand before this
  // one in the list.
  requests_.push_back(TableRequest{name, version, answered});
  return answer;
}

bool Registry::valid(HFT hft) const {
  if (!hft) return false;
  for (auto& t : tables_)
    if (t->hft() == hft) return true;
  for (auto& s : served_)
    if (s.first == hft) return true;
  return false;
}

// Overrides come before the real versions, and the one set for a single handle beats the one set
// for all tables.
uint32_t Registry::versionOf(HFT hft) const {
  for (auto& o : versionOverrides_)
    if (o.first == hft) return o.second;
  if (allVersionsOverride_) return *allVersionsOverride_;
  for (auto& t : tables_)
    if (t->hft() == hft) return t->version();
  for (auto& s : served_)
    if (s.first == hft) return s.second;
  return 0xFFFFFFFFu;
}

void Registry::addServer(const std::string& name, Server server) {
  // A name has at most one server; adding a second replaces the first.
  removeServer(name);
  servers_.emplace_back(name, std::move(server));
}

void Registry::removeServer(const std::string& name) {
  servers_.erase(
      std::remove_if(servers_.begin(), servers_.end(),
                     [&](const std::pair<std::string, Server>& s) { return s.first == name; }),
      servers_.end());
}

// Each handle has one note, updated in place: a table noted with 0 when it was made and later
// provided for version 4 reports 4.
void Registry::noteServedTable(HFT hft, uint32_t version) {
  for (auto& s : served_)
    if (s.first == hft) {
      s.second = version;
      return;
    }
  served_.emplace_back(hft, version);
}

void Registry::forgetServedTable(HFT hft) {
  served_.erase(std::remove_if(served_.begin(), served_.end(),
                               [&](const std::pair<HFT, uint32_t>& s) { return s.first == hft; }),
                served_.end());
}

void Registry::overrideVersionAnswer(HFT hft, std::optional<uint32_t> answer) {
  // The old override goes in either case, so an empty answer brings back the table's real version.
  versionOverrides_.erase(
      std::remove_if(versionOverrides_.begin(), versionOverrides_.end(),
                     [&](const std::pair<HFT, uint32_t>& o) { return o.first == hft; }),
      versionOverrides_.end());
  if (answer) versionOverrides_.emplace_back(hft, *answer);
}

void Registry::overrideAllVersionAnswers(std::optional<uint32_t> answer) {
  allVersionsOverride_ = answer;
}

Registry& registry() {
  static Registry r;
  return r;
}

} // namespace host
