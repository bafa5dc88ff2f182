/*
 * Maps an element's own type through its tree's role map and answers type and text questions from
 * the host's replies, keeping no state.
 */
#include "AccStructElem.h"

#include "plugin/shell/miAtoms.h"
#include "plugin/shell/miHFT.h"

LSAtom GetBaseType(KelObj element) {
  LSAtom type = PDSRead_StructElementGetType(element);
  if (type == LSAtomNull) return LSAtomNull;
  KelObj root = PDSRead_StructElementGetRoot(element);
  KelObj roleMap;
  if (PDSRead_StructTreeRootGetRoleMap(root, &roleMap)) {
    LSAtom mapped = PDSRead_RoleMapGetMapping(roleMap, type);
    // A type without a mapping falls through and is returned as it stands.
    if (mapped != LSAtomNull) return mapped;
  }
  return type;
}

LSBool IsType(KelObj element, LSAtom a, LSAtom b) {
  LSAtom type = GetBaseType(element);
  return type == a || type == b;
}

LSBool ChildrenDontNeedAlt(KelObj element) {
  return IsType(element, Table_K, TR_K);
}

LSBool HasValidAlt(KelObj element) {
  // No buffer is passed: a length above zero from either text is enough.
  return PDSRead_StructElementGetAlt(element, nullptr, 0) > 0 ||
         PDSRead_StructElementGetActualText(element, nullptr, 0) > 0;
}
