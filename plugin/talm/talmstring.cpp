/*
 * Keeps text in one TALMMemStorage: a four-byte info word with the character count and the
 * encoding flag, then the text as UTF-8 or UTF-16. An empty storage reads as info word 0, which is
 * an empty UTF-8 string. Appending converts the source to the string's own encoding through a
 * small buffer where needed, and finishEdit then brings the count up to date; the insert helpers
 * leave the count to their caller. Iterators pair a byte position with a character index and step
 * by examining the stored bytes. Reading out copies those bytes or converts them on the way.
 */
#include "talmstring.h"
#include "hostapi/utf16.h"

#include <cstring>

namespace {

// Size of the info word, and so the byte offset of the first character. Offsets in this code count
// from the start of the storage, not of the text.
constexpr uint32_t kHeader = 4;
// Bytes in a working buffer. The number is even, so a full buffer holds whole UTF-16 units.
constexpr uint32_t kPortion = 1024;

TALMRefcountPointer<TALMMemStorageQuestionAnswerer> policyRef(TALMMemStorageQuestionAnswerer* p) {
  return TALMRefcountPointer<TALMMemStorageQuestionAnswerer>(p);
}

inline bool isHigh(uint16_t u) {
  return LSUnicodeIsHighSurrogate(u);
}
inline bool isLow(uint16_t u) {
  return LSUnicodeIsLowSurrogate(u);
}

// Bytes of the storage from offset, copied out (as many as there are, at most n).
uint32_t peek(const TALMMemStorage& st, uint32_t offset, void* out, uint32_t n) {
  uint32_t size = st.GetSize();
  // Tested first, as size - offset would wrap for an offset past the end.
  if (offset >= size) return 0;
  if (n > size - offset) n = size - offset;
  st.GetData(offset, out, n);
  return n;
}

uint16_t unitAt(const TALMMemStorage& st, uint32_t offset) {
  uint16_t u = 0;
  // With fewer than two bytes left the answer is 0, which is no surrogate, so callers probing at
  // the edge of the text treat it as a plain unit.
  if (peek(st, offset, &u, 2) < 2) return 0;
  return u;
}

// Calls f(bytes, n) for the storage's bytes [from, to) in chunks.
template <class F> void forChunks(const TALMMemStorage& st, uint32_t from, uint32_t to, F&& f) {
  uint16_t buf[kPortion / 2];
  // f may run several times for one range, and a character can straddle two chunks, so decoder
  // state has to live outside f.
  while (from < to) {
    uint32_t k = to - from < kPortion ? to - from : kPortion;
    st.GetData(from, buf, k);
    f(reinterpret_cast<const uint8_t*>(buf), k);
    from += k;
  }
}

// Calls f(units, n) for the whole UTF-16 units of the storage's bytes [from, to).
template <class F> void forUnitChunks(const TALMMemStorage& st, uint32_t from, uint32_t to, F&& f) {
  // An odd byte at the end is left out: the range 4 to 9 becomes 4 to 8, which is two units.
  to = from + ((to - from) & ~1u);
  // Declared as units so that what f receives is aligned. The count given to f is in units, while
  // from and to are bytes.
  uint16_t buf[kPortion / 2];
  while (from < to) {
    uint32_t k = to - from < kPortion ? to - from : kPortion;
    st.GetData(from, buf, k);
    f(static_cast<const uint16_t*>(buf), k / 2);
    from += k;
  }
}

} // namespace

// ---- the answerer ----

TALMStringQuestionAnswerer& DefaultStringAnswerer() {
  static TALMStringQuestionAnswerer answerer;
  return answerer;
}

void TALMStringSetDefaultAllocator(const TALMRefcountPointer<AllocatorBase>& allocator) {
  DefaultStringAnswerer().SetAllocator(allocator);
}

// ---- iterators ----

TALMString::const_iterator& TALMString::const_iterator::Increment(uint32_t n) {
  if (!m_string) return *this;
  Encoding e = m_string->GetEncoding();
  // Characters differ in length, so reaching the nth one means stepping over each before it.
  // m_index grows by the full n even when the position has stopped at the end of the storage,
  // which is why at and atWrite limit n first.
  for (uint32_t i = 0; i < n; ++i)
    InnerIncrementOnce(e);
  m_index += n;
  return *this;
}

void TALMString::const_iterator::InnerIncrementOnce(Encoding e) {
  const TALMMemStorage& st = m_string->m_storage;
  uint32_t at = m_pos.Offset(), size = st.GetSize();
  if (at >= size) return;
  uint32_t step;
  if (e == kUTF8) {
    uint8_t b = 0;
    peek(st, at, &b, 1);
    step = TALMUnicodeUTF8InterpretFirstByte(b);
  } else if (e == kUTF16) {
    // A high surrogate is taken together with the unit after it, giving a step of four bytes.
    step = isHigh(unitAt(st, at)) ? 4 : 2;
  } else {
    return;
  }
  // A sequence cut off by the end of the storage must not carry the position past it: a lead byte
  // that calls for three bytes, with only one left, moves by one.
  if (step > size - at) step = size - at;
  m_pos.Increment(step);
}

void TALMString::const_iterator::InnerDecrementOnce(Encoding e) {
  const TALMMemStorage& st = m_string->m_storage;
  uint32_t at = m_pos.Offset();
  if (at <= kHeader) return;
  if (e == kUTF8) {
    uint32_t back = 0;
    uint8_t b;
    // Walks back over continuation bytes (10xxxxxx) to the byte that starts the character, but not
    // into the info word. From offset 7 with E2 82 AC stored at 4 to 6, back reaches 3 and the
    // position becomes 4.
    do {
      ++back;
      peek(st, at - back, &b, 1);
    } while ((b & 0xC0) == 0x80 && at - back > kHeader);
    m_pos.Decrement(back);
  } else if (e == kUTF16) {
    if (at < kHeader + 2) return;
    uint32_t back = 2;
    // A low surrogate just before the position means a pair, so both units are stepped over,
    // provided the text has room for two.
    if (isLow(unitAt(st, at - 2)) && at >= kHeader + 4) back = 4;
    m_pos.Decrement(back);
  }
}

