// What the page content layer needs of a font: how its strings split into character codes, how
// wide each glyph is, how tall its glyphs stand, and which character a code stands for.
//
// Widths come from the font dictionary (/Widths, /FirstChar and /MissingWidth of simple fonts;
// /W and /DW of a composite font's descendant); a standard 14 font without /Widths takes its
// glyph widths from the AFM metrics of the URW base-35 fonts (docs/page-content.md).
//
// Everything a glyph needs is looked up by character code: a simple font fills a table of its
// 256 codes when it loads; a composite font keeps its maps as sorted ranges and remembers each
// code it was asked about. The maps a font reads from streams (/ToUnicode, an embedded CMap)
// are parsed once per stream and shared by every font of the document that names it.
#ifndef HOST_CONTENT_FONTS_H
#define HOST_CONTENT_FONTS_H

#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace host {
namespace content {

// One code of a shown string.
struct Code {
  uint32_t value = 0;
  int bytes = 1;
};

// What the font says of one code.
struct GlyphFacts {
  double width = 0;      // horizontal advance in text space units per unit of font size
  bool reliable = false; // maps to Unicode reliably (docs/page-content.md)
  bool blank = false;    // stands for a space: words end there
};

// Values by code over disjoint ranges, as a map assigned range by range, the later assignment
// winning where two overlap. Memory follows the ranges given, never the codes they span.
template <class T> class RangeMap {
public:
  struct Entry {
    uint32_t low, high;
    T value;
  };
  void assign(uint32_t low, uint32_t high, const T& value);
  // Sorts what was assigned for lookups; assign no more after it.
  void freeze();
  const Entry* find(uint32_t code) const;
  std::size_t size() const { return frozen_ ? entries_.size() : building_.size(); }
  bool empty() const { return size() == 0; }

private:
  std::map<uint32_t, Entry> building_; // by low end, while assigning
  std::vector<Entry> entries_;         // sorted by low end, once frozen
  bool frozen_ = false;
};

template <class T> void RangeMap<T>::assign(uint32_t low, uint32_t high, const T& value) {
  if (high < low || frozen_) return;
  // An entry that starts below the new range and reaches into it keeps what lies outside.
  auto it = building_.upper_bound(low);
  if (it != building_.begin()) {
    auto prev = std::prev(it);
    Entry& p = prev->second;
    if (p.high >= low) {
      Entry right = p;
      bool keepRight = p.high > high;
      if (p.low < low)
        p.high = low - 1;
      else
        building_.erase(prev);
      if (keepRight) {
        right.low = high + 1;
        building_.emplace(right.low, right);
      }
    }
  }
  // Entries that start inside it go, but for what lies above it.
  for (it = building_.lower_bound(low); it != building_.end() && it->first <= high;) {
    Entry e = it->second;
    it = building_.erase(it);
    if (e.high > high) {
      e.low = high + 1;
      building_.emplace(e.low, e);
      break;
    }
  }
  building_.emplace(low, Entry{low, high, value});
}

template <class T> void RangeMap<T>::freeze() {
  if (frozen_) return;
  entries_.reserve(building_.size());
  for (auto& [low, e] : building_)
    entries_.push_back(e);
  building_.clear();
  frozen_ = true;
}

template <class T> const typename RangeMap<T>::Entry* RangeMap<T>::find(uint32_t code) const {
  auto it = std::upper_bound(entries_.begin(), entries_.end(), code,
                             [](uint32_t c, const Entry& e) { return c < e.low; });
  if (it == entries_.begin()) return nullptr;
  --it;
  return code <= it->high ? &*it : nullptr;
}

// A /ToUnicode map as read: by code, the text (UTF-32) the code stands for. A range of codes
// mapped to one starting text keeps that text once: its codes count on from it.
class UnicodeMap {
public:
  explicit UnicodeMap(const std::string& data);
  // Whether the map has the code; when it has, what the code's text says of it.
  bool find(uint32_t code, bool* reliable, bool* blank) const;

private:
  struct Mapped {
    uint32_t origin; // the code the text belongs to; codes above it count on from its last
    uint32_t text;   // index in texts_
  };
  RangeMap<Mapped> map_;
  std::vector<std::u32string> texts_;
};

// An embedded CMap as read: its codespace ranges and its code-to-CID ranges.
struct CodeMap {
  struct Range {
    uint32_t low, high;
    int bytes;
  };
  struct Cid {
    uint32_t origin, cid; // the CID of code `origin`; codes above it count on from it
  };
  explicit CodeMap(const std::string& data);
  std::vector<Range> codespace;
  RangeMap<Cid> cids; // empty: CID = code
};

class FontCache;

class FontInfo {
public:
  // Maps the font shares with others come from `shared` (none: parsed for this font alone).
  explicit FontInfo(QPDFObjectHandle font, FontCache* shared = nullptr);

