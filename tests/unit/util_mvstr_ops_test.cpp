// MVStr operations: searching, editing, splitting, hashing and PDF objects.
#include "host/files/streams.h"
#include "host/kel/document.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miArray.h"
#include "plugin/util/miMVStr.h"
#include "plugin/util/miMemory.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testenv::LibraryTest;

// Reads by the stored length and not up to a zero byte, so the FE FF mark and embedded zero bytes
// take part in the comparisons below.
std::string content(MVStr s) {
  return std::string(MVStrGetBytes(s), MVStrGetLen(s));
}
// UTF-16BE behind FE FF, without the terminator.
std::string marked(const std::u16string& u) {
  std::string out("\xFE\xFF", 2);
  // The high byte goes out first whatever the byte order of the machine: 0x4E00 becomes 4E 00. A
  // character beyond U+FFFF is already two units in a char16_t string, so it comes out as four
  // bytes.
  for (char16_t c : u) {
    out.push_back(static_cast<char>(c >> 8));
    out.push_back(static_cast<char>(c & 0xFF));
  }
  return out;
}
// Starts from an empty UTF-16 string and then sets the bytes with their count, because the high
// byte of an ASCII character is zero and would end a string measured by bytes. The count includes
// the mark: u"abc" passes 2 + 3 * 2 = 8 bytes.
MVStr wide(const std::u16string& u) {
  const std::string b = marked(u);
  return MVStrSetBytesWithSize(MVStrNewImpl(nullptr, 2), b.data(), 2, uint32_t(b.size()));
}
MVStr narrow(const char* s) {
  return MVStrNewImpl(s, 1);
}
// Copies the text of the items and leaves the array as it is, so the caller still has to pass it
// to deleteItems.
std::vector<std::string> items(miArray a) {
  std::vector<std::string> out;
  for (int16_t i = 0; i < ArrayGetCount(a); ++i)
    out.push_back(content(static_cast<MVStr>(ArrayGetItem(a, i))));
  return out;
}
// The items are reached through the array, so they have to be deleted before it.
void deleteItems(miArray a) {
  for (int16_t i = 0; i < ArrayGetCount(a); ++i)
    MVStrDelete(static_cast<MVStr>(ArrayGetItem(a, i)));
  ArrayDelete(a);
}

TEST_F(LibraryTest, MVStrCharactersAndSearches) {
  MVStr w = wide(u"abc");
  // Index 0 is the first unit after the mark, so the mark does not count as a character.
  EXPECT_EQ(MVStrCharAt(w, 0), 'a');
  EXPECT_EQ(MVStrCharAt(w, 2), 'c');
  // Every index at or past the count reads 0, also inside the byte length of UTF-16.
  for (int32_t i : {-1, 3, 4, 7, 100})
    EXPECT_EQ(MVStrCharAt(w, i), 0) << i;
  MVStr hi = narrow("\xE9");
  EXPECT_EQ(MVStrCharAt(hi, 0), 0xFFE9); // bytes read as signed
  // Of the 0xFFE9 passed here only the low byte E9 lands in an 8-bit string, so a character read
  // with MVStrCharAt can be appended again unchanged.
  MVStrCatChar(hi, MVStrCharAt(hi, 0));
  EXPECT_EQ(content(hi), "\xE9\xE9");

  // The position counts from the beginning of the string, not from start: "ab" in "abab" from 1 is
  // found at 2. "aab" in "aaab" fails at 0 only on its third character, so the search must go back
  // to 1 to find it. An empty search text, a negative start and a start at the end give -1.
  struct Find {
    const char *s, *find;
    int32_t start, at;
  } finds[] = {{"abc", "bc", 0, 1},  {"abc", "cd", 0, -1}, {"aaab", "aab", 0, 1},
               {"abab", "ab", 1, 2}, {"abc", "", 0, -1},   {"abc", "a", 3, -1},
               {"abc", "a", -1, -1}};
  for (const Find& f : finds) {
    MVStr s = narrow(f.s), find = narrow(f.find);
    EXPECT_EQ(MVStrFindStr(s, find, f.start), f.at) << f.s << " " << f.find;
    MVStrDelete(s);
    MVStrDelete(find);
  }
  MVStr find = narrow("bc");
  // The answer is in characters. The same place in bytes would be 4, two for the mark and two for
  // the 'a'.
  EXPECT_EQ(MVStrFindStr(w, find, 0), 1); // find is converted to UTF-16 first
  EXPECT_EQ(MVStrGetEncoding(find), 2u);
  EXPECT_EQ(MVStrIndexOf(w, 'c', true), 2);
  EXPECT_EQ(MVStrIndexOf(w, 'a', false), 0);
  // The only 'a' is at 0, before the start, so it is not found.
  EXPECT_EQ(MVStrIndexOfStartAt(w, 'a', 1, true), -1);

  MVStr s = narrow("a/b/c"), t = narrow("/");
  // The last match counts: "a/b/c" gives "/c" and not "/b/c". The answer begins with the match
  // itself and is a string of its own, deleted below along with the others.
  MVStr tail = MVStrrStr(s, t);
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(content(tail), "/c");
  EXPECT_EQ(MVStrrStr(w, t), nullptr); // UTF-16 is not searched by bytes
  for (MVStr x : {w, hi, find, s, t, tail})
    MVStrDelete(x);
}

