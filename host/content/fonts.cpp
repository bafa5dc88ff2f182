/*
 * Works out, for the character codes of a PDF font, the width, whether the code has a usable
 * Unicode value and whether it is blank, plus the font's ascent and descent. FontCache builds one
 * FontInfo per font and shares parsed CMap streams between fonts. The FontInfo constructor reads
 * /ToUnicode first, because both loading paths rest on it. A simple font then fills a table of 256
 * codes at once, from its encoding, /Widths and AFM metrics. A composite font keeps code-to-CID
 * and CID-to-width maps and works out a code's facts when first asked. split() cuts a shown string
 * into the codes those facts are looked up by.
 */
#include "fonts.h"

#include "hostapi/utf16.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace host {
namespace content {

#include "encodings.inc"

namespace {

enum class Base { Standard, WinAnsi, MacRoman };

std::vector<std::string> makeBaseEncoding(Base base) {
  // Codes the encoding leaves undefined keep an empty name, which loadSimple later treats as
  // unreliable.
  std::vector<std::string> names(256);
  for (int c = 32; c < 127; ++c)
    names[c] = kAsciiNames[c - 32];
  // The tables are indexed from the first code of their loop: code 127 is entry 0 of the WinAnsi
  // and MacRoman tables, code 161 is entry 0 of the Standard one. A loop bound and its subtracted
  // offset must change together.
  if (base == Base::WinAnsi) {
    for (int c = 127; c < 256; ++c)
      names[c] = kWinAnsiHigh[c - 127];
  } else if (base == Base::MacRoman) {
    names[39] = "quotesingle";
    for (int c = 127; c < 256; ++c)
      names[c] = kMacRomanHigh[c - 127];
  } else {
    // Standard encoding has the curly quotes at 39 and 96, so these two overwrite what the shared
    // ASCII table gave.
    names[39] = "quoteright";
    names[96] = "quoteleft";
    for (int c = 161; c < 252; ++c)
      names[c] = kStandardHigh[c - 161];
  }
  return names;
}

// The 256 glyph names of a base encoding, made once.
const std::vector<std::string>& baseEncoding(Base base) {
  static const std::vector<std::string> standard = makeBaseEncoding(Base::Standard),
                                        winAnsi = makeBaseEncoding(Base::WinAnsi),
                                        macRoman = makeBaseEncoding(Base::MacRoman);
  // Any value other than the two named ones falls to Standard, which is also what loadSimple uses
  // for a font without a recognised encoding.
  return base == Base::WinAnsi ? winAnsi : base == Base::MacRoman ? macRoman : standard;
}

// The union of the glyph names in the three base encodings and the extra Latin list. It is built
// on the first call and kept; empty slots are left out so that an undefined code can never count
// as a known glyph.
const std::unordered_set<std::string>& latinSet() {
  static const std::unordered_set<std::string> set = [] {
    std::unordered_set<std::string> s;
    for (Base b : {Base::Standard, Base::WinAnsi, Base::MacRoman})
      for (const std::string& n : baseEncoding(b))
        if (!n.empty()) s.insert(n);
    for (const char* n : kLatinExtra)
      s.insert(n);
    return s;
  }();
  return set;
}

// Both digit bounds are inclusive, and upper and lower case digits are accepted.
bool isHexName(const std::string& hex, size_t minDigits, size_t maxDigits) {
  if (hex.size() < minDigits || hex.size() > maxDigits) return false;
  return std::all_of(hex.begin(), hex.end(),
                     [](char c) { return std::isxdigit((unsigned char)c); });
}

// "uniXXXX" (one or more groups of four hexadecimal digits) or "uXXXX" to "uXXXXXX".
bool isUnicodeGlyphName(const std::string& name) {
  // A name starting with "uni" is settled here and never tried under the "u" rule below.
  // "uni00410042" has eight digits, two groups, and passes; "union" leaves "on", which is no
  // multiple of four, and fails. At most 16 groups are accepted.
  if (name.rfind("uni", 0) == 0) {
    std::string hex = name.substr(3);
    return !hex.empty() && hex.size() % 4 == 0 && isHexName(hex, 4, 64);
  }
  if (name.size() > 1 && name[0] == 'u') return isHexName(name.substr(1), 4, 6);
  return false;
}

// The AFM file of each standard 14 font.
const char* afmFileOf(const std::string& family, bool bold, bool italic) {
  if (family == "Helvetica")
    return bold ? (italic ? "NimbusSans-BoldItalic" : "NimbusSans-Bold")
                : (italic ? "NimbusSans-Italic" : "NimbusSans-Regular");
  if (family == "Times")
    return bold ? (italic ? "NimbusRoman-BoldItalic" : "NimbusRoman-Bold")
                : (italic ? "NimbusRoman-Italic" : "NimbusRoman-Regular");
  if (family == "Courier")
    return bold ? (italic ? "NimbusMonoPS-BoldItalic" : "NimbusMonoPS-Bold")
                : (italic ? "NimbusMonoPS-Italic" : "NimbusMonoPS-Regular");
  // These two families have a single face, so the bold and italic flags are ignored.
  if (family == "Symbol") return "StandardSymbolsPS";
  if (family == "ZapfDingbats") return "D050000L";
  return nullptr;
}

// The standard font a base font name stands for, with its common aliases; false for others.
bool standardFamily(std::string name, std::string* family, bool* bold, bool* italic) {
  size_t plus = name.find('+');
  // Only a plus sign after exactly six characters marks a subset: "ABCDEF+Arial-BoldMT" becomes
  // "Arial-BoldMT", then "arial-boldmt", which gives Helvetica with bold set. Spaces are dropped
  // as well, so "Times New Roman" matches by its "times" prefix.
  if (plus == 6) name = name.substr(7); // a subset prefix
  std::string lower;
  for (char c : name)
    if (c != ' ') lower += char(std::tolower((unsigned char)c));
  *bold = lower.find("bold") != std::string::npos;
  *italic = lower.find("italic") != std::string::npos || lower.find("oblique") != std::string::npos;
  // The text families match by prefix, so style suffixes do not matter, while the two symbol fonts
  // must match whole. On a false return *family is untouched, but *bold and *italic have already
  // been written.
  auto starts = [&](const char* p) { return lower.rfind(p, 0) == 0; };
  if (starts("helvetica") || starts("arial"))
    *family = "Helvetica";
  else if (starts("times"))
    *family = "Times";
  else if (starts("courier"))
    *family = "Courier";
  else if (lower == "symbol")
    *family = "Symbol";
  else if (lower == "zapfdingbats")
    *family = "ZapfDingbats";
  else
    return false;
  return true;
}

// What is kept of one AFM file: widths by glyph name in the file's own units, and the font's
// built-in encoding as glyph names by code, empty where the file assigns none.
struct Afm {
  std::map<std::string, double> widths;
  std::vector<std::string> builtin = std::vector<std::string>(256);
};

// Carriage return counts as space, so files with CR LF line ends parse the same although lines are
// split at the line feed alone.
bool afmSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The next word of a field, from *at on; empty at the field's end.
std::string_view afmWord(std::string_view field, size_t* at) {
  size_t i = *at;
  while (i < field.size() && afmSpace(field[i]))
    ++i;
  size_t start = i;
  while (i < field.size() && !afmSpace(field[i]))
    ++i;
  *at = i;
  return field.substr(start, i - start);
}

// Reads an AFM file once per process and returns a pointer into the static cache, so it stays
// valid after the call. Null means that the file could not be read or held no glyph line; that
// result is cached too, so the disk is not tried again for each font.
const Afm* loadAfm(const std::string& file) {
  static std::map<std::string, std::unique_ptr<Afm>> cache;
  auto it = cache.find(file);
  if (it != cache.end()) return it->second.get();
  auto afm = std::make_unique<Afm>();
  std::string text;
  {
    std::ifstream in(afmFolder() + "/" + file + ".afm", std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool any = false;
  for (size_t lineStart = 0; lineStart < text.size();) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    std::string_view line(text.data() + lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    // Only character metric lines matter; the header, kerning and composite sections are passed
    // over.
    if (line.substr(0, 2) != "C ") continue;
    // C code ; WX width ; N name ; ...
    int code = -1;
    double wx = 0;
    std::string name;
    // The bound is inclusive because a field may start right at the line's end; the last field
    // sets fieldStart one past it and ends the loop. For "C 65 ; WX 722 ; N A ;" the fields give
    // code 65, width 722 and name "A".
    for (size_t fieldStart = 0; fieldStart <= line.size();) {
      size_t fieldEnd = line.find(';', fieldStart);
      if (fieldEnd == std::string_view::npos) fieldEnd = line.size();
      std::string_view field = line.substr(fieldStart, fieldEnd - fieldStart);
      fieldStart = fieldEnd + 1;
      size_t at = 0;
      std::string_view key = afmWord(field, &at);
      std::string value(afmWord(field, &at));
      if (key == "C")
        code = int(std::strtol(value.c_str(), nullptr, 10));
      else if (key == "WX")
        wx = std::strtod(value.c_str(), nullptr);
      else if (key == "N")
        name = value;
    }
    if (name.empty()) continue;
    afm->widths[name] = wx;
    // Glyphs outside the built-in encoding have code -1: they get a width by name but no slot
    // here, and can still be reached through /Differences.
    if (code >= 0 && code < 256) afm->builtin[size_t(code)] = name;
    any = true;
  }
  // The raw pointer is taken before the move, which leaves afm empty.
  const Afm* out = any ? afm.get() : nullptr;
  cache[file] = any ? std::move(afm) : nullptr;
  return out;
}

// Goes from a /BaseFont name to metrics: family and style, then file name, then the cached file.
// Null when the name is not a standard font's or its file gave nothing.
const Afm* standardAfm(const std::string& baseFont) {
  std::string family;
  bool bold = false, italic = false;
  if (!standardFamily(baseFont, &family, &bold, &italic)) return nullptr;
  const char* file = afmFileOf(family, bold, italic);
  return file ? loadAfm(file) : nullptr;
}

double number(QPDFObjectHandle o, double otherwise) {
  return o.isNumber() ? o.getNumericValue() : otherwise;
}

// The leading slash is removed, so results compare with plain words such as "Type0". Anything but
// a name gives an empty string, which matches none of them.
std::string nameOf(QPDFObjectHandle o) {
  return o.isName() ? o.getName().substr(1) : std::string();
}

// ---- CMap streams (codespace, CID and ToUnicode maps) ----

struct Token {
  // The default kind is End, so an empty Token marks the end of the data.
  enum Kind { Hex, Number, Word, Open, Close, End } kind = End;
  std::string text;    // hex bytes decoded, or the word
  long long value = 0; // numbers
};

// A small tokenizer for the PostScript-like text of CMaps. It drops comments, literal strings and
// the slash of names, so "/CMapName" arrives as the word "CMapName". Past the end, next() keeps
// returning End, so the parsing loops need no other end check.
class CMapReader {
public:
  explicit CMapReader(std::string data) : s_(std::move(data)) {}
  Token next() {
    for (;;) {
      while (pos_ < s_.size() && std::isspace((unsigned char)s_[pos_]))
        ++pos_;
      if (pos_ >= s_.size()) return Token{};
      char c = s_[pos_];
      if (c == '%') {
        while (pos_ < s_.size() && s_[pos_] != '\n' && s_[pos_] != '\r')
          ++pos_;
        continue;
      }
      // The doubled brackets have to be tested before the single one, or a dictionary opening
      // would be read as the start of a hex string.
      if (c == '<' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '<') {
        pos_ += 2;
        return Token{Token::Word, "<<"};
      }
      if (c == '>' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '>') {
        pos_ += 2;
        return Token{Token::Word, ">>"};
      }
      if (c == '<') {
        ++pos_;
        std::string digits;
        while (pos_ < s_.size() && s_[pos_] != '>') {
          if (std::isxdigit((unsigned char)s_[pos_])) digits += s_[pos_];
          ++pos_;
        }
        // Steps over the closing bracket. An unterminated string leaves pos_ one past the end,
        // which the greater-or-equal and less-than tests on pos_ allow for.
        ++pos_;
        // An odd last digit is taken as if followed by 0, the PDF rule for hex strings: "ABC"
        // gives the bytes AB C0.
        if (digits.size() % 2) digits += '0';
        std::string bytes;
        for (size_t i = 0; i < digits.size(); i += 2)
          bytes += char(std::strtol(digits.substr(i, 2).c_str(), nullptr, 16));
        return Token{Token::Hex, bytes};
      }
      if (c == '[') {
        ++pos_;
        return Token{Token::Open, "["};
      }
      if (c == ']') {
        ++pos_;
        return Token{Token::Close, "]"};
      }
      if (c == '(') { // literal strings appear only in headers: skip them
        int depth = 0;
        // Parentheses nest, so the string ends only when depth is back at 0. A backslash skips the
        // next character, which keeps escaped parentheses out of the count.
        while (pos_ < s_.size()) {
          char d = s_[pos_++];
          if (d == '\\')
            ++pos_;
          else if (d == '(')
            ++depth;
          else if (d == ')' && --depth == 0)
            break;
        }
        continue;
      }
      size_t start = pos_;
      while (pos_ < s_.size() && !std::isspace((unsigned char)s_[pos_]) &&
             std::string("<>[]()%/").find(s_[pos_]) == std::string::npos)
        ++pos_;
      // No word character was found, so one character must be consumed here or the loop would
      // never advance.
      if (pos_ == start) { // a name's slash, or a stray delimiter
        ++pos_;
        continue;
      }
      std::string word = s_.substr(start, pos_ - start);
      char* end = nullptr;
      long long v = std::strtoll(word.c_str(), &end, 10);
      // Only a word that is wholly a decimal integer is a Number; "1.5" stops at the point and
      // comes out as a Word.
      if (end && *end == 0 && !word.empty()) return Token{Token::Number, word, v};
      return Token{Token::Word, word};
    }
  }

private:
  std::string s_;
  size_t pos_ = 0;
};

// Reads the bytes as a big-endian number: 12 34 gives 0x1234. Bytes after the fourth are ignored,
// and no bytes give 0. The byte length is lost, so codes 41 and 0041 share the value 0x41.
uint32_t codeValue(std::string_view bytes) {
  uint32_t v = 0;
  for (size_t i = 0; i < bytes.size() && i < 4; ++i)
    v = (v << 8) | (unsigned char)bytes[i];
  return v;
}

// Decodes big-endian UTF-16. D83D DE00 joins into U+1F600, while a surrogate without its partner
// is kept as it is. A lone last byte is dropped, so a one-byte destination gives an empty text,
// which find() reports as unreliable.
std::u32string fromUtf16(const std::string& bytes) {
  std::u32string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t u = char32_t((unsigned char)bytes[i] << 8 | (unsigned char)bytes[i + 1]);
    if (LSUnicodeIsHighSurrogate(u) && i + 3 < bytes.size()) {
      char32_t lo = char32_t((unsigned char)bytes[i + 2] << 8 | (unsigned char)bytes[i + 3]);
      if (LSUnicodeIsLowSurrogate(lo)) {
        out += char32_t(LSUnicodeFromSurrogates(u, lo));
        i += 2;
        continue;
      }
    }
    out += u;
  }
  return out;
}

// Ranges wider than this are cut: a hostile map cannot make the host allocate for each code.
constexpr uint32_t kMaxRange = 65536;
// Bounds the stored texts of a UnicodeMap, the CID ranges of a CodeMap and the growth of a font's
// /W map.
constexpr size_t kMaxEntries = 1 << 20;

// Returns the stream decoded. A stream that cannot be decoded gives an empty string, so the maps
// built from it have no entries and the font falls back to its other sources instead of failing.
std::string streamData(QPDFObjectHandle stream) {
  if (!stream.isStream()) return std::string();
  try {
    auto buffer = stream.getStreamData(qpdf_dl_generalized);
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  } catch (std::exception&) {
    return std::string();
  }
}

// Whether a character is one of the values that stand for no character: U+0000 and the
// byte-order marks U+FEFF and U+FFFE.
bool noCharacter(char32_t u) {
  return u == 0 || u == 0xFEFF || u == 0xFFFE;
}

// Space, no-break space, ideographic space and tab.
bool whiteSpace(char32_t u) {
  return u == 0x20 || u == 0xA0 || u == 0x3000 || u == 9;
}

// The predefined character collections whose characters have a Unicode mapping of their own.
bool predefinedCollection(const std::string& registry, const std::string& ordering) {
  return registry == "Adobe" &&
         (ordering == "GB1" || ordering == "CNS1" || ordering == "Japan1" || ordering == "Korea1");
}

std::string textOf(QPDFObjectHandle o) {
  return o.isString() ? o.getUTF8Value() : std::string();
}

} // namespace

// ---- CMap streams ----

UnicodeMap::UnicodeMap(const std::string& data) {
  // Sections are recognised by their "begin" word; the count before it is ignored. Each section
  // loop ends at the first token that is not a hex string, normally the "end" word, so a malformed
  // entry costs the rest of its section and the outer loop looks for the next one.
  CMapReader r(data);
  auto mapOne = [&](uint32_t code, std::u32string text) {
    if (texts_.size() >= kMaxEntries) return;
    texts_.push_back(std::move(text));
    // The origin is the code itself, so find() adds an offset of 0 to a single mapping.
    map_.assign(code, code, Mapped{code, uint32_t(texts_.size() - 1)});
  };
  for (Token t = r.next(); t.kind != Token::End; t = r.next()) {
    if (t.kind != Token::Word) continue;
    if (t.text == "beginbfchar") {
      for (;;) {
        Token code = r.next();
        if (code.kind != Token::Hex) break;
        Token dst = r.next();
        if (dst.kind != Token::Hex || texts_.size() >= kMaxEntries) break;
        mapOne(codeValue(code.text), fromUtf16(dst.text));
      }
    } else if (t.text == "beginbfrange") {
      for (;;) {
        Token lo = r.next();
        if (lo.kind != Token::Hex) break;
        Token hi = r.next();
        if (hi.kind != Token::Hex) break;
        uint32_t low = codeValue(lo.text), high = codeValue(hi.text);
        // A reversed or too wide range shrinks to its first code: 0 to 0xFFFF differs by 65535 and
        // is kept, 0 to 0x10000 maps code 0 alone.
        if (high < low || high - low >= kMaxRange) high = low;
        Token dst = r.next();
        if (dst.kind == Token::Hex) {
          if (texts_.size() >= kMaxEntries) continue;
          // One text serves the whole range. The low code is stored as its origin, and find()
          // works out each code's own text from the distance to it.
          texts_.push_back(fromUtf16(dst.text));
          map_.assign(low, high, Mapped{low, uint32_t(texts_.size() - 1)});
        } else if (dst.kind == Token::Open) {
          uint32_t c = low;
          // An array gives each code its own text in turn. Items beyond the range's end are still
          // read, so that the reader stands after the closing bracket for the next range.
          for (Token item = r.next(); item.kind == Token::Hex; item = r.next())
            if (c <= high) mapOne(c++, fromUtf16(item.text));
        } else {
          break;
        }
      }
    }
  }
  map_.freeze();
}

// False means that the map has no entry for the code, and then neither output is written, so
// callers must supply their own values. True with *reliable false means that an entry exists but
// its text is empty or holds a value that stands for no character.
bool UnicodeMap::find(uint32_t code, bool* reliable, bool* blank) const {
  const auto* e = map_.find(code);
  if (!e) return false;
  const std::u32string& text = texts_[e->value.text];
  char32_t offset = char32_t(code - e->value.origin);
  bool ok = !text.empty(), spaces = !text.empty();
  for (size_t i = 0; i < text.size(); ++i) {
    // Within a range only the last character counts up. With codes 0x41 to 0x43 mapped from
    // U+0061, code 0x43 has offset 2 and gives U+0063.
    char32_t u = i + 1 == text.size() ? char32_t(text[i] + offset) : text[i];
    if (noCharacter(u)) ok = false;
    if (!whiteSpace(u)) spaces = false;
  }
  *reliable = ok;
  *blank = spaces;
  return true;
}

CodeMap::CodeMap(const std::string& data) {
  CMapReader r(data);
  struct Read {
    uint32_t low, high, cid;
  };
  // Ranges are collected first because they have to be assigned in reverse of the order they were
  // read.
  std::vector<Read> read;
  for (Token t = r.next(); t.kind != Token::End; t = r.next()) {
    if (t.kind != Token::Word) continue;
    if (t.text == "begincodespacerange") {
      for (;;) {
        Token lo = r.next();
        if (lo.kind != Token::Hex) break;
        Token hi = r.next();
        // Both ends must have the same length, one to four bytes, since that length becomes the
        // number of bytes split() takes for a code.
        if (hi.kind != Token::Hex || lo.text.size() != hi.text.size() || lo.text.empty() ||
            lo.text.size() > 4)
          break;
        codespace.push_back(Range{codeValue(lo.text), codeValue(hi.text), int(lo.text.size())});
      }
    } else if (t.text == "begincidrange") {
      for (;;) {
        Token lo = r.next();
        if (lo.kind != Token::Hex) break;
        Token hi = r.next(), cid = r.next();
        if (hi.kind != Token::Hex || cid.kind != Token::Number || read.size() >= kMaxEntries) break;
        // A wide range costs a single record, so its width is not cut here as it is in UnicodeMap.
        read.push_back(Read{codeValue(lo.text), codeValue(hi.text), uint32_t(cid.value)});
      }
    } else if (t.text == "begincidchar") {
      for (;;) {
        Token code = r.next();
        if (code.kind != Token::Hex) break;
        Token cid = r.next();
        if (cid.kind != Token::Number || read.size() >= kMaxEntries) break;
        uint32_t v = codeValue(code.text);
        read.push_back(Read{v, v, uint32_t(cid.value)});
      }
    }
  }
  // The first range that holds a code gives its CID: assigned last, it wins.
  for (auto it = read.rbegin(); it != read.rend(); ++it)
    cids.assign(it->low, it->high, Cid{it->low, it->cid});
  cids.freeze();
}

// ---- fonts ----

std::string afmFolder() {
  // An empty variable counts as unset. A later change affects only files not yet looked up,
  // because loadAfm caches by file name, not by folder.
  const char* env = std::getenv("LUDO_AFM_DIR");
  return env && *env ? env : "/usr/share/fonts/type1/urw-base35";
}

bool isStandardLatinGlyph(const std::string& name) {
  return latinSet().count(name) > 0;
}

// The widths are keyed by glyph name. Null when the name is no standard font's or its AFM file
// could not be used.
const std::map<std::string, double>* standardFontWidths(const std::string& baseFont) {
  const Afm* afm = standardAfm(baseFont);
  return afm ? &afm->widths : nullptr;
}

FontInfo::FontInfo(QPDFObjectHandle font, FontCache* shared) {
  QPDFObjectHandle tu = font.isDictionary() ? font.getKey("/ToUnicode") : QPDFObjectHandle();
  // This has to come before the loaders: loadSimple asks the map about all 256 codes while it
  // builds its table. Without a shared cache the stream is parsed for this font alone.
  if (tu.isStream())
    toUnicode_ =
        shared ? shared->unicodeMap(tu) : std::make_shared<const UnicodeMap>(streamData(tu));
  // Anything that is not a Type0 dictionary, even a handle that is no dictionary, takes the simple
  // path, which then works from defaults.
  if (font.isDictionary() && nameOf(font.getKey("/Subtype")) == "Type0")
    loadComposite(font, shared);
  else
    loadSimple(font);
}

void FontInfo::loadSimple(QPDFObjectHandle font) {
  bool dictionary = font.isDictionary();
  bool type3 = dictionary && nameOf(font.getKey("/Subtype")) == "Type3";
  std::string baseFont = dictionary ? nameOf(font.getKey("/BaseFont")) : std::string();
  // A Type 3 font draws its own glyphs, so a standard-looking name must not lend it AFM widths.
  const Afm* afm = type3 || !dictionary ? nullptr : standardAfm(baseFont);
  std::string family;
  bool bold, italic;
  bool standard = dictionary && standardFamily(baseFont, &family, &bold, &italic);
  bool symbolic = standard && (family == "Symbol" || family == "ZapfDingbats");
  // The base-35 AFM files give no ascender or descender: the standard families' own.
  if (standard && family == "Helvetica") ascent_ = 0.718, descent_ = -0.207;
  if (standard && family == "Times") ascent_ = 0.683, descent_ = -0.217;
  if (standard && family == "Courier") ascent_ = 0.629, descent_ = -0.157;

  // Encoding: the base (named, or the font's own), then /Differences.
  QPDFObjectHandle enc = dictionary ? font.getKey("/Encoding") : QPDFObjectHandle();
  std::string baseName = enc.isName()         ? nameOf(enc)
                         : enc.isDictionary() ? nameOf(enc.getKey("/BaseEncoding"))
                                              : std::string();
  // A named base encoding wins even for Symbol and ZapfDingbats; their built-in encoding is used
  // only when none is recognised and the AFM file was read.
  std::vector<std::string> names = baseName == "WinAnsiEncoding"    ? baseEncoding(Base::WinAnsi)
                                   : baseName == "MacRomanEncoding" ? baseEncoding(Base::MacRoman)
                                   : symbolic && afm                ? afm->builtin
                                                                    : baseEncoding(Base::Standard);
  if (enc.isDictionary()) {
    QPDFObjectHandle diffs = enc.getKey("/Differences");
    if (diffs.isArray()) {
      // Names before the first number have no code and are ignored. A number sets the code and
      // each name after it takes the next one: [65 /a /b] puts "a" at 65 and "b" at 66.
      long long code = -1;
      for (auto& item : diffs.getArrayAsVector()) {
        if (item.isInteger())
          code = item.getIntValue();
        else if (item.isName() && code >= 0 && code < 256)
          names[size_t(code++)] = nameOf(item);
      }
    }
  }

  // Widths by code, in glyph units: /Widths from /FirstChar, else the AFM's by glyph name, else
  // the descriptor's /MissingWidth.
  std::vector<double> widths(256);
  // Tells a width that /Widths gives as 0 from a code it does not cover.
  std::vector<bool> given(256);
  QPDFObjectHandle w = dictionary ? font.getKey("/Widths") : QPDFObjectHandle();
  QPDFObjectHandle firstChar = dictionary ? font.getKey("/FirstChar") : QPDFObjectHandle();
  long long first = firstChar.isInteger() ? firstChar.getIntValue() : 0;
  bool fromWidths = w.isArray() && first >= 0 && first < 256;
  if (fromWidths) {
    int n = std::min(w.getArrayNItems(), 256);
    for (int i = 0; i < n && first + i < 256; ++i) {
      widths[size_t(first + i)] = number(w.getArrayItem(i), 0);
      given[size_t(first + i)] = true;
    }
  }
  double missingWidth = 0;
  QPDFObjectHandle fd = dictionary ? font.getKey("/FontDescriptor") : QPDFObjectHandle();
  if (fd.isDictionary()) {
    missingWidth = number(fd.getKey("/MissingWidth"), 0);
    double a = number(fd.getKey("/Ascent"), 0), d = number(fd.getKey("/Descent"), 0);
    // These replace the family's values only when the sign is plausible, so a missing or zero
    // entry keeps the earlier ones.
    if (a > 0) ascent_ = a / 1000;
    if (d < 0) descent_ = d / 1000;
  }
  if (type3) {
    QPDFObjectHandle m = font.getKey("/FontMatrix");
    // Type 3 widths are in the font's own glyph space: with a first matrix entry of 0.01, a width
    // of 50 becomes 0.5.
    if (m.isArray() && m.getArrayNItems() >= 4) scale_ = std::abs(number(m.getArrayItem(0), 0.001));
    QPDFObjectHandle bbox = font.getKey("/FontBBox");
    if (bbox.isArray() && bbox.getArrayNItems() == 4) {
      double lo = number(bbox.getArrayItem(1), 0) * scale_,
             hi = number(bbox.getArrayItem(3), 0) * scale_;
      // An empty or reversed box is ignored. A box lying wholly above the baseline still gets a
      // descent of 0, not a positive one.
      if (hi > lo) {
        ascent_ = hi;
        descent_ = std::min(lo, 0.0);
      }
    }
  }

  simple_.resize(256);
  for (uint32_t c = 0; c < 256; ++c) {
    GlyphFacts& f = simple_[c];
    const std::string& glyph = names[c];
    double units = missingWidth;
    if (given[c]) {
      // Once /Widths is usable, the AFM is not consulted at all, and codes outside the array get
      // the missing width.
      units = widths[c];
    } else if (afm && !fromWidths) {
      auto it = afm->widths.find(glyph);
      if (it != afm->widths.end()) units = it->second;
    }
    f.width = units * scale_;
    // An entry in /ToUnicode decides both flags, even when it says unreliable. Without one, the
    // glyph name must be a known Latin or Unicode-style name, and only code 32 counts as blank.
    if (!toUnicode_ || !toUnicode_->find(c, &f.reliable, &f.blank)) {
      f.reliable = !glyph.empty() && (isStandardLatinGlyph(glyph) || isUnicodeGlyphName(glyph));
      f.blank = c == 32;
    }
  }
}

void FontInfo::loadComposite(QPDFObjectHandle font, FontCache* shared) {
  composite_ = true;
  QPDFObjectHandle enc = font.getKey("/Encoding");
  std::string encName = nameOf(enc);
  if (enc.isStream()) {
    cmap_ = shared ? shared->codeMap(enc) : std::make_shared<const CodeMap>(streamData(enc));
    codespace_ = cmap_->codespace;
  }
  // Two-byte codes are the fallback for a named encoding and for a stream that gave no codespace.
  // split() takes front() of this list, so it must never stay empty.
  if (codespace_.empty()) codespace_.push_back(CodeMap::Range{0, 0xFFFF, 2});
  // Identity maps code to CID; a predefined CMap is not read, and its codes are taken as CIDs.
  QPDFObjectHandle kids = font.getKey("/DescendantFonts");
  QPDFObjectHandle cidFont = kids.isArray() && kids.getArrayNItems() > 0
                                 ? kids.getArrayItem(0)
                                 : QPDFObjectHandle::newNull();
  // The Unicode CMaps map codes to Unicode themselves.
  if (encName.rfind("Uni", 0) == 0 &&
      (encName.find("UCS2") != std::string::npos || encName.find("UTF16") != std::string::npos ||
       encName.find("UTF32") != std::string::npos))
    unicodeOrdering_ = true;
  // Without a descendant font there are no widths or metrics to read, and the members keep their
  // initial values.
  if (!cidFont.isDictionary()) return;
  QPDFObjectHandle info = cidFont.getKey("/CIDSystemInfo");
  if (info.isDictionary()) {
    // A Unicode ordering, or a predefined collection whose CIDs have Unicode values of their own.
    std::string ordering = textOf(info.getKey("/Ordering"));
    if (ordering == "UCS" || ordering == "UCS2" ||
        predefinedCollection(textOf(info.getKey("/Registry")), ordering))
      unicodeOrdering_ = true;
  }
  defaultWidth_ = number(cidFont.getKey("/DW"), 1000);
  QPDFObjectHandle w = cidFont.getKey("/W");
  if (w.isArray()) {
    std::vector<QPDFObjectHandle> items = w.getArrayAsVector();
    // /W mixes two forms: in [10 [500 600] 20 30 700] CID 10 is 500 wide, 11 is 600, and 20 to 30
    // are 700 each. The first item that fits neither form ends the reading, and the widths read so
    // far stay.
    for (size_t i = 0; i < items.size() && cidWidths_.size() < kMaxEntries;) {
      if (!items[i].isInteger()) break;
      // CIDs past 32 bits name no glyph: such an item is read and ignored.
      long long first = std::min(items[i].getIntValue(), (long long)UINT32_MAX + 1);
      if (i + 1 < items.size() && items[i + 1].isArray()) {
        std::vector<QPDFObjectHandle> list = items[i + 1].getArrayAsVector();
        for (size_t k = 0; k < list.size() && k < kMaxRange; ++k)
          if (first >= 0 && first + (long long)k <= UINT32_MAX) {
            uint32_t cid = uint32_t(first + (long long)k);
            cidWidths_.assign(cid, cid, number(list[k], defaultWidth_));
          }
        i += 2;
      } else if (i + 2 < items.size() && items[i + 1].isInteger()) {
        // A range covers at most 65536 CIDs: 0 to 100000 is cut to 0 to 65535. Negative CIDs are
        // trimmed next, and a range with nothing left is skipped.
        long long last = std::min(items[i + 1].getIntValue(), first + (long long)kMaxRange - 1);
        double width = number(items[i + 2], defaultWidth_);
        long long low = std::max(first, 0LL);
        last = std::min(last, (long long)UINT32_MAX);
        if (low <= last) cidWidths_.assign(uint32_t(low), uint32_t(last), width);
        i += 3;
      } else {
        break;
      }
    }
  }
  cidWidths_.freeze();
  QPDFObjectHandle fd = cidFont.getKey("/FontDescriptor");
  if (fd.isDictionary()) {
    double a = number(fd.getKey("/Ascent"), 0), d = number(fd.getKey("/Descent"), 0);
    if (a > 0) ascent_ = a / 1000;
    if (d < 0) descent_ = d / 1000;
  }
}

std::vector<Code> FontInfo::split(std::string_view bytes) const {
  std::vector<Code> out;
  split(bytes, out);
  return out;
}

void FontInfo::split(std::string_view bytes, std::vector<Code>& out) const {
  // The caller's vector is emptied, not appended to, so it can be reused from one string to the
  // next.
  out.clear();
  if (!composite_) {
    out.reserve(bytes.size());
    for (unsigned char c : bytes)
      out.push_back(Code{c, 1});
    return;
  }
  out.reserve(bytes.size() / 2 + 1);
  size_t i = 0;
  while (i < bytes.size()) {
    // The shortest codespace range that holds the next bytes; one byte is skipped when none
    // does, as a viewer would.
    int taken = 0;
    uint32_t value = 0, v = 0;
    // Lengths are tried from one byte up. With ranges 00 to 80 and 8140 to 9FFC, the bytes 41 81
    // 40 give 0x41 from one byte, then 0x8140 from two, as 81 alone is in no one-byte range.
    for (int n = 1; n <= 4 && !taken && i + size_t(n) <= bytes.size(); ++n) {
      v = (v << 8) | (unsigned char)bytes[i + size_t(n) - 1];
      for (const CodeMap::Range& r : codespace_)
        if (r.bytes == n && v >= r.low && v <= r.high) {
          taken = n;
          value = v;
          break;
        }
    }
    // When no range matches, as many bytes as the first range's codes have are taken as one code,
    // so the following codes stay aligned. If fewer bytes than that remain, they are dropped.
    if (!taken) {
      int n = codespace_.front().bytes;
      if (i + size_t(n) > bytes.size()) break;
      taken = n;
      value = codeValue(bytes.substr(i, size_t(n)));
    }
    out.push_back(Code{value, taken});
    i += size_t(taken);
  }
}

// Composite codes can be up to four bytes, too many for a table as simple fonts have, so facts are
// worked out on first use and kept in seen_, even though the method is const.
const GlyphFacts& FontInfo::compositeFactsOf(uint32_t code) const {
  auto it = seen_.find(code);
  if (it == seen_.end()) it = seen_.emplace(code, compositeFacts(code)).first;
  return it->second;
}

GlyphFacts FontInfo::compositeFacts(uint32_t code) const {
  GlyphFacts f;
  // The code stands as its own CID unless the embedded CMap maps it. With codes from 0x20 mapped
  // from CID 1, code 0x41 is 0x21 further on and gives CID 34.
  uint32_t cid = code;
  if (cmap_)
    if (const auto* r = cmap_->cids.find(code)) cid = r->value.cid + (code - r->value.origin);
  const auto* w = cidWidths_.find(cid);
  f.width = (w ? w->value : defaultWidth_) * scale_;
  // Widths go by CID, but /ToUnicode is asked with the original code. Without an entry there, the
  // code is reliable only if the encoding or the character collection has Unicode values of its
  // own.
  if (!toUnicode_ || !toUnicode_->find(code, &f.reliable, &f.blank)) {
    f.reliable = unicodeOrdering_;
    f.blank = false;
  }
  return f;
}

// ---- the document's fonts ----

const FontInfo& FontCache::get(QPDFObjectHandle font) {
  Entry* entry = nullptr;
  if (font.isIndirect()) {
    auto it = indirect_.find(font.getObjGen());
    if (it != indirect_.end()) return *it->second.info;
    // The font is built before its slot is made: if building throws, no entry with a null info is
    // left for a later call to dereference.
    auto info = std::make_unique<FontInfo>(font, this);
    entry = &indirect_[font.getObjGen()];
    entry->info = std::move(info);
  } else {
    // A direct font has no object number, so the address of its object is the key. All
    // uninitialized handles share the null key.
    const void* key = font.isInitialized() ? font.getObjectPtr() : nullptr;
    auto it = direct_.find(key);
    if (it != direct_.end()) return *it->second.info;
    auto info = std::make_unique<FontInfo>(font, this);
    entry = &direct_[key];
    entry->info = std::move(info);
  }
  // Keeping the handle keeps the object alive, so the address used as key for a direct font cannot
  // be reused by another object while the entry exists.
  entry->font = font;
  return *entry->info;
}

std::shared_ptr<const UnicodeMap> FontCache::unicodeMap(QPDFObjectHandle stream) {
  if (!stream.isIndirect()) return std::make_shared<const UnicodeMap>(streamData(stream));
  // Fonts that refer to the same stream object share one parsed map. If parsing throws, the slot
  // stays null and the next request tries again.
  auto& slot = unicodeMaps_[stream.getObjGen()];
  if (!slot) slot = std::make_shared<const UnicodeMap>(streamData(stream));
  return slot;
}

std::shared_ptr<const CodeMap> FontCache::codeMap(QPDFObjectHandle stream) {
  if (!stream.isIndirect()) return std::make_shared<const CodeMap>(streamData(stream));
  auto& slot = codeMaps_[stream.getObjGen()];
  if (!slot) slot = std::make_shared<const CodeMap>(streamData(stream));
  return slot;
}

// References returned by get() must not be used after this. Maps are held by shared pointers, so
// one still held elsewhere outlives the clearing.
void FontCache::clear() {
  indirect_.clear();
  direct_.clear();
  unicodeMaps_.clear();
  codeMaps_.clear();
}

} // namespace content
} // namespace host
