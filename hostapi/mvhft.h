// "MVHFT": the script engine (optional). Contexts own values and objects; value handles are
// owned by the flag they were made with (0: the caller destroys them with ValDestroy; 1: the
// engine frees them when the outermost ContextEnter/ContextLeave bracket open at their making
// closes, or with the context). Object handles are counted references: ValGetObject,
// ObjectCreate and ObjectCreateWithProto give one, ObjectAcquire adds one, ObjectDestroy drops
// one; ContextGetGlobalObject and DocObjFromPDDoc give none. Strings go in dual-width (FE FF
// starts UTF-16BE, else PDFDocEncoding bytes); ValGetUCString answers FE FF + UTF-16BE + 00 00.
// String blocks come from host memory: a block got with flag 0 is the caller's (ContextAlloc
// with size 0 or LudoSupport 3 frees it), one got with flag 1 is the engine's.
#ifndef HOSTAPI_MVHFT_H
#define HOSTAPI_MVHFT_H

#include "types.h"

#define HFT_MV_NAME "MVHFT"
#define HFT_MV_VERSION 0x100u

#ifdef __cplusplus
extern "C" {
#endif
typedef struct _s_MVContextRec* MVContext;
typedef struct _s_MVObjectRec* MVObject;
typedef struct _s_MVValRec* MVVal;
typedef struct _s_MVScriptRec* MVScript;
typedef struct _s_MVExecRec* MVExec;
typedef struct _s_MVClassRec* MVClass;

/* Who owns a value made by ValCreate... or a string block of ValGetString and ValGetUCString
   (the flag argument). */
#define MVCallerOwned ((LSBool)0) /* the caller: ValDestroy, or ContextAlloc size 0 */
#define MVEngineOwned ((LSBool)1) /* the engine: freed when its scope closes */

/* Value types (ValGetType). */
typedef int32_t MVValType;
#define MVValBoolean ((MVValType)0)
#define MVValNumber ((MVValType)1)
#define MVValObject ((MVValType)2)
#define MVValString ((MVValType)3)
#define MVValUndefined ((MVValType)4)
#define MVValNull ((MVValType)5)
#define MVValText ((MVValType)6)

/* A property getter or setter: the object, the property's name, the value read or written. */
typedef LSBool (*MVGetSetProc)(MVObject obj, char* name, MVVal val);
/* A method: the object, the method's name, the argument array (or null), the result. Also the
   shape of a finaliser, which is called with the object alone. */
typedef LSBool (*MVCallProc)(MVObject obj, char* name, MVObject args, MVVal result);
/* An error reporter: the context, two numbers (0 and 0 for a script exception), the message. */
typedef LSBool (*MVErrorReporterProc)(MVContext ctx, int32_t a, int32_t b, char* message,
                                      void* client);
/* One property of an enumeration (ObjectEnum: 8-bit names; ObjectEnumUCS: FE FF + UTF-16BE). */
typedef LSBool (*MVEnumProc)(MVObject obj, char* name, MVVal val, void* client);

/* ParseArgs: one row per parameter, ended by a row whose name is null. A missing argument takes
   the default; a parameter without one (hasDefault 0) must be given. */
typedef struct _s_MVArgDesc {
  const char* name;
  MVValType type; /* MVValNumber, MVValString, MVValBoolean or MVValObject; MVValUndefined: any */
  LSBool hasDefault;
  double numberDefault;
  const char* stringDefault;
} MVArgDesc;
/* ParseArgs's error information: the error code and the index of the parameter at fault. */
#define MVErrArgMissing 1
#define MVErrArgType 2
#ifdef __cplusplus
}
#endif

/* Raises and ownership (ownership: the rule at the top of this file; docs/script-engine.md has
   the details). A context, value, object, script or run handle that is not live raises
   LSErrBadHandle, as does an object whose last reference went, for the calls that need the
   object. A missing name, procedure, source or text raises LSErrBadParameter. Script errors do
   not raise: they become the context's pending exception, the error reporters are told, and the
   call answers false (LSBool calls) or its empty answer.
   ContextGetPrimary  the primary context, made on first use: LSErrNoMemory or LSErrGeneral when
                   the engine cannot start.
   ContextAlloc    resizes the block (null: a new one), size 0 frees it; the block is the
                   caller's. LSErrBadParameter for a negative size, LSErrNoMemory.
   ContextLeave    LSErrBadParameter when left more often than entered.
   ValCreate...    a new value owned as the flag says; LSErrGeneral when the engine cannot store
                   it.
   ValGetString, ValGetUCString  a host block owned as the flag says; LSErrGeneral for a value
                   that cannot be read as a string, LSErrNoMemory.
   ValGetObject    a new reference (null for a value that holds no object).
   ObjectCreate, ObjectCreateWithProto  a new reference; LSErrGeneral when the engine cannot make
                   the object.
   ObjectSet...Proc, ObjectSetPrivateData, ObjectDeleteProp  LSErrBadParameter for an object
                   ObjectCreate did not make (the procedures) or a missing name or key.
   ObjectDestroy   drops a reference; LSErrBadParameter for one the caller does not hold.
   ObjectEnum, ObjectGet, ObjectSet, ObjectCall  run script code: a raise in the caller's
                   procedure comes back out with its code; LSErrBadParameter for a key that
                   cannot be read as a name.
   ObjectCreateArrayFromMVVals  a new reference; LSErrBadParameter for a bad value array.
   ObjectGetClass, ClassGetName  the engine's interned class; the name lives with the engine.
   ExecCreate, ScriptCreate  a handle the caller destroys (ExecDestroy, ScriptDestroy).
   ExecScript      LSErrBadParameter for a script of another context.
   ParseArgs       LSErrBadParameter without a description; argument faults are answered in
                   errorInfo, not raised.
   EventGetHolder, ContextGetGlobalObject, DocObjFromPDDoc  objects the engine holds (no
                   reference for the caller). EventEnd raises LSErrBadParameter for no open use.
   EvalScript      LSErrBadParameter without a text. */
