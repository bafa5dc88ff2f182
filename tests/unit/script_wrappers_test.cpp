// The wrapper library: one-call wrappers and their policies, use-counted handles, the cabinet
// proxy, and the script classes over the host's engine.
#include "host/cabinet/cabinet.h"
#include "host/core/frames.h"
#include "host/script/engine.h"
#include "host/text/text.h"
#include "plugin/script/CMVExtras.h"
#include "plugin/shell/PIMain.h"
#include "tests/support/plugin_env.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

namespace script = host::script;
using namespace CMV;

class WrapperTest : public testenv::LibraryTest {
protected:
  void SetUp() override {
    LibraryTest::SetUp();
    gMVHFT = nullptr;
    ASSERT_TRUE(MarveskInit());
  }
  void TearDown() override {
    EXPECT_TRUE(GetMVMap().empty());
    EXPECT_EQ(script::liveValues(), 0u);
    EXPECT_EQ(script::heldReferences(), 0u);
    EXPECT_EQ(script::bracketDepth(), 0);
    EXPECT_EQ(script::eventDepth(), 0u);
    EXPECT_EQ(host::frameDepth(), 0u);
    gMVHFT = nullptr;
    script::reset();
    LibraryTest::TearDown();
  }
  // The text of a thrown script value.
  static std::string what(Val const& v) {
    return v.get() ? static_cast<std::string>(v) : "<empty>";
  }
};

using CabSmart = CLS::SmartPtr<LSCab, CabOp>;

TEST_F(WrapperTest, WrappersTurnRaisesIntoThePolicysException) {
  // A code with zero low bits still counts as raised.
  script::failCall(MV_ValCreate_sel, 1, 0x00030000u);
  try {
    Val v(tMVContextGetPrimary<ValOp>());
    FAIL() << "no exception";
  } catch (Val const& e) {
    Context c;
    EXPECT_EQ(what(e), "InternalError: C++ wrappers failure.");
    EXPECT_EQ(GetLudovaneErrorCodeFromVal(e), 1u); // no "LSRaiseERRORCODE"
  }
  // A null answer without a raise is handed back.
  EXPECT_EQ(tMVValGetObject<ValOp>(Val(Context().get()).get(), LSBool(0)), nullptr);
  Context c;
  Object o("Aggregate", c);
  EXPECT_FALSE(o.isDead());
  EXPECT_THROW(GetLudovaneErrorCodeFromVal(Val(3L, c)), Val);
  // The cabinet policy throws a cabinet whose "text" says what happened.
  try {
    tLSCabGetType<CabOp>(static_cast<LSCab>(nullptr), "k");
    FAIL() << "no exception";
  } catch (CLS::Cab const& e) {
    EXPECT_EQ(static_cast<std::string>(e["text"]), "Internal Exception");
  }
}

TEST_F(WrapperTest, TheInternalExceptionDoesNotRecurseWithoutAContext) {
  // Every way to the engine fails: the exception of last resort arrives, once.
  script::failCall(MV_ValCreate_sel, 1, 0x40000123u);
  script::failCall(MV_ContextGetPrimary_sel, 1, 0x40000123u);
  try {
    Val v(tMVContextGetPrimary<ValOp>());
    FAIL() << "no exception";
  } catch (Val const& e) {
    EXPECT_EQ(e.get(), nullptr);
  }
  script::clearFailures();
}

TEST_F(WrapperTest, HandlesShareOneCountPerHandle) {
  LSCab raw = host::guarded([] { return LSExtra_CabNew(); });
  {
    CabSmart a(raw, true, true);
    {
      CabSmart b(raw, true, true); // made independently: shares the count
      EXPECT_EQ(CabSmart::countOf(raw), 2u);
    }
    EXPECT_TRUE(host::cabinet::isLive(raw));
  }
  EXPECT_FALSE(host::cabinet::isLive(raw));
  EXPECT_FALSE(CabSmart::hasMap()); // gone with its last entry
  LSCab mine = host::guarded([] { return LSExtra_CabNew(); });
  {
    CabSmart copy(mine, false, true); // not adopted: a duplicate is held
    EXPECT_NE(copy.get(), mine);
    CabSmart view(mine, true, false);
    CabSmart again = view; // a copy of a view owns nothing either
  }
  EXPECT_TRUE(host::cabinet::isLive(mine));
  host::cabinet::destroy(mine);
}

