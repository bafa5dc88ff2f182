// "PDModel": documents, pages, annotations, bookmarks, name trees and document facts.
#ifndef HOSTAPI_PDMODEL_H
#define HOSTAPI_PDMODEL_H

#include "types.h"

#define HFT_PDModel_NAME "PDModel"
#define HFT_PDModel_VERSION 0x60000u

/* PDModel 74/75/263: the document flag word. */
#define PDDocModified 0x1       /* changed since it was opened or saved */
#define PDDocUnsavedChanges 0x3 /* the two lowest bits: what a change sets */
#define PDDocLinearized 0x400   /* the file was linearized when it was opened */

/* PDModel 361 (DocPermRequest): (document, what, operation, PDPermNoDetail) requests; the answer
   is 0 when granted, -1 when refused. The requests the library makes: (PDPermDocument,
   PDPermModify) change the document, (PDPermAnnots, PDPermCreate) create comments,
   (PDPermDocument, PDPermAccessibility) read it for accessibility. */
#define PDPermGranted 0
#define PDPermRefused (-1)
#define PDPermDocument 1      /* what: the document */
#define PDPermAnnots 6        /* what: its comments */
#define PDPermCreate 2        /* operation: make new ones */
#define PDPermModify 4        /* operation: change */
#define PDPermAccessibility 6 /* operation: read for accessibility */
#define PDPermNoDetail 0      /* the last argument: 0 in every request */

/* Word finders (PDModel 307) and their words. A word handle is valid during the enumeration
   callback that hands it over (PDModel 235). */
typedef LSBool (*PDWordProc)(PDWordFinder finder, PDWord word, int32_t page, void* client);
/* CoreTool 94: bit value 2 of a word's character types: some character of the word has no
   reliable Unicode mapping. */
#define PDWordUnmappedChar 0x2

/* Fonts (PDModel 95): an 8-byte value over the font dictionary, and its flags. */
typedef struct _t_PDFont {
  uint32_t a;
  uint32_t b;
} PDFont;
typedef struct _t_PDFontFlags {
  int32_t flags;  /* the font descriptor's /Flags, 0 when none */
  int32_t flags2; /* 1 for a composite (Type0) font */
} PDFontFlags;
typedef LSBool (*PDFontEnumProc)(PDFont font, PDFontFlags* flags, void* client);

/* Copied actions on the host's clipboard: a handle the holder hands back with PDModel 399. */
typedef struct _t_PDActionClipboardData* PDActionClipboardData;

