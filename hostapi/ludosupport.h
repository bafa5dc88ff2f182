// "LudoSupport": host memory, files, paths, streams, table servers and table facts.
#ifndef HOSTAPI_LUDOSUPPORT_H
#define HOSTAPI_LUDOSUPPORT_H

#include "types.h"

#define HFT_LudoSupport_NAME "LudoSupport"
#define HFT_LudoSupport_VERSION 0x60000u

#ifdef __cplusplus
extern "C" {
#endif
/* A table server's procedures (made host callbacks with Core 8 and given to LudoSupport 6).
   The host calls provide when a client asks Core 10 for the server's name at a version; it
   answers the table (one made with LudoSupport 8), or null when it has none for that version. */
typedef HFT (*LSTableProvideProc)(LSTableServer server, uint32_t version, void* clientData);
typedef void (*LSTableDestroyProc)(LSTableServer server, void* clientData);

/* Procedure streams. A write stream (LudoSupport 55) hands each write to its procedure, which
   answers how many bytes it took. A read stream (LudoSupport 83) is driven by a handler
   record: read fills up to count bytes and answers how many (0 at the end); destroy runs when
   the stream is closed (LudoSupport 45). LudoSupport 42 makes a read stream over a bare read
   procedure (no handler record, nothing to destroy). */
typedef int32_t (*LSStmWriteProc)(const char* buffer, int32_t count, void* clientData);
typedef int32_t (*LSStmReadProc)(char* buffer, int32_t count, void* state);
typedef void (*LSStmDestroyProc)(void* state);
typedef struct _t_LSStmHandlerRec {
  uint32_t size; /* sizeof(LSStmHandlerRec) */
  LSStmReadProc read;
  LSStmDestroyProc destroy;
  void* reserved[3];
} LSStmHandlerRec;
#ifdef __cplusplus
}
#endif

/* Open modes of LudoSupport 26: bit 1 read, bit 2 write, bit 4 create. The host takes 1 (read),
   2 and 3 (an existing file, read and write), 6 (create, or empty an existing file) and 7 (a new
   file, made exclusively and readable by its owner only); it refuses every other mode. */
#define LSFileModeRead 1u
#define LSFileModeWrite 2u
#define LSFileModeCreate 4u

