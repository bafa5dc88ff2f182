// Changing objects, copying them, and what the object layer refuses.
#include "kel_test_util.h"

#include "host/files/paths.h"
#include "host/kel/objects.h"
#include "tests/support/files.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using namespace hosttest;
using host::atom;

class KelChangeTest : public HostTest {};

// Reads the flags from the host's own document record, so no object call can alter them on the
// way.
int32_t flagsOf(KelDoc doc) {
  return static_cast<int32_t>(host::kel::documentOf(doc).flags);
}

TEST_F(KelChangeTest, NewObjectsArePutRemovedAndMarkTheDocumentChanged) {
  KelDoc doc = openKel("one_page.pdf");
  // The two low bits are clear after opening and both set once objects have been put, as checked
  // again further down. Other bits are masked out and may have any value.
  EXPECT_EQ(flagsOf(doc) & 3, 0);
  KelObj page = firstPage(doc);
  // The second argument chooses a direct object with 0 or an indirect one with 1, here and in the
  // calls below. The 3 does not set the length.
  KelObj arr = call([&] { return Kel_NewArray(doc, 0, 3); });
  EXPECT_EQ(call([&] { return Kel_ArrayLength(arr); }), 0) << "a new array starts empty";
  KelObj one = call([&] { return Kel_NewInteger(doc, 0, 1); });
  // Fixed numbers count in 65536ths, so 0x8000 is 32768 / 65536 = 0.5.
  KelObj half = call([&] { return Kel_NewFixed(doc, 0, 0x8000); });
  KelObj yes = call([&] { return Kel_NewBoolean(doc, 0, 1); });
  KelObj nm = call([&] { return Kel_NewName(doc, 0, atom("Hello")); });
  // The length is passed because the string has a zero byte in its middle.
  KelObj st = call([&] { return Kel_NewString(doc, 0, "a\0b", 3); });
  call([&] { Kel_ArrayPut(arr, 0, one); });
  call([&] { Kel_ArrayPut(arr, 2, half); }); // past the end: index 1 becomes null
  EXPECT_EQ(call([&] { return Kel_ArrayLength(arr); }), 3);
  EXPECT_EQ(call([&] { return Kel_GetType(aget(arr, 1)); }), KelNull);
  EXPECT_EQ(call([&] { return Kel_FixedValue(aget(arr, 2)); }), 0x8000);
  // Index 1 already exists as the null filler, so this replaces it and the length stays 3.
  call([&] { Kel_ArrayPut(arr, 1, yes); });
  call([&] { Kel_DictPut(page, atom("Extra"), arr); });
  call([&] { Kel_DictPut(page, atom("Name"), nm); });
  call([&] { Kel_DictPut(page, atom("Str"), st); });
  EXPECT_EQ(flagsOf(doc) & 3, 3);

  KelObj back = dget(page, "Extra");
  EXPECT_TRUE(call([&] { return Kel_Equal(back, arr); })) << "the stored array is the same object";
  EXPECT_TRUE(call([&] { return Kel_BooleanValue(aget(back, 1)); }));
  EXPECT_EQ(host::atomText(call([&] { return Kel_NameValue(dget(page, "Name")); })),
            std::string("Hello"));
  int32_t n = 0;
  const char* b = call([&] { return Kel_StringValue(dget(page, "Str"), &n); });
  EXPECT_EQ(std::string(b, n), std::string("a\0b", 3));

  // The array is now 1, true, 0.5. Removing the boolean leaves 1, 0.5, and removing index 0 leaves
  // 0.5 at the front: later elements move down, so an index held from before a removal may be
  // stale.
  call([&] { Kel_ArrayRemoveObj(back, yes); });
  EXPECT_EQ(call([&] { return Kel_ArrayLength(back); }), 2);
  call([&] { Kel_ArrayRemoveAt(back, 0); });
  EXPECT_EQ(call([&] { return Kel_FixedValue(aget(back, 0)); }), 0x8000);
  call([&] { Kel_DictRemove(page, atom("Extra")); });
  EXPECT_FALSE(call([&] { return Kel_DictKnown(page, atom("Extra")); }));

  KelObj ind = call([&] { return Kel_NewDict(doc, 1, 0); });
  EXPECT_TRUE(call([&] { return Kel_IsIndirect(ind); }));
  // The file uses numbers up to 6, so a new indirect object has to be numbered above that.
  EXPECT_GT(call([&] { return Kel_ObjNumber(ind); }), 6u);
  // The handle stays usable after this and reads as null. That differs from a handle whose
  // document was closed, which raises in the next test.
  call([&] { Kel_Destroy(ind); });
  EXPECT_EQ(call([&] { return Kel_GetType(ind); }), KelNull) << "a destroyed object reads as null";
}

