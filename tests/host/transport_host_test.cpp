// The host pieces of the object transport: streams over files and over a bare procedure,
// transport files (CoreTool 229 and Kel 38), and the document notifications (59 and 56).
#include "host_calls.h"

#include "host/core/atoms.h"
#include "host/core/callbacks.h"
#include "host/files/file.h"
#include "host/files/paths.h"
#include "host/files/streams.h"
#include "host/kel/document.h"
#include "host/view/docevents.h"
#include "host/view/documents.h"
#include "host/view/windows.h"
#include "hostapi/errors.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using testenv::slurp;

using namespace hosttest;

// The tests put real files in the host's temporary folder, work on them through the exported
// calls, and read the bytes back with slurp() to see what reached the disk.
class TransportHostTest : public HostTest {
protected:
  // A new file in the host's temporary folder, open for reading and writing.
  LSFile tempFile(std::string* path) {
    // The path is copied out as a string before it is released, because the tests need it for
    // stat, slurp and unlink. The open file goes on working without the LSPathName.
    LSPathName p = call([] { return LudoSupport_TempPath(nullptr, nullptr); });
    *path = host::files::pathOf(p);
    LSFile f = nullptr;
    EXPECT_EQ(call([&] {
                return LudoSupport_FileOpen(
                    nullptr, p, LSFileModeRead | LSFileModeWrite | LSFileModeCreate, &f);
              }),
              0u);
    call([&] { LudoSupport_PathRelease(nullptr, p); });
    return f;
  }
};

TEST_F(TransportHostTest, FileStreamsReadAndWriteAtTheFilesPosition) {
  std::string path;
  LSFile f = tempFile(&path);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  LSStm w = call([&] { return LudoSupport_FileWriteStream(f, 0); });
  // The next stream write takes 3 of the 6 bytes and answers 3. The caller has to send the rest
  // itself, which the second write does; the limit no longer applies to that one.
  host::files::limitNextStreamWrite(3);
  EXPECT_EQ(call([&] { return LudoSupport_StreamWrite("abcdef", 1, 6, w); }), 3);
  EXPECT_EQ(call([&] { return LudoSupport_StreamWrite("def", 1, 3, w); }), 3);
  call([&] { LudoSupport_StreamClose(w); });
  call([&] { LudoSupport_FileFlush(f); });
  // The call answers the size that held before it: 4096 at first, then the 100 just set. A size of
  // 0 is refused.
  EXPECT_EQ(call([&] { return LudoSupport_FileSetBufferSize(f, 100, 4096); }), 4096);
  EXPECT_EQ(call([&] { return LudoSupport_FileSetBufferSize(f, 4096, 4096); }), 100);
  EXPECT_EQ(raised([&] { LudoSupport_FileSetBufferSize(f, 0, 4096); }), LSErrBadParameter);
  // The stream starts where the file stands. From position 2, four of the six bytes are left, so a
  // request for 16 answers 4 and gives "cdef".
  call([&] { LudoSupport_FileSetPos(f, 2); });
  LSStm r = call([&] { return LudoSupport_FileReadStream(f, 0); });
  char buf[16];
  EXPECT_EQ(call([&] { return LudoSupport_StreamRead(buf, 1, sizeof buf, r); }), 4);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  // A stream made for reading refuses a write.
  EXPECT_EQ(raised([&] { LudoSupport_StreamWrite("x", 1, 1, r); }), LSErrBadParameter);
  call([&] { LudoSupport_FileClose(f); });
  // A stream left open after its file closed is refused, not a use of freed memory.
  EXPECT_EQ(raised([&] { LudoSupport_StreamRead(buf, 1, 1, r); }), LSErrBadHandle);
  // The stream is still the caller's to close, even though its file has gone and reads on it are
  // refused.
  call([&] { LudoSupport_StreamClose(r); });
  EXPECT_EQ(slurp(path), "abcdef");
  ::unlink(path.c_str());
}

int32_t gReadCalls = 0;
// The number of the call decides the answer: one byte the first time, 0 for the end the second
// time, and -1 for a failure from then on.
int32_t readProc(char* buffer, int32_t n, void* client) {
  ++gReadCalls;
  const char* text = static_cast<const char*>(client);
  if (gReadCalls == 1) {
    buffer[0] = text[0];
    return n > 0 ? 1 : 0;
  }
  return gReadCalls == 2 ? 0 : -1;
}