TALMString::const_iterator& TALMString::const_iterator::operator--() {
  InnerDecrementOnce(m_string->GetEncoding());
  // At the start of the text the position stays put, and the index stays at 0 rather than
  // wrapping.
  if (m_index) --m_index;
  return *this;
}

wchar_t TALMString::const_iterator::operator*() const {
  const TALMMemStorage& st = m_string->m_storage;
  uint32_t at = m_pos.Offset();
  // At the end of the string both encodings give 0: unitAt finds no unit, and peek finds no lead
  // byte.
  if (m_string->GetEncoding() == kUTF16) {
    uint16_t u = unitAt(st, at);
    if (isHigh(u)) {
      uint16_t l = unitAt(st, at + 2);
      // D83D followed by DE00 gives U+1F600. A surrogate without its partner is answered as the
      // unit it is.
      if (isLow(l)) return static_cast<wchar_t>(LSUnicodeFromSurrogates(u, l));
    }
    return u;
  }
  uint8_t b[8] = {};
  uint8_t lead = 0;
  if (!peek(st, at, &lead, 1)) return 0;
  uint32_t len = TALMUnicodeUTF8InterpretFirstByte(lead);
  uint32_t got = peek(st, at, b, len);
  // The lead byte's payload comes first, then six bits from each byte after it. E2 82 AC starts
  // with 2, becomes 0x82 and then 0x20AC. When the storage ends early, got is smaller than len and
  // just the bytes present are used.
  uint32_t v = TALMUnicodeUTF8FirstByteBits(lead);
  for (uint32_t i = 1; i < got; ++i)
    v = (v << 6) | (b[i] & 0x3Fu);
  return static_cast<wchar_t>(v);
}

// ---- construction ----

TALMString::TALMString(TALMMemStorageQuestionAnswerer* answerer) : m_storage(policyRef(answerer)) {}

TALMString::TALMString() : TALMString(&DefaultStringAnswerer()) {}
TALMString::TALMString(TALMMemStorageQuestionAnswerer& answerer) : TALMString(&answerer) {}

TALMString::TALMString(const unsigned short* s, uint32_t n) : TALMString() {
  // A zero first unit gives an empty string whatever n says, and the info word is then not
  // written.
  if (!s || !n || s[0] == 0) return;
  // The flag has to be in place before appending, because the append reads the encoding from it
  // and would otherwise set up a UTF-8 string.
  SetInfoWord(kUTF16Bit);
  appendUCS2(s, n);
}
TALMString::TALMString(const unsigned short* s) : TALMString(s, StrLenW(s)) {}
TALMString::TALMString(const unsigned short* s, TALMMemStorageQuestionAnswerer& answerer)
    : TALMString(&answerer) {
  if (!s || s[0] == 0) return;
  SetInfoWord(kUTF16Bit);
  appendUCS2(s);
}
TALMString::TALMString(const char* s, uint32_t n) : TALMString() {
  if (!s || !n || s[0] == 0) return;
  // Info word 0 selects UTF-8, so narrow text passes through the no-encoding conversion instead of
  // being stored byte for byte.
  SetInfoWord(0);
  appendNoEncoding(s, n);
}
TALMString::TALMString(const char* s) : TALMString(s, StrLen<char>(s, 0)) {}
TALMString::TALMString(const wchar_t* s, uint32_t n) : TALMString() {
  if (!s || !n || s[0] == 0) return;
  SetInfoWord(0);
  appendUCS4(s, n);
}
TALMString::TALMString(const wchar_t* s) : TALMString(s, StrLenUCS4(s)) {}
TALMString::TALMString(const const_iterator& first, const const_iterator& last) : TALMString() {
  // The new string has no info word yet, so append sets it up as UTF-8 even when the range comes
  // from a UTF-16 string.
  append(first, last);
}
TALMString::TALMString(const const_iterator& first, const const_iterator& last,
                       TALMMemStorageQuestionAnswerer& answerer)
    : TALMString(&answerer) {
  append(first, last);
}

// ---- info word ----

uint32_t TALMString::GetInfoWord() const {
  uint32_t w = 0;
  // A storage too short for the word counts as 0 characters in UTF-8, so readers need no separate
  // test for an empty string.
  if (peek(m_storage, 0, &w, 4) < 4) return 0;
  return w;
}

void TALMString::SetInfoWord(uint32_t w) {
  if (m_storage.GetSize() == 0) {
    m_storage.AppendData(&w, 4);
    return;
  }
  // The storage is made writable before begin is called, so the iterator belongs to the bytes
  // about to be overwritten.
  m_storage.PrepareForWrite(0);
  m_storage.OverWriteDataWithAppend(m_storage.begin(), &w, 4);
}

uint32_t TALMString::textBytes() const {
  uint32_t size = m_storage.GetSize();
  return size > kHeader ? size - kHeader : 0;
}

void TALMString::ensureInfo() {
  if (m_storage.GetSize() == 0) SetInfoWord(0);
}

void TALMString::setCount(uint32_t count) {
  // The flag bits survive, so changing the count cannot change the encoding. The mask keeps a
  // large count from spilling into them.
  SetInfoWord((GetInfoWord() & kFlagBits) | (count & kCountMask));
}