TEST_F(WrapperTest, CabinetEntriesReadWriteAndCopyByType) {
  CLS::Cab cab;
  cab["n"] = 5L;
  EXPECT_EQ(static_cast<short>(cab["n"]), LSCabInt);
  cab["n"] = "five"; // another type replaces it
  EXPECT_EQ(static_cast<short>(cab["n"]), LSCabString);
  EXPECT_EQ(static_cast<long>(cab["missing"]), 0);
  EXPECT_EQ(static_cast<double>(cab["missing"]), 0.0);
  EXPECT_FALSE(static_cast<bool>(cab["missing"]));
  EXPECT_EQ(static_cast<std::string>(cab["missing"]), "");
  cab["flag"] = true;
  cab["d"] = 2.5;
  cab["copy"] = cab["d"];
  EXPECT_EQ(static_cast<double>(cab["copy"]), 2.5);
  cab["copy"] = cab["copy"]; // onto itself: nothing happens
  EXPECT_EQ(static_cast<double>(cab["copy"]), 2.5);
  static int freed = 0;
  cab["p"].setPointer("T", &freed, nullptr);
  cab["copy"] = cab["p"]; // pointers are not copied
  EXPECT_EQ(static_cast<double>(cab["copy"]), 2.5);
  cab["bin"].setBinary("ab\0c", 4);
  CLS::Cab other;
  other["bin"] = cab["bin"];
  long n = 0;
  EXPECT_EQ(std::memcmp(other["bin"].getBinary(&n), "ab\0c", 4), 0);
  EXPECT_EQ(n, 4);
  cab["s"] = std::string("plain");
  EXPECT_EQ(static_cast<std::string>(cab["s"]), "plain");
  // A write into a sub-cabinet's entry lands in the sub-cabinet the outer cabinet holds.
  CLS::Cab sub;
  sub["a"] = 1L;
  cab["sub"] = sub.get();
  cab["sub"]["b"] = 2L;
  CLS::Cab stored = cab["sub"];
  EXPECT_EQ(static_cast<long>(stored["b"]), 2);
  EXPECT_EQ(static_cast<long>(sub["b"]), 0); // the caller's own cabinet is untouched
  // With no sub-cabinet there, the write is refused, not lost.
  EXPECT_THROW(cab["n"]["x"] = 1L, CLS::Cab);
}

TEST_F(WrapperTest, ContextsShareOneHandlerAndItsReporter) {
  MVContext raw = host::guarded([] { return MV_ContextGetPrimary(); });
  {
    Context a(raw);
    Context b(raw);
    EXPECT_EQ(a.handler(), b.handler());
    EXPECT_EQ(GetMVMap().size(), 1u);
    EXPECT_EQ(script::context(raw).reporters.size(), 1u); // installed once
    EXPECT_EQ(what(a.popException()), "undefined");       // nothing pending yet
    EXPECT_FALSE(a.hasException());
    Script bad(raw, "null.x", "t", 0);
    Val result(raw);
    EXPECT_FALSE(bad.execute(result, a, Object(a.globalObject()), 0));
    EXPECT_TRUE(a.hasException());
    EXPECT_TRUE(b.hasException()); // one handler
    // execute_thowable: a stale exception is dropped, the run's own one is thrown.
    Script fails(raw, "throw new Error('mine')", "t", 0);
    try {
      fails.execute_thowable(result, a, Object(a.globalObject()), 0);
      FAIL() << "no exception";
    } catch (Val const& e) {
      EXPECT_EQ(what(e), "Error: mine");
    }
    Script fine(raw, "6 * 7", "t", 0);
    EXPECT_TRUE(fine.execute_thowable(result, a, Object(a.globalObject()), 0));
    EXPECT_EQ(static_cast<long>(result), 42);
  }
  EXPECT_TRUE(GetMVMap().empty());
  EXPECT_TRUE(script::context(raw).reporters.empty()); // gone with the last Context
}

LSBool raiser(MVObject, char*, MVObject, MVVal) {
  Core_Raise(0x40000777u);
  return 0;
}

TEST_F(WrapperTest, AScriptCallsBackIntoTheLibraryWhichRaisesAndIsCaught) {
  Context c;
  Object lib("Stream", c);
  lib.setPreciseCallProc("boom", raiser);
  c.globalObject()["lib"] = Val(lib);
  Val result(c.get());
  Script caught(c.get(), "try { lib.boom(); 'no' } catch (e) { 'caught' }", "t", 0);
  EXPECT_TRUE(caught.execute_thowable(result, c, Object(c.globalObject()), 0));
  EXPECT_EQ(static_cast<std::string>(result), "caught");
  Script uncaught(c.get(), "lib.boom()", "t", 0);
  try {
    uncaught.execute_thowable(result, c, Object(c.globalObject()), 0);
    FAIL() << "no exception";
  } catch (Val const& e) {
    EXPECT_NE(what(e).find("40000777"), std::string::npos) << what(e);
  }
  c.globalObject()["lib"] = Val(c.get());
}

