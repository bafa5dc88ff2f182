// Strings of the library's own string dictionary.
#ifndef PLUGIN_UTIL_MIZSTRINGS_H
#define PLUGIN_UTIL_MIZSTRINGS_H

// Releases the string-access suite, when it was acquired.
void ReleaseZStringSuites();

#endif
