/*
 * Lets plug-ins publish function tables under a name. A server record holds the plug-in's
 * callbacks, a served table is a HostTable tied to the handle of the server that asked for it, and
 * both lists sit in one State. Registering a server also gives the registry a closure, so a lookup
 * by name comes back through provide, which runs the plug-in's callback and accepts a table only
 * if it was made for that same server. The table must therefore exist by the time the callback
 * answers. Dropping a table has to clear the registry's note as well as the entry here.
 */
#include "servers.h"

#include "atoms.h"
#include "callbacks.h"
#include "error.h"
#include "frames.h"
#include "host.h"
#include "table.h"
#include "thunk.h"

#include <algorithm>
#include <memory>
#include <vector>

// The handle a plug-in gets is the address of this record. The records are held by unique_ptr so
// that the address stays the same while the vector grows or shrinks.
struct _t_LSTableServer {
  std::string name;
  LSCallback provide;
  LSCallback destroy;
  void* clientData;
  // Taken from the provide callback at registration; forgetExtension finds an extension's servers
  // by it.
  uint32_t extension;
};

namespace host {
namespace servers {
namespace {

// Slots a server never filled.
void unfilledServedSlot() {
  noteErrorMessage(LSErrNotImplemented,
                   "not implemented: a selector of a published table that its server left empty");
  raise(LSErrNotImplemented);
}

struct ServedTable {
  std::unique_ptr<HostTable> table;
  LSTableServer server;
  // Selectors run from 1 to this number. The HostTable has one slot more, because slot 0 exists
  // too.
  uint32_t selectors;
};

struct State {
  std::vector<std::unique_ptr<_t_LSTableServer>> servers;
  std::vector<ServedTable> tables;
  bool refuse = false;
};

State& state() {
  static State s;
  return s;
}

// The handle is compared with the live records before anything is read through it, so a pointer
// that is not in the list ends in LSErrBadHandle.
_t_LSTableServer& serverOf(LSTableServer server) {
  for (auto& s : state().servers)
    if (s.get() == server) return *s;
  throw HostError(LSErrBadHandle, "a table server that does not exist");
}

ServedTable& tableOf(HFT table) {
  for (auto& t : state().tables)
    if (t.table->hft() == table) return t;
  throw HostError(LSErrBadHandle, "a table that no table server made");
}

// The handle is the address of the table's slots, so it must not be used once the erase has
// destroyed the HostTable.
void dropTable(HFT hft) {
  registry().forgetServedTable(hft);
  auto& v = state().tables;
  v.erase(std::remove_if(v.begin(), v.end(),
                         [&](const ServedTable& t) { return t.table->hft() == hft; }),
          v.end());
}

// Core 10's question to a server. A server that raises, answers null or answers a table it
// was not given is taken to have no table for that version.
HFT provide(LSTableServer server, uint32_t version, uint32_t* served) {
  _t_LSTableServer& s = serverOf(server);
  auto proc = callbackAs<LSTableProvideProc>(s.provide);
  void* clientData = s.clientData;
  HFT answer = nullptr;
  try {
    answer = guarded([&] { return proc(server, version, clientData); });
  } catch (const HostError&) {
    return nullptr;
  }
  if (!answer) return nullptr;
  for (auto& t : state().tables)
    if (t.table->hft() == answer && t.server == server) {
      *served = version;
      return answer;
    }
  noteErrorMessage(LSErrBadHandle, "the server of \"" + s.name + "\" answered a foreign table");
  return nullptr;
}

LSTableServer supTableServerNew(LSAtom name, LSCallback provideCb, LSCallback destroyCb,
                                void* clientData) {
  const char* text = atomText(name);
  if (!text || !*text) throw HostError(LSErrBadParameter, "a table server without a name");
  uint32_t extension = callbackExtension(provideCb);
  if (destroyCb) callbackProc(destroyCb);
  // The name was checked before this, so a missing name raises even while new servers are refused.
  if (state().refuse) return nullptr;
  std::string n = text;
  // A name the host serves itself, or another server's, would never reach this server.
  if (registry().find(n) || serverNamed(n)) return nullptr;
  auto owned = std::make_unique<_t_LSTableServer>(
      _t_LSTableServer{n, provideCb, destroyCb, clientData, extension});
  LSTableServer server = owned.get();
  state().servers.push_back(std::move(owned));
  // The closure holds the handle and not the record; provide looks the server up again at each
  // call.
  registry().addServer(
      n, [server](uint32_t version, uint32_t* served) { return provide(server, version, served); });
  return server;
}

void supTableServerDestroy(LSTableServer server) {
  _t_LSTableServer& s = serverOf(server);
  registry().removeServer(s.name);
  auto& v = state().servers;
  v.erase(
      std::remove_if(v.begin(), v.end(),
                     [&](const std::unique_ptr<_t_LSTableServer>& p) { return p.get() == server; }),
      v.end());
}

HFT supTableNew(LSTableServer server, uint32_t selectorCount) {
  _t_LSTableServer& s = serverOf(server);
  if (selectorCount == 0 || selectorCount > 4096)
    throw HostError(LSErrBadParameter, "a table of " + std::to_string(selectorCount) +
                                           " selectors for \"" + s.name + "\"");
  // A request for 3 selectors makes 4 slots, 0 to 3, and the loop fills them all, so a slot the
  // plug-in leaves alone raises when it is called.
  auto t = std::make_unique<HostTable>(s.name, 0, static_cast<std::size_t>(selectorCount) + 1);
  for (uint32_t i = 0; i <= selectorCount; ++i)
    t->set(static_cast<int>(i), &unfilledServedSlot);
  HFT hft = t->hft();
  state().tables.push_back(ServedTable{std::move(t), server, selectorCount});
  // Valid from now on; its version is the one it is first provided for.
  registry().noteServedTable(hft, 0);
  return hft;
}

void supTableDestroy(HFT table) {
  // Called for its check: dropTable alone would pass over an unknown handle in silence.
  tableOf(table);
  dropTable(table);
}

void supTableReplaceEntry(HFT table, uint32_t selector, LSCallback callback, uint32_t, uint32_t) {
  ServedTable& t = tableOf(table);
  // Slot 0 is refused although it exists. In a table of 3 selectors, 1 to 3 are accepted while 0
  // and 4 raise.
  if (selector < 1 || selector > t.selectors)
    throw HostError(LSErrBadParameter, "selector " + std::to_string(selector) +
                                           " is outside the table \"" + t.table->name() + "\"");
  t.table->set(static_cast<int>(selector), reinterpret_cast<HFTEntry>(callbackProc(callback)));
}

} // namespace

// Clears this State alone; the closures and table notes held by the registry go with
// Registry::clear.
void clear() {
  state().servers.clear();
  state().tables.clear();
  state().refuse = false;
}

void forgetExtension(uint32_t extensionID) {
  auto& servers = state().servers;
  for (auto it = servers.begin(); it != servers.end();) {
    if ((*it)->extension != extensionID) {
      ++it;
      continue;
    }
    LSTableServer gone = it->get();
    registry().removeServer((*it)->name);
    // The handles are collected first because dropTable erases from the very vector this loop
    // walks.
    std::vector<HFT> tables;
    for (auto& t : state().tables)
      if (t.server == gone) tables.push_back(t.table->hft());
    for (HFT h : tables)
      dropTable(h);
    it = servers.erase(it);
  }
}

std::size_t liveServers() {
  return state().servers.size();
}

std::size_t liveTables() {
  return state().tables.size();
}

LSTableServer serverNamed(const std::string& name) {
  for (auto& s : state().servers)
    if (s->name == name) return s.get();
  return nullptr;
}

void refuseNewServers(bool refuse) {
  state().refuse = refuse;
}

} // namespace servers

// HOST_FILL puts a Thunk around each implementation, so a HostError thrown above reaches the
// plug-in as a raise and does not unwind through its code.
void fillServerTables(HostTable& support) {
  HOST_FILL(support, LudoSupport, TableServerNew, servers::supTableServerNew);
  HOST_FILL(support, LudoSupport, TableServerDestroy, servers::supTableServerDestroy);
  HOST_FILL(support, LudoSupport, TableNew, servers::supTableNew);
  HOST_FILL(support, LudoSupport, TableDestroy, servers::supTableDestroy);
  HOST_FILL(support, LudoSupport, TableReplaceEntry, servers::supTableReplaceEntry);
}

} // namespace host
