// Embedded resources: the lookups the host calls, the resource context, and the dictionaries
// read back through the host's reader.
#include "host/core/resources.h"
#include "hostapi/resources.h"
#include "plugin/shell/PIMain.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/plugin.h"
#include "plugin/util/miZStrings.h"
#include "host/text/text.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>
#include <link.h>
#include <map>
#include <string>
#include <vector>

namespace {

using testenv::LibraryTest;

TEST_F(LibraryTest, FindResourceMatchesIdTypeAndNameWithoutCase) {
  // A null type or name sets no condition, while an empty name has to match: id 4 with "" gives
  // record 2, with "x" nothing. The id must also be of the type asked for, so 10001 is found as
  // "zdct" but not as "EXVW".
  struct Case {
    int32_t id;
    const char* type;
    const char* name;
    int record; // -1: none
  } cases[] = {
      {10001, "zdct", nullptr, 1}, {10001, "EXVW", nullptr, -1}, {4, nullptr, "", 2},
      {4, nullptr, "x", -1},       {10000, "ZDCT", "", 0},       {1, "exvw", nullptr, 6},
      {3, nullptr, nullptr, 8},    {8, nullptr, nullptr, -1},    {-1, nullptr, nullptr, -1},
  };
  for (const Case& c : cases) {
    const ResourceRecord* r = _localFindResource(0, c.id, c.type, c.name);
    if (c.record < 0)
      EXPECT_EQ(r, nullptr) << c.id;
    else
      EXPECT_EQ(r, &_resourceData[c.record]) << c.id;
  }
  // Loading yields a symbol name, not the resource bytes.
  EXPECT_STREQ(_localLoadResource(0, &_resourceData[0]), "_RefValue00000005");
  EXPECT_STREQ(_localLoadResource(0, &_resourceData[8]), "_RefValue0000000e");
  EXPECT_EQ(_localSizeOfResource(0, &_resourceData[0]), 110u);
}

// These three globals carry each case to and from recordCall, which is passed as a plain function
// pointer and so cannot capture anything.
std::vector<int32_t> gSeen;
int32_t gStopAt = -1;
int32_t gAnswer = 1;
int32_t recordCall(int32_t a, const char* type, int32_t id, int32_t b) {
  EXPECT_EQ(a, 11);
  EXPECT_EQ(b, 22);
  EXPECT_NE(type, nullptr);
  gSeen.push_back(id);
  return id == gStopAt ? 0 : gAnswer;
}

// Types are compared with case here, unlike in the lookup above, so "exvw" visits nothing and
// gives 0. A walk that reaches the end returns the callback's answer, such as 5 or 9. Both walks
// stopped by a 0 return 1, even the ZDCT one, where the answer is set to 9 but the first call
// already stops it.
TEST_F(LibraryTest, EnumerationKeepsTableOrderAndItsStopRule) {
  struct Case {
    const char* type;
    int32_t stopAt;
    int32_t answer;
    std::vector<int32_t> seen;
    int32_t result;
  } cases[] = {
      {"EXVW", -1, 1, {4, 5, 6, 7, 1, 2, 3}, 1}, {"EXVW", 6, 1, {4, 5, 6}, 1},
      {"EXVW", -1, 5, {4, 5, 6, 7, 1, 2, 3}, 5}, {"exvw", -1, 1, {}, 0},
      {"ZDCT", -1, 9, {10000, 10001}, 9},        {"ZDCT", 10000, 9, {10000}, 1},
  };
  for (const Case& c : cases) {
    gSeen.clear();
    gStopAt = c.stopAt;
    gAnswer = c.answer;
    EXPECT_EQ(_enumResourcesInType(11, c.type, &recordCall, 22), c.result) << c.type;
    EXPECT_EQ(gSeen, c.seen) << c.type;
  }
}

TEST_F(LibraryTest, EachResourceSizeIsOneLessThanItsDataSymbol) {
  void* self = reinterpret_cast<void*>(gHandle);
  for (const ResourceRecord& r : _resourceData) {
    const char* data = static_cast<const char*>(dlsym(self, r.symbol));
    ASSERT_NE(data, nullptr) << r.symbol;
    Dl_info info;
    void* extra = nullptr;
    // dladdr1 returns 0 on failure; with RTLD_DL_SYMENT it hands back the ELF symbol entry, whose
    // st_size is the full size of the data. That includes a closing NUL the record leaves out:
    // record 0 has size 110, so its symbol takes 111 bytes.
    ASSERT_NE(dladdr1(data, &info, &extra, RTLD_DL_SYMENT), 0);
    EXPECT_EQ(static_cast<const ElfW(Sym)*>(extra)->st_size, r.size + 1u) << r.symbol;
    EXPECT_EQ(data[r.size], '\0') << r.symbol;
  }
}

TEST_F(LibraryTest, LayoutRecordsNameTheirDialogs) {
  void* self = reinterpret_cast<void*>(gHandle);
  const std::map<int32_t, std::string> names = {
      {1, "AccCheckOptions"},   {2, "VirusCheckOptions"},     {3, "VirusCheckOptions"},
      {4, "SpaceAuditResults"}, {5, "SpaceReductionResults"}, {6, "SpaceReductionOptions"},
      {7, "ContentStreamAudit"}};
  for (const auto& [id, name] : names) {
    auto bytes = host::resources::find(self, "EXVW", id);
    ASSERT_TRUE(bytes.has_value()) << id;
    EXPECT_NE(bytes->find("dialog"), std::string::npos) << id;
    // The quotes on both sides keep a longer dialog name from matching.
    EXPECT_NE(bytes->find("'$$$/Dialogs/" + name + "'"), std::string::npos) << id;
  }
  // Id 10000 does exist, but as a ZDCT, so the type has to count as well.
  EXPECT_FALSE(host::resources::find(self, "EXVW", 10000).has_value());
}

LWResourceContext hostContext() {
  return host::resources::context(host::resources::currentPlugin());
}

TEST_F(LibraryTest, ResourceContextInstallsTheRightHandleAndNests) {
  const LWResourceContext before = hostContext();
  // With no locale-dependent handle set, a context opened with 0 falls back to gHandle.
  mdSetLocaleDependentResourceHandle(0);
  {
    StQDMResourceContext outer(static_cast<uintptr_t>(0));
    EXPECT_EQ(hostContext(), gHandle);
    EXPECT_EQ(outer.saved(), before);
    {
      StQDMResourceContext inner(static_cast<uintptr_t>(0x1234));
      EXPECT_EQ(hostContext(), 0x1234u);
      // From here a context opened with 0 takes this handle instead of gHandle; a non-zero
      // argument such as 0x1234 is installed as given.
      mdSetLocaleDependentResourceHandle(0x5678);
      StQDMResourceContext innermost(static_cast<uintptr_t>(0));
      EXPECT_EQ(hostContext(), 0x5678u);
    }
    // Both inner contexts have closed in reverse order, so the host is back at what the outer one
    // installed.
    EXPECT_EQ(hostContext(), gHandle);
  }
  mdSetLocaleDependentResourceHandle(0);
  EXPECT_EQ(hostContext(), before);
}

TEST_F(LibraryTest, RaiseThroughAResourceContextRestoresItAndPassesTheCodeOn) {
  // A value unlike both 0 and the 0x99 used below, so the last check proves that the earlier
  // context was restored and not merely cleared.
  host::resources::setContext(host::resources::currentPlugin(), 0x42);
  volatile LSErrorCode code = 0;
  MI_DURING
  StQDMResourceContext context(static_cast<uintptr_t>(0x99));
  EXPECT_EQ(hostContext(), 0x99u);
  Core_Raise(0x40000007);
  MI_HANDLER
  code = MI_ERRORCODE;
  MI_END_HANDLER
  EXPECT_EQ(code, 0x40000007u);
  EXPECT_EQ(hostContext(), 0x42u);
}

// ---- the dictionaries, through the host's reader ----

std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    char c = s[++i];
    // "\s" stands for a space, and a character without a meaning of its own stands for itself, so
    // an escaped backslash gives one backslash.
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c == 's' ? ' ' : c;
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> readSource(const std::string& file) {
  std::ifstream in(std::string(VETTLERS_SOURCE_DIR) + "/plugin/resources/" + file);
  std::vector<std::pair<std::string, std::string>> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Splits at the first " = " only, so the text may contain another one. The order of the lines
    // is kept, because a message's position in its file serves as its id in the round-trip test.
    std::size_t eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    out.emplace_back(line.substr(0, eq), unescape(line.substr(eq + 3)));
  }
  return out;
}

