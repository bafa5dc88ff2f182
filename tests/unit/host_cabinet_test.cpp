// Cabinets as the library sees them, through the host's table.
#include "host/cabinet/cabinet.h"
#include "host/core/memory.h"
#include "host/text/text.h"
#include "plugin/shell/miHFT.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testenv::LibraryTest;

// Counts runs of countDestroy for the whole program, so a test that reads it sets it to 0 first.
// The procedure frees nothing, as the pointer stored with it is to a local variable.
int gDestroyed = 0;
void countDestroy(void*) {
  ++gDestroyed;
}

TEST_F(LibraryTest, CabinetValuesRoundTripAndDefaultsApply) {
  LSCab c = LSExtra_CabNew();
  LSExtra_CabPutBool(c, "b", 1);
  LSExtra_CabPutInt(c, "i", -7);
  LSExtra_CabPutDouble(c, "d", 2.5);
  LSExtra_CabPutString(c, "s", "text");
  LSExtra_CabPutText(c, "t", host::text::fromUtf8("hé"));
  LSExtra_CabPutNull(c, "n");
  void* block = LudoSupport_Malloc(3);
  memcpy(block, "xyz", 3);
  LSExtra_CabPutBinary(c, "bin", block, 3);
  // A stored null counts as a key: n has type LSCabNull, where a key never put has LSCabNone.
  EXPECT_EQ(LSExtra_CabNumKeys(c), 7);
  EXPECT_EQ(LSExtra_CabGetBool(c, "b", 0), 1);
  EXPECT_EQ(LSExtra_CabGetInt(c, "i", 0), -7);
  EXPECT_EQ(LSExtra_CabGetInt(c, "missing", 42), 42);
  EXPECT_EQ(LSExtra_CabGetDouble(c, "d", 0), 2.5);
  EXPECT_STREQ(LSExtra_CabGetString(c, "s"), "text");
  EXPECT_EQ(host::text::toUtf8(LSExtra_CabGetText(c, "t")), "hé");
  EXPECT_EQ(LSExtra_CabGetType(c, "n"), LSCabNull);
  EXPECT_EQ(LSExtra_CabGetType(c, "missing"), LSCabNone);
  int32_t len = 0;
  // The block holds three bytes and no terminator, so the string needs the length.
  EXPECT_EQ(std::string(static_cast<const char*>(LSExtra_CabGetBinary(c, "bin", &len)), 3), "xyz");
  EXPECT_EQ(len, 3);
  std::size_t texts = host::text::liveTexts();
  LSExtra_CabDestroy(c);
  EXPECT_EQ(host::text::liveTexts(), texts - 1) << "the cabinet owned its text";
}

TEST_F(LibraryTest, CabinetDefaultsDescriptorAndMergeModes) {
  // The row with a null name ends the table. Later has no value, yet its key is known after the
  // merge below.
  const LSCabDefault rows[] = {{"On", LSCabBool, 0, 1, 0},
                               {"Count", LSCabInt, 0, 5, 0},
                               {"Later", LSCabNull, 0, 0, 0},
                               {nullptr, 0xFFFF, 0, 0, 0}};
  LSCab defaults = LSExtra_CabNewFromDefaults(rows);
  LSCab given = LSExtra_CabNew();
  LSExtra_CabPutInt(given, "Count", 9);
  LSCab copy = LSExtra_CabDup(given);
  LSExtra_CabMerge(copy, defaults, LSCabMergeFillMissing);
  EXPECT_EQ(LSExtra_CabGetInt(copy, "Count", 0), 9) << "given keys keep their values";
  EXPECT_EQ(LSExtra_CabGetBool(copy, "On", 0), 1);
  EXPECT_EQ(LSExtra_CabKnown(copy, "Later"), 1);
  LSCab all = LSExtra_CabNew();
  LSExtra_CabMerge(all, copy, LSCabMergeCopyAll);
  // Copying all overwrites: Count is 9 after the first merge and 5 after this one.
  LSExtra_CabMerge(all, defaults, LSCabMergeCopyAll);
  EXPECT_EQ(LSExtra_CabGetInt(all, "Count", 0), 5);
  // A merge leaves its source with the caller, so all four are destroyed here.
  for (LSCab x : {defaults, given, copy, all})
    LSExtra_CabDestroy(x);
}

