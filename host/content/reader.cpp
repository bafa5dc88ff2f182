#include "reader.h"

#include "host/core/error.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QUtil.hh>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>

namespace host {
namespace content {

void OperandPool::clear() {
  operands.clear();
  items.clear();
  text.clear();
  dictionaries.clear();
}

std::string decodedContent(QPDFObjectHandle contents, const std::string& description) {
  std::string data;
  Pl_String sink("content", nullptr, data);
  std::string all;
  try {
    contents.pipeContentStreams(&sink, description, all);
  } catch (const QPDFExc& e) {
    // A stream qpdf cannot decode (a broken or unknown filter) holds content that cannot be
    // read, which is not the same as no content: the reading fails instead of answering it
    // empty. qpdf decodes every stream of a content before any of it is read.
    if (e.getMessageDetail() == "errors while decoding content stream")
      throw HostError(LSErrContentDecode, e.getObject() + " cannot be decoded");
    throw;
  }
  return data;
}

// ---- tokens ----

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// What ends a token for certain: white space or a delimiter.
bool endsToken(char c) {
  switch (c) {
  case ' ':
  case '\n':
  case '\r':
  case '\t':
  case '(':
  case ')':
  case '<':
  case '>':
  case '[':
  case ']':
  case '{':
  case '}':
  case '/':
  case '%':
    return true;
  default:
    return false;
  }
}

// The characters of the plainest names, numbers and operators.
bool isPlain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '+' || c == '-' || c == '*' || c == '\'' || c == '"';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

ContentTokens::ContentTokens(const std::string& data)
    : data_(data.data()), size_(data.size()),
      buffer_(std::make_unique<Buffer>(
          reinterpret_cast<unsigned char*>(const_cast<char*>(data.data())), data.size())),
      input_(std::make_shared<BufferInputSource>("content", buffer_.get())) {
  tokenizer_.allowEOF();
}

ContentTokens::~ContentTokens() = default;

ContentTokens::Token ContentTokens::next() {
  // White space and comments.
  for (;;) {
    while (pos_ < size_ && isSpace(data_[pos_]))
      ++pos_;
    if (pos_ >= size_ || data_[pos_] != '%') break;
    while (pos_ < size_ && data_[pos_] != '\n' && data_[pos_] != '\r')
      ++pos_;
    // qpdf's tokenizer gives a comment that runs into the end as a bad token.
    if (pos_ >= size_) return Token{QPDFTokenizer::tt_bad, std::string_view()};
  }
  if (pos_ >= size_) return Token{QPDFTokenizer::tt_eof, std::string_view()};
  const char* at = data_ + pos_;
  size_t left = size_ - pos_;
  auto single = [&](QPDFTokenizer::token_type_e type, size_t length) {
    pos_ += length;
    return Token{type, std::string_view(at, length)};
  };
  switch (*at) {
  case '[':
    return single(QPDFTokenizer::tt_array_open, 1);
  case ']':
    return single(QPDFTokenizer::tt_array_close, 1);
  case '{':
    return single(QPDFTokenizer::tt_brace_open, 1);
  case '}':
    return single(QPDFTokenizer::tt_brace_close, 1);
  case '<':
    if (left > 1 && at[1] == '<') return single(QPDFTokenizer::tt_dict_open, 2);
    return hexString();
  case '>':
    if (left > 1 && at[1] == '>') return single(QPDFTokenizer::tt_dict_close, 2);
    return byQpdf();
  case '(': {
    // Without escapes, nested parentheses or carriage returns the string is its bytes.
    for (size_t i = 1; i < left; ++i) {
      char c = at[i];
      if (c == ')') {
        pos_ += i + 1;
        return Token{QPDFTokenizer::tt_string, std::string_view(at + 1, i - 1)};
      }
      if (c == '\\' || c == '(' || c == '\r') break;
    }
    return byQpdf();
  }
  case '/': {
    size_t i = 1;
    while (i < left && isPlain(at[i]))
      ++i;
    if (i == 1 || (i < left && !endsToken(at[i]))) return byQpdf();
    return single(QPDFTokenizer::tt_name, i);
  }
  default:
    break;
  }
  if (!isPlain(*at)) return byQpdf();
  size_t n = 1;
  while (n < left && isPlain(at[n]))
    ++n;
  if (n < left && !endsToken(at[n])) return byQpdf();
  std::string_view word(at, n);
  // A number: a sign, digits and at most one point, with a digit somewhere.
  size_t i = word[0] == '+' || word[0] == '-' ? 1 : 0;
  bool digit = false, point = false, number = true;
  for (; i < n && number; ++i) {
    if (word[i] >= '0' && word[i] <= '9')
      digit = true;
    else if (word[i] == '.' && !point)
      point = true;
    else
      number = false;
  }
  if (number && digit) return single(point ? QPDFTokenizer::tt_real : QPDFTokenizer::tt_integer, n);
  // Whatever else starts as a number is left to qpdf.
  if ((word[0] >= '0' && word[0] <= '9') || word[0] == '+' || word[0] == '-' || word[0] == '.')
    return byQpdf();
  if (word == "true" || word == "false") return single(QPDFTokenizer::tt_bool, n);
  if (word == "null") return single(QPDFTokenizer::tt_null, n);
  return single(QPDFTokenizer::tt_word, n);
}

ContentTokens::Token ContentTokens::hexString() {
  // Hexadecimal digits and white space up to the closing bracket; an odd last digit is
  // followed by a zero.
  decoded_.clear();
  int high = -1;
  for (size_t i = pos_ + 1; i < size_; ++i) {
    char c = data_[i];
    if (c == '>') {
      if (high >= 0) decoded_ += char(high << 4);
      pos_ = i + 1;
      return Token{QPDFTokenizer::tt_string, decoded_};
    }
    if (isSpace(c)) continue;
    int v = hexValue(c);
    if (v < 0) break;
    if (high < 0) {
      high = v;
    } else {
      decoded_ += char(high << 4 | v);
      high = -1;
    }
  }
  return byQpdf();
}

ContentTokens::Token ContentTokens::byQpdf() {
  input_->seek(qpdf_offset_t(pos_), SEEK_SET);
  held_ = tokenizer_.readToken(input_, "content", true);
  pos_ = size_t(input_->tell());
  return Token{held_.getType(), held_.getValue()};
}

bool ContentTokens::inlineImage() {
  // The character after ID belongs to neither; the image's data is one token.
  input_->seek(qpdf_offset_t(pos_), SEEK_SET);
  char ch;
  input_->read(&ch, 1);
  tokenizer_.expectInlineImage(input_);
  held_ = tokenizer_.readToken(input_, "content", true);
  pos_ = size_t(input_->tell());
  return held_.getType() != QPDFTokenizer::tt_bad;
}

namespace {

using Tokenizer = QPDFTokenizer;

constexpr size_t kMaxOperands = 4096;
// qpdf's parser refuses an array or dictionary that would make its stack deeper than this (its
// own first level included), and gives up on an object after more bad tokens than
// kMaxBadTokens with no more than three good ones between them.
constexpr size_t kMaxStack = 500;
constexpr int kMaxBadTokens = 5;

// An integer token's value; one too large for 64 bits throws qpdf's own exception.
long long integerOf(std::string_view text) {
  // Up to 18 digits (and a sign) no value overflows.
  if (text.size() >= 19) return QUtil::string_to_ll(std::string(text).c_str());
  size_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    ++i;
  }
  long long v = 0;
  for (; i < text.size(); ++i)
    v = v * 10 + (text[i] - '0');
  return negative ? -v : v;
}

double integerValue(std::string_view text) {
  return double(integerOf(text));
}

// A real token's value, as qpdf's numeric value reads it. Few enough digits make an exact
// integer divided by an exact power of ten: one rounding, as strtod's.
double realValue(std::string_view text) {
  static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  auto slow = [&] { return std::strtod(std::string(text).c_str(), nullptr); };
  size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    ++i;
  }
  long long mantissa = 0;
  int digits = 0, decimals = 0;
  bool point = false, anyDigit = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      anyDigit = true;
      if (mantissa || c != '0') ++digits;
      mantissa = mantissa * 10 + (c - '0');
      if (point) ++decimals;
      if (digits > 15 || decimals > 22) return slow();
    } else {
      return slow();
    }
  }
  if (!anyDigit) return slow();
  double v = double(mantissa) / kPowers[decimals];
  return negative ? -v : v;
}

