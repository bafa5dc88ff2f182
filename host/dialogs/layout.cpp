/*
 * Turns the text of a dialog layout into a tree of elements, then turns that tree into items with
 * rectangles. Parsing is a single recursive-descent pass with one token of lookahead, so a
 * variable must be assigned before it is used; a layout that cannot be read ends in a HostError
 * naming the source and line. Placing then works in two directions: widths are measured from the
 * leaves up, and positions and heights are settled from the root down, since wrapped text has no
 * height until its width is fixed. Both halves look texts up through the caller's function and
 * measure them after dropping access markers. Widths come from a fixed character width, not from a
 * font.
 */
#include "layout.h"

#include "dialogs.h"
#include "host/core/error.h"
#include "hostapi/utf16.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace host {
namespace dialogs {

// Counts code points, so a surrogate pair is one character and an unpaired surrogate also counts
// as one. Widths and wrapping both rest on this count.
int32_t textChars(const std::u16string& text) {
  int32_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (LSUnicodeIsHighSurrogate(text[i]) && i + 1 < text.size() &&
        LSUnicodeIsLowSurrogate(text[i + 1]))
      ++i;
    ++n;
  }
  return n;
}

// Answers 0 for empty text, so callers that want at least one line must see to it themselves. Any
// other text gives at least one line per paragraph.
int32_t wrappedHeight(const std::u16string& text, int32_t width) {
  if (text.empty()) return 0;
  // At least one character per line, even for width 0; the cutting loop below would never end if
  // this were 0.
  const int32_t perLine = std::max<int32_t>(1, width / kCharWidth);
  int32_t lines = 0;
  std::size_t start = 0;
  for (;;) {
    // Each newline starts a paragraph, and an empty paragraph still takes a line: "a\n" is two
    // lines high.
    std::size_t end = text.find(u'\n', start);
    std::u16string para =
        text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    // Greedy wrap of one paragraph: words joined by single blanks.
    int32_t paraLines = 1, used = 0;
    std::size_t i = 0;
    while (i < para.size()) {
      while (i < para.size() && para[i] == u' ')
        ++i;
      if (i >= para.size()) break;
      std::size_t j = i;
      while (j < para.size() && para[j] != u' ')
        ++j;
      int32_t word = textChars(para.substr(i, j - i));
      // The extra 1 is the blank before the word. With 10 characters per line, "hello big world"
      // fills 5, then 9, and "world" would make 15, so it starts line two.
      if (used > 0 && used + 1 + word <= perLine) {
        used += 1 + word;
      } else {
        // The first word uses the line already counted in paraLines; only a later word opens a new
        // one. A word of 25 characters at 10 per line then adds two more lines and leaves 5 used
        // on the third.
        if (used > 0) ++paraLines;
        // A word longer than a line is cut into full lines.
        while (word > perLine) {
          word -= perLine;
          ++paraLines;
        }
        used = word;
      }
      i = j;
    }
    lines += paraLines;
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return lines * kLineHeight;
}

// An '&' is dropped and the character after it kept, whatever it is: "&File" gives "File" and "A
// && B" gives "A & B". An '&' at the very end is dropped.
std::u16string stripAccessMarkers(const std::u16string& label) {
  std::u16string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == u'&' && i + 1 < label.size())
      ++i;
    else if (label[i] == u'&')
      continue;
    out.push_back(label[i]);
  }
  return out;
}

namespace layout {
namespace {

constexpr std::size_t kMaxText = 1u << 20;
constexpr int kMaxDepth = 32;
constexpr int kMaxElements = 2000;
constexpr std::size_t kMaxString = 1024;
// Bounds number literals and the results of arithmetic, on both sides of zero. Two values in range
// multiply to at most 10^12, which int64_t holds, and a checked result fits the int32_t fields of
// an element.
constexpr int64_t kMaxValue = 1000000;

enum class Tok { Ident, Number, String, Punct, End };

// One lexed token. Which field counts depends on kind: text for Ident and String (quotes and
// escapes already removed), number for Number, punct for Punct. The line is where the token
// starts.
struct Token {
  Tok kind = Tok::End;
  std::string text;
  int64_t number = 0;
  char punct = 0;
  int line = 1;
};

struct KindInfo {
  const char* name;
  Kind kind;
};
// Maps element names to kinds for the parser, and kinds back to names for kindName, so a new kind
// needs its row here for both directions.
const KindInfo kKinds[] = {
    {"dialog", Kind::Dialog},
    {"view", Kind::View},
    {"cluster", Kind::Cluster},
    {"group", Kind::Group},
    {"check_box", Kind::CheckBox},
    {"radio", Kind::Radio},
    {"button", Kind::Button},
    {"static_text", Kind::StaticText},
    {"edit_text", Kind::EditText},
    {"list_box", Kind::ListBox},
    {"popup_list", Kind::PopupList},
    {"edit_popup", Kind::EditPopup},
    {"hier_list_box", Kind::HierListBox},
    {"gap", Kind::Gap},
    {"ok", Kind::Ok},
    {"ok_cancel", Kind::OkCancel},
    {"ok_cancel_help", Kind::OkCancelHelp},
};

// Only these kinds may have braces with children and the attributes that arrange children.
bool isContainer(Kind k) {
  return k == Kind::Dialog || k == Kind::View || k == Kind::Cluster || k == Kind::Group;
}
bool isStandardButtons(Kind k) {
  return k == Kind::Ok || k == Kind::OkCancel || k == Kind::OkCancelHelp;
}

// Reads one layout. Between calls tok_ holds the next token not yet consumed and pos_ stands just
// behind it; each parsing method starts on its first token and leaves tok_ on the one after its
// last.
class Parser {
public:
  Parser(const std::string& bytes, const std::string& what, const TextLookup& texts)
      : what_(what), texts_(texts) {
    // The layout ends at the first zero byte, if there is one; what follows it is ignored and does
    // not count towards the size limit.
    std::size_t n = bytes.find('\0');
    text_ = bytes.substr(0, n);
    if (text_.size() > kMaxText) fail(1, "the layout is larger than 1 MiB");
    // Loads the first token, which run relies on.
    advance();
  }