TEST_F(WrapperTest, ValuesCopyViewAndIterate) {
  Context c;
  Val a(1L, c);
  MVVal before = a.get();
  a = a; // itself: nothing happens
  EXPECT_EQ(a.get(), before);
  Val b(2L, c);
  a = b;
  EXPECT_NE(a.get(), before); // the old value was replaced
  EXPECT_EQ(static_cast<long>(a), 2);
  ValRef view(b);
  view = Val("text", c);
  EXPECT_EQ(static_cast<std::string>(b), "text"); // written into the viewed value
  a = static_cast<char const*>(nullptr);
  EXPECT_EQ(static_cast<std::string>(a), "");
  EXPECT_FALSE(a.isArray());
  EXPECT_EQ(a.len(), 0);
  EXPECT_EQ(a.end().position(), -1);

  Val arr = newArray(c);
  arr[0L] = Val(10L, c);
  arr[1L] = Val(20L, c);
  EXPECT_TRUE(arr.isArray());
  EXPECT_EQ(arr.end().position(), 2);
  EXPECT_EQ(static_cast<long>(*Val::const_iterator(arr, 1)), 20);
  Val obj = newObject(c, "Aggregate");
  obj["x"] = Val(1L, c);
  obj["y"] = Val(2L, c);
  obj["z"] = Val(3L, c);
  Val::const_iterator it(obj, 1);
  EXPECT_EQ(obj.end().position(), 3);
  auto pair = it.getPair();
  EXPECT_EQ(static_cast<std::string>(pair.first), "y");
  EXPECT_EQ(static_cast<long>(pair.second), 2);
  EXPECT_THROW(Val::const_iterator(obj, 7).getPair(), Val);
}

TEST_F(WrapperTest, ObjectsCountTheirReferences) {
  Context c;
  script::clearCallLog();
  { Object empty(c, Int2Type<8>()); }
  EXPECT_TRUE(script::callLog().empty()); // an empty object asks the engine nothing
  Object o("Aggregate", c);
  EXPECT_EQ(script::heldReferences(), 1u);
  {
    Object copy = o;
    EXPECT_EQ(script::heldReferences(), 2u);
    ObjectRef view(o);
    EXPECT_EQ(script::heldReferences(), 2u);
  }
  EXPECT_EQ(script::heldReferences(), 1u);
  EXPECT_FALSE(o.isNamed(nullptr));
  EXPECT_TRUE(o.isNamed("Aggregate"));
  EXPECT_EQ(Object(newArray(c)).name(), "Array");
  o["p"] = Val(1L, c);
  o.setReadOnly("p", 1);
  EXPECT_EQ(o.isReadOnly("p"), 1);
  int data = 0;
  o.setPrivateData("k", &data);
  EXPECT_EQ(o.getPrivateData("k"), &data);
}

TEST_F(WrapperTest, PropertiesReadWriteAndCall) {
  Context c;
  Val result(c.get());
  Script s(c.get(),
           "({n: undefined, twice: function(x) { return 2 * x; },"
           " count: function() { return arguments.length; },"
           " fail: function() { throw new TypeError('no'); }})",
           "t", 0);
  ASSERT_TRUE(s.execute_thowable(result, c, Object(c.globalObject()), 0));
  EXPECT_FALSE(result["n"].Known());
  EXPECT_EQ(static_cast<MVValType>(static_cast<Val>(result["n"])), MVValUndefined);
  EXPECT_THROW(static_cast<Val>(result["absent"]), Val); // no such property
  EXPECT_EQ(static_cast<long>(result["twice"](Val(21L, c), kPlainCall, 0)), 42);
  EXPECT_EQ(static_cast<long>(result["count"](kPlainCall)), 0);
  // With the flag, the one argument is the array itself.
  Val args = newArray(c);
  args[0L] = Val(1L, c);
  args[1L] = Val(2L, c);
  EXPECT_EQ(static_cast<long>(result["count"](args, kPlainCall, 1)), 2);
  EXPECT_EQ(static_cast<long>(result["count"](args, kPlainCall, 0)), 1);
  try {
    result["fail"](kEventCall);
    FAIL() << "no exception";
  } catch (Val const& e) {
    EXPECT_EQ(what(e), "TypeError: no");
  }
  // A stale exception is dropped before the next operation.
  Script bad(c.get(), "null.x", "t", 0);
  bad.execute(result, c, Object(c.globalObject()), 0);
  EXPECT_TRUE(c.hasException());
  Script again(c.get(), "({v: 3})", "t", 0);
  again.execute(result, c, Object(c.globalObject()), 0);
  EXPECT_EQ(static_cast<long>(static_cast<Val>(result["v"])), 3);
  EXPECT_FALSE(c.hasException());
}

