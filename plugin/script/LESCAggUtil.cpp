/*
 * Converts library aggregates to script values and script values to aggregates, recursing through
 * nested containers. Outward, CAggToMVVal narrows the aggregate, writes simple kinds straight into
 * the value and passes containers, streams and icons to CAggToMVValObject, which comes back to it
 * for each entry or element. Inward, MVValToCAggImpl switches on the value's type and
 * MVObjectToCAgg on the object's class, with the enumeration callbacks leading back to
 * MVValToCAggImpl. One MVObjectVisited set travels through a whole inward conversion and stops
 * cycles and excessive depth. Small guard structs release contexts, values and references when a
 * host failure surfaces as an exception.
 */
#include "plugin/script/LESCAggUtil.h"

#include "plugin/script/CAggImpl.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/LESUtil.h"
#include "plugin/util/miStrings.h"

#include <cstring>
#include <exception>
#include <vector>

#include "plugin/script/LESLSStmUtil.h"

namespace {

// Deeper nesting than this in one script value is refused rather than followed.
const int kMaxDepth = 256;

// A context bracket, closed on every way out.
struct Bracket {
  MVContext ctx;
  explicit Bracket(MVContext c) : ctx(c) {
    // If entering fails, the constructor throws and the destructor does not run, so a context that
    // was not entered is not left. The destructors here use the no-throw call because they may run
    // while another exception is unwinding.
    aggHost([&] { MV_ContextEnter(ctx); });
  }
  ~Bracket() {
    MVContext c = ctx;
    aggHostNoThrow([&] { MV_ContextLeave(c); });
  }
};

// A value made with flag 0, destroyed on every way out.
struct OwnedVal {
  MVVal val = nullptr;
  ~OwnedVal() {
    MVVal v = val;
    if (v) aggHostNoThrow([&] { MV_ValDestroy(v); });
  }
};

// An object reference the engine gave us (ObjectCreate, arrays, ValGetObject).
struct ObjRef {
  MVObject obj = nullptr;
  ~ObjRef() {
    MVObject o = obj;
    if (o) aggHostNoThrow([&] { MV_ObjectDestroy(o); });
  }
};

// The bytes handed to the engine for a key or a string: encoding 0 as it stands, any other as
// UTF-16 behind FE FF.
struct EngineText {
  MVStr copy = nullptr;
  explicit EngineText(MVStr s) {
    copy = aggHost([&] {
      // The encoding is changed in place, so it is changed on a copy and the caller's string keeps
      // its own. The pointer from bytes() is good only while this EngineText lives.
      MVStr c = MVStrCopyImpl(s);
      if (MVStrGetEncoding(c) != 0) MVStrSetEncoding(c, 2);
      return c;
    });
  }
  ~EngineText() {
    MVStr c = copy;
    aggHostNoThrow([&] { MVStrDelete(c); });
  }
  const char* bytes() const { return aggBytes(copy); }
};

const char* className(MVObject obj) {
  return aggHost([&] {
    const char* n = MV_ClassGetName(MV_ObjectGetClass(obj));
    return n ? n : "";
  });
}

void setNull(MVVal val) {
  aggHost([&] { MV_ValSetObject(val, nullptr); });
}

// The same key and elem values are refilled for every entry. That works with nesting because a
// nested container makes its own pair in CAggToMVValObject. Each e.second is narrowed in place
// while it is written, so the source aggregate may come out changed. An entry with a null key
// becomes the property named "".
void writeEntries(MVObject obj, MVVal key, MVVal elem, CAgg& agg) {
  if (agg.getType() == CAgg::kLSAtommap) {
    for (auto& e : agg.toLSAtomMap()) {
      LSAtom atom = e.first;
      aggHost([&] { MV_ValSetString(key, atom == LSAtomNull ? "" : Core_AtomText(atom)); });
      CAggToMVVal(elem, e.second);
      aggHost([&] { MV_ObjectSet(obj, key, elem); });
    }
    return;
  }
  for (auto& e : agg.toMap()) {
    if (e.first.get()) {
      EngineText k(e.first.get());
      aggHost([&] { MV_ValSetString(key, k.bytes()); });
    } else {
      aggHost([&] { MV_ValSetString(key, ""); });
    }
    CAggToMVVal(elem, e.second);
    aggHost([&] { MV_ObjectSet(obj, key, elem); });
  }
}

} // namespace