TEST_F(KelChangeTest, RefusesWrongKindsIndexesAndStaleHandlesNamingTheFile) {
  KelDoc doc = openKel("one_page.pdf");
  KelObj page = firstPage(doc);
  // The box has four numbers, so index 4 is the first one past the end. Reading there raises,
  // although Kel_ArrayPut past the end makes the array longer.
  KelObj box = dget(page, "MediaBox");
  KelDoc other = call([&] { return Kel_DocNew(0); });
  // Indirect, yet still refused by the other document: an object has to be brought over with
  // Kel_CopyTo before it can be put there.
  KelObj foreign = call([&] { return Kel_NewDict(other, 1, 0); });
  struct Case {
    const char* what;
    // A std::function lets lambdas with different captures share one table. Nothing runs until the
    // loop passes it to raised, so lookups inside a lambda happen there as well.
    std::function<void()> f;
    LSErrorCode code;
  } cases[] = {
      {"integer value of a dictionary", [&] { Kel_IntegerValue(page); }, LSErrPDFBadObject},
      {"dictionary get on an array", [&] { Kel_DictGet(box, atom("Type")); }, LSErrPDFBadObject},
      {"array index out of range", [&] { Kel_ArrayGet(box, 4); }, LSErrPDFBadObject},
      {"negative array index", [&] { Kel_ArrayGet(box, -1); }, LSErrPDFBadObject},
      {"string value of a name", [&] { Kel_StringValue(dget(page, "Type"), nullptr); },
       LSErrPDFBadObject},
      {"stream length of an array", [&] { Kel_StreamLength(box); }, LSErrPDFBadObject},
      {"a key without a name", [&] { Kel_DictGet(page, LSAtomNull); }, LSErrBadParameter},
      {"an object of another document", [&] { Kel_DictPut(page, atom("X"), foreign); },
       LSErrBadParameter},
      {"an array into itself", [&] { Kel_ArrayPut(box, 0, box); }, LSErrBadParameter},
      {"a handle never made",
       [&] {
         // Put together by hand as 0xBFFF0000 and 7, so the host has to check a handle against
         // what it gave out before using it.
         Kel_GetType(KelObj{0x80000000u | (0x3FFFu << 16), 7});
       },
       LSErrBadHandle},
      {"enumeration of a number", [&] { Kel_Enum(aget(box, 0), nullptr, nullptr); },
       LSErrBadParameter},
  };
  for (const Case& c : cases) {
    std::string message;
    EXPECT_EQ(raised(c.f, &message), c.code) << c.what;
    // Only errors about an object are required to name the file; for bad parameters and bad
    // handles just the code is checked.
    if (c.code == LSErrPDFBadObject) {
      EXPECT_NE(message.find("one_page.pdf"), std::string::npos) << c.what << ": " << message;
    }
  }

  // A direct container inside another may not take its parent in.
  KelObj outer = call([&] { return Kel_NewDict(doc, 0, 0); });
  KelObj inner = call([&] { return Kel_NewArray(doc, 0, 0); });
  // This put has to succeed first, since it is what makes the next one a cycle. Direct objects are
  // written inside their holder, so such a cycle could never be written out; a dictionary can hold
  // itself only through an indirect reference.
  call([&] { Kel_DictPut(outer, atom("In"), inner); });
  EXPECT_EQ(raised([&] { Kel_ArrayPut(inner, 0, outer); }), LSErrBadParameter);

  // Closed documents leave their handles refused.
  call([&] { Kel_DocClose(other); });
  std::string message;
  // Closing a document turns down both its object handles and the document handle. The message
  // tells this case from a handle that was never made, which has the same code.
  EXPECT_EQ(raised([&] { Kel_GetType(foreign); }, &message), LSErrBadHandle);
  EXPECT_NE(message.find("closed"), std::string::npos);
  EXPECT_EQ(raised([&] { Kel_Catalog(other); }), LSErrBadHandle);
}

