// Host memory, dual-width C strings, UTF-16 character helpers, small tokenisers, rounding
// and the raise-aware page holder.
//
// A dual-width string that begins with the bytes FE FF holds UTF-16BE units from byte 0 on
// (the mark is the first unit), ended by a 0x0000 unit; any other string is an 8-bit C
// string. Lengths are in bytes, mark included, terminator excluded.
#ifndef PLUGIN_UTIL_MIUTILS_H
#define PLUGIN_UTIL_MIUTILS_H

#include "hostapi/types.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <new>

// ---- host memory ----
void* LScalloc(uint32_t count, uint32_t size);
void* LSSureMalloc(uint32_t size);
void* LSSureCalloc(uint32_t count, uint32_t size);
void* LSSureRealloc(void* block, uint32_t size);
void LSIfNotNullFree(void* block);
void* miCopyMem(const void* source, uint32_t size);
char* miCopyStrImpl(const char* s);

// Objects that live in host memory, zero-filled; out of memory raises error 2.
class CmiAlloc {
public:
  static void* operator new(std::size_t size);
  static void* operator new[](std::size_t size);
  static void operator delete(void* p) noexcept;
  static void operator delete[](void* p) noexcept;
};

// The same policy as a standard allocator, for the library's maps and strings.
template <class T> class CmiAllocator {
public:
  using value_type = T;
  CmiAllocator() noexcept = default;
  template <class U> CmiAllocator(const CmiAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > UINT32_MAX / sizeof(T)) LSSureCalloc(UINT32_MAX, UINT32_MAX); // raises error 2
    return static_cast<T*>(
        LSSureCalloc(static_cast<uint32_t>(n), static_cast<uint32_t>(sizeof(T))));
  }
  void deallocate(T* p, std::size_t) noexcept { LSIfNotNullFree(p); }
  template <class U> bool operator==(const CmiAllocator<U>&) const noexcept { return true; }
  template <class U> bool operator!=(const CmiAllocator<U>&) const noexcept { return false; }
};

// ---- dual-width strings ----
bool miIsMarked(const char* s);
uint32_t miStrlen(const char* s);
uint32_t miUCSStrlen(const char* s);
LSBool miStrEmpty(const char* s);
LSBool miStrEq(const char* a, const char* b);
int miStrcmp(const char* a, const char* b);
int miStricmp(const char* a, const char* b);
int miStrncmp(const char* a, const char* b, uint32_t n);
int miUCSStrncmp(const char* a, const char* b, uint32_t n);
int miUCSStrnicmp(const char* a, const char* b, uint32_t n);
char* miStrchr(const char* s, int c);
char* miStrrchr(const char* s, int c);
char* miStrstr(const char* h, const char* n);
char* miUCSStrstr(const char* h, const char* n);
char* miUCSStrchr_(const char* s, int c);
void miStrcpySAFE(char* d, const char* s);
void miStrcatSAFE(char* d, const char* s);
LSBool miStrncpySAFE(char* d, const char* s, uint32_t size);
LSBool miStrncpy_StandardSAFE(char* d, const char* s, uint32_t n);
LSBool miStrncatSAFE(char* d, const char* s, uint32_t size);
uint32_t miCountStr(const char* s, const char* pattern);
void miReplaceStrSAFE(char* d, const char* s, const char* find, const char* repl);
void miReplaceStrExSAFE(char* d, const char* s, const char* find, uint32_t findLen,
                        const char* repl, uint32_t replLen);
char* miStrlwr(char* s);
char* miStrupr(char* s);
void miTranslate(char* s, char from, char to);
void miMemsetSAFE(void* d, int c, std::size_t n);
void miMemcpySAFE(void* d, const void* s, std::size_t n);
void miMemmoveSAFE(void* d, const void* s, std::size_t n);
char* miStrcpy_localSAFE(char* d, const char* s);
char* miStrcat_localSAFE(char* d, const char* s);
int miSprintfSAFE(char* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
int miVsprintfSAFE(char* s, const char* format, va_list ap);
int miSnprintfSAFE(char* s, uint32_t max, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int miVsnprintfSAFE(char* s, uint32_t max, const char* format, va_list ap);
int32_t miAtoi(const char* s);
int32_t miAtol(const char* s);
char* miItoa(int32_t value, char* d);

// ---- UTF-16 character helpers (native units) ----
LSBool miIsspace(int c);
LSBool miUCSIsSpace(uint32_t c);
LSBool miUCSIsComma(uint32_t c);
LSBool miUCSIsQuote(uint32_t c, uint16_t* partner);
LSBool miUCSIsDigit(uint32_t c, LSBool asciiOnly);
uint16_t miGetUserNativeZeroDigit();
LSBool miIsCurrentKeyBoardRightToLeft();
uint16_t* miUCSStrchr(const uint16_t* units, uint32_t codePoint);
uint16_t* miUCSStrrchr(const uint16_t* units, uint32_t codePoint);
LSBool miUCSStrip(uint16_t* units);
LSBool miUCSStripAll(uint16_t* units);
LSBool miStrip(char* s);
LSBool miStripAll(char* s);

// ---- paths and tokenisers ----
void miSubstituteDots(char* path);
char* miSnarfEntry(const char* s, uint32_t* position, LSBool keepEscapes);
const char* miSnarf(const char* s, const char* start, const char* end, char* out, uint32_t max);
const char* miStrftime(const char* format);

// ---- rounding ----
int32_t miFloor(double x);
int32_t miCeil(double x);
int32_t miRoundToInt(double x);

// ---- the page holder ----
// Holds a host page and releases it when it goes out of scope, or when a raise passes through
// it: on the stack it is its own exception frame.
class CSmartPDPage {
public:
  CSmartPDPage();
  explicit CSmartPDPage(PDPage page);
  ~CSmartPDPage();
  CSmartPDPage(const CSmartPDPage&) = delete;
  CSmartPDPage& operator=(const CSmartPDPage&) = delete;

  CSmartPDPage& operator=(PDPage page);
  PDPage get() const { return fPage; }
  operator PDPage() const { return fPage; }

  static void _ra_handleRaise(void* holder);

private:
  void pushIfOnStack(const void* probe);
  bool onStack(const void* probe) const;

  uint16_t fPopped;
  uint16_t fNoFrame;
  PDPage fPage;
  bool fPushed;
};

#endif
