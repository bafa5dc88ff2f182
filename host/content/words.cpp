// The word finder (PDModel 307, 234, 235, 244, 245; CoreTool 94) over the glyphs of the page
// content layer, and the enumeration of a document's fonts (PDModel 95).
#include "content.h"

#include "host/core/callbacks.h"
#include "host/core/error.h"
#include "host/core/fixed.h"
#include "host/core/frames.h"
#include "host/core/handles.h"
#include "host/core/host.h"
#include "host/core/thunk.h"
#include "host/kel/objects.h"

#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <set>

namespace host {
namespace content {
namespace {

// A PDWord is the address of one of these inside Finder::words, so that vector must not grow or
// move while handles are out.
struct Word {
  double quad[8]; // lower left, lower right, upper right, upper left
  bool unmapped = false;
};

struct Finder {
  // The document is kept by serial rather than by pointer, so wfEnumWords can tell that it was
  // closed since the finder was made.
  uint32_t serial = 0;
  std::vector<Word> words; // the words of the page being enumerated
  bool enumerating = false;
};

HandleRegistry<Finder>& finders() {
  static HandleRegistry<Finder> live;
  return live;
}
// The finders enumerating, the latest last: a word handle is live while it points at a word of
// one of them.
std::vector<Finder*>& enumerating() {
  static std::vector<Finder*> live;
  return live;
}

Finder& finderOf(PDWordFinder f) {
  Finder* record = f ? finders().find(reinterpret_cast<const Finder*>(f)) : nullptr;
  if (!record) throw HostError(LSErrBadHandle, "a word finder that was destroyed");
  return *record;
}

Word& wordOf(PDWord w) {
  uintptr_t at = reinterpret_cast<uintptr_t>(w);
  // A callback may start another finder, so a word of an outer enumeration stays valid inside an
  // inner one.
  for (Finder* f : enumerating()) {
    uintptr_t first = reinterpret_cast<uintptr_t>(f->words.data());
    // The address must fall on the start of an element: with a Word of 72 bytes, first + 72 is the
    // second word and first + 80 is refused. An empty vector gives an empty range and matches
    // nothing.
    if (w && at >= first && at < first + f->words.size() * sizeof(Word) &&
        (at - first) % sizeof(Word) == 0)
      return *reinterpret_cast<Word*>(w);
  }
  throw HostError(LSErrBadHandle, "a word outside the enumeration that found it");
}

// Words are runs of glyphs between blanks and breaks of the text position.
std::vector<Word> wordsOf(const PageContent& page) {
  std::vector<Word> out;
  Word* current = nullptr;
  for (const Glyph& g : page.glyphs) {
    // A blank only ends the word and adds nothing to its box, so several blanks in a row make no
    // empty words.
    if (g.blank) {
      current = nullptr;
      continue;
    }
    // Growing out may move its elements, so current is taken again after each insertion. Glyphs A,
    // B, blank, C make two words; if B has runStart set, they make three.
    if (!current || g.runStart) {
      out.emplace_back();
      current = &out.back();
      for (int k = 0; k < 8; ++k)
        current->quad[k] = g.quad[k];
    } else {
      // The word reaches to this glyph's right edge.
      current->quad[2] = g.quad[2];
      current->quad[3] = g.quad[3];
      current->quad[4] = g.quad[4];
      current->quad[5] = g.quad[5];
    }
    // One unreliable glyph marks the whole word, and later glyphs do not clear the mark.
    if (!g.reliable) current->unmapped = true;
  }
  return out;
}

// ---- selectors ----

PDWordFinder wfCreate(PDDoc doc, int32_t, int32_t, void*) {
  kel::Document& d = kel::documentOf(doc);
  auto f = std::make_unique<Finder>();
  f->serial = d.serial;
  return reinterpret_cast<PDWordFinder>(finders().add(std::move(f)));
}

void wfDestroy(PDWordFinder finder) {
  Finder& f = finderOf(finder);
  // The loop in wfEnumWords and its cleanup still use the record, so it has to outlive the
  // enumeration.
  if (f.enumerating)
    throw HostError(LSErrBadParameter, "a word finder destroyed while it enumerates");
  finders().erase(&f);
}

void wfEnumWords(PDWordFinder finder, int32_t pageNumber, LSCallback proc, void* client) {
  Finder& f = finderOf(finder);
  // The procedure is fetched before any page work, so a dead callback fails early.
  PDWordProc p = callbackAs<PDWordProc>(proc);
  // A nested run on the same finder would replace the words whose addresses the outer callback
  // holds.
  if (f.enumerating) throw HostError(LSErrBadParameter, "a word finder already enumerating");
  kel::Document* d = kel::findDocument(f.serial);
  if (!d) throw HostError(LSErrBadHandle, "the word finder's document was closed");
  size_t count = 0;
  QPDFObjectHandle page = kel::guardQpdf(*d, [&] {
    const std::vector<QPDFObjectHandle>& pages = d->qpdf->getAllPages();
    count = pages.size();
    // The sign is tested before the cast, which would turn -1 into a huge index. Pages count from
    // 0, so page 3 of a 3-page document is out of range and yields an empty handle, refused below.
    return pageNumber < 0 || size_t(pageNumber) >= count ? QPDFObjectHandle()
                                                         : pages[size_t(pageNumber)];
  });
  if (pageNumber < 0 || size_t(pageNumber) >= count)
    throw HostError(LSErrBadParameter, "page " + std::to_string(pageNumber) + " of a document of " +
                                           std::to_string(count) + " pages");
  // This must be asked before pageContent is called: only content that was not there beforehand is
  // released again. The words hold copies of the glyph corners and do not need it.
  bool built = findPageContent(*d, page) == nullptr;
  std::vector<Word> words = wordsOf(pageContent(*d, page));
  if (built) releasePageContent(*d, page);
  f.words = std::move(words);
  f.enumerating = true;
  enumerating().push_back(&f);
  // The destructor runs at the normal end, on an early stop and when the callback's raise is
  // rethrown as a HostError. It clears the words, which ends the life of their handles, and
  // removes this finder by address.
  struct Done {
    Finder& f;
    ~Done() {
      f.enumerating = false;
      f.words.clear();
      auto& live = enumerating();
      live.erase(std::find(live.begin(), live.end(), &f));
    }
  } done{f};
  for (size_t i = 0; i < f.words.size(); ++i) {
    PDWord w = reinterpret_cast<PDWord>(&f.words[i]);
    // A zero from the callback stops the enumeration. The guard turns a raise into a C++
    // exception, since a long jump past this scope would skip the cleanup in Done.
    if (!guarded([&] { return p(finder, w, pageNumber, client); })) break;
  }
}

int16_t wordNumQuads(PDWord word) {
  // Called only for its check: a dead handle raises although the answer is constant.
  wordOf(word);
  return 1;
}

void wordGetQuad(PDWord word, int32_t index, LSFixedQuad* quad) {
  Word& w = wordOf(word);
  if (index != 0)
    throw HostError(LSErrBadParameter,
                    "quadrilateral " + std::to_string(index) + " of a word of 1");
  // A null quad is accepted, but only once the handle and the index have passed.
  if (!quad) return;
  // The corners go to 16.16 fixed point, so a coordinate of 72.5 is stored as 4751360.
  quad->bl = LSFixedPoint{fixedFromDouble(w.quad[0]), fixedFromDouble(w.quad[1])};
  quad->br = LSFixedPoint{fixedFromDouble(w.quad[2]), fixedFromDouble(w.quad[3])};
  quad->tr = LSFixedPoint{fixedFromDouble(w.quad[4]), fixedFromDouble(w.quad[5])};
  quad->tl = LSFixedPoint{fixedFromDouble(w.quad[6]), fixedFromDouble(w.quad[7])};
}

uint32_t wordCharTypes(PDWord word) {
  return wordOf(word).unmapped ? PDWordUnmappedChar : 0;
}

// ---- fonts ----

void docEnumFonts(PDDoc doc, int32_t first, int32_t last, PDFontEnumProc proc, void* client, void*,
                  void*) {
  if (!proc) throw HostError(LSErrBadParameter, "a font enumeration without a procedure");
  kel::Document& d = kel::documentOf(doc);
  uint32_t serial = d.serial;
  // This is a copy of the page list, so the indices used below stay in range even if a callback
  // changes the document's pages.
  std::vector<QPDFObjectHandle> pages = kel::guardQpdf(d, [&] { return d.qpdf->getAllPages(); });
  // The range is inclusive and clamped: -1 to 99 in a 3-page document becomes 0 to 2. An empty
  // document gives last = -1, and the loop does not run.
  if (first < 0) first = 0;
  if (last >= int32_t(pages.size())) last = int32_t(pages.size()) - 1;
  // These sets span all pages of the call, so an indirect font is reported once however many pages
  // share it, and forms that refer to each other cannot loop.
  std::set<QPDFObjGen> seenFonts, seenForms;
  // Direct fonts have no object number to compare, so the address of the object serves as their
  // key.
  std::set<const void*> seenDirect;
  for (int32_t p = first; p <= last; ++p) {
    // What a viewer renders of the page: its resources, the resources of the normal
    // appearances of its annotations, then those of each form they draw, breadth first.
    std::vector<QPDFObjectHandle> resources;
    kel::guardQpdf(d, [&] {
      QPDFObjectHandle page = pages[size_t(p)];
      // getAttribute also finds resources inherited from a parent node of the page tree; false
      // keeps it from copying shared ones into the page.
      resources.push_back(QPDFPageObjectHelper(page).getAttribute("/Resources", false));
      QPDFObjectHandle annots = page.getKey("/Annots");
      int n = annots.isArray() ? annots.getArrayNItems() : 0;
      for (int i = 0; i < n; ++i) {
        QPDFObjectHandle annot = annots.getArrayItem(i);
        QPDFObjectHandle ap = annot.isDictionary() ? annot.getKey("/AP") : QPDFObjectHandle();
        QPDFObjectHandle normal = ap.isDictionary() ? ap.getKey("/N") : QPDFObjectHandle();
        // One appearance, or one for each of the annotation's states.
        std::vector<QPDFObjectHandle> shown;
        if (normal.isStream()) {
          shown.push_back(normal);
        } else if (normal.isDictionary()) {
          for (const std::string& state : normal.getKeys())
            if (normal.getKey(state).isStream()) shown.push_back(normal.getKey(state));
        }
        for (QPDFObjectHandle& x : shown)
          if (!x.isIndirect() || seenForms.insert(x.getObjGen()).second)
            resources.push_back(x.getDict().getKey("/Resources"));
      }
      return 0;
    });
    // The list grows while it is walked, as forms append their own resources, hence an index
    // instead of an iterator. The cap bounds the work for one page.
    for (size_t i = 0; i < resources.size() && i < 100000; ++i) {
      // The handle is copied because the push_back below may move the vector's elements.
      QPDFObjectHandle res = resources[i];
      // Fonts are collected first and reported after the dictionary walk, so the procedure does
      // not run in the middle of it.
      std::vector<QPDFObjectHandle> found;
      kel::guardQpdf(d, [&] {
        if (!res.isDictionary()) return 0;
        QPDFObjectHandle fonts = res.getKey("/Font");
        if (fonts.isDictionary())
          for (const std::string& key : fonts.getKeys()) {
            QPDFObjectHandle f = fonts.getKey(key);
            if (!f.isDictionary()) continue;
            bool fresh = f.isIndirect() ? seenFonts.insert(f.getObjGen()).second
                                        : seenDirect.insert(f.getObjectPtr()).second;
            if (fresh) found.push_back(f);
          }
        QPDFObjectHandle xobjects = res.getKey("/XObject");
        if (xobjects.isDictionary())
          for (const std::string& key : xobjects.getKeys()) {
            QPDFObjectHandle x = xobjects.getKey(key);
            if (!x.isStream() || !x.getDict().getKey("/Subtype").isNameAndEquals("/Form")) continue;
            // A form already seen is skipped, which also covers one that lists itself among its
            // resources.
            if (x.isIndirect() && !seenForms.insert(x.getObjGen()).second) continue;
            resources.push_back(x.getDict().getKey("/Resources"));
          }
        return 0;
      });
      for (QPDFObjectHandle& f : found) {
        // The callback for an earlier font may have closed the document, so it is looked up again
        // before each font is wrapped.
        kel::Document* now = kel::findDocument(serial);
        if (!now) throw HostError(LSErrBadHandle, "the document was closed during an enumeration");
        KelObj k = kel::wrap(*now, f);
        PDFont font{k.a, k.b};
        // Both stay 0 unless the font says otherwise. A Type0 font normally keeps its descriptor
        // in its descendant font, so it often shows flags 0 with flags2 1.
        PDFontFlags flags{0, 0};
        kel::guardQpdf(*now, [&] {
          QPDFObjectHandle fd = f.getKey("/FontDescriptor");
          if (fd.isDictionary() && fd.getKey("/Flags").isInteger())
            flags.flags = int32_t(fd.getKey("/Flags").getIntValue());
          flags.flags2 = f.getKey("/Subtype").isNameAndEquals("/Type0") ? 1 : 0;
          return 0;
        });
        // A zero ends the whole enumeration, not just this page.
        if (!guarded([&] { return proc(font, &flags, client); })) return;
      }
    }
  }
}

} // namespace
} // namespace content

// The functions above are local to this source, so their table slots are filled from here.
void fillWordTables(HostTable& pdmodel, HostTable& coretool) {
  using namespace content;
  HOST_FILL(pdmodel, PDModel, DocEnumFonts, docEnumFonts);
  HOST_FILL(pdmodel, PDModel, WordFinderDestroy, wfDestroy);
  HOST_FILL(pdmodel, PDModel, WordFinderEnumWords, wfEnumWords);
  HOST_FILL(pdmodel, PDModel, WordGetNumQuads, wordNumQuads);
  HOST_FILL(pdmodel, PDModel, WordGetQuad, wordGetQuad);
  HOST_FILL(pdmodel, PDModel, DocCreateWordFinder, wfCreate);
  HOST_FILL(coretool, CoreTool, WordGetCharTypes, wordCharTypes);
}

} // namespace host
