// Icon bundles from named images, their cache, the two-layer composite and joined streams.
#include "host/files/streams.h"
#include "host/view/icons.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miIcon.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Feeds the icon helpers from a fake image source and checks which names they ask for, in which
// order, and what the host records of the bundles they build. A test fills gKnown with the names
// that exist, and source logs each request in gAsked, found or not, so an empty log after a call
// proves that the cache answered. The fixture clears both and installs source before each test,
// then takes it out again. The last test builds its bundles from streams directly and counts live
// streams to see that they are closed.
std::vector<std::string> gAsked;
std::set<std::string> gKnown;

LSStm source(const char* name) {
  gAsked.push_back(name);
  if (!gKnown.count(name)) return nullptr;
  // The bytes carry the name, so a recorded image tells which request it came from.
  const std::string bytes = std::string("img:") + name;
  return LudoSupport_MemoryStream(bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::string readAll(LSStm s) {
  std::string out;
  char buf[3]; // small reads, so a join is crossed inside a read sequence
  // The item size is 1, so the answer is a count of bytes, and 0 ends the loop.
  for (int32_t n; (n = LudoSupport_StreamRead(buf, 1, sizeof buf, s)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  return out;
}

class IconTest : public testenv::LibraryTest {
protected:
  void SetUp() override {
    // The base class sets up first and tears down last, so the source is changed only while its
    // environment stands.
    testenv::LibraryTest::SetUp();
    gAsked.clear();
    gKnown.clear();
    miSetIconDataSource(source);
  }
  void TearDown() override {
    miSetIconDataSource(nullptr);
    testenv::LibraryTest::TearDown();
  }
};

TEST_F(IconTest, StateVariantsOfANameAndTheCache) {
  gKnown = {"cacheN.png", "cacheH.png"};
  LVIconBundle* b = miGetIconBundle6FromName("cacheN.png");
  // The N before the dot is swapped for D and H. cacheD.png is unknown and is left out, but H
  // keeps variant 2 instead of moving up to 1.
  EXPECT_EQ(gAsked, (std::vector<std::string>{"cacheN.png", "cacheD.png", "cacheH.png"}));
  const host::icons::Recorded* r = host::icons::recorded(b);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->bundleFlag, 0);
  ASSERT_EQ(r->images.size(), 2u);
  EXPECT_EQ(r->images[0].variant, 0);
  EXPECT_EQ(r->images[0].bytes, "img:cacheN.png");
  EXPECT_EQ(r->images[1].variant, 2);
  gAsked.clear();
  EXPECT_EQ(miGetIconBundle6FromName("cacheN.png"), b);
  EXPECT_TRUE(gAsked.empty());

  // None of these names is known, so each answer is null and only the requests differ. Variants
  // are tried just for a capital state letter right before the dot: the small n of "plain.png"
  // does not count, while a bare "N.png" does.
  struct Case {
    const char* name;
    std::vector<std::string> asked;
  } cases[] = {
      {"plain.png", {"plain.png"}},           {".png", {".png"}}, // nothing before the '.' is read
      {"N.png", {"N.png", "D.png", "H.png"}}, {"noext", {"noext"}}, {"", {}},
  };
  for (const Case& c : cases) {
    gAsked.clear();
    EXPECT_EQ(miGetIconBundle6FromName(c.name), nullptr) << c.name;
    EXPECT_EQ(gAsked, c.asked) << c.name;
  }
  gAsked.clear();
  EXPECT_EQ(miGetIconBundle6FromName("plain.png"), nullptr); // a miss is kept too
  EXPECT_TRUE(gAsked.empty());
  EXPECT_EQ(miGetIconBundle6FromName(nullptr), nullptr);
  const std::string longName = std::string(300, 'x') + "D.png";
  gAsked.clear();
  miGetIconBundle6FromName(longName.c_str());
  ASSERT_EQ(gAsked.size(), 1u);
  EXPECT_EQ(gAsked[0].size(), 255u); // cut; its '.' is gone, so no variants
  EXPECT_EQ(mdCreateIconBundle6(0, 1, 2, 3), nullptr);
}

TEST_F(IconTest, ABundleNameEndsTheList) {
  gKnown = {"a.bundle/x", "b"};
  // "c" is not asked for, because the name with ".bundle" closes the list and sets the flag.
  // Variants follow the position in the list.
  LVIconBundle* b = mdCreateIconBundle6FromName("b", "a.bundle/x", "c");
  EXPECT_EQ(gAsked, (std::vector<std::string>{"b", "a.bundle/x"}));
  const host::icons::Recorded* r = host::icons::recorded(b);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->bundleFlag, 1);
  ASSERT_EQ(r->images.size(), 2u);
  EXPECT_EQ(r->images[1].variant, 1);
  // This bundle is the test's own to release, and the host's record goes with it.
  b->handler->release(b);
  EXPECT_EQ(host::icons::recorded(b), nullptr);
}

TEST_F(IconTest, LayersAndJoinedStreams) {
  const std::size_t streamsBefore = host::files::liveStreams();
  // The start of a PNG: eight bytes of signature, the chunk length and IHDR, then width 0x10 and
  // height 0x18. The length 24 is given because the text contains zeros.
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x18", 24);
  LVIconBundleEntry ea = {LudoSupport_MemoryStream(png.data(), 24), 0};
  LVIconBundleEntry eb = {LudoSupport_MemoryStream("top", 3), 0};
  LVIconBundle* a = LudoView_IconBundleNew(1, &ea, 1);
  LVIconBundle* b = LudoView_IconBundleNew(0, &eb, 1);
  LVIconBundle* layer = IconLayer(a, b);
  EXPECT_EQ(layer->tag[0], LV_ICON_BUNDLE_TAG0);
  EXPECT_EQ(layer->version, LV_ICON_BUNDLE_VERSION);
  EXPECT_EQ(layer->handler->getFlags(layer), 1u);
  int32_t w = 0, h = 0;
  layer->handler->measure(layer, &w, &h);
  // The size comes from the header in the lower layer; "top" is no image and has none to give.
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 24);
  LSStm joined = layer->handler->openStm(layer, 0);
  EXPECT_EQ(readAll(joined), png + "top");
  LudoSupport_StreamClose(joined); // closes both halves
  // The count was taken before the streams of ea and eb were opened, so these must be closed by
  // now as well, although both bundles still live.
  EXPECT_EQ(host::files::liveStreams(), streamsBefore);
  layer->handler->release(layer);
  EXPECT_NE(host::icons::recorded(a), nullptr); // the layers stay
  a->handler->release(a);
  b->handler->release(b);

  // An empty first half must not pass for the end of the whole: reading goes on into the second.
  LSStm empty = join2Stms(LudoSupport_MemoryStream("", 0), LudoSupport_MemoryStream("xy", 2));
  EXPECT_EQ(readAll(empty), "xy");
  LudoSupport_StreamClose(empty);
  EXPECT_EQ(host::files::liveStreams(), streamsBefore);
}

} // namespace
