#include "plugin/script/miAnnotUtils.h"

#include "plugin/script/LESCAggUtil.h"
#include "plugin/shell/miHFT.h"
#include "plugin/talm/talmludoerrors.h"

namespace {

template <class F> auto host(F&& f) -> decltype(f()) {
  return TALMGuardedHostCall(std::forward<F>(f));
}

// The entry key of map, emptied: each builder replaces what the entry held rather than
// converting it.
CAgg& fresh(CAgg& map, const char* key) {
  CAgg& entry = map[key];
  entry = CAgg();
  return entry;
}

void setType(CAgg& map, const char* name) {
  LSAtom atom = host([&] { return Core_Atom(name); });
  fresh(map, "type").toLSAtom() = atom;
}

void setQuadType(CAgg& map, const char* name, const LSFixedQuad* quads, int32_t n) {
  setType(map, name);
  if (quads && n != 0) SetCAggAnnotQuads(map, quads, n);
}

void setRectType(CAgg& map, const char* name, const LSFixedRect* rect) {
  setType(map, name);
  if (rect) fresh(map, "rect") = CAgg(*rect);
}

// A context bracket, closed on every way out.
struct Bracket {
  MVContext ctx;
  explicit Bracket(MVContext c) : ctx(c) {
    host([&] { MV_ContextEnter(ctx); });
  }
  ~Bracket() {
    MVContext c = ctx;
    TALMHostCallNoThrow([&] { MV_ContextLeave(c); });
  }
};

// The reference an argument array came with.
struct ObjRef {
  MVObject obj = nullptr;
  ~ObjRef() {
    MVObject o = obj;
    if (o) TALMHostCallNoThrow([&] { MV_ObjectDestroy(o); });
  }
};

} // namespace

void CreateAnnot(PDDoc doc, CAgg& properties) {
  if (!gMVHFT) throw TALMLudoException(LSErrNotImplemented);
  MVObject docObj = host([&] { return MV_DocObjFromPDDoc(doc); });
  if (!docObj) throw TALMLudoException(LSErrBadParameter);
  MVContext ctx = host([&] { return MV_ObjectGetContext(docObj); });
  Bracket bracket(ctx);
  // Engine-owned values: they go with the bracket.
  MVVal props = host([&] { return MV_ValCreate(ctx, MVEngineOwned); });
  CAggToMVVal(props, properties);
  MVVal result = host([&] { return MV_ValCreate(ctx, MVEngineOwned); });
  ObjRef args;
  args.obj = host([&] { return MV_ObjectCreateArrayFromMVVals(ctx, &props, 1, 1); });
  MVObject a = args.obj;
  LSBool made = host([&] { return MV_ObjectCall(docObj, "addAnnot", a, result); });
  if (!made) {
    // The refusal is the caller's error now: the script error it left is taken away, so that
    // no later call of the engine reports it.
    MVVal error = host([&] { return MV_ValCreate(ctx, MVEngineOwned); });
    TALMHostCallNoThrow([&] { MV_GetPendingException(ctx, error); });
    throw TALMLudoException(LSErrGeneral);
  }
}

void PrepareAnnotCAgg(CAgg& map, int32_t page, LSBool readOnly) {
  fresh(map, "page").toLSInt32() = page;
  fresh(map, "readOnly").toLSBool() = readOnly;
}

void SetCAggAnnotContents(CAgg& map, MVStr contents, MVStr title) {
  if (contents) fresh(map, "contents") = CAgg(contents);
  if (title) fresh(map, "title") = CAgg(title);
}

void SetCAggAnnotColors(CAgg& map, const PDColorValue* stroke, const PDColorValue* fill) {
  if (stroke) fresh(map, "strokeColor") = CAgg(*stroke);
  if (fill) fresh(map, "fillColor") = CAgg(*fill);
}

void SetCAggAnnotPopup(CAgg& map, const LSFixedRect* rect, LSBool open) {
  if (rect) fresh(map, "popupRect") = CAgg(*rect);
  fresh(map, "popupOpen").toLSBool() = open;
}

void SetCAggAnnotQuads(CAgg& map, const LSFixedQuad* quads, int32_t n) {
  if (n > CAgg::kMaxVectorSize) throw TALMLudoException(LSErrBadParameter);
  // Built apart and moved in, so a failure part way leaves the entry as it was.
  CAgg list;
  if (quads && n > 0) {
    CAggVector& v = list.toVector();
    v.reserve(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i)
      v.push_back(CAgg(quads[i]));
  }
  fresh(map, "quads") = std::move(list);
}

void SetCAggTextAnnot(CAgg& map, const LSFixedPoint* point) {
  setType(map, "Text");
  if (point) fresh(map, "point") = CAgg(*point);
}

void SetCAggFreeTextAnnot(CAgg& map, const LSFixedRect* rect, MVStr font, int32_t size,
                          int32_t alignment, int32_t width) {
  setRectType(map, "FreeText", rect);
  if (font) fresh(map, "textFont") = CAgg(font);
  fresh(map, "textSize").toLSInt32() = size;
  fresh(map, "alignment").toLSInt32() = alignment;
  fresh(map, "width").toLSInt32() = width;
}

void SetCAggHighlightAnnot(CAgg& map, const LSFixedQuad* quads, int32_t n) {
  setQuadType(map, "Highlight", quads, n);
}

void SetCAggStrikeoutAnnot(CAgg& map, const LSFixedQuad* quads, int32_t n) {
  setQuadType(map, "Strikeout", quads, n);
}

void SetCAggUnderlineAnnot(CAgg& map, const LSFixedQuad* quads, int32_t n) {
  setQuadType(map, "Underline", quads, n);
}

void SetCAggSquigglyAnnot(CAgg& map, const LSFixedQuad* quads, int32_t n) {
  setQuadType(map, "Squiggly", quads, n);
}

void SetCAggSquareAnnot(CAgg& map, const LSFixedRect* rect) {
  setRectType(map, "Square", rect);
}

void SetCAggCircleAnnot(CAgg& map, const LSFixedRect* rect) {
  setRectType(map, "Circle", rect);
}

void SetCAggInkAnnot(CAgg& map, const std::vector<CAgg>& gestures, int32_t width) {
  setType(map, "Ink");
  fresh(map, "width").toLSInt32() = width;
  // Copied first, as they are given: the gestures may be the entry's own.
  CAgg list;
  list.toVector() = gestures;
  fresh(map, "gestures") = std::move(list);
}