/* Raises and ownership. Annotations, bookmarks and name trees are KelObj values of their
   document (valid as Kel objects are); pages are reference counted handles. An object that is
   not a dictionary where one is wanted raises LSErrPDFBadObject.
   AnnotWillChange, AnnotDidChange  notices; check the handle only.
   AnnotIsValid    false, never a raise, for anything that is not a live dictionary.
   AnnotGetSubtype LSAtomNull without /Subtype.
   AnnotGetRect, PageGetBox  LSErrBadParameter without a rectangle; LSErrPDFBadObject without
                   a rectangle in the file.
   AnnotEqual, AnnotGetKelObj, AnnotFromKelObj, BookmarkFromKelObj, NameTreeGetRoot  no raise
                   beyond the handle and kind checks.
   BookmarkRemove  removes the item with its fix-ups (docs/documents.md).
   BookmarkHasChildren, BookmarkRemoveAction, LinkRemoveAction, DocRemoveOpenAction  change or
                   read the document.
   DocRelease      drops one reference; the last closes the document.
   DocGetFlags, DocSetFlags, DocClearFlags  the flag word (PDDoc... bits).
   DocGetKelDoc, DocFromKelDoc  the same document's other handle, owned by it.
   DocGetFile      the file the document was read from, owned by the document (null for a new
                   document).
   DocGetNumPages  no raise beyond the handle check.
   DocAcquirePage, PageAcquire  a page reference the caller releases with PageRelease;
                   LSErrBadParameter for an index out of range.
   PageGetNumber   LSErrBadHandle for a page removed from the page tree.
   PageGetDoc, PageGetKelObj  owned by the document.
   PageNumberOfKelObj  -1 for an object that is not a page.
   PageGetAnnot, PageRemoveAnnot  LSErrBadParameter for an index out of range.
   PageGetAnnotIndex  -1 when the page does not hold the annotation.
   PageGetNumAnnots, PageImagesChanged  no raise beyond the handle check.
   NameTreeLookup  the value, or the null object; LSErrBadParameter for a negative key length.
                   A tree that loops or is too large is searched within bounds, without a raise.
   DocGetNameTree  the tree of /Names, or a null tree.  DocRemoveNameTree, NameTreeKeyRemoved
                   change the document.
   DocPermRequest  PDPermGranted or PDPermRefused, never a raise for a refusal.
   HostEncoding    no raise.
   ActionClipboardDataDestroy  hands clipboard data back; nothing for null. This host makes
                   no clipboard data, so any other handle raises LSErrBadHandle.
   PageLabelOf     writes the page's label (PDF text string bytes: PDFDocEncoding, or UTF-16BE
                   behind FE FF when that cannot hold it) with a zero byte into the buffer, cut
                   to size - 1; answers the label's full byte count. LSErrBadParameter for a
                   page out of range.
   PageOfLabel     the index of the first page with that label (bytes in the user-interface
                   encoding, compared as text), -1 when none has it.
   FileSpecFromKelObj  a value over the dictionary; LSErrBadParameter for an object that is
                   not a dictionary.  FileSpecGetKelObj  the dictionary back.
   FileSpecGetFileSys  the default file system for a specification that names a file (UF or
                   F), null for one whose file system (FS) is URL or unknown.
   FileSpecAcquirePath  a path the caller releases: the named file, a relative name taken
                   from the folder of base (the current folder without one); null when the
                   specification names no file or is a URL.
   DocCreateWordFinder  a finder the caller destroys (WordFinderDestroy).
   WordFinderDestroy  LSErrBadParameter while the finder enumerates; LSErrBadHandle for a
                   finder already destroyed.
   WordFinderEnumWords  calls the procedure once per word of the page until it answers false;
                   the words are the finder's, valid until the enumeration ends. LSErrBadParameter
                   while already enumerating or for a page out of range, LSErrBadHandle when the
                   document was closed; a raise in the procedure comes back out.
   WordGetNumQuads, WordGetQuad  of a word of the running enumeration (else LSErrBadHandle);
                   LSErrBadParameter for a quad index out of range.
   DocEnumFonts    calls the procedure once per font of the pages until it answers false;
                   LSErrBadParameter without a procedure; a raise in the procedure comes back
                   out. */
