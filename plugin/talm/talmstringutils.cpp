/*
 * Compares, case-maps, trims, searches, splits and converts TALMString and the standard string
 * types. The comparisons end in StringUtils::Run, which pulls one element at a time from two
 * sources, StrSource for a TALMString and SeqSource for the rest, so sides of different kinds can
 * meet as one Char type. Case mapping, replacement and white space removal walk the input once and
 * gather the result in a TALMStringBuffer, which has to be flushed before the result is returned.
 * TALMString results are built with the answerer of the string they come from. Nothing is kept
 * between calls.
 */
#include "talmstringutils.h"

// The value is tested as int32_t, so a 32-bit code with its top bit set counts as negative and is
// refused whether wchar_t is signed or not. Zero is not white space, since the first range starts
// at 1. Trimming and white space removal both rest on this answer, so a change here changes them
// together.
bool TALMUnicodeCharacterTraits<1>::IsSpace(wchar_t wc) {
  int32_t c = static_cast<int32_t>(wc);
  if (c < 0) return false;
  if (c >= 0x01 && c <= 0x0A) return true;
  if (c >= 0x2001 && c <= 0x2003) return true;
  if (c >= 0x2007 && c <= 0x200B) return true;
  switch (c) {
  case 0x0D:
  case 0x20:
  case 0xA0:
  case 0x3000:
  case 0x33FF:
  case 0x4E00:
  case 0x9FFF:
  case 0xFEFF:
  case 0xFF01:
  case 0xFF9F:
    return true;
  default:
    return false;
  }
}

