#include "AccCheckSeams.h"

#include "plugin/shell/miHFT.h"
#include "plugin/talm/talmexception.h"
#include "plugin/talm/talmlsfilestorage.h"
#include "plugin/talm/talmstorage.h"
#include "plugin/util/miZStrings.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

bool AccessibilityCheckOnePage(AccCheckData* data) {
  // No check runs yet: the page's tab order counts as not checked.
  data->bTabOrderBad = 0;
  return true;
}

uint32_t PDDocGetAccSecurity(PDDoc doc) {
  uint32_t word = 0;
  if (PDModel_DocPermRequest(doc, 6, 2, 0) != 0) word |= 4;
  word |= PDModel_DocPermRequest(doc, 1, 6, 0) != 0 ? 1 : 2;
  return word;
}

bool PDDocHasFonts(PDDoc) {
  return true;
}

namespace {
uint32_t gStructurePasses = 0;
}

void AccessibilityCheckValidStructure(AccStructCheckData*) {
  ++gStructurePasses;
}

uint32_t AccCheckStructurePasses() {
  return gStructurePasses;
}

void AttachErrorAnnots(AccCheckResults*, AccCheckData*) {}
void AttachStructErrorAnnots(AccCheckResults*, AccStructCheckData*) {}