TEST_F(LibraryTest, CabinetPointersAndSubCabinetsAreOwnedOnce) {
  gDestroyed = 0;
  LSCab c = LSExtra_CabNew();
  int object = 0;
  LSExtra_CabPutPointer(c, "p", "Thing*", &object, countDestroy);
  EXPECT_EQ(LSExtra_CabGetPointer(c, "p", "Thing*"), &object);
  EXPECT_EQ(LSExtra_CabGetPointer(c, "p", "Other*"), nullptr) << "the type name must match";
  LSCab dup = LSExtra_CabDup(c);
  LSExtra_CabDestroy(dup);
  EXPECT_EQ(gDestroyed, 0) << "a copy does not own the pointer";
  LSExtra_CabPutPointer(c, "p", "Thing*", &object, countDestroy); // replacing runs the old one
  EXPECT_EQ(gDestroyed, 1);

  LSCab sub = LSExtra_CabNew();
  LSExtra_CabPutInt(sub, "x", 1);
  // From here c owns sub, and the test must not destroy it until it is detached again.
  LSExtra_CabPutCab(c, "sub", sub);
  EXPECT_EQ(LSExtra_CabGetCab(c, "sub"), sub);
  LSExtra_CabPutCab(c, "sub", sub); // storing it again where it is changes nothing
  EXPECT_EQ(LSExtra_CabGetInt(LSExtra_CabGetCab(c, "sub"), "x", 0), 1);
  // c already holds sub, so putting c into sub would close a ring of owners.
  EXPECT_NE(testenv::raisedBy([&] { LSExtra_CabPutCab(sub, "loop", c); }), 0u) << "no cycles";
  EXPECT_NE(testenv::raisedBy([&] { LSExtra_CabPutCab(c, "again", sub); }), 0u) << "one owner";
  LSCab taken = LSExtra_CabDetachCab(c, "sub");
  EXPECT_EQ(taken, sub);
  // Detaching gives the ownership back, so the end of c no longer covers it.
  LSExtra_CabDestroy(taken);
  LSExtra_CabDestroy(c);
  // One run from the replacement and one from c; the destroyed copy added none.
  EXPECT_EQ(gDestroyed, 2) << "the cabinet's end ran the pointer's destroy procedure";
}

struct Seen {
  std::vector<std::string> keys;
  int stopAfter;
};
// Answers true while more keys are wanted: with stopAfter 2, 1 < 2 goes on and 2 < 2 stops, after
// the second key is stored.
LSBool collect(LSCab, const char* key, int16_t, void* state) {
  Seen* s = static_cast<Seen*>(state);
  s->keys.push_back(key);
  return static_cast<int>(s->keys.size()) < s->stopAfter;
}

TEST_F(LibraryTest, CabinetEnumerationKeepsStoreOrderAndStops) {
  LSCab c = LSExtra_CabNew();
  // These are in character order, where 11 comes before 2; an enumeration by number would put 2
  // first.
  for (const char* k : {"10", "11", "2", "a"})
    LSExtra_CabPutInt(c, k, 1);
  Seen all{{}, 100};
  LSExtra_CabEnum(c, collect, &all);
  EXPECT_EQ(all.keys, (std::vector<std::string>{"10", "11", "2", "a"}));
  Seen two{{}, 2};
  LSExtra_CabEnum(c, collect, &two);
  EXPECT_EQ(two.keys.size(), 2u);
  LSExtra_CabDestroy(c);
  EXPECT_NE(testenv::raisedBy([&] { LSExtra_CabNumKeys(c); }), 0u)
      << "a destroyed cabinet is refused";
}

} // namespace