#define HFT_PDModel_LIST(X)                                                                        \
  X(PDModel, 12, AnnotWillChange, void, (PDAnnot annot, LSAtom key))                               \
  X(PDModel, 13, AnnotDidChange, void, (PDAnnot annot, LSAtom key, int32_t error))                 \
  X(PDModel, 15, AnnotIsValid, LSBool, (PDAnnot annot))                                            \
  X(PDModel, 16, AnnotGetSubtype, LSAtom, (PDAnnot annot))                                         \
  X(PDModel, 17, AnnotGetRect, void, (PDAnnot annot, LSFixedRect * rect))                          \
  X(PDModel, 19, AnnotEqual, LSBool, (PDAnnot a, PDAnnot b))                                       \
  X(PDModel, 26, AnnotGetKelObj, KelObj, (PDAnnot annot))                                          \
  X(PDModel, 27, AnnotFromKelObj, PDAnnot, (KelObj obj))                                           \
  X(PDModel, 41, BookmarkRemove, void, (PDBookmark bookmark))                                      \
  X(PDModel, 57, BookmarkHasChildren, LSBool, (PDBookmark bookmark))                               \
  X(PDModel, 64, BookmarkFromKelObj, PDBookmark, (KelObj item))                                    \
  X(PDModel, 73, DocRelease, void, (PDDoc doc))                                                    \
  X(PDModel, 74, DocGetFlags, int32_t, (PDDoc doc))                                                \
  X(PDModel, 75, DocSetFlags, void, (PDDoc doc, int32_t flags))                                    \
  X(PDModel, 78, DocGetKelDoc, KelDoc, (PDDoc doc))                                                \
  X(PDModel, 79, DocGetFile, LSFile, (PDDoc doc))                                                  \
  X(PDModel, 83, DocGetNumPages, int32_t, (PDDoc doc))                                             \
  X(PDModel, 84, DocAcquirePage, PDPage, (PDDoc doc, int32_t index))                               \
  /* Each font of the pages first..last (forms' fonts included) once; stops when the procedure     \
     answers false. */                                                                             \
  X(PDModel, 95, DocEnumFonts, void,                                                               \
    (PDDoc doc, int32_t first, int32_t last, PDFontEnumProc proc, void* client, void* unused1,     \
     void* unused2))                                                                               \
  X(PDModel, 137, PageGetNumber, int32_t, (PDPage page))                                           \
  X(PDModel, 138, PageRelease, void, (PDPage page))                                                \
  X(PDModel, 139, PageGetDoc, PDDoc, (PDPage page))                                                \
  X(PDModel, 140, PageGetKelObj, KelObj, (PDPage page))                                            \
  X(PDModel, 141, PageNumberOfKelObj, int32_t, (KelObj page))                                      \
  X(PDModel, 148, PageGetBox, void, (PDPage page, LSFixedRect * box))                              \
  X(PDModel, 152, PageGetAnnot, PDAnnot, (PDPage page, int32_t index))                             \
  X(PDModel, 155, PageRemoveAnnot, void, (PDPage page, int32_t index))                             \
  X(PDModel, 156, PageGetAnnotIndex, int32_t, (PDPage page, PDAnnot annot))                        \
  X(PDModel, 157, PageGetNumAnnots, int32_t, (PDPage page))                                        \
  X(PDModel, 234, WordFinderDestroy, void, (PDWordFinder finder))                                  \
  /* The words of page (0-based) in content order, through a host callback (Core 8) of type        \
     PDWordProc; stops when it answers false. */                                                   \
  X(PDModel, 235, WordFinderEnumWords, void,                                                       \
    (PDWordFinder finder, int32_t page, LSCallback proc, void* client))                            \
  X(PDModel, 244, WordGetNumQuads, int16_t, (PDWord word))                                         \
  X(PDModel, 245, WordGetQuad, void, (PDWord word, int32_t index, LSFixedQuad * quad))             \
  X(PDModel, 262, PageImagesChanged, void, (PDPage page, LSBool onPage))                           \
  X(PDModel, 253, FileSpecFromKelObj, PDFileSpec, (KelObj dict))                                   \
  X(PDModel, 254, FileSpecGetFileSys, LSFileSys, (PDFileSpec spec))                                \
  X(PDModel, 255, FileSpecAcquirePath, LSPathName, (PDFileSpec spec, LSPathName base))             \
  X(PDModel, 256, FileSpecGetKelObj, KelObj, (PDFileSpec spec))                                    \
  X(PDModel, 263, DocClearFlags, void, (PDDoc doc, int32_t flags))                                 \
  X(PDModel, 298, NameTreeLookup, KelObj, (KelObj root, const char* key, int32_t length))          \
  X(PDModel, 306, HostEncoding, LSHostEncoding, (void))                                            \
  /* A word finder of the document (docs/page-content.md); null when it cannot make one. */        \
  X(PDModel, 307, DocCreateWordFinder, PDWordFinder,                                               \
    (PDDoc doc, int32_t reserved, int32_t version, void* unused))                                  \
  X(PDModel, 310, DocFromKelDoc, PDDoc, (KelDoc doc))                                              \
  X(PDModel, 319, NameTreeGetRoot, KelObj, (PDNameTree tree))                                      \
  X(PDModel, 326, DocGetNameTree, PDNameTree, (PDDoc doc, LSAtom name))                            \
  X(PDModel, 328, DocRemoveNameTree, void, (PDDoc doc, LSAtom name))                               \
  X(PDModel, 342, PageLabelOf, int32_t, (PDDoc doc, int32_t index, char* buffer, int32_t size))    \
  X(PDModel, 343, PageOfLabel, int32_t, (PDDoc doc, const char* label, int32_t length))            \
  X(PDModel, 361, DocPermRequest, int32_t, (PDDoc doc, int32_t a, int32_t b, int32_t c))           \
  X(PDModel, 364, LinkRemoveAction, void, (PDAnnot link))                                          \
  X(PDModel, 365, BookmarkRemoveAction, void, (PDBookmark bookmark))                               \
  X(PDModel, 366, DocRemoveOpenAction, void, (PDDoc doc))                                          \
  X(PDModel, 368, NameTreeKeyRemoved, void, (KelObj root, KelObj key))                             \
  X(PDModel, 399, ActionClipboardDataDestroy, void, (PDActionClipboardData data))                  \
  X(PDModel, 517, PageAcquire, void, (PDPage page))

#endif
