// CAgg: a tagged value of one of 25 kinds (host handles, texts, encoded strings, numbers,
// colours, times, fixed geometry, object shadows, string- and atom-keyed maps, vectors,
// streams, clipboard data and icons) that converts itself in place to whichever of a set of
// kinds its own order of preference reaches first. Conversions never fail: an unreachable
// request gives the default of the first acceptable kind in the void order.
//
// Host failures come out of every operation as the library exception for the raised code
// (TALMGuardedHostCall), never as a raise, so callers may hold aggregates on the stack.
#ifndef PLUGIN_SCRIPT_CAGG_H
#define PLUGIN_SCRIPT_CAGG_H

#include "hostapi/ludoview.h"
#include "hostapi/pdmodel.h"
#include "hostapi/types.h"
#include "plugin/script/CKelObjShadow.h"
#include "plugin/util/miColor.h"
#include "plugin/util/miMVStr.h"

#include <cstdint>
#include <map>
#include <vector>

class CLSText;
class CAgg;

// Key of string maps: owns one encoded string, which may be null.
class CMVStr {
public:
  CMVStr() : fStr(nullptr) {}
  // Takes over s.
  explicit CMVStr(MVStr s) : fStr(s) {}
  CMVStr(const CMVStr& other);
  CMVStr(CMVStr&& other) noexcept : fStr(other.fStr) { other.fStr = nullptr; }
  CMVStr& operator=(const CMVStr& other);
  CMVStr& operator=(CMVStr&& other) noexcept;
  ~CMVStr();
  MVStr get() const { return fStr; }
  // Hands the string over to the caller.
  MVStr release() {
    MVStr s = fStr;
    fStr = nullptr;
    return s;
  }

private:
  MVStr fStr;
};

// Numeric keys (encoding 1, ASCII digits only) first, by number; then by encoding, then by
// MVStrCmp. Null keys come before everything.
bool MVStrLessNumbersFirst(MVStr a, MVStr b);
struct CMVStrLessNumbersFirst {
  using is_transparent = void; // a borrowed MVStr looks up without a copy
  bool operator()(const CMVStr& a, const CMVStr& b) const { return less(a.get(), b.get()); }
  bool operator()(MVStr a, const CMVStr& b) const { return less(a, b.get()); }
  bool operator()(const CMVStr& a, MVStr b) const { return less(a.get(), b); }
  static bool less(MVStr a, MVStr b);
};

using CAggMap = std::map<CMVStr, CAgg, CMVStrLessNumbersFirst>;
using CAggAtomMap = std::map<LSAtom, CAgg>;
using CAggVector = std::vector<CAgg>;

class CAgg {
public:
  enum CAggType : int32_t {
    kvoid = 0,
    kKelObj = 1,
    kKelDoc = 2,
    kPDAnnot = 3,
    kPDPage = 4,
    kPDDoc = 5,
    kCLSText = 6,
    kMVStr = 7,
    kLSAtom = 8,
    kLSInt32 = 9,
    kLSBool = 10,
    kdouble = 11,
    kPDColorValueRec = 12,
    kLSTimeRec = 13,
    kFixedRect = 14,
    kFixedPoint = 15,
    kFixedQuad = 16,
    kFixedMatrix = 17,
    kCKelObjShadow = 18,
    kmap = 19,
    kLSAtommap = 20,
    kvector = 21,
    kLSStm = 22,
    kPDActionClipboardData = 23,
    kLVIcon = 24,
  };
  static const int kKinds = 25;
  using Allowed = bool[kKinds];

