// The accessibility check's options layout (1) and the content-stream audit's results layout
// (7), built from the real library's resources and run as a user would run them.
#include "host/core/host.h"
#include "host/core/loader.h"
#include "host/core/resources.h"
#include "host/dialogs/dialogs.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace dm = host::dialogs;

// Packs four characters into an id, the first in the highest byte: "to  " gives 0x746F2020. The
// array of 5 counts the terminator, so a name of another length does not compile and short names
// need their trailing spaces.
constexpr int32_t cc(const char (&s)[5]) {
  return (int32_t(uint8_t(s[0])) << 24) | (int32_t(uint8_t(s[1])) << 16) |
         (int32_t(uint8_t(s[2])) << 8) | int32_t(uint8_t(s[3]));
}

// A copy of the dialog's state, so that tests can examine it after the dialog, the plugin and the
// host are gone.
struct Seen {
  std::string title;
  LSRect bounds{};
  struct Item {
    int32_t id;
    std::string type, text;
    LSRect r;
  };
  std::vector<Item> items;
  // Answers the first item with this id, or null. The pointer leads into items and is good only as
  // long as this record is unchanged and alive.
  const Item* find(int32_t id) const {
    for (const Item& i : items)
      if (i.id == id) return &i;
    return nullptr;
  }
};

// Builds layout `id` of the real library, runs it with `steps`, and answers what the dialog
// showed when it opened and the item that ended the run.
Seen runLayout(int32_t id, std::vector<dm::Step> steps, int32_t* result) {
  Seen seen;
  // The inner block ends the plugin object before the host stops.
  host::startHost();
  {
    host::Plugin plugin(VETTLERS_PLUGIN_PATH);
    // This function returns a value, and a fatal assertion can only be used in one that returns
    // void.
    EXPECT_TRUE(plugin.load());
    LWPluginRef ref = host::resources::pluginOf(plugin.handle());
    // The observer writes into the local record by reference. It is set before the run and removed
    // after it, so that no later run can call it once the record is gone.
    dm::setRunObserver([&](dm::DialogView& v) {
      seen.title = v.title();
      seen.bounds = v.bounds();
      for (dm::ItemView& it : v.items())
        seen.items.push_back({it.id(), it.type(), it.text(), it.bounds()});
    });
    // The steps must be waiting before the layout runs, because the run takes its input from this
    // queue.
    dm::queueRun(id, std::move(steps));
    *result = dm::runLayout(ref, id, "", true);
    dm::setRunObserver(nullptr);
    plugin.unload();
  }
  host::stopHost();
  return seen;
}

TEST(AccCheckOptionsLayout, HoldsTheItemsAndLabelsOfTheOptionsInTheirGroups) {
  int32_t result = 0;
  Seen s = runLayout(1, {}, &result);
  // Without steps the run ends with item 1, the button labelled "Start Checking".
  EXPECT_EQ(result, 1);
  EXPECT_EQ(s.title, "Accessibility Full Check");
  const std::vector<std::pair<int32_t, std::string>> labelled = {
      {cc("crlg"), "Create Accessibility Report"},
      {cc("lglc"), "Browse..."},
      {cc("hint"), "Include repair hints in Accessibility Report"},
      {cc("anot"), "Create comments in document"},
      {cc("allp"), "All pages in document"},
      {cc("curr"), "Only those pages selected in Pages panel"},
      {cc("slct"), "Pages from"},
      {cc("to  "), "to"},
      {cc("altt"), "Alternative descriptions are provided"},
      {cc("lang"), "Text language is specified"},
      {cc("cenc"), "Reliable character encoding is provided"},
      {cc("stru"), "All content is contained in the document structure"},
      {cc("name"), "All form fields have descriptions"},
      {cc("vald"), "List and table structure is correct"},
      {cc("tabo"), "Tab order is consistent with the structure order"},
      {1, "Start Checking"},
      {2, "Cancel"},
      {4, "Help"}};
  // A missing item stops the test here, before its text is read through a null pointer.
  for (const auto& l : labelled) {
    const Seen::Item* it = s.find(l.first);
    ASSERT_NE(it, nullptr) << dm::idText(l.first);
    EXPECT_EQ(it->text, l.second) << dm::idText(l.first);
  }
  // These items have no label to compare, so only their presence is checked.
  for (int32_t id : {cc("loca"), cc("FrPg"), cc("ToPg"), cc("rgrp")})
    EXPECT_NE(s.find(id), nullptr);
  // The groups are looked up by their text, as no id is expected of them.
  for (const char* cluster : {"Report and Comment Options", "Page Range", "Checking Options"}) {
    bool found = false;
    for (const Seen::Item& it : s.items)
      found = found || it.text == cluster;
    EXPECT_TRUE(found) << cluster;
  }

  // The report's dependants sit 20 to the right of its box; the folder line is 40 characters.
  const LSRect crlg = s.find(cc("crlg"))->r;
  for (int32_t id : {cc("lglc"), cc("loca"), cc("hint")})
    EXPECT_EQ(s.find(id)->r.left, crlg.left + 20);
  EXPECT_EQ(s.find(cc("anot"))->r.left, crlg.left);
  // At 8 units a character the 40 characters take 320.
  EXPECT_EQ(s.find(cc("loca"))->r.right - s.find(cc("loca"))->r.left, 40 * 8);
  // "Pages from", the two fields and "to" make one row, in that order.
  const int32_t row[] = {cc("slct"), cc("FrPg"), cc("to  "), cc("ToPg")};
  // Each item shares the first one's top and starts beyond the right edge of the one before it, so
  // the row can neither wrap nor overlap.
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(s.find(row[i])->r.top, s.find(row[0])->r.top);
    EXPECT_GT(s.find(row[i])->r.left, s.find(row[i - 1])->r.right);
  }
  // The buttons come last, below every option.
  EXPECT_GT(s.find(1)->r.top, s.find(cc("tabo"))->r.bottom);
}

