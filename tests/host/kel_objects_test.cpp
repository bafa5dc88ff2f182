// The "Kel" table over real files: kinds and values, identity of direct objects, enumeration,
// changes, copies, and the errors of bad handles and bad objects.
#include "host_calls.h"

#include "host/core/atoms.h"
#include "host/core/memory.h"
#include "host/files/paths.h"
#include "host/files/streams.h"
#include "host/kel/document.h"
#include "host/kel/objects.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using namespace hosttest;
using host::atom;

class KelTest : public HostTest {
protected:
  // The document is opened with asPDDoc off, and its KelDoc is the handle the tests pass on.
  KelDoc open(const std::string& name) {
    host::kel::OpenOptions o;
    o.asPDDoc = false;
    return host::kel::kelDocOf(host::kel::openDocument(fixture(name), o));
  }
  // The key's text becomes an atom within the guarded call. A key the dictionary lacks gives a
  // null object, not an error, as the "Missing" row below relies on.
  KelObj get(KelObj dict, const char* key) {
    return call([&] { return Kel_DictGet(dict, atom(key)); });
  }
  KelType kind(KelObj o) {
    return call([&] { return Kel_GetType(o); });
  }
};

KelObj at(KelObj array, int32_t i) {
  return call([&] { return Kel_ArrayGet(array, i); });
}

// A name's value is an atom, so its text takes a second lookup through atomText.
std::string nameOf(KelObj o) {
  return host::atomText(call([&] { return Kel_NameValue(o); }));
}

TEST_F(KelTest, AnswersTheKindsAndValuesOfAPage) {
  KelDoc doc = open("one_page.pdf");
  KelObj catalog = call([&] { return Kel_Catalog(doc); });
  EXPECT_EQ(kind(catalog), KelDict);
  EXPECT_TRUE(call([&] { return Kel_IsIndirect(catalog); }));
  KelObj pages = get(catalog, "Pages");
  KelObj page = at(get(pages, "Kids"), 0);
  KelObj box = get(page, "MediaBox");
  KelObj contents = get(page, "Contents");
  // Each row pairs an object with its kind and with whether it is reached by reference. Pages and
  // Contents are separate numbered objects, while the other values sit inside the dictionary or
  // array that holds them.
  struct Case {
    KelObj obj;
    KelType kind;
    bool indirect;
  } cases[] = {
      {get(catalog, "Type"), KelName, false},    {pages, KelDict, true},
      {get(pages, "Count"), KelInteger, false},  {box, KelArray, false},
      {at(box, 2), KelInteger, false},           {contents, KelStream, true},
      {get(catalog, "Missing"), KelNull, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kind(c.obj), c.kind);
    EXPECT_EQ(call([&] { return Kel_IsIndirect(c.obj); }) != 0, c.indirect);
  }
  EXPECT_EQ(nameOf(get(catalog, "Type")), "Catalog");
  EXPECT_EQ(call([&] { return Kel_IntegerValue(at(box, 2)); }), 612);
  // The integer 792 is read as a 16.16 fixed number: 792 * 65536 = 51904512.
  EXPECT_EQ(call([&] { return Kel_FixedValue(at(box, 3)); }), 792 << 16);
  EXPECT_TRUE(call([&] { return Kel_DictKnown(page, atom("Resources")); }));
  EXPECT_EQ(call([&] { return Kel_ArrayLength(box); }), 4);
  EXPECT_EQ(call([&] { return Kel_GetDoc(page); }), doc);
  // A numbered object answers its own number, above zero. A direct object such as the box has none
  // and answers 0.
  EXPECT_GT(call([&] { return Kel_ObjNumber(page); }), 0u);
  EXPECT_EQ(call([&] { return Kel_ObjNumber(box); }), 0u);
  EXPECT_EQ(call([&] { return CoreTool_ObjectID(page); }),
            call([&] { return Kel_ObjNumber(page); }));
  EXPECT_EQ(call([&] { return CoreTool_ObjectGeneration(page); }), 0u);
  // The trailer's /Size: six objects and the free entry 0.
  EXPECT_EQ(call([&] { return CoreTool_ObjectCount(doc); }), 7);

  // The information dictionary's title, host-owned and copied.
  KelObj info = call([&] { return Kel_InfoDict(doc); });
  KelObj title = get(info, "Title");
  int32_t n = 0;
  const char* bytes = call([&] { return Kel_StringValue(title, &n); });
  EXPECT_EQ(std::string(bytes, n), "One page");
  char* copy = call([&] { return Kel_StringCopy(title, &n); });
  EXPECT_EQ(std::string(copy, n), "One page");
  // The copy belongs to the caller and is released with memFree. The pointer from Kel_StringValue
  // stays the host's and is not freed here.
  host::memFree(copy);

  // The content stream: stored length and decoded data.
  std::string expected = "BT /F1 24 Tf 72 700 Td (One page) Tj ET\n";
  // The text is 40 bytes long and this fixture stores it unfiltered, so the stored length equals
  // the decoded one.
  EXPECT_EQ(call([&] { return Kel_StreamLength(contents); }), int32_t(expected.size()));
  KelObj sdict = call([&] { return Kel_StreamDict(contents); });
  EXPECT_EQ(call([&] { return Kel_IntegerValue(get(sdict, "Length")); }), int32_t(expected.size()));
  EXPECT_EQ(get(contents, "Length").b, get(sdict, "Length").b)
      << "a stream reads as its dictionary";
  // With a buffer of 8 bytes, the 40 bytes arrive in several reads. The loop ends at the first
  // result that is not positive, and the close must come before the count of live streams below.
  LSStm s = call([&] { return Kel_StreamOpen(contents, 2); });
  char buf[8];
  std::string data;
  for (int32_t got; (got = call([&] { return LudoSupport_StreamRead(buf, 1, 8, s); })) > 0;)
    data.append(buf, got);
  call([&] { LudoSupport_StreamClose(s); });
  EXPECT_EQ(data, expected);
  EXPECT_EQ(host::files::liveStreams(), 0u);
}

