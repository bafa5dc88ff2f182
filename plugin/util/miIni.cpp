/*
 * Stores and fetches typed items as blank-separated text in the host's string preferences,
 * addressed by section and key. Ini_Printf formats its arguments into one value and writes it;
 * Ini_Scanf reads the value back and walks through it, so both calls must name the same type
 * letters in the same order. The other savers and readers wrap these two for one string, one
 * integer or a numbered list. A miIni from Ini_New owns its section, while the wrappers build one
 * on the stack that borrows the caller's pointer.
 */
#include "miIni.h"

#include "plugin/util/miMemory.h"
#include "plugin/util/miStrings.h"
#include "plugin/shell/miHFT.h"
#include "hostapi/fixed.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const uint32_t kValueSize = 256; // 255 characters and the terminator
const uint32_t kKeySize = 32;
const uint32_t kMaxUnits = 63;

void importUI() {
  miUserInterfaceTable();
}

// The index goes straight after the key, so "Recent" with index 3 is stored as "Recent3". Just
// kIniNoIndex leaves the key as it is, since other uint16_t values are below it.
void storedKey(char* out, const char* key, uint16_t index) {
  if (index < kIniNoIndex)
    miSnprintfSAFE(out, kKeySize, "%s%d", key, index);
  else
    miSnprintfSAFE(out, kKeySize, "%s", key);
}

void append(char* value, const char* item) {
  if (value[0]) miStrncatSAFE(value, " ", kValueSize);
  miStrncatSAFE(value, item, kValueSize);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The hex groups after FE FF back into a marked string; false when a group is not four
// hexadecimal digits.
bool decodeMarked(const char* hex, char* out, int32_t size) {
  const std::size_t n = std::strlen(hex);
  if (n % 4) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (hexDigit(hex[i]) < 0) return false;
  if (size < 4) return true;
  out[0] = static_cast<char>(0xFE);
  out[1] = static_cast<char>(0xFF);
  int32_t at = 2;
  // Each pass needs four free bytes, two for the unit and two for the zeros written after the
  // loop. With size 8 two units fit: at goes from 2 to 4 to 6, and the terminator takes bytes 6
  // and 7.
  for (std::size_t i = 0; i + 4 <= n && size - at >= 4; i += 4) {
    out[at++] = static_cast<char>(hexDigit(hex[i]) << 4 | hexDigit(hex[i + 1]));
    out[at++] = static_cast<char>(hexDigit(hex[i + 2]) << 4 | hexDigit(hex[i + 3]));
  }
  out[at] = out[at + 1] = 0;
  return true;
}

// A run of blanks or commas counts as one separator. At the end of the text p stays on the
// terminator, so integers missing from a short value read as 0 and booleans as false.
const char* skipItem(const char* p) {
  while (*p && *p != ' ' && *p != ',')
    ++p;
  while (*p == ' ' || *p == ',')
    ++p;
  return p;
}

} // namespace

miIni* Ini_New() {
  miIni* ini = static_cast<miIni*>(LSSureCalloc(1, sizeof(miIni)));
  ini->section = miCopyStrImpl("Vettlers");
  return ini;
}

void Ini_Delete(miIni* ini) {
  if (!ini) return;
  LSIfNotNullFree(ini->section);
  LudoSupport_Free(ini);
}

void Ini_SetSection(miIni* ini, const char* section) {
  if (!section || (ini->section && miStrEq(ini->section, section))) return;
  LSIfNotNullFree(ini->section);
  ini->section = miCopyStrImpl(section);
}

// The letters in types decide how the variadic arguments are fetched, so they must match them
// exactly. An unknown letter, which here includes 'f', takes no argument and would shift the later
// ones.
int16_t Ini_Printf(miIni* ini, const char* key, uint16_t index, const char* types, ...) {
  char k[kKeySize];
  storedKey(k, key, index);
  char value[kValueSize] = {0};
  va_list ap;
  va_start(ap, types);
  for (const char* t = types; *t; ++t) {
    char item[130];
    switch (*t) {
    case 'b':
      append(value, va_arg(ap, int) ? "Y" : "N");
      break;
    case 'd':
      miSnprintfSAFE(item, sizeof item, "%d", va_arg(ap, int));
      append(value, item);
      break;
    case 'l':
      miSnprintfSAFE(item, sizeof item, "%ld", static_cast<long>(va_arg(ap, int32_t)));
      append(value, item);
      break;
    case 'x':
      LudoSupport_FixedToText(va_arg(ap, LSFixed), item, sizeof item, 9);
      append(value, item);
      break;
    case 's': {
      const char* s = va_arg(ap, const char*);
      if (!s) s = "";
      if (!miIsMarked(s)) {
        append(value, s);
        break;
      }
      // miStrlen counts the two bytes of the mark too, hence the minus 2. At 63 units the text is
      // 2 + 4 * 63 = 254 characters, which leaves room for the terminator in value.
      uint32_t units = (miStrlen(s) - 2) / 2;
      if (units > kMaxUnits) units = kMaxUnits - 1;
      // Writing starts at value[0], over any earlier items. A marked string must also be the last
      // item, since text appended after it would fail the digit check in decodeMarked.
      value[0] = static_cast<char>(0xFE);
      value[1] = static_cast<char>(0xFF);
      for (uint32_t i = 0; i < units; ++i)
        std::snprintf(value + 2 + 4 * i, 5, "%02x%02x", static_cast<unsigned char>(s[2 + 2 * i]),
                      static_cast<unsigned char>(s[3 + 2 * i]));
      value[2 + 4 * units] = 0;
      break;
    }
    default:
      break;
    }
  }
  va_end(ap);
  importUI();
  char* copy = miCopyStrImpl(value);
  LudoViewUserInterface_PrefPutString(ini->section, k, copy ? copy : value);
  LSIfNotNullFree(copy);
  return 1;
}

