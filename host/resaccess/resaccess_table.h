/* The resources built into the resource-access library (tools/qrvcomp.py writes the table). */
#ifndef HOST_RESACCESS_RESACCESS_TABLE_H
#define HOST_RESACCESS_RESACCESS_TABLE_H

#include "hostapi/resaccess.h"

struct _t_QrvResource {
  uint32_t id;      /* g_str_hash of the name */
  char type[5];     /* "PNGI" or "BNDL" */
  const char* name; /* the file the resource came from */
  uint32_t size;
  const unsigned char* data;
};

extern const QrvResource kQrvResources[];
extern const unsigned kQrvResourceCount;

#endif