  Element run() {
    // A name followed by '=' is an assignment; the first name without one must be the dialog.
    // Assignments therefore all come before the dialog element.
    while (tok_.kind == Tok::Ident && peekChar() == '=')
      assignment();
    if (tok_.kind == Tok::End) fail(tok_.line, "the layout has no dialog element");
    if (tok_.kind != Tok::Ident) fail(tok_.line, "expected the dialog element, found " + show());
    if (tok_.text != "dialog")
      fail(tok_.line, "the layout's element must be dialog, not " + tok_.text);
    Element root = element(0);
    if (isPunct(';')) advance();
    if (tok_.kind != Tok::End)
      fail(tok_.line, "unexpected " + show() + " after the dialog element");
    return root;
  }

private:
  // Every parse error goes out through here, so each carries the source's name and a line.
  [[noreturn]] void fail(int line, const std::string& message) const {
    throw HostError(LSErrDialogLayout, what_ + ", line " + std::to_string(line) + ": " + message);
  }

  // ---- lexer ----
  char peekChar() {
    // Works on a copy of the position, so looking ahead consumes nothing.
    std::size_t p = pos_;
    skipBlanks(p, nullptr);
    return p < text_.size() ? text_[p] : 0;
  }

  // Moves p past white space and both comment forms, repeating because they can alternate. With a
  // null line it is only a look ahead: lines are not counted, and an unclosed comment counts as
  // the end of the text, left for advance to report when it gets there.
  void skipBlanks(std::size_t& p, int* line) {
    for (;;) {
      while (p < text_.size() && std::isspace(static_cast<unsigned char>(text_[p]))) {
        if (text_[p] == '\n' && line) ++*line;
        ++p;
      }
      if (p + 1 < text_.size() && text_[p] == '/' && text_[p + 1] == '/') {
        while (p < text_.size() && text_[p] != '\n')
          ++p;
        continue;
      }
      if (p + 1 < text_.size() && text_[p] == '/' && text_[p + 1] == '*') {
        int startLine = line ? *line : 0;
        std::size_t close = text_.find("*/", p + 2);
        if (close == std::string::npos) {
          if (line) fail(startLine, "a comment is not closed");
          p = text_.size();
          return;
        }
        // Newlines inside the comment are counted here because p jumps over them; without this,
        // later errors would name too early a line.
        if (line)
          for (std::size_t k = p; k < close; ++k)
            if (text_[k] == '\n') ++*line;
        p = close + 2;
        continue;
      }
      return;
    }
  }

