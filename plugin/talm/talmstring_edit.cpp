// TALMString: editing in the middle, comparison, search and hashing.
#include "talmhash.h"
#include "talmstring.h"

#include <cstring>

namespace {

// Byte length of the info word. Text starts at this offset, so byte offsets taken from iterators
// are raised to at least this before an edit.
constexpr uint32_t kHeader = 4;
// In bytes, and even, so that a full chunk of UTF-16 never splits a unit.
constexpr uint32_t kPortion = 1024;

// Units (bytes, or 16-bit units) of stored text [from, to), read in chunks.
class StorageUnits {
public:
  // For wide text the end is rounded down to whole units: from 4 to 9 gives 4 + (5 & ~1) = 8, and
  // the odd last byte is not read.
  StorageUnits(const TALMMemStorage& st, uint32_t from, uint32_t to, bool wide)
      : m_st(st), m_pos(from), m_end(wide ? from + ((to - from) & ~1u) : to), m_wide(wide) {}
  bool next(uint32_t& u) {
    if (m_at == m_have) {
      if (m_pos >= m_end) return false;
      uint32_t k = m_end - m_pos < kPortion ? m_end - m_pos : kPortion;
      m_st.GetData(m_pos, m_buf, k);
      m_pos += k;
      // m_have and m_at count units, not bytes: a full chunk is 512 wide units or 1024 narrow ones
      // in the same buffer.
      m_have = m_wide ? k / 2 : k;
      m_at = 0;
    }
    u = m_wide ? m_buf[m_at] : reinterpret_cast<const uint8_t*>(m_buf)[m_at];
    ++m_at;
    return true;
  }

private:
  const TALMMemStorage& m_st;
  uint32_t m_pos, m_end;
  bool m_wide;
  uint16_t m_buf[kPortion / 2];
  uint32_t m_have = 0, m_at = 0;
};

template <class T> class PointerUnits {
public:
  // The array is borrowed, so it must outlive this reader.
  PointerUnits(const T* p, uint32_t n) : m_p(p), m_e(p + n) {}
  bool next(uint32_t& u) {
    if (m_p == m_e) return false;
    // Going through the unsigned type prevents sign extension: a signed char 0xE9 would otherwise
    // become 0xFFFFFFE9 and never equal the 0xE9 that StorageUnits yields.
    u = static_cast<uint32_t>(static_cast<std::make_unsigned_t<T>>(*m_p++));
    return true;
  }

private:
  const T* m_p;
  const T* m_e;
};

// Units of a text transcoded portion by portion into the other encoding; fill(buf, produced)
// makes the next portion and answers whether source remains.
template <class Fill> class PortionUnits {
public:
  PortionUnits(bool wide, Fill fill) : m_wide(wide), m_fill(fill) {}
  bool next(uint32_t& u) {
    // A loop, not a single test, because a fill may produce nothing and still report more source.
    // A fill must therefore answer false once it can make no progress, or this never ends.
    while (m_at == m_have) {
      // Tested once the buffer is drained, so the units of the final portion are still handed out.
      if (!m_more) return false;
      uint32_t produced = 0;
      m_more = m_fill(reinterpret_cast<uint8_t*>(m_buf), produced);
      m_have = m_wide ? produced / 2 : produced;
      m_at = 0;
    }
    u = m_wide ? m_buf[m_at] : reinterpret_cast<const uint8_t*>(m_buf)[m_at];
    ++m_at;
    return true;
  }

private:
  bool m_wide;
  Fill m_fill;
  uint16_t m_buf[kPortion / 2];
  uint32_t m_have = 0, m_at = 0;
  bool m_more = true;
};
template <class Fill> PortionUnits<Fill> portions(bool wide, Fill f) {
  return PortionUnits<Fill>(wide, f);
}

// The first differing unit decides, and a text that is a prefix of the other is the smaller. The
// order is that of code units in the encoding both readers deliver, not of code points.
template <class A, class B> int32_t compareUnits(A& a, B& b) {
  for (;;) {
    uint32_t x, y;
    bool hx = a.next(x), hy = b.next(y);
    if (!hx) return hy ? -1 : 0;
    if (!hy) return 1;
    if (x != y) return x < y ? -1 : 1;
  }
}

} // namespace

// ---- inserting ----

