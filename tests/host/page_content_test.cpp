// The page content layer: elements in content order with their tags, properties and boxes;
// forms, including one that draws itself; streams that break off and content past the limits;
// words with their quadrilaterals and mapping, checked against pdftotext; fonts; and the
// structure lookups that need page content.
#include "kel_test_util.h"

#include "host/content/content.h"
#include "host/core/callbacks.h"
#include "host/view/documents.h"
#include "hostapi/pdsread.h"
#include "tests/support/files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <unistd.h>

namespace {

using namespace hosttest;
using host::atom;

struct Rect {
  double left, bottom, right, top;
};

constexpr double kFixedTolerance = 0.001;

class PageContentTest : public HostTest {
protected:
  PDDoc open(const std::string& name) {
    LVDoc v = host::view::openViewerDocument(fixture(name));
    return call([&] { return LudoView_DocGetPDDoc(v); });
  }
  PDPage page(PDDoc doc, int32_t i) {
    PDPage p = call([&] { return PDModel_DocAcquirePage(doc, i); });
    pages_.push_back(p);
    return p;
  }
  void TearDown() override {
    for (PDPage p : pages_)
      call([&] { PDModel_PageRelease(p); });
    HostTest::TearDown();
  }
  static int32_t count(PDEContent c) {
    return call([&] { return PDFEditRead_ContentGetNumElems(c); });
  }
  static PDEElement at(PDEContent c, int32_t i) {
    return call([&] { return PDFEditRead_ContentGetElem(c, i); });
  }
  static int32_t type(PDEElement e) {
    return call([&] { return PDFEditRead_ElementGetType(e); });
  }
  static Rect box(PDEElement e) {
    LSFixedRect r{};
    call([&] { PDFEditRead_ElementGetBBox(e, &r); });
    return Rect{r.left / 65536.0, r.bottom / 65536.0, r.right / 65536.0, r.top / 65536.0};
  }
  static std::string tag(PDEElement e) {
    LSAtom a = call([&] { return PDFEditRead_ContainerGetTag(e); });
    return a == LSAtomNull ? "" : host::atomText(a);
  }
  static PDEContent inner(PDEElement e) {
    return type(e) == 4 ? call([&] { return PDFEditWrite_FormGetContent(e); })
                        : call([&] { return PDFEditRead_ContainerGetContent(e); });
  }

private:
  std::vector<PDPage> pages_;
};

void expectBox(const Rect& got, const Rect& want, double tolerance, const std::string& what) {
  EXPECT_NEAR(got.left, want.left, tolerance) << what;
  EXPECT_NEAR(got.bottom, want.bottom, tolerance) << what;
  EXPECT_NEAR(got.right, want.right, tolerance) << what;
  EXPECT_NEAR(got.top, want.top, tolerance) << what;
}

TEST_F(PageContentTest, ElementsInContentOrderWithTagsPropertiesAndBoxes) {
  PDDoc doc = open("content_elements.pdf");
  PDPage p = page(doc, 0);
  PDEContent c = call([&] { return PagePDEContent_AcquirePageContent(p, 0); });
  ASSERT_NE(c, nullptr);
  std::vector<int32_t> types;
  for (int32_t i = 0; i < count(c); ++i)
    types.push_back(type(at(c, i)));
  EXPECT_EQ(types, (std::vector<int32_t>{12, 2, 3, 12, 12, 12, 4, 8}));

  // Marked content with inline properties: tag, dictionary, and the text inside.
  PDEElement span = at(c, 0);
  EXPECT_EQ(tag(span), "Span");
  KelObj props{};
  ASSERT_EQ(call([&] { return PDFEditRead_ContainerGetDict(span, &props, nullptr); }), 1);
  EXPECT_EQ(ival(dget(props, "MCID")), 0);
  ASSERT_EQ(count(inner(span)), 1);
  PDEElement hello = at(inner(span), 0);
  EXPECT_EQ(type(hello), 1);
  // Helvetica's widths of "Hello" at 12 points: 27.336; its ascender and descender.
  expectBox(box(hello), Rect{72, 700 - 0.207 * 12, 72 + 27.336, 700 + 0.718 * 12}, kFixedTolerance,
            "Hello");
  expectBox(box(span), box(hello), kFixedTolerance, "the container's box is its content's");

  expectBox(box(at(c, 1)), Rect{100, 100, 300, 150}, kFixedTolerance, "rectangle");
  expectBox(box(at(c, 2)), Rect{300, 500, 350, 540}, kFixedTolerance, "image");

  // A TJ gap and horizontal scaling move the text on: "Ke", 6 points, "rn".
  PDEElement kern = at(inner(at(c, 3)), 0);
  EXPECT_NEAR(box(kern).right, 90.672, kFixedTolerance);

  // A marked-content sequence without properties.
  EXPECT_EQ(tag(at(c, 4)), "Artifact");
  EXPECT_EQ(call([&] { return PDFEditRead_ContainerGetDict(at(c, 4), nullptr, nullptr); }), 0);
  expectBox(box(at(c, 4)), Rect{10, 10, 20, 30}, kFixedTolerance, "line");

  // Properties by name from the resources; an inline image inside.
  ASSERT_EQ(call([&] { return PDFEditRead_ContainerGetDict(at(c, 5), &props, nullptr); }), 1);
  int32_t n = 0;
  const char* alt = call([&] { return Kel_StringValue(dget(props, "Alt"), &n); });
  EXPECT_EQ(std::string(alt, n), "A dot");
  PDEElement inlineImage = at(inner(at(c, 5)), 0);
  EXPECT_EQ(type(inlineImage), 3);
  expectBox(box(inlineImage), Rect{400, 400, 410, 410}, kFixedTolerance, "inline image");

  // The form: its text keeps the horizontal scaling in force where it is drawn; Fm2 draws Fm1
  // again, which is read once.
  PDEElement form = at(c, 6);
  PDEContent formContent = inner(form);
  ASSERT_EQ(count(formContent), 2);
  EXPECT_NEAR(box(at(formContent, 0)).right, 83.665, kFixedTolerance);
  PDEElement fm2 = at(formContent, 1);
  ASSERT_EQ(type(fm2), 4);
  ASSERT_EQ(count(inner(fm2)), 1);
  PDEElement again = at(inner(fm2), 0);
  EXPECT_EQ(type(again), 4);
  EXPECT_EQ(count(inner(again)), 0);
  expectBox(box(again), Rect{0, 0, 612, 792}, kFixedTolerance,
            "a form read once falls back to /BBox");

  expectBox(box(at(c, 7)), Rect{0, 0, 612, 792}, kFixedTolerance, "shading");

  EXPECT_EQ(raised([&] { PDFEditRead_ContainerGetTag(at(c, 1)); }), LSErrBadParameter);
  EXPECT_EQ(raised([&] { PDFEditRead_ContentGetElem(c, 8); }), LSErrBadParameter);
  EXPECT_EQ(raised([&] { PDFEditRead_GroupGetContent(form); }), LSErrBadParameter);

  // Released content: its handles are refused.
  call([&] { PagePDEContent_ReleasePageContent(p, 0); });
  EXPECT_EQ(raised([&] { PDFEditRead_ElementGetType(span); }), LSErrBadHandle);
  EXPECT_EQ(raised([&] { PDFEditRead_ContentGetNumElems(c); }), LSErrBadHandle);
}

TEST_F(PageContentTest, AcquisitionsAreCounted) {
  PDDoc doc = open("content_elements.pdf");
  PDPage p = page(doc, 0);
  PDEContent a = call([&] { return PagePDEContent_AcquirePageContent(p, 0); });
  PDEContent b = call([&] { return PagePDEContent_AcquirePageContent(p, 0); });
  EXPECT_EQ(a, b);
  call([&] { PagePDEContent_ReleasePageContent(p, 0); });
  EXPECT_EQ(count(a), 8) << "still acquired once";
  call([&] { PagePDEContent_ReleasePageContent(p, 0); });
  EXPECT_EQ(raised([&] { PDFEditRead_ContentGetNumElems(a); }), LSErrBadHandle);
  call([&] { PagePDEContent_ReleasePageContent(p, 0); }); // releasing more is harmless
}

TEST_F(PageContentTest, BrokenStreamsGiveWhatWasReadAndDeepNestingIsRefused) {
  PDDoc doc = open("content_fonts.pdf");
  PDPage p = page(doc, 1);
  PDEContent c = call([&] { return PagePDEContent_AcquirePageContent(p, 0); });
  ASSERT_GE(count(c), 1);
  EXPECT_EQ(type(at(c, 0)), 1);
  call([&] { PagePDEContent_ReleasePageContent(p, 0); });

  PDDoc deep = open("content_deep.pdf");
  PDPage d = page(deep, 0);
  std::string message;
  EXPECT_EQ(raised([&] { PagePDEContent_AcquirePageContent(d, 0); }, &message), LSErrContentLimit);
  EXPECT_NE(message.find("1024"), std::string::npos) << message;
  std::string again;
  EXPECT_EQ(raised([&] { PagePDEContent_AcquirePageContent(d, 0); }, &again), LSErrContentLimit);
  EXPECT_EQ(again, message);
}

TEST_F(PageContentTest, AFormDrawnAgainGivesEachDrawingItsOwnElements) {
  LVDoc v = host::view::openViewerDocument(fixture("content_forms_again.pdf"));
  PDDoc doc = call([&] { return LudoView_DocGetPDDoc(v); });
  PDEContent c = call([&] { return PagePDEContent_AcquirePageContent(page(doc, 0), 0); });
  ASSERT_EQ(count(c), 3);
  // Helvetica's "A" at 12 points is 8.004 wide; the text starts 20 above the square.
  const struct {
    Rect square, text;
  } drawings[] = {
      {{0, 0, 10, 10}, {0, 20 - 0.207 * 12, 8.004, 20 + 0.718 * 12}},
      {{100, 0, 110, 10}, {100, 20 - 0.207 * 12, 108.004, 20 + 0.718 * 12}},
      {{0, 300, 20, 320}, {0, 340 - 0.414 * 12, 16.008, 340 + 1.436 * 12}},
  };
  for (int i = 0; i < 3; ++i) {
    PDEElement form = at(c, i);
    ASSERT_EQ(type(form), 4);
    ASSERT_EQ(count(inner(form)), 2) << i;
    expectBox(box(at(inner(form), 0)), drawings[i].square, kFixedTolerance, "square");
    expectBox(box(at(inner(form), 1)), drawings[i].text, kFixedTolerance, "text");
  }
  // A form whose content cannot be decoded hides what the page shows: the page's reading fails,
  // at the first drawing, and again without reading it when asked again.
  std::string message, again;
  EXPECT_EQ(raised([&] { PagePDEContent_AcquirePageContent(page(doc, 1), 0); }, &message),
            LSErrContentDecode);
  EXPECT_NE(message.find("cannot be decoded"), std::string::npos) << message;
  EXPECT_EQ(raised([&] { PagePDEContent_AcquirePageContent(page(doc, 1), 0); }, &again),
            LSErrContentDecode);
  EXPECT_EQ(again, message);
}

TEST_F(PageContentTest, FormsNestTo256LevelsAndAChainThatDrawsItselfEnds) {
  PDDoc doc = open("content_nested_forms.pdf");
  // Page 1: an image at the bottom of 33 forms.
  PDEContent c = call([&] { return PagePDEContent_AcquirePageContent(page(doc, 0), 0); });
  int depth = 0;
  PDEElement e = at(c, 0);
  while (type(e) == 4) {
    ASSERT_EQ(count(inner(e)), 1);
    e = at(inner(e), 0);
    ++depth;
  }
  EXPECT_EQ(depth, 33);
  EXPECT_EQ(type(e), 3);
  expectBox(box(e), Rect{72, 600, 172, 650}, kFixedTolerance, "the image 33 forms down");
  expectBox(box(at(c, 0)), box(e), kFixedTolerance, "the outermost form's box is its content's");

  // Page 2: 257 forms.
  std::string message;
  EXPECT_EQ(raised([&] { PagePDEContent_AcquirePageContent(page(doc, 1), 0); }, &message),
            LSErrContentLimit);
  EXPECT_NE(message.find("256"), std::string::npos) << message;

  // Page 3: 40 forms, the last drawing the first again, which has no content there.
  c = call([&] { return PagePDEContent_AcquirePageContent(page(doc, 2), 0); });
  e = at(c, 0);
  for (depth = 0; depth < 40; ++depth) {
    ASSERT_EQ(type(e), 4) << depth;
    ASSERT_EQ(count(inner(e)), 1) << depth;
    e = at(inner(e), 0);
  }
  EXPECT_EQ(type(e), 4);
  EXPECT_EQ(count(inner(e)), 0);
}

TEST_F(PageContentTest, AStreamThatCannotBeDecodedFailsThePagesReadingInsteadOfEmptyingIt) {
  // A form the page draws (its text before the form is not given either), and one stream of
  // the page's array of two (the good one is not read alone); the structure lookups that read
  // the page again meet the same failure.
  PDDoc doc = open("content_undecodable.pdf");
  struct Case {
    int32_t page;
    const char* object;
  } cases[] = {{0, "content stream object 7 0"}, {1, "content stream object 9 0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    PDPage p = page(doc, c.page);
    std::string message;
    EXPECT_EQ(raised([&] { PagePDEContent_AcquirePageContent(p, 0); }, &message),
              LSErrContentDecode);
    EXPECT_EQ(message, std::string(c.object) + " cannot be decoded");
    std::string again;
    EXPECT_EQ(raised([&] { PagePDEContent_AcquirePageContent(p, 0); }, &again), LSErrContentDecode);
    EXPECT_EQ(again, message);
  }
}

// ---- words ----

struct FoundWord {
  LSFixedQuad quad;
  uint32_t types;
};

LSBool collect(PDWordFinder, PDWord word, int32_t, void* client) {
  auto* out = static_cast<std::vector<FoundWord>*>(client);
  FoundWord w{};
  if (PDModel_WordGetNumQuads(word) != 1) return 0;
  PDModel_WordGetQuad(word, 0, &w.quad);
  w.types = CoreTool_WordGetCharTypes(word);
  out->push_back(w);
  return 1;
}

std::vector<FoundWord> wordsOf(PDDoc doc, int32_t page) {
  PDWordFinder f = call([&] { return PDModel_DocCreateWordFinder(doc, 0, 2, nullptr); });
  LSCallback cb = host::makeCallback(1, reinterpret_cast<LSProc>(&collect));
  std::vector<FoundWord> words;
  call([&] { PDModel_WordFinderEnumWords(f, page, cb, &words); });
  host::destroyCallback(cb);
  call([&] { PDModel_WordFinderDestroy(f); });
  return words;
}

struct OracleWord {
  double xMin, yMin, xMax, yMax;
  std::string text;
};

// pdftotext's words of a page; y measured from the top of a 792-point page.
std::vector<OracleWord> pdftotextWords(const std::string& file, int page) {
  testenv::ScratchFolder scratch;
  std::string out = scratch.file("words.html");
  std::string cmd = "pdftotext -q -bbox -f " + std::to_string(page + 1) + " -l " +
                    std::to_string(page + 1) + " '" + file + "' '" + out + "'";
  std::vector<OracleWord> words;
  if (std::system(cmd.c_str()) != 0) return words;
  FILE* f = std::fopen(out.c_str(), "r");
  if (!f) return words;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    text.append(buf, n);
  std::fclose(f);
  std::remove(out.c_str());
  std::regex re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                "yMax=\"([0-9.]+)\">([^<]*)</word>");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it)
    words.push_back(OracleWord{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                               std::stod((*it)[4]), (*it)[5]});
  return words;
}

