/*
 * Looks up an entry in the table's own width and derives the other width from that result, so one
 * method per class does the bounds check.
 */
#include "talmconststringtable.h"

#include "talmstringutils.h"

#include <stdexcept>

std::string ConstMemNarrowStringTable::GetEntryNarrow(uint32_t i) const {
  if (i >= GetEntryCount()) throw std::range_error("ConstMemNarrowStringTable::GetEntryNarrow i");
  // Adding as size_t keeps large 32-bit values from wrapping where size_t is wider.
  const char* s = m_entries[size_t(m_first) + i];
  return s ? std::string(s) : std::string();
}

std::u16string ConstMemNarrowStringTable::GetEntryWide(uint32_t i) const {
  return ConvertNarrowStringToWide(GetEntryNarrow(i));
}

std::u16string ConstMemWideStringTable::GetEntryWide(uint32_t i) const {
  if (i >= GetEntryCount()) throw std::range_error("ConstMemWideStringTable::GetEntryNarrow i");
  const unsigned short* s = m_entries[size_t(m_first) + i];
  std::u16string out;
  // A null entry gives an empty string, as in the narrow table.
  for (; s && *s; ++s)
    out.push_back(static_cast<char16_t>(*s));
  return out;
}

std::string ConstMemWideStringTable::GetEntryNarrow(uint32_t i) const {
  return ConvertWideStringToNarrow(GetEntryWide(i));
}