void TALMString::ReserveAdditionalStorageSpace(uint32_t n) {
  uint32_t size = m_storage.GetSize();
  // An empty string will also need its info word, so that is included in the reservation.
  if (size == 0) size = kHeader;
  // Limited to UINT32_MAX instead of wrapping to a small number, which would reserve too little.
  m_storage.ReserveSpace(n > UINT32_MAX - size ? UINT32_MAX : size + n);
}

uint32_t TALMString::CalculateLength() const {
  uint32_t count = 0;
  // One state serves all chunks, so a character split at a 1024-byte boundary is counted once,
  // when its last part arrives.
  TALMUnicodeStateType state;
  uint32_t size = m_storage.GetSize();
  if (size <= kHeader) return 0;
  if (GetEncoding() == kUTF8) {
    forChunks(m_storage, kHeader, size, [&](const uint8_t* p, uint32_t n) {
      TALMUnicodeCountUTF8Characters(p, p + n, count, state);
    });
  } else {
    forUnitChunks(m_storage, kHeader, size, [&](const uint16_t* p, uint32_t n) {
      TALMUnicodeCountUTF16Characters(p, p + n, count, state);
    });
  }
  return count & kCountMask;
}

// The decoder's state at a byte offset of the text. UTF-8: a sequence pending there began
// within the seven bytes before it, and after seven ASCII bytes in a row nothing is pending, so
// the scan starts at the last such run before the offset (or at the text's start). UTF-16: a
// high surrogate waits when an odd run of them ends there.
TALMUnicodeStateType TALMString::stateAt(uint32_t offset) const {
  TALMUnicodeStateType state;
  if (offset <= kHeader) return state;
  if (GetEncoding() == kUTF16) {
    uint32_t highs = 0;
    // The bound keeps the walk from reading the info word as text. What matters is whether the run
    // is odd: after three high surrogates the third is still waiting, after two none is.
    while (offset >= kHeader + 2 * (highs + 1) &&
           isHigh(unitAt(m_storage, offset - 2 * (highs + 1))))
      ++highs;
    if (highs % 2) {
      state.utf16Pending = true;
      state.utf16High = unitAt(m_storage, offset - 2);
    }
    return state;
  }
  uint32_t from = kHeader, run = 0;
  TALMMemStorage::const_iterator it = m_storage.IteratorAt(offset);
  for (uint32_t at = offset; at > kHeader; --at) {
    // at is one past the byte being looked at, so the byte just read lies at at - 1.
    it.Decrement(1);
    if (*it < 0x80) {
      if (++run == 7) {
        // The seventh ASCII byte found going backwards is the first of the run, so the scan starts
        // just behind the run. For an offset of 26 with ASCII at 19 to 25, at is 20 here and from
        // becomes 26, leaving nothing to decode.
        from = at - 1 + 7;
        break;
      }
    } else {
      run = 0;
    }
  }
  // The count is a by-product here; the scan is run for the state it leaves behind.
  uint32_t ignored = 0;
  forChunks(m_storage, from, offset, [&](const uint8_t* p, uint32_t n) {
    TALMUnicodeCountUTF8Characters(p, p + n, ignored, state);
  });
  return state;
}

// Characters the decoder completes in the text from a byte offset on, starting in state.
uint32_t TALMString::countFrom(uint32_t offset, TALMUnicodeStateType state) const {
  uint32_t count = 0, size = m_storage.GetSize();
  // The info word is not text, so an offset inside it is moved to the first character.
  if (offset < kHeader) offset = kHeader;
  if (offset >= size) return 0;
  if (GetEncoding() == kUTF8) {
    forChunks(m_storage, offset, size, [&](const uint8_t* p, uint32_t n) {
      TALMUnicodeCountUTF8Characters(p, p + n, count, state);
    });
  } else {
    forUnitChunks(m_storage, offset, size, [&](const uint16_t* p, uint32_t n) {
      TALMUnicodeCountUTF16Characters(p, p + n, count, state);
    });
  }
  return count;
}

// Rewrites the count after text went in at a byte offset. Text added at the end is counted from
// the decoder's state there, so a sequence the old text left unfinished completes as one
// character; text put in the middle may change how the bytes after it decode, so the whole
// text is counted again (the edit moved those bytes anyway).
void TALMString::finishEdit(uint32_t offset, uint32_t sizeBefore, uint32_t countBefore) {
  // If the text is "a" and the bytes E2 82, the count is 1. Appending AC completes the sequence,
  // stateAt reports it as pending, countFrom adds 1, and the count becomes 2.
  if (offset >= sizeBefore)
    setCount(countBefore + countFrom(sizeBefore, stateAt(sizeBefore)));
  else
    setCount(CalculateLength());
}

// ---- iterators of the string ----

TALMString::const_iterator TALMString::begin() const {
  const_iterator it;
  it.m_string = this;
  // Without an info word the position is 0, equal to the size, so begin and end meet for an empty
  // storage as well.
  it.m_pos = m_storage.IteratorAt(m_storage.GetSize() >= kHeader ? kHeader : 0);
  return it;
}

TALMString::const_iterator TALMString::end() const {
  const_iterator it;
  it.m_string = this;
  it.m_pos = m_storage.IteratorAt(m_storage.GetSize());
  // The index comes from the stored count, so the text is not walked. It is right only after
  // finishEdit has run for the last edit.
  it.m_index = size();
  return it;
}

TALMString::iterator TALMString::begin() {
  // A writable iterator is to point into bytes this string may change, so the storage is prepared
  // before the position is taken.
  m_storage.PrepareForWrite(0);
  iterator it;
  // The cast picks the const overload; without it this function would call itself.
  static_cast<const_iterator&>(it) = static_cast<const TALMString*>(this)->begin();
  return it;
}

