// The findings of one accessibility check as the report reads them: the check run's records.
#ifndef PLUGIN_ACCCHECK_ACCREPORTRECORDS_H
#define PLUGIN_ACCCHECK_ACCREPORTRECORDS_H

#include "plugin/acccheck/AccCheckData.h"

#endif