  void advance() {
    skipBlanks(pos_, &line_);
    // The old token is cleared first, so no field of it shows through in the new one.
    tok_ = Token{};
    tok_.line = line_;
    if (pos_ >= text_.size()) {
      tok_.kind = Tok::End;
      return;
    }
    unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (std::isalpha(c) || c == '_') {
      std::size_t s = pos_;
      while (pos_ < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
        ++pos_;
      tok_.kind = Tok::Ident;
      tok_.text = text_.substr(s, pos_ - s);
      if (tok_.text.size() > kMaxString) fail(line_, "a name is longer than 1024 bytes");
      return;
    }
    if (std::isdigit(c)) {
      int64_t v = 0;
      while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
        v = v * 10 + (text_[pos_] - '0');
        // Checked after each digit, so a very long row of digits is refused before v could
        // overflow. A minus sign is not part of the number; factor applies it.
        if (v > kMaxValue) fail(line_, "a number is out of range");
        ++pos_;
      }
      tok_.kind = Tok::Number;
      tok_.number = v;
      return;
    }
    if (c == '\'') {
      ++pos_;
      std::string s;
      for (;;) {
        // A string must close on its own line, so a forgotten quote is reported where it began.
        if (pos_ >= text_.size() || text_[pos_] == '\n') fail(tok_.line, "a string is not closed");
        char d = text_[pos_++];
        if (d == '\'') break;
        // A backslash escapes only a quote or another backslash. Before anything else it stays in
        // the string, so "\n" here is two characters and not a newline.
        if (d == '\\' && pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '\\'))
          d = text_[pos_++];
        s.push_back(d);
        if (s.size() > kMaxString) fail(tok_.line, "a string is longer than 1024 bytes");
      }
      tok_.kind = Tok::String;
      tok_.text = s;
      return;
    }
    // A '/' gets here only when it does not open a comment, since skipBlanks has already taken
    // those; it is then the division sign.
    if (std::string("(){},:;=+-*/").find(static_cast<char>(c)) != std::string::npos) {
      tok_.kind = Tok::Punct;
      tok_.punct = static_cast<char>(c);
      ++pos_;
      return;
    }
    // Control and non-ASCII bytes are shown in hex, so the message itself stays printable.
    if (c < 0x20 || c >= 0x7F) fail(line_, "unexpected byte 0x" + hex(c));
    fail(line_, std::string("unexpected character '") + static_cast<char>(c) + "'");
  }

  static std::string hex(unsigned c) {
    const char* d = "0123456789abcdef";
    return std::string{d[(c >> 4) & 15], d[c & 15]};
  }

  bool isPunct(char p) const { return tok_.kind == Tok::Punct && tok_.punct == p; }

  // Describes the current token for an error message; the contents of a string are left out.
  std::string show() const {
    switch (tok_.kind) {
    case Tok::Ident:
      return "'" + tok_.text + "'";
    case Tok::Number:
      return "the number " + std::to_string(tok_.number);
    case Tok::String:
      return "a string";
    case Tok::Punct:
      return std::string("'") + tok_.punct + "'";
    case Tok::End:
      break;
    }
    return "the end of the layout";
  }

  // Checks the current token before consuming it, so a failure still names the token that was
  // found.
  void expect(char p, const std::string& where) {
    if (!isPunct(p))
      fail(tok_.line, std::string("expected '") + p + "' " + where + ", found " + show());
    advance();
  }

  // ---- expressions ----
  int64_t checked(int64_t v, int line) const {
    if (v < -kMaxValue || v > kMaxValue) fail(line, "a value is out of range");
    return v;
  }

  // Sums of terms, taken left to right: 10 - 4 - 3 is 3. Products bind tighter because term reads
  // them whole. Each step is range checked, so a sum that leaves the range and would come back
  // into it is refused.
  int64_t expression() {
    int64_t v = term();
    while (isPunct('+') || isPunct('-')) {
      char op = tok_.punct;
      int line = tok_.line;
      advance();
      int64_t r = term();
      v = checked(op == '+' ? v + r : v - r, line);
    }
    return v;
  }

  // Also left to right, with division cutting off the fraction at once: 7 / 2 * 2 is 6, while 7 *
  // 2 / 2 is 7.
  int64_t term() {
    int64_t v = factor();
    while (isPunct('*') || isPunct('/')) {
      char op = tok_.punct;
      int line = tok_.line;
      advance();
      int64_t r = factor();
      if (op == '/' && r == 0) fail(line, "division by zero");
      v = checked(op == '*' ? v * r : v / r, line);
    }
    return v;
  }

  int64_t factor() {
    int line = tok_.line;
    if (tok_.kind == Tok::Number) {
      int64_t v = tok_.number;
      advance();
      return v;
    }
    if (isPunct('-')) {
      advance();
      // The sign takes in just the next factor, so -2 * 3 is (-2) * 3, and signs may be repeated.
      return checked(-factor(), line);
    }
    if (isPunct('(')) {
      advance();
      int64_t v = expression();
      expect(')', "to close the parenthesis");
      return v;
    }
    if (tok_.kind == Tok::Ident) {
      std::string name = tok_.text;
      advance();
      // A name before '(' is always a function, even when a variable has the same name.
      if (isPunct('(')) return function(name, line);
      auto it = vars_.find(name);
      if (it == vars_.end()) fail(line, "'" + name + "' is not defined");
      return it->second;
    }
    fail(line, "expected a value, found " + show());
  }