// ---- aggregate to value ----

void CAggConvertToMVValType(CAgg& agg) {
  if (agg.getType() == CAgg::kPDActionClipboardData) {
    // Clipboard data has no script form: it becomes nothing, and so null.
    CAgg none;
    agg = none;
    return;
  }
  agg.convert(CAgg::kmap, CAgg::kvector, CAgg::kdouble, CAgg::kLSBool, CAgg::kMVStr,
              CAgg::kLSTimeRec, CAgg::kCKelObjShadow, CAgg::kLSStm, CAgg::kLVIcon, CAgg::kvoid);
}

void CAggToMVVal(MVVal val, CAgg& agg) {
  // Tested before narrowing, because afterwards an empty aggregate would fall to the default case
  // and be written as null. An aggregate that is empty from the start therefore reads as undefined
  // in script, while clipboard data, emptied by the narrowing, reads as null.
  if (agg.getType() == CAgg::kvoid) {
    aggHost([&] { MV_ValSetUndefined(val); });
    return;
  }
  CAggConvertToMVValType(agg);
  switch (agg.getType()) {
  case CAgg::kMVStr: {
    EngineText t(agg.toMVStr());
    aggHost([&] { MV_ValSetString(val, t.bytes()); });
    break;
  }
  case CAgg::kLSBool: {
    LSBool b = agg.toLSBool();
    aggHost([&] { MV_ValSetBoolean(val, b); });
    break;
  }
  case CAgg::kdouble: {
    double d = agg.todouble();
    aggHost([&] { MV_ValSetDouble(val, d); });
    break;
  }
  case CAgg::kLSTimeRec: {
    LSTimeRec t = agg.toLSTimeRec();
    // A record whose month or day is zero names no calendar day, so it becomes null instead of a
    // Date.
    if (t.month > 0 && t.day > 0)
      aggHost([&] { MVValSetTime(val, &t); });
    else
      setNull(val);
    break;
  }
  case CAgg::kCKelObjShadow:
    CKelObjShadowToMVValObject(val, agg.toCKelObjShadow(nullptr));
    break;
  case CAgg::kmap:
  case CAgg::kvector:
  case CAgg::kLSStm:
  case CAgg::kLVIcon:
    CAggToMVValObject(val, agg);
    break;
  default:
    setNull(val);
    break;
  }
}