TALMString::iterator TALMString::end() {
  m_storage.PrepareForWrite(0);
  iterator it;
  static_cast<const_iterator&>(it) = static_cast<const TALMString*>(this)->end();
  return it;
}

TALMString::const_iterator TALMString::at(uint32_t index) const {
  const_iterator it = begin();
  uint32_t n = size();
  // An index past the end answers the end position with index size(). The walk starts at the first
  // character, so the cost grows with index.
  it.Increment(index < n ? index : n);
  return it;
}

TALMString::iterator TALMString::atWrite(uint32_t index) {
  iterator it = begin();
  uint32_t n = size();
  it.Increment(index < n ? index : n);
  return it;
}

// ---- appending ----

template <class In, class Step>
uint32_t TALMString::insertPortions(uint32_t offset, const In* p, uint32_t n, bool toUTF16,
                                    Step step) {
  uint16_t buf[kPortion / 2];
  const In* in = p;
  const In* e = p + n;
  uint32_t total = 0;
  while (in < e) {
    const In* before = in;
    uint32_t produced = 0, counted = 0;
    // A new state for each portion: nothing pending in one portion is carried into the next.
    TALMUnicodeStateType state;
    if (toUTF16) {
      uint16_t* out = buf;
      step(in, e, out, buf + kPortion / 2, counted, state);
      produced = static_cast<uint32_t>(out - buf) * 2;
    } else {
      uint8_t* bytes = reinterpret_cast<uint8_t*>(buf);
      uint8_t* out = bytes;
      step(in, e, out, bytes + kPortion, counted, state);
      produced = static_cast<uint32_t>(out - bytes);
    }
    if (produced) {
      // Each portion changes the storage, so the size and the iterator are taken again every time.
      // offset then moves past the inserted bytes, which keeps the portions in source order.
      if (offset >= m_storage.GetSize())
        m_storage.AppendData(buf, produced);
      else
        m_storage.InsertData(m_storage.IteratorAt(offset), buf, produced);
      offset += produced;
    }
    total += counted;
    // No input was consumed, so another pass would do the same thing; leaving here prevents an
    // endless loop.
    if (in == before) break;
  }
  return total;
}

template <class In, class Step>
uint32_t TALMString::appendPortions(const In* p, uint32_t n, bool toUTF16, Step step) {
  // The answer counts what the step reported. The append functions ignore it, since finishEdit
  // counts the stored text itself.
  return insertPortions(m_storage.GetSize(), p, n, toUTF16, step);
}

template <class In, class Step>
TALMString& TALMString::appendInOwnEncoding(const In* p, uint32_t n, Step step) {
  if (!p || !n) return *this;
  ReserveAdditionalStorageSpace(n);
  ensureInfo();
  // Both are taken after ensureInfo, so the info word is not mistaken for new text, and before any
  // byte is added, so finishEdit can tell old from new.
  uint32_t count = size(), from = m_storage.GetSize();
  appendPortions(p, n, GetEncoding() == kUTF16, step);
  finishEdit(from, from, count);
  return *this;
}

namespace {

// Portion steps: each converts into the output and adds the characters it stored.
struct UTF8ToUTF16Step {
  void operator()(const uint8_t*& in, const uint8_t* e, uint16_t*& out, uint16_t* oe,
                  uint32_t& counted, TALMUnicodeStateType& s) const {
    TALMUnicodeConvertUTF8ToUTF16(in, e, out, oe, counted, s);
  }
  // insertPortions chooses the output type at run time, so both overloads must compile. This step
  // is passed with toUTF16 true, so the empty one is not reached.
  void operator()(const uint8_t*&, const uint8_t*, uint8_t*&, uint8_t*, uint32_t&,
                  TALMUnicodeStateType&) const {}
};
struct UTF16ToUTF8Step {
  void operator()(const uint16_t*& in, const uint16_t* e, uint8_t*& out, uint8_t* oe,
                  uint32_t& counted, TALMUnicodeStateType& s) const {
    TALMUnicodeConvertUTF16ToUTF8(in, e, out, oe, counted, s);
  }
  // The counterpart for output in UTF-16, present for the template alone: this step is passed with
  // toUTF16 false.
  void operator()(const uint16_t*&, const uint16_t*, uint16_t*&, uint16_t*, uint32_t&,
                  TALMUnicodeStateType&) const {}
};

// Characters in UTF-8 bytes an encoder wrote (every character begins with a non-continuation
// byte) and in UTF-16 units it wrote (a pair begins with its high surrogate).
uint32_t charsIn(const uint8_t* a, const uint8_t* b) {
  // 41 E2 82 AC counts as 2, because 82 and AC are continuation bytes.
  uint32_t n = 0;
  for (; a < b; ++a)
    n += (*a & 0xC0) != 0x80;
  return n;
}
uint32_t charsIn(const uint16_t* a, const uint16_t* b) {
  // Units that are not high surrogates are counted, so a pair counts through its low half: D83D
  // DE00 0041 gives 2.
  uint32_t n = 0;
  for (; a < b; ++a)
    n += !isHigh(*a);
  return n;
}

struct UCS2Step {
  void operator()(const uint16_t*& in, const uint16_t* e, uint8_t*& out, uint8_t* oe,
                  uint32_t& counted, TALMUnicodeStateType& s) const {
    const uint16_t* from = in;
    TALMUnicodeConvertUCS2ToUTF8(in, e, out, oe, s);
    // Each unit consumed counts as one character, however many bytes it turned into.
    counted += static_cast<uint32_t>(in - from);
  }
  void operator()(const uint16_t*& in, const uint16_t* e, uint16_t*& out, uint16_t* oe,
                  uint32_t& counted, TALMUnicodeStateType& s) const {
    uint16_t* from = out;
    TALMUnicodeConvertUCS2ToUTF16_IgnoresBadInput(in, e, out, oe, s);
    counted += static_cast<uint32_t>(out - from);
  }
};
struct UCS4Step {
  void operator()(const wchar_t*& in, const wchar_t* e, uint8_t*& out, uint8_t* oe,
                  uint32_t& counted, TALMUnicodeStateType& s) const {
    uint8_t* from = out;
    TALMUnicodeConvertUCS4ToUTF8_IgnoresBadInput(in, e, out, oe, s);
    // Counted from the output, not the input, so a value the converter leaves out is not counted.
    counted += charsIn(from, out);
  }
  void operator()(const wchar_t*& in, const wchar_t* e, uint16_t*& out, uint16_t* oe,
                  uint32_t& counted, TALMUnicodeStateType& s) const {
    uint16_t* from = out;
    TALMUnicodeConvertUCS4ToUTF16_IgnoresBadInput(in, e, out, oe, s);
    counted += charsIn(from, out);
  }
};
struct NoEncodingStep {
  void operator()(const uint8_t*& in, const uint8_t* e, uint8_t*& out, uint8_t* oe,
                  uint32_t& counted, TALMUnicodeStateType& s) const {
    const uint8_t* from = in;
    TALMUnicodeConvertNoEncodingToUTF8(in, e, out, oe, s);
    // Every input byte is one character here, even where it takes two bytes in UTF-8.
    counted += static_cast<uint32_t>(in - from);
  }
  void operator()(const uint8_t*& in, const uint8_t* e, uint16_t*& out, uint16_t* oe,
                  uint32_t& counted, TALMUnicodeStateType& s) const {
    const uint8_t* from = in;
    TALMUnicodeConvertNoEncodingToUTF16(in, e, out, oe, s);
    counted += static_cast<uint32_t>(in - from);
  }
};

const uint8_t* bytesOf(const char* p) {
  return reinterpret_cast<const uint8_t*>(p);
}

} // namespace