TALMString& TALMString::insert(uint32_t pos, const TALMString& s, uint32_t from, uint32_t n) {
  uint32_t have = s.size();
  // With 5 characters, from 3 and n 10, n becomes 2. A from past the end leaves n at 0 and nothing
  // is inserted.
  if (from > have) from = have;
  if (n > have - from) n = have - from;
  if (!n) return *this;
  // The copy also covers s being this same string: both iterators are taken from source, not from
  // the text being edited.
  TALMString source(s); // stays readable while this string is written
  const_iterator first = source.at(from);
  const_iterator last = first;
  last.Increment(n);
  // The info word has to be in place before the size and offset are read, since both count its
  // bytes.
  ensureInfo();
  uint32_t count = size(), sizeBefore = m_storage.GetSize();
  uint32_t offset = at(pos).Offset();
  insertRange(offset, first, last);
  finishEdit(offset, sizeBefore, count);
  return *this;
}

TALMString& TALMString::insert(uint32_t pos, const unsigned short* s, uint32_t n) {
  if (!s || !n) return *this;
  // n * 2 must fit in 32 bits: 2147483647 units give 4294967294 bytes, while one more would wrap
  // to 0.
  if (n > UINT32_MAX / 2) throw TALMMemoryException();
  ensureInfo();
  // Both values are taken before the write, because finishEdit needs the old ones together with
  // the offset.
  uint32_t count = size(), sizeBefore = m_storage.GetSize();
  uint32_t offset = at(pos).Offset();
  if (GetEncoding() == kUTF16) {
    if (offset >= sizeBefore)
      m_storage.AppendData(s, n * 2);
    else
      m_storage.InsertData(m_storage.IteratorAt(offset), s, n * 2);
  } else {
    insertUTF16Transcoded(offset, s, n);
  }
  finishEdit(offset, sizeBefore, count);
  return *this;
}

TALMString& TALMString::insert(uint32_t pos, const unsigned short* s) {
  if (!s || s[0] == 0) return *this;
  return insert(pos, s, StrLenW(s));
}

TALMString& TALMString::insert(uint32_t pos, uint32_t n, wchar_t c) {
  if (!n) return *this;
  ensureInfo();
  uint32_t count = size(), sizeBefore = m_storage.GetSize();
  uint32_t offset = at(pos).Offset();
  insertEncoded(offset, n, c);
  finishEdit(offset, sizeBefore, count);
  return *this;
}

// The byte offset is all that is used of the iterator, so it must belong to this string and stand
// on a character boundary.
TALMString& TALMString::insert(const iterator& where, uint32_t n, wchar_t c) {
  if (!n) return *this;
  uint32_t offset = where.Offset();
  ensureInfo();
  uint32_t count = size(), sizeBefore = m_storage.GetSize();
  // An iterator made while the storage was empty can lie before the text; without this the
  // characters would land in front of or inside the info word.
  if (offset < kHeader) offset = kHeader;
  if (offset > sizeBefore) offset = sizeBefore;
  insertEncoded(offset, n, c);
  finishEdit(offset, sizeBefore, count);
  return *this;
}

TALMString& TALMString::insert(const iterator& where, const const_iterator& first,
                               const const_iterator& last) {
  // A default-made iterator has no string and counts as an empty range.
  if (!first.m_string || first == last) return *this;
  uint32_t offset = where.Offset();
  ensureInfo();
  uint32_t count = size(), sizeBefore = m_storage.GetSize();
  if (offset < kHeader) offset = kHeader;
  if (offset > sizeBefore) offset = sizeBefore;
  insertRange(offset, first, last);
  finishEdit(offset, sizeBefore, count);
  return *this;
}

// ---- erasing and extracting ----

TALMString::iterator TALMString::erase(const iterator& first, const iterator& last) {
  uint32_t count = size();
  if (count == 0) return end();
  uint32_t a = first.Offset(), b = last.Offset(), size = m_storage.GetSize();
  if (a < kHeader) a = kHeader;
  if (b > size) b = size;
  if (a >= b) return atWrite(first.m_index);
  // Bytes are removed by offset, but this index difference decides whether any text is left. With
  // 5 characters and indexes 1 and 4, removed is 3 and left is 2.
  uint32_t removed = last.m_index >= first.m_index ? last.m_index - first.m_index : 0;
  if (removed > count) removed = count;
  uint32_t left = count - removed;
  if (left == 0) {
    // Removing everything goes through the full erase, so the next text can choose its encoding
    // again.
    erase();
    return end();
  }
  // Done before the two positions are made, so that they refer to the storage in its writable
  // state.
  m_storage.PrepareForWrite(0);
  m_storage.RemoveData(m_storage.IteratorAt(a), m_storage.IteratorAt(b));
  // The bytes after the range may decode differently now (text that was not well formed).
  setCount(CalculateLength());
  iterator it;
  it.m_string = this;
  // What followed the range now starts at offset a, so the result points there and keeps the index
  // of first.
  it.m_pos = m_storage.IteratorAt(a);
  it.m_index = first.m_index;
  return it;
}

