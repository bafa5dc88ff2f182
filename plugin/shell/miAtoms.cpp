/*
 * Defines the atom globals and fills them from one table by asking the host for each word's atom.
 */
#include "miAtoms.h"

#include "miHFT.h"

#define MI_DEFINE_ATOM(w) LSAtom w##_K;
MI_STARTING_ATOMS(MI_DEFINE_ATOM)

#define MI_ATOM_ROW(w) {&w##_K, #w},
const StartingAtom startingAtoms[kNumStartingAtoms] = {MI_STARTING_ATOMS(MI_ATOM_ROW)};

void LSAtomsInitialize() {
  for (const StartingAtom& row : startingAtoms)
    *row.atom = Core_Atom(row.word);
}
