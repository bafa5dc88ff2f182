// The script engine behind "MVHFT": values and their ownership, objects and references,
// procedures called by scripts, errors, events, dates and the document object's addAnnot.
#include "host_calls.h"

#include "host/cabinet/cabinet.h"
#include "host/core/atoms.h"
#include "host/core/memory.h"
#include "host/core/table.h"
#include "host/kel/document.h"
#include "host/kel/save.h"
#include "host/script/engine.h"
#include "host/text/text.h"
#include "host/view/documents.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Drives the script engine through its function table, the way a client library would, and checks
// results, ownership counts and raised error codes. SetUp fetches the table and the primary
// context; the helpers then compile and run script text, copy results out as C++ strings or
// numbers and release the handles they made. Host calls go through call(), while raised() yields
// the error code of a call expected to fail. TearDown compares the engine's global counters with
// zero, so a test must destroy each caller-owned value and object reference it takes and close
// each bracket and event it opens.
inline HFT gMVHFT = nullptr;
HFT_MV_LIST(HFT_CALL)

namespace {

using namespace hosttest;
namespace script = host::script;

class ScriptTest : public HostTest {
protected:
  void SetUp() override {
    HostTest::SetUp();
    // The table pointer has to be set before the context is fetched on the next line, which is
    // already a call on the engine.
    gMVHFT = host::registry().find("MVHFT")->hft();
    ctx = call([] { return MV_ContextGetPrimary(); });
  }
  void TearDown() override {
    // Nothing the tests made outlives them.
    EXPECT_EQ(script::liveValues(), 0u);
    EXPECT_EQ(script::heldReferences(), 0u);
    EXPECT_EQ(script::bracketDepth(), 0);
    EXPECT_EQ(script::eventDepth(), 0u);
    HostTest::TearDown();
  }

  // Runs a script in the primary context with the global object as `this`; answers the
  // result in a new value the caller destroys, or null when the run failed.
  MVVal run(const char* source) {
    // Null covers both ways to fail: the source did not compile, or it threw while running. In
    // either case the exception stays pending, and pendingText() can fetch it.
    return call([&]() -> MVVal {
      MVScript s = MV_ScriptCreate(ctx, 0, source, "test", 0);
      if (!s) return nullptr;
      MVExec e = MV_ExecCreate(MV_ContextGetGlobalObject(ctx), 0);
      MVVal r = MV_ValCreate(ctx, MVCallerOwned);
      LSBool ok = MV_ExecScript(e, s, r, 0);
      // Both handles are released before the outcome is looked at, so the failing path has only
      // the result value left to destroy.
      MV_ExecDestroy(e);
      MV_ScriptDestroy(s);
      if (!ok) {
        MV_ValDestroy(r);
        return nullptr;
      }
      return r;
    });
  }
  // The engine hands back a block the caller must release. The text is copied into a std::string
  // first, then MV_ContextAlloc with size 0 frees the block.
  std::string str(MVVal v) {
    char* s = call([&] { return MV_ValGetString(v, MVCallerOwned); });
    std::string out = s;
    call([&] { MV_ContextAlloc(ctx, s, 0); });
    return out;
  }
  // A failed run gives "<failed>" instead of crashing on a null handle, so an expectation on the
  // text simply does not match.
  std::string runString(const char* source) {
    MVVal v = run(source);
    if (!v) return "<failed>";
    std::string s = str(v);
    call([&] { MV_ValDestroy(v); });
    return s;
  }
  // Here -12345 stands for a failed run; a script under test should not yield that number as a
  // real answer.
  double runNumber(const char* source) {
    MVVal v = run(source);
    if (!v) return -12345;
    double d = call([&] { return MV_ValGetDouble(v); });
    call([&] { MV_ValDestroy(v); });
    return d;
  }
  MVObject global() {
    return call([&] { return MV_ContextGetGlobalObject(ctx); });
  }
  // Destroying the two temporary values does not undo the assignment: the global property keeps
  // the object reachable for scripts. The caller's own reference is untouched and must still be
  // dropped with MV_ObjectDestroy.
  void setGlobal(const char* name, MVObject o) {
    call([&] {
      MVVal k = MV_ValCreateString(ctx, MVCallerOwned, name);
      MVVal v = MV_ValCreateObject(ctx, MVCallerOwned, o);
      MV_ObjectSet(MV_ContextGetGlobalObject(ctx), k, v);
      MV_ValDestroy(k);
      MV_ValDestroy(v);
    });
  }
  std::string pendingText() {
    return call([&] {
      MVVal v = MV_ValCreate(ctx, MVCallerOwned);
      std::string out = MV_GetPendingException(ctx, v) ? str(v) : std::string("<none>");
      MV_ValDestroy(v);
      return out;
    });
  }

