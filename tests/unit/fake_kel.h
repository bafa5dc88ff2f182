// A tiny in-memory object model behind the host's "Kel" table, for unit tests that need PDF
// objects without documents. install() fills the Kel slots it models; the builders make
// objects directly (host side, not through the table).
#ifndef TESTS_UNIT_FAKE_KEL_H
#define TESTS_UNIT_FAKE_KEL_H

#include "hostapi/kel.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace fakekel {

// Forgets every object and fills the host's Kel table (call after the library is attached).
void install();

KelObj null();
KelObj integer(int32_t value);
KelObj real(int32_t whole);
KelObj boolean(bool value);
KelObj name(const char* text);
KelObj string(const char* text);
KelObj dict(std::initializer_list<std::pair<const char*, KelObj>> entries = {});
KelObj array(std::initializer_list<KelObj> elements = {});
KelObj stream(KelObj dictionary);
void put(KelObj dictionary, const char* key, KelObj value);
void append(KelObj array, KelObj element);
// Makes obj an indirect object with that number and generation; answers obj.
KelObj indirect(KelObj obj, uint32_t number, uint16_t generation = 0);

// How many times Kel 4 (enumerate) was called since install() or the last reset.
std::size_t enumCalls();
void resetEnumCalls();

} // namespace fakekel

#endif
