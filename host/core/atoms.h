// Atoms: 16-bit names for strings, made on first use and kept for the life of the host.
#ifndef HOST_CORE_ATOMS_H
#define HOST_CORE_ATOMS_H

#include "hostapi/hft.h"

#include <cstddef>
#include <string>

namespace host {

LSAtom atom(const char* text); // makes the atom when new; raises when the table is full
bool atomExists(const char* text, LSAtom* out);
const char* atomText(LSAtom a); // null for an atom that was never made
std::size_t atomCount();
void setAtomLimit(std::size_t limit); // test control: pretend the table holds only this many

} // namespace host

#endif
