// Host error codes. 32 bits: bits 16-23 name the error system, bits 0-15 the code.
#ifndef HOSTAPI_ERRORS_H
#define HOSTAPI_ERRORS_H

#define LSErrNoMemorySure 0x00000002u   /* a must-succeed allocation found no memory */
#define LSErrGeneral 0x40000001u        /* general failure */
#define LSErrNoMemory 0x40000002u       /* no memory */
#define LSErrBadParameter 0x40000003u   /* missing or invalid argument */
#define LSErrNotImplemented 0x40000010u /* the host fills no procedure at this selector */
#define LSErrBadHandle 0x40000011u      /* a handle names nothing (destroyed or never made) */
#define LSErrAtomTableFull 0x40000012u  /* no 16-bit atom left */
#define LSErrWalkBudget 0x40000013u     /* a walk took more steps than its document allows */
#define LSErrTraversalBusy 0x40000014u  /* a traversal's own callback tried to change it */
#define LSErrFrameworkEnded 0x40000015u /* the object-inspection framework has ended */
#define LSErrNoDocument 0x4003000cu     /* a command ran without a document */
#define LSErrDocNoModify 0x40030028u    /* the document refuses modification */
#define LSErrDocNoFile 0x40030029u      /* the document has no file, or an empty one */
#define LSErrFileSystem 0x400a0000u     /* file errors: system 10, low bits the file code */
#define LSErrFileTempPath 0x400a0001u   /* no temporary path */
#define LSErrFileOpen 0x400a0003u
#define LSErrFileNotFound 0x400a0005u
#define LSErrFileWrite 0x400a0008u
#define LSErrFileRead 0x400a000bu
#define LSErrPDFBadFile 0x40040001u      /* the file is not a PDF file or cannot be read */
#define LSErrPDFNeedPassword 0x40040002u /* the document is encrypted and needs a password */
#define LSErrPDFBadObject 0x40040003u    /* an object of the wrong kind, or out of range */
#define LSErrDialogLayout 0x40200001u    /* a dialog layout that cannot be read */
#define LSErrDialogNoLayout 0x40200002u  /* no dialog layout of that id */
#define LSErrNoSuite 0x40200003u         /* a dialog-manager suite the host did not give */
#define LSErrDestSize 0x2001000fu        /* a destination the agent cannot size */
#define LSErrDestConvert 0x20010012u     /* a destination the agent cannot convert */
#define LSErrCannotSize 0x20010012u      /* the same code: an object not sizable */
#define LSErrAtomNoName 0x2002000au      /* an atom without a name */
#define LSErrNameTreeKind 0x2002000fu    /* an object of the wrong kind in a name tree */
#define LSErrNameTreeKey 0x20020013u     /* a name-tree key that is not a string */
#define LSErrNameTreeShape 0x20020014u   /* a name tree that loops, shares a node or is too deep */
#define LSErrStructTreeShape 0x20020015u /* a structure tree that loops or nests too deeply */
#define LSErrContentLimit 0x20020016u    /* page content past the host's limits */
#define LSErrContentDecode 0x20020017u   /* a page content stream that cannot be decoded */

/* The code number of LSErrDocNoModify. A page check that meets it, in any error system, answers
   that the page could not be checked rather than failing the run. */
#define LSErrLowNoModify LSErrorLow(LSErrDocNoModify)

#define LSErrorSystem(code) (((code) >> 16) & 0xFFu)
#define LSErrorLow(code) ((code)&0xFFFFu)

#endif