  // Entered with the name consumed and '(' current; the line is that of the name. Each function
  // consumes its own closing parenthesis.
  int64_t function(const std::string& name, int line) {
    advance(); // '('
    if (name == "max_char_width") {
      expect(')', "after max_char_width(");
      return kCharWidth;
    }
    if (name == "max") {
      // At least one argument is needed, because the first is read without looking for ')'.
      int64_t best = expression();
      while (isPunct(',')) {
        advance();
        best = std::max(best, expression());
      }
      expect(')', "to close max(");
      return best;
    }
    if (name == "zstring_width") {
      if (tok_.kind != Tok::Ident || tok_.text != "zstring")
        fail(tok_.line, "zstring_width takes zstring: followed by a key");
      advance();
      expect(':', "after zstring");
      if (tok_.kind != Tok::String) fail(tok_.line, "zstring_width needs a string");
      // Measures the text found for the key, not the key, and without access markers, so the width
      // matches the label as it is placed.
      std::u16string text = stripAccessMarkers(texts_(tok_.text));
      advance();
      expect(')', "to close zstring_width(");
      // Needs the range check because the length of the looked-up text is not bounded by the
      // limits on the layout.
      return checked(static_cast<int64_t>(textChars(text)) * kCharWidth, line);
    }
    fail(line, "'" + name + "' is not a function");
  }

  void assignment() {
    int line = tok_.line;
    std::string name = tok_.text;
    advance();
    expect('=', "in an assignment");
    int64_t v = expression();
    // The value is read before the name is stored, so "a = a + 1;" fails with a not being defined.
    // Variables cannot be changed once assigned.
    if (!vars_.emplace(name, v).second) fail(line, "'" + name + "' is assigned twice");
    expect(';', "after the assignment to " + name);
  }

  // ---- elements ----
  int32_t itemIdValue(const std::string& attr) {
    if (tok_.kind == Tok::String) {
      if (tok_.text.size() != 4)
        fail(tok_.line, attr + " must be a number or four characters, not '" + tok_.text + "'");
      uint32_t v = 0;
      for (unsigned char c : tok_.text)
        v = (v << 8) | c;
      advance();
      return static_cast<int32_t>(v);
    }
    return static_cast<int32_t>(expression());
  }

  std::string stringValue(const std::string& attr) {
    if (tok_.kind != Tok::String) fail(tok_.line, attr + " must be a string");
    std::string s = tok_.text;
    advance();
    return s;
  }

  // The caller passes the values its attribute accepts. Each name in those sets must also be in
  // kValues, or the lookup with at would throw something other than a HostError.
  Align alignValue(const std::string& attr, const std::set<std::string>& allowed) {
    if (tok_.kind != Tok::Ident || !allowed.count(tok_.text))
      fail(tok_.line, show() + " is not a value of " + attr);
    static const std::map<std::string, Align> kValues = {
        {"align_left", Align::Left},
        {"align_right", Align::Right},
        {"align_center", Align::Center},
        {"align_top", Align::Top},
        {"align_fill", Align::Fill},
        {"align_row", Align::Row},
        {"align_proportional", Align::Proportional}};
    Align a = kValues.at(tok_.text);
    advance();
    return a;
  }

  // Decides which kinds may carry an attribute. The name must already be known to be an attribute;
  // one not listed here is refused for every kind.
  bool takes(const Element& e, const std::string& attr) const {
    const Kind k = e.kind;
    if (attr == "width" || attr == "height" || attr == "target_id" || attr == "first_tab" ||
        attr == "next_tab")
      return true;
    if (attr == "placement" || attr == "alignment") return k != Kind::Dialog;
    if (attr == "name") return k != Kind::Gap && !isStandardButtons(k);
    if (attr == "item_id") return k != Kind::Dialog && k != Kind::Gap && !isStandardButtons(k);
    if (attr == "align_children" || attr == "child_horizontal" || attr == "margin_width")
      return isContainer(k);
    if (attr == "group_id") return k == Kind::Radio;
    if (attr == "ok_name") return isStandardButtons(k);
    return false;
  }