TEST_F(LibraryTest, MVStrSnarfTakesTheTextBetweenDelimiters) {
  // The answer is the index just past the closing delimiter: in "ab(xy)cd" the close stands at 5,
  // so it is 6. Without a close, missing from the text or null, it is the length of the string, 3
  // for "(xy". Without the opening delimiter it is -1.
  struct Case {
    const char* s;
    const char *open, *close;
    const char* out;
    int32_t answer;
  } cases[] = {
      {"(x)", "(", ")", "x", 3},      {"ab(xy)cd", "(", ")", "xy", 6},
      {"(xy", "(", ")", "xy", 3}, // no close: the text runs to the end, last character kept
      {"(xy", "(", nullptr, "xy", 3}, {"xy", "(", ")", "", -1},
  };
  for (const Case& c : cases) {
    MVStr s = narrow(c.s), out = narrow("");
    MVStr open = c.open ? narrow(c.open) : nullptr;
    MVStr close = c.close ? narrow(c.close) : nullptr;
    EXPECT_EQ(MVStrSnarf(s, open, close, 0, out), c.answer) << c.s;
    // For -1 only the answer is checked; the test states nothing about what out then holds.
    if (c.answer >= 0) {
      EXPECT_EQ(content(out), c.out) << c.s;
    }
    // open and close can be null here, so the loop relies on MVStrDelete accepting a null string.
    for (MVStr x : {s, out, open, close})
      MVStrDelete(x);
  }
}

TEST_F(LibraryTest, MVStrComparisons) {
  MVStr a = narrow("abc"), b = narrow("abd"), A = narrow("ABC"), w = wide(u"abc");
  EXPECT_LT(MVStrCmp(a, b), 0);
  EXPECT_GT(MVStrCmp(b, a), 0);
  EXPECT_EQ(MVStrCmp(a, w), 0); // compared as UTF-16
  EXPECT_EQ(MVStrICmp(a, A), 0);
  EXPECT_NE(MVStrCmp(a, A), 0);
  // The text is equal, so the encodings decide: w has encoding 2 and a has 1, which gives 1, and
  // -1 with the arguments exchanged.
  EXPECT_EQ(MVStrCmpStrict(w, a), 1);
  EXPECT_EQ(MVStrCmpStrict(a, w), -1);
  // The lexical comparison orders by code point within one encoding.
  MVStr e = wide(u"\u00E9"), z = narrow("z"), smile = wide(u"\U0001F600"), cjk = wide(u"\uFFFD");
  EXPECT_LT(MVStrLexicalCmp(a, b, 1), 0);
  EXPECT_GT(MVStrLexicalCmp(b, a, 1), 0);
  EXPECT_EQ(MVStrLexicalCmp(a, w, 1), 0);
  // U+00E9 is above 'z' at U+007A, although the two strings start out in different encodings.
  EXPECT_GT(MVStrLexicalCmp(e, z, 2), 0);
  // Compared unit by unit the order would turn round: the pair begins with 0xD83D, which is below
  // 0xFFFD, while its code point 0x1F600 is above.
  EXPECT_GT(MVStrLexicalCmp(smile, cjk, 2), 0); // a pair is one code point above U+FFFF
  for (MVStr x : {a, b, A, w, e, z, smile, cjk})
    MVStrDelete(x);
}