void CAggToMVValObject(MVVal val, CAgg& agg) {
  MVContext ctx = aggHost([&] { return MV_ValGetContext(val); });
  // Declared before the object guards below, so it is destroyed after them: references are dropped
  // while the context is still entered. It also bounds the life of the engine-owned keys, elements
  // and values made in each case.
  Bracket bracket(ctx);
  switch (agg.getType()) {
  case CAgg::kmap:
  case CAgg::kLSAtommap: {
    ObjRef obj;
    obj.obj = aggHost([&] { return MV_ObjectCreate(ctx, MVEngineOwned, "Aggregate", nullptr); });
    MVVal key = aggHost([&] { return MV_ValCreate(ctx, MVEngineOwned); });
    MVVal elem = aggHost([&] { return MV_ValCreateObject(ctx, MVEngineOwned, obj.obj); });
    writeEntries(obj.obj, key, elem, agg);
    aggHost([&] { MV_ValSetObject(val, obj.obj); });
    return;
  }
  case CAgg::kLSStm: {
    LSStm& stm = agg.toLSStm();
    // The object owns the stream only when the aggregate did: a stream the aggregate borrows
    // (one read back from another "Stream" object) is closed by its owner, so a second
    // finaliser would close it twice, or close a later stream given the same handle.
    const LSBool owns = CAgg::Impl::value(agg).stm->close;
    ObjRef obj;
    LSStm s = stm;
    obj.obj = aggHost([&] { return LSStmToMVObject(ctx, MVEngineOwned, s, owns); });
    // The object has the stream now: the aggregate lets it go, so that it is closed once.
    stm = nullptr;
    // The value is set while obj still holds its reference; the guard then drops that one, leaving
    // the object to the value.
    aggHost([&] { MV_ValSetObject(val, obj.obj); });
    return;
  }
  case CAgg::kLVIcon: {
    LVIcon icon = agg.toLVIcon();
    const LVIconBundle* data = aggHost([&]() -> const LVIconBundle* {
      // A host without the viewer's table gives no icon data.
      return miUserInterfaceTable() ? LudoViewUserInterface_IconData(icon) : nullptr;
    });
    // Without a handler there is neither a size to measure nor a stream to open, so the icon is
    // written as undefined.
    if (!data || !data->handler) {
      aggHost([&] { MV_ValSetUndefined(val); });
      return;
    }
    // An icon is its image as a stream, with its size as two numbers on the object.
    LVIconBundle* d = const_cast<LVIconBundle*>(data);
    // A size that measure leaves unset reaches script as -1.
    int32_t width = -1, height = -1;
    aggHost([&] { d->handler->measure(d, &width, &height); });
    LSStm s = aggHost([&] { return d->handler->openStm(d, 0); });
    ObjRef obj;
    try {
      obj.obj = aggHost([&] { return LSStmToMVObject(ctx, MVEngineOwned, s, 1); });
    } catch (...) {
      // No object took the stream over.
      if (s) aggHostNoThrow([&] { LudoSupport_StreamClose(s); });
      throw;
    }
    const struct {
      const char* name;
      int32_t value;
    } sizes[] = {{"width", width}, {"height", height}};
    for (const auto& e : sizes)
      aggHost([&] {
        MVVal key = MV_ValCreateString(ctx, MVEngineOwned, e.name);
        MVVal number = MV_ValCreateInt32(ctx, MVEngineOwned, e.value);
        MV_ObjectSet(obj.obj, key, number);
      });
    aggHost([&] { MV_ValSetObject(val, obj.obj); });
    return;
  }
  default: {
    CAggVector& v = agg.toVector();
    // These are bare handles with no guard of their own. Each is engine-owned, so if converting
    // element 3 of 5 throws, the bracket disposes of those already made.
    std::vector<MVVal> vals(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      vals[i] = aggHost([&] { return MV_ValCreate(ctx, MVEngineOwned); });
      CAggToMVVal(vals[i], v[i]);
    }
    ObjRef arr;
    MVVal* block = vals.data();
    int32_t n = int32_t(vals.size());
    arr.obj = aggHost([&] { return MV_ObjectCreateArrayFromMVVals(ctx, block, n, 1); });
    aggHost([&] { MV_ValSetObject(val, arr.obj); });
    return;
  }
  }
}

void CKelObjShadowToMVValObject(MVVal val, const CKelObjShadow& shadow) {
  MVContext ctx = aggHost([&] { return MV_ValGetContext(val); });
  ObjRef obj;
  obj.obj = aggHost([&] { return MV_ObjectCreate(ctx, MVCallerOwned, "KelObjShadow", nullptr); });
  // The finaliser first: once the copy is the object's private data, the object frees it.
  aggHost([&] { MV_ObjectSetDestructProc(obj.obj, CKelObjShadowMVObjectFinalize); });
  // Until the private data is set, this function alone owns the copy and must delete it on
  // failure. The finaliser, already installed by then, finds no private data in that case and
  // deletes nothing.
  CKelObjShadow* copy = aggHost([&] { return new CKelObjShadow(shadow); });
  try {
    aggHost([&] { MV_ObjectSetPrivateData(obj.obj, "*", copy); });
  } catch (...) {
    aggHostNoThrow([&] { delete copy; });
    throw;
  }
  aggHost([&] { MV_ValSetObject(val, obj.obj); });
}

