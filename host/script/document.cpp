// The document object of a document (MVHFT 111) and its addAnnot, which makes a real
// annotation in the document from the property map it is given.
#include "engine.h"

#include "host/core/error.h"
#include "host/kel/document.h"
#include "host/pdmodel/annots.h"
#include "host/text/encoding.h"
#include "host/text/text.h"

#include <mujs.h>

#include <cmath>
#include <cstring>

namespace host {
namespace script {
namespace {

// Carries an addAnnot call through two stages that meet in a Props. docAddAnnot first copies the
// script's values into it under protect(), where a script error leaves by longjmp; makeAnnotation
// then checks them and builds the PDF dictionaries. An absent property stays recognisable: NAN for
// a number, -1 for a flag, an empty vector for a list, a false has flag for a string.
// documentObject keeps one script object per document serial in the primary context, and the PDDoc
// in its priv map leads a call back to the document.
struct Props {
  std::string type, contents, author, textFont;
  bool hasContents = false, hasAuthor = false, hasTextFont = false;
  double page = NAN, textSize = NAN, alignment = NAN, width = NAN;
  int readOnly = -1, popupOpen = -1;
  std::vector<double> rect, point, quads, popupRect;
  std::string strokeSpace, fillSpace;
  std::vector<double> stroke, fill;
  std::vector<std::vector<double>> gestures;
};

// Readers of one property of the object at idx; each runs inside protect().
bool present(js_State* J, int idx, const char* name) {
  // js_hasproperty pushes the value when it finds one, so a false result must leave the stack as
  // it was, and a true one obliges the caller to pop one value.
  if (!js_hasproperty(J, idx, name)) return false;
  // null and undefined count as absent, so {contents: null} does not become the text "null".
  if (js_isundefined(J, -1) || js_isnull(J, -1)) {
    js_pop(J, 1);
    return false;
  }
  return true; // the value is on the stack
}

void readString(js_State* J, int idx, const char* name, std::string& out, bool& has) {
  if (!present(J, idx, name)) return;
  // The characters belong to the value on the stack, so they are copied into out before the pop.
  // An empty string still sets has: contents "" later writes an empty /Contents.
  out = js_tostring(J, -1);
  has = true;
  js_pop(J, 1);
}

// Converts by the script's own rules: "12" gives 12, and text that is no number gives NAN, which
// makeAnnotation then treats like an absent property.
void readNumber(js_State* J, int idx, const char* name, double& out) {
  if (!present(J, idx, name)) return;
  out = js_tonumber(J, -1);
  js_pop(J, 1);
}

// Keeps three states apart: out stays -1 when the property is absent and otherwise becomes 0 or 1.
void readBool(js_State* J, int idx, const char* name, int& out) {
  if (!present(J, idx, name)) return;
  out = js_toboolean(J, -1);
  js_pop(J, 1);
}

// nested: elements that are arrays give their numbers in place (quadrilaterals come as an
// array of arrays of eight numbers, or as one flat array).
void numbersOfTop(js_State* J, std::vector<double>& out, bool nested = false) {
  // A value that is not an array counts as empty. The inner call passes no nested flag, so arrays
  // open one level deep: [[1, 2], [3, 4]] gives 1 2 3 4.
  const int n = js_isarray(J, -1) ? js_getlength(J, -1) : 0;
  // A script can set a huge length with no elements behind it; the cap bounds the loop.
  for (int i = 0; i < n && i < 100000; ++i) {
    js_getindex(J, -1, i);
    if (nested && js_isarray(J, -1))
      numbersOfTop(J, out);
    else
      out.push_back(js_tonumber(J, -1));
    js_pop(J, 1);
  }
}

void readNumbers(js_State* J, int idx, const char* name, std::vector<double>& out,
                 bool nested = false) {
  if (!present(J, idx, name)) return;
  numbersOfTop(J, out, nested);
  js_pop(J, 1);
}

// A colour: ["RGB", r, g, b], ["G", g], ["CMYK", c, m, y, k] or ["T"].
void readColour(js_State* J, int idx, const char* name, std::string& space,
                std::vector<double>& out) {
  if (!present(J, idx, name)) return;
  const int n = js_isarray(J, -1) ? js_getlength(J, -1) : 0;
  // Five elements are the name and at most four components; later ones are ignored.
  for (int i = 0; i < n && i < 5; ++i) {
    js_getindex(J, -1, i);
    if (i == 0)
      space = js_tostring(J, -1);
    else
      out.push_back(js_tonumber(J, -1));
    js_pop(J, 1);
  }
  js_pop(J, 1);
}

// Accepts a gesture as points, [[1, 2], [3, 4]], or flat, [1, 2, 3, 4]; both give the same flat
// stroke.
void readGestures(js_State* J, int idx, std::vector<std::vector<double>>& out) {
  if (!present(J, idx, "gestures")) return;
  const int n = js_isarray(J, -1) ? js_getlength(J, -1) : 0;
  for (int i = 0; i < n && i < 10000; ++i) {
    js_getindex(J, -1, i);
    // The stroke is added before its element is examined, so an element that is no array leaves an
    // empty stroke. The reference stays valid because out does not grow again until the next turn.
    std::vector<double>& stroke = out.emplace_back();
    const int m = js_isarray(J, -1) ? js_getlength(J, -1) : 0;
    for (int k = 0; k < m && k < 100000; ++k) {
      js_getindex(J, -1, k);
      if (js_isarray(J, -1)) {
        numbersOfTop(J, stroke); // a point [x, y]
      } else {
        stroke.push_back(js_tonumber(J, -1));
      }
      js_pop(J, 1);
    }
    js_pop(J, 1);
  }
  js_pop(J, 1);
}

// NaN and infinity have no PDF number form and become 0. Four decimals are kept, so 1/3 is written
// as 0.3333.
QPDFObjectHandle numbers(const std::vector<double>& v) {
  QPDFObjectHandle a = QPDFObjectHandle::newArray();
  for (double d : v)
    a.appendItem(QPDFObjectHandle::newReal(std::isfinite(d) ? d : 0.0, 4, true));
  return a;
}

QPDFObjectHandle colour(const std::string& space, const std::vector<double>& comps) {
  // The space fixes the number of components: "G" with 0.5 and 0.2 keeps 0.5 alone. "T", an
  // unknown space or too few components give null, which makes the caller leave the key out.
  std::size_t n = space == "G" ? 1 : space == "RGB" ? 3 : space == "CMYK" ? 4 : 0;
  if (n == 0 || comps.size() < n) return QPDFObjectHandle::newNull();
  return numbers(std::vector<double>(comps.begin(), comps.begin() + static_cast<long>(n)));
}

// Takes two opposite corners in whatever order: 120 700 100 680 gives 100 680 120 700. The caller
// must have made sure of four numbers.
QPDFObjectHandle rectOf(const std::vector<double>& r) {
  const double l = std::min(r[0], r[2]), b = std::min(r[1], r[3]);
  const double rt = std::max(r[0], r[2]), t = std::max(r[1], r[3]);
  return numbers({l, b, rt, t});
}

// Matches the exact case, with two spellings accepted for /StrikeOut. An empty result means an
// unknown type.
std::string subtypeOf(const std::string& type) {
  static const char* const kTypes[][2] = {{"Text", "/Text"},
                                          {"FreeText", "/FreeText"},
                                          {"Highlight", "/Highlight"},
                                          {"StrikeOut", "/StrikeOut"},
                                          {"Strikeout", "/StrikeOut"},
                                          {"Underline", "/Underline"},
                                          {"Squiggly", "/Squiggly"},
                                          {"Square", "/Square"},
                                          {"Circle", "/Circle"},
                                          {"Ink", "/Ink"},
                                          {"Line", "/Line"}};
  for (const auto& t : kTypes)
    if (type == t[0]) return t[1];
  return std::string();
}

QPDFObjectHandle textString(const std::string& utf8) {
  return QPDFObjectHandle::newString(text::encodePDFString(text::utf8ToUtf16(utf8)));
}

// Builds the annotation of the property map and adds it to the document.
std::string makeAnnotation(kel::Document& doc, const Props& p) {
  // Type, page and rect are checked before the document is touched, so a call refused here adds
  // nothing to it.
  const std::string subtype = subtypeOf(p.type);
  if (subtype.empty())
    throw HostError(LSErrBadParameter, "addAnnot: unknown type \"" + p.type + "\"");
  // The upper bound keeps the later cast to int in range; 2.5 is refused, not rounded.
  if (std::isnan(p.page) || p.page < 0 || p.page > 1e6 || p.page != std::floor(p.page))
    throw HostError(LSErrBadParameter, "addAnnot: no page given, or not a page number");
  // A given rect wins, then the point, then the quadrilaterals. The point [100, 700] gives 100 680
  // 120 700, a box of 20 by 20 hanging below it.
  std::vector<double> rect = p.rect;
  if (rect.size() < 4 && p.point.size() >= 2) // a note's icon at its point
    rect = {p.point[0], p.point[1] - 20, p.point[0] + 20, p.point[1]};
  if (rect.size() < 4 && p.quads.size() >= 8) { // the box of the quadrilaterals
    double l = p.quads[0], r = l, b = p.quads[1], t = b;
    // Values alternate x and y; the test on i + 1 leaves out an odd last value.
    for (std::size_t i = 0; i + 1 < p.quads.size(); i += 2) {
      l = std::min(l, p.quads[i]), r = std::max(r, p.quads[i]);
      b = std::min(b, p.quads[i + 1]), t = std::max(t, p.quads[i + 1]);
    }
    rect = {l, b, r, t};
  }
  if (rect.size() < 4) throw HostError(LSErrBadParameter, "addAnnot: no rect");
  return kel::guardQpdf(doc, [&] {
    QPDFObjectHandle a = QPDFObjectHandle::newDictionary();
    a.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    a.replaceKey("/Subtype", QPDFObjectHandle::newName(subtype));
    a.replaceKey("/Rect", rectOf(rect));
    // readOnly true gives 68 (4 | 64); false and the absent -1 both give 4.
    a.replaceKey("/F", QPDFObjectHandle::newInteger(p.readOnly == 1 ? 4 | 64 : 4));
    if (p.hasContents) a.replaceKey("/Contents", textString(p.contents));
    if (p.hasAuthor) a.replaceKey("/T", textString(p.author));
    QPDFObjectHandle c = colour(p.strokeSpace, p.stroke);
    if (!c.isNull()) a.replaceKey("/C", c);
    QPDFObjectHandle ic = colour(p.fillSpace, p.fill);
    if (!ic.isNull()) a.replaceKey("/IC", ic);
    // Eight numbers make one quadrilateral, and the integer division drops an incomplete last one:
    // 20 numbers write 16.
    if (p.quads.size() >= 8)
      a.replaceKey(
          "/QuadPoints",
          numbers(std::vector<double>(
              p.quads.begin(), p.quads.begin() + static_cast<long>(p.quads.size() / 8 * 8))));
    if (!std::isnan(p.width)) {
      QPDFObjectHandle bs = QPDFObjectHandle::newDictionary();
      bs.replaceKey("/W", QPDFObjectHandle::newReal(p.width, 4, true));
      a.replaceKey("/BS", bs);
    }
    if (subtype == "/FreeText") {
      const std::string font = p.hasTextFont ? p.textFont : "Helv";
      const double size = std::isnan(p.textSize) ? 12 : p.textSize;
      // Without textFont and textSize this gives "/Helv 12 Tf 0 g".
      a.replaceKey("/DA", QPDFObjectHandle::newString(
                              "/" + font + " " +
                              QPDFObjectHandle::newReal(size, 2, true).unparse() + " Tf 0 g"));
      // The alignment is clamped to 0 to 2 and then cut to an integer: 5 gives 2, -1 gives 0, 1.7
      // gives 1.
      if (!std::isnan(p.alignment))
        a.replaceKey("/Q", QPDFObjectHandle::newInteger(
                               static_cast<long long>(std::fmin(std::fmax(p.alignment, 0), 2))));
    }
    if (subtype == "/Ink") {
      QPDFObjectHandle ink = QPDFObjectHandle::newArray();
      for (const auto& g : p.gestures)
        ink.appendItem(numbers(g));
      a.replaceKey("/InkList", ink);
    }
    const int page = static_cast<int>(p.page);
    QPDFObjectHandle made = pdmodel::addAnnotation(doc, page, a);
    // popupOpen false also makes a popup, a closed one; -1 together with no popupRect makes none.
    // The annotation must be added first, because the two dictionaries point at each other through
    // /Parent and /Popup.
    if (p.popupRect.size() >= 4 || p.popupOpen >= 0) {
      QPDFObjectHandle popup = QPDFObjectHandle::newDictionary();
      popup.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
      popup.replaceKey("/Subtype", QPDFObjectHandle::newName("/Popup"));
      popup.replaceKey("/Rect", p.popupRect.size() >= 4 ? rectOf(p.popupRect) : rectOf(rect));
      popup.replaceKey("/Open", QPDFObjectHandle::newBool(p.popupOpen == 1));
      popup.replaceKey("/Parent", made);
      made.replaceKey("/Popup", pdmodel::addAnnotation(doc, page, popup));
    }
    // The name comes back without its slash and in the PDF spelling, so "Strikeout" returns
    // "StrikeOut".
    return subtype.substr(1);
  });
}

// Called by the engine through a C procedure type, so no exception may leave it: a failure becomes
// the pending error and a 0 result.
LSBool docAddAnnot(MVObject obj, char*, MVObject args, MVVal result) {
  Context* cp = nullptr;
  try {
    ObjRec& self = object(obj);
    Context& c = *self.ctx;
    // Until this is set there is no context to hold an error, and the handlers can just return 0.
    cp = &c;
    auto it = self.priv.find("PDDoc");
    if (it == self.priv.end()) throw HostError(LSErrBadParameter, "addAnnot: not a document");
    kel::Document& doc = kel::documentOf(static_cast<PDDoc>(it->second));
    if (!args) throw HostError(LSErrBadParameter, "addAnnot: no properties given");
    ObjRec& a = object(args);
    checkReachable(a);
    Props p;
    bool isObject = false;
    if (!protect(c, [&](js_State* J) {
          pushObject(J, a);
          js_getindex(J, -1, 0);
          isObject = js_isobject(J, -1);
          if (isObject) {
            // An index counted from the bottom keeps pointing at the argument while the readers
            // push and pop above it.
            const int at = js_gettop(J) - 1;
            bool has = false;
            readString(J, at, "type", p.type, has);
            readNumber(J, at, "page", p.page);
            readNumbers(J, at, "rect", p.rect);
            readNumbers(J, at, "point", p.point);
            readNumbers(J, at, "quads", p.quads, true);
            readNumbers(J, at, "popupRect", p.popupRect);
            readString(J, at, "contents", p.contents, p.hasContents);
            readString(J, at, "author", p.author, p.hasAuthor);
            // title serves as the author when author itself is absent.
            if (!p.hasAuthor) readString(J, at, "title", p.author, p.hasAuthor);
            readString(J, at, "textFont", p.textFont, p.hasTextFont);
            readNumber(J, at, "textSize", p.textSize);
            readNumber(J, at, "alignment", p.alignment);
            readNumber(J, at, "width", p.width);
            readBool(J, at, "readOnly", p.readOnly);
            readBool(J, at, "popupOpen", p.popupOpen);
            readColour(J, at, "strokeColor", p.strokeSpace, p.stroke);
            readColour(J, at, "fillColor", p.fillSpace, p.fill);
            readGestures(J, at, p.gestures);
          }
          js_pop(J, 2);
        }))
      return 0; // a script error while reading: pending already
    if (!isObject) throw HostError(LSErrBadParameter, "addAnnot: the argument is not an object");
    const std::string made = makeAnnotation(doc, p);
    // The caller may pass no result; the annotation is made all the same. Otherwise the script
    // gets an object such as {type: "Text", page: 3}.
    if (result) {
      ValRec& r = value(result);
      const int page = static_cast<int>(p.page);
      protect(c, [&](js_State* J) {
        js_newobject(J);
        js_pushstring(J, made.c_str());
        js_setproperty(J, -2, "type");
        js_pushnumber(J, page);
        js_setproperty(J, -2, "page");
        storeTop(J, r);
      });
    }
    return 1;
  } catch (const std::exception& e) {
    if (cp) setPendingError(*cp, "Error", e.what());
  } catch (...) {
  }
  return 0;
}

} // namespace

// The object is cached under the document's serial, so repeated calls give the same one, with
// whatever properties scripts have put on it.
ObjRec& documentObject(PDDoc doc) {
  kel::Document& d = kel::documentOf(doc);
  Context& c = primary();
  auto it = c.docObjects.find(d.serial);
  if (it != c.docObjects.end()) {
    ObjRec& o = object(reinterpret_cast<MVObject>(it->second));
    // A document closed and another opened under the same serial gets a new object.
    auto p = o.priv.find("PDDoc");
    if (p != o.priv.end() && p->second == static_cast<void*>(doc)) return o;
    c.docObjects.erase(it);
    // release() refuses to drop the last reference of a permanent object, so the mark goes first.
    o.permanent = false;
    release(o);
  }
  ObjRec& o = makeObject(c, "Doc", nullptr);
  // The reference from makeObject stays with the cache, and permanent keeps a caller's surplus
  // release from dropping it.
  o.permanent = true;
  o.priv["PDDoc"] = doc;
  c.docObjects[d.serial] = o.id;
  defineMethod(o, "addAnnot", docAddAnnot);
  return o;
}

} // namespace script
} // namespace host
