// Cabinets (LSCab): keyed stores of typed values, kept in the order keys were first stored.
#ifndef HOST_CABINET_CABINET_H
#define HOST_CABINET_CABINET_H

#include "hostapi/lsextra.h"

#include <cstddef>
#include <string>
#include <vector>

namespace host {
namespace cabinet {

LSCab make();
// Destroys a cabinet the caller owns (not one owned by a parent cabinet).
void destroy(LSCab cab);
bool isLive(LSCab cab);
std::size_t liveCabinets();

// C++ access for the host's own modules (commands, preferences, the application).
int16_t typeOf(LSCab cab, const std::string& key); // LSCabNone when missing
std::vector<std::string> keys(LSCab cab);
bool getBool(LSCab cab, const std::string& key, bool dflt);
int32_t getInt(LSCab cab, const std::string& key, int32_t dflt);
LSAtom getAtom(LSCab cab, const std::string& key, LSAtom dflt);
double getDouble(LSCab cab, const std::string& key, double dflt);
std::string getString(LSCab cab, const std::string& key);   // "" when missing
std::string getPathText(LSCab cab, const std::string& key); // a path value's text, "" if none
LSText getText(LSCab cab, const std::string& key);          // owned by the cabinet, or null
LSCab getCab(LSCab cab, const std::string& key);            // owned by the cabinet, or null
void* getPointer(LSCab cab, const std::string& key, const std::string& typeName);
void putBool(LSCab cab, const std::string& key, bool v);
void putInt(LSCab cab, const std::string& key, int32_t v);
void putDouble(LSCab cab, const std::string& key, double v);
void putString(LSCab cab, const std::string& key, const std::string& v);
void putCab(LSCab cab, const std::string& key, LSCab sub);    // takes the sub-cabinet over
void putText(LSCab cab, const std::string& key, LSText text); // takes the text over
void putPointer(LSCab cab, const std::string& key, const std::string& typeName, void* p,
                LSCabDestroyProc destroy);
void remove(LSCab cab, const std::string& key);
LSCab duplicate(LSCab cab);
// Copies every entry of src into dst, replacing entries of the same keys.
void copyInto(LSCab dst, LSCab src);
// A readable one-line-per-entry form (the application and tests print it).
std::string describe(LSCab cab, int indent = 0);

} // namespace cabinet
} // namespace host

#endif