TEST_F(TransportHostTest, ABareReadProcedureStreamReportsAFailureAsOne) {
  gReadCalls = 0;
  LSStm s =
      call([] { return LudoSupport_ProcReadStreamSimple(&readProc, const_cast<char*>("Z")); });
  char buf[4];
  // The stream hands on the single byte without asking again to fill the four. A second call
  // within this read would use up the 0, and the next read would meet the -1 and raise where the
  // end is expected.
  EXPECT_EQ(call([&] { return LudoSupport_StreamRead(buf, 1, 4, s); }), 1);
  EXPECT_EQ(buf[0], 'Z');
  EXPECT_EQ(call([&] { return LudoSupport_StreamRead(buf, 1, 4, s); }), 0); // the end
  EXPECT_EQ(raised([&] { LudoSupport_StreamRead(buf, 1, 4, s); }), LSErrFileRead);
  call([&] { LudoSupport_StreamClose(s); });
  EXPECT_EQ(raised([] { LudoSupport_ProcReadStreamSimple(nullptr, nullptr); }), LSErrBadParameter);
}

TEST_F(TransportHostTest, TransportFilesCarryTheirHeaderAndOpenOnlyWithIt) {
  KelDoc doc = call([] { return Kel_DocNew(0); });
  // One number under a key of the catalog is enough to tell, after reopening, that the objects
  // came through and not just the header.
  call([&] { Kel_DictPut(Kel_Catalog(doc), host::atom("-"), Kel_NewInteger(doc, 0, 42)); });
  std::string path;
  LSFile f = tempFile(&path);
  KelSaveRec rec{sizeof(KelSaveRec), "%KWB-1.0", {0, 0, 0, 0, 0}};
  call([&] { CoreTool_KelDocSave(doc, f, 11, &rec); });
  // The cases are a record size that is too small, a header without a version, a version whose
  // last part is not a digit, and no header. Each is refused as a bad parameter.
  struct Bad {
    uint32_t size;
    const char* header;
  } bad[] = {{4, "%KWB-1.0"},
             {sizeof(KelSaveRec), "%KWB-"},
             {sizeof(KelSaveRec), "%KWB-1.x"},
             {sizeof(KelSaveRec), nullptr}};
  for (const Bad& b : bad) {
    KelSaveRec r{b.size, b.header, {0, 0, 0, 0, 0}};
    EXPECT_EQ(raised([&] { CoreTool_KelDocSave(doc, f, 11, &r); }), LSErrBadParameter);
  }
  // The next write takes no bytes, so the save fails with a file error although its record is
  // good.
  host::files::limitNextWrite(0);
  EXPECT_EQ(raised([&] { CoreTool_KelDocSave(doc, f, 11, &rec); }), LSErrFileWrite);
  call([&] { LudoSupport_FileClose(f); });
  call([&] { Kel_DocClose(doc); });
  // The header and the 42 read below come from the first save; the refused saves and the failed
  // one after it must not have spoiled the file.
  EXPECT_EQ(slurp(path).substr(0, 8), "%KWB-1.0");

  LSPathName p = host::files::makePath(path);
  // Opening gives the prefix without the version, so "%KWB-" matches a file that begins with
  // "%KWB-1.0".
  KelOpenRec open{sizeof(KelOpenRec), 1, nullptr, p, "%KWB-"};
  KelDoc back = call([&] { return Kel_DocOpen(&open); });
  EXPECT_EQ(call([&] { return Kel_IntegerValue(Kel_DictGet(Kel_Catalog(back), host::atom("-"))); }),
            42);
  call([&] { Kel_DocClose(back); });
  // Kel 38 itself checks the prefix: the same file with another one, or a PDF file, is refused.
  KelOpenRec other{sizeof(KelOpenRec), 1, nullptr, p, "%XYZ-"};
  std::string message;
  EXPECT_EQ(raised([&] { Kel_DocOpen(&other); }, &message), LSErrPDFBadFile);
  // The message names the prefix that was asked for.
  EXPECT_NE(message.find("%XYZ-"), std::string::npos) << message;
  // Both open records point to this path, so it is released after the second one has been used.
  host::files::releasePath(p);
  LSPathName pdf = host::files::makePath(fixture("one_page.pdf"));
  KelOpenRec asTransport{sizeof(KelOpenRec), 1, nullptr, pdf, "%KWB-"};
  EXPECT_EQ(raised([&] { Kel_DocOpen(&asTransport); }), LSErrPDFBadFile);
  host::files::releasePath(pdf);
  ::unlink(path.c_str());
}

struct Heard {
  int32_t number;
  PDDoc doc;
  std::string path;
  // For a closing document, tells whether its pages could still be counted while the handler ran.
  bool open;
};
std::vector<Heard> gHeard;