LSBool CKelObjShadowMVObjectFinalize(MVObject obj, char*, MVObject, MVVal) {
  CKelObjShadow* s = nullptr;
  aggHostNoThrow([&] { s = static_cast<CKelObjShadow*>(MV_ObjectGetPrivateData(obj, "*")); });
  if (s) {
    // The pointer is cleared before the delete, so a second run of the finaliser on the same
    // object finds null and does not free the shadow twice.
    aggHostNoThrow([&] { MV_ObjectSetPrivateData(obj, "*", nullptr); });
    aggHostNoThrow([&] { delete s; });
  }
  return 1;
}

// ---- value to aggregate ----

MVObjectVisited::~MVObjectVisited() {
  for (auto& e : entries) {
    MVObject o = e.first;
    if (e.second.owned) aggHostNoThrow([&] { MV_ObjectDestroy(o); });
  }
}

namespace {

// Carries the target and the visited set through the engine's client pointer, and brings an
// exception back. A callback must not throw through the engine's own frames, so it stores the
// exception and returns 0, and MVObjectToCAgg rethrows it once the enumeration has returned.
struct EnumCtx {
  CAgg* target;
  MVObjectVisited* visited;
  std::exception_ptr error;
};

struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) {
    if (++depth > kMaxDepth) {
      // A constructor that throws gets no destructor call, so the count is undone here. With a
      // limit of 256, the 256th nested object is still converted and the 257th is refused.
      --depth;
      aggBadParameter();
    }
  }
  ~DepthGuard() { --depth; }
};

} // namespace

void MVValToCAgg(CAgg& agg, MVVal val, uint16_t unicode) {
  MVObjectVisited visited;
  MVValToCAggImpl(agg, val, visited, unicode);
}

void MVValToCAggImpl(CAgg& agg, MVVal val, MVObjectVisited& visited, uint16_t unicode) {
  MVContext ctx = aggHost([&] { return MV_ValGetContext(val); });
  Bracket bracket(ctx);
  MVValType type = aggHost([&] { return MV_ValGetType(val); });
  switch (type) {
  case MVValBoolean: {
    // Built aside, so agg keeps its old content if reading the value fails.
    CAgg b;
    b.toLSBool() = aggHost([&] { return MV_ValGetBool(val); });
    agg = b;
    break;
  }
  case MVValNumber:
    agg = CAgg(aggHost([&] { return MV_ValGetDouble(val); }));
    break;
  case MVValObject: {
    MVObject obj = aggHost([&] { return MV_ValGetObject(val, 1); });
    if (!obj) {
      agg = CAgg();
      break;
    }
    // MV_ValGetObject hands over a reference each time. If two properties hold the same object,
    // the first visit keeps its reference in the set and the second gives its extra one back, so
    // the set's destructor releases exactly one. Holding it also stops a freed handle from being
    // reused for another object, which would then look already visited.
    MVObjectVisited::Visit& v = visited.impl().entries[obj];
    if (v.owned)
      aggHostNoThrow([&] { MV_ObjectDestroy(obj); }); // the set holds one already
    else
      v.owned = true;
    MVObjectToCAgg(agg, obj, visited, unicode);
    break;
  }
  case MVValString: {
    MVStr s = aggHost([&] { return MVStrNewImpl(MV_ValGetUCString(val, MVEngineOwned), 2); });
    CAgg str;
    CAgg::Impl::setMVStr(str, s);
    agg = str;
    break;
  }
  case MVValUndefined:
  case MVValNull:
    agg = CAgg();
    break;
  default: // a text value: left as it was
    break;
  }
}

LSBool MVObjectToCAggEnumProc(MVObject, char* name, MVVal value, void* client) {
  EnumCtx* ctx = static_cast<EnumCtx*>(client);
  try {
    LSAtom atom = aggHost([&] { return Core_Atom(name ? name : ""); });
    // The nested value is converted directly into the new map entry, and the 0 makes objects below
    // it atom maps as well.
    MVValToCAggImpl((*ctx->target)[atom], value, *ctx->visited, 0);
    return 1;
  } catch (...) {
    ctx->error = std::current_exception();
    return 0;
  }
}