TEST_F(PageContentTest, WordsMatchPdftotextsBoxes) {
  struct Case {
    const char* file;
    int page;
  } cases[] = {{"content_elements.pdf", 0},
               {"content_fonts.pdf", 0},
               {"fonts_cjk.pdf", 0},
               {"fonts_shared_tounicode.pdf", 19},
               {"fonts_damaged_tounicode.pdf", 0}};
  for (const Case& c : cases) {
    std::vector<OracleWord> oracle = pdftotextWords(fixture(c.file), c.page);
    ASSERT_FALSE(oracle.empty()) << "pdftotext (poppler-utils) gave no words for " << c.file;
    PDDoc doc = open(c.file);
    std::vector<FoundWord> words = wordsOf(doc, c.page);
    ASSERT_EQ(words.size(), oracle.size()) << c.file;
    // pdftotext lists words in its reading order: compare both in order of lines, then x.
    std::sort(oracle.begin(), oracle.end(), [](const OracleWord& a, const OracleWord& b) {
      return std::make_pair(std::lround(a.yMax), a.xMin) <
             std::make_pair(std::lround(b.yMax), b.xMin);
    });
    auto baseline = [](const FoundWord& w) { return std::lround(792 - w.quad.bl.v / 65536.0); };
    std::sort(words.begin(), words.end(), [&](const FoundWord& a, const FoundWord& b) {
      return std::make_pair(baseline(a), a.quad.bl.h) < std::make_pair(baseline(b), b.quad.bl.h);
    });
    for (size_t i = 0; i < words.size(); ++i) {
      const LSFixedQuad& q = words[i].quad;
      // Widths must agree; heights depend on the ascent each side assumes.
      EXPECT_NEAR(q.bl.h / 65536.0, oracle[i].xMin, 0.01) << c.file << " " << oracle[i].text;
      EXPECT_NEAR(q.br.h / 65536.0, oracle[i].xMax, 0.01) << c.file << " " << oracle[i].text;
      EXPECT_NEAR(792 - q.tl.v / 65536.0, oracle[i].yMin, 3) << c.file << " " << oracle[i].text;
      EXPECT_NEAR(792 - q.bl.v / 65536.0, oracle[i].yMax, 3) << c.file << " " << oracle[i].text;
    }
  }
}