TALMString& TALMString::appendUTF8(const char* p, uint32_t n) {
  if (!p || !n) return *this;
  ReserveAdditionalStorageSpace(n);
  ensureInfo();
  uint32_t count = size(), from = m_storage.GetSize();
  // In the same encoding the bytes go in unchecked and unchanged. They may therefore end in the
  // middle of a character that a later append completes, which is the case finishEdit handles
  // through stateAt.
  if (GetEncoding() == kUTF8)
    m_storage.AppendData(p, n);
  else
    appendPortions(bytesOf(p), n, true, UTF8ToUTF16Step());
  finishEdit(from, from, count);
  return *this;
}

TALMString& TALMString::appendUTF16(const unsigned short* p, uint32_t n) {
  if (!p || !n) return *this;
  // n counts units and the storage counts bytes. From 0x80000000 units on, n * 2 would wrap, to 0
  // for that very value.
  if (n > UINT32_MAX / 2) throw TALMMemoryException();
  ReserveAdditionalStorageSpace(n * 2);
  ensureInfo();
  uint32_t count = size(), from = m_storage.GetSize();
  if (GetEncoding() == kUTF16)
    m_storage.AppendData(p, n * 2);
  else
    appendPortions(p, n, false, UTF16ToUTF8Step());
  finishEdit(from, from, count);
  return *this;
}

uint32_t TALMString::insertUTF16Transcoded(uint32_t offset, const unsigned short* p, uint32_t n) {
  // Writes UTF-8 whatever the string's flag says, so it suits a UTF-8 string only. The count in
  // the info word is not updated here.
  return insertPortions(offset, p, n, false, UTF16ToUTF8Step());
}

TALMString& TALMString::appendUCS2(const unsigned short* p, uint32_t n) {
  return p ? appendInOwnEncoding(p, n, UCS2Step()) : *this;
}

TALMString& TALMString::appendUCS4(const wchar_t* p, uint32_t n) {
  return p ? appendInOwnEncoding(p, n, UCS4Step()) : *this;
}

TALMString& TALMString::appendNoEncoding(const char* p, uint32_t n) {
  return p ? appendInOwnEncoding(bytesOf(p), n, NoEncodingStep()) : *this;
}

namespace {
// c in the string's encoding; answers its byte length (0 when the encoder drops it).
uint32_t encodeOne(wchar_t c, bool utf16, uint16_t out[4]) {
  TALMUnicodeStateType s;
  const wchar_t* in = &c;
  if (utf16) {
    uint16_t* o = out;
    TALMUnicodeConvertUCS4ToUTF16(in, &c + 1, o, out + 2, s);
    return static_cast<uint32_t>(o - out) * 2;
  }
  // The four units are reused as eight bytes, of which the encoder may fill six. U+20AC takes
  // three of them, against two bytes in the UTF-16 branch.
  uint8_t* bytes = reinterpret_cast<uint8_t*>(out);
  uint8_t* o = bytes;
  TALMUnicodeConvertUCS4ToUTF8(in, &c + 1, o, bytes + 6, s);
  return static_cast<uint32_t>(o - bytes);
}
} // namespace

uint32_t TALMString::insertEncoded(uint32_t offset, uint32_t n, wchar_t c) {
  uint16_t enc[4];
  uint32_t len = encodeOne(c, GetEncoding() == kUTF16, enc);
  // A character the encoder drops inserts nothing and answers 0.
  if (!len || !n) return 0;
  // Dividing the remaining space by len tests the total without computing n * len, which might
  // wrap. After this test the sum in the next statement fits.
  if (n > (UINT32_MAX - m_storage.GetSize()) / len) throw TALMMemoryException();
  m_storage.ReserveSpace(m_storage.GetSize() + n * len);
  for (uint32_t i = 0; i < n; ++i) {
    if (offset >= m_storage.GetSize())
      m_storage.AppendData(enc, len);
    else
      m_storage.InsertData(m_storage.IteratorAt(offset), enc, len);
    offset += len;
  }
  return n;
}