  // Counted holder of one host pointer.
  class CVoidStarRefCnt {
  public:
    explicit CVoidStarRefCnt(void* d) : count(1), data(d) {}
    virtual ~CVoidStarRefCnt() {}
    int32_t count;
    void* data;
  };
  // Clipboard data: handed back to the host (PDModel 399) with its last holder, unless a caller
  // took a reference of its own (toPDActionClipboardData(true)); the data is then the caller's.
  class CPDActionClipboardData : public CVoidStarRefCnt {
  public:
    explicit CPDActionClipboardData(PDActionClipboardData d) : CVoidStarRefCnt(d) {}
    ~CPDActionClipboardData() override;
    int32_t taken = 0;
  };
  // A stream and whether to close it. Copies of a stream aggregate share one holder (count),
  // so the stream is read and closed once: the first copy to leave the stream kind takes the
  // stream out of the holder.
  class CLSStmHolder {
  public:
    LSBool close = 0;
    LSStm stm = nullptr;
    int32_t count = 1;
  };

  CAgg();
  CAgg(KelObj obj);
  CAgg(const CKelObjShadow& shadow);
  CAgg(KelDoc doc);
  CAgg(PDPage page);
  CAgg(PDDoc doc);
  CAgg(LSStm stm, LSBool close);
  CAgg(const CLSText& text);
  CAgg(MVStr s);
  CAgg(PDActionClipboardData data);
  CAgg(int32_t value);
  CAgg(double value);
  CAgg(const PDColorValue& color);
  CAgg(const PDColorValue* color);
  CAgg(const LSTimeRec& time);
  CAgg(const LSTimeRec* time);
  CAgg(const LSFixedPoint& p);
  CAgg(const LSFixedPoint* p);
  CAgg(const LSFixedRect& r);
  CAgg(const LSFixedRect* r);
  CAgg(const LSFixedQuad& q);
  CAgg(const LSFixedQuad* q);
  CAgg(const LSFixedMatrix& m);
  CAgg(const LSFixedMatrix* m);
  CAgg(LVIcon icon);
  // No aggregate from an arbitrary pointer or a text literal.
  CAgg(void*) = delete;
  CAgg(const char*) = delete;
  CAgg(const CAgg& other);
  // Moves take the value and leave the source void (containers then grow without deep copies).
  CAgg(CAgg&& other) noexcept;
  ~CAgg();

  CAgg& operator=(const CAgg& other);
  CAgg& operator=(CAgg&& other) noexcept;
  bool operator==(const CAgg& other) const;
  bool operator!=(const CAgg& other) const { return !(*this == other); }

  CAggType getType() const { return fType; }
  void init(CAggType type);
  bool isCollectionTypeEmpty() const;

  // ---- conversion (in place) ----
  void convert(CAggType type);
  // A list ended by kvoid.
  void convert(CAggType first, CAggType second, ...);
  void convert(const std::vector<CAggType>& types);
  void convert(Allowed& allowed);
  void convertAway(CAggType type);
  void convertAway(CAggType first, CAggType second, ...);
  void convertAway(const std::vector<CAggType>& types);
  void makeIndependent();

  // ---- typed accessors: convert, then a reference into the value ----
  KelObj& toKelObj(KelDoc doc);
  CKelObjShadow& toCKelObjShadow(KelDoc doc);
  CKelObjShadow*& toCKelObjShadowPtr(KelDoc doc);
  KelDoc& toKelDoc();
  PDAnnot& toPDAnnot();
  PDPage& toPDPage();
  PDDoc& toPDDoc();
  LSStm& toLSStm();
  LSStm& toLSStm(LSBool close);
  CLSText& toCLSText();
  MVStr& toMVStr();
  PDActionClipboardData& toPDActionClipboardData(LSBool addRef);
  LSAtom& toLSAtom();
  int32_t& toLSInt32();
  LSBool& toLSBool();
  double& todouble();
  PDColorValue& toPDColorValueRec();
  LSTimeRec& toLSTimeRec();
  LSFixedPoint& toFixedPoint();
  LSFixedRect& toFixedRect();
  LSFixedQuad& toFixedQuad();
  LSFixedMatrix& toFixedMatrix();
  LVIcon& toLVIcon();
  CAggMap& toMap();
  CAggAtomMap& toLSAtomMap();
  CAggVector& toVector();
  CAggMap*& toMapPtr();
  CAggAtomMap*& toLSAtomMapPtr();
  CAggVector*& toVectorPtr();

