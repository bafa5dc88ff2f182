// The raise-aware page holder.
#ifndef PLUGIN_UTIL_MIPAGE_H
#define PLUGIN_UTIL_MIPAGE_H

#include "hostapi/types.h"

#include <cstdint>

// Holds a host page and releases it when it goes out of scope, or when a raise passes through
// it: on the stack it is its own exception frame.
class CSmartPDPage {
public:
  CSmartPDPage();
  explicit CSmartPDPage(PDPage page);
  ~CSmartPDPage();
  CSmartPDPage(const CSmartPDPage&) = delete;
  CSmartPDPage& operator=(const CSmartPDPage&) = delete;

  CSmartPDPage& operator=(PDPage page);
  PDPage get() const { return fPage; }
  operator PDPage() const { return fPage; }

  static void _ra_handleRaise(void* holder);

private:
  void pushIfOnStack(const void* probe);
  bool onStack(const void* probe) const;

  uint16_t fPopped;
  uint16_t fNoFrame;
  PDPage fPage;
  bool fPushed;
};

#endif
