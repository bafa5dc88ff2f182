// TALMString: the library's Unicode string. Its text lives in a copy-on-write memory storage
// behind a 4-byte info word (bit 31: UTF-16 when set, else UTF-8; bit 30 reserved and carried
// over; bits 0-29 the cached number of code points). A string keeps the encoding it has: text
// added to it is transcoded into that encoding in portions through a 1024-byte stack buffer.
// An empty storage is the empty string and counts as UTF-8. Positions and counts are
// character (code point) indexes; a failed search answers 0xFFFFFFFF.
#ifndef PLUGIN_TALM_TALMSTRING_H
#define PLUGIN_TALM_TALMSTRING_H

#include "talmmemstorage.h"
#include "talmunicode.h"

#include <cstdint>
#include <string>

// The answerer of strings: blocks from an allocator, counted as a static object.
class TALMStringQuestionAnswerer
    : public TALMStaticCounting<TALMMemStorageAllocatorQuestionAnswerer> {
public:
  explicit TALMStringQuestionAnswerer(const TALMSafeRefcountPointer<AllocatorBase>& allocator = {})
      : TALMStaticCounting(allocator, nullptr) {}
};

// Made at first use, with no allocator: a string that needs memory before
// TALMStringSetDefaultAllocator throws TALMMemoryException.
TALMStringQuestionAnswerer& DefaultStringAnswerer();
void TALMStringSetDefaultAllocator(const TALMRefcountPointer<AllocatorBase>& allocator);

template <class T> uint32_t StrLen(const T* s, T terminator) {
  uint32_t n = 0;
  if (s)
    while (s[n] != terminator)
      ++n;
  return n;
}
template <class T> uint32_t StrLen(const T* s, T terminator, uint32_t max) {
  uint32_t n = 0;
  if (s)
    while (n < max && s[n] != terminator)
      ++n;
  return n;
}
inline uint32_t StrLenW(const unsigned short* s) {
  return StrLen<unsigned short>(s, 0);
}
inline uint32_t StrLenW(const unsigned short* s, uint32_t max) {
  return StrLen<unsigned short>(s, 0, max);
}
inline uint32_t StrLenUCS4(const wchar_t* s) {
  return StrLen<wchar_t>(s, 0);
}

class TALMString {
public:
  enum Encoding : uint32_t { kUTF8 = 0, kUTF16 = 1 };
  static constexpr uint32_t kNotFound = 0xFFFFFFFFu;
  static constexpr uint32_t kCountMask = 0x3FFFFFFFu;
  static constexpr uint32_t kUTF16Bit = 0x80000000u;
  static constexpr uint32_t kFlagBits = 0xC0000000u;

  struct TempBuffer {
    uint8_t* data;
    uint32_t size;
  };

  class const_iterator {
  public:
    const_iterator() = default;
    const_iterator& Increment(uint32_t n);
    // Steps one character; never beyond the end of the text.
    void InnerIncrementOnce(Encoding e);
    // Steps back one character; never before the text. The index stays.
    void InnerDecrementOnce(Encoding e);
    const_iterator& operator++() { return Increment(1); }
    const_iterator& operator--();
    // The code point here (not at the end).
    wchar_t operator*() const;
    bool operator==(const const_iterator& o) const { return m_pos == o.m_pos; }
    bool operator!=(const const_iterator& o) const { return m_pos != o.m_pos; }
    uint32_t GetIndex() const { return m_index; }
    uint32_t Offset() const { return m_pos.Offset(); }
    const TALMString* GetString() const { return m_string; }
    const TALMMemStorage::const_iterator& GetStoragePosition() const { return m_pos; }

  protected:
    friend class TALMString;
    TALMMemStorage::const_iterator m_pos;
    const TALMString* m_string = nullptr;
    uint32_t m_index = 0;
  };
  class iterator : public const_iterator {};