  // ---- element access, membership and removal ----
  // Positions from outside are checked: a negative index, or one at or beyond kMaxVectorSize,
  // raises LSErrBadParameter (as the library exception).
  CAgg& operator[](int32_t index);
  CAgg& operator[](LSAtom atom);
  CAgg& operator[](const CMVStr& key);
  CAgg& operator[](MVStr key);
  CAgg& operator[](const char* key);
  bool has(LSAtom atom) const;
  bool has(MVStr key) const;
  bool has(const char* key) const;
  bool hasSameValue(LSAtom key, const CAgg& value) const;
  bool hasSameAtomValue(LSAtom key, LSAtom value) const;
  CAggAtomMap& remove(LSAtom atom);
  CAggMap& remove(const CMVStr& key);

  // ---- container operations ----
  CAggVector& map2VectorPERLStyle();
  CAggMap& vector2MapPERLStyle();
  CAggAtomMap& vector2LSAtomMapPERLStyle();
  // n below 1 raises LSErrBadParameter.
  CAggVector* splitVector(int32_t n);
  CAggVector* splitVectorKelArray(int32_t n);
  CAggVector* joinVector();
  CAggVector& toVectorOf(const std::vector<CAggType>& types);
  CAggVector& toVectorOf(CAggType first, CAggType second, ...);
  CAggVector& toVectorOf(CAggType type);
  CAggMap& toMapOf(const std::vector<CAggType>& types);
  CAggMap& toMapOf(CAggType first, CAggType second, ...);
  CAggMap& toMapOf(CAggType type);
  CAggAtomMap& toLSAtomMapOf(const std::vector<CAggType>& types);
  CAggAtomMap& toLSAtomMapOf(CAggType first, CAggType second, ...);
  CAggAtomMap& toLSAtomMapOf(CAggType type);

  // ---- set operations ----
  CAggMap& combine(const CAggMap& other, bool deep);
  CAggAtomMap& combine(const CAggAtomMap& other, bool deep);
  void combine(CAgg& other, bool deep);
  CAggMap& intersect(const CAggMap& other);
  CAggAtomMap& intersect(const CAggAtomMap& other);
  void intersect(CAgg& other);
  CAggMap& difference(const CAggMap& other, bool deep);
  CAggAtomMap& difference(const CAggAtomMap& other, bool deep);
  void difference(CAgg& other, bool deep);

  // The largest vector a position or a count from outside may ask for.
  static const int32_t kMaxVectorSize = 1 << 20;

  // Internal: the rule routines and their helpers (CAgg.cpp, CAggKel.cpp, CAggMaps.cpp).
  struct Impl;

private:
  // A Kel object, with the shadow that keeps it alive when it came from a shadow without a
  // conversion document (so an object of the shadows' private document does not die with the
  // shadow it came from).
  struct KelValue {
    KelObj obj;
    CKelObjShadow* keep;
  };
  union Value {
    KelValue kel;
    KelDoc kelDoc;
    PDAnnot annot;
    PDPage page;
    PDDoc pdDoc;
    CLSText* text;
    MVStr str;
    LSAtom atom;
    int32_t i;
    LSBool b;
    double d;
    PDColorValue color;
    LSTimeRec time;
    LSFixedRect rect;
    LSFixedPoint point;
    LSFixedQuad quad;
    LSFixedMatrix matrix;
    CKelObjShadow* shadow;
    CAggMap* map;
    CAggAtomMap* atomMap;
    CAggVector* vec;
    CLSStmHolder* stm;
    CPDActionClipboardData* clip;
    LVIcon icon;
  };

  CAggType fType;
  Value fValue;
  KelDoc fConvDoc;
};

bool isCollectionType(CAgg::CAggType type);
LSBool MyLFPDColorValueEqual(const PDColorValue* a, const PDColorValue* b);

#endif
