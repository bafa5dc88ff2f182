#include "miZStrings.h"

// Nothing acquires the string-access suite yet.
void ReleaseZStringSuites() {}