TEST(AccCheckOptionsLayout, ThePageRadiosAreOneGroup) {
  int32_t result = 0;
  std::map<int32_t, int32_t> values;
  // Two radios are clicked in turn, and the second click must switch the first off. The values are
  // read in a step of their own, before the click on Cancel ends the dialog. If that step never
  // ran, the map would answer 0 for each id and the check for 1 would fail.
  runLayout(1,
            {dm::Step::click(cc("allp")), dm::Step::click(cc("slct")),
             dm::Step::inspectWith([&](dm::DialogView& v) {
               for (int32_t id : {cc("allp"), cc("curr"), cc("slct")})
                 values[id] = v.item(id).value();
             }),
             dm::Step::click(2)},
            &result);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(values[cc("allp")], 0);
  EXPECT_EQ(values[cc("curr")], 0);
  EXPECT_EQ(values[cc("slct")], 1);
}

// The numbered messages of the dictionary's source, in id order.
std::vector<std::pair<std::string, std::string>> messages() {
  std::ifstream in(std::string(VETTLERS_SOURCE_DIR) + "/plugin/resources/messages.txt");
  std::vector<std::pair<std::string, std::string>> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t eq = line.find(" = ");
    out.emplace_back(line.substr(0, eq), line.substr(eq + 3));
  }
  return out;
}

TEST(ContentStreamAuditLayout, ShowsEveryTextOfTheAuditWithACountAndBytesPerOperator) {
  int32_t result = 0;
  Seen s = runLayout(7, {}, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(s.title, "Audit Content Streams");

  std::vector<std::pair<std::string, std::string>> m = messages();
  // The loop below reads up to index 222, so there must be at least 223 messages.
  ASSERT_GT(m.size(), 222u);
  // Items may share a text, so texts are collected with repeats and only looked up by whether they
  // occur.
  std::multiset<std::string> shown;
  for (const Seen::Item& it : s.items)
    shown.insert(it.text);
  int operators = 0;
  for (std::size_t id = 137; id <= 222; ++id) {
    // A search that may match only at position 0 is a test for the prefix. It has 20 characters,
    // which is where the name is cut below.
    ASSERT_EQ(m[id].first.rfind("IDS_CONTNETSTMAUDIT_", 0), 0u) << id;
    std::string text = m[id].second;
    // The dialog shows the text without its access key marker, so the first '&' is dropped before
    // comparing.
    if (text.find('&') != std::string::npos) text.erase(text.find('&'), 1); // an access key
    EXPECT_EQ(shown.count(text) > 0, true) << id << " " << m[id].first;
    const std::string name = m[id].first.substr(20);
    // The names listed here are headings, totals and notices; what remains are operators. Ids 137
    // to 222 are 86 messages, and 12 of them are excluded, which leaves 74.
    if (!(name == "MENU_NAME" || name == "BATCH_NAME" || name == "REPORT_HEADER" ||
          name == "DOC_NEEDS_FULL_SAVE" || name == "FILESIZE" || name == "APPENDSAVE_WARN" ||
          name.rfind("TOTAL_", 0) == 0 || name == "OPCODE" || name == "OPDESCRIP" ||
          name == "NUMBERSEEN" || name == "NUMBERBYTES"))
      ++operators;
  }
  EXPECT_EQ(operators, 74);
  // Each operator's row holds its count and its bytes, level with its description.
  for (int i = 0; i < operators; ++i) {
    // Counts are numbered from 1000 and bytes from 2000 in the same order, so the last of the 74
    // rows has the items 1073 and 2073.
    const Seen::Item* seenCount = s.find(1000 + i);
    const Seen::Item* bytes = s.find(2000 + i);
    ASSERT_NE(seenCount, nullptr) << i;
    ASSERT_NE(bytes, nullptr) << i;
    EXPECT_EQ(seenCount->r.top, bytes->r.top) << i;
    EXPECT_LT(seenCount->r.right, bytes->r.left) << i;
  }
  for (int32_t id : {3000, 3001, 3002, 3100, 3101, cc("adit")})
    EXPECT_NE(s.find(id), nullptr);
  // Every item lies inside the dialog.
  for (const Seen::Item& it : s.items) {
    EXPECT_GE(it.r.left, 0);
    EXPECT_LE(it.r.right, s.bounds.right);
    EXPECT_LE(it.r.bottom, s.bounds.bottom);
  }
}

// Runs the same two layouts through the command line in a separate process, and judges them by the
// exit status and the printed text alone.
TEST(AccCheckLayouts, LudoBuildsAndRunsBoth) {
  testenv::ProcessRun r = testenv::runLudo("dialog 7");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("dialog \"Audit Content Streams\" (EXVW 7)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"Set line width\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result: 1"), std::string::npos) << r.out;

  // The process id keeps test runs going on at the same time from sharing a script file.
  const std::string script = "/tmp/vettlers-acclayout-" + std::to_string(getpid()) + ".txt";
  // The script ends with a click on item 2, so the expected result is 2; the run above had no
  // script and ended with 1. The unnamed stream is closed by the end of the statement, before the
  // other process reads the file.
  std::ofstream(script)
      << "dialog 1\n  click 'crlg'\n  click 'slct'\n  text 'FrPg' \"2\"\n  click 2\n";
  r = testenv::runLudo("dialog 1 --script " + script);
  // Removed before the checks, so that a failed one leaves no file behind.
  std::remove(script.c_str());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("dialog \"Accessibility Full Check\" (EXVW 1)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"Start Checking\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result: 2"), std::string::npos) << r.out;
}

} // namespace