  void attribute(Element& e, const char* elementName) {
    if (tok_.kind != Tok::Ident) fail(tok_.line, "expected an attribute name, found " + show());
    std::string attr = tok_.text;
    int line = tok_.line;
    static const std::set<std::string> kKnown = {
        "name",         "item_id", "group_id",  "target_id",      "first_tab", "next_tab",
        "width",        "height",  "placement", "align_children", "alignment", "child_horizontal",
        "margin_width", "ok_name", "zstring"};
    // The checks go from the general to the particular, so the message tells an unknown name from
    // a known one on the wrong element and from a repeated one.
    if (!kKnown.count(attr)) fail(line, "'" + attr + "' is not an attribute");
    if (attr == "zstring") fail(line, "zstring is only an argument of zstring_width");
    if (!takes(e, attr)) fail(line, std::string(elementName) + " has no attribute '" + attr + "'");
    if (!seen_.insert(attr).second) fail(line, "the attribute '" + attr + "' is given twice");
    advance();
    expect(':', "after " + attr);
    if (attr == "name")
      e.name = stringValue(attr);
    else if (attr == "ok_name")
      e.okName = stringValue(attr);
    else if (attr == "item_id")
      e.itemID = itemIdValue(attr);
    else if (attr == "group_id")
      e.groupID = itemIdValue(attr);
    else if (attr == "target_id")
      e.targetID = itemIdValue(attr);
    else if (attr == "first_tab")
      e.firstTab = itemIdValue(attr);
    else if (attr == "next_tab")
      e.nextTab = itemIdValue(attr);
    else if (attr == "width" || attr == "height" || attr == "margin_width") {
      // Zero is accepted and differs from leaving the attribute out: a margin_width of 0 replaces
      // a dialog's default margin of 12.
      int64_t v = expression();
      if (v < 0) fail(line, attr + " must not be negative");
      (attr == "width"    ? e.width
       : attr == "height" ? e.height
                          : e.margin) = static_cast<int32_t>(v);
    } else if (attr == "placement") {
      if (tok_.kind != Tok::Ident || tok_.text != "place_row")
        fail(tok_.line, show() + " is not a value of placement");
      advance();
      e.placeRow = true;
    } else if (attr == "align_children") {
      e.alignChildren = alignValue(attr, {"align_left", "align_right", "align_center", "align_fill",
                                          "align_row", "align_top", "align_proportional"});
    } else {
      Align a = alignValue(attr, {"align_left", "align_right", "align_center", "align_fill"});
      (attr == "alignment" ? e.alignment : e.childHorizontal) = a;
    }
  }

  // Ids must be unique in the whole layout, across all nesting levels. 0 stands for no id and may
  // repeat.
  void claimId(int32_t id, int line) {
    if (id != 0 && !ids_.insert(id).second)
      fail(line, "the item id " + idText(id) + " is used twice");
  }

  Element element(int depth) {
    // The root has depth 0, so depths 0 to 31 are allowed. This also bounds the recursion here and
    // in the placing that follows.
    if (depth >= kMaxDepth) fail(tok_.line, "elements are nested more than 32 deep");
    if (++count_ > kMaxElements) fail(tok_.line, "the layout has more than 2000 elements");
    Element e;
    e.line = tok_.line;
    const KindInfo* info = nullptr;
    for (const KindInfo& k : kKinds)
      if (tok_.text == k.name) info = &k;
    if (!info) fail(tok_.line, "'" + tok_.text + "' is not an element");
    if (info->kind == Kind::Dialog && depth > 0) fail(tok_.line, "a dialog inside a dialog");
    e.kind = info->kind;
    advance();
    expect('(', std::string("after ") + info->name);
    std::set<std::string> outer;
    // Gives this element an empty set of attribute names, so a repeat is caught within one element
    // while other elements may use the same names.
    outer.swap(seen_);
    // The parentheses are required but may be empty, as in "gap()". A comma must be followed by
    // another attribute.
    if (!isPunct(')')) {
      attribute(e, info->name);
      while (isPunct(',')) {
        advance();
        attribute(e, info->name);
      }
    }
    seen_.swap(outer);
    expect(')', std::string("after the attributes of ") + info->name);
    claimId(e.itemID, e.line);
    // Standard buttons take no item_id but get the fixed ids 1, 2 and 4 in standardButtons.
    // Claiming them here makes an item_id of 2 clash with an ok_cancel anywhere in the layout.
    if (e.kind == Kind::Ok || e.kind == Kind::OkCancel || e.kind == Kind::OkCancelHelp)
      claimId(1, e.line);
    if (e.kind == Kind::OkCancel || e.kind == Kind::OkCancelHelp) claimId(2, e.line);
    if (e.kind == Kind::OkCancelHelp) claimId(4, e.line);
    if (isPunct('{')) {
      if (!isContainer(e.kind)) fail(tok_.line, std::string(info->name) + " takes no children");
      advance();
      while (!isPunct('}')) {
        // Reported at the line where the element starts, which is more use than the end of the
        // text.
        if (tok_.kind == Tok::End)
          fail(e.line, std::string("the braces of ") + info->name + " are not closed");
        if (tok_.kind != Tok::Ident) fail(tok_.line, "expected an element, found " + show());
        e.children.push_back(element(depth + 1));
        // The semicolon between children is optional.
        if (isPunct(';')) advance();
      }
      advance();
    }
    return e;
  }

  std::string text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  Token tok_;
  std::string what_;
  // Kept by reference, so the lookup function must outlive the parser; parse ensures that by
  // finishing within one call.
  const TextLookup& texts_;
  std::map<std::string, int64_t> vars_;
  std::set<std::string> seen_;
  std::set<int32_t> ids_;
  int count_ = 0;
};

} // namespace

// Throws HostError with LSErrDialogLayout when the text cannot be read. `what` only names the
// source in the message.
Element parse(const std::string& bytes, const std::string& what, const TextLookup& texts) {
  return Parser(bytes, what, texts).run();
}

