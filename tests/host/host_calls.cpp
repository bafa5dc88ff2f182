/*
 * Starts the host and then fills the globals that the typed call objects read, so a test can call
 * the tables only between SetUp and TearDown.
 */
#include "host_calls.h"

#include "host/core/host.h"
#include "host/core/table.h"

namespace hosttest {

void HostTest::SetUp() {
  host::startHost();
  gKelHFT = host::registry().find("Kel")->hft();
  gPDModelHFT = host::registry().find("PDModel")->hft();
  gCoreToolHFT = host::registry().find("CoreTool")->hft();
  gLudoSupportHFT = host::registry().find("LudoSupport")->hft();
  gLudoViewHFT = host::registry().find("LudoView")->hft();
  gPDSReadHFT = host::registry().find("PDSRead")->hft();
  gPagePDEContentHFT = host::registry().find("PagePDEContent")->hft();
  gPDFEditReadHFT = host::registry().find("PDFEditRead")->hft();
  gPDFEditWriteHFT = host::registry().find("PDFEditWrite")->hft();
}

void HostTest::TearDown() {
  // Checked before the stop, so that a frame left behind by the test is still there to be counted.
  EXPECT_EQ(host::frameDepth(), 0u);
  host::stopHost();
}

} // namespace hosttest