TEST_F(KelChangeTest, CopiesIntoAnotherDocumentTakeWhatTheyReferTo) {
  KelDoc src = openKel("annots_links.pdf");
  KelObj page = firstPage(src);
  KelObj annots = dget(page, "Annots");
  KelObj note = aget(annots, 0); // refers to its page with /P
  KelDoc dst = call([&] { return Kel_DocNew(0); });

  // The last argument asks for an indirect copy with 1 and a direct one with 0, as the checks
  // after each call show.
  KelObj copy = call([&] { return Kel_CopyTo(note, dst, 1); });
  EXPECT_EQ(call([&] { return Kel_GetDoc(copy); }), dst);
  EXPECT_TRUE(call([&] { return Kel_IsIndirect(copy); }));
  EXPECT_EQ(host::atomText(call([&] { return Kel_NameValue(dget(copy, "Subtype")); })),
            std::string("Text"));
  EXPECT_EQ(call([&] { return Kel_GetType(dget(copy, "P")); }), KelNull)
      << "references to the source's pages are left out";

  // A whole page: its content stream comes along with its data.
  KelObj pageCopy = call([&] { return Kel_CopyTo(page, dst, 1); });
  KelObj contents = dget(pageCopy, "Contents");
  EXPECT_EQ(call([&] { return Kel_GetDoc(contents); }), dst);
  EXPECT_EQ(call([&] { return Kel_StreamLength(contents); }),
            call([&] { return Kel_StreamLength(dget(page, "Contents")); }));
  // The copy outlives its source.
  call([&] { Kel_DocClose(src); });
  // Read after the source is closed, so the copied stream must not depend on the source document
  // for its data.
  EXPECT_GT(call([&] { return Kel_StreamLength(contents); }), 0);

  // Within one document: a direct copy that is another object.
  KelDoc one = openKel("one_page.pdf");
  KelObj box = dget(firstPage(one), "MediaBox");
  KelObj boxCopy = call([&] { return Kel_CopyTo(box, one, 0); });
  // Both arrays hold the same four numbers, so Kel_Equal compares which object it is, not what the
  // arrays contain.
  EXPECT_FALSE(call([&] { return Kel_Equal(box, boxCopy); }));
  EXPECT_FALSE(call([&] { return Kel_IsIndirect(boxCopy); }));
  EXPECT_EQ(call([&] { return Kel_ArrayLength(boxCopy); }), 4);
  // Copying the null object does not raise; it gives the null handle back.
  EXPECT_EQ(call([&] { return Kel_CopyTo(host::kel::nullObj(), one, 0); }).a, 0u);
}