LSBool MVObjectToCAggEnumUnicodeProc(MVObject, char* name, MVVal value, void* client) {
  EnumCtx* ctx = static_cast<EnumCtx*>(client);
  try {
    // Here the engine passes the name as UTF-16 bytes behind a char pointer, hence encoding 2. The
    // final 1 below keeps nested plain objects on string keys too.
    CMVStr key(aggHost([&] { return MVStrNewImpl(name, 2); }));
    MVValToCAggImpl((*ctx->target)[key], value, *ctx->visited, 1);
    return 1;
  } catch (...) {
    ctx->error = std::current_exception();
    return 0;
  }
}

void MVObjectToCAgg(CAgg& agg, MVObject obj, MVObjectVisited& visited, uint16_t unicode) {
  MVObjectVisited& set = visited.impl();
  MVObjectVisited::Visit& v = set.entries[obj];
  // The mark is set before the contents are read and is not cleared during the conversion. For an
  // object a with a.self = a, reading self finds the mark and yields an empty aggregate, which
  // ends the recursion. An object shared by two properties is likewise converted only at the
  // first; the second gets an empty aggregate.
  if (v.marked) {
    agg = CAgg();
    return;
  }
  v.marked = true;
  DepthGuard depth(set.depth);
  MVContext ctx = aggHost([&] { return MV_ObjectGetContext(obj); });
  const char* name = className(obj);

  if (miStrcmp(name, "Icon") == 0 || miStrcmp(name, "KelObj") == 0) {
    const KelObj* held =
        aggHost([&] { return static_cast<const KelObj*>(MV_ObjectGetPrivateData(obj, "KelObj")); });
    agg = held ? CAgg(*held) : CAgg();
    return;
  }
  if (miStrcmp(name, "KelObjShadow") == 0) {
    const CKelObjShadow* s = aggHost(
        [&] { return static_cast<const CKelObjShadow*>(MV_ObjectGetPrivateData(obj, "*")); });
    agg = s ? CAgg(*s) : CAgg();
    return;
  }
  if (miStrcmp(name, "String") == 0 || miStrcmp(name, "Date") == 0) {
    OwnedVal temp;
    temp.val = aggHost([&] { return MV_ValCreate(ctx, MVCallerOwned); });
    aggHost([&] { MV_ValSetObject(temp.val, obj); });
    // Only "String" and "Date" get here, so the first letter is enough to tell them apart.
    if (name[0] == 'S') {
      // Read as UTF-16, as plain strings are, so that no character is lost.
      MVStr s =
          aggHost([&] { return MVStrNewImpl(MV_ValGetUCString(temp.val, MVEngineOwned), 2); });
      CAgg str;
      CAgg::Impl::setMVStr(str, s);
      agg = str;
    } else {
      LSTimeRec t{};
      aggHost([&] { MVValGetTime(temp.val, &t); });
      agg = CAgg(t);
    }
    return;
  }
  // Asked before the array and plain object cases, so an object with a callable "read" or "write"
  // becomes a stream and its other properties are not copied.
  if (MVObjectIsStream(obj)) {
    LSBool close = 0;
    LSStm stm = aggHost([&] { return MVObjectToRdLSStm(obj, &close); });
    agg = CAgg(stm, close);
    return;
  }
  if (!aggHost([&] { return MV_ObjectIsArrayObject(obj); })) {
    CAgg fresh;
    if (unicode)
      fresh.toMap();
    else
      fresh.toLSAtomMap();
    // The empty map is put in place first because the callbacks insert straight into agg. If one
    // of them fails, agg keeps the entries read so far.
    agg = fresh;
    EnumCtx e{&agg, &visited, nullptr};
    aggHost([&] {
      if (unicode)
        MV_ObjectEnumUCS(obj, MVObjectToCAggEnumUnicodeProc, &e);
      else
        MV_ObjectEnum(obj, MVObjectToCAggEnumProc, &e);
    });
    if (e.error) std::rethrow_exception(e.error);
    return;
  }
  int32_t n = aggHost([&] { return MV_ObjectGetLen(obj); });
  if (n < 0) n = 0;
  // Checked before the resize, so a huge length reported by a script object allocates nothing. A
  // negative length has already become 0 and gives an empty vector.
  if (n > kMaxScriptArrayLength) aggBadParameter();
  OwnedVal index, elem;
  index.val = aggHost([&] { return MV_ValCreate(ctx, MVCallerOwned); });
  elem.val = aggHost([&] { return MV_ValCreate(ctx, MVCallerOwned); });
  CAgg fresh;
  fresh.toVector().resize(std::size_t(n));
  agg = fresh;
  for (int32_t i = 0; i < n; ++i) {
    // A hole reads as undefined, not as the element before it.
    aggHost([&] {
      MV_ValSetInt32(index.val, i);
      MV_ValSetUndefined(elem.val);
      MV_ObjectGet(obj, index.val, elem.val);
    });
    // elem is overwritten on the next pass; an object taken from it stays alive through the
    // reference in the visited set. The vector already has its full size, so the element reference
    // stays valid during the recursion.
    MVValToCAggImpl(agg.toVector()[std::size_t(i)], elem.val, visited, 0);
  }
}