  TALMString();
  explicit TALMString(TALMMemStorageQuestionAnswerer& answerer);
  TALMString(const TALMString& other) = default;
  // Units taken as UCS-2; the string is UTF-16.
  TALMString(const unsigned short* s, uint32_t n);
  explicit TALMString(const unsigned short* s);
  TALMString(const unsigned short* s, TALMMemStorageQuestionAnswerer& answerer);
  // Each byte is the code point of its value; the string is UTF-8.
  TALMString(const char* s, uint32_t n);
  explicit TALMString(const char* s);
  // Each value is a code point; the string is UTF-8.
  TALMString(const wchar_t* s, uint32_t n);
  explicit TALMString(const wchar_t* s);
  // UTF-8 whatever the source's encoding.
  TALMString(const const_iterator& first, const const_iterator& last);
  TALMString(const const_iterator& first, const const_iterator& last,
             TALMMemStorageQuestionAnswerer& answerer);
  ~TALMString() = default;

  TALMString& appendUTF8(const char* p, uint32_t n);
  TALMString& appendUTF8(const char* p) { return appendUTF8(p, StrLen<char>(p, 0)); }
  TALMString& appendUTF16(const unsigned short* p, uint32_t n);
  TALMString& appendUTF16(const unsigned short* p) { return appendUTF16(p, StrLenW(p)); }
  TALMString& appendUCS2(const unsigned short* p, uint32_t n);
  TALMString& appendUCS2(const unsigned short* p) { return appendUCS2(p, StrLenW(p)); }
  TALMString& appendUCS4(const wchar_t* p, uint32_t n);
  TALMString& appendUCS4(const wchar_t* p) { return appendUCS4(p, StrLenUCS4(p)); }
  TALMString& appendNoEncoding(const char* p, uint32_t n);
  TALMString& appendNoEncoding(const char* p) { return appendNoEncoding(p, StrLen<char>(p, 0)); }
  TALMString& append(const wchar_t* p, uint32_t n) { return appendUCS4(p, n); }
  TALMString& append(const wchar_t* p) { return appendUCS4(p); }
  TALMString& append(const unsigned short* p, uint32_t n) { return appendUCS2(p, n); }
  TALMString& append(const unsigned short* p) { return appendUCS2(p); }
  TALMString& append(const char* p, uint32_t n) { return appendNoEncoding(p, n); }
  TALMString& append(const char* p) { return appendNoEncoding(p); }
  TALMString& append(uint32_t n, wchar_t c);
  TALMString& append(const const_iterator& first, const const_iterator& last);
  TALMString& append(const TALMString& s) { return append(s.begin(), s.end()); }

  TALMString& assign(const TALMString& s);
  TALMString& operator=(const TALMString& s) { return assign(s); }
  TALMString& assign(const unsigned short* s, uint32_t n);
  TALMString& assign(const unsigned short* s);
  TALMString& operator=(const unsigned short* s) { return assign(s); }
  TALMString& assign(uint32_t n, wchar_t c);

  // Empties the storage when it holds characters or text bytes (also an unfinished UTF-8
  // sequence that no character counts), so the next text starts clean and chooses its
  // encoding again; a string that is only an info word keeps it.
  iterator erase();

  uint32_t size() const { return GetInfoWord() & kCountMask; }
  uint32_t length() const { return size(); }
  Encoding GetEncoding() const { return (GetInfoWord() & kUTF16Bit) ? kUTF16 : kUTF8; }
  uint32_t GetInfoWord() const;
  void SetInfoWord(uint32_t w);
  uint32_t CalculateLength() const;
  void ReserveAdditionalStorageSpace(uint32_t n);
  TALMMemStorageQuestionAnswerer* GetAnswerer() const { return m_storage.GetAnswerer(); }
  const TALMMemStorage& GetStorage() const { return m_storage; }

  iterator begin();
  iterator end();
  const_iterator begin() const;
  const_iterator end() const;

  uint32_t GetMaxUTF8Len() const;
  bool GetUTF8Data(unsigned char* buf, uint32_t size, uint32_t& written) const;
  uint32_t GetMaxUTF16Len() const;
  bool GetUTF16Data(unsigned char* buf, uint32_t size, uint32_t& written) const;
  std::string GetSTLString() const;
  std::string GetTruncatedSTLString() const;
  std::wstring GetSTLWString() const;
  void AppendToSTLWString(std::wstring& out) const;