namespace {

typedef TALMUnicodeCharacterTraits<1> Traits;

inline bool isSpace(wchar_t c) {
  return Traits::IsSpace(c);
}

// Works in int64_t so that one function serves signed bytes, 16-bit units and code points after
// Run has widened them. Values outside a-z, negative ones included, come back unchanged.
int64_t upper(int64_t c) {
  return c >= 'a' && c <= 'z' ? c - 32 : c;
}
int64_t lower(int64_t c) {
  return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// Element sources: next answers false at the end.
class StrSource {
public:
  typedef int32_t value_type; // a code point
  // The source keeps iterators into s, so s must outlive it. The encoding is fetched once here and
  // handed to each InnerIncrementOnce in next.
  explicit StrSource(const TALMString& s) : m_it(s.begin()), m_end(s.end()), m_e(s.GetEncoding()) {}
  bool next(value_type& v) {
    if (m_it == m_end) return false;
    v = static_cast<int32_t>(*m_it);
    m_it.InnerIncrementOnce(m_e);
    return true;
  }

private:
  TALMString::const_iterator m_it, m_end;
  TALMString::Encoding m_e;
};

// Elements of a standard string or a zero-terminated array.
template <class T> class SeqSource {
public:
  typedef T value_type;
  // With an end pointer a zero is an ordinary element, so zeros inside a standard string take part
  // in comparisons.
  SeqSource(const T* p, const T* e) : m_p(p), m_e(e) {}
  // A null end pointer marks the zero-terminated form.
  explicit SeqSource(const T* p) : m_p(p), m_e(nullptr) {}
  bool next(T& v) {
    // A null array reads as an empty one. Otherwise the end is the end pointer if there is one,
    // and the first zero if not.
    if (!m_p || (m_e ? m_p == m_e : *m_p == 0)) return false;
    v = *m_p++;
    return true;
  }

private:
  const T* m_p;
  const T* m_e;
};

template <class S> const typename S::value_type* endOf(const S& s) {
  return s.data() + s.size();
}

} // namespace

// The comparisons of one family of strings: A and B read the two sides' characters (a string's
// iterators, or a zero-ended array), each compared as a Char value.
template <class A, class B, class Char> struct StringUtils {
  static int32_t Compare(A a, B b) { return Run(a, b, false, 0, false); }
  static int32_t Compare(A a, B b, uint32_t n) { return Run(a, b, true, n, false); }
  static int32_t CaseInsensitiveCompare(A a, B b) { return Run(a, b, false, 0, true); }
  static int32_t CaseInsensitiveCompare(A a, B b, uint32_t n) { return Run(a, b, true, n, true); }

private:
  // Both sides advance in step until they differ, one ends, or n elements have matched; n of 0
  // gives 0 without reading either side. Folding maps to upper case, which decides how letters
  // sort against the characters between Z and a: '_' is 95 and so comes after 'a', which counts as
  // 65. For "abc" and "abD" the result is 99 - 68 = 31 with case and 67 - 68 = -1 without.
  static int32_t Run(A a, B b, bool limited, uint32_t n, bool fold) {
    for (uint32_t i = 0; !limited || i < n; ++i) {
      typename A::value_type cx{};
      typename B::value_type cy{};
      // Both sides are read before either end is tested; otherwise two strings ending together
      // could not be told from one ending first.
      bool hx = a.next(cx), hy = b.next(cy);
      if (!hx) return hy ? -1 : 0;
      if (!hy) return 1;
      // Char sets the order. As signed char the byte 0xE9 is -23 and sorts before 'a'; as uint16_t
      // a unit of 0xE900 stays positive and sorts after it.
      int64_t x = static_cast<Char>(cx), y = static_cast<Char>(cy);
      if (fold) {
        x = upper(x);
        y = upper(y);
      }
      if (x != y) return static_cast<int32_t>(static_cast<uint32_t>(x - y));
    }
    return 0;
  }
};

namespace {
typedef SeqSource<wchar_t> WSrc;
typedef SeqSource<char16_t> USrc;
typedef SeqSource<char> NSrc;
} // namespace

// Defines the four overloads for one pair of types. MAKEA and MAKEB are pasted into the call
// itself, so the temporary TALMString made for an unsigned short array lives until the comparison
// has returned, as the iterators in its StrSource require.
#define TALM_COMPARE_PAIR(A, B, SRCA, SRCB, CHAR, MAKEA, MAKEB)                                    \
  int32_t Compare(A a, B b) {                                                                      \
    return StringUtils<SRCA, SRCB, CHAR>::Compare(MAKEA, MAKEB);                                   \
  }                                                                                                \
  int32_t Compare(A a, B b, uint32_t n) {                                                          \
    return StringUtils<SRCA, SRCB, CHAR>::Compare(MAKEA, MAKEB, n);                                \
  }                                                                                                \
  int32_t CaseInsensitiveCompare(A a, B b) {                                                       \
    return StringUtils<SRCA, SRCB, CHAR>::CaseInsensitiveCompare(MAKEA, MAKEB);                    \
  }                                                                                                \
  int32_t CaseInsensitiveCompare(A a, B b, uint32_t n) {                                           \
    return StringUtils<SRCA, SRCB, CHAR>::CaseInsensitiveCompare(MAKEA, MAKEB, n);                 \
  }

// TALMString characters are code points; narrow characters compare as signed bytes.
TALM_COMPARE_PAIR(const TALMString&, const TALMString&, StrSource, StrSource, int32_t, StrSource(a),
                  StrSource(b))
TALM_COMPARE_PAIR(const TALMString&, const wchar_t*, StrSource, WSrc, int32_t, StrSource(a),
                  WSrc(b))
TALM_COMPARE_PAIR(const TALMString&, const unsigned short*, StrSource, StrSource, int32_t,
                  StrSource(a), StrSource(TALMString(b)))
TALM_COMPARE_PAIR(const std::wstring&, const std::wstring&, WSrc, WSrc, int32_t,
                  WSrc(a.data(), endOf(a)), WSrc(b.data(), endOf(b)))
TALM_COMPARE_PAIR(const std::wstring&, const wchar_t*, WSrc, WSrc, int32_t,
                  WSrc(a.data(), endOf(a)), WSrc(b))
TALM_COMPARE_PAIR(const std::u16string&, const std::u16string&, USrc, USrc, uint16_t,
                  USrc(a.data(), endOf(a)), USrc(b.data(), endOf(b)))
TALM_COMPARE_PAIR(const std::u16string&, const char16_t*, USrc, USrc, uint16_t,
                  USrc(a.data(), endOf(a)), USrc(b))
TALM_COMPARE_PAIR(const std::string&, const std::string&, NSrc, NSrc, signed char,
                  NSrc(a.data(), endOf(a)), NSrc(b.data(), endOf(b)))
TALM_COMPARE_PAIR(const std::string&, const char*, NSrc, NSrc, signed char,
                  NSrc(a.data(), endOf(a)), NSrc(b))

#undef TALM_COMPARE_PAIR

namespace {

// Applies f to each character in turn; f sees one character and gives back one, so a mapping that
// changes the number of characters does not fit here.
template <class F> TALMString mapString(const TALMString& s, F f) {
  TALMString out(*s.GetAnswerer());
  {
    TALMStringBuffer<TALMString, wchar_t> buf(out);
    TALMString::Encoding e = s.GetEncoding();
    for (TALMString::const_iterator it = s.begin(), end = s.end(); it != end;
         it.InnerIncrementOnce(e))
      buf.append(f(*it));
    // The buffer has no destructor that flushes, so without this call up to 256 trailing
    // characters would be lost.
    buf.Flush();
  }
  return out;
}

// The result has as many elements as s, so the single reserve covers it.
template <class S, class F> S mapStd(const S& s, F f) {
  S out;
  out.reserve(s.size());
  TALMStringBuffer<S, typename S::value_type> buf(out);
  for (auto c : s)
    buf.append(static_cast<typename S::value_type>(f(c)));
  buf.Flush();
  return out;
}

wchar_t up(wchar_t c) {
  return static_cast<wchar_t>(upper(c));
}
wchar_t down(wchar_t c) {
  return static_cast<wchar_t>(lower(c));
}
// Compares and maps in the element type itself. Where char is signed, bytes from 0x80 up are
// negative, fall outside the range and pass unchanged, so multibyte text in a std::string keeps
// its bytes.
template <class C> C upC(C c) {
  return c >= 'a' && c <= 'z' ? C(c - 32) : c;
}
template <class C> C downC(C c) {
  return c >= 'A' && c <= 'Z' ? C(c + 32) : c;
}

} // namespace

TALMString ToUpper(const TALMString& s) {
  return mapString(s, up);
}
TALMString ToLower(const TALMString& s) {
  return mapString(s, down);
}
std::wstring ToUpper(const std::wstring& s) {
  return mapStd(s, upC<wchar_t>);
}
std::wstring ToLower(const std::wstring& s) {
  return mapStd(s, downC<wchar_t>);
}
std::u16string ToUpper(const std::u16string& s) {
  return mapStd(s, upC<char16_t>);
}
std::u16string ToLower(const std::u16string& s) {
  return mapStd(s, downC<char16_t>);
}
std::string ToUpper(const std::string& s) {
  return mapStd(s, upC<char>);
}
std::string ToLower(const std::string& s) {
  return mapStd(s, downC<char>);
}

// Since from is 16 bits wide, characters above 0xFFFF can never match and are copied as they are.
TALMString ReplaceAllInstancesOfChar(const TALMString& s, unsigned short from, unsigned short to) {
  return mapString(s, [&](wchar_t c) { return c == from ? static_cast<wchar_t>(to) : c; });
}

// Moves the caller's iterator and returns that same reference. The offset test also ends the loop
// when it already stands beyond end.
TALMString::const_iterator& AdvancePastLeadingWhiteSpace(TALMString::const_iterator& it,
                                                         const TALMString::const_iterator& end) {
  while (it != end && it.Offset() < end.Offset() && isSpace(*it))
    ++it;
  return it;
}

// Finds the first kept character going forward, then draws the exclusive end back over trailing
// white space. For "  ab " first stops at offset 2 and last goes from 5 to 4, where the character
// before it is 'b', giving "ab". An empty or all-white string gives an empty result.
TALMString StripWhiteSpace(const TALMString& s) {
  TALMString::const_iterator first = s.begin(), end = s.end();
  AdvancePastLeadingWhiteSpace(first, end);
  if (first == end) return TALMString(*s.GetAnswerer());
  // The first kept character is not white space, so stepping back stops on it at the latest.
  TALMString::const_iterator last = end;
  while (last.Offset() > first.Offset()) {
    TALMString::const_iterator before = last;
    --before;
    if (!isSpace(*before)) break;
    last = before;
  }
  return TALMString(first, last, *s.GetAnswerer());
}

namespace {
// Trims by index: "  ab " gives a = 2 and b = 4, hence substr(2, 2). The second loop may stop at a
// + 1 because s[a] is already known not to be white space.
template <class S, class Narrow> S stripStd(const S& s, Narrow toWide) {
  size_t a = 0, b = s.size();
  while (a < b && isSpace(toWide(s[a])))
    ++a;
  if (a == b) return S();
  while (b > a + 1 && isSpace(toWide(s[b - 1])))
    --b;
  return s.substr(a, b - a);
}
} // namespace

std::u16string StripWhiteSpace(const std::u16string& s) {
  return stripStd(s, [](char16_t c) { return static_cast<wchar_t>(c); });
}
// Going through signed char makes the byte 0xA0 a sign-extended value, not the code 0xA0, so it is
// not taken for a space, whichever sign plain char has.
std::string StripWhiteSpace(const std::string& s) {
  return stripStd(s, [](char c) { return static_cast<wchar_t>(static_cast<signed char>(c)); });
}

TALMString TALMRemoveWhiteSpaceFromString(const TALMString& s) {
  TALMString out(*s.GetAnswerer());
  {
    TALMStringBuffer<TALMString, wchar_t> buf(out);
    TALMString::Encoding e = s.GetEncoding();
    for (TALMString::const_iterator it = s.begin(), end = s.end(); it != end;
         it.InnerIncrementOnce(e))
      if (!isSpace(*it)) buf.append(*it);
    buf.Flush();
  }
  return out;
}

namespace {
// Earlier contents of positions are dropped even when nothing matches. The iterators point into s
// and hold only while s is alive and unmodified.
template <class S, class C>
void findAll(const S& s, C c, std::vector<typename S::const_iterator>& positions) {
  positions.clear();
  for (auto it = s.begin(); it != s.end(); ++it)
    if (*it == c) positions.push_back(it);
}
} // namespace

void FindCharInString(const std::wstring& s, wchar_t c,
                      std::vector<std::wstring::const_iterator>& positions) {
  findAll(s, c, positions);
}
void FindCharInString(const std::u16string& s, char16_t c,
                      std::vector<std::u16string::const_iterator>& positions) {
  findAll(s, c, positions);
}
void FindCharInString(const std::string& s, char c,
                      std::vector<std::string::const_iterator>& positions) {
  findAll(s, c, positions);
}

// Calls back once for each run of characters between separators. Leading, trailing and repeated
// separators yield no empty words: ",a,,b," split at ',' gives "a" and "b", and a string of
// separators alone gives no call.
void TALMParseWordsFromTALMString(const TALMString& s, wchar_t separator,
                                  TALMParseWordsCallback callback, void* clientData) {
  TALMString::const_iterator it = s.begin(), end = s.end();
  while (it != end && *it == separator)
    ++it;
  while (it != end) {
    // The callback gets start and stop by non-const reference. They are copies, so moving them
    // does not disturb the scan, which goes on from it.
    TALMString::const_iterator start = it;
    while (it != end && *it != separator)
      ++it;
    TALMString::const_iterator stop = it;
    // A false answer ends the scan at once, leaving the remaining words unvisited.
    if (!callback(start, stop, clientData)) return;
    while (it != end && *it == separator)
      ++it;
  }
}

// clientData has to be a DynamicArray<TALMString>, as the cast is unchecked. Returning true each
// time keeps the scan going to the end.
bool TALMSplitTALMStringParseCallBack(TALMString::const_iterator& first,
                                      TALMString::const_iterator& last, void* clientData) {
  DynamicArray<TALMString>* words = static_cast<DynamicArray<TALMString>*>(clientData);
  TALMString word(*first.GetString()->GetAnswerer());
  word.append(first, last);
  words->Append(word);
  return true;
}

// Words are added behind whatever the array already holds; a caller wanting only the new ones has
// to pass an empty array.
void TALMSplitTALMString(const TALMString& s, wchar_t separator, DynamicArray<TALMString>& words) {
  TALMParseWordsFromTALMString(s, separator, TALMSplitTALMStringParseCallBack, &words);
}

// Keeps the low byte of each unit, so 0x20AC becomes 0xAC. Only units up to 0xFF survive a trip
// back through ConvertNarrowStringToWide.
std::string ConvertWideStringToNarrow(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (char16_t c : s)
    out.push_back(static_cast<char>(c & 0xFF));
  return out;
}

// The unsigned char step prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
std::u16string ConvertNarrowStringToWide(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (char c : s)
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

void AppendDynArrayToTALMString(const DynamicArray<unsigned short>& a, uint32_t start,
                                uint32_t count, TALMString& out, CaseConversionType conversion) {
  uint32_t have = a.GetCount();
  if (start >= have) return;
  // Written as a subtraction so that a huge count cannot overflow start + count; start is below
  // have here, so the difference is at least 1.
  if (count > have - start) count = have - start;
  unsigned short piece[1000];
  // Copies through a fixed stack array, because the units are case-mapped without touching a. With
  // 2500 units, start 100 and count 5000, count is cut to 2400 and goes out in pieces of 1000,
  // 1000 and 400. A conversion other than the two named ones copies the units as they are.
  while (count) {
    uint32_t k = count < 1000 ? count : 1000;
    for (uint32_t i = 0; i < k; ++i) {
      unsigned short u = a[start + i];
      if (conversion == kCaseLower)
        u = downC(u);
      else if (conversion == kCaseUpper)
        u = upC(u);
      piece[i] = u;
    }
    out.appendUCS2(piece, k);
    start += k;
    count -= k;
  }
}