TEST_F(LibraryTest, MVStrAppendingAndInserting) {
  MVStr s = narrow("ab");
  MVStrCat(s, "cd");
  MVStrCatChar(s, 'e');
  EXPECT_EQ(content(s), "abcde");
  MVStrPrepend(s, "<");
  EXPECT_EQ(content(s), "<abcde");
  MVStrInsertChar(s, '!', 1);
  // An index past the end appends the character instead of failing.
  MVStrInsertChar(s, '$', 99);
  EXPECT_EQ(content(s), "<!abcde$");
  // The source is the tail "abcde$" of the string being extended. Growth may move the buffer, and
  // the first byte written replaces the terminator that ends the source, so the append has to
  // settle the source and its length before it changes anything.
  MVStrCat(s, MVStrGetBytes(s) + 2); // from its own buffer
  EXPECT_EQ(content(s), "<!abcde$abcde$");

  MVStr w = wide(u"ab");
  // The character is passed as a plain value and stored as 4E 00 in the UTF-16 string;
  // MVStrInsertChar below puts 'x' behind the mark, not in front of it.
  MVStrCatChar(w, 0x4E00);
  MVStrInsertChar(w, 'x', 0);
  EXPECT_EQ(content(w), marked(u"xab\u4E00"));
  MVStr tail = narrow("cd");
  // The null MVStr ends the list of strings. The appended text comes from an 8-bit string and is
  // widened to match w.
  MVStrCatMVStr(w, tail, static_cast<MVStr>(nullptr));
  EXPECT_EQ(content(w), marked(u"xab\u4E00cd"));

  MVStr empty = narrow("");
  MVStr joined = MVStrNewFromMVStr(empty, tail, w, static_cast<MVStr>(nullptr));
  EXPECT_EQ(MVStrGetEncoding(joined), 1u);
  // The result is 8-bit although w is UTF-16, and the mark of w is not carried into it. The
  // literal is cut after \x80 because the following "cd" are hex digits and would be read as part
  // of the escape.
  EXPECT_EQ(content(joined), std::string("cdxab\x80") + "cd"); // the CJK unit as a bullet
  // Joining nothing but empty strings answers null and not an empty string, so a caller has to
  // check for it.
  EXPECT_EQ(MVStrNewFromMVStr(empty, static_cast<MVStr>(nullptr)), nullptr);

  // Formatting replaces the earlier content; nothing of the long text from above remains.
  MVStrPrintf(s, "%d-%s", 42, "x");
  EXPECT_EQ(content(s), "42-x");
  for (MVStr x : {s, w, tail, empty, joined})
    MVStrDelete(x);
}

