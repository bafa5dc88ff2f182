/*
 * Orders PDF objects by number, directness and generation, with the type as an optional last step,
 * so that sorted chains and lookups agree on one sequence; KelObjLess uses the host's own
 * comparison instead.
 */
#include "kelhelper.h"

#include "plugin/shell/miHFT.h"

int KelObjSortingCompareFunction(const KelObj* a, const KelObj* b) {
  uint32_t na = Kel_ObjNumber(*a), nb = Kel_ObjNumber(*b);
  if (na != nb) return na < nb ? -1 : 1;
  bool ia = Kel_IsIndirect(*a) != 0, ib = Kel_IsIndirect(*b) != 0;
  if (ia != ib) return ia ? 1 : -1;
  // The generation is compared as a signed 16-bit value, so 65535 becomes -1 and sorts before 0.
  int16_t ga = static_cast<int16_t>(Kel_ObjGeneration(*a));
  int16_t gb = static_cast<int16_t>(Kel_ObjGeneration(*b));
  if (ga != gb) return ga < gb ? -1 : 1;
  return 0;
}

int ClassifiedKelObjSortingCompareFunction(const tagClassifiedKelObj* a,
                                           const tagClassifiedKelObj* b) {
  int c = KelObjSortingCompareFunction(&a->obj, &b->obj);
  if (c) return c;
  // Reached only for equal objects: one object met with two types makes two distinct keys.
  int32_t ta = static_cast<int32_t>(a->type), tb = static_cast<int32_t>(b->type);
  if (ta != tb) return ta < tb ? -1 : 1;
  return 0;
}

int UnclassifiedKelObjSortingCompareFunction(const tagClassifiedKelObj* a,
                                             const tagClassifiedKelObj* b) {
  return KelObjSortingCompareFunction(&a->obj, &b->obj);
}

bool KelObjLess(KelObj a, KelObj b) {
  return Kel_Compare(a, b) < 0;
}