#define HFT_MV_LIST(X)                                                                             \
  X(MV, 1, ContextGetPrimary, MVContext, (void))                                                   \
  X(MV, 2, ContextGetGlobalObject, MVObject, (MVContext ctx))                                      \
  X(MV, 5, ContextInsertErrorReporter, void,                                                       \
    (MVContext ctx, MVErrorReporterProc proc, LSBool flag, void* client))                          \
  X(MV, 6, ContextEraseErrorReporter, void,                                                        \
    (MVContext ctx, MVErrorReporterProc proc, void* client))                                       \
  X(MV, 7, ContextAlloc, void*, (MVContext ctx, void* block, int32_t size))                        \
  X(MV, 8, ContextEnter, void, (MVContext ctx))                                                    \
  X(MV, 9, ContextLeave, void, (MVContext ctx))                                                    \
  X(MV, 10, ValCreate, MVVal, (MVContext ctx, LSBool flag))                                        \
  X(MV, 11, ValCreateInt32, MVVal, (MVContext ctx, LSBool flag, int32_t v))                        \
  X(MV, 12, ValCreateUns32, MVVal, (MVContext ctx, LSBool flag, uint32_t v))                       \
  X(MV, 13, ValCreateBoolean, MVVal, (MVContext ctx, LSBool flag, LSBool v))                       \
  X(MV, 14, ValCreateDouble, MVVal, (MVContext ctx, LSBool flag, double v))                        \
  X(MV, 15, ValCreateString, MVVal, (MVContext ctx, LSBool flag, const char* v))                   \
  X(MV, 16, ValCreateObject, MVVal, (MVContext ctx, LSBool flag, MVObject v))                      \
  X(MV, 17, ValCreateVal, MVVal, (MVContext ctx, LSBool flag, MVVal v))                            \
  X(MV, 18, ValDestroy, void, (MVVal val))                                                         \
  X(MV, 19, ValGetType, MVValType, (MVVal val))                                                    \
  X(MV, 20, ValGetInt32, int32_t, (MVVal val))                                                     \
  X(MV, 21, ValGetUns32, uint32_t, (MVVal val))                                                    \
  X(MV, 22, ValGetBool, LSBool, (MVVal val))                                                       \
  X(MV, 23, ValGetDouble, double, (MVVal val))                                                     \
  X(MV, 24, ValGetString, char*, (MVVal val, LSBool flag))                                         \
  X(MV, 25, ValGetUCString, char*, (MVVal val, LSBool flag))                                       \
  X(MV, 26, ValGetObject, MVObject, (MVVal val, LSBool flag))                                      \
  X(MV, 27, ValSetInt32, void, (MVVal val, int32_t v))                                             \
  X(MV, 28, ValSetUns32, void, (MVVal val, uint32_t v))                                            \
  X(MV, 29, ValSetBoolean, void, (MVVal val, LSBool v))                                            \
  X(MV, 30, ValSetDouble, void, (MVVal val, double v))                                             \
  X(MV, 31, ValSetString, void, (MVVal val, const char* v))                                        \
  X(MV, 32, ValSetObject, void, (MVVal val, MVObject v))                                           \
  X(MV, 33, ValSetUndefined, void, (MVVal val))                                                    \
  X(MV, 34, ValSetNull, void, (MVVal val))                                                         \
  X(MV, 36, ValGetContext, MVContext, (MVVal val))                                                 \
  X(MV, 37, ObjectCreate, MVObject,                                                                \
    (MVContext ctx, LSBool flag, const char* className, MVObject other))                           \
  X(MV, 38, ObjectCreateWithProto, MVObject,                                                       \
    (MVContext ctx, LSBool flag, const char* className, MVObject prototype))                       \
  X(MV, 40, ObjectDestroy, void, (MVObject obj))                                                   \
  X(MV, 42, ObjectSetGetProc, void, (MVObject obj, MVGetSetProc proc))                             \
  X(MV, 43, ObjectSetSetProc, void, (MVObject obj, MVGetSetProc proc))                             \
  X(MV, 45, ObjectSetPreciseGetProc, void, (MVObject obj, const char* name, MVGetSetProc proc))    \
  X(MV, 46, ObjectSetPreciseSetProc, void, (MVObject obj, const char* name, MVGetSetProc proc))    \
  X(MV, 47, ObjectSetPreciseCallProc, void, (MVObject obj, const char* name, MVCallProc proc))     \
  X(MV, 48, ObjectDeleteProp, void, (MVObject obj, const char* name))                              \
  X(MV, 49, ObjectSetDestructProc, void, (MVObject obj, MVCallProc proc))                          \
  X(MV, 50, ObjectSetPrivateData, void, (MVObject obj, const char* key, void* data))               \
  X(MV, 51, ObjectGetPrivateData, void*, (MVObject obj, const char* key))                          \
  X(MV, 52, ObjectEnum, void, (MVObject obj, MVEnumProc proc, void* client))                       \
  X(MV, 53, ObjectGet, LSBool, (MVObject obj, MVVal key, MVVal result))                            \
  X(MV, 54, ObjectSet, LSBool, (MVObject obj, MVVal key, MVVal val))                               \
  X(MV, 55, ObjectCall, LSBool, (MVObject obj, const char* name, MVObject args, MVVal result))     \
  X(MV, 57, ObjectGetLen, int32_t, (MVObject obj))                                                 \
  X(MV, 59, ObjectCreateArrayFromMVVals, MVObject,                                                 \
    (MVContext ctx, MVVal * vals, int32_t count, LSBool flag))                                     \
  X(MV, 60, ObjectGetClass, MVClass, (MVObject obj))                                               \
  X(MV, 61, ObjectGetContext, MVContext, (MVObject obj))                                           \
  X(MV, 66, ExecCreate, MVExec, (MVObject obj, LSBool flag))                                       \
  X(MV, 67, ExecDestroy, void, (MVExec exec))                                                      \
  X(MV, 68, ExecScript, LSBool, (MVExec exec, MVScript script, MVVal result, LSBool flag))         \
  X(MV, 75, ScriptCreate, MVScript,                                                                \
    (MVContext ctx, LSBool flag, const char* source, const char* name, int32_t line))              \
  X(MV, 76, ScriptDestroy, void, (MVScript script))                                                \
  X(MV, 83, ClassGetName, const char*, (MVClass cls))                                              \
  X(MV, 88, ReportError, LSBool,                                                                   \
    (MVObject obj, const char* name, MVObject args, int32_t error, int32_t info))                  \
  X(MV, 92, ParseArgs, LSBool,                                                                     \
    (MVObject args, const MVArgDesc* desc, MVVal* values, int32_t* errorInfo))                     \
  X(MV, 96, EventGetHolder, MVObject, (MVContext ctx, LSBool flag))                                \
  X(MV, 97, EventBegin, void, (MVObject holder))                                                   \
  X(MV, 98, EventEnd, void, (void))                                                                \
  X(MV, 103, ObjectIsArrayObject, LSBool, (MVObject obj))                                          \
  X(MV, 104, ObjectGetClassName, const char*, (MVObject obj))                                      \
  X(MV, 111, DocObjFromPDDoc, MVObject, (PDDoc doc))                                               \
  X(MV, 115, ValSetText, void, (MVVal val, LSText text))                                           \
  X(MV, 116, ValCreateText, MVVal, (MVContext ctx, LSBool flag, LSText text))                      \
  X(MV, 117, ValGetText, LSText, (MVVal val))                                                      \
  X(MV, 120, ObjectSetPropertyReadOnly, LSBool, (MVObject obj, MVVal name, LSBool on))             \
  X(MV, 121, ObjectGetPropertyReadOnly, LSBool, (MVObject obj, MVVal name, uint16_t * on))         \
  X(MV, 122, ObjectSetPropertyPermanent, LSBool, (MVObject obj, MVVal name, LSBool on))            \
  X(MV, 123, ObjectSetPropertyEnumerable, LSBool, (MVObject obj, MVVal name, LSBool on))           \
  X(MV, 129, ScriptCreateFromPlatformUCSString, MVScript,                                          \
    (MVContext ctx, LSBool flag, const uint16_t* source, const char* name, int32_t line))          \
  X(MV, 131, ValIsCallable, LSBool, (MVVal val))                                                   \
  X(MV, 132, GetPendingException, LSBool, (MVContext ctx, MVVal val))                              \
  X(MV, 134, NewException, LSBool,                                                                 \
    (MVObject obj, const char* name, const char* kind, const char* message, MVVal out))            \
  X(MV, 138, ObjectAcquire, void, (MVObject obj))                                                  \
  X(MV, 140, ObjectGetDestructProc, MVCallProc, (MVObject obj))                                    \
  X(MV, 141, ObjectGetSetProc, MVGetSetProc, (MVObject obj))                                       \
  X(MV, 144, EventSetTarget, void, (MVObject holder, MVObject docObject))                          \
  X(MV, 153, EvalScript, LSBool,                                                                   \
    (void* reserved, const char* source, MVObject holder, MVVal result, LSBool a, LSBool b))       \
  X(MV, 169, ObjectEnumUCS, void, (MVObject obj, MVEnumProc proc, void* client))

#endif
