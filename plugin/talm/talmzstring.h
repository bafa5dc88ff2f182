// Zero-terminated byte strings (ASCIIZ): comparison with each other, with TALMString text and
// with arrays of 16-bit characters, exact or folding only a-z to A-Z, with or without a limit;
// lower-casing in place; a copy into allocator memory. Every comparison is TALMCompareArray
// over two sequence wrappers and a count limiter, and answers -1, 0 or 1; elements compare as
// unsigned values (code points against byte values).
#ifndef PLUGIN_TALM_TALMZSTRING_H
#define PLUGIN_TALM_TALMZSTRING_H

#include "talmdynarray.h"
#include "talmstring.h"

#include <cstdint>

// Adjusts the 26 ASCII letters by 32, so 'a' (97) becomes 'A' (65); an accented letter such as
// 0xE9 comes back unchanged, which keeps folding independent of locale.
inline uint32_t TALMToUpperASCII(uint32_t c) {
  return c >= 'a' && c <= 'z' ? c - 32 : c;
}

// A forward cursor over zero-terminated elements. Next does not check for the end, so AtEnd must
// have answered false first; a null pointer is at its end from the start.
template <class T> class ASCIIZArrayCompareWrapperClass {
public:
  explicit ASCIIZArrayCompareWrapperClass(const T* p) : m_p(p) {}
  bool AtEnd() const { return !m_p || *m_p == 0; }
  uint32_t Next() { return static_cast<uint32_t>(*m_p++); }

protected:
  const T* m_p;
};

class ASCIIZTALMByteToUpperWrapperClass : public ASCIIZArrayCompareWrapperClass<unsigned char> {
public:
  using ASCIIZArrayCompareWrapperClass::ASCIIZArrayCompareWrapperClass;
  // Hides the base Next rather than overriding it. That works because TALMCompareArray takes the
  // wrappers by their concrete type; through a base reference the folding would be lost.
  uint32_t Next() { return TALMToUpperASCII(ASCIIZArrayCompareWrapperClass::Next()); }
};

// Walks string text by a count of remaining code points instead of a terminator, so a zero inside
// the string is compared like any other value: a, 0, b is greater than the ASCIIZ "a".
class TALMStrWrapperClass {
public:
  // The encoding is looked up once and handed to each increment. An iterator without a string gets
  // kUTF8 as a filler, which has no effect while left is 0.
  TALMStrWrapperClass(const TALMString::const_iterator& it, uint32_t left)
      : m_it(it), m_left(left),
        m_encoding(it.GetString() ? it.GetString()->GetEncoding() : TALMString::kUTF8) {}
  bool AtEnd() const { return m_left == 0; }
  uint32_t Next() {
    uint32_t c = static_cast<uint32_t>(*m_it);
    m_it.InnerIncrementOnce(m_encoding);
    --m_left;
    return c;
  }

private:
  TALMString::const_iterator m_it;
  uint32_t m_left;
  TALMString::Encoding m_encoding;
};

class TALMStrToUpperWrapperClass : public TALMStrWrapperClass {
public:
  using TALMStrWrapperClass::TALMStrWrapperClass;
  uint32_t Next() { return TALMToUpperASCII(TALMStrWrapperClass::Next()); }
};

// Elements current..last (inclusive, compared signed) of the array; last is kept within it.
template <class T> class DynArrayCompareWrapperClass {
public:
  // For an empty array last becomes -1, below a current of 0, so AtEnd holds at once. With 4
  // elements, current 2 and last 9, last is cut to 3 and two elements are read.
  DynArrayCompareWrapperClass(const DynamicArray<T>& a, int64_t current, int64_t last)
      : m_a(a), m_current(current),
        m_last(last < int64_t(a.GetCount()) ? last : int64_t(a.GetCount()) - 1) {}
  bool AtEnd() const { return m_current > m_last; }
  uint32_t Next() { return static_cast<uint32_t>(m_a[static_cast<uint32_t>(m_current++)]); }

private:
  // Held by reference, so the array must outlive the wrapper and keep its elements while a
  // comparison runs.
  const DynamicArray<T>& m_a;
  int64_t m_current, m_last;
};