TEST_F(LibraryTest, MVStrCuttingAndReplacing) {
  MVStr w = wide(u"abc");
  // The limit is in characters and leaves the mark out: one character of UTF-16 keeps 2 + 2 = 4
  // bytes.
  MVStrTrunc(w, 1);
  EXPECT_EQ(content(w), marked(u"a"));
  EXPECT_EQ(MVStrGetLen(w), 4u);
  MVStr r = wide(u"abc");
  MVStrRemoveCharAt(r, 1);
  EXPECT_EQ(content(r), marked(u"ac"));
  EXPECT_EQ(MVStrGetLen(r), 6u);
  MVStr f = wide(u"abcd");
  // The cut comes after the mark, so the rest is still marked UTF-16 text.
  MVStrTruncFront(f, 2);
  EXPECT_EQ(content(f), marked(u"cd"));
  // Two characters are left and five are asked for: the string becomes empty, which for UTF-16
  // means the mark alone.
  MVStrTruncFront(f, 5);
  EXPECT_EQ(content(f), marked(u""));
  MVStr n = narrow("abcdef");
  MVStrTruncFront(n, 2);
  MVStrCharTrunc(n, 3);
  EXPECT_EQ(content(n), "cde");
  MVStr sub = narrow("");
  // A count of -1 takes the text up to the end, so "cde" from 1 gives "de".
  MVStrSubstr(sub, n, 1, -1);
  EXPECT_EQ(content(sub), "de");
  MVStrSubstr(sub, sub, 1, 5); // onto itself, a count past the end
  EXPECT_EQ(content(sub), "e");
  MVStrReplaceChar(n, 'X', 0);
  // Index 3 is the length of "Xde", so nothing is replaced, and unlike MVStrInsertChar nothing is
  // appended either.
  MVStrReplaceChar(n, 'Y', 3);
  EXPECT_EQ(content(n), "Xde");

  // Matches are taken from the left and do not overlap: "aa" in "aaa" matches at 0 and the last
  // 'a' stays, giving "ba". An empty search text changes nothing.
  struct Rep {
    const char *s, *find, *with, *out;
  } reps[] = {{"aba", "a", "xy", "xybxy"}, {"aba", "", "xy", "aba"}, {"aaa", "aa", "b", "ba"}};
  for (const Rep& c : reps) {
    MVStr s = narrow(c.s), find = narrow(c.find), with = narrow(c.with);
    MVStrReplace(s, find, with);
    EXPECT_EQ(content(s), c.out) << c.s;
    for (MVStr x : {s, find, with})
      MVStrDelete(x);
  }
  MVStr ws = wide(u"a\u4E00a"), find = narrow("a"), with = wide(u"\u00E9");
  // The search text is 8-bit, the other two are UTF-16. The match goes by whole characters, and
  // the one between the two matches stays as it was.
  MVStrReplace(ws, find, with);
  EXPECT_EQ(content(ws), marked(u"\u00E9\u4E00\u00E9"));

  MVStr byIndex = narrow("abcdef"), ins = narrow("XY");
  MVStrReplaceByIndex(byIndex, ins, 4, 2); // an end before the start inserts
  EXPECT_EQ(content(byIndex), "abcdXYef");
  // Both ends are brought into range, -5 to 0 and 100 to the length, so the whole text is
  // replaced.
  MVStrReplaceByIndex(byIndex, ins, -5, 100);
  EXPECT_EQ(content(byIndex), "XY");

  MVStr digits = narrow("2019"), none = narrow("ab");
  // The second argument is the zero of the wanted digits, and each digit is added to it: '2'
  // becomes 0x0662. Such digits do not fit the 8-bit string, so it turns into UTF-16.
  MVStrReplaceDigits(digits, 0x0660);
  EXPECT_EQ(MVStrGetEncoding(digits), 2u);
  EXPECT_EQ(content(digits), marked(u"\u0662\u0660\u0661\u0669"));
  // Without a digit there is nothing to replace, and the string keeps its 8-bit encoding.
  MVStrReplaceDigits(none, 0x0660);
  EXPECT_EQ(MVStrGetEncoding(none), 1u);
  EXPECT_EQ(content(none), "ab");

  MVStr strip = wide(u"axbx");
  MVStrStripChar(strip, 'x');
  EXPECT_EQ(content(strip), marked(u"ab"));
  EXPECT_EQ(MVStrGetLen(strip), 6u);
  MVStr spaces = narrow("  a b  ");
  // Only the spaces at both ends go; the one between the letters stays until MVStrStripAll.
  MVStrStrip(spaces);
  EXPECT_EQ(content(spaces), "a b");
  MVStrStripAll(spaces);
  EXPECT_EQ(content(spaces), "ab");
  for (MVStr x : {w, r, f, n, sub, ws, find, with, byIndex, ins, digits, none, strip, spaces})
    MVStrDelete(x);
}

TEST_F(LibraryTest, MVStrEntitiesAreSafeInElementsAndAttributes) {
  MVStr s = wide(u"a<b/\u00E9\"'&>\U0001F600");
  // The output is plain ASCII, so the string ends up 8-bit. The surrogate pair becomes one number,
  // 128512 or 0x1F600, and the ampersands that begin the new entities are not escaped again.
  MVStrIffyCharsToCharEntities(s);
  EXPECT_EQ(MVStrGetEncoding(s), 1u);
  EXPECT_EQ(content(s), "a&lt;b&#47;&#233;&#34;&#39;&amp;&gt;&#128512;");
  MVStr empty = narrow("");
  MVStrIffyCharsToCharEntities(empty);
  EXPECT_EQ(MVStrGetEncoding(empty), 1u);
  EXPECT_EQ(content(empty), "");
  MVStrDelete(s);
  MVStrDelete(empty);
}

