// The content reader against qpdf's own content parser: for every content, damaged or not, the
// operators, their operands (numbers, names, strings, the items of arrays, dictionaries) and
// inline images come out the same, and a fault stops both at the same place with the same
// message: a table of edge cases, then random soups of content tokens. Below them, the tokens
// it reads against qpdf's tokenizer: every short string of telling bytes, and random bytes.
#include "host/content/reader.h"

#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>

#include <cstdio>
#include <random>

namespace {

using host::content::ContentHandler;
using host::content::ContentTokens;
using host::content::Operand;
using host::content::Operands;
using OH = QPDFObjectHandle;
using namespace std::string_literals;

std::string number(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

std::string quoted(const std::string& bytes) {
  std::string out = "(";
  for (unsigned char c : bytes) {
    char b[8];
    std::snprintf(b, sizeof b, c < 32 || c > 126 || c == '\\' ? "\\x%02x" : "%c", c);
    out += b;
  }
  return out + ")";
}

// One object as both sides write it; inside an array only the item's kind shows for an array
// or dictionary (no operator looks into those).
std::string describeObject(OH o, bool item) {
  if (o.isInteger() || o.isReal()) return number(o.getNumericValue());
  if (o.isName()) return "name:" + o.getName();
  if (o.isString()) return quoted(o.getStringValue());
  if (o.isBool()) return "bool";
  if (o.isOperator()) return "word";
  if (o.isArray()) {
    if (item) return "array";
    std::string out = "[";
    for (OH i : o.getArrayAsVector())
      out += " " + describeObject(i, true);
    return out + " ]";
  }
  if (o.isDictionary()) return item ? "dict" : o.unparse();
  return "null";
}

std::string describeOperand(const Operands& ops, const Operand& o, bool item) {
  switch (o.kind) {
  case Operand::kInteger:
  case Operand::kReal:
    return number(o.number);
  case Operand::kName:
    return "name:" + std::string(ops.text(o));
  case Operand::kString:
    return quoted(std::string(ops.text(o)));
  case Operand::kBool:
    return "bool";
  case Operand::kWord:
    return "word";
  case Operand::kArray: {
    if (item) return "array";
    std::string out = "[";
    for (size_t i = 0; i < o.size; ++i)
      out += " " + describeOperand(ops, ops.items(o)[i], true);
    return out + " ]";
  }
  case Operand::kDictionary:
    return item ? "dict" : OH(ops.dictionary(o)).unparse();
  default:
    return "null";
  }
}

struct Described : ContentHandler {
  std::string text;
  void operation(std::string_view name, const Operands& ops) override {
    for (size_t i = 0; i < ops.size(); ++i)
      text += describeOperand(ops, ops[i], false) + " ";
    text += "<" + std::string(name) + ">\n";
  }
  void inlineImage() override { text += "<inline image>\n"; }
};

// qpdf's parser's objects, written the same way: operands gathered up to an operator, the
// 4,096 first of them kept.
struct QpdfDescribed : OH::ParserCallbacks {
  std::string text;
  std::vector<OH> operands;
  void handleObject(OH o, size_t, size_t) override {
    if (o.isInlineImage()) {
      operands.clear();
      text += "<inline image>\n";
    } else if (o.isOperator()) {
      for (OH& op : operands)
        text += describeObject(op, false) + " ";
      operands.clear();
      text += "<" + o.getOperatorValue() + ">\n";
    } else if (operands.size() < 4096) {
      operands.push_back(o);
    }
  }
  void handleEOF() override {}
};

class ContentReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    q_.emptyPDF();
    q_.setSuppressWarnings(true);
  }
  // Both readings of one content; each ends with its fault, if any.
  void expectSameReading(const std::string& content) {
    OH stream = q_.makeIndirectObject(OH::newStream(&q_, content));
    QpdfDescribed want;
    try {
      OH::parseContentStream(stream, &want);
    } catch (std::exception& e) {
      want.text += std::string("fault: ") + e.what() + "\n";
    }
    Described got;
    try {
      host::content::readContent(host::content::decodedContent(stream, "content"), got);
    } catch (std::exception& e) {
      got.text += std::string("fault: ") + e.what() + "\n";
    }
    EXPECT_EQ(got.text, want.text) << "content: " << quoted(content);
  }
  QPDF q_;
};

