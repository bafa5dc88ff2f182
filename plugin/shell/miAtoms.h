// The fixed atoms: words made into host atoms at init, kept in globals Word_K.
#ifndef PLUGIN_SHELL_MIATOMS_H
#define PLUGIN_SHELL_MIATOMS_H

#include "hostapi/hft.h"

// The one list behind the atoms: X is applied to each word, so the declarations below and the
// definitions and table rows in miAtoms.cpp stay in step. Kids, for example, becomes extern LSAtom
// Kids_K here, LSAtom Kids_K there, and the row {&Kids_K, "Kids"}. Since a word is pasted into a
// name, it may hold only characters an identifier allows, and a word listed twice would define its
// global twice and fail to build. The host is given the spelling used here, upper and lower case
// included.
#define MI_STARTING_ATOMS(X)                                                                       \
  X(A)                                                                                             \
  X(AccessibilityCheck)                                                                            \
  X(AccessibilityReport)                                                                           \
  X(ActualText)                                                                                    \
  X(Alt)                                                                                           \
  X(Alternates)                                                                                    \
  X(Annots)                                                                                        \
  X(Artifact)                                                                                      \
  X(CanEdit)                                                                                       \
  X(CFURLRef)                                                                                      \
  X(CFURLRefRec)                                                                                   \
  X(ContentStreamAuditAgent)                                                                       \
  X(Cstring)                                                                                       \
  X(D)                                                                                             \
  X(Dest)                                                                                          \
  X(Dests)                                                                                         \
  X(EmbeddedFiles)                                                                                 \
  X(Figure)                                                                                        \
  X(FolderPathName)                                                                                \
  X(FolderPathNameWithLSText)                                                                      \
  X(FSRef)                                                                                         \
  X(FSRefWithCFStringRefRec)                                                                       \
  X(FSSpec)                                                                                        \
  X(GoTo)                                                                                          \
  X(Kids)                                                                                          \
  X(L)                                                                                             \
  X(Lang)                                                                                          \
  X(LastModified)                                                                                  \
  X(LBody)                                                                                         \
  X(Lbl)                                                                                           \
  X(LI)                                                                                            \
  X(Limits)                                                                                        \
  X(Link)                                                                                          \
  X(MarkedPDF)                                                                                     \
  X(MC)                                                                                            \
  X(MCID)                                                                                          \
  X(Names)                                                                                         \
  X(Next)                                                                                          \
  X(OBJR)                                                                                          \
  X(OpenAction)                                                                                    \
  X(Outlines)                                                                                      \
  X(P)                                                                                             \
  X(Page)                                                                                          \
  X(Parent)                                                                                        \
  X(PieceInfo)                                                                                     \
  X(Popup)                                                                                         \
  X(POSIXPath)                                                                                     \
  X(S)                                                                                             \
  X(SFReply)                                                                                       \
  X(SpaceAuditAgent)                                                                               \
  X(SpaceReductionAgent)                                                                           \
  X(Span)                                                                                          \
  X(Square)                                                                                        \
  X(StructElem)                                                                                    \
  X(Subtype)                                                                                       \
  X(Table)                                                                                         \
  X(Tabs)                                                                                          \
  X(TBody)                                                                                         \
  X(TD)                                                                                            \
  X(TFoot)                                                                                         \
  X(TH)                                                                                            \
  X(THead)                                                                                         \
  X(TR)                                                                                            \
  X(TU)                                                                                            \
  X(Type)                                                                                          \
  X(VirusCheck)                                                                                    \
  X(Widget)

// Declares without defining, so that several source files can include this header while the
// storage stays in miAtoms.cpp. The globals are not const because LSAtomsInitialize assigns them
// after the library is loaded. Until then they hold zero, as static storage does, so code that
// runs earlier must not rely on them.
#define MI_DECLARE_ATOM(w) extern LSAtom w##_K;
// No semicolon follows, because each expansion brings its own. A word added to the list is
// declared here without further work.
MI_STARTING_ATOMS(MI_DECLARE_ATOM)

struct StartingAtom {
  // Where the atom goes, not the atom itself: the value is known only once the host has been
  // asked, while the address is fixed beforehand, so the table can be constant. The const of a row
  // covers this pointer but not what it points to, which is why LSAtomsInitialize can write
  // through it.
  LSAtom* atom;
  // The text given to Core_Atom, made from the list entry by the # operator, so it is the global's
  // name without the _K: Widget_K goes with "Widget". Being a string literal, it lasts for the
  // whole run and is not released.
  const char* word;
};

// Must equal the number of entries in MI_STARTING_ATOMS. Too small a number does not compile,
// because the table would have more initializers than elements. Too large a number does compile:
// at 68 the last row would be zero-filled, and LSAtomsInitialize would store through its null atom
// pointer. Adding a word therefore means raising this by one in the same change.
constexpr int kNumStartingAtoms = 67;
// Rows stand in list order, so startingAtoms[0] is the row of A and startingAtoms[66] that of
// Widget. The extern matters: in C++ a const array at namespace scope is otherwise private to its
// source file, and the definition in miAtoms.cpp gets its external linkage from having seen this
// line.
extern const StartingAtom startingAtoms[kNumStartingAtoms];

// Makes every fixed atom, in table order.
void LSAtomsInitialize();

#endif