const char* kindName(Kind kind) {
  for (const KindInfo& k : kKinds)
    if (k.kind == kind) return k.name;
  return "?";
}

} // namespace layout

// ---- placing ----
namespace {

using layout::Align;
using layout::Element;
using layout::Kind;

constexpr int32_t kLineGap = 4; // between lines of a column
constexpr int32_t kRowGap = 8;  // between elements of a line
constexpr int32_t kClusterLabel = kLineHeight;

// The default answer is reached for plain buttons alone: a dialog and a gap get no item, and the
// standard buttons are given their type directly.
const char* itemType(Kind k) {
  switch (k) {
  case Kind::View:
  case Kind::Cluster:
  case Kind::Group:
    return "QDM Item Group Type";
  case Kind::CheckBox:
    return "QDM Check Box Type";
  case Kind::Radio:
    return "QDM Radio Button Type";
  case Kind::StaticText:
    return "QDM Static Text Type";
  case Kind::EditText:
    return "QDM Edit Text Type";
  case Kind::ListBox:
    return "QDM List Box Type";
  case Kind::PopupList:
    return "QDM Popup List Type";
  case Kind::EditPopup:
    return "QDM Text Edit Popup Type";
  case Kind::HierListBox:
    return "QDM Hierarchy List Box Type";
  default:
    return "QDM Push Button Type";
  }
}

// Places one element tree. Nodes refer to their items by index in items_, and run hands that list
// over at its end, so a Placer serves for a single run.
class Placer {
public:
  Placer(const layout::TextLookup& texts) : texts_(texts) {}

  PlacedDialog run(const Element& root) {
    PlacedDialog d;
    if (root.name) d.title = stripAccessMarkers(texts_(*root.name));
    d.firstTab = root.firstTab;
    d.targetID = root.targetID;
    // The width is settled before arrange starts, as every height and position below depends on
    // it. Coordinates count from the dialog's own top left corner.
    int32_t w = natural(root);
    d.root = PlacedNode{};
    int32_t h = arrange(root, 0, 0, w, d.root, 0);
    d.width = w;
    d.height = h;
    d.items = std::move(items_);
    return d;
  }

private:
  std::u16string label(const Element& e) const {
    return e.name ? stripAccessMarkers(texts_(*e.name)) : std::u16string();
  }
  static int32_t chars(const std::u16string& t) { return textChars(t) * kCharWidth; }

  // The label plus 16, but never under 72: a label 40 wide gives 72, one 100 wide gives 116.
  int32_t buttonWidth(const std::u16string& t) const { return std::max(72, chars(t) + 16); }

  std::u16string standardLabel(const char* key, const char* fallback) const {
    std::u16string t = texts_(key);
    // A lookup that answers nothing, or just the key itself, counts as not found, and the fallback
    // is used.
    if (t.empty() || t == std::u16string(key, key + std::char_traits<char>::length(key))) {
      t.clear();
      for (const char* p = fallback; *p; ++p)
        t.push_back(static_cast<char16_t>(*p));
    }
    return stripAccessMarkers(t);
  }

  // Gives ids and labels in left-to-right order. Measuring and placing both call this, so the
  // width reserved fits the buttons later put there.
  std::vector<std::pair<int32_t, std::u16string>> standardButtons(const Element& e) const {
    std::vector<std::pair<int32_t, std::u16string>> b;
    std::u16string ok = e.okName ? stripAccessMarkers(texts_(*e.okName))
                                 : standardLabel("$$$/ControlsStrings/OK", "OK");
    b.push_back({1, ok});
    if (e.kind != Kind::Ok) b.push_back({2, standardLabel("$$$/ControlsStrings/Cancel", "Cancel")});
    if (e.kind == Kind::OkCancelHelp)
      b.push_back({4, standardLabel("$$$/ControlsStrings/Help", "Help")});
    return b;
  }

  // A given margin wins, even 0. The same margin applies on all four sides; topInset adds a
  // cluster's label line to the top.
  int32_t margin(const Element& e) const {
    if (e.margin) return *e.margin;
    if (e.kind == Kind::Dialog) return 12;
    if (e.kind == Kind::Cluster) return 8;
    return 0;
  }
  int32_t topInset(const Element& e) const {
    return margin(e) + (e.kind == Kind::Cluster ? kClusterLabel : 0);
  }

  // With these values all children share a single line, whatever their own placement says.
  static bool isRow(const Element& e) {
    return e.alignChildren == Align::Row || e.alignChildren == Align::Top ||
           e.alignChildren == Align::Proportional;
  }

