#include "content.h"

#include "fonts.h"

#include "host/core/error.h"

#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

namespace host {
namespace content {

void Box::add(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  if (empty) {
    llx = urx = x;
    lly = ury = y;
    empty = false;
    return;
  }
  llx = std::min(llx, x);
  urx = std::max(urx, x);
  lly = std::min(lly, y);
  ury = std::max(ury, y);
}

void Box::add(const Box& b) {
  if (b.empty) return;
  add(b.llx, b.lly);
  add(b.urx, b.ury);
}

namespace {

// ---- live handles ----

struct Owner {
  uint32_t serial;
  PageContent* page;
};
std::unordered_map<const void*, Owner>& liveElements() {
  static std::unordered_map<const void*, Owner> live;
  return live;
}
std::unordered_map<const void*, Owner>& liveContents() {
  static std::unordered_map<const void*, Owner> live;
  return live;
}

void registerContent(Content& c, uint32_t serial, PageContent* page) {
  // Iterative: containers nest as deep as the limits allow.
  std::vector<Content*> todo{&c};
  while (!todo.empty()) {
    Content* at = todo.back();
    todo.pop_back();
    liveContents()[at] = Owner{serial, page};
    for (auto& e : at->elements) {
      liveElements()[e.get()] = Owner{serial, page};
      if (e->content) todo.push_back(e->content.get());
    }
  }
}

void unregisterContent(Content& c) {
  std::vector<Content*> todo{&c};
  while (!todo.empty()) {
    Content* at = todo.back();
    todo.pop_back();
    liveContents().erase(at);
    for (auto& e : at->elements) {
      liveElements().erase(e.get());
      if (e->content) todo.push_back(e->content.get());
    }
  }
}

// Frees a content tree without recursing through the destructors of nested containers.
void destroyIteratively(Content& c) {
  std::vector<std::unique_ptr<Content>> pending;
  for (auto& e : c.elements)
    if (e->content) pending.push_back(std::move(e->content));
  c.elements.clear();
  while (!pending.empty()) {
    std::unique_ptr<Content> at = std::move(pending.back());
    pending.pop_back();
    for (auto& e : at->elements)
      if (e->content) pending.push_back(std::move(e->content));
  }
}

// What a document keeps of its pages' content, and its fonts: loaded once for every page,
// forgotten when the document changes.
struct DocContents {
  std::map<QPDFObjGen, std::unique_ptr<PageContent>> pages;
  FontCache fonts;
  uint64_t fontsAtChange = 0; // the document's change count when the fonts were loaded
  ~DocContents() {
    for (auto& [og, page] : pages) {
      unregisterContent(page->root);
      destroyIteratively(page->root);
    }
  }
};

DocContents& contentsOf(kel::Document& doc) {
  if (!doc.pageContents) doc.pageContents = std::make_shared<DocContents>();
  return *static_cast<DocContents*>(doc.pageContents.get());
}

FontCache& fontsOf(kel::Document& doc) {
  DocContents& dc = contentsOf(doc);
  if (dc.fontsAtChange != doc.changes) {
    dc.fonts.clear();
    dc.fontsAtChange = doc.changes;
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

Matrix matrixOf(std::vector<QPDFObjectHandle> ops, size_t from) {
  double v[6];
  for (int i = 0; i < 6; ++i) {
    QPDFObjectHandle& o = ops[from + size_t(i)];
    if (!o.isNumber()) return Matrix{};
    v[i] = o.getNumericValue();
  }
  return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

struct State {
  Matrix ctm;
  QPDFObjectHandle font;
  double fontSize = 0;
  double charSpacing = 0, wordSpacing = 0, scale = 1, leading = 0, rise = 0;
};

class Interpreter : public QPDFObjectHandle::ParserCallbacks {
public:
  // A form's content starts with the graphics state in force where it is drawn.
  Interpreter(kel::Document& doc, PageContent& out, FontCache& fonts, QPDFObjectHandle resources,
              Content& target, const State& state, std::set<QPDFObjGen>& formsOnPath, int formDepth,
              size_t& elementCount)
      : doc_(doc), out_(out), fonts_(fonts), resources_(resources), formsOnPath_(formsOnPath),
        formDepth_(formDepth), elementCount_(elementCount), state_(state) {
    open_.push_back(&target);
  }

  void handleObject(QPDFObjectHandle obj, size_t, size_t) override {
    if (obj.isInlineImage()) {
      endRun();
      Element& e = add(kImage);
      unitSquare(e.box);
      operands_.clear();
      return;
    }
    if (!obj.isOperator()) {
      if (operands_.size() < 4096) operands_.push_back(obj);
      return;
    }
    op(obj.getOperatorValue());
    operands_.clear();
  }

  void handleEOF() override {}

  // Closes what the stream left open.
  void finish() {
    endRun();
    if (open_.size() > 1)
      out_.warnings.push_back("a marked-content sequence is not closed before the content ends");
    while (open_.size() > 1)
      closeContainer();
  }

private:
  Element& add(ElementType type) {
    if (++elementCount_ > kMaxElements)
      throw HostError(LSErrContentLimit, "a page with more than " + std::to_string(kMaxElements) +
                                             " content elements");
    auto e = std::make_unique<Element>();
    e->type = type;
    Element& ref = *e;
    open_.back()->elements.push_back(std::move(e));
    return ref;
  }

  void unitSquare(Box& box) const {
    double x, y;
    for (auto [u, v] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}) {
      state_.ctm.apply(u, v, &x, &y);
      box.add(x, y);
    }
  }

  size_t n() const { return operands_.size(); }
  double num(size_t i, double otherwise = 0) {
    return i < operands_.size() && operands_[i].isNumber() ? operands_[i].getNumericValue()
                                                           : otherwise;
  }
  // Operand i counted from the end, the operator's last operand being 0.
  QPDFObjectHandle* last(size_t i) {
    return i < operands_.size() ? &operands_[operands_.size() - 1 - i] : nullptr;
  }

  void endRun() { run_ = nullptr; }

  void closeContainer() {
    endRun();
    open_.pop_back();
    Element* c = containers_.back();
    containers_.pop_back();
    for (auto& inner : c->content->elements)
      c->box.add(inner->box);
  }

  void beginContainer(bool withProperties) {
    endRun();
    if (int(containers_.size()) >= kMaxMarkedDepth)
      throw HostError(LSErrContentLimit, "marked content nested deeper than " +
                                             std::to_string(kMaxMarkedDepth) + " levels");
    QPDFObjectHandle* tag = last(withProperties ? 1 : 0);
    Element& e = add(kContainer);
    e.tag = tag && tag->isName() ? tag->getName().substr(1) : std::string();
    e.properties = QPDFObjectHandle::newNull();
    if (withProperties) {
      QPDFObjectHandle* p = last(0);
      if (p && p->isDictionary()) {
        e.properties = *p;
      } else if (p && p->isName() && resources_.isDictionary()) {
        QPDFObjectHandle props = resources_.getKey("/Properties");
        if (props.isDictionary()) {
          QPDFObjectHandle named = props.getKey(p->getName());
          if (named.isDictionary()) e.properties = named;
        }
      }
      if (e.properties.isDictionary()) {
        QPDFObjectHandle m = e.properties.getKey("/MCID");
        if (m.isInteger() && m.getIntValue() >= 0 && m.getIntValue() <= INT32_MAX)
          e.mcid = int(m.getIntValue());
      }
    }
    e.content = std::make_unique<Content>();
    open_.push_back(e.content.get());
    containers_.push_back(&e);
  }

  void show(const std::string& bytes) {
    if (!run_) {
      run_ = &add(kText);
      breakNext_ = true;
    }
    const FontInfo& font = fonts_.get(state_.font);
    Matrix trm = textMatrix_.times(state_.ctm);
    double size = state_.fontSize;
    for (const Code& code : font.split(bytes)) {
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

  void paintXObject(QPDFObjectHandle* nameObj) {
    endRun();
    if (!nameObj || !nameObj->isName() || !resources_.isDictionary()) return;
    QPDFObjectHandle xobjects = resources_.getKey("/XObject");
    if (!xobjects.isDictionary()) return;
    QPDFObjectHandle x = xobjects.getKey(nameObj->getName());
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
    e.content = std::make_unique<Content>();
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
      if (x.isIndirect()) formsOnPath_.insert(og);
      State inherited = state_;
      inherited.ctm = ctm;
      Interpreter inner(doc_, out_, fonts_, res, *e.content, inherited, formsOnPath_,
                        formDepth_ + 1, elementCount_);
      parseStream(x, inner, out_);
      if (x.isIndirect()) formsOnPath_.erase(og);
      for (auto& el : e.content->elements)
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

public:
  static void parseStream(QPDFObjectHandle stream, Interpreter& interp, PageContent& out) {
    try {
      QPDFObjectHandle::parseContentStream(stream, &interp);
    } catch (HostError&) {
      throw;
    } catch (std::exception& e) {
      out.warnings.push_back(std::string("content read up to a fault: ") + e.what());
    }
    interp.finish();
  }

private:
  void op(const std::string& o) {
    if (o == "q") {
      if (stack_.size() >= size_t(kMaxStateDepth)) {
        ++ignoredSaves_;
        return;
      }
      stack_.push_back(state_);
    } else if (o == "Q") {
      if (ignoredSaves_ > 0) {
        --ignoredSaves_;
      } else if (!stack_.empty()) {
        state_ = stack_.back();
        stack_.pop_back();
      }
    } else if (o == "cm") {
      if (n() >= 6) state_.ctm = matrixOf(operands_, n() - 6).times(state_.ctm);
    } else if (o == "BT") {
      textMatrix_ = lineMatrix_ = Matrix{};
      endRun();
    } else if (o == "ET") {
      endRun();
    } else if (o == "Tf") {
      if (n() >= 2) {
        QPDFObjectHandle& name = operands_[n() - 2];
        state_.fontSize = num(n() - 1);
        state_.font = QPDFObjectHandle::newNull();
        if (name.isName() && resources_.isDictionary()) {
          QPDFObjectHandle fonts = resources_.getKey("/Font");
          if (fonts.isDictionary()) state_.font = fonts.getKey(name.getName());
        }
      }
    } else if (o == "Tc") {
      state_.charSpacing = num(0);
    } else if (o == "Tw") {
      state_.wordSpacing = num(0);
    } else if (o == "Tz") {
      state_.scale = num(0, 100) / 100;
    } else if (o == "TL") {
      state_.leading = num(0);
    } else if (o == "Ts") {
      state_.rise = num(0);
    } else if (o == "Td") {
      moveLine(num(0), num(1));
    } else if (o == "TD") {
      state_.leading = -num(1);
      moveLine(num(0), num(1));
    } else if (o == "Tm") {
      if (n() >= 6) textMatrix_ = lineMatrix_ = matrixOf(operands_, n() - 6);
      breakNext_ = true;
    } else if (o == "T*") {
      moveLine(0, -state_.leading);
    } else if (o == "Tj") {
      if (n() >= 1 && operands_.back().isString()) show(operands_.back().getStringValue());
    } else if (o == "'" || o == "\"") {
      if (o == "\"" && n() >= 3) {
        state_.wordSpacing = num(n() - 3);
        state_.charSpacing = num(n() - 2);
      }
      moveLine(0, -state_.leading);
      if (n() >= 1 && operands_.back().isString()) show(operands_.back().getStringValue());
    } else if (o == "TJ") {
      if (n() >= 1 && operands_.back().isArray()) {
        for (auto& item : operands_.back().getArrayAsVector()) {
          if (item.isString()) {
            show(item.getStringValue());
          } else if (item.isNumber()) {
            double adjust = item.getNumericValue();
            advance(-adjust / 1000 * state_.fontSize * state_.scale);
            if (adjust < -200) breakNext_ = true; // a gap of a fifth of an em parts words
          }
        }
      }
    } else if (o == "m" || o == "l") {
      if (n() >= 2) pathPoint(num(n() - 2), num(n() - 1));
    } else if (o == "c") {
      for (size_t i = 0; i + 1 < n(); i += 2)
        pathPoint(num(i), num(i + 1));
    } else if (o == "v" || o == "y") {
      for (size_t i = 0; i + 1 < n(); i += 2)
        pathPoint(num(i), num(i + 1));
    } else if (o == "re") {
      if (n() >= 4) {
        double x = num(0), y = num(1), w = num(2), h = num(3);
        pathPoint(x, y);
        pathPoint(x + w, y);
        pathPoint(x + w, y + h);
        pathPoint(x, y + h);
      }
    } else if (o == "S" || o == "s" || o == "f" || o == "F" || o == "f*" || o == "B" || o == "B*" ||
               o == "b" || o == "b*") {
      endRun();
      Element& e = add(kPath);
      e.box = path_;
      path_ = Box{};
    } else if (o == "n") {
      path_ = Box{};
    } else if (o == "Do") {
      paintXObject(last(0));
    } else if (o == "BI") {
      endRun();
    } else if (o == "sh") {
      endRun();
      Element& e = add(kShading);
      shadingBox(e.box);
    } else if (o == "BMC") {
      beginContainer(false);
    } else if (o == "BDC") {
      beginContainer(true);
    } else if (o == "EMC") {
      if (open_.size() > 1)
        closeContainer();
      else
        out_.warnings.push_back("an EMC without a marked-content sequence to end");
    }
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
  std::vector<QPDFObjectHandle> operands_;
  std::vector<Content*> open_;       // the content receiving elements, innermost last
  std::vector<Element*> containers_; // the containers open, innermost last
  Element* run_ = nullptr;           // the text element the next shown glyphs join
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
    try {
      helper.parseContents(&interp);
    } catch (HostError&) {
      throw;
    } catch (std::exception& e) {
      out->warnings.push_back(std::string("content read up to a fault: ") + e.what());
    }
    interp.finish();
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
  std::unique_ptr<PageContent> made = buildPageContent(doc, page);
  registerContent(made->root, doc.serial, made.get());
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
  unregisterContent(it->second->root);
  destroyIteratively(it->second->root);
  dc.pages.erase(it);
}

Element& elementOf(PDEElement e) {
  auto it = liveElements().find(e);
  if (!e || it == liveElements().end() || !kel::findDocument(it->second.serial))
    throw HostError(LSErrBadHandle, "a page content element that was released");
  return *reinterpret_cast<Element*>(e);
}

Content& contentOf(void* c) {
  auto it = liveContents().find(c);
  if (!c || it == liveContents().end() || !kel::findDocument(it->second.serial))
    throw HostError(LSErrBadHandle, "page content that was released");
  return *static_cast<Content*>(c);
}

PageContent& pageOfElement(PDEElement e, kel::Document** doc) {
  auto it = liveElements().find(e);
  if (!e || it == liveElements().end())
    throw HostError(LSErrBadHandle, "a page content element that was released");
  kel::Document* d = kel::findDocument(it->second.serial);
  if (!d) throw HostError(LSErrBadHandle, "a page content element of a closed document");
  if (doc) *doc = d;
  return *it->second.page;
}

Element* containerWithMcid(PageContent& page, int mcid) {
  std::vector<Content*> todo{&page.root};
  while (!todo.empty()) {
    Content* at = todo.back();
    todo.pop_back();
    for (auto& e : at->elements) {
      if (e->type == kContainer && e->mcid == mcid) return e.get();
      if (e->content) todo.push_back(e->content.get());
    }
  }
  return nullptr;
}

} // namespace content
} // namespace host
