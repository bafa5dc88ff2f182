// A keyed settings store over the host's string preferences (read with LudoView 366, written
// with LudoViewUserInterface 73): a section, and under each key one value that holds several
// typed items separated by blanks.
//
// Type letters: 'b' a 16-bit boolean ("Y" / "N"), 'd' an int (read into an int16_t), 'l' a
// 32-bit integer (int32_t), 'f' a float (read only), 'x' a 16.16 fixed number, 's' a C string
// (read: a buffer and its int16 size). A marked (UTF-16) string is written as FE FF and four
// lowercase hexadecimal digits per unit, and takes the whole value: items before it are
// dropped. Values hold at most 255 characters (so at most 63 units of a marked string) and
// stored keys 31.
#ifndef PLUGIN_UTIL_MIINI_H
#define PLUGIN_UTIL_MIINI_H

#include "hostapi/types.h"

#include <cstdint>

struct miIni {
  char* section; // host memory; "Vettlers" at first
};

const uint16_t kIniNoIndex = 0xFFFF; // the key is stored as it is, not as key and index

miIni* Ini_New();
void Ini_Delete(miIni* ini);
void Ini_SetSection(miIni* ini, const char* section);
int16_t Ini_Printf(miIni* ini, const char* key, uint16_t index, const char* types, ...);
// 0 when the key has no value (or an empty one, or a marked string whose digits are not
// hexadecimal); 1 otherwise, whether or not every item was there.
int16_t Ini_Scanf(miIni* ini, const char* key, uint16_t index, const char* types, ...);
void Ini_SaveString(const char* section, const char* key, const char* value);
void Ini_SaveInt(const char* section, const char* key, int32_t value);
int16_t Ini_ReadString(const char* section, const char* key, const char* dflt, char* out,
                       int16_t size);
int32_t Ini_ReadInt(const char* section, const char* key, int32_t dflt);
void Ini_SaveURL(const char* key, char** values, int16_t count);
void Ini_RestoreURL(const char* key, char** buffers, int16_t count, int16_t size);

#endif