void willClose(PDDoc doc, void* client) {
  (void)client;
  // The entry is added before the document is asked anything, so the notification is on record
  // even if the page count fails.
  gHeard.push_back({LV_NOTIFY_DOC_WILL_CLOSE, doc, "", true});
  // The document is still open and whole.
  gHeard.back().open = call([&] { return PDModel_DocGetNumPages(doc); }) == 1;
}
void willSave(PDDoc doc, PDDocSaveParams params, void*) {
  // The path is copied, since the test compares it long after the handler has returned; without
  // parameters it stays empty.
  gHeard.push_back({LV_NOTIFY_DOC_WILL_SAVE, doc, params ? params->path : "", true});
}
void closesIt(PDDoc doc, void*) {
  call([&] { PDModel_DocRelease(doc); }); // the viewer's reference: the document closes here
}

TEST_F(TransportHostTest, DocumentsTellTheirHandlersBeforeTheyCloseOrSave) {
  gHeard.clear();
  LSCallback cb = host::makeCallback(7, reinterpret_cast<LSProc>(&willClose));
  call([&] {
    // The close handler is registered as a callback made by the host and the save handler as a
    // plain function; both kinds must be called.
    LudoView_RegisterNotification(LV_NOTIFY_DOC_WILL_CLOSE, 7, reinterpret_cast<LSProc>(cb),
                                  nullptr);
    LudoView_RegisterNotification(LV_NOTIFY_DOC_WILL_SAVE, 7, reinterpret_cast<LSProc>(&willSave),
                                  nullptr);
  });
  LVDoc lv = host::view::openViewerDocument(fixture("one_page.pdf"));
  // The PDDoc is noted while the document is open. After the close it is compared and not used.
  PDDoc pd = host::kel::pdDocOf(host::kel::documentOf(lv));
  std::string target = host::files::tempFolder() + "/out.pdf";
  host::view::savePDDoc(host::kel::documentOf(lv), target);
  host::view::closeViewerDocument(lv);
  ASSERT_EQ(gHeard.size(), 2u);
  EXPECT_EQ(gHeard[0].number, LV_NOTIFY_DOC_WILL_SAVE);
  EXPECT_EQ(gHeard[0].doc, pd);
  EXPECT_EQ(gHeard[0].path, target);
  EXPECT_EQ(gHeard[1].number, LV_NOTIFY_DOC_WILL_CLOSE);
  EXPECT_EQ(gHeard[1].doc, pd);
  EXPECT_TRUE(gHeard[1].open);
  ::unlink(target.c_str());

  // Unregistered, a handler hears nothing; one that closes the document itself is allowed.
  call([&] {
    // The handler is taken off with the same number, extension, procedure and client it was
    // registered with.
    LudoView_UnregisterNotification(LV_NOTIFY_DOC_WILL_CLOSE, 7, reinterpret_cast<LSProc>(cb),
                                    nullptr);
    LudoView_RegisterNotification(LV_NOTIFY_DOC_WILL_SAVE, 7, reinterpret_cast<LSProc>(&closesIt),
                                  nullptr);
  });
  EXPECT_EQ(host::view::notificationHandlers(LV_NOTIFY_DOC_WILL_CLOSE), 0);
  gHeard.clear();
  lv = host::view::openViewerDocument(fixture("one_page.pdf"));
  // Counted after the open, so the document about to be closed is included and the count must fall
  // by one.
  std::size_t docs = host::kel::liveDocuments();
  host::kel::Document& d = host::kel::documentOf(lv);
  // The handler closes the document before anything is written. The save must notice this and
  // throw, not go on with a document that no longer exists.
  EXPECT_THROW(host::view::savePDDoc(d, target), host::HostError);
  EXPECT_EQ(host::kel::liveDocuments(), docs - 1);
  // The earlier willSave handler is still registered and makes this one entry. The close that
  // follows from the save adds none, as willClose was taken off.
  EXPECT_TRUE(gHeard.size() == 1 && gHeard[0].number == LV_NOTIFY_DOC_WILL_SAVE);
  struct stat st;
  EXPECT_NE(::stat(target.c_str(), &st), 0); // nothing was written

  // A handler whose callback was destroyed is not called.
  LSCallback gone = host::makeCallback(7, reinterpret_cast<LSProc>(&willClose));
  call([&] {
    LudoView_RegisterNotification(LV_NOTIFY_DOC_WILL_CLOSE, 7, reinterpret_cast<LSProc>(gone),
                                  nullptr);
  });
  // The callback is destroyed while it is still registered, so the close below meets a
  // registration whose callback is gone and has to pass over it.
  host::destroyCallback(gone);
  gHeard.clear();
  host::view::closeViewerDocument(host::view::openViewerDocument(fixture("one_page.pdf")));
  EXPECT_TRUE(gHeard.empty());
}

} // namespace
