#include "AccCheck.h"

// The checker's import, init and unload steps. The checker itself is not built yet; until it
// is, each step has nothing to do and succeeds.
LSBool AccCheckExtensionReplaceAndRegister() {
  return 1;
}
LSBool AccCheckInit() {
  return 1;
}
LSBool AccCheckUnload() {
  return 1;
}