int16_t Ini_Scanf(miIni* ini, const char* key, uint16_t index, const char* types, ...) {
  char k[kKeySize];
  storedKey(k, key, index);
  char* stored = LudoView_PrefGetString(ini->section, k);
  if (!stored || !stored[0]) {
    LSIfNotNullFree(stored);
    return 0;
  }
  int16_t answer = 1;
  const char* p = stored;
  va_list ap;
  va_start(ap, types);
  for (const char* t = types; *t; ++t) {
    switch (*t) {
    case 'b':
      *va_arg(ap, LSBool*) = *p == 'Y';
      break;
    case 'd':
      *va_arg(ap, int16_t*) = static_cast<int16_t>(std::atoi(p));
      break;
    case 'l':
      *va_arg(ap, int32_t*) = static_cast<int32_t>(std::atol(p));
      break;
    case 'f':
      *va_arg(ap, float*) = static_cast<float>(std::atof(p));
      break;
    case 'x':
      *va_arg(ap, LSFixed*) = LSFixedFromDoublePlusHalf(std::atof(p));
      break;
    case 's': {
      char* out = va_arg(ap, char*);
      const int size = va_arg(ap, int);
      if (!out || size < 1) break;
      if (static_cast<unsigned char>(p[0]) == 0xFE && static_cast<unsigned char>(p[1]) == 0xFF) {
        if (!decodeMarked(p + 2, out, size)) {
          out[0] = 0;
          answer = 0; // a hand-edited value that is not ours
        }
      } else {
        miStrncpySAFE(out, p, static_cast<uint32_t>(size));
      }
      // A string runs to the end of the value, blanks included, so nothing is left for letters
      // after 's'.
      p += std::strlen(p);
      continue;
    }
    default:
      continue;
    }
    p = skipItem(p);
  }
  va_end(ap);
  LudoSupport_Free(stored);
  return answer;
}

void Ini_SaveString(const char* section, const char* key, const char* value) {
  // This miIni borrows section, hence the const_cast; it must not reach Ini_SetSection or
  // Ini_Delete, which would free the caller's string.
  miIni ini = {const_cast<char*>(section)};
  Ini_Printf(&ini, key, kIniNoIndex, "s", value ? value : "");
}

void Ini_SaveInt(const char* section, const char* key, int32_t value) {
  miIni ini = {const_cast<char*>(section)};
  Ini_Printf(&ini, key, kIniNoIndex, "l", value);
}

int16_t Ini_ReadString(const char* section, const char* key, const char* dflt, char* out,
                       int16_t size) {
  if (!out || size < 1) return 0;
  miIni ini = {const_cast<char*>(section)};
  if (!Ini_Scanf(&ini, key, kIniNoIndex, "s", out, static_cast<int>(size)))
    miStrncpySAFE(out, dflt ? dflt : "", static_cast<uint32_t>(size));
  return static_cast<int16_t>(miStrlen(out));
}

int32_t Ini_ReadInt(const char* section, const char* key, int32_t dflt) {
  miIni ini = {const_cast<char*>(section)};
  int32_t v = dflt;
  if (!Ini_Scanf(&ini, key, kIniNoIndex, "l", &v)) return dflt;
  return v;
}

// Each entry gets its own key, so "Home" with three values fills Home0, Home1 and Home2. A null
// entry is skipped and its stored value stays.
void Ini_SaveURL(const char* key, char** values, int16_t count) {
  miIni ini = {const_cast<char*>("URL")};
  for (int16_t i = 0; i < count; ++i)
    if (values[i]) Ini_Printf(&ini, key, static_cast<uint16_t>(i), "s", values[i]);
}

void Ini_RestoreURL(const char* key, char** buffers, int16_t count, int16_t size) {
  miIni ini = {const_cast<char*>("URL")};
  for (int16_t i = 0; i < count; ++i)
    if (buffers[i]) Ini_Scanf(&ini, key, static_cast<uint16_t>(i), "s", buffers[i], int(size));
}