TEST_F(ContentReaderTest, EdgeCasesReadAsQpdfReadsThem) {
  std::string deepArrays, deepDicts, manyOperands;
  for (int i = 0; i < 502; ++i)
    deepArrays += "[ ";
  deepArrays += "1 ] x";
  for (int i = 0; i < 499; ++i)
    deepDicts += "<< ";
  deepDicts += "/A [ [ 1 ] ] >> x";
  for (int i = 0; i < 4100; ++i)
    manyOperands += "[(a)] ";
  manyOperands += "TJ 1 2 Td";
  const std::string cases[] = {
      "BT /F1 12 Tf 72 700 Td (Hello) Tj ET",
      // TJ arrays: numbers of both kinds, strings, nested arrays and dictionaries.
      "[(A) -120 (B) 3.5 [(C) 1] << /D 1 >> -.5 +7 true null x] TJ",
      // Strings: escapes, balanced parentheses, line ends, octal codes; hex strings.
      "(a\\(b\\)c \\n\\r\\t\\b\\f \\\\ \\101\\7\\0123 (nested (deep)) x\\\ny\r\nz) Tj",
      "<48656c6C6f> Tj <4 8 6> Tj <> Tj <zz> Tj <4",
      "(unterminated",
      "[ (unterminated",
      "[1 2 [3 4",
      "<< /A 1",
      // Comments, names with # codes, numbers of every shape.
      "% a comment\n1 0 0 1 0 0 cm % another\r/Name#20x /N#41 /a#zz /#",
      "1.2.3 --4 .5 - + 0.000000000000000000000001 123456789.123456789 -0 -.0 -. . 4.",
      "0.1 0.7 1.005 3.14159265358979 -123.456 100000000000000.5 +.25 007.50 -0.0 1e5 5e",
      "99999999999999999999 Tw",
      "1 2 [3 -99999999999999999999] TJ",
      "<< /A [ 1 99999999999999999999 ] >> BDC",
      // Stray delimiters and braces, at the top and inside arrays and dictionaries.
      "] 1 >> } { x",
      "[ ) ) ) ) ) ) ) 1 2 3 ] x",
      "[ ) ) 1 ) ) ) ) ] x",
      "[ ) ) 1 2 3 4 ) ) ) ) ) ] x",
      "[ ) ) 1 2 3 ) ) ) ) ] x",
      "<< /A ) ) ) ) ) ) >> x",
      "[ { } { } { } ] x",
      "[ [ ) ) ] ) ) ) ) ] x",
      "[ ] ] ] ] ] ] ] x",
      "[ >> ] << ] >> x",
      // Dictionaries: keys missing, repeated, made up, a last key without a value.
      "<< 1 /A /B >> x",
      "<< /A 1 /A 2 /QPDFFake1 3 4 >> BDC",
      "<< 1 2 /X /QPDFFake1 >> x",
      "/P << /MCID 3 /Alt (x) /K [1 2 << /S /P >>] /N null >> BDC EMC",
      "/Span << /MCID 7 /Lang (en) /E [1 2] /F << /G 1 >> >> BDC /X <</A 1/B 2/A 3>> BDC",
      "<< /A >> x",
      // Inline images: data holding EI, binary data, an image at the end, ID elsewhere.
      "BI /W 1 /H 1 ID \x00"s
      "EI\x01 EI Q",
      "BI /W 4 /H 1 /BPC 8 ID a\nEI2 EI Q",
      "ID",
      "BI ID",
      "BI ID x",
      "BI ID xEI",
      "BI ID x EI",
      "[ ID ] BI /A 1 ID  yyy EI",
      "BI /IM true ID \xff\xfe\x00\x01\nEI\n1 0 0 1 0 0 cm"s,
      // Arrays and dictionaries nested past 500.
      deepArrays,
      deepDicts,
      manyOperands,
      // Bad bytes.
      "1 2 \x00 m \x80\xff l"s,
      "\\ 1 ) 2 > 3 } S",
  };
  for (const std::string& c : cases)
    expectSameReading(c);
}

