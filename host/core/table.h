// Host function tables and the registry that answers Core 10 and LudoSupport 57 and 103.
#ifndef HOST_CORE_TABLE_H
#define HOST_CORE_TABLE_H

#include "hostapi/tables.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

class HostTable {
public:
  HostTable(std::string name, uint32_t version, std::size_t slots);
  HostTable(const HostTable&) = delete;
  HostTable& operator=(const HostTable&) = delete;

  const std::string& name() const { return name_; }
  uint32_t version() const { return version_; }
  std::size_t size() const { return slots_.size(); }
  HFT hft() { return slots_.data(); }
  void set(int selector, HFTEntry entry);
  HFTEntry get(int selector) const;

private:
  std::string name_;
  uint32_t version_;
  std::vector<HFTEntry> slots_;
};

// A table made for the host's own interface: every listed selector starts as a stub that
// raises "not implemented: Table selector N"; the table's modules then fill theirs.
std::unique_ptr<HostTable> makeInterfaceTable(const char* token);

struct TableRequest {
  std::string name;
  uint32_t requested;
  uint32_t answered; // 0 when no table was found
};

class Registry {
public:
  // The registry owns the tables registered with it.
  HostTable& add(std::unique_ptr<HostTable> table);
  HostTable* find(const std::string& name);
  void remove(const std::string& name);
  void clear();

  // Core 10: the table of that name when its version is at least the request.
  HFT lookup(const std::string& name, uint32_t version);
  // LudoSupport 57.
  bool valid(HFT hft) const;
  // LudoSupport 103: the table's true version; 0xFFFFFFFF for a table the host cannot tell.
  uint32_t versionOf(HFT hft) const;

  // Tables that someone else serves (published by a plug-in): asked when no table of the
  // host has the name.
  using Server = std::function<HFT(uint32_t version, uint32_t* servedVersion)>;
  void addServer(const std::string& name, Server server);
  void removeServer(const std::string& name);
  void noteServedTable(HFT hft, uint32_t version);
  void forgetServedTable(HFT hft);

  // Every Core 10 request, in order (the application prints them; tests read them).
  const std::vector<TableRequest>& requests() const { return requests_; }
  void clearRequests() { requests_.clear(); }

  // Test controls: make LudoSupport 103 answer `answer` for one table, or for all tables
  // (a host that cannot tell versions answers 0xFFFFFFFF).
  void overrideVersionAnswer(HFT hft, std::optional<uint32_t> answer);
  void overrideAllVersionAnswers(std::optional<uint32_t> answer);

private:
  std::vector<std::unique_ptr<HostTable>> tables_;
  std::vector<std::pair<std::string, Server>> servers_;
  std::vector<std::pair<HFT, uint32_t>> served_;
  std::vector<std::pair<HFT, uint32_t>> versionOverrides_;
  std::optional<uint32_t> allVersionsOverride_;
  std::vector<TableRequest> requests_;
};

Registry& registry();

} // namespace host

#endif
