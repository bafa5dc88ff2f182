// Host services of the utility layer alone: fixed-point arithmetic, time records and objects,
// procedure streams, string preferences and path strings.
#include "host_calls.h"

#include "host/core/clock.h"
#include "host/core/memory.h"
#include "host/core/table.h"
#include "host/files/paths.h"
#include "host/files/streams.h"
#include "host/text/text.h"
#include "host/view/cabprefs.h"

#include <cstdlib>
#include <ctime>
#include <string>

namespace host {
namespace files {
// Declared by hand so that the stream test can end the stream service while one of its streams is
// still open.
void stopStreams();
}
} // namespace host

// Both tables are null until SetUp finds them in the registry, so no static initializer may call
// through them.
inline HFT gLSExtraHFT = nullptr;
inline HFT gLudoViewUserInterfaceHFT = nullptr;
HFT_LSExtra_LIST(HFT_CALL) HFT_LudoViewUserInterface_LIST(HFT_CALL)

    namespace {

  using hosttest::call;
  using hosttest::raised;

  // One test changes TZ, which belongs to the whole process, so the fixture saves it before each
  // test and puts it back afterwards.
  class Services : public hosttest::HostTest {
  protected:
    void SetUp() override {
      hosttest::HostTest::SetUp();
      // The lookups are dereferenced at once, so both tables must be registered by the time the
      // base SetUp returns.
      gLSExtraHFT = host::registry().find("LSExtra")->hft();
      gLudoViewUserInterfaceHFT = host::registry().find("LudoViewUserInterface")->hft();
      host::prefs::setPreferencesFile("");
      // A later setenv may invalidate the pointer from getenv, so the value is copied. hadTZ tells
      // a variable that was unset from one that was set but empty, which TearDown has to restore
      // differently.
      const char* tz = std::getenv("TZ");
      hadTZ = tz != nullptr;
      if (tz) oldTZ = tz;
    }
    void TearDown() override {
      if (hadTZ)
        setenv("TZ", oldTZ.c_str(), 1);
      else
        unsetenv("TZ");
      // The C library keeps the zone it last read. Without this call the restored variable might
      // not take effect for the next test.
      tzset();
      hosttest::HostTest::TearDown();
    }
    bool hadTZ = false;
    std::string oldTZ;
  };

  // 1.0 in 16.16 fixed point: the low 16 bits are the fraction, so the smallest step is 1/65536.
  const LSFixed kOne = 0x10000;

  TEST_F(Services, FixedProductsRoundToNearestAndSaturate) {
    // The raw product is divided by 65536. 1 * 0x4000 leaves a quarter of a step and rounds to 0,
    // while 1 * 0x8000 leaves half a step and becomes 1. 30000 * 30000 is 900,000,000, far past
    // the 16.16 limit of just under 32768, so the result is held at the end that matches its sign.
    struct Case {
      LSFixed a, b, product;
    } cases[] = {
        {3 * kOne, kOne / 2, 3 * kOne / 2},
        {-3 * kOne, kOne / 2, -3 * kOne / 2},
        {1, kOne / 2, 1}, // half of 1/65536 rounds away from zero
        {-1, kOne / 2, -1},
        {1, kOne / 4, 0},
        {30000 * kOne, 30000 * kOne, INT32_MAX},
        {-30000 * kOne, 30000 * kOne, INT32_MIN},
    };
    for (const Case& c : cases)
      EXPECT_EQ(call([&] { return LudoSupport_FixedMul(c.a, c.b); }), c.product)
          << c.a << " " << c.b;
  }

  // Concatenation is not commutative, so the same two matrices are joined in both orders. Scaling
  // by 2 leaves a later move of 10 alone, but doubles an earlier one to 20.
  TEST_F(Services, MatricesApplyTheFirstThenTheSecond) {
    const LSFixedMatrix scale = {2 * kOne, 0, 0, 2 * kOne, 0, 0};
    const LSFixedMatrix move = {kOne, 0, 0, kOne, 10 * kOne, 0};
    LSFixedMatrix r;
    call([&] { LudoSupport_MatrixConcat(&r, &scale, &move); });
    EXPECT_EQ(r.a, 2 * kOne);
    EXPECT_EQ(r.h, 10 * kOne); // scaled, then moved
    call([&] { LudoSupport_MatrixConcat(&r, &move, &scale); });
    EXPECT_EQ(r.h, 20 * kOne); // moved, then scaled
    // With the destination also the first input, writing a result field before all inputs are read
    // would spoil the later products.
    LSFixedMatrix same = move;
    call([&] { LudoSupport_MatrixConcat(&same, &same, &scale); }); // the result may be an input
    EXPECT_EQ(same.h, 20 * kOne);

    const LSFixedMatrix flip = {-kOne, 0, 0, -kOne, 0, 0};
    const LSFixedRect rect = {kOne, 4 * kOne, 3 * kOne, 2 * kOne}; // left, top, right, bottom
    LSFixedRect out;
    // Negating both axes turns left 1 and right 3 into -1 and -3, and top 4 and bottom 2 into -4
    // and -2. The edges must then trade places so that left stays below right and bottom below
    // top.
    call([&] { LudoSupport_RectTransform(&out, &flip, &rect); });
    EXPECT_EQ(out.left, -3 * kOne);
    EXPECT_EQ(out.right, -kOne);
    EXPECT_EQ(out.bottom, -4 * kOne);
    EXPECT_EQ(out.top, -2 * kOne);
    EXPECT_EQ(raised([&] { LudoSupport_RectTransform(&out, nullptr, &rect); }), LSErrBadParameter);
    EXPECT_EQ(raised([&] { LudoSupport_MatrixConcat(nullptr, &flip, &flip); }), LSErrBadParameter);
  }

  TEST_F(Services, TimeRecordsAndObjects) {
    // POSIX zone strings count westward, so -5:30 is a zone five and a half hours ahead of GMT.
    setenv("TZ", "<+0530>-5:30", 1);
    tzset();
    // tm counts years from 1900 and months from 0, so this is 2024-12-31 20:00. timegm reads it as
    // GMT whatever TZ says; mktime would apply the zone just set.
    std::tm tm{};
    tm.tm_year = 124;
    tm.tm_mon = 11;
    tm.tm_mday = 31;
    tm.tm_hour = 20;
    host::clock::fix(timegm(&tm)); // 2025-01-01 01:30 local
    LSTimeRec now{};
    call([&] { CoreTool_TimeNow(&now); });
    EXPECT_EQ(now.year, 2025);
    EXPECT_EQ(now.month, 1);
    EXPECT_EQ(now.day, 1);
    EXPECT_EQ(now.hour, 1);
    EXPECT_EQ(now.minute, 30);
    // Days of the week count from Sunday as 0, and 2025-01-01 is a Wednesday.
    EXPECT_EQ(now.dayOfWeek, 3);
    // The offset is in half hours: 11 is 5:30.
    EXPECT_EQ(now.gmtOffset, 11);
    char* text = call([&] { return LudoView_TimeRecDisplayText(&now); });
    EXPECT_STREQ(text, "2025-01-01 01:30:00");
    call([&] { LudoSupport_Free(text); });

    // 23:00 at GMT-5 is 04:00 GMT, 09:30 in the local zone the next day.
    LSTimeRec r{};
    r.year = 2024;
    r.month = 2;
    r.day = 28;
    r.hour = 23;
    r.millisecond = 250;
    // Ten half hours behind GMT, that is GMT-5.
    r.gmtOffset = -10;
    LSTime t = call([&] { return LSExtra_TimeNew(); });
    call([&] { LSExtra_TimeSetRec(t, &r); });
    call([&] { LSExtra_TimeToLocal(t); });
    LSTimeRec local{};
    call([&] { LSExtra_TimeGetRec(t, &local); });
    // 2024 is a leap year, so the day after February 28 is the 29th and not March 1.
    EXPECT_EQ(local.day, 29);
    EXPECT_EQ(local.hour, 9);
    EXPECT_EQ(local.minute, 30);
    EXPECT_EQ(local.gmtOffset, 11);
    EXPECT_EQ(local.millisecond, 250);
    call([&] { LSExtra_TimeDestroy(t); });
    // A destroyed handle is refused by later calls, including a second destroy.
    EXPECT_EQ(raised([&] { LSExtra_TimeToLocal(t); }), LSErrBadHandle);
    EXPECT_EQ(raised([&] { LSExtra_TimeDestroy(t); }), LSErrBadHandle);
    EXPECT_EQ(raised([&] { CoreTool_TimeNow(nullptr); }), LSErrBadParameter);
    // Set only once the other calls are done, so that the display text is what runs out of memory.
    // Setting it back to 0 keeps the failure out of later work.
    host::failAllocation(1);
    EXPECT_EQ(raised([&] { LudoView_TimeRecDisplayText(&now); }), LSErrNoMemory);
    host::failAllocation(0);
  }

  int32_t gWritten = 0;
  // Accepts half of what it is offered, to force a short write.
  int32_t takeHalf(const char*, int32_t count, void*) {
    gWritten += count / 2;
    return count / 2;
  }
  int32_t gDestroyed = 0;
  // The state is the address of the caller's text pointer, which moves on with each character, so
  // the next call continues where this one stopped. The terminator is never consumed: once it is
  // reached, each further call returns 0.
  int32_t readFrom(char* buffer, int32_t count, void* state) {
    const char*& p = *static_cast<const char**>(state);
    int32_t n = 0;
    while (n < count && *p)
      buffer[n++] = *p++;
    return n;
  }
  void destroyed(void*) {
    ++gDestroyed;
  }

  TEST_F(Services, ProcedureAndMemoryStreams) {
    gWritten = 0;
    LSStm w = call([&] { return LudoSupport_ProcWriteStream(takeHalf, 0, nullptr); });
    // The short count is passed on and the rest is not offered again. A retry with the remaining 2
    // bytes would bring gWritten to 3.
    EXPECT_EQ(call([&] { return LudoSupport_StreamWrite("abcd", 1, 4, w); }), 2);
    EXPECT_EQ(gWritten, 2);
    char buf[8];
    // A stream works in one direction: a write stream refuses reads, and the memory stream below
    // refuses writes.
    EXPECT_EQ(raised([&] { LudoSupport_StreamRead(buf, 1, 4, w); }), LSErrBadParameter);
    call([&] { LudoSupport_StreamClose(w); });

    LSStm m = call([&] { return LudoSupport_MemoryStream("hello", 5); });
    EXPECT_EQ(raised([&] { LudoSupport_StreamWrite("x", 1, 1, m); }), LSErrBadParameter);
    EXPECT_EQ(call([&] { return LudoSupport_StreamRead(buf, 1, 8, m); }), 5);
    call([&] { LudoSupport_StreamClose(m); });
    EXPECT_EQ(raised([&] { LudoSupport_MemoryStream(nullptr, 3); }), LSErrBadParameter);

    gDestroyed = 0;
    const char* source = "xyz";
    const LSStmHandlerRec handler = {sizeof(LSStmHandlerRec), readFrom, destroyed, {}};
    LSStm r = call([&] { return LudoSupport_ProcReadStream(&handler, &source); });
    // The three bytes of the source arrive as 2, then 1, then 0 at the end. Asking for more than
    // is left is not an error.
    EXPECT_EQ(call([&] { return LudoSupport_StreamRead(buf, 1, 2, r); }), 2);
    EXPECT_EQ(call([&] { return LudoSupport_StreamRead(buf, 1, 8, r); }), 1);
    EXPECT_EQ(call([&] { return LudoSupport_StreamRead(buf, 1, 8, r); }), 0);
    call([&] { LudoSupport_StreamClose(r); });
    EXPECT_EQ(gDestroyed, 1);
    LSStmHandlerRec small = handler;
    // A record that states a size smaller than the full structure is refused.
    small.size = 8;
    EXPECT_EQ(raised([&] { LudoSupport_ProcReadStream(&small, &source); }), LSErrBadParameter);
    // A stream left open at the end is dropped without calling into its owner.
    call([&] { LudoSupport_ProcReadStream(&handler, &source); });
    host::files::stopStreams();
    EXPECT_EQ(gDestroyed, 1);
  }

  TEST_F(Services, StringPreferencesAndTexts) {
    // A preference that was never stored answers null and raises nothing.
    EXPECT_EQ(call([&] { return LudoView_PrefGetString("S", "K"); }), nullptr);
    call([&] { LudoViewUserInterface_PrefPutString("S", "K", "tab\there"); });
    // The string belongs to the caller, who must free it.
    char* v = call([&] { return LudoView_PrefGetString("S", "K"); });
    EXPECT_STREQ(v, "tab\there");
    call([&] { LudoSupport_Free(v); });
    EXPECT_EQ(raised([&] { LudoViewUserInterface_PrefPutString("S", nullptr, "x"); }),
              LSErrBadParameter);
    EXPECT_EQ(raised([&] { LudoView_PrefGetString(nullptr, "K"); }), LSErrBadParameter);

    LSText a = host::text::fromUtf8("from"), b = host::text::fromUtf8("to");
    host::text::get(a).language = 0x656E;
    call([&] { LSExtra_TextSetText(b, a); });
    EXPECT_EQ(host::text::toUtf8(b), "from");
    EXPECT_EQ(host::text::get(b).language, 0x656E);
    // Copying a text onto itself must keep its contents, so the destination cannot be emptied
    // before the source is read.
    call([&] { LSExtra_TextSetText(b, b); });
    EXPECT_EQ(host::text::toUtf8(b), "from");
    host::text::destroy(a);
    host::text::destroy(b);

    LSPathName p = host::files::makePath("/tmp/a b/c.pdf");
    // A null file system is accepted here, but a null path is refused below.
    char* di = call([&] { return LudoSupport_PathToDIString(nullptr, p, nullptr); });
    EXPECT_STREQ(di, "/tmp/a b/c.pdf");
    call([&] { LudoSupport_Free(di); });
    host::files::releasePath(p);
    EXPECT_EQ(raised([&] { LudoSupport_PathToDIString(nullptr, nullptr, nullptr); }),
              LSErrBadParameter);
  }

} // namespace