/* Raises and ownership. Paths (LSPathName) made by a call are the caller's: it releases each with
   PathRelease. Files are owned by what made them (a document's file by its document).
   Malloc, Realloc  host memory the caller frees with Free; null, not a raise, when there is none.
   Free            frees host memory; null is ignored.
   ErrorMessage    writes the code's message into the caller's buffer, cut to size.
   TableServerNew  a server the caller destroys with TableServerDestroy, or null for a name the
                   host or another server serves; LSErrBadParameter without a name.
   TableServerDestroy, TableDestroy  LSErrBadHandle for one the host does not know.
   TableNew        a table owned by its server, every slot raising until filled;
                   LSErrBadParameter for 0 or more than 4096 selectors.
   TableReplaceEntry  LSErrBadParameter for a selector outside the table.
   TableValid, TableVersion  no raise; false, or 0xFFFFFFFF, for a table the host does not know.
   FixedToText     writes into the caller's buffer, cut to size.
   DefaultFileSys  the host's file system; no raise.
   PathFromData, PathParent, TempPath  a path the caller releases; LSErrBadParameter for an
                   unknown path type, an empty path, a name that leaves its folder, or the root's
                   parent.
   FileDelete, FolderCreate, FolderDelete  the file errors (LSErrFileNotFound, LSErrFileWrite...)
                   with the path in the message.
   FileClose       answers 0; a document's file stays open with its document.
   FileSetPos, FileRead  LSErrBadParameter for a negative position or size; LSErrFileRead.
   FileGetEOF      LSErrFileRead for a file over 2 GB.
   FileGetPath     a path the caller releases.  FileGetFileSys  the default file system.
   FileFlush       LSErrFileWrite when the system cannot write the file out.
   FileReadStream, FileWriteStream  a stream over the file from its current position, which the
                   caller closes (LudoSupport 45) before it closes the file; LSErrFileWrite for
                   a write stream over a file open for reading only.
   ProcReadStreamSimple  a stream the caller closes; LSErrBadParameter without a procedure.
   FileSetBufferSize  answers the size it had (4096 at first); LSErrBadParameter for a size
                   below 1.
   StreamRead      LSErrBadParameter for a negative or over-2 GB size.
   StreamClose     frees the stream.
   PathLastName    fills the caller's text.
   DIStringRelease gives back a text of PathToDIString; null is ignored.
   PathFromDIString  a path the caller releases, from a device-independent path (absolute, or
                   relative to `relative`); LSErrBadParameter for none or an empty one.
   PathToURLString the path as a "file://" address (docs/views.md), in host memory the caller
                   frees.
   FileURL         the file's "file://" URL, percent-encoded, in host memory the caller frees
                   (Free); null for a file without a path.
   FixedMul        no raise (the product saturates).
   MatrixConcat, RectTransform  write the caller's result; LSErrBadParameter for a missing
                   matrix or rectangle.
   PathCopy        a path the caller releases; LSErrBadHandle for a path that does not exist.
   FileOpen        a file the caller closes (FileClose), written to *file; a file that cannot be
                   opened, or an unknown mode, is answered as its code (LSErrFileNotFound,
                   LSErrFileOpen, LSErrBadParameter), not raised. LSErrBadParameter without a
                   place for the file.
   FileSetEOF, FileWrite  LSErrBadParameter for a negative length or size or no buffer;
                   LSErrFileWrite when the system cannot write, or past 2 GB.
   FileNoteOpened  never raises (the library calls it outside a frame): 0, LSErrFileNotFound or
                   LSErrBadParameter as its answer.
   MemoryStream    a read stream over a copy of the bytes, which the caller closes;
                   LSErrBadParameter for a negative size or no data.
   StreamWrite     LSErrBadParameter for a negative or over-2 GB size or no buffer.
   ProcWriteStream, ProcReadStream  a stream the caller closes; LSErrBadParameter without a
                   procedure or (ProcReadStream) a valid handler record; a raise in the
                   caller's procedure comes back out. */
