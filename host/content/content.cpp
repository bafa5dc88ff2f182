#include "content.h"

#include "fonts.h"
#include "reader.h"

#include "host/core/error.h"
#include "host/core/fixed.h"

#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

namespace host {
namespace content {

namespace {

// How qpdf names a form's content in its messages.
const std::string kFormContent = "content stream objects";

// ---- live handles ----

// The live elements and contents: the blocks of each page's content held, by where they begin.
struct LiveBlock {
  uintptr_t end;
  uint32_t serial;
  PageContent* page;
};
using LiveBlocks = std::map<uintptr_t, LiveBlock>;
LiveBlocks& liveElements() {
  static LiveBlocks live;
  return live;
}
LiveBlocks& liveContents() {
  static LiveBlocks live;
  return live;
}

// The block of records T a handle points into (at a record's start), or null: blocks are kept
// by where they begin, each with its end.
template <class T, class Block>
const Block* blockOf(const std::map<uintptr_t, Block>& blocks, const void* handle) {
  uintptr_t h = reinterpret_cast<uintptr_t>(handle);
  auto it = blocks.upper_bound(h);
  if (!handle || it == blocks.begin()) return nullptr;
  --it;
  if (h >= it->second.end || (h - it->first) % sizeof(T) != 0) return nullptr;
  return &it->second;
}

template <class T>
void registerBlocks(LiveBlocks& live, const Store<T>& store, uint32_t serial, PageContent* page) {
  store.eachBlock([&](const T* first, size_t count) {
    if (count == 0) return;
    live[reinterpret_cast<uintptr_t>(first)] =
        LiveBlock{reinterpret_cast<uintptr_t>(first + count), serial, page};
  });
}

template <class T> void unregisterBlocks(LiveBlocks& live, const Store<T>& store) {
  store.eachBlock([&](const T* first, size_t count) {
    if (count) live.erase(reinterpret_cast<uintptr_t>(first));
  });
}

void registerContent(PageContent& page, uint32_t serial) {
  liveContents()[reinterpret_cast<uintptr_t>(&page.root)] =
      LiveBlock{reinterpret_cast<uintptr_t>(&page.root + 1), serial, &page};
  registerBlocks(liveContents(), page.contents, serial, &page);
  registerBlocks(liveElements(), page.elements, serial, &page);
}

void unregisterContent(PageContent& page) {
  liveContents().erase(reinterpret_cast<uintptr_t>(&page.root));
  unregisterBlocks(liveContents(), page.contents);
  unregisterBlocks(liveElements(), page.elements);
}

// ---- kept containers ----

// What a structure lookup answers for one MCID of a page without the page's content: the box of
// the container holding it.
struct KeptContainer {
  int32_t mcid;
  LSFixedRect box;
};

// What the document keeps of a page once it has been read: its kept containers by MCID, or
// the limit reading it ran into.
struct PageMarks {
  std::vector<KeptContainer> containers; // sorted by MCID, one each
  LSErrorCode failure = 0;
  std::string message;
};

// Kept containers are handed out as pointers into their page's list, which never changes once
// made: a handle is live when it falls on an item of a list of an open document.
struct KeptList {
  uintptr_t end;
  uint32_t serial;
  QPDFObjGen page;
};
std::map<uintptr_t, KeptList>& keptLists() {
  static std::map<uintptr_t, KeptList> lists;
  return lists;
}

const KeptContainer* keptContainerOf(const void* handle, const KeptList** list) {
  const KeptList* l = blockOf<KeptContainer>(keptLists(), handle);
  if (!l || !kel::findDocument(l->serial)) return nullptr;
  if (list) *list = l;
  return reinterpret_cast<const KeptContainer*>(handle);
}

// The page's containers with an MCID, the first of each MCID in lookup order, by MCID.
std::vector<std::pair<int, Element*>> containersByMcid(PageContent& page) {
  std::vector<std::pair<int, Element*>> found;
  // The lookup's order: a list's elements before the lists they hold, the list found last
  // first.
  std::vector<Content*> todo{&page.root};
  while (!todo.empty()) {
    Content* at = todo.back();
    todo.pop_back();
    for (Element* e : at->elements) {
      if (e->type == kContainer && e->mcid >= 0) found.emplace_back(e->mcid, e);
      if (e->content) todo.push_back(e->content);
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  found.erase(std::unique(found.begin(), found.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              found.end());
  return found;
}

// ---- forms drawn again ----

// A form drawn alike (the same form with the same resources and font, as deep and inside the
// same forms) makes the same elements in the same order: where a drawing ran into the element
// limit, any drawing alike with no more room left runs into it too.
struct FormDraw {
  QPDFObjGen form;
  const void* resources;
  const void* font;
  int depth;
  std::vector<QPDFObjGen> around;
  bool operator<(const FormDraw& o) const {
    return std::tie(form, resources, font, depth, around) <
           std::tie(o.form, o.resources, o.font, o.depth, o.around);
  }
};
struct FormDrawLimit {
  size_t adds;                      // elements it tried to add, the last one over the limit
  QPDFObjectHandle resources, font; // held, so that no other object takes their addresses
};

// Objects (operands, operators and inline images) of read forms a document keeps at most: past
// it, further forms are read at each drawing.
constexpr size_t kMaxKeptFormObjects = size_t(1) << 18;

// What a document keeps of its pages' content, and its fonts: loaded once for every page,
// forgotten when the document changes.
struct DocContents {
  std::map<QPDFObjGen, std::unique_ptr<PageContent>> pages;
  FontCache fonts;
  uint64_t fontsAtChange = 0; // the document's change count when the fonts were loaded
  std::map<QPDFObjGen, PageMarks> marks;
  // Forms drawn more than once are parsed once while the document does not change: the forms
  // drawn so far, and the objects of those drawn again.
  uint64_t formsChanges = 0;
  std::set<QPDFObjGen> formsDrawn;
  std::map<QPDFObjGen, std::shared_ptr<const RecordedContent>> parsedForms;
  size_t parsedObjects = 0;
  std::map<FormDraw, FormDrawLimit> drawLimits;
  ~DocContents() {
    for (auto& [og, page] : pages)
      unregisterContent(*page);
    for (auto& [og, m] : marks)
      if (!m.containers.empty())
        keptLists().erase(reinterpret_cast<uintptr_t>(m.containers.data()));
  }
};

DocContents& contentsOf(kel::Document& doc) {
  if (!doc.pageContents) doc.pageContents = std::make_shared<DocContents>();
  return *static_cast<DocContents*>(doc.pageContents.get());
}

void keepMarks(DocContents& dc, uint32_t serial, QPDFObjGen og, PageContent& page) {
  if (dc.marks.count(og)) return;
  PageMarks m;
  for (auto& [mcid, e] : containersByMcid(page))
    m.containers.push_back(KeptContainer{mcid, fixedBox(e->box)});
  m.containers.shrink_to_fit();
  PageMarks& kept = dc.marks[og] = std::move(m);
  if (!kept.containers.empty())
    keptLists()[reinterpret_cast<uintptr_t>(kept.containers.data())] = KeptList{
        reinterpret_cast<uintptr_t>(kept.containers.data() + kept.containers.size()), serial, og};
}

// A page whose reading ran into a limit runs into it again: the error is kept and raised again
// without reading the page.
void raiseKeptFailure(const DocContents& dc, QPDFObjGen og) {
  auto it = dc.marks.find(og);
  if (it != dc.marks.end() && it->second.failure)
    throw HostError(it->second.failure, it->second.message);
}

// What the document keeps of its forms, forgotten when the document changes.
DocContents& formsOf(kel::Document& doc) {
  DocContents& dc = contentsOf(doc);
  if (dc.formsChanges != doc.touches) {
    dc.formsChanges = doc.touches;
    dc.formsDrawn.clear();
    dc.parsedForms.clear();
    dc.parsedObjects = 0;
    dc.drawLimits.clear();
  }
  return dc;
}

// The parsed content of a form drawn before, kept with the document; null the first time a
// form is drawn (it is parsed as it is read) and when the document keeps too much already.
std::shared_ptr<const RecordedContent> parsedForm(kel::Document& doc, QPDFObjectHandle form) {
  if (!form.isIndirect()) return nullptr;
  DocContents& dc = formsOf(doc);
  QPDFObjGen og = form.getObjGen();
  auto it = dc.parsedForms.find(og);
  if (it != dc.parsedForms.end()) return it->second;
  if (dc.formsDrawn.insert(og).second || dc.parsedObjects >= kMaxKeptFormObjects) return nullptr;
  auto parsed = std::make_shared<RecordedContent>();
  try {
    recordContent(decodedContent(form, kFormContent), *parsed);
  } catch (HostError&) {
    throw;
  } catch (std::exception& e) {
    parsed->faulted = true;
    parsed->fault = e.what();
  }
  dc.parsedObjects += parsed->objects;
  dc.parsedForms[og] = parsed;
  return parsed;
}

// Reads the page, keeping its containers (or the limit it ran into) with the document.
std::unique_ptr<PageContent> readPage(kel::Document& doc, DocContents& dc, QPDFObjectHandle page) {
  QPDFObjGen og = page.getObjGen();
  raiseKeptFailure(dc, og);
  std::unique_ptr<PageContent> made;
  try {
    made = buildPageContent(doc, page);
  } catch (const HostError& e) {
    if ((e.code() == LSErrContentLimit || e.code() == LSErrContentDecode) && !dc.marks.count(og)) {
      PageMarks& m = dc.marks[og];
      m.failure = e.code();
      m.message = e.what();
    }
    throw;
  }
  keepMarks(dc, doc.serial, og, *made);
  return made;
}

FontCache& fontsOf(kel::Document& doc) {
  DocContents& dc = contentsOf(doc);
  if (dc.fontsAtChange != doc.touches) {
    dc.fonts.clear();
    dc.fontsAtChange = doc.touches;
  }
  return dc.fonts;
}

// ---- the interpreter ----

struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // this × m
  Matrix times(const Matrix& m) const {
    return Matrix{a * m.a + b * m.c, a * m.b + b * m.d,       c * m.a + d * m.c,
                  c * m.b + d * m.d, e * m.a + f * m.c + m.e, e * m.b + f * m.d + m.f};
  }
  void apply(double x, double y, double* ox, double* oy) const {
    *ox = a * x + c * y + e;
    *oy = b * x + d * y + f;
  }
};

// Six numbers from `from` on; the identity when one is not a number.
Matrix matrixOf(const std::vector<QPDFObjectHandle>& items, size_t from) {
  double v[6];
  for (size_t i = 0; i < 6; ++i) {
    QPDFObjectHandle o = items[from + i];
    if (!o.isNumber()) return Matrix{};
    v[i] = o.getNumericValue();
  }
  return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

Matrix matrixOf(const Operands& ops, size_t from) {
  double v[6];
  for (size_t i = 0; i < 6; ++i) {
    const Operand& o = ops[from + i];
    if (!o.isNumber()) return Matrix{};
    v[i] = o.number;
  }
  return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

struct State {
  Matrix ctm;
  QPDFObjectHandle font;
  const FontInfo* fontInfo = nullptr; // what the font cache has of font, once asked
  double fontSize = 0;
  double charSpacing = 0, wordSpacing = 0, scale = 1, leading = 0, rise = 0;
};

class Interpreter : public ContentHandler {
public:
  // A form's content starts with the graphics state in force where it is drawn.
  Interpreter(kel::Document& doc, PageContent& out, FontCache& fonts, QPDFObjectHandle resources,
              Content& target, const State& state, std::set<QPDFObjGen>& formsOnPath, int formDepth,
              size_t& elementCount)
      : doc_(doc), out_(out), fonts_(fonts), resources_(resources), formsOnPath_(formsOnPath),
        formDepth_(formDepth), elementCount_(elementCount), state_(state) {
    open_.push_back(&target);
  }

  void operation(std::string_view name, const Operands& operands) override {
    operands_ = &operands;
    op(name);
    operands_ = nullptr;
  }

  void inlineImage() override {
    endRun();
    Element& e = add(kImage);
    unitSquare(e.box);
  }

  // Closes what the stream left open.
  void finish() {
    endRun();
    if (open_.size() > 1)
      out_.warnings.push_back("a marked-content sequence is not closed before the content ends");
    while (open_.size() > 1)
      closeContainer();
  }

private:
  [[noreturn]] void elementLimit() {
    elementCount_ = kMaxElements + 1;
    throw HostError(LSErrContentLimit,
                    "a page with more than " + std::to_string(kMaxElements) + " content elements");
  }

  Element& add(ElementType type) {
    if (++elementCount_ > kMaxElements) elementLimit();
    Element& e = out_.elements.make();
    e.type = type;
    open_.back()->elements.push_back(&e);
    return e;
  }

  void unitSquare(Box& box) const {
    double x, y;
    for (auto [u, v] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}) {
      state_.ctm.apply(u, v, &x, &y);
      box.add(x, y);
    }
  }

  size_t n() const { return operands_->size(); }
  double num(size_t i, double otherwise = 0) const {
    return i < n() && (*operands_)[i].isNumber() ? (*operands_)[i].number : otherwise;
  }
  // Operand i counted from the end, the operator's last operand being 0.
  const Operand* last(size_t i) const { return i < n() ? &(*operands_)[n() - 1 - i] : nullptr; }
  // A name operand's text (with its slash), or a string's bytes.
  std::string_view text(const Operand& o) const { return operands_->text(o); }
  // A name operand as a dictionary key.
  std::string key(const Operand& o) const { return std::string(text(o)); }

  void endRun() { run_ = nullptr; }

  void closeContainer() {
    endRun();
    open_.pop_back();
    Element* c = containers_.back();
    containers_.pop_back();
    for (Element* inner : c->content->elements)
      c->box.add(inner->box);
  }

  void beginContainer(bool withProperties) {
    endRun();
    if (int(containers_.size()) >= kMaxMarkedDepth)
      throw HostError(LSErrContentLimit, "marked content nested deeper than " +
                                             std::to_string(kMaxMarkedDepth) + " levels");
    const Operand* tag = last(withProperties ? 1 : 0);
    Element& e = add(kContainer);
    if (tag && tag->kind == Operand::kName) e.tag = text(*tag).substr(1);
    if (withProperties) {
      const Operand* p = last(0);
      if (p && p->kind == Operand::kDictionary) {
        e.properties = operands_->dictionary(*p);
      } else if (p && p->kind == Operand::kName && resources_.isDictionary()) {
        QPDFObjectHandle props = resources_.getKey("/Properties");
        if (props.isDictionary()) {
          QPDFObjectHandle named = props.getKey(key(*p));
          if (named.isDictionary()) e.properties = named;
        }
      }
      if (e.properties.isDictionary()) {
        static const std::string kMcid = "/MCID";
        QPDFObjectHandle m = e.properties.getKey(kMcid);
        if (m.isInteger()) {
          long long id = m.getIntValue();
          if (id >= 0 && id <= INT32_MAX) e.mcid = int(id);
        }
      }
    }
    e.content = &out_.contents.make();
    open_.push_back(e.content);
    containers_.push_back(&e);
  }

  void show(std::string_view bytes) {
    if (!run_) {
      run_ = &add(kText);
      breakNext_ = true;
    }
    if (!state_.fontInfo) state_.fontInfo = &fonts_.get(state_.font);
    const FontInfo& font = *state_.fontInfo;
    Matrix trm = textMatrix_.times(state_.ctm);
    double size = state_.fontSize;
    font.split(bytes, codes_);
    for (const Code& code : codes_) {
      const GlyphFacts& facts = font.facts(code);
      double w0 = facts.width;
      double w = w0 * size * state_.scale;
      double lo = font.descent() * size + state_.rise, hi = font.ascent() * size + state_.rise;
      Glyph g;
      double pts[4][2] = {{0, lo}, {w, lo}, {w, hi}, {0, hi}};
      for (int k = 0; k < 4; ++k) {
        trm.apply(pts[k][0], pts[k][1], &g.quad[2 * k], &g.quad[2 * k + 1]);
        run_->box.add(g.quad[2 * k], g.quad[2 * k + 1]);
      }
      g.reliable = facts.reliable;
      g.blank = facts.blank;
      g.runStart = breakNext_;
      breakNext_ = false;
      out_.glyphs.push_back(g);
      double tx =
          (w0 * size + state_.charSpacing + (FontInfo::isSpace(code) ? state_.wordSpacing : 0)) *
          state_.scale;
      advance(tx);
      trm = textMatrix_.times(state_.ctm);
    }
  }

  void advance(double tx) { textMatrix_ = Matrix{1, 0, 0, 1, tx, 0}.times(textMatrix_); }

  void moveLine(double tx, double ty) {
    lineMatrix_ = Matrix{1, 0, 0, 1, tx, ty}.times(lineMatrix_);
    textMatrix_ = lineMatrix_;
    breakNext_ = true;
  }

  void paintXObject(const Operand* nameObj) {
    endRun();
    if (!nameObj || nameObj->kind != Operand::kName || !resources_.isDictionary()) return;
    QPDFObjectHandle xobjects = resources_.getKey("/XObject");
    if (!xobjects.isDictionary()) return;
    QPDFObjectHandle x = xobjects.getKey(key(*nameObj));
    if (!x.isStream()) return;
    QPDFObjectHandle dict = x.getDict();
    std::string subtype = dict.getKey("/Subtype").isName() ? dict.getKey("/Subtype").getName() : "";
    if (subtype == "/Image") {
      Element& e = add(kImage);
      e.xobject = x;
      unitSquare(e.box);
      return;
    }
    if (subtype != "/Form") {
      Element& e = add(kOtherXObject);
      e.xobject = x;
      return;
    }
    Element& e = add(kForm);
    e.xobject = x;
    e.content = &out_.contents.make();
    Matrix m = dict.getKey("/Matrix").isArray() && dict.getKey("/Matrix").getArrayNItems() == 6
                   ? matrixOf(dict.getKey("/Matrix").getArrayAsVector(), 0)
                   : Matrix{};
    Matrix ctm = m.times(state_.ctm);
    QPDFObjGen og = x.getObjGen();
    if (x.isIndirect() && formsOnPath_.count(og)) {
      out_.warnings.push_back("form XObject " + og.unparse(' ') +
                              " draws itself: its content is read once");
    } else {
      if (formDepth_ + 1 > kMaxFormDepth)
        throw HostError(LSErrContentLimit, "form XObjects nested deeper than " +
                                               std::to_string(kMaxFormDepth) + " levels");
      QPDFObjectHandle res = dict.getKey("/Resources");
      if (!res.isDictionary()) res = resources_;
      State inherited = state_;
      inherited.ctm = ctm;
      drawForm(x, res, inherited, *e.content);
      for (Element* el : e.content->elements)
        e.box.add(el->box);
    }
    // A form that shows nothing of its own is as large as its bounding box.
    if (e.box.empty) {
      QPDFObjectHandle bbox = dict.getKey("/BBox");
      if (bbox.isArray() && bbox.getArrayNItems() == 4) {
        auto r = bbox.getArrayAsRectangle();
        double px, py;
        for (auto [u, v] :
             {std::pair{r.llx, r.lly}, {r.urx, r.lly}, {r.urx, r.ury}, {r.llx, r.ury}}) {
          ctm.apply(u, v, &px, &py);
          e.box.add(px, py);
        }
      }
    }
  }

  void drawForm(QPDFObjectHandle form, QPDFObjectHandle res, const State& inherited,
                Content& target) {
    if (!form.isIndirect()) {
      Interpreter inner(doc_, out_, fonts_, res, target, inherited, formsOnPath_, formDepth_ + 1,
                        elementCount_);
      inner.parseStream(form, kFormContent);
      return;
    }
    QPDFObjGen og = form.getObjGen();
    DocContents& dc = formsOf(doc_);
    // Any font that is not a dictionary measures alike.
    QPDFObjectHandle font = inherited.font;
    FormDraw draw{og, res.getObjectPtr(), font.isDictionary() ? font.getObjectPtr() : nullptr,
                  formDepth_, std::vector<QPDFObjGen>(formsOnPath_.begin(), formsOnPath_.end())};
    auto known = dc.drawLimits.find(draw);
    if (known != dc.drawLimits.end() && kMaxElements + 1 - elementCount_ <= known->second.adds)
      elementLimit();
    size_t before = elementCount_;
    formsOnPath_.insert(og);
    try {
      Interpreter inner(doc_, out_, fonts_, res, target, inherited, formsOnPath_, formDepth_ + 1,
                        elementCount_);
      if (std::shared_ptr<const RecordedContent> parsed = parsedForm(doc_, form))
        inner.replay(*parsed);
      else
        inner.parseStream(form, kFormContent);
    } catch (HostError&) {
      if (elementCount_ > kMaxElements) {
        DocContents& now = formsOf(doc_);
        FormDrawLimit& limit = now.drawLimits[draw];
        limit.adds = std::max(limit.adds, kMaxElements + 1 - before);
        limit.resources = res;
        limit.font = font;
      }
      throw;
    }
    formsOnPath_.erase(og);
  }

public:
  // Reads a content: what comes before a fault is kept, with a warning.
  void parseStream(QPDFObjectHandle contents, const std::string& description) {
    readGuarded([&] { readContent(decodedContent(contents, description), *this); });
  }

  // As parseStream, from the content read before.
  void replay(const RecordedContent& form) {
    readGuarded([&] {
      replayContent(form, *this);
      if (form.faulted) faultWarning(form.fault);
    });
  }

private:
  void faultWarning(const std::string& fault) {
    out_.warnings.push_back("content read up to a fault: " + fault);
  }

  template <class Read> void readGuarded(Read&& read) {
    try {
      read();
    } catch (HostError&) {
      throw;
    } catch (std::exception& e) {
      faultWarning(e.what());
    }
    finish();
  }

  // The operators that make or shape elements: the operands each needs (with fewer it does
  // nothing) and what it does. Every other operator leaves the elements as they are. Tm and "
  // need no operands: with fewer than theirs they still do the part that takes none.
  struct Operator {
    const char* name;
    size_t operands;
    void (*run)(Interpreter&);
  };

  static const Operator* findOperator(std::string_view name) {
    // Operators that differ only in what a viewer draws are one for the elements.
    constexpr auto pointTo = [](Interpreter& i) {
      i.pathPoint(i.num(i.n() - 2), i.num(i.n() - 1));
    };
    constexpr auto curveTo = [](Interpreter& i) { i.pathPoints(); };
    constexpr auto paint = [](Interpreter& i) { i.paintPath(); };
    static const Operator kOperators[] = {
        {"q", 0, [](Interpreter& i) { i.saveState(); }},
        {"Q", 0, [](Interpreter& i) { i.restoreState(); }},
        {"cm", 6,
         [](Interpreter& i) {
           i.state_.ctm = matrixOf(*i.operands_, i.n() - 6).times(i.state_.ctm);
         }},
        {"BT", 0,
         [](Interpreter& i) {
           i.textMatrix_ = i.lineMatrix_ = Matrix{};
           i.endRun();
         }},
        {"ET", 0, [](Interpreter& i) { i.endRun(); }},
        {"Tf", 2, [](Interpreter& i) { i.setFont(); }},
        {"Tc", 0, [](Interpreter& i) { i.state_.charSpacing = i.num(0); }},
        {"Tw", 0, [](Interpreter& i) { i.state_.wordSpacing = i.num(0); }},
        {"Tz", 0, [](Interpreter& i) { i.state_.scale = i.num(0, 100) / 100; }},
        {"TL", 0, [](Interpreter& i) { i.state_.leading = i.num(0); }},
        {"Ts", 0, [](Interpreter& i) { i.state_.rise = i.num(0); }},
        {"Td", 0, [](Interpreter& i) { i.moveLine(i.num(0), i.num(1)); }},
        {"TD", 0,
         [](Interpreter& i) {
           i.state_.leading = -i.num(1);
           i.moveLine(i.num(0), i.num(1));
         }},
        {"Tm", 0,
         [](Interpreter& i) {
           if (i.n() >= 6) i.textMatrix_ = i.lineMatrix_ = matrixOf(*i.operands_, i.n() - 6);
           i.breakNext_ = true;
         }},
        {"T*", 0, [](Interpreter& i) { i.moveLine(0, -i.state_.leading); }},
        {"Tj", 1, [](Interpreter& i) { i.showLastString(); }},
        {"'", 0,
         [](Interpreter& i) {
           i.moveLine(0, -i.state_.leading);
           i.showLastString();
         }},
        {"\"", 0,
         [](Interpreter& i) {
           if (i.n() >= 3) {
             i.state_.wordSpacing = i.num(i.n() - 3);
             i.state_.charSpacing = i.num(i.n() - 2);
           }
           i.moveLine(0, -i.state_.leading);
           i.showLastString();
         }},
        {"TJ", 1, [](Interpreter& i) { i.showArray(); }},
        {"m", 2, pointTo},
        {"l", 2, pointTo},
        {"c", 0, curveTo},
        {"v", 0, curveTo},
        {"y", 0, curveTo},
        {"re", 4, [](Interpreter& i) { i.pathRectangle(); }},
        {"S", 0, paint},
        {"s", 0, paint},
        {"f", 0, paint},
        {"F", 0, paint},
        {"f*", 0, paint},
        {"B", 0, paint},
        {"B*", 0, paint},
        {"b", 0, paint},
        {"b*", 0, paint},
        {"n", 0, [](Interpreter& i) { i.path_ = Box{}; }},
        {"Do", 0, [](Interpreter& i) { i.paintXObject(i.last(0)); }},
        {"BI", 0, [](Interpreter& i) { i.endRun(); }},
        {"sh", 0,
         [](Interpreter& i) {
           i.endRun();
           Element& e = i.add(kShading);
           i.shadingBox(e.box);
         }},
        {"BMC", 0, [](Interpreter& i) { i.beginContainer(false); }},
        {"BDC", 0, [](Interpreter& i) { i.beginContainer(true); }},
        {"EMC", 0, [](Interpreter& i) { i.endContainer(); }},
    };
    // By name: every operator's name is one to three characters, packed into one number.
    static const std::unordered_map<uint32_t, const Operator*> byName = [] {
      std::unordered_map<uint32_t, const Operator*> m;
      for (const Operator& o : kOperators)
        m.emplace(packed(o.name), &o);
      return m;
    }();
    if (name.empty() || name.size() > 3) return nullptr;
    auto it = byName.find(packed(name));
    return it == byName.end() ? nullptr : it->second;
  }

  static uint32_t packed(std::string_view name) {
    uint32_t key = uint32_t(name.size());
    for (size_t i = 0; i < name.size(); ++i)
      key |= uint32_t(static_cast<unsigned char>(name[i])) << (8 * (i + 1));
    return key;
  }

  void op(std::string_view name) {
    const Operator* o = findOperator(name);
    if (o && n() >= o->operands) o->run(*this);
  }

  void saveState() {
    if (stack_.size() >= size_t(kMaxStateDepth)) {
      ++ignoredSaves_;
      return;
    }
    stack_.push_back(state_);
  }

  void restoreState() {
    if (ignoredSaves_ > 0) {
      --ignoredSaves_;
    } else if (!stack_.empty()) {
      state_ = stack_.back();
      stack_.pop_back();
    }
  }

  // Tf: the font named by the second last operand in the resources, the size the last. Every
  // font that is not a dictionary measures alike: such a font is kept as no font, one for all.
  void setFont() {
    const Operand& name = (*operands_)[n() - 2];
    state_.fontSize = num(n() - 1);
    state_.font = QPDFObjectHandle();
    state_.fontInfo = nullptr;
    if (name.kind != Operand::kName) return;
    // The resources do not change while the content is read: their fonts are looked up once.
    if (!fontsLookedUp_) {
      fontsLookedUp_ = true;
      if (resources_.isDictionary()) fontDictionary_ = resources_.getKey("/Font");
    }
    if (fontDictionary_.isDictionary()) {
      QPDFObjectHandle font = fontDictionary_.getKey(key(name));
      if (font.isDictionary()) state_.font = font;
    }
  }

  void showLastString() {
    if (n() >= 1 && operands_->back().kind == Operand::kString) show(text(operands_->back()));
  }

  // TJ: strings shown, numbers moving the text position back by thousandths of the font size.
  void showArray() {
    const Operand& array = operands_->back();
    if (array.kind != Operand::kArray) return;
    const Operand* items = operands_->items(array);
    for (size_t k = 0; k < array.size; ++k) {
      const Operand& item = items[k];
      if (item.kind == Operand::kString) {
        show(text(item));
      } else if (item.isNumber()) {
        double adjust = item.number;
        advance(-adjust / 1000 * state_.fontSize * state_.scale);
        if (adjust < -200) breakNext_ = true; // a gap of a fifth of an em parts words
      }
    }
  }

  // The curves' control and end points all count towards the path's box.
  void pathPoints() {
    for (size_t i = 0; i + 1 < n(); i += 2)
      pathPoint(num(i), num(i + 1));
  }

  void pathRectangle() {
    double x = num(0), y = num(1), w = num(2), h = num(3);
    pathPoint(x, y);
    pathPoint(x + w, y);
    pathPoint(x + w, y + h);
    pathPoint(x, y + h);
  }

  void paintPath() {
    endRun();
    Element& e = add(kPath);
    e.box = path_;
    path_ = Box{};
  }

  void endContainer() {
    if (open_.size() > 1)
      closeContainer();
    else
      out_.warnings.push_back("an EMC without a marked-content sequence to end");
  }

  void pathPoint(double x, double y) {
    double px, py;
    state_.ctm.apply(x, y, &px, &py);
    path_.add(px, py);
  }

  void shadingBox(Box& box) {
    QPDFObjectHandle page = out_.page;
    QPDFObjectHandle mb = page.isDictionary() ? page.getKey("/MediaBox") : QPDFObjectHandle();
    if (mb.isArray() && mb.getArrayNItems() == 4) {
      auto r = mb.getArrayAsRectangle();
      box.add(r.llx, r.lly);
      box.add(r.urx, r.ury);
    }
  }

  kel::Document& doc_;
  PageContent& out_;
  FontCache& fonts_;
  QPDFObjectHandle resources_;
  std::set<QPDFObjGen>& formsOnPath_;
  int formDepth_;
  size_t& elementCount_;

  State state_;
  std::vector<State> stack_;
  int ignoredSaves_ = 0;
  Matrix textMatrix_, lineMatrix_;
  Box path_;
  const Operands* operands_ = nullptr; // the operands of the operator being run
  QPDFObjectHandle fontDictionary_;    // the resources' /Font, once a font was set
  bool fontsLookedUp_ = false;
  std::vector<Content*> open_;       // the content receiving elements, innermost last
  std::vector<Element*> containers_; // the containers open, innermost last
  Element* run_ = nullptr;           // the text element the next shown glyphs join
  std::vector<Code> codes_;          // the codes of the string being shown
  bool breakNext_ = true;
};

} // namespace

std::unique_ptr<PageContent> buildPageContent(kel::Document& doc, QPDFObjectHandle page) {
  auto out = std::make_unique<PageContent>();
  out->page = page;
  FontCache& fonts = fontsOf(doc);
  std::set<QPDFObjGen> forms;
  size_t count = 0;
  kel::guardQpdf(doc, [&] {
    QPDFPageObjectHelper helper(page);
    QPDFObjectHandle resources = helper.getAttribute("/Resources", false);
    Interpreter interp(doc, *out, fonts, resources, out->root, State{}, forms, 0, count);
    // A page that is itself a form XObject is read as one.
    QPDFObjectHandle contents = page.isFormXObject() ? page : page.getKey("/Contents");
    interp.parseStream(contents, "page object " + page.getObjGen().unparse(' '));
    return 0;
  });
  for (const std::string& w : out->warnings)
    doc.warnings.push_back(doc.label() + ": " + w);
  return out;
}

PageContent& pageContent(kel::Document& doc, QPDFObjectHandle page) {
  DocContents& dc = contentsOf(doc);
  QPDFObjGen og = page.getObjGen();
  auto it = dc.pages.find(og);
  if (it != dc.pages.end()) return *it->second;
  std::unique_ptr<PageContent> made = readPage(doc, dc, page);
  registerContent(*made, doc.serial);
  PageContent& ref = *made;
  dc.pages[og] = std::move(made);
  return ref;
}

PageContent* findPageContent(kel::Document& doc, QPDFObjectHandle page) {
  if (!doc.pageContents) return nullptr;
  DocContents& dc = contentsOf(doc);
  auto it = dc.pages.find(page.getObjGen());
  return it == dc.pages.end() ? nullptr : it->second.get();
}

void releasePageContent(kel::Document& doc, QPDFObjectHandle page) {
  DocContents& dc = contentsOf(doc);
  auto it = dc.pages.find(page.getObjGen());
  if (it == dc.pages.end() || it->second->refs > 0 || it->second->pinned) return;
  unregisterContent(*it->second);
  dc.pages.erase(it);
}

namespace {

// The page's own container for a kept container: the page is read again when it is not held,
// and kept with the document from then on.
Element* resolveKept(const KeptContainer& kept, const KeptList& list) {
  kel::Document& doc = *kel::findDocument(list.serial);
  QPDFObjectHandle page = kel::guardQpdf(doc, [&] { return doc.qpdf->getObject(list.page); });
  PageContent& c = pageContent(doc, page);
  c.pinned = true;
  if (c.byMcid.empty()) c.byMcid = containersByMcid(c);
  auto it = std::lower_bound(c.byMcid.begin(), c.byMcid.end(), kept.mcid,
                             [](const auto& item, int mcid) { return item.first < mcid; });
  if (it == c.byMcid.end() || it->first != kept.mcid)
    throw HostError(LSErrBadHandle, "a page content element that was released");
  return it->second;
}

// A live element handle for e: e itself, or for a kept container its page's own.
PDEElement liveHandle(PDEElement e) {
  if (blockOf<Element>(liveElements(), e)) return e;
  const KeptList* list = nullptr;
  if (const KeptContainer* kept = keptContainerOf(e, &list))
    return reinterpret_cast<PDEElement>(resolveKept(*kept, *list));
  return e;
}

} // namespace

Element* liveElement(PDEElement e) {
  const LiveBlock* b = blockOf<Element>(liveElements(), e);
  if (!b || !kel::findDocument(b->serial)) return nullptr;
  return reinterpret_cast<Element*>(e);
}

Element& elementOf(PDEElement handle) {
  if (Element* e = liveElement(handle)) return *e;
  if (Element* e = liveElement(liveHandle(handle))) return *e;
  throw HostError(LSErrBadHandle, "a page content element that was released");
}

Content& contentOf(void* c) {
  const LiveBlock* b = blockOf<Content>(liveContents(), c);
  if (!b || !kel::findDocument(b->serial))
    throw HostError(LSErrBadHandle, "page content that was released");
  return *static_cast<Content*>(c);
}

PageContent& pageOfElement(PDEElement handle, kel::Document** doc) {
  PDEElement e = liveHandle(handle);
  const LiveBlock* b = blockOf<Element>(liveElements(), e);
  if (!b) throw HostError(LSErrBadHandle, "a page content element that was released");
  kel::Document* d = kel::findDocument(b->serial);
  if (!d) throw HostError(LSErrBadHandle, "a page content element of a closed document");
  if (doc) *doc = d;
  return *b->page;
}

PDEElement markedContentContainer(kel::Document& doc, QPDFObjectHandle page, int mcid) {
  if (mcid < 0 || !page.isDictionary()) return nullptr;
  DocContents& dc = contentsOf(doc);
  QPDFObjGen og = page.getObjGen();
  auto it = dc.marks.find(og);
  if (it == dc.marks.end()) {
    // Read for its containers alone, and given back.
    readPage(doc, dc, page);
    it = dc.marks.find(og);
  }
  raiseKeptFailure(dc, og);
  const std::vector<KeptContainer>& kept = it->second.containers;
  auto at = std::lower_bound(kept.begin(), kept.end(), mcid,
                             [](const KeptContainer& k, int m) { return k.mcid < m; });
  if (at == kept.end() || at->mcid != mcid) return nullptr;
  return reinterpret_cast<PDEElement>(const_cast<KeptContainer*>(&*at));
}

const LSFixedRect* keptContainerBox(PDEElement e) {
  const KeptContainer* kept = keptContainerOf(e, nullptr);
  return kept ? &kept->box : nullptr;
}

LSFixedRect fixedBox(const Box& box) {
  if (box.empty) return LSFixedRect{0, 0, 0, 0};
  LSFixedRect r;
  r.left = fixedFromDouble(box.llx);
  r.bottom = fixedFromDouble(box.lly);
  r.right = fixedFromDouble(box.urx);
  r.top = fixedFromDouble(box.ury);
  return r;
}

} // namespace content
} // namespace host
