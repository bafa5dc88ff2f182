// The host's resource reader. A plug-in carries its resources inside itself; the host finds
// one through the plug-in's four exported lookup functions and reads the bytes of the data
// symbol the record names. String dictionaries ("ZDCT") are in the ZString Binary Format
// (docs/resources.md); dialog layouts ("EXVW") are text.
//
// The dialog manager keeps, per plug-in, the resource context the plug-in installed
// (LudoViewLarkwort 3 and 4): the module whose resources it reads for that plug-in.
#ifndef HOST_CORE_RESOURCES_H
#define HOST_CORE_RESOURCES_H

#include "hostapi/ludoviewlarkwort.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host {
namespace resources {

// ---- modules ----
// A module (a dlopen handle) whose resources the host may read. The loader registers every
// plug-in it opens; a resource context naming any other handle reads nothing.
void registerModule(void* handle);
void unregisterModule(void* handle);
bool knownModule(void* handle);

// ---- reading ----
// The bytes of the resource of that type and id, or nothing when the module has none. Throws
// HostError when the module is not known or its resource functions misbehave (a missing data
// symbol, a size beyond the symbol).
std::optional<std::string> find(void* module, const std::string& type, int32_t id);
// The resource as the dialog manager reads it for a plug-in: from the module of the plug-in's
// current resource context; nothing when that context names no loaded module or the module
// has no such resource.
std::optional<std::string> findForPlugin(LWPluginRef plugin, const std::string& type, int32_t id);
// The ids of the module's resources of that type, in the module's order.
std::vector<int32_t> ids(void* module, const std::string& type);

// ---- the ZString Binary Format ----
// The bucket of a key (stored form, without "$$$"): FNV-1a over its bytes, modulo 1021.
uint32_t zstringBucket(const std::string& key);
constexpr uint32_t kZStringBuckets = 1021;

struct ZStringEntry {
  std::string key;      // without "$$$"
  std::u16string value; // decoded from UTF-16BE
  uint16_t bucket;
};

class ZStringDictionary {
public:
  // Throws HostError naming what is wrong with bytes that are not a well-formed dictionary.
  static ZStringDictionary parse(const std::string& bytes);
  // The value of a key in its stored form (without "$$$"), or null.
  const std::u16string* lookup(const std::string& key) const;
  // Every entry, in the order stored.
  const std::vector<ZStringEntry>& entries() const { return entries_; }

private:
  std::vector<ZStringEntry> entries_;
  std::map<uint16_t, std::pair<std::size_t, std::size_t>> buckets_; // entry range per bucket
};

// ---- plug-ins and their resource contexts ----
// The reference of a registered module (LudoViewLarkwort 2 answers the current plug-in's).
LWPluginRef pluginOf(void* module);
// The plug-in most recently registered; throws HostError when none is.
LWPluginRef currentPlugin();
void* moduleOf(LWPluginRef plugin);
// The context starts as the plug-in's own module.
LWResourceContext context(LWPluginRef plugin);
void setContext(LWPluginRef plugin, LWResourceContext context);

// ---- dictionary strings (LudoViewUserInterface 535 and 536) ----
// The string of a key ("$$$" stripped when present) in the dictionaries of the plug-in's
// current context, or a string added with 535; nothing when missing.
std::optional<std::u16string> dictionaryString(LWPluginRef plugin, const std::string& key);
// Adds a string under a key ("$$$" stripped when present) for dictionaryString (535).
void addString(const std::string& key, std::u16string value);
// Notes a key asked for through 536 and not found.
void noteMissingKey(const std::string& key);
// Keys asked for through 536 and not found, in order (tests and the application read them).
const std::vector<std::string>& missingKeys();

// Forgets added strings, cached dictionaries and missing keys, and puts every context back
// to its plug-in's own module (the host does this when it stops).
void reset();

} // namespace resources
} // namespace host

#endif
