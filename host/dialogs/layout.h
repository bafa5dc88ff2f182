// The dialog layout language (docs/layouts.md): a parser over the layout's bytes and the placing
// of its elements with the fixed text metrics.
#ifndef HOST_DIALOGS_LAYOUT_H
#define HOST_DIALOGS_LAYOUT_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {
namespace dialogs {

// Fixed text metrics: every layout position and every wrapped height is exact.
constexpr int32_t kCharWidth = 8;
constexpr int32_t kLineHeight = 16;

// Number of characters of a text as laid out (code points).
int32_t textChars(const std::u16string& text);
// Height of a text wrapped at a width; 0 for an empty text.
int32_t wrappedHeight(const std::u16string& text, int32_t width);
// A label without its access-key markers: "&x" is "x", "&&" is "&".
std::u16string stripAccessMarkers(const std::u16string& label);

namespace layout {

enum class Kind {
  Dialog,
  View,
  Cluster,
  Group,
  CheckBox,
  Radio,
  Button,
  StaticText,
  EditText,
  ListBox,
  PopupList,
  EditPopup,
  HierListBox,
  Gap,
  Ok,
  OkCancel,
  OkCancelHelp
};

enum class Align { None, Left, Right, Center, Top, Fill, Row, Proportional };

struct Element {
  Kind kind = Kind::Gap;
  int line = 0;
  std::optional<std::string> name; // a "$$$" key or a literal text
  std::optional<std::string> okName;
  int32_t itemID = 0;
  int32_t groupID = 0;
  int32_t targetID = 0;
  int32_t firstTab = 0;
  int32_t nextTab = 0;
  std::optional<int32_t> width, height, margin;
  bool placeRow = false;
  Align alignChildren = Align::None;
  Align alignment = Align::None;
  Align childHorizontal = Align::None;
  std::vector<Element> children;
};

// The text a label name stands for: the dictionary's text for a "$$$" key (with its access
// markers), or the name itself.
using TextLookup = std::function<std::u16string(const std::string& name)>;

// Parses a layout. `what` names it in messages, e.g. "layout \"qdmX\" (EXVW 2)". A layout that
// cannot be read throws HostError(LSErrDialogLayout) naming it and the line.
Element parse(const std::string& bytes, const std::string& what, const TextLookup& texts);

const char* kindName(Kind kind);

} // namespace layout

// What placing a layout gives: the dialog's size and title, its items in layout order and the
// tree of toolkit nodes (one per element except gaps).
struct PlacedItem {
  int32_t id = 0;
  std::string type;
  std::u16string text;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t group = 0; // a radio's group id (or the index + 1 of an unnamed group, negated)
  bool list = false; // has a plain list
  bool hierarchy = false;
  int32_t nextTab = 0;
};

struct PlacedNode {
  std::string element;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int item = -1; // index into items, or -1
  std::vector<PlacedNode> children;
};

struct PlacedDialog {
  std::u16string title;
  int32_t width = 0, height = 0;
  int32_t firstTab = 0, targetID = 0;
  std::vector<PlacedItem> items;
  PlacedNode root;
};

PlacedDialog place(const layout::Element& root, const layout::TextLookup& texts);

} // namespace dialogs
} // namespace host

#endif
