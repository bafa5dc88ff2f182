// The layout language: reading layouts from their bytes, the errors of layouts that cannot be
// read, and the exact placing with the fixed text metrics.
#include "host/core/error.h"
#include "host/dialogs/layout.h"
#include "host/text/text.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using host::dialogs::PlacedDialog;
using host::dialogs::PlacedItem;

std::map<std::string, std::string> gTexts = {
    {"$$$/T/Title", "Sample"}, {"$$$/T/A", "&Alpha"}, {"$$$/T/Long", "one two three four"}};

// A name starting with "$$$" is a key into gTexts, and an unknown key comes back as its own text.
// Any other name is already the text.
std::u16string lookup(const std::string& name) {
  if (name.compare(0, 3, "$$$") != 0) return host::text::utf8ToUtf16(name);
  auto it = gTexts.find(name);
  return host::text::utf8ToUtf16(it == gTexts.end() ? name : it->second);
}

// The second argument to parse is the resource name that starts each error message, which the
// error test checks.
PlacedDialog placeText(const std::string& text) {
  auto root = host::dialogs::layout::parse(text, "layout \"t\" (EXVW 9)", lookup);
  return host::dialogs::place(root, lookup);
}

// The reference points into d, so d must outlive it. A missing id throws, which ends the test at
// once instead of comparing a wrong item.
const PlacedItem& item(const PlacedDialog& d, int32_t id) {
  for (auto& it : d.items)
    if (it.id == id) return it;
  throw std::runtime_error("no item " + std::to_string(id));
}

std::vector<int32_t> rect(const PlacedItem& it) {
  return {it.left, it.top, it.right, it.bottom};
}

// Packs four characters into one id, the first in the highest byte: "chk1" gives 0x63686B31. The
// char[5] parameter counts the closing zero, so a literal of another length does not compile.
// Going through uint8_t keeps a negative char from spreading its sign bits.
constexpr int32_t code(const char (&s)[5]) {
  return static_cast<int32_t>((uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
                              (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3])));
}

TEST(DialogLayout, PlacesAColumnWithFillWidthsVariablesAndStandardButtons) {
  PlacedDialog d =
      placeText("// a sample\n"
                "gW = zstring_width(zstring: '$$$/T/A') + max_char_width();\n"
                "dialog(name: '$$$/T/Title')\n"
                "{\n"
                "  static_text(item_id: 10, name: 'Hello world', alignment: align_fill);\n"
                "  check_box(item_id: 'chk1', name: '$$$/T/A', width: gW);\n"
                "  ok_cancel();\n"
                "}\n");
  EXPECT_EQ(d.title, u"Sample");
  EXPECT_EQ(d.width, 176);
  EXPECT_EQ(d.height, 88);
  EXPECT_EQ(rect(item(d, 10)), (std::vector<int32_t>{12, 12, 164, 28}));
  EXPECT_EQ(rect(item(d, code("chk1"))), (std::vector<int32_t>{12, 32, 60, 48}));
  EXPECT_EQ(item(d, code("chk1")).text, u"Alpha") << "the access marker is not part of the text";
  EXPECT_EQ(item(d, code("chk1")).type, "QDM Check Box Type");
  EXPECT_EQ(rect(item(d, 1)), (std::vector<int32_t>{12, 52, 84, 76}));
  EXPECT_EQ(rect(item(d, 2)), (std::vector<int32_t>{92, 52, 164, 76}));
  EXPECT_EQ(item(d, 1).text, u"OK");
  EXPECT_EQ(item(d, 2).text, u"Cancel");
  // Items in layout order; the toolkit tree has the dialog at its root.
  ASSERT_EQ(d.items.size(), 4u);
  EXPECT_EQ(d.items[0].id, 10);
  EXPECT_EQ(d.root.element, "dialog");
  ASSERT_EQ(d.root.children.size(), 3u);
  // The button pair stays one element with two children in the tree, while the flat item list
  // holds just the two buttons.
  EXPECT_EQ(d.root.children[2].element, "ok_cancel");
  EXPECT_EQ(d.root.children[2].children.size(), 2u);
}

