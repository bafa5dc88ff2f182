// Host handles and small value types shared by the host and the library.
// Handles are owned by the host and passed by value.
#ifndef HOSTAPI_TYPES_H
#define HOSTAPI_TYPES_H

#include "hft.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _t_LSText* LSText;               /* a host text (Unicode string) */
typedef struct _t_LSCab* LSCab;                 /* a cabinet: keyed store of typed values */
typedef struct _t_LSStm* LSStm;                 /* a host stream */
typedef struct _t_LSFile* LSFile;               /* an open host file */
typedef struct _t_LSFileSys* LSFileSys;         /* a file system */
typedef struct _t_LSPathName* LSPathName;       /* a path name within a file system */
typedef struct _t_PDDoc* PDDoc;                 /* a document */
typedef struct _t_PDPage* PDPage;               /* a page of a document (reference counted) */
typedef struct _t_KelDoc* KelDoc;               /* the object document beneath a PDDoc */
typedef struct _t_LVDoc* LVDoc;                 /* a viewer document */
typedef struct _t_LVCommand* LVCommand;         /* a host command */
typedef struct _t_LVMenuItem* LVMenuItem;       /* a menu item */
typedef struct _t_LVMenu* LVMenu;               /* a menu of the menu bar */
typedef struct _t_LVMenuBar* LVMenuBar;         /* the viewer's menu bar */
typedef struct _t_LVPanel* LVPanel;             /* a panel of a document window */
typedef struct _t_LSTableServer* LSTableServer; /* a server of a published function table */
typedef struct _t_PDEElement* PDEElement;       /* an element of a page's content */
typedef struct _t_PDEContent* PDEContent;       /* a list of page content elements */
typedef struct _t_PDWordFinder* PDWordFinder;   /* finds the words of a document's pages */
typedef struct _t_PDWord* PDWord;               /* a word a word finder found */

typedef struct _t_LSTime* LSTime; /* a host time object */

/* The host's time record: year, month 1-12, day, hour, minute, second, millisecond, day of
   the week (0 Sunday), offset from GMT in half-hours (east positive). */
typedef struct _t_LSTimeRec {
  int16_t year, month, day, hour, minute, second, millisecond, dayOfWeek, gmtOffset;
} LSTimeRec;

typedef int32_t LSHostEncoding;                /* a platform text encoding code */
#define LSEncodingPDFDoc ((LSHostEncoding)0)   /* PDFDocEncoding: the host's PDF-side encoding */
#define LSEncodingUTF8 ((LSHostEncoding)1)     /* UTF-8: the host's user-interface encoding */
#define LSEncodingShiftJIS ((LSHostEncoding)2) /* Shift-JIS */
#define LSEncodingLatin1 ((LSHostEncoding)3)   /* ISO 8859-1 */

/* Formats of Unicode text passed to and from a host text (LSExtra 4, 5, 14 and 22). */
typedef uint16_t LSUnicodeFormat;
#define LSUnicodeBigEndian ((LSUnicodeFormat)0) /* UTF-16BE, no byte-order mark */
#define LSUnicodeNative ((LSUnicodeFormat)1)    /* UTF-16 in this machine's byte order */
#define LSUnicodeUTF8 ((LSUnicodeFormat)2)      /* UTF-8 bytes */

typedef int32_t LSFixed; /* 16.16 fixed point */
typedef struct _t_LSFixedPoint {
  LSFixed h, v;
} LSFixedPoint;
typedef struct _t_LSFixedRect {
  LSFixed left, top, right, bottom;
} LSFixedRect;
typedef struct _t_LSFixedQuad {
  LSFixedPoint tl, tr, bl, br;
} LSFixedQuad;
typedef struct _t_LSFixedMatrix {
  LSFixed a, b, c, d, h, v;
} LSFixedMatrix;

/* A low-level PDF object: 8 bytes, trivially copyable. The host encodes the document and the
   object in it; the library never looks inside. */
typedef struct _t_KelObj {
  uint32_t a;
  uint32_t b;
} KelObj;

/* Eight-byte values over an object, each as opaque as KelObj: an annotation, a bookmark (an
   outline item) and a name tree. The null object's bits make the value of "none". */
typedef struct _t_PDAnnot {
  uint32_t a;
  uint32_t b;
} PDAnnot;
typedef struct _t_PDBookmark {
  uint32_t a;
  uint32_t b;
} PDBookmark;
typedef struct _t_PDNameTree {
  uint32_t a;
  uint32_t b;
} PDNameTree;
/* A file specification: a value over its dictionary (PDModel 253-256). */
typedef struct _t_PDFileSpec {
  uint32_t a;
  uint32_t b;
} PDFileSpec;

#ifdef __cplusplus
}
static_assert(sizeof(KelObj) == 8, "KelObj is eight bytes");
static_assert(sizeof(PDAnnot) == 8 && sizeof(PDBookmark) == 8 && sizeof(PDNameTree) == 8 &&
                  sizeof(PDFileSpec) == 8,
              "annotation, bookmark and name-tree values are eight bytes");
#endif

#endif