TEST_F(LibraryTest, MVStrSplitting) {
  // With max above 0 each case gives exactly that many items: missing ones are filled up with
  // empty strings, and the last one keeps the unsplit rest, as "b;c" does. With 0 there is no
  // limit and empty items are dropped, so ";;a;;b;" gives just two. Each character of separators
  // splits by itself.
  struct Case {
    const char *s, *separators;
    int16_t max;
    std::vector<std::string> out;
  } cases[] = {
      {"a;b", ";", 3, {"a", "b", ""}},
      {"a;b", ";", 1, {"a;b"}},
      {"a;b", ";", 0, {"a", "b"}},
      {";;a;;b;", ";", 0, {"a", "b"}},
      {"a,b;c", ",;", 0, {"a", "b", "c"}}, // every item kept with a set of separators
      {"a,b;c", ",;", 2, {"a", "b;c"}},
      {"a\r\nb", "\r\n", 0, {"a", "b"}},
      {"", ";", 2, {"", ""}},
  };
  for (const Case& c : cases) {
    MVStr s = narrow(c.s), sep = narrow(c.separators);
    miArray a = MVStrSplitNum(s, sep, c.max);
    EXPECT_EQ(items(a), c.out) << c.s << " " << c.max;
    deleteItems(a);
    MVStrDelete(s);
    MVStrDelete(sep);
  }
  MVStr s = narrow("a,b,"), sep = narrow(",");
  // The separator stays at the end of its item, and the one closing the text starts no further
  // empty item.
  miArray keep = MVStrSplitKeep(s, sep);
  EXPECT_EQ(items(keep), (std::vector<std::string>{"a,", "b,"}));
  deleteItems(keep);
  MVStr w = wide(u"x\u4E00y");
  MVStr wsep = narrow("y");
  // Each part of a UTF-16 string is a marked string of its own. The separator is 8-bit and still
  // found, and the empty text behind the final 'y' gives no item.
  miArray parts = MVStrSplit(w, wsep);
  EXPECT_EQ(items(parts), (std::vector<std::string>{marked(u"x\u4E00")}));
  deleteItems(parts);
  for (MVStr x : {s, sep, w, wsep})
    MVStrDelete(x);
}

TEST_F(LibraryTest, MVStrHashIsLookup2AndCached) {
  // Values from an implementation of lookup2 written apart from this one.
  EXPECT_EQ(hash(reinterpret_cast<const unsigned char*>(""), 0, 725005), 0x7198c640u);
  EXPECT_EQ(hash(reinterpret_cast<const unsigned char*>("abc"), 3, 725005), 0x66c4d936u);
  // lookup2 works on blocks of 12 bytes. These 25 bytes run the block loop twice and leave one
  // byte for the tail, while the two shorter inputs reach only the tail.
  EXPECT_EQ(hash(reinterpret_cast<const unsigned char*>("The quick brown fox jumps"), 25, 725005),
            0xafc4610du);
  MVStr s = narrow("");
  // The same value as the direct call above gave for no bytes, so MVStrHash passes 725005 as its
  // third argument too.
  EXPECT_EQ(MVStrHash(s), 0x7198c640u);
  MVStrCat(s, "abc");
  EXPECT_EQ(MVStrHash(s), 0x66c4d936u); // changing the bytes forgot the cached value
  s->hash = 0;
  MVStrDelete(s);
}

class MVStrKelTest : public LibraryTest {
protected:
  // The document can be made only after the library is set up, and dict belongs to that document.
  void SetUp() override {
    LibraryTest::SetUp();
    doc = host::kel::kelDocOf(host::kel::newDocument());
    dict = Kel_NewDict(doc, 0, 4);
  }
  // Takes down in the reverse order: the document is closed while the library is still up.
  void TearDown() override {
    host::kel::closeDocument(host::kel::documentOf(doc));
    LibraryTest::TearDown();
  }
  KelObj makeStream(const std::string& data);
  KelDoc doc = nullptr;
  KelObj dict{};
};

} // namespace

#include "host/kel/objects.h"

