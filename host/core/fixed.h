// 16.16 fixed-point numbers made from the doubles qpdf reads.
#ifndef HOST_CORE_FIXED_H
#define HOST_CORE_FIXED_H

#include "hostapi/fixed.h"

namespace host {

// v in 16.16, rounded to the nearest 1/65536 (halves away from zero) and held to the 32-bit
// range; NaN gives the lowest value.
LSFixed fixedFromDouble(double v);

} // namespace host

#endif