std::string utf8(const std::u16string& u) {
  return host::text::utf16ToUtf8(u);
}

TEST_F(LibraryTest, DictionariesRoundTripEverySourceEntry) {
  void* self = reinterpret_cast<void*>(gHandle);
  auto first =
      host::resources::ZStringDictionary::parse(*host::resources::find(self, "ZDCT", 10000));
  auto second =
      host::resources::ZStringDictionary::parse(*host::resources::find(self, "ZDCT", 10001));
  ASSERT_EQ(first.entries().size(), 1u);
  EXPECT_EQ(first.entries()[0].key, "IDS_ACCLOGVIEWER_PANEL_TITLE");

  auto messages = readSource("messages.txt");
  auto dialogs = readSource("dialogs.txt");
  ASSERT_EQ(messages.size(), static_cast<std::size_t>(kNumZStrings));
  // One less than both files together, because message 388 is stored in the first dictionary.
  EXPECT_EQ(second.entries().size(), messages.size() + dialogs.size() - 1);
  for (std::size_t id = 0; id < messages.size(); ++id) {
    const auto& [key, text] = messages[id];
    // The library's string table holds each key with a leading "$$$", while the dictionaries are
    // searched without it.
    EXPECT_STREQ(miZStrings[id], ("$$$" + key).c_str());
    const std::u16string* v = id == 388 ? first.lookup(key) : second.lookup(key);
    ASSERT_NE(v, nullptr) << key;
    EXPECT_EQ(utf8(*v), text) << key;
  }
  for (const auto& [key, text] : dialogs) {
    const std::u16string* v = second.lookup(key);
    ASSERT_NE(v, nullptr) << key;
    EXPECT_EQ(utf8(*v), text) << key;
  }
  EXPECT_EQ(second.lookup("$$$IDS_LANGUAGE"), nullptr); // stored without the "$$$"
}

} // namespace