  // The children grouped into lines.
  static std::vector<std::vector<const Element*>> lines(const Element& e) {
    // In a column, children A, B with place_row, and C give the lines {A, B} and {C}; place_row on
    // the first child has nothing to join and starts a line. The pointers refer to e.children, so
    // e must stay unchanged while they are used.
    std::vector<std::vector<const Element*>> out;
    for (const Element& c : e.children) {
      if (out.empty() || (!isRow(e) && !c.placeRow))
        out.push_back({&c});
      else
        out.back().push_back(&c);
    }
    return out;
  }

  int32_t leafNaturalWidth(const Element& e) const {
    switch (e.kind) {
    case Kind::StaticText:
      return chars(label(e));
    case Kind::CheckBox:
    case Kind::Radio:
      return 24 + chars(label(e));
    case Kind::Button:
      return buttonWidth(label(e));
    case Kind::EditText:
      return 80;
    case Kind::PopupList:
    case Kind::EditPopup:
      return 120;
    case Kind::ListBox:
    case Kind::HierListBox:
      return 160;
    case Kind::Ok:
    case Kind::OkCancel:
    case Kind::OkCancelHelp: {
      int32_t w = 0;
      // A gap goes before each button but the first: two buttons of 72 need 72 + 8 + 72 = 152.
      for (auto& b : standardButtons(e))
        w += (w ? kRowGap : 0) + buttonWidth(b.second);
      return w;
    }
    default:
      return 0;
    }
  }

  // The width an element asks for. A given width is taken as the whole width, margins included;
  // otherwise a container needs its widest line plus both margins, so a dialog whose widest line
  // is 152 asks for 152 + 2 * 12 = 176.
  int32_t natural(const Element& e) const {
    if (e.width) return *e.width;
    if (!layout::isContainer(e.kind)) return leafNaturalWidth(e);
    int32_t widest = 0;
    for (auto& line : lines(e)) {
      int32_t w = 0;
      for (const Element* c : line)
        w += (c != line.front() ? kRowGap : 0) + natural(*c);
      widest = std::max(widest, w);
    }
    return widest + 2 * margin(e);
  }

  // Static text grows with its wrapped lines, so the width passed must be the final one. Empty
  // static text still takes one line.
  int32_t leafHeight(const Element& e, int32_t width) const {
    if (e.height) return *e.height;
    switch (e.kind) {
    case Kind::StaticText:
      return std::max(kLineHeight, wrappedHeight(label(e), width));
    case Kind::CheckBox:
    case Kind::Radio:
      return kLineHeight;
    case Kind::ListBox:
    case Kind::HierListBox:
      return 96;
    case Kind::Gap:
      return 0;
    default:
      return 24;
    }
  }

  int addItem(const Element& e, int32_t id, const char* type, std::u16string text, int32_t l,
              int32_t t, int32_t r, int32_t b) {
    PlacedItem it;
    it.id = id;
    it.type = type;
    it.text = std::move(text);
    it.left = l;
    it.top = t;
    it.right = r;
    it.bottom = b;
    it.nextTab = e.nextTab;
    it.list = e.kind == Kind::ListBox || e.kind == Kind::PopupList || e.kind == Kind::EditPopup;
    it.hierarchy = e.kind == Kind::HierListBox;
    // A radio's own group_id wins over the group around it; outside any group currentGroup_ is 0.
    if (e.kind == Kind::Radio) it.group = e.groupID ? e.groupID : currentGroup_;
    items_.push_back(std::move(it));
    // Answers an index and not a pointer, because later items can make the vector move its
    // storage.
    return static_cast<int>(items_.size()) - 1;
  }