TALMString TALMString::substr(uint32_t pos, uint32_t n) const {
  const_iterator first = at(pos);
  const_iterator last = end();
  // Cannot underflow, because at() takes a pos beyond the text as its end. An n of at least this
  // many characters leaves last at the end.
  uint32_t have = size() - first.m_index;
  if (n != kNotFound && n < have) {
    last = first;
    last.Increment(n);
  }
  return substr(first, last);
}

TALMString TALMString::substr(const const_iterator& first, const const_iterator& last) const {
  TALMString result(m_storage.GetAnswerer());
  result.append(first, last);
  return result;
}

// ---- comparing ----

int32_t TALMString::compare(const TALMString& s) const {
  // Counts are at most 0x3FFFFFFF, so the subtraction cannot overflow. The result may be other
  // than -1, 0 or 1; its sign is what matters.
  if (size() == 0 || s.size() == 0)
    return static_cast<int32_t>(size()) - static_cast<int32_t>(s.size());
  bool wide = GetEncoding() == kUTF16;
  StorageUnits mine(m_storage, kHeader, m_storage.GetSize(), wide);
  if (s.GetEncoding() == GetEncoding()) {
    StorageUnits other(s.m_storage, kHeader, s.m_storage.GetSize(), wide);
    return compareUnits(mine, other);
  }
  const_iterator first = s.begin();
  const_iterator last = s.end();
  // The other text is transcoded into this string's encoding. The lambda holds first by reference,
  // so each portion resumes where the previous one stopped.
  auto other = portions(wide, [&](uint8_t* buf, uint32_t& produced) {
    uint32_t counted = 0;
    TempBuffer tb{buf, kPortion};
    return wide ? ConvertPortionToUTF16(tb, produced, first, last, counted)
                : ConvertPortionToUTF8(tb, produced, first, last, counted);
  });
  return compareUnits(mine, other);
}

int32_t TALMString::compare(const unsigned short* s) const {
  // A null pointer has length 0 and so equals an empty string.
  uint32_t n = StrLenW(s);
  if (size() == 0 || n == 0) return static_cast<int32_t>(size()) - static_cast<int32_t>(n);
  bool wide = GetEncoding() == kUTF16;
  StorageUnits mine(m_storage, kHeader, m_storage.GetSize(), wide);
  if (wide) {
    PointerUnits<unsigned short> other(s, n);
    return compareUnits(mine, other);
  }
  uint32_t done = 0;
  auto other = portions(false, [&](uint8_t* buf, uint32_t& produced) {
    uint32_t consumed = 0, counted = 0;
    bool more = ConvertPortionToUTF8(TempBuffer{buf, kPortion}, produced, s + done, n - done,
                                     consumed, counted);
    done += consumed;
    // Stopping when nothing was consumed keeps PortionUnits from asking forever for a portion that
    // cannot advance.
    return more && consumed;
  });
  return compareUnits(mine, other);
}

// Here s is read as UTF-8, unlike the char constructors, which take each byte as a code point.
int32_t TALMString::compare(const char* s) const {
  uint32_t n = StrLen<char>(s, 0);
  if (size() == 0 || n == 0) return static_cast<int32_t>(size()) - static_cast<int32_t>(n);
  bool wide = GetEncoding() == kUTF16;
  StorageUnits mine(m_storage, kHeader, m_storage.GetSize(), wide);
  if (!wide) {
    PointerUnits<char> other(s, n);
    return compareUnits(mine, other);
  }
  uint32_t done = 0;
  auto other = portions(true, [&](uint8_t* buf, uint32_t& produced) {
    uint32_t consumed = 0, counted = 0;
    bool more = ConvertPortionToUTF16(TempBuffer{buf, kPortion}, produced, s + done, n - done,
                                      consumed, counted);
    done += consumed;
    return more && consumed;
  });
  return compareUnits(mine, other);
}

int32_t TALMString::compare(const wchar_t* s) const {
  const_iterator it = begin(), e = end();
  Encoding enc = GetEncoding();
  for (;; ++s, it.InnerIncrementOnce(enc)) {
    // The end is checked before the iterator is read, since it has no code point there.
    bool mineEnded = it == e, otherEnded = !s || *s == 0;
    if (mineEnded) return otherEnded ? 0 : -1;
    if (otherEnded) return 1;
    wchar_t c = *it;
    if (c != *s) return static_cast<int32_t>(c) - static_cast<int32_t>(*s);
  }
}