// Reads decoded content, operand by operand, as qpdf's content parser does.
class Reader {
public:
  Reader(const std::string& data, OperandPool& pool) : pool_(pool), tokens_(data) {}
  virtual ~Reader() = default;

  void run() {
    for (;;) {
      ContentTokens::Token t = tokens_.next();
      if (t.type == Tokenizer::tt_eof) return;
      if (t.type == Tokenizer::tt_word) {
        ++objects_;
        operatorRead(t.value);
        first_ = pool_.operands.size();
        if (t.value == "ID") readInlineImage();
        continue;
      }
      if (!topObject(t)) return;
      ++objects_;
    }
  }

  size_t objects() const { return objects_; }

protected:
  // An operator with the operands from first_ on; the pool keeps what it is left with.
  virtual void operatorRead(std::string_view name) = 0;
  virtual void inlineImageRead() = 0;

  OperandPool& pool_;
  size_t first_ = 0; // the first operand of the operator being read

private:
  using Token = ContentTokens::Token;

  // How an array or dictionary being read keeps its items: as qpdf objects (inside a
  // dictionary operand, which is handed out as one), as the items of an array operand, or not
  // at all (inside an array's item, which no operator looks into).
  enum class Keep : uint8_t { kObjects, kItems, kNothing };
  struct Frame {
    bool dictionary;
    Keep keep;
    std::vector<QPDFObjectHandle> objects;
    // A dictionary's items that are names keep their text here (and no object, which is made
    // only for a name that turns out to be a value); other items have an empty text.
    std::vector<std::string> names;
    void push(QPDFObjectHandle o) {
      objects.push_back(std::move(o));
      if (dictionary) names.emplace_back();
    }
  };