TEST_F(PageContentTest, WordsWithCharactersWithoutReliableUnicode) {
  PDDoc doc = open("content_fonts.pdf");
  std::vector<FoundWord> words = wordsOf(doc, 0);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].types & PDWordUnmappedChar, 0u) << "mapped by /ToUnicode";
  EXPECT_EQ(words[1].types & PDWordUnmappedChar, 0u);
  EXPECT_EQ(words[2].types & PDWordUnmappedChar, PDWordUnmappedChar) << "made-up glyph names";
  EXPECT_EQ(wordsOf(open("content_elements.pdf"), 0)[0].types & PDWordUnmappedChar, 0u)
      << "standard Latin glyph names";
  PDWordFinder f = call([&] { return PDModel_DocCreateWordFinder(doc, 0, 2, nullptr); });
  LSCallback cb = host::makeCallback(1, reinterpret_cast<LSProc>(&collect));
  EXPECT_EQ(raised([&] { PDModel_WordFinderEnumWords(f, 2, cb, nullptr); }), LSErrBadParameter);
  host::destroyCallback(cb);
  call([&] { PDModel_WordFinderDestroy(f); });
}

TEST_F(PageContentTest, PredefinedCollectionsMapAndNoCharacterValuesDoNot) {
  // Each line of fonts_cjk.pdf is a composite font of one collection, without /ToUnicode:
  // pdftotext finds the text each collection gives its CIDs.
  std::vector<OracleWord> oracle = pdftotextWords(fixture("fonts_cjk.pdf"), 0);
  std::vector<std::string> texts;
  for (const OracleWord& w : oracle)
    texts.push_back(w.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"中文", "中文", "日本", "한국"}));
  std::vector<FoundWord> cjk = wordsOf(open("fonts_cjk.pdf"), 0);
  ASSERT_EQ(cjk.size(), 4u);
  for (const FoundWord& w : cjk)
    EXPECT_EQ(w.types & PDWordUnmappedChar, 0u);

  // "AB" maps; "Ax", "Ay", "Az" hold a code mapped to U+0000, U+FEFF, U+FFFE, which pdftotext
  // drops, keeps as an invisible mark and replaces.
  const char* file = "fonts_no_characters.pdf";
  oracle = pdftotextWords(fixture(file), 0);
  texts.clear();
  for (const OracleWord& w : oracle)
    texts.push_back(w.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"AB", "A", "A\uFEFF", "A\uFFFD"}));
  std::vector<FoundWord> words = wordsOf(open(file), 0);
  ASSERT_EQ(words.size(), 4u);
  const uint32_t unmapped[] = {0, PDWordUnmappedChar, PDWordUnmappedChar, PDWordUnmappedChar};
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(words[i].types & PDWordUnmappedChar, unmapped[i]) << texts[i];
    EXPECT_NEAR(words[i].quad.bl.h / 65536.0, oracle[i].xMin, 0.01) << texts[i];
    EXPECT_NEAR(792 - words[i].quad.bl.v / 65536.0, oracle[i].yMax, 3) << texts[i];
  }
  EXPECT_NEAR(words[0].quad.br.h / 65536.0, oracle[0].xMax, 0.01);
  // The damaged map's last entry wins for the code shown; so does the shared wide map's.
  EXPECT_EQ(wordsOf(open("fonts_damaged_tounicode.pdf"), 0)[0].types & PDWordUnmappedChar, 0u);
  EXPECT_EQ(wordsOf(open("fonts_shared_tounicode.pdf"), 7)[39].types & PDWordUnmappedChar, 0u);
}