TALMString& TALMString::append(uint32_t n, wchar_t c) {
  // Leaves before ensureInfo, so appending nothing does not give an empty string an info word.
  if (!n) return *this;
  ensureInfo();
  uint32_t count = size(), from = m_storage.GetSize();
  insertEncoded(from, n, c);
  finishEdit(from, from, count);
  return *this;
}

// Inserts the text of [first, last) at a byte offset of this string, in this string's
// encoding; answers the characters the source counted (the caller counts what was stored). The
// source is held by a copy of its string, so a range of this very string stays readable while this
// one is written.
uint32_t TALMString::insertRange(uint32_t offset, const const_iterator& first,
                                 const const_iterator& last) {
  // An unset iterator, an empty range and a reversed one all insert nothing.
  if (!first.m_string || first == last || last.Offset() < first.Offset()) return 0;
  TALMString source(*first.m_string);
  Encoding from = source.GetEncoding(), to = GetEncoding();
  uint32_t a = first.Offset(), b = last.Offset();
  uint32_t sourceSize = source.m_storage.GetSize();
  if (b > sourceSize) b = sourceSize;
  if (a >= b) return 0;
  // With equal encodings the stored bytes are copied without decoding. The other branch has to
  // convert, and so works portion by portion.
  if (from == to) {
    TALMMemStorage::const_iterator s1 = source.m_storage.IteratorAt(a);
    TALMMemStorage::const_iterator s2 = source.m_storage.IteratorAt(b);
    if (offset >= m_storage.GetSize())
      m_storage.AppendData(s1, s2);
    else
      m_storage.InsertData(m_storage.IteratorAt(offset), s1, s2);
    // The character count is the distance between the indexes, so it is correct only for iterators
    // whose index was kept in step with their position.
    return last.m_index - first.m_index;
  }
  uint16_t buf[kPortion / 2];
  const_iterator pos;
  // These iterators run over the copy, not over first's string, which may be the very string being
  // written.
  pos.m_string = &source;
  pos.m_pos = source.m_storage.IteratorAt(a);
  const_iterator stop;
  stop.m_string = &source;
  stop.m_pos = source.m_storage.IteratorAt(b);
  uint32_t total = 0;
  bool more = true;
  while (more) {
    uint32_t produced = 0, counted = 0, before = pos.Offset();
    TempBuffer tb{reinterpret_cast<uint8_t*>(buf), kPortion};
    more = to == kUTF16 ? ConvertPortionToUTF16(tb, produced, pos, stop, counted)
                        : ConvertPortionToUTF8(tb, produced, pos, stop, counted);
    if (produced) {
      if (offset >= m_storage.GetSize())
        m_storage.AppendData(buf, produced);
      else
        m_storage.InsertData(m_storage.IteratorAt(offset), buf, produced);
      offset += produced;
    }
    total += counted;
    // A remainder that yields no progress ends the loop, even if the conversion still reports
    // more.
    if (pos.Offset() == before) break;
  }
  return total;
}

TALMString& TALMString::append(const const_iterator& first, const const_iterator& last) {
  if (!first.m_string || first == last) return *this;
  // A lower bound taken from the source's byte length; converting may need more. The test keeps a
  // reversed range from wrapping into a huge request.
  ReserveAdditionalStorageSpace(last.Offset() > first.Offset() ? last.Offset() - first.Offset()
                                                               : 0);
  ensureInfo();
  uint32_t count = size(), from = m_storage.GetSize();
  insertRange(from, first, last);
  finishEdit(from, from, count);
  return *this;
}

// ---- portions ----

namespace {

// Runs step over the source bytes [pos, stop) of st into out, copying the source in aligned
// chunks; one state for the whole portion. Answers the source bytes consumed.
template <class Step>
uint32_t portionFromStorage(const TALMMemStorage& st, uint32_t pos, uint32_t stop, uint32_t unit,
                            TALMString::TempBuffer buf, uint32_t& produced, uint32_t& counted,
                            Step step) {
  uint16_t src[kPortion / 2];
  TALMUnicodeStateType state;
  uint32_t start = pos;
  produced = 0;
  while (pos + unit <= stop) {
    uint32_t k = stop - pos < kPortion ? stop - pos : kPortion;
    // For UTF-16 sources the chunk is cut to whole units; for a unit of 1 this changes nothing.
    k -= k % unit;
    st.GetData(pos, src, k);
    uint32_t used = 0, made = 0;
    // Each chunk writes behind what the portion has produced so far and is told only the space
    // that is left.
    step(src, k, buf.data + produced, buf.size - produced, used, made, counted, state);
    produced += made;
    pos += used;
    // pos has moved by the consumed bytes alone, so the next portion resumes at the first one not
    // converted.
    if (used < k) break; // the output is full
  }
  // Moving on to stop lets the caller's iterator reach its end. With pos 10, stop 11 and a unit of
  // 2, staying at 10 would report more text forever.
  if (stop - pos < unit) pos = stop; // a stray odd byte of UTF-16 text goes with the portion
  return pos - start;
}

} // namespace

