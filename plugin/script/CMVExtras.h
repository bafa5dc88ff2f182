// Values holding new script objects: a document's script object, objects by class name, arrays.
#ifndef PLUGIN_SCRIPT_CMVEXTRAS_H
#define PLUGIN_SCRIPT_CMVEXTRAS_H

#include "plugin/script/CMVVal.h"

namespace CMV {

// The document's script object (the engine keeps it; no reference is released).
Val docObject(PDDoc d);
Val newObject(Context const& c, char const* className);
// The prototype value's object serves as the new object's prototype.
Val newObject(Context const& c, char const* className, Val prototype);
Val newArray(Context const& c);

} // namespace CMV

#endif
