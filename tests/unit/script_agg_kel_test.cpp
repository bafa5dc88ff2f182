// Aggregates and low-level objects: reading objects into every kind, making objects in a chosen
// document, shadows, a round trip into another document read back with qpdf, and a raise at
// every Kel call of a fill.
#include "host/kel/save.h"
#include "tests/unit/agg_support.h"
#include "tests/support/files.h"

#include <qpdf/QPDF.hh>

#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>

namespace {

using aggtest::AggTest;
using aggtest::fx;
using aggtest::KelFaults;
using aggtest::map;
using aggtest::str;
using aggtest::text;
using aggtest::thrownBy;
using aggtest::vec;

using AggKelTest = AggTest;

KelObj dget(KelObj d, const char* key) {
  return Kel_DictGet(d, Core_Atom(key));
}

// A readable form of an object with its indirect objects resolved, for comparing graphs
// across documents; a cycle is cut with a mark.
std::string canon(QPDFObjectHandle o, std::set<QPDFObjGen>& seen) {
  if (o.isIndirect()) {
    if (!seen.insert(o.getObjGen()).second) return "<cycle>";
  }
  std::string out;
  if (o.isDictionary() || o.isStream()) {
    QPDFObjectHandle d = o.isStream() ? o.getDict() : o;
    out = "<<";
    for (const std::string& k : d.getKeys()) {
      if (o.isStream() && (k == "/Length" || k == "/Filter")) continue;
      out += k + " " + canon(d.getKey(k), seen) + " ";
    }
    out += ">>";
    if (o.isStream()) {
      auto data = o.getStreamData(qpdf_dl_all);
      out += "stream:" +
             std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
  } else if (o.isArray()) {
    out = "[";
    for (int i = 0; i < o.getArrayNItems(); ++i)
      out += canon(o.getArrayItem(i), seen) + " ";
    out += "]";
  } else {
    out = o.unparseResolved();
  }
  if (o.isIndirect()) seen.erase(o.getObjGen());
  return out;
}
std::string canon(QPDFObjectHandle o) {
  std::set<QPDFObjGen> seen;
  return canon(o, seen);
}

TEST_F(AggKelTest, ObjectsMadeInAChosenDocument) {
  host::kel::Document& da = host::kel::newDocument();
  host::kel::Document& db = host::kel::newDocument();
  KelDoc a = kelDoc(da), b = kelDoc(db);

  CAgg none(7);
  EXPECT_EQ(Kel_GetType(none.toKelObj(nullptr)), KelNull);
  CAgg shadowless(7);
  EXPECT_EQ(Kel_GetType(shadowless.toCKelObjShadow(nullptr).getKelObj()), KelNull);
  CAgg seven(7);
  KelObj o = seven.toKelObj(a);
  EXPECT_EQ(Kel_GetType(o), KelInteger);
  EXPECT_EQ(Kel_IntegerValue(o), 7);
  EXPECT_EQ(Kel_GetDoc(o), a);
  EXPECT_FALSE(Kel_IsIndirect(o));

  // Another document's object is copied; an indirect one of the document stays itself; a
  // direct name is copied even in its own document.
  KelObj dict = Kel_NewDict(a, 1, 0);
  CAgg same(dict);
  EXPECT_TRUE(Kel_Equal(same.toKelObj(a), dict));
  CAgg moved(dict);
  KelObj copy = moved.toKelObj(b);
  EXPECT_EQ(Kel_GetDoc(copy), b);
  KelObj name = Kel_NewName(a, 0, Core_Atom("N"));
  CAgg n(name);
  KelObj nameCopy = n.toKelObj(a);
  EXPECT_EQ(Kel_NameValue(nameCopy), Core_Atom("N"));

  struct Made {
    CAgg value;
    KelType type;
  } made[] = {
      {CAgg(1), KelInteger},           {CAgg(2.5), KelFixed},
      {str("text"), KelString},        {map({{"k", CAgg(1)}}), KelDict},
      {vec({CAgg(1)}), KelArray},      {CAgg(LSFixedPoint{1, 2}), KelArray},
      {CAgg(LSFixedQuad{}), KelArray}, {CAgg(LSFixedMatrix{}), KelArray},
  };
  for (Made& m : made)
    EXPECT_EQ(Kel_GetType(m.value.toKelObj(a)), m.type);
  CAgg flag;
  flag.toLSBool() = 1;
  EXPECT_EQ(Kel_BooleanValue(flag.toKelObj(a)), 1);
  CAgg atom;
  atom.toLSAtom() = Core_Atom("Nm");
  EXPECT_EQ(Kel_NameValue(atom.toKelObj(a)), Core_Atom("Nm"));

  // A map becomes an indirect dictionary; vectors, texts and nested vectors direct arrays.
  CAgg m = map({{"a", CAgg(1)}, {"b", str("x")}, {"c", vec({CAgg(2)})}});
  KelObj md = m.toKelObj(a);
  EXPECT_TRUE(Kel_IsIndirect(md));
  EXPECT_EQ(Kel_IntegerValue(dget(md, "a")), 1);
  EXPECT_EQ(Kel_GetType(dget(md, "b")), KelString);
  EXPECT_EQ(Kel_GetDoc(dget(md, "c")), a);
  CAgg v = vec({CAgg(1), str("t"), vec({CAgg(2), CAgg(3)})});
  KelObj arr = v.toKelObj(a);
  EXPECT_FALSE(Kel_IsIndirect(arr));
  EXPECT_EQ(Kel_ArrayLength(arr), 3);
  EXPECT_EQ(Kel_GetType(Kel_ArrayGet(arr, 1)), KelString);
  EXPECT_EQ(Kel_ArrayLength(Kel_ArrayGet(arr, 2)), 2);
  CAgg rect(LSFixedRect{0, fx(10), fx(20), fx(5)});
  KelObj ra = rect.toKelObj(a);
  const LSFixed want[] = {0, fx(5), fx(20), fx(10)};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Kel_FixedValue(Kel_ArrayGet(ra, i)), want[i]);
  CAgg neg(-1.2);
  EXPECT_EQ(Kel_FixedValue(neg.toKelObj(a)), -78643);
}

TEST_F(AggKelTest, ObjectsReadIntoEveryKind) {
  host::kel::Document& d = host::kel::newDocument();
  KelDoc doc = kelDoc(d);
  struct Num {
    KelObj obj;
    int32_t asInt;
    double asDouble;
  } nums[] = {
      {Kel_NewFixed(doc, 0, fx(2.5)), 3, 2.5},   {Kel_NewFixed(doc, 0, fx(-2.5)), -2, -2.5},
      {Kel_NewFixed(doc, 0, fx(1.25)), 1, 1.25}, {Kel_NewFixed(doc, 0, INT32_MAX), 32768, 32768.0},
      {Kel_NewInteger(doc, 0, -9), -9, -9.0},
  };
  for (const Num& n : nums) {
    EXPECT_EQ(CAgg(n.obj).toLSInt32(), n.asInt);
    EXPECT_DOUBLE_EQ(CAgg(n.obj).todouble(), n.asDouble);
  }
  KelObj name = Kel_NewName(doc, 0, Core_Atom("Alpha"));
  EXPECT_EQ(CAgg(name).toLSAtom(), Core_Atom("Alpha"));
  CAgg nameText(name);
  EXPECT_EQ(text(nameText), "Alpha");
  // Reading a kind the object is not gives the default.
  EXPECT_EQ(CAgg(name).toLSInt32(), 0);
  EXPECT_EQ(CAgg(Kel_NewInteger(doc, 0, 1)).toLSAtom(), LSAtomNull);
  EXPECT_EQ(CAgg(Kel_NewInteger(doc, 0, 1)).toLSBool(), 0);
  EXPECT_EQ(CAgg(Kel_NewBoolean(doc, 0, 1)).toLSBool(), 1);
  EXPECT_EQ(CAgg(Kel_NewInteger(doc, 0, 1)).toKelDoc(), doc);

  KelObj rgb = Kel_NewArray(doc, 0, 3);
  for (int i = 0; i < 3; ++i)
    Kel_ArrayPut(rgb, i, Kel_NewFixed(doc, 0, fx(0.5)));
  PDColorValue c = CAgg(rgb).toPDColorValueRec();
  EXPECT_EQ(c.space, PDColorSpaceRGB);
  EXPECT_EQ(c.value[2], fx(0.5));
  LSFixedPoint p = CAgg(rgb).toFixedPoint();
  EXPECT_EQ(p.h, fx(0.5));
  LSFixedQuad q = CAgg(rgb).toFixedQuad();
  EXPECT_EQ(q.tl.h, 0);

  KelObj dict = Kel_NewDict(doc, 0, 0);
  for (const char* k : {"b", "10", "A", "9"})
    Kel_DictPut(dict, Core_Atom(k), Kel_NewInteger(doc, 0, 1));
  Kel_DictPut(dict, Core_Atom("Arr"), rgb);
  CAgg m(dict);
  CAggMap& entries = m.toMap();
  std::string order;
  for (auto& e : entries) {
    order += std::string(MVStrGetBytes(e.first.get())) + ",";
    EXPECT_EQ(e.second.getType(), CAgg::kKelObj);
  }
  EXPECT_EQ(order, "9,10,A,Arr,b,");
  EXPECT_EQ(m["Arr"].toVector().size(), 3u);
  CAgg am(dict);
  EXPECT_EQ(am.toLSAtomMap().size(), 5u);
  CAgg av(dict);
  EXPECT_TRUE(av.toVector().empty());
  CAgg vm(rgb);
  EXPECT_TRUE(vm.toMap().empty());

  CAgg split(rgb);
  split.splitVector(2);
  ASSERT_EQ(split.toVector().size(), 2u);
  EXPECT_EQ(split.toVector()[1].toVector().size(), 1u);
  CAgg join = vec({CAgg(rgb), vec({CAgg(4)})});
  join.joinVector();
  EXPECT_EQ(join.toVector().size(), 4u);
  EXPECT_EQ(join.toVector()[0].getType(), CAgg::kKelObj);
}

TEST_F(AggKelTest, PagesAnnotationsAndDocuments) {
  host::kel::Document& d = open("annots_links.pdf");
  PDPage page = PDModel_DocAcquirePage(pdDoc(d), 0);
  PDAnnot annot = PDModel_PageGetAnnot(page, 0);
  CAgg a;
  a.toPDAnnot() = annot;
  CAgg onPage(a);
  PDPage p = onPage.toPDPage();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(PDModel_PageGetNumber(p), 0);
  CAgg own(a);
  EXPECT_TRUE(Kel_Equal(own.toKelObj(kelDoc(d)), PDModel_AnnotGetKelObj(annot)));
  CAgg docOf(a);
  EXPECT_EQ(docOf.toPDDoc(), pdDoc(d));
  CAgg valid(a);
  EXPECT_EQ(valid.toLSBool(), 1);
  CAgg pg(page);
  EXPECT_TRUE(Kel_Equal(pg.toKelObj(nullptr), PDModel_PageGetKelObj(page)));
  CAgg back(PDModel_PageGetKelObj(page));
  EXPECT_EQ(PDModel_PageGetNumber(back.toPDPage()), 0);
  CAgg pd(pdDoc(d));
  EXPECT_EQ(pd.toKelDoc(), kelDoc(d));
  EXPECT_EQ(pd.toPDDoc(), pdDoc(d));
  // A page with no /P of its own: the second page's inline annotation.
  PDPage second = PDModel_DocAcquirePage(pdDoc(d), 1);
  CAgg loose;
  loose.toPDAnnot() = PDModel_PageGetAnnot(second, 1);
  EXPECT_EQ(loose.toPDPage(), nullptr);
  PDModel_PageRelease(second);
  PDModel_PageRelease(page);
}

TEST_F(AggKelTest, ShadowsMoveToTheRequestedDocument) {
  // PDF documents: a shadow of an object of no PDF document denotes a copy from the start.
  host::kel::Document& da = open("one_page.pdf");
  host::kel::Document& db = open("annots_links.pdf");
  KelDoc a = kelDoc(da), b = kelDoc(db);
  KelObj dict = Kel_NewDict(a, 1, 0);
  Kel_DictPut(dict, Core_Atom("K"), Kel_NewInteger(a, 0, 5));

  CAgg s(dict);
  s.convertAway(CAgg::kKelObj);
  ASSERT_EQ(s.getType(), CAgg::kCKelObjShadow);
  CKelObjShadow* before = s.toCKelObjShadowPtr(a);
  EXPECT_EQ(s.toCKelObjShadowPtr(a), before);
  EXPECT_TRUE(Kel_Equal(s.toCKelObjShadow(a).getKelObj(), dict));
  KelObj there = s.toCKelObjShadow(b).getKelObj();
  EXPECT_EQ(Kel_GetDoc(there), b);
  EXPECT_EQ(Kel_IntegerValue(dget(there, "K")), 5);

  // Without a document the object stays held by the value.
  CAgg held{CKelObjShadow(dict)};
  KelObj o = held.toKelObj(nullptr);
  EXPECT_TRUE(Kel_Equal(o, dict));
  CAgg copy(held);
  held = CAgg();
  EXPECT_TRUE(Kel_Equal(copy.toKelObj(nullptr), dict));
  EXPECT_EQ(copy["K"].toLSInt32(), 5);
  EXPECT_EQ(CAgg(CKelObjShadow(dict)), CAgg(CKelObjShadow(dict)));
}

// A shadow of an object of no PDF document denotes a copy in the shadows' private document; the
// object taken from it without a conversion document lives as long as a value holds it.
TEST_F(AggKelTest, AnObjectTakenFromAShadowOutlivesTheShadow) {
  host::kel::Document& d = host::kel::newDocument();
  KelObj dict = Kel_NewDict(kelDoc(d), 1, 0);
  Kel_DictPut(dict, Core_Atom("K"), Kel_NewInteger(kelDoc(d), 0, 5));
  CAgg a;
  {
    CKelObjShadow s(dict);
    a = CAgg(s);
  }
  KelObj o = a.toKelObj(nullptr);
  CAgg b(a);
  a = CAgg();
  KelDoc in = nullptr;
  int32_t k = 0;
  ASSERT_EQ(testenv::raisedBy([&] {
              in = Kel_GetDoc(o);
              k = Kel_IntegerValue(Kel_DictGet(o, Core_Atom("K")));
            }),
            0u);
  EXPECT_NE(in, kelDoc(d)); // the private copy
  EXPECT_EQ(k, 5);
  CAgg entries(b);
  EXPECT_EQ(entries["K"].toLSInt32(), 5);
  b = CAgg();
  entries = CAgg();
  // With its last holder the copy goes (destroyed, or its document closed).
  bool gone = false;
  LSErrorCode code = testenv::raisedBy([&] { gone = Kel_GetType(o) != KelDict; });
  EXPECT_TRUE(code != 0 || gone);
}

// A dictionary, an array and a stream of one document, turned into aggregates and made again
// in another document, are read back from the saved file by qpdf as the same graphs.
TEST_F(AggKelTest, ObjectsRoundTripIntoAnotherDocument) {
  char tmpl[] = "/tmp/ludo-agg-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string file = dir + "/target.pdf";
  const std::string source = testenv::fixture("annots_links.pdf");
  {
    host::kel::Document& src = open("annots_links.pdf");
    host::kel::Document& dst = host::kel::newDocument();
    KelDoc sd = kelDoc(src), td = kelDoc(dst);
    KelObj page = Kel_ArrayGet(dget(dget(Kel_Catalog(sd), "Pages"), "Kids"), 0);

    CAgg resources(dget(page, "Resources"));
    resources.toMap(); // entries stay objects of the source
    CAgg box(dget(page, "MediaBox"));
    box.toVector();
    CAgg annot(Kel_ArrayGet(dget(page, "Annots"), 3));
    annot.toMap();
    CAgg contents(dget(page, "Contents"));
    contents.convert(CAgg::kCKelObjShadow);

    CAgg all = map(
        {{"Resources", resources}, {"MediaBox", box}, {"Annot", annot}, {"Contents", contents}});
    KelObj made = all.toKelObj(td);
    EXPECT_EQ(Kel_GetDoc(made), td);
    Kel_DictPut(Kel_Catalog(td), Core_Atom("Copied"), made);
    host::kel::saveDocument(dst, file);
    host::kel::closeDocument(dst);
    host::kel::closeDocument(src);
  }
  QPDF in;
  in.processFile(source.c_str());
  QPDFObjectHandle page = in.getAllPages().at(0);
  QPDF out;
  out.processFile(file.c_str());
  QPDFObjectHandle copied = out.getRoot().getKey("/Copied");
  ASSERT_TRUE(copied.isDictionary());
  EXPECT_EQ(canon(copied.getKey("/Resources")), canon(page.getKey("/Resources")));
  EXPECT_EQ(canon(copied.getKey("/MediaBox")), canon(page.getKey("/MediaBox")));
  EXPECT_EQ(canon(copied.getKey("/Contents")), canon(page.getKey("/Contents")));
  QPDFObjectHandle annot = copied.getKey("/Annot");
  QPDFObjectHandle original = page.getKey("/Annots").getArrayItem(3);
  EXPECT_EQ(canon(annot.getKey("/A")), canon(original.getKey("/A")));
  EXPECT_EQ(canon(annot.getKey("/Rect")), canon(original.getKey("/Rect")));
  EXPECT_EQ(annot.getKey("/Subtype").getName(), "/Link");
  std::remove(file.c_str());
  rmdir(dir.c_str());
}

// A raise at the N-th Kel call of a fill, for every N the fill makes: the conversion throws
// the raised code, the value is left void and nothing half-filled remains.
TEST_F(AggKelTest, AFillThatFailsPartWayRaises) {
  host::kel::Document& d = host::kel::newDocument();
  KelDoc doc = kelDoc(d);
  auto make = [] {
    return map({{"a", CAgg(1)}, {"b", vec({CAgg(2), str("s")})}, {"c", map({{"x", CAgg(3)}})}});
  };
  int total = 0;
  {
    KelFaults count;
    CAgg m = make();
    m.toKelObj(doc);
    total = KelFaults::calls;
  }
  ASSERT_GT(total, 6);
  for (int n = 1; n <= total; ++n) {
    CAgg m = make();
    KelFaults faults;
    KelFaults::failAt = n;
    KelFaults::code = LSErrBadParameter;
    uint32_t code = thrownBy([&] { m.toKelObj(doc); });
    EXPECT_EQ(code, LSErrBadParameter) << "call " << n;
    EXPECT_EQ(m.getType(), CAgg::kvoid) << "call " << n;
  }
  // The same from a vector.
  CAgg v = vec({CAgg(1), CAgg(2), CAgg(3)});
  KelFaults faults;
  KelFaults::failAt = 3;
  EXPECT_NE(thrownBy([&] { v.toKelObj(doc); }), 0u);
  EXPECT_EQ(v.getType(), CAgg::kvoid);
}

} // namespace