namespace {

KelObj MVStrKelTest::makeStream(const std::string& data) {
  host::kel::Document& d = host::kel::documentOf(doc);
  // A PDF stream has to be an indirect object, so it is added to the document before it is
  // wrapped.
  QPDFObjectHandle s = d.qpdf->makeIndirectObject(QPDFObjectHandle::newStream(d.qpdf.get(), data));
  return host::kel::wrap(d, s);
}

TEST_F(MVStrKelTest, MVStrFromEveryKindOfObject) {
  LSAtom key = Core_Atom("K");
  // Simple values give their text, a name comes without a slash, and containers give a fixed word
  // instead of their content. The fixed number has 16 fraction bits: 0x18000 / 0x10000 = 1.5. The
  // null object gives an empty string, not a null pointer.
  struct Case {
    KelObj obj;
    const char* text;
  } cases[] = {
      {Kel_NewInteger(doc, 0, -42), "-42"},
      {Kel_NewFixed(doc, 0, 0x18000), "1.5"},
      {Kel_NewBoolean(doc, 0, 1), "true"},
      {Kel_NewName(doc, 0, key), "K"},
      {Kel_NewArray(doc, 0, 1), "[array]"},
      {dict, "<<dict>>"},
      {Kel_GetNull(), ""},
  };
  for (const Case& c : cases) {
    MVStr s = MVStrNewFromKelObjImpl(c.obj);
    EXPECT_EQ(content(s), c.text);
    EXPECT_EQ(MVStrGetEncoding(s), 1u);
    MVStrDelete(s);
  }
  const std::string bytes("a\0b", 3);
  MVStr s = MVStrNewFromKelObjImpl(Kel_NewString(doc, 0, bytes.data(), 3));
  EXPECT_EQ(content(s), bytes); // zero bytes included
  MVStrDelete(s);
}

TEST_F(MVStrKelTest, MVStrFromStreamsKeepsAllTheData) {
  // UTF-16 over more than two blocks: one mark, every unit.
  std::u16string units;
  // The 1100 units make 2 + 2200 = 2202 bytes. They are all different, from 0x4E00 to 0x524B, so a
  // block lost, repeated or joined with a second mark would show in the comparison.
  for (int i = 0; i < 1100; ++i)
    units.push_back(static_cast<char16_t>(0x4E00 + i));
  const std::string w = marked(units);
  ASSERT_GT(w.size(), 2048u);
  MVStr s = MVStrNewFromKelObjImpl(makeStream(w));
  EXPECT_EQ(MVStrGetEncoding(s), 2u);
  EXPECT_EQ(content(s), w);
  MVStrDelete(s);
  // 8-bit data with zero bytes, past one block.
  std::string data(3000, 'x');
  // One zero lies near the start and one further in, so measuring any piece up to its first zero
  // byte would shorten the text.
  data[10] = 0;
  data[1500] = 0;
  MVStr t = MVStrNewFromKelObjImpl(makeStream(data));
  EXPECT_EQ(MVStrGetEncoding(t), 1u);
  EXPECT_EQ(content(t), data);
  MVStrDelete(t);
  // Reading the two stream objects opened streams in the host, and none of them may stay open.
  EXPECT_EQ(host::files::liveStreams(), 0u);
}

TEST_F(MVStrKelTest, MVStrDictionaryEntries) {
  LSAtom key = Core_Atom("Title");
  MVStr title = wide(u"caf\u00E9");
  // The title goes in as UTF-16. It fits PDFDocEncoding, so it is stored as four bytes without a
  // mark, and it reads back as an 8-bit string.
  MVStrKelDictPut(dict, key, title);
  int32_t len = 0;
  const char* stored = Kel_StringValue(Kel_DictGet(dict, key), &len);
  EXPECT_EQ(std::string(stored, len), "caf\xE9"); // PDFDocEncoding: nothing is lost
  MVStr back = MVStrKelDictGet(dict, key);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(content(back), "caf\xE9");
  MVStr cjk = wide(u"\u4E00");
  // Replaces the entry under the same key. This character is not in PDFDocEncoding, so the stored
  // string keeps its mark and comes back as UTF-16.
  MVStrKelDictPut(dict, key, cjk);
  MVStr back2 = MVStrKelDictGet(dict, key);
  EXPECT_EQ(content(back2), marked(u"\u4E00"));

  EXPECT_EQ(MVStrKelDictGet(dict, Core_Atom("Missing")), nullptr);
  EXPECT_EQ(MVStrKelDictGet(Kel_NewInteger(doc, 0, 1), key), nullptr); // a raise gives null
  KelObj notDict = Kel_NewArray(doc, 0, 0);
  // Reading from something that is no dictionary answers null, but writing to it lets the
  // exception out, so callers of MVStrKelDictPut must be ready for a raise.
  EXPECT_EQ(testenv::raisedBy([&] { MVStrKelDictPut(notDict, key, title); }), LSErrPDFBadObject);
  EXPECT_EQ(testenv::raisedBy([&] { MVStrKelDictPut(Kel_GetNull(), key, title); }),
            LSErrPDFBadObject);
  for (MVStr x : {title, back, cjk, back2})
    MVStrDelete(x);
}

} // namespace
