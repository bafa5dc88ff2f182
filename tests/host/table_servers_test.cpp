// Table servers: a plug-in's published tables, found through Core 10 by any other plug-in.
#include "host_calls.h"

#include "host/core/atoms.h"
#include "host/core/callbacks.h"
#include "host/core/servers.h"
#include "host/core/table.h"

#include <string>
#include <vector>

namespace {

// A "plug-in" publishing one table of two selectors, the second left empty.
struct Publisher {
  // The versions are noted in the order they were asked for, so a test can see whether the server
  // was asked and with what.
  static std::vector<uint32_t>& asked() {
    static std::vector<uint32_t> v;
    return v;
  }
  static HFT table;
  // A request above this version is answered with null; one at or below it gets the table.
  static uint32_t maxVersion;
  // Makes the server answer with the host's own Core table, which is not one it made.
  static bool foreign;
  static bool raises;

  static int32_t twice(int32_t x) { return 2 * x; }
  // The request is noted before anything can fail, so a call that raises is recorded too. The
  // table is made on the first good request and handed out again as long as it is valid; after it
  // has been destroyed, the next request makes a new one.
  static HFT provide(LSTableServer server, uint32_t version, void*) {
    asked().push_back(version);
    if (raises) host::raise(LSErrGeneral);
    if (version > maxVersion) return nullptr;
    if (foreign) return host::registry().find("Core")->hft();
    if (!LudoSupport_TableValid(table)) {
      table = LudoSupport_TableNew(server, 2);
      LudoSupport_TableReplaceEntry(
          table, 1, host::makeCallback(5, reinterpret_cast<LSProc>(&Publisher::twice)), 5, 0);
    }
    return table;
  }
};
HFT Publisher::table;
uint32_t Publisher::maxVersion;
bool Publisher::foreign;
bool Publisher::raises;

class TableServers : public hosttest::HostTest {
protected:
  // The publisher's state is static and outlasts a test, so each test sets it back after the
  // host's own set-up.
  void SetUp() override {
    hosttest::HostTest::SetUp();
    Publisher::asked().clear();
    Publisher::table = nullptr;
    Publisher::maxVersion = 0x30000;
    Publisher::foreign = Publisher::raises = false;
  }
  // The result starts as null and stays so when the host refuses the name, which is what the tests
  // check for.
  LSTableServer publish(const char* name, uint32_t extension = 5) {
    LSTableServer s = nullptr;
    hosttest::call([&] {
      s = LudoSupport_TableServerNew(
          host::atom(name),
          host::makeCallback(extension, reinterpret_cast<LSProc>(&Publisher::provide)), nullptr,
          nullptr);
    });
    return s;
  }
};

TEST_F(TableServers, Core10AsksTheServerAndHandsOutItsTable) {
  ASSERT_NE(publish("Doubler"), nullptr);
  HFT t = host::registry().lookup("Doubler", 0x20000);
  ASSERT_NE(t, nullptr);
  // One lookup asks the server once, with the version passed on as it was given.
  EXPECT_EQ(Publisher::asked(), (std::vector<uint32_t>{0x20000}));
  EXPECT_TRUE(host::registry().valid(t));
  EXPECT_EQ(host::registry().versionOf(t), 0x20000u);
  // A selector is the index into the table, so slot 1 holds the function that doubles, and 21
  // gives 42.
  EXPECT_EQ(reinterpret_cast<int32_t (*)(int32_t)>(t[1])(21), 42);
  // The slot the server left empty raises; so does one it never had.
  std::string message;
  EXPECT_EQ(hosttest::raised([&] { reinterpret_cast<void (*)()>(t[2])(); }, &message),
            LSErrNotImplemented);
  EXPECT_NE(message.find("left empty"), std::string::npos);
  EXPECT_EQ(hosttest::raised([&] {
              LudoSupport_TableReplaceEntry(
                  t, 3, host::makeCallback(5, reinterpret_cast<LSProc>(&Publisher::twice)), 5, 0);
            }),
            LSErrBadParameter);
  // A version the server does not have: none.
  EXPECT_EQ(host::registry().lookup("Doubler", 0x40000), nullptr);
  EXPECT_EQ(host::registry().lookup("Doubler", 0x10000), t);
}

TEST_F(TableServers, AServerThatFailsOrLiesHasNoTable) {
  ASSERT_NE(publish("Doubler"), nullptr);
  Publisher::raises = true;
  EXPECT_EQ(host::registry().lookup("Doubler", 1), nullptr);
  Publisher::raises = false;
  Publisher::foreign = true;
  EXPECT_EQ(host::registry().lookup("Doubler", 1), nullptr);
  // The error raised inside the server must leave no frame behind on the host's stack.
  EXPECT_EQ(host::frameDepth(), 0u);
}

TEST_F(TableServers, NamesAreTakenOnceAndRefusalsAnswerNull) {
  EXPECT_EQ(publish("Kel"), nullptr); // the host's own table
  ASSERT_NE(publish("Doubler"), nullptr);
  EXPECT_EQ(publish("Doubler"), nullptr);
  host::servers::refuseNewServers(true);
  // The name is new, so the null comes from the refusal and not from a name already taken.
  EXPECT_EQ(publish("Other"), nullptr);
  host::servers::refuseNewServers(false);
  EXPECT_EQ(hosttest::raised(
                [] { LudoSupport_TableServerNew(host::atom("Bad"), nullptr, nullptr, nullptr); }),
            LSErrBadHandle);
  // The pointer is a real address but not that of a server, so the handle is checked and refused.
  EXPECT_EQ(hosttest::raised([] {
              LudoSupport_TableNew(reinterpret_cast<LSTableServer>(&Publisher::table), 1);
            }),
            LSErrBadHandle);
}

TEST_F(TableServers, DestroyedTablesAndServersAreGone) {
  LSTableServer s = publish("Doubler");
  HFT t = host::registry().lookup("Doubler", 1);
  ASSERT_NE(t, nullptr);
  hosttest::call([&] { LudoSupport_TableDestroy(t); });
  EXPECT_FALSE(host::registry().valid(t));
  Publisher::table = nullptr;
  EXPECT_NE(host::registry().lookup("Doubler", 1), nullptr); // made afresh
  hosttest::call([&] { LudoSupport_TableServerDestroy(s); });
  EXPECT_EQ(host::registry().lookup("Doubler", 1), nullptr);
  EXPECT_EQ(host::servers::liveServers(), 0u);

  // An extension's servers and tables go with it, and no one else's.
  Publisher::table = nullptr;
  publish("Mine", 7);
  publish("Theirs", 8);
  // Both servers hand out the one Publisher::table. "Mine" is looked up first so that the table is
  // made for it and goes when extension 7 is forgotten; the lookup of "Theirs" afterwards then
  // finds the table invalid and makes its own.
  HFT mine = host::registry().lookup("Mine", 1);
  host::servers::forgetExtension(7);
  EXPECT_FALSE(host::registry().valid(mine));
  EXPECT_EQ(host::registry().lookup("Mine", 1), nullptr);
  EXPECT_NE(host::registry().lookup("Theirs", 1), nullptr);
}

} // namespace