// Two fetches of one direct object must agree in equality, hash and comparison, since callers use
// handles as keys.
TEST_F(KelTest, ADirectObjectIsTheSameObjectEachTimeItIsFetched) {
  KelDoc doc = open("one_page.pdf");
  KelObj page = at(get(get(call([&] { return Kel_Catalog(doc); }), "Pages"), "Kids"), 0);
  KelObj first = get(page, "MediaBox");
  KelObj again = get(page, "MediaBox");
  KelObj resources = get(page, "Resources");
  EXPECT_TRUE(call([&] { return Kel_Equal(first, again); }));
  EXPECT_EQ(call([&] { return Kel_Hash(first); }), call([&] { return Kel_Hash(again); }));
  EXPECT_EQ(call([&] { return Kel_Compare(first, again); }), 0);
  EXPECT_FALSE(call([&] { return Kel_Equal(first, resources); }));
  // Which of two different objects sorts first is left open. The test asks only for -1 one way and
  // 1 the other.
  int32_t ab = call([&] { return Kel_Compare(first, resources); });
  int32_t ba = call([&] { return Kel_Compare(resources, first); });
  EXPECT_TRUE((ab == -1 && ba == 1) || (ab == 1 && ba == -1)) << "small, opposite answers";
  // Through an enumeration too.
  KelObj seen = host::kel::nullObj();
  struct Ctx {
    KelObj* seen;
  } ctx{&seen};
  // The procedure is a lambda without captures, because it must convert to a plain function
  // pointer. What it needs travels through the client pointer. As seen starts as the null object,
  // an enumeration that missed the key would fail the check after it.
  call([&] {
    return Kel_Enum(
        page,
        [](KelObj k, KelObj v, void* c) -> LSBool {
          if (std::strcmp(host::atomText(Kel_NameValue(k)), "MediaBox") == 0)
            *static_cast<Ctx*>(c)->seen = v;
          return 1;
        },
        &ctx);
  });
  EXPECT_TRUE(call([&] { return Kel_Equal(seen, first); }));

  // Destroyed, the handle is refused; fetched again, the object has a new, working handle.
  call([&] { Kel_Destroy(first); });
  // The handle destroyed was first, yet again is refused too, because both stand for the same
  // object. The page still holds its box, so a new fetch gives a working handle with 4 elements.
  std::string message;
  EXPECT_EQ(raised([&] { Kel_ArrayLength(again); }, &message), LSErrBadHandle);
  EXPECT_NE(message.find("destroyed"), std::string::npos);
  KelObj fresh = get(page, "MediaBox");
  EXPECT_EQ(call([&] { return Kel_ArrayLength(fresh); }), 4);
}

