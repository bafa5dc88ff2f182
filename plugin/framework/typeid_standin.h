// The type identification (parse tables, sniffer, subclass determiner) the walk uses; this
// header only forwards to it until the walk's sources include it directly.
#ifndef PLUGIN_FRAMEWORK_TYPEID_STANDIN_H
#define PLUGIN_FRAMEWORK_TYPEID_STANDIN_H

#include "plugin/framework/SnifferTable.h"
#include "plugin/framework/SubclassDeterminer.h"
#include "plugin/framework/docparsetable.h"
#include "plugin/framework/objtypes.h"

#endif
