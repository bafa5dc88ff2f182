#include "FreltPi.h"

// The framework's export, import, init and term steps. The framework is not built yet; until
// it is, each step has nothing to do and succeeds.
LSBool FreltExtensionExportHFT() {
  return 1;
}
LSBool FreltExtensionImportAndRegister() {
  return 1;
}
LSBool FreltExtensionInit() {
  return 1;
}
LSBool FreltExtensionTerm() {
  return 1;
}