LSBool MVObjectIsStream(MVObject obj) {
  if (miStrcmp(className(obj), "Stream") == 0) return 1;
  MVContext ctx = aggHost([&] { return MV_ObjectGetContext(obj); });
  OwnedVal result, key;
  result.val = aggHost([&] { return MV_ValCreate(ctx, MVCallerOwned); });
  key.val = aggHost([&] { return MV_ValCreateString(ctx, MVCallerOwned, "read"); });
  for (const char* method : {"read", "write"}) {
    bool callable = false;
    // A property the engine refuses to read counts as not callable.
    TALMHostCallNoThrow([&] {
      MV_ValSetString(key.val, method);
      // The result value is reused for both names, so it is examined only when this read
      // succeeded; otherwise a leftover from "read" could answer for "write".
      callable = MV_ObjectGet(obj, key.val, result.val) && MV_ValIsCallable(result.val);
    });
    if (callable) return 1;
  }
  return 0;
}

void MVSetObjectProps(MVObject obj, CAgg& agg) {
  MVContext ctx = aggHost([&] { return MV_ObjectGetContext(obj); });
  Bracket bracket(ctx); // the engine-owned values made here go with it
  MVVal key = aggHost([&] { return MV_ValCreate(ctx, MVEngineOwned); });
  MVVal elem = aggHost([&] { return MV_ValCreateObject(ctx, MVEngineOwned, obj); });
  // Converting to a string map first sends writeEntries down its string-key path. Properties of
  // obj that agg does not name are left alone.
  agg.toMap();
  writeEntries(obj, key, elem, agg);
}

void MVClearObjectProps(MVObject obj) {
  MVContext ctx = aggHost([&] { return MV_ObjectGetContext(obj); });
  Bracket bracket(ctx);
  MVVal v = aggHost([&] { return MV_ValCreate(ctx, MVEngineOwned); });
  aggHost([&] { MV_ValSetObject(v, obj); });
  CAgg agg;
  // The names are gathered by a full conversion before the first deletion, so nothing is removed
  // while the engine is enumerating. Property values are converted as well, so one that is nested
  // too deeply or an array that is too long makes this throw with every property still in place.
  MVValToCAgg(agg, v, 0);
  for (auto& e : agg.toMap()) {
    MVStr key = e.first.get();
    MVStr name = key ? aggHost([&] { return MVStrCopySetEncodingImpl(key, 0); }) : nullptr;
    CMVStr owned(name);
    aggHost([&] { MV_ObjectDeleteProp(obj, name ? aggBytes(name) : ""); });
  }
}