  void readInlineImage() {
    if (!tokens_.inlineImage()) return; // no end before the content's
    ++objects_;
    inlineImageRead();
    first_ = pool_.operands.size();
  }

  // An operand as it is kept in the pool: strings and names keep their bytes in its text.
  Operand light(const Token& t, Operand::Kind kind) {
    Operand o;
    o.kind = kind;
    switch (kind) {
    case Operand::kInteger:
      o.number = integerValue(t.value);
      break;
    case Operand::kReal:
      o.number = realValue(t.value);
      break;
    case Operand::kName:
    case Operand::kString:
      o.at = pool_.text.size();
      o.size = t.value.size();
      pool_.text += t.value;
      break;
    default:
      break;
    }
    return o;
  }

  static QPDFObjectHandle object(const Token& t, Operand::Kind kind) {
    switch (kind) {
    case Operand::kBool:
      return QPDFObjectHandle::newBool(t.value == "true");
    case Operand::kInteger:
      return QPDFObjectHandle::newInteger(integerOf(t.value));
    case Operand::kReal:
      return QPDFObjectHandle::newReal(std::string(t.value));
    case Operand::kName:
      return QPDFObjectHandle::newName(std::string(t.value));
    case Operand::kString:
      return QPDFObjectHandle::newString(std::string(t.value));
    case Operand::kWord:
      return QPDFObjectHandle::newOperator(std::string(t.value));
    default:
      return QPDFObjectHandle::newNull();
    }
  }

  // The kind of value a token stands for; null for a bad token, brace or stray delimiter.
  static Operand::Kind kindOf(const Token& t, bool* bad) {
    *bad = false;
    switch (t.type) {
    case Tokenizer::tt_bool:
      return Operand::kBool;
    case Tokenizer::tt_null:
      return Operand::kNull;
    case Tokenizer::tt_integer:
      return Operand::kInteger;
    case Tokenizer::tt_real:
      return Operand::kReal;
    case Tokenizer::tt_name:
      return Operand::kName;
    case Tokenizer::tt_string:
      return Operand::kString;
    case Tokenizer::tt_word:
      return Operand::kWord;
    default:
      *bad = true;
      return Operand::kNull;
    }
  }