TEST_F(PageContentTest, FontsAreReadOncePerDocumentUntilItChanges) {
  PDDoc doc = open("content_fonts.pdf");
  EXPECT_EQ(wordsOf(doc, 0)[2].types & PDWordUnmappedChar, PDWordUnmappedChar);
  // The words' font takes WinAnsi's glyph names: the next reading of the page sees it.
  KelObj pageObj = call([&] { return PDModel_PageGetKelObj(page(doc, 0)); });
  KelObj odd = dget(dget(dget(pageObj, "Resources"), "Font"), "F3");
  KelDoc kd = call([&] { return PDModel_DocGetKelDoc(doc); });
  call([&] {
    Kel_DictPut(odd, host::atom("Encoding"), Kel_NewName(kd, 0, host::atom("WinAnsiEncoding")));
  });
  EXPECT_EQ(wordsOf(doc, 0)[2].types & PDWordUnmappedChar, 0u);
}

// ---- fonts ----

LSBool countFont(PDFont, PDFontFlags* flags, void* client) {
  auto* seen = static_cast<std::vector<int32_t>*>(client);
  seen->push_back(flags->flags2);
  return seen->size() < 2;
}

TEST_F(PageContentTest, FontsOfPagesOnceEachAndTheEnumerationStops) {
  PDDoc doc = open("content_fonts.pdf");
  std::vector<int32_t> seen;
  call([&] { PDModel_DocEnumFonts(doc, 0, 1, &countFont, &seen, nullptr, nullptr); });
  EXPECT_EQ(seen.size(), 2u) << "the procedure stops it at the second font";
  seen.clear();
  call([&] { PDModel_DocEnumFonts(doc, 1, 1, &countFont, &seen, nullptr, nullptr); });
  EXPECT_EQ(seen, std::vector<int32_t>{0}) << "page 2 uses Helvetica only";
  seen.clear();
  // Fonts used only inside forms count too.
  PDDoc elements = open("content_elements.pdf");
  call([&] { PDModel_DocEnumFonts(elements, 0, 0, &countFont, &seen, nullptr, nullptr); });
  EXPECT_EQ(seen.size(), 1u);
  seen.clear();
  call([&] {
    PDModel_DocEnumFonts(open("struct_loops.pdf"), 5, 9, &countFont, &seen, nullptr, nullptr);
  });
  EXPECT_TRUE(seen.empty()) << "pages past the end";
}

