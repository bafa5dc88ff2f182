/*
 * Reads resources and string dictionaries out of loaded plug-ins and serves the string-access and
 * resource-context calls. A module must be registered before it can be read. A string lookup goes
 * from the plug-in reference to its current context, lists that module's dictionaries with ids(),
 * fetches their bytes with find(), parses them once and keeps the result. The registered plug-ins,
 * the cached dictionaries, the added strings and the missing keys are shared state; reset() clears
 * all of it but the registrations.
 */
#include "resources.h"

#include "error.h"
#include "frames.h"
#include "host.h"
#include "suites.h"
#include "thunk.h"
#include "hostapi/resources.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <memory>

// The record behind an LWPluginRef. The reference is the record's address, so records are held by
// unique_ptr and stay in place when the list grows or shrinks.
struct _t_LWPlugin {
  void* module;
  LWResourceContext context;
  int uses; // a library opened twice has one handle
};

namespace host {
namespace resources {
namespace {

// Larger resources than this are taken for a broken record, not read.
constexpr uint32_t kMaxResourceSize = 64u << 20;

std::vector<std::unique_ptr<_t_LWPlugin>>& plugins() {
  static std::vector<std::unique_ptr<_t_LWPlugin>> v;
  return v;
}
// Parsed dictionaries, keyed by module handle and resource id.
std::map<std::pair<void*, int32_t>, ZStringDictionary>& dictionaries() {
  static std::map<std::pair<void*, int32_t>, ZStringDictionary> m;
  return m;
}
// Strings added by the host's callers, keyed without the "$$$" mark and shared by all plug-ins.
std::map<std::string, std::u16string>& added() {
  static std::map<std::string, std::u16string> m;
  return m;
}
std::vector<std::string>& missing() {
  static std::vector<std::string> v;
  return v;
}

_t_LWPlugin* recordOf(void* module) {
  for (auto& p : plugins())
    if (p->module == module) return p.get();
  return nullptr;
}

// Compares addresses and never reads through the reference it is given, so one whose record is
// gone, or null, ends in the exception.
_t_LWPlugin& checked(LWPluginRef plugin) {
  for (auto& p : plugins())
    if (p.get() == plugin) return *p;
  throw HostError(LSErrBadHandle, "a plug-in reference that names no loaded plug-in");
}

template <class Proc> Proc symbolOf(void* module, const char* name) {
  dlerror();
  void* p = dlsym(module, name);
  if (!p)
    throw HostError(LSErrGeneral, std::string("the plug-in exports no resource function ") + name);
  return reinterpret_cast<Proc>(p);
}

// The size the dynamic linker records for the data symbol at p, or 0 when it does not know.
std::size_t symbolSize(const void* p) {
  Dl_info info;
  void* extra = nullptr;
  if (!dladdr1(p, &info, &extra, RTLD_DL_SYMENT) || !extra) return 0;
  return static_cast<std::size_t>(static_cast<const ElfW(Sym)*>(extra)->st_size);
}

// The enumeration callback is called by the plug-in with two 32-bit words of ours, too small
// for a pointer, so the ids are collected here for the one enumeration running.
std::vector<int32_t>* gCollecting = nullptr;
int32_t collectId(int32_t, const char*, int32_t id, int32_t) {
  if (gCollecting) gCollecting->push_back(id);
  return 1;
}

uint32_t be32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// n bytes of UTF-16BE (n even) as UTF-16 units.
std::u16string utf16BE(const unsigned char* p, uint64_t n) {
  std::u16string out;
  out.reserve(n / 2);
  for (uint64_t i = 0; i + 1 < n; i += 2)
    out.push_back(static_cast<char16_t>((p[i] << 8) | p[i + 1]));
  return out;
}

// "$$$/Menu/Open" becomes "/Menu/Open"; a key without the mark, or shorter than it, comes back
// unchanged.
std::string stripMark(const std::string& key) {
  return key.compare(0, 3, "$$$") == 0 ? key.substr(3) : key;
}

} // namespace

void registerModule(void* handle) {
  if (!handle) return;
  // dlopen answers the same handle for a library that is already open, so a second open only adds
  // a use.
  if (_t_LWPlugin* known = recordOf(handle)) {
    ++known->uses;
    return;
  }
  auto p = std::make_unique<_t_LWPlugin>();
  p->module = handle;
  p->context = reinterpret_cast<LWResourceContext>(handle);
  p->uses = 1;
  plugins().push_back(std::move(p));
}

void unregisterModule(void* handle) {
  _t_LWPlugin* known = recordOf(handle);
  // Only the last use removes the record. The cached dictionaries must go with it: a library
  // opened later may get the same handle value and would be answered from the old strings.
  if (!known || --known->uses > 0) return;
  auto& v = plugins();
  v.erase(std::remove_if(v.begin(), v.end(), [&](auto& p) { return p->module == handle; }),
          v.end());
  for (auto it = dictionaries().begin(); it != dictionaries().end();)
    it = it->first.first == handle ? dictionaries().erase(it) : std::next(it);
}

bool knownModule(void* handle) {
  return handle && recordOf(handle);
}

// Works in two stages: the plug-in's own functions turn type and id into a record, and the record
// into a symbol name and a size; dlsym then turns the name into the bytes. Only a missing record
// counts as "no such resource"; any later failure throws.
std::optional<std::string> find(void* module, const std::string& type, int32_t id) {
  if (!knownModule(module))
    throw HostError(LSErrBadHandle, "resources were asked of a module the host has not loaded");
  auto findProc = symbolOf<LocalFindResourceProc>(module, RESOURCE_FIND_SYMBOL);
  auto loadProc = symbolOf<LocalLoadResourceProc>(module, RESOURCE_LOAD_SYMBOL);
  auto sizeProc = symbolOf<LocalSizeOfResourceProc>(module, RESOURCE_SIZE_SYMBOL);
  const ResourceRecord* rec = guarded([&] { return findProc(0, id, type.c_str(), nullptr); });
  if (!rec) return std::nullopt;
  const char* symbol = guarded([&] { return loadProc(0, rec); });
  uint32_t size = guarded([&] { return sizeProc(0, rec); });
  const std::string what = type + " resource " + std::to_string(id);
  if (!symbol) throw HostError(LSErrGeneral, "the " + what + " names no data symbol");
  if (size > kMaxResourceSize) throw HostError(LSErrGeneral, "the " + what + " is too large");
  dlerror();
  const char* data = static_cast<const char*>(dlsym(module, symbol));
  if (!data)
    throw HostError(LSErrGeneral,
                    "the " + what + " names the data symbol " + symbol + ", which is not exported");
  std::size_t have = symbolSize(data);
  // The symbol must hold at least one byte more than the claimed size: a resource of 10 bytes
  // needs a symbol of 11. A recorded size of 0 means unknown and skips the check.
  if (have && have < std::size_t(size) + 1)
    throw HostError(LSErrGeneral, "the " + what + " claims " + std::to_string(size) +
                                      " bytes, more than its data symbol holds");
  // The bytes are copied, so the result stays valid after the library is closed.
  return std::string(data, size);
}

std::optional<std::string> findForPlugin(LWPluginRef plugin, const std::string& type, int32_t id) {
  void* module = reinterpret_cast<void*>(checked(plugin).context);
  // find() throws for an unknown module; a context that names one is answered with nothing
  // instead.
  if (!knownModule(module)) return std::nullopt;
  return find(module, type, id);
}

std::vector<int32_t> ids(void* module, const std::string& type) {
  if (!knownModule(module))
    throw HostError(LSErrBadHandle, "resources were asked of a module the host has not loaded");
  auto enumProc = symbolOf<EnumResourcesInTypeProc>(module, RESOURCE_ENUM_SYMBOL);
  std::vector<int32_t> out;
  // The previous collector is put back on both ways out, so an enumeration started inside another
  // does not end the outer one's collecting, and the pointer to the local list does not outlive
  // this call.
  std::vector<int32_t>* before = gCollecting;
  gCollecting = &out;
  try {
    guarded([&] { return enumProc(0, type.c_str(), &collectId, 0); });
  } catch (...) {
    gCollecting = before;
    throw;
  }
  gCollecting = before;
  return out;
}

uint32_t zstringBucket(const std::string& key) {
  uint32_t h = 2166136261u;
  // The bytes are taken as unsigned: a negative char would be sign-extended and change the upper
  // bits of the hash. The multiplication wraps at 32 bits, as the hash requires.
  for (unsigned char c : key) {
    h ^= c;
    h *= 16777619u;
  }
  return h % kZStringBuckets;
}

// The layout read here is a 28-byte header with the bucket count b at offset 24, b running string
// counts, n string lengths, b two-byte bucket numbers, then the strings, each key followed by its
// value. With two buckets of one and two entries the counts are 2 and 6, so n is 6, the lengths
// start at 36, the bucket numbers at 60 and the strings at 64.
ZStringDictionary ZStringDictionary::parse(const std::string& bytes) {
  static const char kMagic[] = "ZString Binary Format";
  auto bad = [](const std::string& why) {
    return HostError(LSErrGeneral, "a string dictionary that cannot be read: " + why);
  };
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const uint64_t size = bytes.size();
  if (size < 28 || std::memcmp(p, kMagic, 21) != 0)
    throw bad("no \"ZString Binary Format\" header");
  if (p[21] != 1 || p[22] != 5 || p[23] != 0) throw bad("a format version other than 1.5.0");
  // Held in 64 bits so that the products and sums in the size checks cannot wrap for any 32-bit
  // count.
  const uint64_t b = be32(p + 24);
  if (28 + 4 * b > size) throw bad("more buckets than the data holds");
  // The counts are cumulative, so the last one is the total. Keys and values are counted
  // separately, which is why the total must be even.
  const uint64_t n = b ? be32(p + 28 + 4 * (b - 1)) : 0;
  const uint64_t lengthsAt = 28 + 4 * b;
  if (n % 2 != 0) throw bad("an odd number of strings");
  if (lengthsAt + 4 * n + 2 * b > size) throw bad("more strings than the data holds");
  const uint64_t bucketsAt = lengthsAt + 4 * n;
  uint64_t at = bucketsAt + 2 * b;

  ZStringDictionary d;
  uint64_t previous = 0;
  int lastBucket = -1;
  d.entries_.reserve(n / 2);
  for (uint64_t i = 0; i < b; ++i) {
    const uint64_t through = be32(p + 28 + 4 * i);
    const int bucket = (p[bucketsAt + 2 * i] << 8) | p[bucketsAt + 2 * i + 1];
    // Each listed bucket must add at least one key and value pair; a bucket without entries is
    // left out of the data. Counts of 2 and then 6 give the second bucket two entries.
    if (through <= previous || (through - previous) % 2 != 0)
      throw bad("bucket " + std::to_string(bucket) + " holds no whole entries");
    // Strictly rising numbers also mean that no bucket occurs twice, so the range stored below
    // never replaces an earlier one.
    if (bucket <= lastBucket) throw bad("bucket numbers that do not ascend");
    const std::size_t first = d.entries_.size();
    for (uint64_t s = previous; s < through; s += 2) {
      const uint64_t keyLen = be32(p + lengthsAt + 4 * s);
      const uint64_t valueLen = be32(p + lengthsAt + 4 * (s + 1));
      if (valueLen % 2 != 0) throw bad("a value that is not whole UTF-16 units");
      if (at + keyLen + valueLen > size) throw bad("strings that run past the end");
      ZStringEntry e;
      e.key.assign(bytes, at, keyLen);
      e.value = utf16BE(p + at + keyLen, valueLen);
      e.bucket = static_cast<uint16_t>(bucket);
      at += keyLen + valueLen;
      // lookup() searches only the bucket that the key's hash gives, so a key stored under another
      // number could never be found.
      if (zstringBucket(e.key) != uint32_t(bucket))
        throw bad("the key \"" + e.key + "\" is stored in bucket " + std::to_string(bucket) +
                  " but its hash gives " + std::to_string(zstringBucket(e.key)));
      d.entries_.push_back(std::move(e));
    }
    // The range is half open: the index of the bucket's first entry and the index after its last.
    d.buckets_[static_cast<uint16_t>(bucket)] = {first, d.entries_.size()};
    previous = through;
    lastBucket = bucket;
  }
  if (at != size) throw bad("bytes after the last string");
  return d;
}

// Hashes the key to one bucket and compares the keys in that range in stored order, so the first
// of two equal keys wins. The pointer leads into entries_ and is valid only while the dictionary
// lives.
const std::u16string* ZStringDictionary::lookup(const std::string& key) const {
  auto it = buckets_.find(static_cast<uint16_t>(zstringBucket(key)));
  if (it == buckets_.end()) return nullptr;
  for (std::size_t i = it->second.first; i < it->second.second; ++i)
    if (entries_[i].key == key) return &entries_[i].value;
  return nullptr;
}

LWPluginRef pluginOf(void* module) {
  _t_LWPlugin* p = recordOf(module);
  if (!p) throw HostError(LSErrBadHandle, "a module the host has not loaded");
  return p;
}

LWPluginRef currentPlugin() {
  if (plugins().empty()) throw HostError(LSErrGeneral, "no plug-in is loaded");
  // Reopening a library that is already registered does not move it to the end, so it does not
  // become the current plug-in again.
  return plugins().back().get();
}

void* moduleOf(LWPluginRef plugin) {
  return checked(plugin).module;
}

LWResourceContext context(LWPluginRef plugin) {
  return checked(plugin).context;
}

void setContext(LWPluginRef plugin, LWResourceContext context) {
  // The context is stored unchecked; one that names no registered module shows only when something
  // is read, as nothing found.
  checked(plugin).context = context;
}

std::optional<std::u16string> dictionaryString(LWPluginRef plugin, const std::string& key) {
  const std::string stored = stripMark(key);
  auto a = added().find(stored);
  // Added strings come before the plug-in's dictionaries, so an added key hides a stored one of
  // the same name.
  if (a != added().end()) return a->second;
  void* module = reinterpret_cast<void*>(checked(plugin).context);
  if (!knownModule(module)) return std::nullopt;
  // The dictionaries are tried in the order the module lists them, and the first that has the key
  // answers.
  for (int32_t id : ids(module, RESOURCE_TYPE_DICTIONARY)) {
    auto k = std::make_pair(module, id);
    auto it = dictionaries().find(k);
    if (it == dictionaries().end()) {
      std::optional<std::string> bytes = find(module, RESOURCE_TYPE_DICTIONARY, id);
      if (!bytes) continue;
      // A dictionary is parsed at its first use. When parsing throws, nothing is cached and the
      // next request tries again.
      it = dictionaries().emplace(k, ZStringDictionary::parse(*bytes)).first;
    }
    if (const std::u16string* v = it->second.lookup(stored)) return *v;
  }
  return std::nullopt;
}

void addString(const std::string& key, std::u16string value) {
  // Adding a key a second time replaces its string.
  added()[stripMark(key)] = std::move(value);
}

void noteMissingKey(const std::string& key) {
  missing().push_back(key);
}

const std::vector<std::string>& missingKeys() {
  return missing();
}

void reset() {
  added().clear();
  dictionaries().clear();
  missing().clear();
  // The plug-ins stay registered and their references stay valid; only their contexts return to
  // the start value.
  for (auto& p : plugins())
    p->context = reinterpret_cast<LWResourceContext>(p->module);
}

} // namespace resources

namespace {

LWPluginRef lwPluginRef(void) {
  return resources::currentPlugin();
}
void lwGetResourceContext(LWPluginRef plugin, LWResourceContext* saved) {
  if (!saved) throw HostError(LSErrBadParameter, "nowhere to store the resource context");
  *saved = resources::context(plugin);
}
void lwSetResourceContext(LWPluginRef plugin, LWResourceContext context) {
  resources::setContext(plugin, context);
}

// The string-access reference is the plug-in reference itself.
int32_t lwGetStringAccess(LWPluginRef plugin, LWStringAccess* out) {
  if (!out) return static_cast<int32_t>(LSErrBadParameter);
  *out = nullptr;
  try {
    // Called only for its check: an unknown reference throws, and the handler turns that into the
    // error code this function answers, with the output left null.
    resources::moduleOf(plugin);
  } catch (const HostError& e) {
    return static_cast<int32_t>(e.code());
  }
  *out = reinterpret_cast<LWStringAccess>(plugin);
  return 0;
}

// Kept at namespace scope because the suite is offered by its address, which has to stay valid
// after fillResourceTables returns.
const LWAccessSuite kAccessSuite = {{}, &lwGetStringAccess};

} // namespace

void fillResourceTables(HostTable& larkwort) {
  HOST_FILL(larkwort, LudoViewLarkwort, PluginRef, lwPluginRef);
  HOST_FILL(larkwort, LudoViewLarkwort, GetResourceContext, lwGetResourceContext);
  HOST_FILL(larkwort, LudoViewLarkwort, SetResourceContext, lwSetResourceContext);
  suites::offer(LW_ACCESS_SUITE_NAME, LW_ACCESS_SUITE_VERSION, &kAccessSuite);
}

} // namespace host
