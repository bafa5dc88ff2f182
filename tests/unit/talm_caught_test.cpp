// The one edge from thrown exceptions to host codes: every kind of throw and the code it gives.
#include "plugin/talm/talmcaught.h"
#include "plugin/talm/talmexception.h"
#include "plugin/talm/talmludoerrors.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

// Passes each callable in a table to TALMCodeOfCall, which runs it and turns whatever it throws
// into a host error code, and compares the result with the code listed beside it. A callable that
// throws nothing gives 0, and a throw of unknown type gives the general error.
TEST(CaughtException, EveryThrowGivesTheCodeItStandsFor) {
  const struct {
    const char* what;
    std::function<void()> thrower;
    uint32_t code;
  } cases[] = {
      {"nothing", [] {}, 0},
      {"a host-error exception", [] { throw TALMLudoException(0x40050007u); }, 0x40050007u},
      {"the library's lack of memory", [] { throw TALMMemoryException(); }, LSErrNoMemory},
      {"a stream error",
       [] { throw StreamTypes::TALMStreamErrorException(StreamTypes::kStreamWriteFailed); },
       TALMStreamExceptionErrCodeToLSFileErrCode(StreamTypes::kStreamWriteFailed)},
      {"the runtime's lack of memory", [] { throw std::bad_alloc(); }, LSErrNoMemory},
      {"another standard exception", [] { throw std::runtime_error("x"); }, LSErrGeneral},
      {"anything else", [] { throw 7; }, LSErrGeneral},
  };
  // The label names the failing row, since the callables can't be printed.
  for (const auto& c : cases)
    EXPECT_EQ(TALMCodeOfCall(c.thrower), c.code) << c.what;
}

} // namespace