TEST_F(ContentReaderTest, RandomSoupsOfContentTokensReadAsQpdfReadsThem) {
  const std::string pieces[] = {"[",
                                "]",
                                "<<",
                                ">>",
                                "(",
                                ")",
                                "\\",
                                "<",
                                ">",
                                "{",
                                "}",
                                "/",
                                "/Nm",
                                "#",
                                "#4",
                                "1",
                                "-2",
                                "3.5",
                                ".",
                                "-",
                                "+",
                                "0",
                                "BI",
                                "ID",
                                "EI",
                                "Tj",
                                "TJ",
                                "BDC",
                                "true",
                                "null",
                                "q",
                                "%",
                                "\n",
                                " ",
                                " ",
                                " ",
                                "\r",
                                "\t",
                                "\x00"s,
                                "\xff",
                                "a",
                                "(x)",
                                "<41>",
                                "1e5",
                                "99999999999999999999",
                                "12345678901234567890123",
                                "/MCID",
                                "0.00000000000001"};
  std::mt19937 random(20240611);
  std::uniform_int_distribution<size_t> pick(0, sizeof pieces / sizeof pieces[0] - 1);
  std::uniform_int_distribution<int> length(1, 40);
  for (int round = 0; round < 3000; ++round) {
    std::string content;
    for (int n = length(random); n > 0; --n) {
      content += pieces[pick(random)];
      if (random() % 2) content += ' ';
    }
    expectSameReading(content);
    if (HasFailure()) break;
  }
}

// The tokens of a content, written as type and value, one a line.
std::string tokensByQpdf(const std::string& content) {
  Buffer buffer(reinterpret_cast<unsigned char*>(const_cast<char*>(content.data())),
                content.size());
  auto input = std::make_shared<BufferInputSource>("content", &buffer);
  QPDFTokenizer tokenizer;
  tokenizer.allowEOF();
  std::string out;
  for (;;) {
    QPDFTokenizer::Token t = tokenizer.readToken(input, "content", true);
    out += std::to_string(t.getType()) + " " + quoted(t.getValue()) + "\n";
    if (t.getType() == QPDFTokenizer::tt_eof) return out;
  }
}

std::string tokensRead(const std::string& content) {
  ContentTokens tokens(content);
  std::string out;
  for (;;) {
    ContentTokens::Token t = tokens.next();
    out += std::to_string(t.type) + " " + quoted(std::string(t.value)) + "\n";
    if (t.type == QPDFTokenizer::tt_eof) return out;
  }
}

TEST(ContentTokensTest, TokensAreQpdfsForEveryShortStringOfTellingBytes) {
  const std::string bytes = "\x00\t\n\f\r ()<>[]{}/%#\\.+-*'\"0159aAeEfFxzI\x7f\x80\xff"s;
  std::string content;
  size_t checked = 0;
  for (char a : bytes)
    for (char b : bytes)
      for (char c : bytes) {
        content = {a, b, c};
        EXPECT_EQ(tokensRead(content), tokensByQpdf(content)) << quoted(content);
        ++checked;
      }
  EXPECT_EQ(checked, bytes.size() * bytes.size() * bytes.size());
}

TEST(ContentTokensTest, TokensAreQpdfsForRandomBytesAndPlainContent) {
  std::mt19937 random(7);
  const std::string plain = "0123456789.+-/ ()<>[]TJBDCEMCmlcfqQ\n\r%#"s;
  for (int round = 0; round < 4000; ++round) {
    std::string content;
    size_t length = 1 + random() % 60;
    for (size_t i = 0; i < length; ++i)
      content += round % 2 ? char(random() % 256) : plain[random() % plain.size()];
    EXPECT_EQ(tokensRead(content), tokensByQpdf(content)) << quoted(content);
    if (HasFailure()) break;
  }
}

} // namespace