  // One transcoding portion of a range of a string (UTF-8 source for ToUTF16, UTF-16 source
  // for ToUTF8) into buf; first advances by what was consumed. True while source remains.
  static bool ConvertPortionToUTF16(TempBuffer buf, uint32_t& produced, const_iterator& first,
                                    const const_iterator& last, uint32_t& counted);
  static bool ConvertPortionToUTF8(TempBuffer buf, uint32_t& produced, const_iterator& first,
                                   const const_iterator& last, uint32_t& counted);
  static bool ConvertPortionToUTF16(TempBuffer buf, uint32_t& produced, const char* src, uint32_t n,
                                    uint32_t& consumed, uint32_t& counted);
  static bool ConvertPortionToUTF8(TempBuffer buf, uint32_t& produced, const unsigned short* src,
                                   uint32_t n, uint32_t& consumed, uint32_t& counted);

  // Editing, comparison, search and hashing. Positions beyond the text are taken as its end.
  TALMString& insert(uint32_t pos, const TALMString& s, uint32_t from, uint32_t n);
  TALMString& insert(uint32_t pos, const unsigned short* s, uint32_t n);
  TALMString& insert(uint32_t pos, const unsigned short* s);
  TALMString& insert(uint32_t pos, uint32_t n, wchar_t c);
  TALMString& insert(const iterator& at, uint32_t n, wchar_t c);
  TALMString& insert(const iterator& at, const const_iterator& first, const const_iterator& last);
  iterator erase(const iterator& first, const iterator& last);
  TALMString substr(uint32_t pos, uint32_t n = kNotFound) const;
  TALMString substr(const const_iterator& first, const const_iterator& last) const;

  int32_t compare(const TALMString& s) const;
  int32_t compare(const unsigned short* s) const;
  int32_t compare(const char* s) const;
  int32_t compare(const wchar_t* s) const;
  int32_t compare(uint32_t start, uint32_t count, const TALMString& s, uint32_t otherStart,
                  uint32_t otherCount) const;
  bool operator==(const TALMString& s) const { return compare(s) == 0; }
  bool operator!=(const TALMString& s) const { return compare(s) != 0; }
  bool operator<(const TALMString& s) const { return compare(s) < 0; }
  bool operator<=(const TALMString& s) const { return compare(s) <= 0; }
  bool operator>(const TALMString& s) const { return compare(s) > 0; }
  bool operator>=(const TALMString& s) const { return compare(s) >= 0; }

  uint32_t find(unsigned short c, uint32_t pos = 0) const;
  // An empty s is found at pos (when pos lies within the string).
  uint32_t find(const TALMString& s, uint32_t pos = 0) const;
  const_iterator findex(wchar_t c, uint32_t pos = 0) const;
  const_iterator findex(wchar_t c, const const_iterator& from) const;

  typedef TALMMemStorage::HashFunc HashCallback;
  // Feeds the info word without bit 31, then the text as UTF-8; equal texts feed equal bytes.
  uint32_t hash(HashCallback callback, void* clientData) const;
  uint32_t TALMHash() const;

private:
  explicit TALMString(TALMMemStorageQuestionAnswerer* answerer);
  uint32_t textBytes() const;
  void ensureInfo();
  void setCount(uint32_t count);
  const_iterator at(uint32_t index) const;
  iterator atWrite(uint32_t index);
  template <class In, class Step>
  uint32_t appendPortions(const In* p, uint32_t n, bool toUTF16, Step step);
  // A whole append of n units in the string's own encoding, its count and cache kept.
  template <class In, class Step>
  TALMString& appendInOwnEncoding(const In* p, uint32_t n, Step step);
  template <class In, class Step>
  uint32_t insertPortions(uint32_t offset, const In* p, uint32_t n, bool toUTF16, Step step);
  uint32_t insertEncoded(uint32_t offset, uint32_t n, wchar_t c);
  // UTF-16 units transcoded into a UTF-8 string at a byte offset.
  uint32_t insertUTF16Transcoded(uint32_t offset, const unsigned short* p, uint32_t n);
  uint32_t insertRange(uint32_t offset, const const_iterator& first, const const_iterator& last);
  TALMUnicodeStateType stateAt(uint32_t offset) const;
  uint32_t countFrom(uint32_t offset, TALMUnicodeStateType state) const;
  void finishEdit(uint32_t offset, uint32_t sizeBefore, uint32_t countBefore);

  TALMMemStorage m_storage;
};

#endif
