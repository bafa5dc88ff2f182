// Content streams read as operators and their operands: qpdf's tokenizer splits the decoded
// bytes into tokens, and the reader puts operands together from them as light values of its
// own (numbers, names, strings, the items of an array) rather than as qpdf objects. Only a
// dictionary operand (the properties of marked content, say) is made a qpdf object, for it
// is handed out as one.
//
// The reader keeps every recovery of qpdf's content parser, so that a damaged stream reads as
// it always did: a bad token, a stray closing delimiter or brace is a null operand; an array
// or dictionary with too many bad tokens in it, or nested deeper than 500, is a null operand
// and reading goes on after the token that gave up on it; a dictionary item where a key
// should be gets a made-up key; an inline image's data is one token after `ID`; an array or
// dictionary left open at the end ends the content. An integer too large for 64 bits is a
// fault: reading stops there, with qpdf's message.
#ifndef HOST_CONTENT_READER_H
#define HOST_CONTENT_READER_H

#include <qpdf/Buffer.hh>
#include <qpdf/InputSource.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {
namespace content {

// The tokens of decoded content, as qpdf's tokenizer reads them. The plainest ones (names,
// numbers and operators of letters, digits and a few signs; strings without escapes;
// hexadecimal strings; delimiters) are read here; every other token is read by qpdf's
// tokenizer from where the last one ended.
class ContentTokens {
public:
  struct Token {
    QPDFTokenizer::token_type_e type;
    // As qpdf's token's value gives it (a name with its slash, a string's bytes); valid until
    // the next token is read.
    std::string_view value;
  };
  explicit ContentTokens(const std::string& data);
  ~ContentTokens();
  Token next();
  // Reads an inline image's data after its ID operator; false when it has no end.
  bool inlineImage();

private:
  Token hexString();
  Token byQpdf();

  const char* data_;
  size_t size_;
  size_t pos_ = 0;
  std::unique_ptr<Buffer> buffer_;
  std::shared_ptr<InputSource> input_;
  QPDFTokenizer tokenizer_;
  QPDFTokenizer::Token held_;
  std::string decoded_;
};

// One operand, or one item of an array operand.
struct Operand {
  enum Kind : uint8_t { kNull, kBool, kInteger, kReal, kName, kString, kArray, kDictionary, kWord };
  Kind kind = kNull;
  double number = 0; // integers and reals
  // Names (with their slash) and strings: their bytes in the pool's text. Arrays: their items
  // in the pool's items (an array inside an array keeps none). Dictionaries: `at` is its
  // place in the pool's dictionaries.
  size_t at = 0, size = 0;
  bool isNumber() const { return kind == kInteger || kind == kReal; }
};

// Where operands keep what they refer to.
struct OperandPool {
  std::vector<Operand> operands;
  std::vector<Operand> items;
  std::string text;
  std::vector<QPDFObjectHandle> dictionaries;
  void clear();
};

// The operands of one operator, in order.
class Operands {
public:
  Operands(const OperandPool& pool, size_t first, size_t count)
      : pool_(pool), first_(first), count_(count) {}
  size_t size() const { return count_; }
  const Operand& operator[](size_t i) const { return pool_.operands[first_ + i]; }
  const Operand& back() const { return (*this)[count_ - 1]; }
  std::string_view text(const Operand& o) const {
    return std::string_view(pool_.text.data() + o.at, o.size);
  }
  const Operand* items(const Operand& array) const { return pool_.items.data() + array.at; }
  const QPDFObjectHandle& dictionary(const Operand& o) const { return pool_.dictionaries[o.at]; }

private:
  const OperandPool& pool_;
  size_t first_, count_;
};

// What reading a content stream tells. An operator's operands past the 4,096th are dropped.
class ContentHandler {
public:
  virtual ~ContentHandler() = default;
  virtual void operation(std::string_view name, const Operands& operands) = 0;
  // An inline image's data was read (its dictionary came as the operands of BI and ID).
  virtual void inlineImage() = 0;
};

// The decoded bytes of a content: a stream, or an array of streams joined as qpdf joins them
// (a newline between two when the first does not end with one). This is the one place where
// content streams are decoded; a stream that cannot be decoded raises LSErrContentDecode
// ("content stream object 6 0 cannot be decoded"); other faults throw qpdf's exception.
std::string decodedContent(QPDFObjectHandle contents, const std::string& description);

// Reads decoded content, telling the handler as it goes. A fault throws (what came before it
// was told); so does the handler.
void readContent(const std::string& data, ContentHandler& handler);

// A content read once and told again as often as needed.
struct RecordedContent {
  struct Step {
    size_t name, nameSize; // the operator's name in the pool's text; empty for an inline image
    size_t first, count;   // its operands
    bool inlineImage;
  };
  OperandPool pool;
  std::vector<Step> steps;
  size_t objects = 0; // operands, operators and inline images read
  bool faulted = false;
  std::string fault;
};

// Reads decoded content into a record; a fault ends the record, which says so.
void recordContent(const std::string& data, RecordedContent& out);
// Tells the handler what was recorded, in order (not the fault).
void replayContent(const RecordedContent& record, ContentHandler& handler);

} // namespace content
} // namespace host

#endif