TEST_F(KelChangeTest, ObjectStreamsEndOfFileMarkersAndIdentifiers) {
  KelDoc packed = openKel("objstreams.pdf");
  KelDoc plain = openKel("one_page.pdf");
  EXPECT_TRUE(call([&] { return Kel_IsCompressed(firstPage(packed)); }));
  EXPECT_FALSE(call([&] { return Kel_IsCompressed(firstPage(plain)); }));
  // The answer is about the object asked for: the box lies within a compressed page and still
  // reports false.
  EXPECT_FALSE(call([&] { return Kel_IsCompressed(dget(firstPage(packed), "MediaBox")); }));

  struct Marks {
    std::vector<int32_t> at;
  };
  // The callback is a plain function pointer, which a lambda can become only without captures, so
  // the list travels through the context pointer. Returning 1 carries the enumeration on.
  auto marks = [&](KelDoc d) {
    Marks m;
    LSBool ok = call([&] {
      return Kel_EnumEOFs(
          d,
          [](KelDoc, int32_t off, void* c) -> LSBool {
            static_cast<Marks*>(c)->at.push_back(off);
            return 1;
          },
          &m);
    });
    EXPECT_TRUE(ok);
    return m.at;
  };
  KelDoc updated = openKel("incremental.pdf");
  EXPECT_EQ(marks(plain).size(), 1u);
  std::vector<int32_t> two = marks(updated);
  // A fatal check, because the next line indexes both elements.
  ASSERT_EQ(two.size(), 2u);
  EXPECT_LT(two[0], two[1]);
  // The update won: the title is the second one.
  int32_t n = 0;
  const char* t = call([&] {
    // The info dictionary is fetched by a call nested in the outer one, so the guard has to work
    // inside itself.
    return Kel_StringValue(dget(call([&] { return Kel_InfoDict(updated); }), "Title"), &n);
  });
  EXPECT_EQ(std::string(t, n), "Second");
  // A new document has no file to search, so the answer is false even though the callback would
  // have carried on.
  KelDoc fresh = call([&] { return Kel_DocNew(0); });
  EXPECT_FALSE(call([&] {
    return Kel_EnumEOFs(
        fresh, [](KelDoc, int32_t, void*) -> LSBool { return 1; }, nullptr);
  }));

  // All start at zero, so the nonzero values checked below must have been written by the call. The
  // reserved value is passed but not examined.
  int32_t count = 0, reserved = 0, first = 0, second = 0;
  EXPECT_TRUE(call([&] { return Kel_DocOverhead(plain, &count, &reserved, &first, &second); }));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(first, 32); // 16 bytes, written as 32 hexadecimal digits
  EXPECT_EQ(second, 32);
  // The updated file is answered with false, so the four numbers are not looked at again.
  EXPECT_FALSE(call([&] { return Kel_DocOverhead(updated, &count, &reserved, &first, &second); }));
}

TEST_F(KelChangeTest, TransportFilesOpenWithTheirOwnHeader) {
  std::string bytes = testenv::slurp(fixture("one_page.pdf"));
  // The new header is as long as the five bytes it replaces, so the byte offsets in the
  // cross-reference table still hold.
  bytes.replace(0, 5, "%KWB-");
  std::string path = host::files::tempFolder() + "/transport.kwb";
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before anything opens it.
  std::ofstream(path, std::ios::binary) << bytes;

  LSPathName p = host::files::makePath(path);
  // The record begins with its own size and ends with the header the file should start with.
  KelOpenRec rec{sizeof(KelOpenRec), 1, nullptr, p, "%KWB-"};
  KelDoc doc = call([&] { return Kel_DocOpen(&rec); });
  EXPECT_EQ(call([&] { return Kel_GetType(catalogOf(doc)); }), KelDict);
  call([&] { Kel_DocClose(doc); });
  // Without the right prefix the file is not one.
  KelOpenRec plain{sizeof(KelOpenRec), 1, nullptr, p, nullptr};
  // With no header named, the ordinary one is expected, and the transport file is refused.
  EXPECT_EQ(raised([&] { Kel_DocOpen(&plain); }), LSErrPDFBadFile);
  // The header is right but the size of 4 is less than the record's, and that alone gets it
  // refused, as a bad parameter and not as a bad file.
  KelOpenRec small{4, 1, nullptr, p, "%KWB-"};
  EXPECT_EQ(raised([&] { Kel_DocOpen(&small); }), LSErrBadParameter);
  // One path serves all three records: opening a document does not take it over, so it is released
  // once, here.
  host::files::releasePath(p);
}

} // namespace