  MVContext ctx = nullptr;
};

TEST_F(ScriptTest, ValuesOfEveryTypeReadBackAndConvert) {
  call([&] {
    MVVal u = MV_ValCreate(ctx, MVCallerOwned);
    MVVal i = MV_ValCreateInt32(ctx, MVCallerOwned, -7);
    // The largest unsigned value would come back as -1 if it passed through a signed 32-bit number
    // on the way.
    MVVal n = MV_ValCreateUns32(ctx, MVCallerOwned, 0xFFFFFFFFu);
    MVVal b = MV_ValCreateBoolean(ctx, MVCallerOwned, 1);
    MVVal d = MV_ValCreateDouble(ctx, MVCallerOwned, 2.5);
    MVVal s = MV_ValCreateString(ctx, MVCallerOwned, "caf\xE9");
    EXPECT_EQ(MV_ValGetType(u), MVValUndefined);
    EXPECT_EQ(MV_ValGetType(i), MVValNumber);
    EXPECT_EQ(MV_ValGetType(b), MVValBoolean);
    EXPECT_EQ(MV_ValGetType(s), MVValString);
    EXPECT_EQ(MV_ValGetInt32(i), -7);
    EXPECT_EQ(MV_ValGetUns32(n), 0xFFFFFFFFu);
    // Conversion to an integer drops the fraction: 2.5 reads as 2.
    EXPECT_EQ(MV_ValGetInt32(d), 2);
    EXPECT_EQ(MV_ValGetDouble(d), 2.5);
    EXPECT_EQ(str(i), "-7");
    EXPECT_EQ(str(s), "caf\xE9"); // PDFDocEncoding both ways
    // UTF-16 out: FE FF, big-endian units, two zero bytes.
    char* uc = MV_ValGetUCString(s, MVCallerOwned);
    // Twelve bytes are compared: two for the mark, eight for the four characters and two for the
    // end. memcmp is needed because the zero high bytes would stop a string comparison at once.
    EXPECT_EQ(std::memcmp(uc, "\xFE\xFF\0c\0a\0f\0\xE9\0\0", 12), 0);
    MV_ContextAlloc(ctx, uc, 0);
    // The blocks are host memory: the host's own free takes them as well.
    const std::size_t blocks = host::liveBlocks();
    // The count is taken before the argument is evaluated, so it must return to the same number
    // once the new block has been freed.
    LudoSupport_Free(MV_ValGetString(s, MVCallerOwned));
    EXPECT_EQ(host::liveBlocks(), blocks);
    // UTF-16 in, with its mark; a character PDFDocEncoding cannot write becomes "?".
    MV_ValSetString(s, "\xFE\xFF\x04\x10\0b\0\0");
    // The first unit is 0x0410, a Cyrillic letter outside PDFDocEncoding, hence "?"; the second is
    // a plain b.
    EXPECT_EQ(str(s), "?b");
    MV_ValSetNull(s);
    EXPECT_EQ(MV_ValGetType(s), MVValNull);
    EXPECT_EQ(MV_ValGetObject(s, 0), nullptr);
    MVVal copy = MV_ValCreateVal(ctx, MVCallerOwned, d);
    MV_ValSetDouble(d, 9);
    EXPECT_EQ(MV_ValGetDouble(copy), 2.5); // a copy, not a view
    for (MVVal v : {u, i, n, b, d, s, copy})
      MV_ValDestroy(v);
  });
  EXPECT_EQ(script::liveValues(), 0u);
  // A destroyed handle is refused clearly.
  MVVal gone = call([&] { return MV_ValCreate(ctx, MVCallerOwned); });
  call([&] { MV_ValDestroy(gone); });
  // The handle value is still in the variable, but the engine no longer knows it and raises
  // instead of reading freed memory.
  EXPECT_EQ(raised([&] { MV_ValGetType(gone); }), LSErrBadHandle);
}

TEST_F(ScriptTest, TextValuesKeepTheirTextAndGiveCopies) {
  LSText t = host::text::fromUtf8("\xC3\xA9t\xC3\xA9");
  call([&] {
    MVVal v = MV_ValCreateText(ctx, MVCallerOwned, t);
    EXPECT_EQ(MV_ValGetType(v), MVValText);
    LSText back = MV_ValGetText(v);
    EXPECT_EQ(host::text::toUtf8(back), "\xC3\xA9t\xC3\xA9");
    // MV_ValGetText gives a new text object with equal content, so the caller destroys it
    // separately from both the value and the original text.
    EXPECT_NE(back, t);
    host::text::destroy(back);
    MV_ValSetInt32(v, 3); // no longer a text
    EXPECT_EQ(MV_ValGetType(v), MVValNumber);
    MV_ValDestroy(v);
  });
  host::text::destroy(t);
}

TEST_F(ScriptTest, EngineOwnedValuesDieWithTheOutermostBracket) {
  call([&] {
    // Brackets nest. Values made with MVEngineOwned need no MV_ValDestroy; they live until the
    // depth is back at zero, even when an inner bracket made them.
    MV_ContextEnter(ctx);
    MV_ValCreateInt32(ctx, MVEngineOwned, 1);
    MV_ContextEnter(ctx);
    MV_ValCreateInt32(ctx, MVEngineOwned, 2);
    char* block = MV_ValGetString(MV_ValCreateString(ctx, MVEngineOwned, "x"), 1);
    EXPECT_STREQ(block, "x");
    MV_ContextLeave(ctx);
    // The three are the numbers 1 and 2 and the string "x", two of them made inside the inner
    // bracket that has just closed.
    EXPECT_EQ(script::engineOwnedValues(), 3u); // the inner leave frees nothing
    MV_ContextLeave(ctx);
  });
  EXPECT_EQ(script::engineOwnedValues(), 0u);
  // A leave without a matching enter raises, so the depth cannot go below zero.
  EXPECT_EQ(raised([&] { MV_ContextLeave(ctx); }), LSErrBadParameter);
}

TEST_F(ScriptTest, ObjectsAreCountedAndTheirFinaliserRunsOnce) {
  // The finaliser is a plain function pointer, so its lambda cannot capture locals and reports
  // through statics. They are reset by hand because statics outlive a single run of the test.
  static int finalised;
  static void* seenData;
  finalised = 0;
  seenData = nullptr;
  int data = 0;
  MVObject o = call([&] {
    MVObject o = MV_ObjectCreate(ctx, 0, "Aggregate", nullptr);
    MV_ObjectSetPrivateData(o, "*", &data);
    MV_ObjectSetDestructProc(o, [](MVObject self, char*, MVObject, MVVal) -> LSBool {
      ++finalised;
      // Private data must still be readable while the finaliser runs, since that is where a client
      // frees what it attached. The later check against &data proves it.
      seenData = MV_ObjectGetPrivateData(self, "*");
      return 1;
    });
    EXPECT_STREQ(MV_ObjectGetClassName(o), "Aggregate");
    EXPECT_STREQ(MV_ClassGetName(MV_ObjectGetClass(o)), "Aggregate");
    // Private data is stored under a key: what was set under "*" is not visible under another
    // name.
    EXPECT_EQ(MV_ObjectGetPrivateData(o, "Dead"), nullptr);
    MV_ObjectAcquire(o);
    return o;
  });
  // One reference comes from MV_ObjectCreate and one from MV_ObjectAcquire, so two
  // MV_ObjectDestroy calls are needed below.
  EXPECT_EQ(script::heldReferences(), 2u);
  setGlobal("keep", o); // a script holds it too
  call([&] { MV_ObjectDestroy(o); });
  call([&] { MV_ObjectDestroy(o); });
  script::collectGarbage();
  EXPECT_EQ(finalised, 0); // still reachable from the script
  EXPECT_STREQ(runString("Object.prototype.toString.call(keep)").c_str(), "[object Aggregate]");
  EXPECT_STREQ(runString("keep = null; 'dropped'").c_str(), "dropped");
  // Dropping the last script reference does not run the finaliser by itself in a predictable way;
  // the explicit collection makes the count certain.
  script::collectGarbage();
  EXPECT_EQ(finalised, 1);
  EXPECT_EQ(seenData, &data);
  EXPECT_EQ(raised([&] { MV_ObjectGetPrivateData(o, "*"); }), LSErrBadHandle);
  // The engine's own objects give the caller no reference to drop.
  EXPECT_EQ(raised([&] { MV_ObjectDestroy(global()); }), LSErrBadParameter);
  EXPECT_EQ(raised([&] { MV_ObjectDestroy(MV_EventGetHolder(ctx, 0)); }), LSErrBadParameter);
}

TEST_F(ScriptTest, ManyObjectsComeAndGoAndTheRestEndWithTheContext) {
  static int finalised;
  finalised = 0;
  MVCallProc fin = [](MVObject, char*, MVObject, MVVal) -> LSBool {
    ++finalised;
    return 1;
  };
  call([&] {
    MV_ContextEnter(ctx);
    for (int i = 0; i < 300; ++i) {
      MVObject o = MV_ObjectCreate(ctx, 0, "KelObjShadow", nullptr);
      MV_ObjectSetPrivateData(o, "*", &finalised);
      MV_ObjectSetDestructProc(o, fin);
      MVVal v = MV_ValCreateObject(ctx, MVEngineOwned, o); // engine-owned: goes with the bracket
      // This drops the creator's reference, and from here the engine-owned value alone keeps the
      // object alive. Leaving the bracket releases all 300 together.
      MV_ObjectDestroy(o);
      (void)v;
    }
    MV_ContextLeave(ctx);
  });
  script::collectGarbage();
  EXPECT_EQ(finalised, 300);
  EXPECT_EQ(script::liveObjects(), 0u);
  // An object still held when the context ends gets its finaliser then.
  MVObject kept = call([&] {
    MVObject o = MV_ObjectCreate(ctx, 0, "Aggregate", nullptr);
    MV_ObjectSetDestructProc(o, fin);
    return o;
  });
  (void)kept;
  // Ending the context finalises the object still held, taking the count from 300 to 301, and also
  // clears its outstanding reference, so TearDown finds none.
  script::reset();
  EXPECT_EQ(finalised, 301);
  EXPECT_EQ(script::liveObjects(), 0u);
  // The old context handle ended with the reset, so the fixture's member is fetched anew.
  ctx = call([] { return MV_ContextGetPrimary(); });
}

TEST_F(ScriptTest, RunawayScriptsEndInAScriptError) {
  // Endless recursion must surface as an ordinary failed run and not exhaust the native stack of
  // the process.
  EXPECT_EQ(run("function f() { return f(); } f()"), nullptr);
  EXPECT_NE(pendingText(), "<none>");
  // Joining an array of 4294967295 empty slots would need a string of over four billion
  // separators, so this tests the size limit rather than the call depth.
  EXPECT_EQ(run("var a = []; a.length = 4294967295; a.join('x')"), nullptr);
  pendingText();
  EXPECT_EQ(runNumber("1 + 1"), 2); // the engine carries on
}

TEST_F(ScriptTest, ArraysAndPropertiesThroughValues) {
  call([&] {
    MVVal items[2] = {MV_ValCreateInt32(ctx, MVCallerOwned, 4),
                      MV_ValCreateString(ctx, MVCallerOwned, "b")};
    MVObject a = MV_ObjectCreateArrayFromMVVals(ctx, items, 2, 0);
    EXPECT_TRUE(MV_ObjectIsArrayObject(a));
    EXPECT_EQ(MV_ObjectGetLen(a), 2);
    EXPECT_STREQ(MV_ObjectGetClassName(a), "Array");
    MVVal key = MV_ValCreateInt32(ctx, MVCallerOwned, 1);
    MVVal got = MV_ValCreate(ctx, MVCallerOwned);
    EXPECT_TRUE(MV_ObjectGet(a, key, got));
    EXPECT_EQ(str(got), "b");
    // The key value is reused with index 7, beyond the array's length of 2, to show that an absent
    // property answers false.
    MV_ValSetInt32(key, 7);
    EXPECT_FALSE(MV_ObjectGet(a, key, got)); // no such property
    MVObject arr2 = MV_ObjectCreate(ctx, 0, "Array", nullptr);
    EXPECT_TRUE(MV_ObjectIsArrayObject(arr2));
    // An object read out of a value is the same object, with a reference for the caller.
    MVVal holder = MV_ValCreateObject(ctx, MVCallerOwned, a);
    MVObject again = MV_ValGetObject(holder, 0);
    EXPECT_EQ(again, a);
    // The handles a and again are equal but stand for two references, so the same object is
    // rightly destroyed twice in this loop.
    for (MVObject o : {a, again, arr2})
      MV_ObjectDestroy(o);
    for (MVVal v : {items[0], items[1], key, got, holder})
      MV_ValDestroy(v);
  });
}

// A host procedure gets its arguments as an array-like object, reads argument 0 by numeric key and
// writes its answer into the result value it was given. Returning 1 means success. With 21 passed
// in, the script sees 42. The two temporary values are its own to destroy.
LSBool twice(MVObject self, char* name, MVObject args, MVVal result) {
  EXPECT_STREQ(name, "twice");
  MVVal k = MV_ValCreateInt32(MV_ObjectGetContext(self), 0, 0);
  MVVal a = MV_ValCreate(MV_ObjectGetContext(self), 0);
  MV_ObjectGet(args, k, a);
  MV_ValSetDouble(result, 2 * MV_ValGetDouble(a));
  MV_ValDestroy(k);
  MV_ValDestroy(a);
  return 1;
}

TEST_F(ScriptTest, ScriptsCallHostProceduresAndSeeTheirFailures) {
  MVObject o = call([&] {
    MVObject o = MV_ObjectCreate(ctx, 0, "Stream", nullptr);
    MV_ObjectSetPreciseCallProc(o, "twice", twice);
    // A procedure that raises: the script gets an error, not a jump across its frames.
    MV_ObjectSetPreciseCallProc(
        o, "boom", [](MVObject, char*, MVObject, MVVal) -> LSBool { host::raise(0x40000777u); });
    // One that answers false after ReportError: the report is what the script catches.
    MV_ObjectSetPreciseCallProc(o, "refuse", [](MVObject self, char* n, MVObject a, MVVal) {
      return MV_ReportError(self, n, a, 14, 0);
    });
    return o;
  });
  setGlobal("s", o);
  EXPECT_EQ(runNumber("s.twice(21)"), 42);
  EXPECT_EQ(runString("try { s.boom(); 'no' } catch (e) { 'caught ' + "
                      "(e.message.indexOf('0x40000777') >= 0) }"),
            "caught true");
  EXPECT_EQ(runString("try { s.refuse(); 'no' } catch (e) { e.message }"),
            "refuse: script error 14 (0)");
  // Uncaught, it stops the run and stays pending for the caller.
  EXPECT_EQ(run("s.refuse()"), nullptr);
  EXPECT_EQ(pendingText(), "Error: refuse: script error 14 (0)");
  EXPECT_EQ(pendingText(), "<none>"); // reading it takes it
  call([&] { MV_ObjectDestroy(o); });
  // Clears the script's global so that it no longer keeps the object and its procedures reachable.
  runString("s = undefined");
}

TEST_F(ScriptTest, GettersAndSettersOfObjectsTheEngineMade) {
  static double stored;
  stored = 0;
  MVObject o = call([&] {
    MVObject o = MV_ObjectCreate(ctx, 0, "Aggregate", nullptr);
    // A precise get procedure serves one named property and computes its value on each read;
    // nothing is stored under "answer".
    MV_ObjectSetPreciseGetProc(o, "answer", [](MVObject, char*, MVVal v) -> LSBool {
      MV_ValSetInt32(v, 42);
      return 1;
    });
    MV_ObjectSetSetProc(o, [](MVObject, char* name, MVVal v) -> LSBool {
      if (std::strcmp(name, "width") != 0) return 0; // other names are plain properties
      stored = MV_ValGetDouble(v);
      return 1;
    });
    EXPECT_NE(MV_ObjectGetSetProc(o), nullptr);
    return o;
  });
  setGlobal("g", o);
  EXPECT_EQ(runNumber("g.answer + 1"), 43);
  // The write to width is taken by the set procedure and lands in stored. The write to other is
  // declined with 0, so the engine keeps it as a normal property and it reads back as 'x'.
  EXPECT_EQ(runString("g.width = 7; g.other = 'x'; g.other"), "x");
  EXPECT_EQ(stored, 7);
  // Generic procedures need an object the engine made.
  MVObject arr = call([&] { return MV_ObjectCreate(ctx, 0, "Array", nullptr); });
  // An array is made by the engine's own class and has no hook for generic procedures, so even
  // passing null is refused.
  EXPECT_EQ(raised([&] { MV_ObjectSetGetProc(arr, nullptr); }), LSErrBadParameter);
  call([&] {
    MV_ObjectDestroy(arr);
    MV_ObjectDestroy(o);
  });
  runString("g = undefined");
}

// Client data for the error reporter: the engine passes its address back on each report, which
// lets a captureless lambda record what it heard.
struct Reports {
  int count = 0;
  std::string last;
};

TEST_F(ScriptTest, ErrorReportersHearScriptErrorsAndCanReadThem) {
  Reports r;
  MVErrorReporterProc proc = [](MVContext c, int32_t, int32_t, char* message, void* client) {
    auto* r = static_cast<Reports*>(client);
    ++r->count;
    r->last = message;
    MVVal v = MV_ValCreate(c, MVCallerOwned);
    // The exception is already pending when the reporter is called. Reading it here takes it, so
    // nothing is left over from the reported runs.
    EXPECT_TRUE(MV_GetPendingException(c, v));
    EXPECT_EQ(MV_ValGetType(v), MVValObject);
    MV_ValDestroy(v);
    return LSBool(1);
  };
  call([&] { MV_ContextInsertErrorReporter(ctx, proc, 0, &r); });
  EXPECT_EQ(run("null.x"), nullptr);
  EXPECT_EQ(r.count, 1);
  EXPECT_NE(r.last.find("TypeError"), std::string::npos);
  // A syntax error is found when the script is made.
  MVScript bad = call([&] { return MV_ScriptCreate(ctx, 0, "var = ;", "bad", 0); });
  EXPECT_EQ(bad, nullptr);
  // The count rises although nothing was executed: compile errors reach the reporter as well.
  EXPECT_EQ(r.count, 2);
  // A reporter is removed by the pair of procedure and client pointer, so both must match those
  // given at insertion.
  call([&] { MV_ContextEraseErrorReporter(ctx, proc, &r); });
  EXPECT_EQ(run("undefinedName"), nullptr);
  EXPECT_EQ(r.count, 2);
  EXPECT_NE(pendingText().find("ReferenceError"), std::string::npos);
  // An exception value built by the host.
  call([&] {
    MVVal e = MV_ValCreate(ctx, MVCallerOwned);
    EXPECT_TRUE(MV_NewException(global(), "???", "InternalError", "C++ wrappers failure.", e));
    EXPECT_EQ(str(e), "InternalError: C++ wrappers failure.");
    MV_ValDestroy(e);
  });
}

TEST_F(ScriptTest, ScriptsRunFromUtf16AndUseTheObjectGivenAsThis) {
  call([&] {
    // The source reads "this.n + 1" in 16-bit units of the machine's own byte order, without a
    // mark, and ends with a zero unit.
    const uint16_t src[] = {'t', 'h', 'i', 's', '.', 'n', ' ', '+', ' ', '1', 0};
    MVObject o = MV_ObjectCreate(ctx, 0, "Aggregate", nullptr);
    MVVal k = MV_ValCreateString(ctx, MVCallerOwned, "n");
    MVVal v = MV_ValCreateInt32(ctx, MVCallerOwned, 41);
    MV_ObjectSet(o, k, v);
    MVScript s = MV_ScriptCreateFromPlatformUCSString(ctx, 0, src, nullptr, 0);
    MVExec e = MV_ExecCreate(o, 0);
    // The value v held the input 41 and is reused for the result, which is 41 + 1. Setting the
    // property had already copied the number, so overwriting v does no harm.
    EXPECT_EQ(MV_ExecScript(e, s, v, 0), 1);
    EXPECT_EQ(MV_ValGetInt32(v), 42);
    MV_ExecDestroy(e);
    MV_ScriptDestroy(s);
    MV_ObjectDestroy(o);
    MV_ValDestroy(k);
    MV_ValDestroy(v);
  });
}

TEST_F(ScriptTest, EnumerationGivesOwnNamesInBothWidths) {
  struct Seen {
    std::vector<std::string> names;
  } seen;
  MVVal v = run("({a: 1, b: 'x', '\xE9': true})");
  ASSERT_NE(v, nullptr);
  call([&] {
    MVObject o = MV_ValGetObject(v, 0);
    auto proc = [](MVObject, char* name, MVVal, void* client) -> LSBool {
      auto* s = static_cast<Seen*>(client);
      // One callback serves both enumerations and tells them apart by the first byte: wide names
      // start with the mark FE FF. The narrow name \xE9 does not collide with it.
      if ((unsigned char)name[0] == 0xFE) {
        std::string n;
        // Starts past the two mark bytes and stops at a zero unit. Keeping only the low byte of
        // each unit is enough for the names used here.
        for (int i = 2; name[i] || name[i + 1]; i += 2)
          n += name[i + 1];
        s->names.push_back("u:" + n);
      } else {
        s->names.push_back(name);
      }
      // A false answer stops the enumeration. The narrow pass gives three names; the wide pass
      // then adds "u:a" and "u:b", reaches five and ends before the third, which is why it is
      // absent from the expected list.
      return LSBool(s->names.size() < 5);
    };
    MV_ObjectEnum(o, proc, &seen);
    MV_ObjectEnumUCS(o, proc, &seen);
    MV_ObjectDestroy(o);
    MV_ValDestroy(v);
  });
  EXPECT_EQ(seen.names, (std::vector<std::string>{"a", "b", "\xE9", "u:a", "u:b"}));
}

TEST_F(ScriptTest, PropertyAttributes) {
  MVVal v = run("({a: 1})");
  ASSERT_NE(v, nullptr);
  call([&] {
    MVObject o = MV_ValGetObject(v, 0);
    MVVal k = MV_ValCreateString(ctx, MVCallerOwned, "a");
    // Starting from 9 shows that the call really writes a 0 and does not leave the variable alone.
    uint16_t ro = 9;
    EXPECT_TRUE(MV_ObjectGetPropertyReadOnly(o, k, &ro));
    EXPECT_EQ(ro, 0);
    EXPECT_TRUE(MV_ObjectSetPropertyReadOnly(o, k, 1));
    EXPECT_TRUE(MV_ObjectGetPropertyReadOnly(o, k, &ro));
    EXPECT_EQ(ro, 1);
    EXPECT_TRUE(MV_ObjectSetPropertyEnumerable(o, k, 0));
    EXPECT_TRUE(MV_ObjectSetPropertyPermanent(o, k, 1));
    MVVal n = MV_ValCreateInt32(ctx, MVCallerOwned, 5);
    MV_ObjectSet(o, k, n); // read-only: ignored
    // The result goes into n, which held 5; getting 1 back proves that the earlier write did not
    // take effect.
    MV_ObjectGet(o, k, n);
    EXPECT_EQ(MV_ValGetInt32(n), 1);
    MV_ValSetString(k, "missing");
    EXPECT_FALSE(MV_ObjectSetPropertyReadOnly(o, k, 1));
    MV_ObjectDestroy(o);
    for (MVVal x : {v, k, n})
      MV_ValDestroy(x);
  });
}

TEST_F(ScriptTest, ArgumentsParseAgainstADescription) {
  // Each row gives a name, a type, whether the argument may be left out and its default. The row
  // with a null name ends the table, so it must stay last.
  static const MVArgDesc desc[] = {{"nBytes", MVValNumber, 1, 4096, nullptr},
                                   {"cHex", MVValString, 0, 0, nullptr},
                                   {nullptr, 0, 0, 0, nullptr}};
  call([&] {
    MV_ContextEnter(ctx);
    MVVal vals[2] = {nullptr, nullptr};
    int32_t err[2] = {0, 0};
    // The first argument is undefined, which counts as left out and takes the default 4096. The
    // second is the number 3, converted to the string the description asks for.
    MVVal items[2] = {MV_ValCreate(ctx, MVEngineOwned), MV_ValCreateInt32(ctx, MVEngineOwned, 3)};
    MVObject a = MV_ObjectCreateArrayFromMVVals(ctx, items, 2, 0);
    EXPECT_TRUE(MV_ParseArgs(a, desc, vals, err));
    EXPECT_EQ(MV_ValGetDouble(vals[0]), 4096); // the default
    EXPECT_EQ(MV_ValGetType(vals[1]), MVValString);
    EXPECT_EQ(str(vals[1]), "3");
    MV_ObjectDestroy(a);
    MVObject one = MV_ObjectCreateArrayFromMVVals(ctx, items + 1, 1, 0);
    // With a single argument, 3 fills nBytes and the required cHex is absent. The error array then
    // holds the kind of error and the argument's index, 1.
    EXPECT_FALSE(MV_ParseArgs(one, desc, vals, err));
    EXPECT_EQ(err[0], MVErrArgMissing);
    EXPECT_EQ(err[1], 1);
    MV_ObjectDestroy(one);
    // Releases the items and also the values the parser put into vals, none of which the test
    // destroys itself.
    MV_ContextLeave(ctx);
  });
}

TEST_F(ScriptTest, DatesInTheLongFormsTheLibraryWrites) {
  const struct {
    const char* text;
    double ms; // NaN: not this form
  } cases[] = {
      {"5 January 2020 04:07:09 GMT", 1578197229000.0},
      {"5 January 2020 04:07:09 +0100", 1578193629000.0},
      {"29 February 2020 23:59:59 -0530", 1583040599000.0},
      {"5 Jan 2020 04:07 GMT", 1578197220000.0},
      {"5  2020 04:07:09 GMT", NAN},          // no month name
      {"30 February 2021 00:00:00 GMT", NAN}, // no such day
      {"5 January 2020 04:07:09 +01", NAN},
      {"2020-01-05T04:07:09Z", NAN}, // the engine reads ISO itself
  };
  for (const auto& c : cases) {
    double ms = NAN;
    const bool ok = script::parseDateForm(c.text, &ms);
    // NaN never compares equal, so isnan decides which rows are expected to be refused.
    EXPECT_EQ(ok, !std::isnan(c.ms)) << c.text;
    if (ok) {
      EXPECT_EQ(ms, c.ms) << c.text;
    }
  }
  // The same forms must work from a script, through the constructor as well as Date.parse, while
  // ISO text keeps its usual meaning.
  EXPECT_EQ(runNumber("new Date('5 January 2020 04:07:09 +0100').getTime()"), 1578193629000.0);
  EXPECT_EQ(runNumber("Date.parse('5 January 2020 04:07:09 GMT')"), 1578197229000.0);
  EXPECT_EQ(runNumber("new Date('2020-01-05T04:07:09Z').getTime()"), 1578197229000.0);
  // Accepting extra forms must not disturb the identity of Date: instances still belong to it and
  // name it as their constructor.
  EXPECT_EQ(runString("new Date(0) instanceof Date && new Date(0).constructor === Date"), "true");
  EXPECT_EQ(runString("isNaN(new Date('5 Smarch 2020 04:07:09 GMT'))"), "true");
}

TEST_F(ScriptTest, AnInternalEventRunsOnlyTheEnginesOwnMethods) {
  // A document script overrides Date methods and Date itself.
  runString("Date.prototype.getFullYear = function() { return 1066; };"
            "Object.prototype.toSource = function() { return 'hacked'; }; 'ok'");
  MVVal date = run("new Date(Date.UTC(2020, 0, 5))");
  ASSERT_NE(date, nullptr);
  call([&] {
    MVObject d = MV_ValGetObject(date, 0);
    MVVal r = MV_ValCreate(ctx, MVCallerOwned);
    EXPECT_TRUE(MV_ObjectCall(d, "getFullYear", nullptr, r)); // no event: the override runs
    EXPECT_EQ(MV_ValGetInt32(r), 1066);
    MVObject holder = MV_EventGetHolder(ctx, 0);
    // The holder keeps the event's cabinet as private data under "Event". Changing entries in this
    // cabinet changes how the engine treats calls made for that event.
    LSCab cab = static_cast<LSCab>(MV_ObjectGetPrivateData(holder, "Event"));
    host::cabinet::putInt(cab, "unused", 0);
    ASSERT_TRUE(host::cabinet::isLive(cab));
    std::vector<std::string> keys;
    // The library marks the event "Internal"/"Exec" through LSExtra 54.
    auto putAtom = reinterpret_cast<void (*)(LSCab, const char*, LSAtom)>(
        host::registry().find("LSExtra")->get(54));
    putAtom(cab, "asType", host::atom("Internal"));
    putAtom(cab, "asName", host::atom("Exec"));
    // From here to MV_EventEnd the marks are in force for MV_ObjectCall. The same call that gave
    // 1066 from the override now gives the real year, 2020.
    MV_EventBegin(holder);
    EXPECT_TRUE(MV_ObjectCall(d, "getFullYear", nullptr, r));
    EXPECT_EQ(MV_ValGetInt32(r), 2020);
    EXPECT_TRUE(MV_ObjectCall(d, "toSource", nullptr, r));
    // The number is midnight UTC on 5 January 2020, in milliseconds. The script's toSource
    // override would have answered 'hacked'.
    EXPECT_EQ(str(r), "(new Date(1578182400000))");
    EXPECT_FALSE(MV_ObjectCall(d, "noSuchMethod", nullptr, r));
    EXPECT_NE(pendingText().find("TypeError"), std::string::npos);
    MV_EventEnd();
    // Evaluation of the host's Date text under the marked holder: the engine's own Date.
    runString("Date = function() { return {hacked: true}; }; 'ok'");
    // No event is open now; the marks are read from the holder passed as an argument. The result
    // is a real Date although the global of that name has just been replaced.
    EXPECT_TRUE(
        MV_EvalScript(nullptr, "new Date(\"5 January 2020 04:07:09 GMT\")", holder, r, 1, 0));
    MVObject made = MV_ValGetObject(r, 0);
    EXPECT_STREQ(MV_ObjectGetClassName(made), "Date");
    MV_ObjectDestroy(made);
    EXPECT_FALSE(MV_EvalScript(nullptr, "1 + 1", holder, r, 1, 0)); // no other script
    EXPECT_NE(pendingText().find("TypeError"), std::string::npos);
    // The mark is read afresh on each evaluation, so changing it to "External" is enough to let
    // ordinary source run.
    putAtom(cab, "asType", host::atom("External"));
    // The literal is split after each \0 that precedes a digit; joined, "\01" would be read as one
    // octal escape. The bytes spell "1+1" in marked big-endian UTF-16.
    EXPECT_TRUE(MV_EvalScript(nullptr,
                              "\xFE\xFF\0"
                              "1\0+\0"
                              "1\0\0",
                              holder, r, 1, 0));
    EXPECT_EQ(MV_ValGetInt32(r), 2);
    MV_ObjectDestroy(d);
    MV_ValDestroy(r);
    MV_ValDestroy(date);
  });
  EXPECT_EQ(raised([] { MV_EventEnd(); }), LSErrBadParameter);
}

TEST_F(ScriptTest, AnInjectedRaiseHitsTheChosenCall) {
  // Setting up the fixture already made engine calls, so the log is emptied before counting.
  script::clearCallLog();
  // Arms the second call of table entry 11 to raise the given code. Calls one and three go through
  // normally.
  script::failCall(11, 2, 0x40000666u);
  MVVal first = call([&] { return MV_ValCreateInt32(ctx, MVCallerOwned, 1); });
  EXPECT_EQ(raised([&] { MV_ValCreateInt32(ctx, MVCallerOwned, 2); }), 0x40000666u);
  MVVal third = call([&] { return MV_ValCreateInt32(ctx, MVCallerOwned, 3); });
  // The log includes the call that raised. That call produced no value, so only the first and
  // third are destroyed below.
  EXPECT_EQ((std::vector<int>(script::callLog().begin(), script::callLog().end())),
            (std::vector<int>{11, 11, 11}));
  call([&] {
    MV_ValDestroy(first);
    MV_ValDestroy(third);
  });
}

// Reuses the fixture and its balance checks unchanged, under a suite name of its own.
class ScriptDocumentTest : public ScriptTest {};

TEST_F(ScriptDocumentTest, AddAnnotMakesAnAnnotationThatIsSaved) {
  LVDoc lv = host::view::openViewerDocument(fixture("one_page.pdf"));
  PDDoc doc = call([&] { return LudoView_DocGetPDDoc(lv); });
  MVObject d = call([&] { return MV_DocObjFromPDDoc(doc); });
  // Both calls give the same handle and neither hands over a reference, so the test never destroys
  // d.
  EXPECT_EQ(call([&] { return MV_DocObjFromPDDoc(doc); }), d); // one per document
  setGlobal("doc", d);
  MVVal made = run("doc.addAnnot({type: 'Square', page: 0, rect: [10, 20, 110, 70],"
                   " contents: 'Figure without alternate text', author: 'Checker',"
                   " strokeColor: ['RGB', 1, 0, 0], readOnly: true})");
  ASSERT_NE(made, nullptr);
  call([&] { MV_ValDestroy(made); });
  // Page -1 is refused, with a pending error and no annotation.
  call([&] {
    // The property object is built by a small script, then wrapped in an argument array, so
    // addAnnot is called directly from the host and not from a script.
    MVVal props = MV_ValCreate(ctx, MVCallerOwned);
    MVScript s = MV_ScriptCreate(ctx, 0, "({type: 'Text', page: -1, point: [5, 5]})", "p", 0);
    MVExec e = MV_ExecCreate(global(), 0);
    MV_ExecScript(e, s, props, 0);
    MVObject a = MV_ObjectCreateArrayFromMVVals(ctx, &props, 1, 0);
    MVVal r = MV_ValCreate(ctx, MVCallerOwned);
    // The refusal arrives as a false answer with an exception left pending, which is read below to
    // see that it names the page.
    EXPECT_FALSE(MV_ObjectCall(d, "addAnnot", a, r));
    MV_ObjectDestroy(a);
    MV_ExecDestroy(e);
    MV_ScriptDestroy(s);
    MV_ValDestroy(props);
    MV_ValDestroy(r);
  });
  EXPECT_NE(pendingText().find("page"), std::string::npos);
  runString("doc = undefined");

  // A writable array is required because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/ludo-script-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string out = std::string(dir) + "/out.pdf";
  host::kel::saveDocument(host::kel::documentOf(doc), out);
  QPDF q;
  q.processFile(out.c_str());
  auto pages = QPDFPageDocumentHelper(q).getAllPages();
  QPDFObjectHandle annots = pages[0].getObjectHandle().getKey("/Annots");
  ASSERT_TRUE(annots.isArray());
  // Exactly one entry shows both that the valid annotation was written and that the refused one
  // left no trace.
  ASSERT_EQ(annots.getArrayNItems(), 1);
  QPDFObjectHandle a = annots.getArrayItem(0);
  EXPECT_EQ(a.getKey("/Subtype").getName(), "/Square");
  EXPECT_EQ(a.getKey("/Contents").getUTF8Value(), "Figure without alternate text");
  EXPECT_EQ(a.getKey("/T").getUTF8Value(), "Checker");
  // The rectangle is stored as left, bottom, right, top, so index 2 is the right edge, 110.
  EXPECT_EQ(a.getKey("/Rect").getArrayItem(2).getNumericValue(), 110);
  // Only the three colour components are stored; the 'RGB' tag of the script's array is not.
  EXPECT_EQ(a.getKey("/C").getArrayNItems(), 3);
  // The flags are bits: 4 for print plus 64 for read-only gives 68. The 64 comes from readOnly:
  // true in the script.
  EXPECT_EQ(a.getKey("/F").getIntValue(), 68);
  // The annotation must point back to the very page object that lists it, not to a copy.
  EXPECT_TRUE(a.getKey("/P").isSameObjectAs(pages[0].getObjectHandle()));
  // The file goes first because rmdir removes only an empty directory.
  std::remove(out.c_str());
  rmdir(dir);
}

} // namespace