TEST_F(KelTest, EnumeratesKeysInSortedOrderAndStopsWhenAsked) {
  KelDoc doc = open("one_page.pdf");
  KelObj page = at(get(get(call([&] { return Kel_Catalog(doc); }), "Pages"), "Kids"), 0);
  std::vector<std::string> keys;
  LSBool all = call([&] {
    return Kel_Enum(
        page,
        [](KelObj k, KelObj, void* c) -> LSBool {
          static_cast<std::vector<std::string>*>(c)->push_back(host::atomText(Kel_NameValue(k)));
          return 1;
        },
        &keys);
  });
  // The result is true when no call of the procedure asked to stop, and false when one did, as the
  // second enumeration shows.
  EXPECT_TRUE(all);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"Contents", "MediaBox", "Parent", "Resources", "Type"}));

  int visited = 0;
  all = call([&] {
    return Kel_Enum(
        get(page, "MediaBox"),
        [](KelObj e, KelObj, void* c) -> LSBool {
          // For an array the element comes as the first argument and the second is ignored here.
          // The box has 612 at index 2, so the count ends at 3 and 792 is not visited.
          ++*static_cast<int*>(c);
          return Kel_IntegerValue(e) != 612; // stop at the third element
        },
        &visited);
  });
  EXPECT_FALSE(all);
  EXPECT_EQ(visited, 3);

  // A raise in the procedure comes back out of Kel 4 with its code.
  EXPECT_EQ(raised([&] {
              Kel_Enum(
                  page, [](KelObj, KelObj, void*) -> LSBool { host::raise(LSErrGeneral); },
                  nullptr);
            }),
            LSErrGeneral);
}

} // namespace