bool TALMString::ConvertPortionToUTF16(TempBuffer buf, uint32_t& produced, const_iterator& first,
                                       const const_iterator& last, uint32_t& counted) {
  counted = 0;
  produced = 0;
  if (!first.m_string || last.Offset() <= first.Offset()) return false;
  uint32_t used = portionFromStorage(
      first.m_string->m_storage, first.Offset(), last.Offset(), 1, buf, produced, counted,
      [](const uint16_t* src, uint32_t k, uint8_t* out, uint32_t room, uint32_t& used,
         uint32_t& made, uint32_t& counted, TALMUnicodeStateType& s) {
        // The caller's bytes need not be aligned for units: they go through a local buffer,
        // as often as it takes to fill the caller's room or use the source up.
        const uint8_t* in = reinterpret_cast<const uint8_t*>(src);
        const uint8_t* from = in;
        const uint8_t* e = from + k;
        uint16_t units[kPortion / 2];
        uint32_t roomUnits = room / 2, madeUnits = 0;
        // A character above U+FFFF takes two units, so a pass starts only while a pair still fits.
        // A buffer under four bytes therefore receives nothing.
        while (in < e && roomUnits - madeUnits >= 2) {
          uint32_t cap = roomUnits - madeUnits;
          // 1024 ASCII bytes become 1024 units, twice what the local buffer holds; with enough
          // room they take two passes.
          if (cap > kPortion / 2) cap = kPortion / 2;
          uint16_t* o = units;
          TALMUnicodeConvertUTF8ToUTF16(in, e, o, units + cap, counted, s);
          uint32_t got = static_cast<uint32_t>(o - units);
          std::memcpy(out + madeUnits * 2, units, got * 2);
          madeUnits += got;
        }
        used = static_cast<uint32_t>(in - from);
        made = madeUnits * 2;
      });
  // first moves by source bytes and its index by characters, so the caller can pass the same
  // iterators again to get the next portion.
  first.m_pos.Increment(used);
  first.m_index += counted;
  return first.Offset() < last.Offset();
}

bool TALMString::ConvertPortionToUTF8(TempBuffer buf, uint32_t& produced, const_iterator& first,
                                      const const_iterator& last, uint32_t& counted) {
  counted = 0;
  produced = 0;
  if (!first.m_string || last.Offset() <= first.Offset()) return false;
  uint32_t used = portionFromStorage(
      first.m_string->m_storage, first.Offset(), last.Offset(), 2, buf, produced, counted,
      [](const uint16_t* src, uint32_t k, uint8_t* out, uint32_t room, uint32_t& used,
         uint32_t& made, uint32_t& counted, TALMUnicodeStateType& s) {
        const uint16_t* in = src;
        uint8_t* o = out;
        // Bytes have no alignment to respect, so the output goes straight into the caller's
        // buffer.
        TALMUnicodeConvertUTF16ToUTF8(in, src + k / 2, o, out + room, counted, s);
        used = static_cast<uint32_t>(in - src) * 2;
        made = static_cast<uint32_t>(o - out);
      });
  first.m_pos.Increment(used);
  first.m_index += counted;
  return first.Offset() < last.Offset();
}

bool TALMString::ConvertPortionToUTF16(TempBuffer buf, uint32_t& produced, const char* src,
                                       uint32_t n, uint32_t& consumed, uint32_t& counted) {
  uint16_t units[kPortion / 2];
  // One call yields at most 512 units even if buf is larger, so a true answer does not mean that
  // buf is full.
  uint32_t room = buf.size / 2 < kPortion / 2 ? buf.size / 2 : kPortion / 2;
  TALMUnicodeStateType s;
  const uint8_t* in = bytesOf(src);
  uint16_t* o = units;
  counted = 0;
  TALMUnicodeConvertUTF8ToUTF16(in, in + n, o, units + room, counted, s);
  // consumed is in source bytes here, while the overload reading UTF-16 reports it in units.
  // produced is in bytes in both.
  consumed = static_cast<uint32_t>(in - bytesOf(src));
  produced = static_cast<uint32_t>(o - units) * 2;
  std::memcpy(buf.data, units, produced);
  return consumed < n;
}

bool TALMString::ConvertPortionToUTF8(TempBuffer buf, uint32_t& produced, const unsigned short* src,
                                      uint32_t n, uint32_t& consumed, uint32_t& counted) {
  TALMUnicodeStateType s;
  const uint16_t* in = src;
  uint8_t* o = buf.data;
  counted = 0;
  TALMUnicodeConvertUTF16ToUTF8(in, src + n, o, buf.data + buf.size, counted, s);
  consumed = static_cast<uint32_t>(in - src);
  produced = static_cast<uint32_t>(o - buf.data);
  return consumed < n;
}

// ---- assignment and emptying ----

TALMString& TALMString::assign(const TALMString& s) {
  // The info word is part of the storage, so count and encoding come along with the text, and this
  // string's former encoding is gone.
  if (&s != this) m_storage = s.m_storage;
  return *this;
}

TALMString& TALMString::assign(const unsigned short* s, uint32_t n) {
  // When erase discards old text, the encoding flag goes with it, and the new text is then stored
  // as UTF-8.
  erase();
  return appendUCS2(s, n);
}
TALMString& TALMString::assign(const unsigned short* s) {
  erase();
  return appendUCS2(s);
}
TALMString& TALMString::assign(uint32_t n, wchar_t c) {
  erase();
  return append(n, c);
}

TALMString::iterator TALMString::erase() {
  // The second test catches text with no complete character, whose count is 0 although bytes are
  // stored. A storage holding just the info word is kept, and its encoding with it.
  if (size() != 0 || m_storage.GetSize() > kHeader)
    m_storage = TALMMemStorage(policyRef(m_storage.GetAnswerer()));
  return end();
}

// ---- reading out ----

