/*
 * Compares ASCIIZ strings with each other, with string text and with 16-bit arrays by wrapping
 * both operands and handing them to TALMCompareArray. Each overload just picks two wrappers and a
 * limiter: Z or ZUp for bytes, the plain or upper-casing wrapper for the other operand, Limit when
 * a count is given. The wrappers read in place, so nothing is copied or allocated for a
 * comparison. Two further functions lower-case a byte string in place and duplicate one into
 * allocator memory.
 */
#include "talmzstring.h"

#include <cstring>

namespace {

typedef ASCIIZArrayCompareWrapperClass<unsigned char> Z;
typedef ASCIIZTALMByteToUpperWrapperClass ZUp;
typedef NOPCompareArrayCountLimiter NoLimit;
typedef BasicCompareArrayCountLimiter Limit;

// A last that lies at or before first gives 0, so a reversed range compares as empty instead of
// wrapping to a huge unsigned count.
uint32_t span(const TALMString::const_iterator& first, const TALMString::const_iterator& last) {
  return last.GetIndex() > first.GetIndex() ? last.GetIndex() - first.GetIndex() : 0;
}

// The inclusive last index of count units from start (start - 1 for none).
int64_t lastOf(uint32_t start, uint32_t count) {
  // Done in signed 64 bits so that nothing wraps: start 4 and count 3 give 6, while start 0 and
  // count 0 give -1, which the array wrapper sees as already past its end.
  return int64_t(start) + int64_t(count) - 1;
}

} // namespace

// A null pointer on either side compares as an empty string, because the wrapper's AtEnd tests the
// pointer first; null against null gives 0.
int32_t TALMStrCmp(const unsigned char* a, const unsigned char* b) {
  return TALMCompareArray(Z(a), Z(b), NoLimit());
}
int32_t TALMStrCmp(const TALMString& s, const unsigned char* b) {
  return TALMCompareArray(TALMStrWrapperClass(s.begin(), s.size()), Z(b), NoLimit());
}
int32_t TALMStrCmp(const TALMString::const_iterator& first, const TALMString::const_iterator& last,
                   const unsigned char* b) {
  return TALMCompareArray(TALMStrWrapperClass(first, span(first, last)), Z(b), NoLimit());
}
int32_t TALMStrCmp(const DynamicArray<unsigned short>& a, const unsigned char* b) {
  return TALMCompareArray(
      DynArrayCompareWrapperClass<unsigned short>(a, 0, lastOf(0, a.GetCount())), Z(b), NoLimit());
}
// start and count may reach past the array: the wrapper cuts the last index back to the final
// element, and a start beyond it compares as empty.
int32_t TALMStrCmp(const DynamicArray<unsigned short>& a, uint32_t start, uint32_t count,
                   const unsigned char* b) {
  return TALMCompareArray(
      DynArrayCompareWrapperClass<unsigned short>(a, start, lastOf(start, count)), Z(b), NoLimit());
}

// Both sides are folded, so the ordering is that of the upper-cased texts; bytes above 127 are
// compared as they stand.
int32_t TALMStrICmp(const unsigned char* a, const unsigned char* b) {
  return TALMCompareArray(ZUp(a), ZUp(b), NoLimit());
}
int32_t TALMStrICmp(const TALMString& s, const unsigned char* b) {
  return TALMCompareArray(TALMStrToUpperWrapperClass(s.begin(), s.size()), ZUp(b), NoLimit());
}
int32_t TALMStrICmp(const TALMString::const_iterator& first, const TALMString::const_iterator& last,
                    const unsigned char* b) {
  return TALMCompareArray(TALMStrToUpperWrapperClass(first, span(first, last)), ZUp(b), NoLimit());
}
int32_t TALMStrICmp(const DynamicArray<unsigned short>& a, const unsigned char* b) {
  return TALMCompareArray(TALMWideCharDynArrayToUpperWrapperClass(a, 0, lastOf(0, a.GetCount())),
                          ZUp(b), NoLimit());
}
int32_t TALMStrICmp(const DynamicArray<unsigned short>& a, uint32_t start, uint32_t count,
                    const unsigned char* b) {
  return TALMCompareArray(TALMWideCharDynArrayToUpperWrapperClass(a, start, lastOf(start, count)),
                          ZUp(b), NoLimit());
}
int32_t TALMStrICmp(const TALMString& s1, const TALMString& s2) {
  return TALMCompareArray(TALMStrToUpperWrapperClass(s1.begin(), s1.size()),
                          TALMStrToUpperWrapperClass(s2.begin(), s2.size()), NoLimit());
}
int32_t TALMStrICmp(const TALMString::const_iterator& first1,
                    const TALMString::const_iterator& last1,
                    const TALMString::const_iterator& first2,
                    const TALMString::const_iterator& last2) {
  return TALMCompareArray(TALMStrToUpperWrapperClass(first1, span(first1, last1)),
                          TALMStrToUpperWrapperClass(first2, span(first2, last2)), NoLimit());
}

// With n of 0 the result is 0 whatever the strings hold, since the limiter is exhausted before
// anything is read.
int32_t TALMStrNCmp(const unsigned char* a, const unsigned char* b, uint32_t n) {
  return TALMCompareArray(Z(a), Z(b), Limit(n));
}
int32_t TALMStrNCmp(const TALMString& s, const unsigned char* b, uint32_t n) {
  return TALMCompareArray(TALMStrWrapperClass(s.begin(), s.size()), Z(b), Limit(n));
}
int32_t TALMStrNCmp(const TALMString::const_iterator& first, const TALMString::const_iterator& last,
                    const unsigned char* b, uint32_t n) {
  return TALMCompareArray(TALMStrWrapperClass(first, span(first, last)), Z(b), Limit(n));
}
int32_t TALMStrNICmp(const unsigned char* a, const unsigned char* b, uint32_t n) {
  return TALMCompareArray(ZUp(a), ZUp(b), Limit(n));
}
int32_t TALMStrNICmp(const TALMString& s, const unsigned char* b, uint32_t n) {
  return TALMCompareArray(TALMStrToUpperWrapperClass(s.begin(), s.size()), ZUp(b), Limit(n));
}
int32_t TALMStrNICmp(const TALMString::const_iterator& first,
                     const TALMString::const_iterator& last, const unsigned char* b, uint32_t n) {
  return TALMCompareArray(TALMStrToUpperWrapperClass(first, span(first, last)), ZUp(b), Limit(n));
}

// Null is accepted and does nothing. Bytes outside A-Z, including those above 127, are left alone,
// and the length never changes.
void TALMStrLwr(unsigned char* s) {
  for (; s && *s; ++s)
    if (*s >= 'A' && *s <= 'Z') *s = static_cast<unsigned char>(*s + 32);
}

unsigned char*
CopyASCIIZStringToAllocatedBuffer(const TALMRefcountPointer<AllocatorBase>& allocator,
                                  const unsigned char* s) {
  if (!allocator) throw TALMMemoryException();
  // A null source is copied as an empty string, so the result is then a single zero byte.
  size_t n = s ? std::strlen(reinterpret_cast<const char*>(s)) : 0;
  // The size is passed as 32 bits; without this check n + 1 could wrap and the copy would overrun
  // a tiny block.
  if (n >= UINT32_MAX) throw TALMMemoryException();
  unsigned char* copy =
      static_cast<unsigned char*>(allocator->GeneralAllocateMemory(static_cast<uint32_t>(n + 1)));
  if (n) std::memcpy(copy, s, n);
  copy[n] = 0;
  return copy;
}