TEST_F(KelTest, HandlesAreCheckedWithoutFetchingAndDestroyedObjectsAreSeenAtOnce) {
  KelDoc doc = open("one_page.pdf");
  KelObj page = at(get(get(call([&] { return Kel_Catalog(doc); }), "Pages"), "Kids"), 0);
  ASSERT_EQ(call([&] { return Kel_GetType(page); }), KelDict);
  // The number is kept from before the destroy, to show below that the handle still answers it
  // afterwards.
  uint32_t number = call([&] { return Kel_ObjNumber(page); });
  // An indirect object destroyed after its handle was resolved: the next use sees null.
  KelObj made = call([&] { return Kel_NewDict(doc, 1, 0); });
  call([&] { Kel_DictPut(made, host::atom("A"), Kel_NewInteger(doc, 0, 1)); });
  ASSERT_EQ(call([&] { return Kel_GetType(made); }), KelDict);
  // Kel_NewDict was given 1, which makes an indirect object. Destroying it empties the object but
  // leaves the handle usable: it reads as null and still counts as indirect. The direct dictionary
  // below, made with 0, is refused instead.
  call([&] { Kel_Destroy(made); });
  EXPECT_EQ(call([&] { return Kel_GetType(made); }), KelNull);
  EXPECT_TRUE(call([&] { return Kel_IsIndirect(made); }));
  call([&] { Kel_Destroy(page); });
  EXPECT_EQ(call([&] { return Kel_GetType(page); }), KelNull);
  EXPECT_EQ(call([&] { return Kel_ObjNumber(page); }), number);

  // A destroyed direct object is refused by every call that only looks at its handle.
  KelObj direct = call([&] { return Kel_NewDict(doc, 0, 0); });
  call([&] { Kel_Destroy(direct); });
  EXPECT_EQ(raised([&] { Kel_IsIndirect(direct); }), LSErrBadHandle);
  EXPECT_EQ(raised([&] { Kel_ObjNumber(direct); }), LSErrBadHandle);
  EXPECT_EQ(raised([&] { Kel_ObjGeneration(direct); }), LSErrBadHandle);
  EXPECT_EQ(raised([&] { Kel_Hash(direct); }), LSErrBadHandle);
  EXPECT_EQ(raised([&] { Kel_Equal(direct, direct); }), LSErrBadHandle);
  // The first argument, though destroyed, is indirect and still accepted, so the error here comes
  // from the second.
  EXPECT_EQ(raised([&] { Kel_Compare(made, direct); }), LSErrBadHandle);
  EXPECT_EQ(raised([&] { Kel_GetType(direct); }), LSErrBadHandle);
  // A name whose atom was never made.
  KelObj name = call([&] { return Kel_NewName(doc, 0, host::atom("Known")); });
  KelObj unknown{name.a, 0xFFFF};
  // This guards the test itself: the value is only an unknown atom while fewer atoms than that
  // exist.
  ASSERT_GT(0xFFFFu, host::atomCount());
  EXPECT_EQ(raised([&] { Kel_GetType(unknown); }), LSErrBadHandle);
  EXPECT_EQ(raised([&] { Kel_NameValue(unknown); }), LSErrBadHandle);
  EXPECT_EQ(raised([&] { Kel_Hash(unknown); }), LSErrBadHandle);

  // Once the document is closed, its handles are refused, resolved before or not.
  KelObj catalog = call([&] { return Kel_Catalog(doc); });
  call([&] { Kel_DocClose(doc); });
  // The list mixes two destroyed indirect objects, a live one not looked at since its fetch and a
  // direct name. Closing the document must refuse all four with the same error.
  for (KelObj h : {page, made, catalog, name}) {
    EXPECT_EQ(raised([&] { Kel_IsIndirect(h); }), LSErrBadHandle);
    EXPECT_EQ(raised([&] { Kel_GetType(h); }), LSErrBadHandle);
    EXPECT_EQ(raised([&] { Kel_ObjNumber(h); }), LSErrBadHandle);
    EXPECT_EQ(raised([&] { Kel_Hash(h); }), LSErrBadHandle);
  }
}

TEST_F(KelTest, AnEnumerationSeesTheChangesItsProcedureMakes) {
  KelDoc doc = open("one_page.pdf");
  KelObj page = at(get(get(call([&] { return Kel_Catalog(doc); }), "Pages"), "Kids"), 0);
  // The procedure needs the page and the document to make its changes. The kind starts at -1 and
  // stays there if Resources is not visited.
  struct Ctx {
    KelObj page;
    KelDoc doc;
    std::vector<std::string> keys;
    int32_t resourcesKind = -1;
  } ctx{page, doc, {}, -1};
  call([&] {
    return Kel_Enum(
        page,
        [](KelObj k, KelObj v, void* c) -> LSBool {
          Ctx& x = *static_cast<Ctx*>(c);
          std::string key = host::atomText(Kel_NameValue(k));
          x.keys.push_back(key);
          // "Contents" sorts first, so the changes happen while the other keys are still ahead.
          // "Zed" would sort last, after "Type", and is still not visited: keys added during the
          // walk do not join it.
          if (key == "Contents") {
            // Taken out before it is reached: skipped. Changed: seen changed. Added: not seen.
            Kel_DictRemove(x.page, host::atom("MediaBox"));
            Kel_DictPut(x.page, host::atom("Resources"), Kel_NewInteger(x.doc, 0, 5));
            Kel_DictPut(x.page, host::atom("Zed"), Kel_NewInteger(x.doc, 0, 6));
          }
          // The value is looked up when its key is reached, so this gets the integer 5 put in
          // above, not the dictionary that was there at the start.
          if (key == "Resources") x.resourcesKind = Kel_GetType(v);
          return 1;
        },
        &ctx);
  });
  EXPECT_EQ(ctx.keys, (std::vector<std::string>{"Contents", "Parent", "Resources", "Type"}));
  EXPECT_EQ(ctx.resourcesKind, KelInteger);
}

