// The atom table: texts keep their atoms as the index grows, and look-ups go by the whole text.
#include "host/core/atoms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(AtomTable, TextsKeepTheirAtomsThroughGrowth) {
  // Texts that share prefixes, differ only in length or last byte, and some long ones, enough
  // to grow the index several times. A prefix unique to this test keeps them new.
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    std::string t = "AtomTableTest" + std::to_string(i);
    if (i % 7 == 0) t += std::string(40, 'x');
    texts.push_back(t);
  }
  texts.push_back("AtomTableTest");
  texts.push_back("AtomTableTes");
  const std::size_t before = host::atomCount();
  std::vector<LSAtom> atoms;
  for (const std::string& t : texts) {
    LSAtom probe = 0;
    EXPECT_FALSE(host::atomExists(t.c_str(), &probe)) << t;
    atoms.push_back(host::atom(t.c_str()));
    EXPECT_EQ(atoms.back(), static_cast<LSAtom>(before + atoms.size() - 1)) << t;
  }
  EXPECT_EQ(host::atomCount(), before + texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(host::atom(texts[i].c_str()), atoms[i]) << texts[i];
    LSAtom found = LSAtomNull;
    EXPECT_TRUE(host::atomExists(texts[i].c_str(), &found));
    EXPECT_EQ(found, atoms[i]);
    EXPECT_EQ(std::string(host::atomText(atoms[i])), texts[i]);
  }
  EXPECT_EQ(host::atomCount(), before + texts.size());
  EXPECT_FALSE(host::atomExists("AtomTableTest3000", nullptr));
  EXPECT_FALSE(host::atomExists(nullptr, nullptr));
}

} // namespace
