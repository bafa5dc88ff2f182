// The content detector's options: the two-level option tree, the object types each option
// stands for, the check boxes of the options dialog, and the settings cabinet a run reads.
#ifndef PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKOPTIONS_H
#define PLUGIN_AGENTS_CONTENTCHECK_VIRUSCHECKOPTIONS_H

#include "hostapi/types.h"

#include <cstdint>

class GenericList;

// An option number 0..17; 18 stands for none.
typedef uint32_t tagVCOption;
const tagVCOption kVCOptionNone = 18;
const uint32_t kVCNumOptions = 18;
// The end of an option's list of object types.
const uint32_t kVCTypeListEnd = 315;

// One row of the option tree: a category has children (the rows right after it), an option
// without children has its object types.
struct tagOptionElement {
  tagVCOption option;
  uint32_t children;
  const uint32_t* types; // ended by kVCTypeListEnd; null for a category
};
extern const tagOptionElement OptionElements[kVCNumOptions];

// The options the dialog's seven check boxes stand for.
const uint32_t kVCNumControls = 7;
const uint32_t kVCNoControl = 8;
extern const char* const ConfigNames[kVCNumControls];
extern const uint32_t UIControlToOption[kVCNumControls + 1];
extern const uint32_t OptionToUIControl[kVCNumOptions + 1];

// Settings keys.
#define kVCKeyNumOptions "NumOptions"
#define kVCKeySelectedOptions "SelectedOptions"
#define kVCKeyShouldRepair "ShouldRepair"

// Adds the object types of the options to types (as pointer-sized integers): a category adds
// its children's types once each, an option its own types; numbers outside 0..17 add nothing.
// Answers 1 when the list holds at least one type, 0 otherwise or when an add failed.
uint16_t VirusCheckGetObjectTypes(const tagVCOption* options, unsigned long count,
                                  GenericList* types);

// "NumOptions" of the settings, 0 when absent.
long CabOptionsGetCount(LSCab settings);
// Reads the entries of "SelectedOptions" into out (at most `capacity`; an entry without an
// integer value reads as 18) and answers how many entries there are.
uint32_t CabOptionsGet(LSCab settings, tagVCOption* out, uint32_t capacity);

#endif