  // Places e at (x, y) with width w; answers its height and fills its node.
  int32_t arrange(const Element& e, int32_t x, int32_t y, int32_t w, PlacedNode& node, int depth) {
    node.element = layout::kindName(e.kind);
    node.left = x;
    node.top = y;
    node.right = x + w;
    if (!layout::isContainer(e.kind)) {
      int32_t h = leafHeight(e, w);
      node.bottom = y + h;
      if (layout::isStandardButtons(e.kind)) {
        // The buttons run from the left edge at their own widths; a wider element leaves the rest
        // empty on the right.
        int32_t bx = x;
        for (auto& b : standardButtons(e)) {
          int32_t bw = buttonWidth(b.second);
          PlacedNode child;
          child.element = "button";
          child.left = bx;
          child.top = y;
          child.right = bx + bw;
          child.bottom = y + h;
          child.item = addItem(e, b.first, "QDM Push Button Type", b.second, bx, y, bx + bw, y + h);
          node.children.push_back(std::move(child));
          bx += bw + kRowGap;
        }
      } else if (e.kind != Kind::Gap) {
        node.item = addItem(e, e.itemID, itemType(e.kind), label(e), x, y, x + w, y + h);
      }
      return h;
    }

    // A container: its own item first, so items come in layout order.
    int own = -1;
    // A cluster always has an item, while a view or group has one only when it has an id. Its
    // bottom is not known before the children are placed, so it is y for now and set at the end.
    if (e.kind == Kind::Cluster || (e.kind != Kind::Dialog && e.itemID != 0))
      own = addItem(e, e.itemID, itemType(e.kind), label(e), x, y, x + w, y);
    int32_t savedGroup = currentGroup_;
    // Only a group element starts a new radio group. Groups without an id get -1, -2 and so on,
    // which keeps their radios apart from each other.
    if (e.kind == Kind::Group) currentGroup_ = e.itemID ? e.itemID : -(++unnamedGroups_);

    const int32_t m = margin(e);
    // Cannot go below 0 when the margins are wider than a given width.
    const int32_t inner = std::max(0, w - 2 * m);
    // The alignment for lines in this container: child_horizontal first, then align_children if it
    // is a column value. The row values say nothing about the horizontal position, so they fall
    // back to left.
    const Align column = e.childHorizontal != Align::None               ? e.childHorizontal
                         : (e.alignChildren == Align::None || isRow(e)) ? Align::Left
                                                                        : e.alignChildren;
    int32_t cy = y + topInset(e);
    bool firstLine = true;
    for (auto& line : lines(e)) {
      if (!firstLine) cy += kLineGap;
      firstLine = false;
      std::vector<int32_t> widths;
      int32_t total = 0;
      for (const Element* c : line) {
        widths.push_back(natural(*c));
        total += widths.back();
      }
      total += kRowGap * static_cast<int32_t>(line.size() - 1);
      if (line.size() == 1) {
        const Element& c = *line.front();
        // An element alone on its line may override the container's alignment. Filling sets it to
        // the inner width, unless it has a width of its own.
        Align a = c.alignment != Align::None ? c.alignment : column;
        if (a == Align::Fill && !c.width) widths[0] = inner;
        total = widths[0];
      } else if (e.alignChildren == Align::Proportional && total < inner) {
        // The spare width is shared equally, with the rounding remainder going to the first
        // element. Widths 40, 50 and 60 with two gaps make 166; in 200 the spare 34 gives 11 each
        // and 1 left over, so they become 52, 61 and 71.
        int32_t extra = inner - total;
        int32_t each = extra / static_cast<int32_t>(line.size());
        for (std::size_t i = 0; i < widths.size(); ++i)
          widths[i] += each + (i == 0 ? extra - each * static_cast<int32_t>(line.size()) : 0);
        total = inner;
      }
      Align blockAlign = line.size() == 1 && line.front()->alignment != Align::None
                             ? line.front()->alignment
                             : column;
      // Filled lines and any other alignment start at the left margin. A line wider than the inner
      // width does too, since the shift is never negative: it sticks out on the right.
      int32_t cx = x + m;
      if (blockAlign == Align::Right)
        cx = x + m + std::max(0, inner - total);
      else if (blockAlign == Align::Center)
        cx = x + m + std::max(0, inner - total) / 2;
      int32_t lineHeight = 0;
      for (std::size_t i = 0; i < line.size(); ++i) {
        // The node is created in place and filled by the recursive call, which adds only to that
        // node's own children, so the reference stays valid.
        node.children.emplace_back();
        int32_t h = arrange(*line[i], cx, cy, widths[i], node.children.back(), depth + 1);
        // A gap still moves its neighbours by its width and height, but leaves no node and no
        // item.
        if (line[i]->kind == Kind::Gap) node.children.pop_back();
        // Elements of a line share their top edge, and the tallest one decides where the next line
        // begins.
        lineHeight = std::max(lineHeight, h);
        cx += widths[i] + kRowGap;
      }
      cy += lineHeight;
    }
    // For a cluster of two check boxes with default margins this is 8 + label line + box + 4 + box
    // + 8, that is three line heights plus 20.
    int32_t h = cy - y + m;
    if (e.children.empty()) h = topInset(e) + m;
    // A given height replaces the computed one without moving the children, which may then reach
    // past the bottom.
    if (e.height) h = *e.height;
    node.bottom = y + h;
    if (own >= 0) {
      // Reached by index, because adding the children's items may have moved the vector.
      items_[static_cast<std::size_t>(own)].bottom = y + h;
      node.item = own;
    }
    // Radios placed after this container belong to the outer group again.
    currentGroup_ = savedGroup;
    return h;
  }

  const layout::TextLookup& texts_;
  std::vector<PlacedItem> items_;
  int32_t currentGroup_ = 0;
  int32_t unnamedGroups_ = 0;
};

} // namespace

// The same text can be looked up more than once, in measuring and again in placing, so the lookup
// must give the same answer throughout or the widths will not fit the texts.
PlacedDialog place(const layout::Element& root, const layout::TextLookup& texts) {
  return Placer(texts).run(root);
}

} // namespace dialogs
} // namespace host