// The selectors of the call log that open or close a bracket or an event, in order.
std::vector<int> eventCalls() {
  std::vector<int> out;
  for (int sel : script::callLog())
    if (sel == 8 || sel == 9 || sel == 55 || sel == 96 || sel == 97 || sel == 98)
      out.push_back(sel);
  return out;
}

TEST_F(WrapperTest, OnlyAnEventCallOpensAndClosesTheEvent) {
  Context c;
  Val result(c.get());
  Script s(c.get(), "({f: function() { return 1; }})", "t", 0);
  ASSERT_TRUE(s.execute_thowable(result, c, Object(c.globalObject()), 0));
  script::clearCallLog();
  result["f"](kPlainCall);
  EXPECT_EQ(eventCalls(), (std::vector<int>{55}));
  script::clearCallLog();
  result["f"](kEventCall);
  EXPECT_EQ(eventCalls(), (std::vector<int>{8, 96, 97, 55, 98, 9}));
  script::clearCallLog();
  script::failCall(MV_ObjectCall_sel, 1, 0x40000444u);
  EXPECT_THROW(result["f"](kEventCall), Val);
  EXPECT_EQ(eventCalls(), (std::vector<int>{8, 96, 97, 55, 98, 9}));
  EXPECT_EQ(script::bracketDepth(), 0);
  EXPECT_EQ(script::eventDepth(), 0u);
}

// One scenario, with a raise injected at each of its engine calls in turn.
void scenario() {
  Context c;
  Object o("Aggregate", c);
  o["x"] = Val(5L, c);
  Val x = o["x"];
  Val result(c.get());
  Script s(c.get(), "({twice: function(x) { return 2 * x; }})", "t", 0);
  s.execute_thowable(result, c, Object(c.globalObject()), 0);
  Val two = result["twice"](Val(21L, c), kEventCall, 0);
  if (static_cast<long>(two) != 42) throw std::runtime_error("wrong answer");
}

TEST_F(WrapperTest, ARaiseAtAnyEngineCallLeavesNothingBehind) {
  script::clearCallLog();
  ASSERT_NO_THROW(scenario());
  const std::vector<int> calls = script::callLog();
  ASSERT_GT(calls.size(), 20u);
  for (std::size_t k = 0; k < calls.size(); ++k) {
    unsigned nth = 0;
    for (std::size_t i = 0; i <= k; ++i)
      if (calls[i] == calls[k]) ++nth;
    script::clearFailures();
    // A closing call (leave the context, end the event) fails after doing its work, as a host
    // that could not close would leave nothing to balance.
    const bool closing = calls[k] == MV_ContextLeave_sel || calls[k] == MV_EventEnd_sel;
    script::failCall(calls[k], nth, 0x40000999u, closing);
    bool threw = false;
    try {
      scenario();
    } catch (Val const&) {
      threw = true;
    }
    script::clearFailures();
    EXPECT_EQ(script::bracketDepth(), 0) << "call " << k << " (selector " << calls[k] << ")";
    EXPECT_EQ(script::eventDepth(), 0u) << "call " << k;
    EXPECT_EQ(host::frameDepth(), 0u);
    EXPECT_TRUE(GetMVMap().empty());
    if (calls[k] == MV_ValDestroy_sel || calls[k] == MV_ObjectDestroy_sel ||
        calls[k] == MV_ExecDestroy_sel || calls[k] == MV_ScriptDestroy_sel ||
        calls[k] == MV_ContextAlloc_sel || calls[k] == MV_ContextEraseErrorReporter_sel) {
      // A destructor drops a failed release: what it released may be left over.
      script::reset();
      continue;
    }
    EXPECT_TRUE(threw) << "call " << k << " (selector " << calls[k] << ")";
    EXPECT_EQ(script::liveValues(), 0u) << "call " << k << " (selector " << calls[k] << ")";
    EXPECT_EQ(script::heldReferences(), 0u) << "call " << k << " (selector " << calls[k] << ")";
  }
}

} // namespace