  // The codes of a string's bytes, in order; a final incomplete code is dropped.
  std::vector<Code> split(std::string_view bytes) const;
  // The same into out, which is emptied first.
  void split(std::string_view bytes, std::vector<Code>& out) const;
  // Width, mapping and blankness of a code, in one lookup.
  const GlyphFacts& facts(const Code& code) const {
    if (composite_) return compositeFactsOf(code.value);
    static const GlyphFacts none;
    return code.value < simple_.size() ? simple_[code.value] : none;
  }
  // The glyph's horizontal advance in text space units per unit of font size.
  double width(const Code& code) const { return facts(code).width; }
  // Whether word spacing applies: the single-byte code 32.
  static bool isSpace(const Code& code) { return code.bytes == 1 && code.value == 32; }
  // Glyph extent above and below the baseline, per unit of font size.
  double ascent() const { return ascent_; }
  double descent() const { return descent_; }

  // Whether the font maps a code to Unicode reliably (docs/page-content.md).
  bool reliable(const Code& code) const { return facts(code).reliable; }
  // Whether a code stands for a space: code 32 of a simple font, or a code /ToUnicode maps to
  // white space. Words end there.
  bool blank(const Code& code) const { return facts(code).blank; }

  bool composite() const { return composite_; }

private:
  void loadSimple(QPDFObjectHandle font);
  void loadComposite(QPDFObjectHandle font, FontCache* shared);
  GlyphFacts compositeFacts(uint32_t code) const;
  const GlyphFacts& compositeFactsOf(uint32_t code) const;

  bool composite_ = false;
  double scale_ = 0.001; // glyph space to text space (Type 3: the font matrix)
  double ascent_ = 0.75;
  double descent_ = -0.25;
  std::shared_ptr<const UnicodeMap> toUnicode_; // null without /ToUnicode
  // Simple fonts: each code's facts, filled when the font loads.
  std::vector<GlyphFacts> simple_;
  // Composite fonts.
  std::shared_ptr<const CodeMap> cmap_; // an embedded CMap; null for a named one
  std::vector<CodeMap::Range> codespace_;
  RangeMap<double> cidWidths_;
  double defaultWidth_ = 1000;
  bool unicodeOrdering_ = false; // no /ToUnicode needed: its characters map through its CMap
  mutable std::unordered_map<uint32_t, GlyphFacts> seen_; // codes asked about so far
};

// The fonts of one document, each made once per font dictionary, and the maps they share,
// each parsed once per stream. The document's content layer keeps one and clears it when the
// document changes.
class FontCache {
public:
  const FontInfo& get(QPDFObjectHandle font);
  std::shared_ptr<const UnicodeMap> unicodeMap(QPDFObjectHandle stream);
  std::shared_ptr<const CodeMap> codeMap(QPDFObjectHandle stream);
  void clear();

private:
  struct Entry {
    QPDFObjectHandle font; // held, so that a direct font's address stays its own
    std::unique_ptr<FontInfo> info;
  };
  std::map<QPDFObjGen, Entry> indirect_;
  std::unordered_map<const void*, Entry> direct_;
  std::map<QPDFObjGen, std::shared_ptr<const UnicodeMap>> unicodeMaps_;
  std::map<QPDFObjGen, std::shared_ptr<const CodeMap>> codeMaps_;
};

// Glyph names: whether a name belongs to the standard Latin character set, and the AFM
// widths of a standard 14 font by glyph name (null for any other font name).
bool isStandardLatinGlyph(const std::string& name);
const std::map<std::string, double>* standardFontWidths(const std::string& baseFont);
// The folder the AFM files are read from: $LUDO_AFM_DIR, else the URW base-35 folder.
std::string afmFolder();

} // namespace content
} // namespace host

#endif