TEST(DialogLayout, PlacesRowsClustersAndRadioGroups) {
  PlacedDialog d = placeText(
      "dialog(name: 'T', margin_width: 0) {\n"
      "  view(alignment: align_fill, align_children: align_row, child_horizontal: align_right,\n"
      "       width: 200) { button(item_id: 5, name: 'Go'); button(item_id: 6, name: 'Stop'); }\n"
      "  cluster(name: 'Group') {\n"
      "    radio(item_id: 1001, name: 'One');\n"
      "    radio(item_id: 1002, name: 'Two', placement: place_row);\n"
      "  }\n"
      "  group(item_id: 'rgrp') { radio(item_id: 1003, name: 'Three') }\n"
      "  radio(item_id: 1004, name: 'Four', group_id: 'rgrp')\n"
      "}");
  // The buttons and their gap take 72 + 8 + 72 = 152 of the row's 200, so right alignment starts
  // them at 48.
  EXPECT_EQ(rect(item(d, 5)), (std::vector<int32_t>{48, 0, 120, 24})) << "the row sits right";
  EXPECT_EQ(rect(item(d, 6)), (std::vector<int32_t>{128, 0, 200, 24}));
  // The cluster: its label line above, margins of 8.
  const PlacedItem& cluster = d.items[2];
  // The cluster has no item id, so it is fetched by position: it follows the two buttons, as the
  // plain view adds no item of its own.
  EXPECT_EQ(cluster.type, "QDM Item Group Type");
  EXPECT_EQ(cluster.text, u"Group");
  EXPECT_EQ(rect(cluster), (std::vector<int32_t>{0, 28, 120, 76}));
  // The top is the cluster's 28 plus 16 for the label line and 8 of margin. The second radio
  // shares this line because of place_row.
  EXPECT_EQ(rect(item(d, 1001)), (std::vector<int32_t>{8, 52, 56, 68}));
  EXPECT_EQ(rect(item(d, 1002)), (std::vector<int32_t>{64, 52, 112, 68}));
  // The cluster names no group id, so the test only asks that both radios share a group, whatever
  // its value.
  EXPECT_EQ(item(d, 1001).group, item(d, 1002).group);
  EXPECT_EQ(item(d, 1003).group, code("rgrp"));
  // This radio stands outside the group element and joins it through group_id alone.
  EXPECT_EQ(item(d, 1004).group, code("rgrp"));
}

TEST(DialogLayout, WrapsTextGreedilyWithFixedMetrics) {
  using host::dialogs::wrappedHeight;
  EXPECT_EQ(wrappedHeight(u"", 100), 0);
  EXPECT_EQ(wrappedHeight(u"abc", 100), 16);
  // 80 units hold ten characters: "one two three" would need 13, while "three four" fits exactly.
  // At 56 the limit is seven, so "three" and "four" each need a line.
  EXPECT_EQ(wrappedHeight(u"one two three four", 80), 32); // "one two", "three four"
  EXPECT_EQ(wrappedHeight(u"one two three four", 56), 48); // 7 per line
  EXPECT_EQ(wrappedHeight(u"abcdefghijkl", 40), 48);       // a long word is cut: 5, 5, 2
  EXPECT_EQ(wrappedHeight(u"a\n\nb", 400), 48);            // empty paragraph is a line
  EXPECT_EQ(wrappedHeight(u"abc", 0), 48);                 // at least one character a line
  // A doubled marker stands for one literal ampersand; a single one is dropped.
  EXPECT_EQ(host::dialogs::stripAccessMarkers(u"&Save && &Quit"), u"Save & Quit");
}

TEST(DialogLayout, StaticTextOfAFixedWidthGetsItsWrappedHeight) {
  PlacedDialog d = placeText("dialog(name: 'T') { static_text(item_id: 7, name: '$$$/T/Long', "
                             "width: 80); static_text(item_id: 8); }");
  // The four words wrap to two lines at width 80, so the height is 32. The next item starts 4
  // below, at 48, with no width but one line of height, unlike wrappedHeight, which gives 0 for an
  // empty text.
  EXPECT_EQ(rect(item(d, 7)), (std::vector<int32_t>{12, 12, 92, 44}));
  EXPECT_EQ(rect(item(d, 8)), (std::vector<int32_t>{12, 48, 12, 64}))
      << "an empty text keeps a line";
}

