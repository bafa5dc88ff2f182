// Rounding of doubles to int32_t, clamped to its range.
#ifndef PLUGIN_UTIL_MIROUNDING_H
#define PLUGIN_UTIL_MIROUNDING_H

#include <cstdint>

int32_t miFloor(double x);
int32_t miCeil(double x);
int32_t miRoundToInt(double x);

#endif