uint32_t TALMString::GetMaxUTF8Len() const {
  uint32_t w = GetInfoWord();
  if (w == 0) return 0;
  // UTF-8 text needs exactly its stored bytes. UTF-16 text is estimated at six bytes a character,
  // so 10 characters give 60.
  if (!(w & kUTF16Bit)) return textBytes();
  uint32_t n = w & kCountMask;
  return n > UINT32_MAX / 6 ? UINT32_MAX : n * 6;
}

uint32_t TALMString::GetMaxUTF16Len() const {
  uint32_t w = GetInfoWord();
  if (w == 0) return 0;
  if (w & kUTF16Bit) return textBytes();
  uint32_t n = w & kCountMask;
  // Four bytes cover a surrogate pair, the longest form of a character in UTF-16.
  return n > UINT32_MAX / 4 ? UINT32_MAX : n * 4;
}

bool TALMString::GetUTF8Data(unsigned char* buf, uint32_t size, uint32_t& written) const {
  written = 0;
  // Nothing to deliver counts as success, even with a null buffer. After this, true means that the
  // whole text was written.
  if (GetMaxUTF8Len() == 0) return true;
  if (!buf) return false;
  if (GetEncoding() == kUTF8) {
    uint32_t L = textBytes();
    if (L <= size) {
      m_storage.GetData(kHeader, buf, L);
      written = L;
      return true;
    }
    if (size == 0) return false;
    m_storage.GetData(kHeader, buf, size);
    // An ASCII byte at the cut is a complete character, so the whole buffer counts.
    if (buf[size - 1] < 0x80) {
      written = size;
      return false;
    }
    uint32_t start = size - 1;
    while (start > 0 && (buf[start] & 0xC0) == 0x80)
      --start;
    if ((buf[start] & 0xC0) == 0x80) return false; // no byte before the cut starts a sequence
    // The last character counts only if all its bytes fit. With "ab" E2 82 AC and size 4, start is
    // 2 and two of three bytes are there, so written is 2. The bytes after it in buf have been
    // overwritten all the same.
    written = size - start == TALMUnicodeUTF8InterpretFirstByte(buf[start]) ? size : start;
    return false;
  }
  const_iterator first = begin();
  const_iterator last = end();
  uint32_t counted = 0;
  // One call is enough: the portion function keeps reading chunks until the text ends or buf is
  // full, so a remainder means that the text did not fit.
  bool more = ConvertPortionToUTF8(TempBuffer{buf, size}, written, first, last, counted);
  return !more;
}

bool TALMString::GetUTF16Data(unsigned char* buf, uint32_t size, uint32_t& written) const {
  written = 0;
  if (GetMaxUTF16Len() == 0) return true;
  if (!buf) return false;
  if (GetEncoding() == kUTF16) {
    uint32_t L = textBytes();
    if (L <= size) {
      m_storage.GetData(kHeader, buf, L);
      written = L;
      return true;
    }
    // Half a unit is no use, so an odd size loses its last byte.
    uint32_t even = size & ~1u;
    if (even < 2) return false;
    m_storage.GetData(kHeader, buf, even);
    uint16_t last;
    // Copied out because buf need not be aligned for a 16-bit read.
    std::memcpy(&last, buf + even - 2, 2);
    // A high surrogate at the cut is left for later, as its partner did not fit. With size 7, even
    // is 6; if the third unit is D83D, written is 4.
    written = isHigh(last) ? even - 2 : even;
    return false;
  }
  const_iterator first = begin();
  const_iterator last = end();
  uint32_t counted = 0;
  bool more = ConvertPortionToUTF16(TempBuffer{buf, size}, written, first, last, counted);
  return !more;
}

std::string TALMString::GetSTLString() const {
  std::string out;
  if (size() == 0) return out;
  if (GetEncoding() == kUTF8) {
    forChunks(m_storage, kHeader, m_storage.GetSize(), [&](const uint8_t* p, uint32_t n) {
      out.append(reinterpret_cast<const char*>(p), n);
    });
    return out;
  }
  uint8_t buf[kPortion];
  const_iterator first = begin();
  const_iterator last = end();
  bool more = true;
  while (more) {
    uint32_t produced = 0, counted = 0, before = first.Offset();
    more = ConvertPortionToUTF8(TempBuffer{buf, kPortion}, produced, first, last, counted);
    // The buffer is not terminated, so the append goes by the number of bytes produced.
    out.append(reinterpret_cast<const char*>(buf), produced);
    if (first.Offset() == before) break;
  }
  return out;
}

std::string TALMString::GetTruncatedSTLString() const {
  std::string out;
  out.reserve(size());
  char buf[kPortion];
  uint32_t filled = 0;
  auto put = [&](wchar_t c) {
    // Only the low eight bits are kept: U+20AC becomes the byte AC, and characters below 256 keep
    // their value.
    buf[filled++] = static_cast<char>(c & 0xFF);
    // Full buffers go out here; the append after the loop delivers the rest, which may be empty.
    if (filled == kPortion) {
      out.append(buf, filled);
      filled = 0;
    }
  };
  for (const_iterator it = begin(), e = end(); it != e; it.InnerIncrementOnce(GetEncoding()))
    put(*it);
  out.append(buf, filled);
  return out;
}

std::wstring TALMString::GetSTLWString() const {
  std::wstring out;
  AppendToSTLWString(out);
  return out;
}

void TALMString::AppendToSTLWString(std::wstring& out) const {
  // Room for one wchar_t per character, since pairs are joined when read. Text already in out
  // stays in front.
  out.reserve(out.size() + size());
  Encoding e = GetEncoding();
  // The encoding is read once and handed to each step. The iterator's index is not advanced, and
  // nothing here uses it.
  for (const_iterator it = begin(), end_ = end(); it != end_; it.InnerIncrementOnce(e))
    out.push_back(*it);
}
