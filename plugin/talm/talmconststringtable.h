// Read-only tables of zero-terminated strings in constant memory: entry i is the string that
// element first + i of the entries array points to. Each table answers an entry as a narrow
// or a 16-bit standard string, converting between the widths byte for unit (a unit's low
// byte going narrow). An index at or past the count throws std::range_error.
#ifndef PLUGIN_TALM_TALMCONSTSTRINGTABLE_H
#define PLUGIN_TALM_TALMCONSTSTRINGTABLE_H

#include <cstdint>
#include <string>

class ConstMemNarrowStringTable {
public:
  ConstMemNarrowStringTable(const char* const* entries, uint32_t first, uint32_t count)
      : m_entries(entries), m_first(first), m_count(count) {}
  virtual ~ConstMemNarrowStringTable() = default;
  virtual uint32_t GetEntryCount() const { return m_count; }
  std::string GetEntryNarrow(uint32_t i) const;
  std::u16string GetEntryWide(uint32_t i) const;

private:
  const char* const* m_entries;
  uint32_t m_first;
  uint32_t m_count;
};

class ConstMemWideStringTable {
public:
  ConstMemWideStringTable(const unsigned short* const* entries, uint32_t first, uint32_t count)
      : m_entries(entries), m_first(first), m_count(count) {}
  virtual ~ConstMemWideStringTable() = default;
  virtual uint32_t GetEntryCount() const { return m_count; }
  std::u16string GetEntryWide(uint32_t i) const;
  std::string GetEntryNarrow(uint32_t i) const;

private:
  const unsigned short* const* m_entries;
  uint32_t m_first;
  uint32_t m_count;
};

#endif