  // Keeps a finished operand, unless the operator has its fill already.
  void keep(const Operand& o, size_t items, size_t text, size_t dictionaries) {
    if (pool_.operands.size() - first_ < kMaxOperands) {
      pool_.operands.push_back(o);
      return;
    }
    pool_.items.resize(items);
    pool_.text.resize(text);
    pool_.dictionaries.resize(dictionaries);
  }

  // Reads the operand that starts with t; false when the content ends inside it.
  bool topObject(const Token& t) {
    size_t items = pool_.items.size(), text = pool_.text.size(),
           dictionaries = pool_.dictionaries.size();
    if (t.type != Tokenizer::tt_array_open && t.type != Tokenizer::tt_dict_open) {
      bool bad;
      Operand::Kind kind = kindOf(t, &bad);
      keep(light(t, kind), items, text, dictionaries);
      return true;
    }
    Operand o;
    if (!compound(t, &o)) return false;
    keep(o, items, text, dictionaries);
    return true;
  }

  // Reads an array or dictionary operand from its opening token into *out: its items, a
  // dictionary made of them, or null when qpdf's parser would give up on it. False when the
  // content ends inside it.
  bool compound(const Token& open, Operand* out) {
    size_t items = pool_.items.size(), text = pool_.text.size();
    std::vector<Frame>& frames = frames_;
    frames.clear();
    bool isDict = open.type == Tokenizer::tt_dict_open;
    frames.push_back(Frame{isDict, isDict ? Keep::kObjects : Keep::kItems, {}, {}});
    int badCount = 0, goodCount = 1;
    // Where qpdf's parser gives up on the operand: it is null, and keeps nothing.
    auto giveUp = [&] {
      pool_.items.resize(items);
      pool_.text.resize(text);
      *out = Operand{};
      return true;
    };
    for (;;) {
      Token t = tokens_.next();
      Tokenizer::token_type_e type = t.type;
      Frame& top = frames.back();
      bool bad = false, opened = false, closed = false;
      Operand::Kind kind = Operand::kNull;
      switch (type) {
      case Tokenizer::tt_eof:
        return false;
      case Tokenizer::tt_array_close:
      case Tokenizer::tt_dict_close:
        closed = top.dictionary == (type == Tokenizer::tt_dict_close);
        bad = !closed;
        break;
      case Tokenizer::tt_array_open:
      case Tokenizer::tt_dict_open:
        if (frames.size() + 1 > kMaxStack) return giveUp();
        opened = true;
        break;
      default:
        kind = kindOf(t, &bad);
        break;
      }
      if (bad) {
        ++badCount;
        goodCount = 0;
      } else if (++goodCount > 3) {
        badCount = 0;
      }
      if (badCount > kMaxBadTokens) return giveUp();
      if (opened) {
        bool dict = type == Tokenizer::tt_dict_open;
        frames.push_back(
            Frame{dict, top.keep == Keep::kObjects ? Keep::kObjects : Keep::kNothing, {}, {}});
        continue;
      }
      if (!closed) {
        add(top, t, kind);
        continue;
      }
      // The innermost array or dictionary is complete.
      Frame done = std::move(frames.back());
      frames.pop_back();
      if (frames.empty()) {
        if (done.keep == Keep::kItems) {
          out->kind = Operand::kArray;
          out->at = items;
          out->size = pool_.items.size() - items;
        } else {
          out->kind = Operand::kDictionary;
          out->at = pool_.dictionaries.size();
          pool_.dictionaries.push_back(made(done));
        }
        return true;
      }
      Frame& parent = frames.back();
      if (parent.keep == Keep::kObjects) {
        parent.push(made(done));
      } else if (parent.keep == Keep::kItems) {
        Operand item;
        item.kind = done.dictionary ? Operand::kDictionary : Operand::kArray;
        pool_.items.push_back(item);
      }
    }
  }