int32_t TALMString::compare(uint32_t start, uint32_t count, const TALMString& s,
                            uint32_t otherStart, uint32_t otherCount) const {
  const_iterator a = at(start), b = s.at(otherStart);
  uint32_t haveA = size() - a.m_index, haveB = s.size() - b.m_index;
  if (count > haveA) count = haveA;
  if (otherCount > haveB) otherCount = haveB;
  Encoding ea = GetEncoding(), eb = s.GetEncoding();
  uint32_t n = count < otherCount ? count : otherCount;
  // Walks code points, so the two encodings may differ. Both counts were cut to what exists, so no
  // end test is needed.
  for (uint32_t i = 0; i < n; ++i, a.InnerIncrementOnce(ea), b.InnerIncrementOnce(eb)) {
    wchar_t x = *a, y = *b;
    if (x != y) return static_cast<int32_t>(x) - static_cast<int32_t>(y);
  }
  return count == otherCount ? 0 : (count < otherCount ? -1 : 1);
}

// ---- searching ----

uint32_t TALMString::find(unsigned short c, uint32_t pos) const {
  if (pos >= size()) return kNotFound;
  const_iterator it = findex(c, pos);
  return it == end() ? kNotFound : it.m_index;
}

uint32_t TALMString::find(const TALMString& s, uint32_t pos) const {
  uint32_t n = size(), m = s.size();
  if (pos > n) return kNotFound;
  if (m == 0) return pos;
  Encoding ea = GetEncoding(), eb = s.GetEncoding();
  const_iterator candidate = at(pos), e = end();
  const_iterator sBegin = s.begin(), sEnd = s.end();
  wchar_t firstChar = *sBegin;
  // The last possible start is n - m: with n 5 and m 2, i stops at 3. A longer s never enters the
  // loop, and i + m cannot overflow with 30-bit counts.
  for (uint32_t i = pos; i + m <= n; ++i, candidate.InnerIncrementOnce(ea)) {
    if (*candidate != firstChar) continue;
    // Copies are advanced, so candidate stays at i for the next attempt.
    const_iterator a = candidate, b = sBegin;
    uint32_t matched = 0;
    while (matched < m && a != e && b != sEnd && *a == *b) {
      a.InnerIncrementOnce(ea);
      b.InnerIncrementOnce(eb);
      ++matched;
    }
    if (matched == m) return i;
  }
  return kNotFound;
}

TALMString::const_iterator TALMString::findex(wchar_t c, uint32_t pos) const {
  return findex(c, at(pos));
}

TALMString::const_iterator TALMString::findex(wchar_t c, const const_iterator& from) const {
  const_iterator it = from, e = end();
  Encoding enc = GetEncoding();
  // The offset test also stops a start position that already lies beyond the end.
  while (it != e && it.Offset() < e.Offset()) {
    if (*it == c) return it;
    it.InnerIncrementOnce(enc);
    // The index is kept in step by hand because find returns it.
    ++it.m_index;
  }
  return e;
}

// ---- hashing ----

uint32_t TALMString::hash(HashCallback callback, void* clientData) const {
  if (m_storage.GetSize() == 0 || !callback) return 0;
  if (GetEncoding() == kUTF8) return m_storage.HashData(callback, clientData);
  // Makes the word match that of an equal UTF-8 text: 0x80000003 becomes 0x00000003.
  uint32_t info = GetInfoWord() & ~kUTF16Bit;
  const_iterator first = begin();
  const_iterator last = end();
  // With no text the info word is the last piece, as it is for a UTF-8 string.
  bool more = first != last;
  uint32_t result = callback(&info, 4, !more, clientData);
  uint8_t buf[kPortion];
  while (more) {
    uint32_t produced = 0, counted = 0, before = first.Offset();
    more = ConvertPortionToUTF8(TempBuffer{buf, kPortion}, produced, first, last, counted);
    // Must precede the callback: without progress the loop ends, and this piece has to be flagged
    // as the last.
    if (first.Offset() == before) more = false;
    // The last call's answer is the hash. Pieces are cut differently for the two encodings, so the
    // callback's result must not depend on where they are split.
    result = callback(buf, produced, !more, clientData);
  }
  return result;
}

uint32_t TALMString::TALMHash() const {
  // Carries the running state between callback calls. An empty storage returns 0 without using it.
  TALMIncrementalHash h(1);
  return hash(TALMIncrementalHashFunc, &h);
}