LSBool listFont(PDFont font, PDFontFlags*, void* client) {
  static_cast<std::vector<std::string>*>(client)->push_back(
      host::atomText(Kel_NameValue(Kel_DictGet(KelObj{font.a, font.b}, host::atom("BaseFont")))));
  return 1;
}

TEST_F(PageContentTest, FontsOfAnnotationAppearancesCountOnceEach) {
  // The page shows nothing itself: its one font is in its field's appearance.
  std::vector<std::string> seen;
  call([&] {
    PDModel_DocEnumFonts(open("fonts_widget_only.pdf"), 0, 0, &listFont, &seen, nullptr, nullptr);
  });
  EXPECT_EQ(seen, std::vector<std::string>{"Helvetica"});
  // Not in the page's words, but rendered: pdftotext reads the appearance's text.
  EXPECT_TRUE(wordsOf(open("fonts_widget_only.pdf"), 0).empty());
  std::vector<OracleWord> rendered = pdftotextWords(fixture("fonts_widget_only.pdf"), 0);
  ASSERT_EQ(rendered.size(), 2u);
  EXPECT_EQ(rendered[0].text + " " + rendered[1].text, "Jane Doe");
  // Forty fonts shared by twenty pages: each once.
  seen.clear();
  call([&] {
    PDModel_DocEnumFonts(open("fonts_shared_tounicode.pdf"), 0, 19, &listFont, &seen, nullptr,
                         nullptr);
  });
  EXPECT_EQ(seen.size(), 40u);
}

