// The key lists of Space Audit: for an object of a given type, which of its keys lead to
// content that is charged with it, and how. The lists themselves are generated from
// data/spaceaudit.txt (SpaceAuditAtomLists.h).
#ifndef PLUGIN_AGENTS_SPACEAUDIT_SPACEAUDITATOMS_H
#define PLUGIN_AGENTS_SPACEAUDIT_SPACEAUDITATOMS_H

#include "plugin/framework/objtypes.h"

#include <cstdint>

// What happens to a container value whose key is found in the current list.
enum _t_AuditBehavior : uint32_t {
  kAuditInclude = 0,             // no key: the sub-list is searched in this entry's place
  kAuditReferenceOnly = 2,       // charge the reference only, never step in
  kAuditGeneric = 3,             // step in and charge the whole content, with no list
  kAuditEachChild = 4,           // step in and audit each child with the sub-list
  kAuditContainer = 5,           // step in and audit the container with the sub-list
  kAuditChildrenOrContainer = 6, // 4 for an array, 5 otherwise
};

// One entry of a key list.
struct _t_SpaceAuditAtomData {
  const char* key; // a PDF name without its slash; "" in an include entry
  _t_AuditBehavior behaviour;
  uint32_t subCount;
  _t_SpaceAuditAtomData* subList;
};

// A row of the per-type table: the key list an object type is audited with.
struct _t_SpaceAuditTypeAtoms {
  tagPDFObjType type;
  uint32_t count;
  _t_SpaceAuditAtomData* list;
};

// A link that a list cannot hold statically (to a list defined after it): the first entry of
// `list` whose key is `key` receives the sub-list.
struct _t_SpaceAuditAtomListInit {
  _t_SpaceAuditAtomData* list;
  uint32_t count;
  const char* key;
  uint32_t subCount;
  _t_SpaceAuditAtomData* subList;
};

#endif