#define HFT_LudoSupport_LIST(X)                                                                    \
  X(LudoSupport, 1, Malloc, void*, (uint32_t size))                                                \
  X(LudoSupport, 2, Realloc, void*, (void* block, uint32_t size))                                  \
  X(LudoSupport, 3, Free, void, (void* block))                                                     \
  X(LudoSupport, 4, ErrorMessage, void, (LSErrorCode code, char* buffer, uint32_t size))           \
  X(LudoSupport, 6, TableServerNew, LSTableServer,                                                 \
    (LSAtom name, LSCallback provide, LSCallback destroy, void* clientData))                       \
  X(LudoSupport, 7, TableServerDestroy, void, (LSTableServer server))                              \
  X(LudoSupport, 8, TableNew, HFT, (LSTableServer server, uint32_t selectorCount))                 \
  X(LudoSupport, 9, TableDestroy, void, (HFT table))                                               \
  X(LudoSupport, 12, FixedMul, LSFixed, (LSFixed a, LSFixed b))                                    \
  X(LudoSupport, 14, FixedToText, void,                                                            \
    (LSFixed value, char* buffer, int32_t size, int32_t places))                                   \
  X(LudoSupport, 16, MatrixConcat, void,                                                           \
    (LSFixedMatrix * result, const LSFixedMatrix* first, const LSFixedMatrix* second))             \
  X(LudoSupport, 19, RectTransform, void,                                                          \
    (LSFixedRect * result, const LSFixedMatrix* matrix, const LSFixedRect* rect))                  \
  X(LudoSupport, 21, DefaultFileSys, LSFileSys, (void))                                            \
  X(LudoSupport, 22, PathToDIString, char*, (LSFileSys fs, LSPathName path, LSPathName relative))  \
  X(LudoSupport, 23, PathFromDIString, LSPathName,                                                 \
    (LSFileSys fs, const char* diPath, LSPathName relative))                                       \
  X(LudoSupport, 24, PathCopy, LSPathName, (LSFileSys fs, LSPathName path))                        \
  X(LudoSupport, 25, PathRelease, void, (LSFileSys fs, LSPathName path))                           \
  X(LudoSupport, 26, FileOpen, LSErrorCode,                                                        \
    (LSFileSys fs, LSPathName path, uint16_t mode, LSFile * out))                                  \
  X(LudoSupport, 27, FileDelete, void, (LSFileSys fs, LSPathName path))                            \
  X(LudoSupport, 29, FileClose, int32_t, (LSFile file))                                            \
  X(LudoSupport, 30, FileSetPos, void, (LSFile file, int32_t pos))                                 \
  X(LudoSupport, 32, FileSetEOF, void, (LSFile file, int32_t length))                              \
  X(LudoSupport, 33, FileGetEOF, int32_t, (LSFile file))                                           \
  X(LudoSupport, 34, FileRead, int32_t, (LSFile file, char* buffer, int32_t count))                \
  X(LudoSupport, 35, FileWrite, int32_t, (LSFile file, const char* buffer, int32_t count))         \
  X(LudoSupport, 36, FileFlush, void, (LSFile file))                                               \
  X(LudoSupport, 37, FileGetPath, LSPathName, (LSFile file))                                       \
  X(LudoSupport, 38, FileGetFileSys, LSFileSys, (LSFile file))                                     \
  X(LudoSupport, 40, FileReadStream, LSStm, (LSFile file, int32_t zero))                           \
  X(LudoSupport, 41, MemoryStream, LSStm, (const char* data, int32_t size))                        \
  X(LudoSupport, 42, ProcReadStreamSimple, LSStm, (LSStmReadProc proc, void* clientData))          \
  X(LudoSupport, 43, StreamRead, int32_t,                                                          \
    (void* buffer, int32_t one, int32_t count, LSStm stream))                                      \
  X(LudoSupport, 44, StreamWrite, int32_t,                                                         \
    (const void* buffer, int32_t one, int32_t count, LSStm stream))                                \
  X(LudoSupport, 45, StreamClose, void, (LSStm stream))                                            \
  X(LudoSupport, 52, PathFromData, LSPathName,                                                     \
    (LSFileSys fs, LSAtom pathType, const void* data, const void* data2))                          \
  X(LudoSupport, 54, FileSetBufferSize, int32_t, (LSFile file, int32_t size, int32_t unused))      \
  X(LudoSupport, 55, ProcWriteStream, LSStm,                                                       \
    (LSStmWriteProc proc, int32_t zero, void* clientData))                                         \
  X(LudoSupport, 56, FileWriteStream, LSStm, (LSFile file, int32_t zero))                          \
  X(LudoSupport, 57, TableValid, LSBool, (HFT table))                                              \
  X(LudoSupport, 62, PathParent, LSPathName, (LSFileSys fs, LSPathName path))                      \
  X(LudoSupport, 65, TempPath, LSPathName, (LSFileSys fs, LSPathName unused))                      \
  X(LudoSupport, 70, PathToURLString, char*, (LSFileSys fs, LSPathName path))                      \
  X(LudoSupport, 71, FileURL, char*, (LSFile file))                                                \
  X(LudoSupport, 72, FolderCreate, void, (LSFileSys fs, LSPathName folder))                        \
  X(LudoSupport, 73, FolderDelete, void, (LSFileSys fs, LSPathName folder))                        \
  X(LudoSupport, 77, FileNoteOpened, int32_t,                                                      \
    (LSFileSys fs, LSPathName path, uint32_t unused1, uint32_t unused2))                           \
  X(LudoSupport, 81, TableReplaceEntry, void,                                                      \
    (HFT table, uint32_t selector, LSCallback callback, uint32_t extensionID, uint32_t flags))     \
  X(LudoSupport, 83, ProcReadStream, LSStm, (const LSStmHandlerRec* handler, void* state))         \
  X(LudoSupport, 91, DIStringRelease, void, (LSFileSys fs, char* text))                            \
  X(LudoSupport, 98, PathLastName, void, (LSFileSys fs, LSPathName path, LSText out))              \
  X(LudoSupport, 103, TableVersion, uint32_t, (HFT table))

#endif