// ---- structure lookups over page content ----

TEST_F(PageContentTest, MarkedContentLeadsToItsStructureElementAndBack) {
  PDDoc doc = open("struct_tagged.pdf");
  PDPage p = page(doc, 0);
  PDEContent c = call([&] { return PagePDEContent_AcquirePageContent(p, 0); });
  KelObj pageObj = call([&] { return PDModel_PageGetKelObj(p); });
  ASSERT_EQ(count(c), 2);
  KelObj owner = call([&] { return PDSRead_MarkedContentGetStructElement(pageObj, at(c, 0)); });
  EXPECT_EQ(host::atomText(call([&] { return PDSRead_StructElementGetType(owner); })),
            std::string("P"));
  owner = call([&] { return PDSRead_MarkedContentGetStructElement(pageObj, at(c, 1)); });
  EXPECT_EQ(host::atomText(call([&] { return PDSRead_StructElementGetType(owner); })),
            std::string("Para"));
  call([&] { PagePDEContent_ReleasePageContent(p, 0); });

  // The Figure's marked content is on page 2: its container and box come with the kid.
  KelObj root{}, document{}, figure{};
  call([&] { PDSRead_GetStructTreeRoot(doc, &root); });
  call([&] { PDSRead_StructTreeRootGetKid(root, 0, &document); });
  call([&] { PDSRead_StructElementGetKid(document, 1, &figure, nullptr, nullptr, nullptr); });
  PDEElement container = nullptr;
  KelObj kidPage{};
  int32_t mcid = -1;
  call([&] { PDSRead_StructElementGetKid(figure, 0, nullptr, &mcid, &container, &kidPage); });
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(tag(container), "Figure");
  expectBox(box(container), Rect{100, 100, 300, 250}, kFixedTolerance, "figure");
}

