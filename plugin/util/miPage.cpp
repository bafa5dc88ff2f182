/*
 * Ties a host page to a C++ object's lifetime across host raises, which do not run destructors. A
 * holder on the stack pushes itself as an exception frame, and its destructor or _ra_handleRaise
 * pops that frame once, with fPopped as the guard. Frames nest, so holders must end in reverse
 * order of construction.
 */
#include "plugin/util/miPage.h"

#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"

bool CSmartPDPage::onStack(const void* probe) const {
  const uintptr_t self = reinterpret_cast<uintptr_t>(this);
  const uintptr_t local = reinterpret_cast<uintptr_t>(probe);
  return self > local && self - local <= 0xFFFFF;
}

void CSmartPDPage::pushIfOnStack(const void* probe) {
  fPushed = false;
  if (!fNoFrame && onStack(probe)) {
    Core_PushFrame(this, &CSmartPDPage::_ra_handleRaise);
    fPushed = true;
  }
}

CSmartPDPage::CSmartPDPage() : fPopped(0), fNoFrame(0), fPage(nullptr), fPushed(false) {
  int probe = 0;
  pushIfOnStack(&probe);
}

CSmartPDPage::CSmartPDPage(PDPage page) : fPopped(0), fNoFrame(0), fPage(page), fPushed(false) {
  int probe = 0;
  pushIfOnStack(&probe);
}

CSmartPDPage& CSmartPDPage::operator=(PDPage page) {
  if (fPage) {
    PDPage old = fPage;
    // Cleared before the release, so a raise from it cannot make the destructor release the same
    // page again.
    fPage = nullptr;
    PDModel_PageRelease(old);
  }
  fPage = page;
  return *this;
}

void CSmartPDPage::_ra_handleRaise(void* holder) {
  CSmartPDPage* self = static_cast<CSmartPDPage*>(holder);
  LSErrorCode code = Core_ErrorCode();
  // Set before the destructor call below, which would otherwise pop a second frame.
  self->fPopped = 1;
  Core_PopFrame();
  self->~CSmartPDPage();
  Core_Raise(code);
}

CSmartPDPage::~CSmartPDPage() {
  if (!fPopped && fPushed && !fNoFrame) {
    fPopped = 1;
    Core_PopFrame();
  }
  if (fPage) {
    volatile PDPage page = fPage;
    fPage = nullptr;
    MI_DURING
    PDModel_PageRelease(page);
    MI_HANDLER
    // A page that cannot be released is the host's to deal with; the holder goes on.
    MI_END_HANDLER
  }
}
