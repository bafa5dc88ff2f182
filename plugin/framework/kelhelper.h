// Orderings of PDF objects (KelObj) used by the object-keyed tables and the walker's sets.
#ifndef PLUGIN_FRAMEWORK_KELHELPER_H
#define PLUGIN_FRAMEWORK_KELHELPER_H

#include "plugin/framework/objtypes.h"

// An object together with one type it was met with.
struct tagClassifiedKelObj {
  KelObj obj;
  tagPDFObjType type;
};

// Object number (unsigned) first, then a direct object before an indirect one, then the
// generation (signed 16 bits). -1, 0 or 1.
int KelObjSortingCompareFunction(const KelObj* a, const KelObj* b);
// The objects as above, then the type ids (signed 32 bits).
int ClassifiedKelObjSortingCompareFunction(const tagClassifiedKelObj* a,
                                           const tagClassifiedKelObj* b);
// The objects only; the types are ignored.
int UnclassifiedKelObjSortingCompareFunction(const tagClassifiedKelObj* a,
                                             const tagClassifiedKelObj* b);
// The host's own order of two objects (Kel 60).
bool KelObjLess(KelObj a, KelObj b);

// KelObjLess as a function object, for ordered sets of objects.
struct KelObjLessOrder {
  bool operator()(const KelObj& a, const KelObj& b) const { return KelObjLess(a, b); }
};

#endif