TEST(DialogLayout, ReadsUntilAZeroByteAndTakesCommentsAndEscapes) {
  std::string text = "/* block\ncomment */ dialog(name: 'It\\'s') { ok() }";
  // The zero byte is appended separately because a zero inside the literal would end the string
  // there. If reading went on past it, the words after it would be an error.
  text.push_back('\0');
  text += "garbage that is not read";
  PlacedDialog d = placeText(text);
  EXPECT_EQ(d.title, u"It's");
  // ok() was given no id, yet its button is found under 1.
  EXPECT_EQ(item(d, 1).type, "QDM Push Button Type");
}

TEST(DialogLayout, ALayoutThatCannotBeReadNamesTheResourceAndTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Each message is a fragment to be found in the full text, and some include the line number. In
  // the case with ok(), the clash arises because that element already takes id 1.
  const Case cases[] = {
      {"", "line 1: the layout has no dialog element"},
      {"dialog(name: 'x')\n{\n  check_box(item_id: 3, margin_width: 4);\n}",
       "line 3: check_box has no attribute 'margin_width'"},
      {"dialog(name: 'x') {\n frob(); }", "line 2: 'frob' is not an element"},
      {"dialog(name: 'x') { button(item_id: 'abc') }", "item_id must be a number or four"},
      {"dialog(name: 'x') { button(item_id: 5); button(item_id: 5) }", "item id 5 is used twice"},
      {"dialog(name: 'x') { ok(); button(item_id: 1) }", "item id 1 is used twice"},
      {"dialog(name: 'x') { gap(width: w) }", "'w' is not defined"},
      {"a = 1; a = 2; dialog() {}", "line 1: 'a' is assigned twice"},
      {"dialog() { gap(width: 4 / (2 - 2)) }", "division by zero"},
      {"dialog() { view(align_children: place_row) }", "is not a value of align_children"},
      {"dialog() { check_box() { } }", "check_box takes no children"},
      {"dialog() {\n\n  view() {", "line 3: the braces of view are not closed"},
      {"dialog(name: 'open) {}", "a string is not closed"},
      {"view() {}", "the layout's element must be dialog"},
      {"dialog() {} dialog() {}", "after the dialog element"},
      {"dialog() { dialog() {} }", "a dialog inside a dialog"},
      {"dialog(name: 'a', name: 'b') {}", "given twice"},
      {"dialog() { gap(width: 999999 * 2) }", "out of range"},
      {"dialog() { gap(height: -4) }", "must not be negative"},
      {"dialog() { button(name: 5) }", "name must be a string"},
      {"dialog() { gap(zstring: 'x') }", "zstring is only an argument of zstring_width"},
      {"dialog() { \x01 }", "unexpected byte 0x01"},
  };
  for (const Case& c : cases) {
    try {
      placeText(c.text);
      // Reached only when the layout was read without an error. An exception of another type is
      // not caught here and fails the test too.
      ADD_FAILURE() << "read: " << c.text;
    } catch (const host::HostError& e) {
      EXPECT_EQ(e.code(), LSErrDialogLayout) << c.text;
      std::string m = e.what();
      // rfind with position 0 can only match at the start, so this checks that the message opens
      // with the resource name and the line.
      EXPECT_EQ(m.rfind("layout \"t\" (EXVW 9), line ", 0), 0u) << m;
      EXPECT_NE(m.find(c.message), std::string::npos) << m;
    }
  }
}

TEST(DialogLayout, HostileLayoutsHitTheLimitsNotTheStack) {
  std::string deep = "dialog() ";
  for (int i = 0; i < 100; ++i)
    deep += "{ view() ";
  // A hundred nested views must end in a HostError, not in a crash from deep recursion.
  EXPECT_THROW(placeText(deep), host::HostError);
  std::string many = "dialog() {";
  for (int i = 0; i < 2100; ++i)
    many += "gap()";
  many += "}";
  try {
    placeText(many);
    ADD_FAILURE();
  } catch (const host::HostError& e) {
    // The text is checked as well as the type, so that a syntax error in the 2,100 gaps cannot
    // pass for the element limit.
    EXPECT_NE(std::string(e.what()).find("more than 2000 elements"), std::string::npos);
  }
  // 2u << 20 is 2,097,152 bytes of blanks. The dialog after them is valid by itself, so only the
  // length can cause the error.
  std::string big(2u << 20, ' ');
  EXPECT_THROW(placeText(big + "dialog() {}"), host::HostError);
}

} // namespace