TEST_F(PageContentTest, AKidsContainerKeepsItsBoxWithoutItsPage) {
  LVDoc v = host::view::openViewerDocument(fixture("struct_tagged.pdf"));
  PDDoc doc = call([&] { return LudoView_DocGetPDDoc(v); });
  host::kel::Document& kd = host::kel::documentOf(v);
  QPDFObjectHandle second = kd.qpdf->getAllPages()[1];
  auto held = [&] { return host::content::findPageContent(kd, second) != nullptr; };

  // The page as the page pass reads it: the Figure's container and its box.
  PDPage p = call([&] { return PDModel_DocAcquirePage(doc, 1); });
  PDEContent c = call([&] { return PagePDEContent_AcquirePageContent(p, 0); });
  ASSERT_GE(count(c), 1);
  PDEElement own = at(c, 0);
  ASSERT_EQ(tag(own), "Figure");
  Rect read = box(own);
  call([&] { PagePDEContent_ReleasePageContent(p, 0); });
  call([&] { PDModel_PageRelease(p); });
  ASSERT_FALSE(held());

  KelObj root{}, document{}, figure{};
  call([&] { PDSRead_GetStructTreeRoot(doc, &root); });
  call([&] { PDSRead_StructTreeRootGetKid(root, 0, &document); });
  call([&] { PDSRead_StructElementGetKid(document, 1, &figure, nullptr, nullptr, nullptr); });
  PDEElement container = nullptr;
  call([&] { PDSRead_StructElementGetKid(figure, 0, nullptr, nullptr, &container, nullptr); });
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(type(container), 12);
  expectBox(box(container), read, 0, "the box the page pass read");
  EXPECT_FALSE(held()) << "type and box need no page content";

  // Anything else reads the page again and keeps it.
  EXPECT_EQ(tag(container), "Figure");
  KelObj props{};
  EXPECT_EQ(call([&] { return PDFEditRead_ContainerGetDict(container, &props, nullptr); }), 1);
  EXPECT_EQ(ival(dget(props, "MCID")), 0);
  EXPECT_EQ(raised([&] { PDFEditWrite_FormGetContent(container); }), LSErrBadParameter);
  EXPECT_TRUE(held());
  PDEElement again = nullptr;
  call([&] { PDSRead_StructElementGetKid(figure, 0, nullptr, nullptr, &again, nullptr); });
  EXPECT_EQ(again, container);

  host::view::closeViewerDocument(v);
  EXPECT_EQ(raised([&] { PDFEditRead_ElementGetType(container); }), LSErrBadHandle);
  EXPECT_EQ(raised([&] { PDFEditRead_ElementGetBBox(container, nullptr); }), LSErrBadHandle);
}

} // namespace