TEST_F(KelTest, AnEnumerationAgainSeesWhatChangedSinceTheLastOne) {
  KelDoc doc = open("one_page.pdf");
  KelObj page = at(get(get(call([&] { return Kel_Catalog(doc); }), "Pages"), "Kids"), 0);
  // Each call runs a fresh enumeration of the same page into its own list.
  auto keys = [&] {
    std::vector<std::string> seen;
    call([&] {
      return Kel_Enum(
          page,
          [](KelObj k, KelObj, void* c) -> LSBool {
            static_cast<std::vector<std::string>*>(c)->push_back(host::atomText(Kel_NameValue(k)));
            return 1;
          },
          &seen);
    });
    return seen;
  };
  using Keys = std::vector<std::string>;
  EXPECT_EQ(keys(), (Keys{"Contents", "MediaBox", "Parent", "Resources", "Type"}));
  // The repeat without a change shows that a second walk gives the same keys. Each later step
  // makes one change and asks again, so a key list kept from an earlier walk would show as stale.
  EXPECT_EQ(keys(), (Keys{"Contents", "MediaBox", "Parent", "Resources", "Type"}));
  call([&] { Kel_DictPut(page, host::atom("Added"), Kel_NewInteger(doc, 0, 1)); });
  EXPECT_EQ(keys(), (Keys{"Added", "Contents", "MediaBox", "Parent", "Resources", "Type"}));
  call([&] { Kel_DictRemove(page, host::atom("MediaBox")); });
  EXPECT_EQ(keys(), (Keys{"Added", "Contents", "Parent", "Resources", "Type"}));
  // A value destroyed elsewhere: its key is no key any more.
  call([&] { Kel_Destroy(get(page, "Contents")); });
  EXPECT_EQ(keys(), (Keys{"Added", "Parent", "Resources", "Type"}));
}

namespace {

TEST_F(KelTest, ManyDirectObjectsKeepTheirIdentityAndTheirStringBytesThroughDestroys) {
  KelDoc doc = open("one_page.pdf");
  // Short strings (their bytes would sit inside a moved entry) among enough objects that the
  // registry's index grows several times, every third destroyed as it goes.
  KelObj array = call([&] { return Kel_NewArray(doc, 0, 0); });
  // Of 5000 strings, the 1666 at indexes 2, 5, 8 and so on have their handles destroyed, and 3334
  // are kept.
  const int kCount = 5000;
  std::vector<KelObj> kept;
  const char* firstBytes = nullptr;
  for (int i = 0; i < kCount; ++i) {
    std::string text = "s" + std::to_string(i);
    KelObj s = call(
        [&] { return Kel_NewString(doc, 0, text.c_str(), static_cast<int32_t>(text.size())); });
    call([&] { Kel_ArrayPut(array, i, s); });
    // The handle kept or destroyed is the one fetched back from the array, as that is the identity
    // checked later.
    KelObj held = at(array, i);
    // The pointer is taken before the other 4999 strings exist. Element 0 is not among those
    // destroyed, so its bytes must stay in place throughout.
    if (i == 0) {
      int32_t n = 0;
      firstBytes = call([&] { return Kel_StringValue(held, &n); });
    }
    if (i % 3 == 2)
      call([&] { Kel_Destroy(held); });
    else
      kept.push_back(held);
  }
  EXPECT_EQ(std::string(firstBytes), "s0") << "the pointer Kel_StringValue gave stays valid";
  for (std::size_t j = 0; j < kept.size(); ++j) {
    // Turns a position in kept back into an array index by skipping each third one: positions 0,
    // 1, 2, 3, 4 give 0, 1, 3, 4, 6, and the last, 3333, gives 4999. The array keeps its elements
    // when their handles are destroyed, so indexes do not shift.
    const int i = static_cast<int>(j / 2 * 3 + j % 2);
    KelObj again = at(array, i);
    ASSERT_TRUE(call([&] { return Kel_Equal(again, kept[j]); })) << "element " << i;
    int32_t n = 0;
    const char* bytes = call([&] { return Kel_StringValue(again, &n); });
    ASSERT_EQ(std::string(bytes, n), "s" + std::to_string(i));
  }
}

} // namespace