class TALMWideCharDynArrayToUpperWrapperClass : public DynArrayCompareWrapperClass<unsigned short> {
public:
  using DynArrayCompareWrapperClass::DynArrayCompareWrapperClass;
  uint32_t Next() { return TALMToUpperASCII(DynArrayCompareWrapperClass::Next()); }
};

// Stands in for a limit in the unlimited comparisons, so that one loop serves both kinds.
class NOPCompareArrayCountLimiter {
public:
  bool NoCountLeft() const { return false; }
  void CountOne() {}
};

class BasicCompareArrayCountLimiter {
public:
  explicit BasicCompareArrayCountLimiter(uint32_t n) : m_left(n) {}
  bool NoCountLeft() const { return m_left == 0; }
  // Would wrap at 0; TALMCompareArray tests NoCountLeft earlier in the same pass, which keeps it
  // from being called then.
  void CountOne() { --m_left; }

private:
  uint32_t m_left;
};

// The cursors and the limiter are taken by value, so the caller's copies are not advanced. "ab"
// against "abc" gives -1 without a limit; with a limit of 2 the count reaches 0 after two equal
// pairs and the third pass gives 0.
template <class A, class B, class L> int32_t TALMCompareArray(A first, B second, L limiter) {
  for (;;) {
    // The ends are tested before the limit because a sequence may finish exactly when the count
    // does; a shorter sequence is less only while count remains.
    if (first.AtEnd()) return limiter.NoCountLeft() || second.AtEnd() ? 0 : -1;
    if (second.AtEnd()) return limiter.NoCountLeft() ? 0 : 1;
    if (limiter.NoCountLeft()) return 0;
    uint32_t x = first.Next(), y = second.Next();
    if (x < y) return -1;
    if (x > y) return 1;
    limiter.CountOne();
  }
}

int32_t TALMStrCmp(const unsigned char* a, const unsigned char* b);
int32_t TALMStrCmp(const TALMString& s, const unsigned char* b);
int32_t TALMStrCmp(const TALMString::const_iterator& first, const TALMString::const_iterator& last,
                   const unsigned char* b);
int32_t TALMStrCmp(const DynamicArray<unsigned short>& a, const unsigned char* b);
// Units beyond the array are not compared.
int32_t TALMStrCmp(const DynamicArray<unsigned short>& a, uint32_t start, uint32_t count,
                   const unsigned char* b);

// Folding goes to upper case, which affects order and not just equality: '_' (0x5F) sorts before
// 'a' in the exact comparison but after it here, where 'a' counts as 0x41.
int32_t TALMStrICmp(const unsigned char* a, const unsigned char* b);
int32_t TALMStrICmp(const TALMString& s, const unsigned char* b);
int32_t TALMStrICmp(const TALMString::const_iterator& first, const TALMString::const_iterator& last,
                    const unsigned char* b);
int32_t TALMStrICmp(const DynamicArray<unsigned short>& a, const unsigned char* b);
int32_t TALMStrICmp(const DynamicArray<unsigned short>& a, uint32_t start, uint32_t count,
                    const unsigned char* b);
int32_t TALMStrICmp(const TALMString& s1, const TALMString& s2);
int32_t TALMStrICmp(const TALMString::const_iterator& first1,
                    const TALMString::const_iterator& last1,
                    const TALMString::const_iterator& first2,
                    const TALMString::const_iterator& last2);

// n counts compared elements, which for a TALMString are code points and not stored bytes.
int32_t TALMStrNCmp(const unsigned char* a, const unsigned char* b, uint32_t n);
int32_t TALMStrNCmp(const TALMString& s, const unsigned char* b, uint32_t n);
int32_t TALMStrNCmp(const TALMString::const_iterator& first, const TALMString::const_iterator& last,
                    const unsigned char* b, uint32_t n);
int32_t TALMStrNICmp(const unsigned char* a, const unsigned char* b, uint32_t n);
int32_t TALMStrNICmp(const TALMString& s, const unsigned char* b, uint32_t n);
int32_t TALMStrNICmp(const TALMString::const_iterator& first,
                     const TALMString::const_iterator& last, const unsigned char* b, uint32_t n);

void TALMStrLwr(unsigned char* s);
// Length + 1 bytes from the allocator; the caller frees them through it.
unsigned char*
CopyASCIIZStringToAllocatedBuffer(const TALMRefcountPointer<AllocatorBase>& allocator,
                                  const unsigned char* s);

#endif
