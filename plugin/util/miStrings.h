// Dual-width C strings.
//
// A dual-width string that begins with the bytes FE FF holds UTF-16BE units from byte 0 on
// (the mark is the first unit), ended by a 0x0000 unit; any other string is an 8-bit C
// string. Lengths are in bytes, mark included, terminator excluded.
#ifndef PLUGIN_UTIL_MISTRINGS_H
#define PLUGIN_UTIL_MISTRINGS_H

#include "hostapi/types.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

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

#endif