  void add(Frame& frame, const Token& t, Operand::Kind kind) {
    switch (frame.keep) {
    case Keep::kObjects:
      if (frame.objects.empty()) frame.objects.reserve(4);
      if (frame.dictionary && kind == Operand::kName) {
        frame.objects.emplace_back();
        frame.names.emplace_back(t.value);
      } else {
        frame.push(object(t, kind));
      }
      break;
    case Keep::kItems:
      pool_.items.push_back(light(t, kind));
      break;
    case Keep::kNothing:
      // What no one looks into is still read as qpdf reads it: a number too large is a fault.
      if (kind == Operand::kInteger) integerValue(t.value);
      break;
    }
  }

  // The qpdf object of a complete array or dictionary kept as objects. A dictionary's items
  // pair up as key and value; an item where a key should be is the value of a made-up key
  // that names no other item, and a last key without a value has null.
  static QPDFObjectHandle made(Frame& frame) {
    if (!frame.dictionary) return QPDFObjectHandle::newArray(frame.objects);
    std::set<std::string> names;
    bool namesKnown = false;
    std::map<std::string, QPDFObjectHandle> dict;
    int nextFake = 1;
    const size_t count = frame.objects.size();
    for (size_t i = 0; i < count;) {
      std::string key;
      if (!frame.names[i].empty()) {
        key = frame.names[i++];
      } else {
        if (!namesKnown) {
          for (const std::string& name : frame.names)
            if (!name.empty()) names.insert(name);
          namesKnown = true;
        }
        do
          key = "/QPDFFake" + std::to_string(nextFake++);
        while (names.count(key));
      }
      QPDFObjectHandle& value = dict[key];
      if (i == count)
        value = QPDFObjectHandle::newNull();
      else if (frame.names[i].empty())
        value = frame.objects[i++];
      else
        value = QPDFObjectHandle::newName(frame.names[i++]);
    }
    return QPDFObjectHandle::newDictionary(dict);
  }

  ContentTokens tokens_;
  size_t objects_ = 0;
  std::vector<Frame> frames_; // the arrays and dictionaries open, the innermost last
};

class LiveReader : public Reader {
public:
  LiveReader(const std::string& data, OperandPool& pool, ContentHandler& handler)
      : Reader(data, pool), handler_(handler) {}

private:
  void operatorRead(std::string_view name) override {
    handler_.operation(name, Operands(pool_, first_, pool_.operands.size() - first_));
    pool_.clear();
  }
  void inlineImageRead() override {
    pool_.clear();
    handler_.inlineImage();
  }
  ContentHandler& handler_;
};

class RecordingReader : public Reader {
public:
  RecordingReader(const std::string& data, RecordedContent& out)
      : Reader(data, out.pool), out_(out) {}

private:
  void operatorRead(std::string_view name) override {
    size_t at = pool_.text.size();
    pool_.text += name;
    out_.steps.push_back(
        RecordedContent::Step{at, name.size(), first_, pool_.operands.size() - first_, false});
  }
  void inlineImageRead() override {
    out_.steps.push_back(RecordedContent::Step{0, 0, first_, 0, true});
  }
  RecordedContent& out_;
};

} // namespace

void readContent(const std::string& data, ContentHandler& handler) {
  OperandPool pool;
  LiveReader reader(data, pool, handler);
  reader.run();
}

void recordContent(const std::string& data, RecordedContent& out) {
  RecordingReader reader(data, out);
  try {
    reader.run();
  } catch (std::exception& e) {
    out.faulted = true;
    out.fault = e.what();
  }
  out.objects = reader.objects();
  out.steps.shrink_to_fit();
  out.pool.operands.shrink_to_fit();
  out.pool.items.shrink_to_fit();
  out.pool.text.shrink_to_fit();
}

void replayContent(const RecordedContent& record, ContentHandler& handler) {
  const OperandPool& pool = record.pool;
  for (const RecordedContent::Step& s : record.steps) {
    if (s.inlineImage) {
      handler.inlineImage();
      continue;
    }
    handler.operation(std::string_view(pool.text.data() + s.name, s.nameSize),
                      Operands(pool, s.first, s.count));
  }
}

} // namespace content
} // namespace host
