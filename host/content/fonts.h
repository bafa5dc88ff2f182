// What the page content layer needs of a font: how its strings split into character codes, how
// wide each glyph is, how tall its glyphs stand, and which character a code stands for.
//
// Widths come from the font dictionary (/Widths, /FirstChar and /MissingWidth of simple fonts;
// /W and /DW of a composite font's descendant); a standard 14 font without /Widths takes its
// glyph widths from the AFM metrics of the URW base-35 fonts (docs/page-content.md).
#ifndef HOST_CONTENT_FONTS_H
#define HOST_CONTENT_FONTS_H

#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace host {
namespace content {

// One code of a shown string.
struct Code {
  uint32_t value = 0;
  int bytes = 1;
};

class FontInfo {
public:
  explicit FontInfo(QPDFObjectHandle font);

  // The codes of a string's bytes, in order; a final incomplete code is dropped.
  std::vector<Code> split(const std::string& bytes) const;
  // The glyph's horizontal advance in text space units per unit of font size.
  double width(const Code& code) const;
  // Whether word spacing applies: the single-byte code 32.
  static bool isSpace(const Code& code) { return code.bytes == 1 && code.value == 32; }
  // Glyph extent above and below the baseline, per unit of font size.
  double ascent() const { return ascent_; }
  double descent() const { return descent_; }

  // Whether the font maps a code to Unicode reliably (docs/page-content.md).
  bool reliable(const Code& code) const;
  // Whether a code stands for a space: code 32 of a simple font, or a code /ToUnicode maps to
  // white space. Words end there.
  bool blank(const Code& code) const;

  bool composite() const { return composite_; }

private:
  void loadSimple(QPDFObjectHandle font);
  void loadComposite(QPDFObjectHandle font);
  void loadToUnicode(QPDFObjectHandle stream);
  std::string glyphName(uint32_t code) const;

  bool composite_ = false;
  bool type3_ = false;
  double scale_ = 0.001; // glyph space to text space (Type 3: the font matrix)
  double ascent_ = 0.75;
  double descent_ = -0.25;
  // Simple fonts.
  std::map<uint32_t, double> widths_; // by code, in glyph units
  double missingWidth_ = 0;
  std::vector<std::string> encoding_; // 256 glyph names, empty where none
  const std::map<std::string, double>* afm_ = nullptr;
  // Composite fonts.
  struct Range {
    uint32_t low, high;
    int bytes;
  };
  std::vector<Range> codespace_;
  struct CidRange {
    uint32_t low, high, cid;
  };
  std::vector<CidRange> cidMap_; // empty: CID = code
  std::map<uint32_t, double> cidWidths_;
  double defaultWidth_ = 1000;
  bool unicodeOrdering_ = false;
  // Both.
  std::map<uint32_t, std::u32string> toUnicode_;
  bool hasToUnicode_ = false;
};

// The font for a font dictionary, made once per dictionary and kept by the caller's cache.
class FontCache {
public:
  const FontInfo& get(QPDFObjectHandle font);

private:
  std::map<std::string, std::unique_ptr<FontInfo>> byKey_;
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
