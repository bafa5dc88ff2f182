// Calls into the host's own tables for tests of the host alone: the same typed call objects
// the library uses (Kel_DictGet(...), PDModel_DocGetNumPages(...)), over globals that the
// fixture points at the started host's tables.
#ifndef TESTS_HOST_HOST_CALLS_H
#define TESTS_HOST_HOST_CALLS_H

#include "host/core/error.h"
#include "host/core/frames.h"
#include "hostapi/tables.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <string>

inline HFT gKelHFT = nullptr;
inline HFT gPDModelHFT = nullptr;
inline HFT gCoreToolHFT = nullptr;
inline HFT gLudoSupportHFT = nullptr;
inline HFT gLudoViewHFT = nullptr;
inline HFT gPDSReadHFT = nullptr;
inline HFT gPagePDEContentHFT = nullptr;
inline HFT gPDFEditReadHFT = nullptr;
inline HFT gPDFEditWriteHFT = nullptr;

HFT_Kel_LIST(HFT_CALL) HFT_PDModel_LIST(HFT_CALL) HFT_CoreTool_LIST(HFT_CALL)
    HFT_LudoSupport_LIST(HFT_CALL) HFT_LudoView_LIST(HFT_CALL) HFT_PDSRead_LIST(HFT_CALL)
        HFT_PagePDEContent_LIST(HFT_CALL) HFT_PDFEditRead_LIST(HFT_CALL)
            HFT_PDFEditWrite_LIST(HFT_CALL)

                namespace hosttest {

  // Starts the host before each test and stops it after, checking that no frame was left.
  class HostTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
  };

  using testenv::fixture;

  // Runs f inside a host frame: a raise comes back as the HostError it carries.
  template <class F> auto call(F && f)->decltype(f()) {
    return host::guarded(std::forward<F>(f));
  }

  // The code f raised, or 0; the message of that raise in *message.
  template <class F> LSErrorCode raised(F && f, std::string * message = nullptr) {
    try {
      host::guarded([&] { f(); });
    } catch (const host::HostError& e) {
      if (message) *message = e.what();
      return e.code();
    }
    return 0;
  }

} // namespace hosttest

#endif
