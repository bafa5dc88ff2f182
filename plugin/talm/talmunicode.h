// Unicode transcoders: each conversion is a chain of stages joined at compile time, passing one
// unit at a time from a decoder through optional counting stages to an encoder and an output
// stage that stores through the caller's pointer. A step converts while input remains and the
// output has room for what one input unit can produce, never allocates, and keeps an unfinished
// character in the caller's state, so a long text converts in pieces.
//
// UTF-8 is read leniently: continuation bytes are taken without looking at their top bits. One
// rule gives the length of a sequence everywhere (decoder, counting, the string's iterators):
// TALMUnicodeUTF8InterpretFirstByte, where a stray byte 0x80-0xBF counts like 0xC0-0xDF.
#ifndef PLUGIN_TALM_TALMUNICODE_H
#define PLUGIN_TALM_TALMUNICODE_H

#include "talmexception.h"
#include "hostapi/utf16.h"

#include <cstdint>
#include <type_traits>

static_assert(sizeof(wchar_t) == 4 && std::is_signed<wchar_t>::value,
              "UCS-4 code points are signed 32-bit wchar_t values");

// The state of every conversion; the caller zeroes it before the first step and keeps it
// between steps. Each stage uses its own fields.
struct TALMUnicodeStateType {
  uint32_t utf8Expected = 0; // continuation bytes still awaited
  uint32_t utf8Value = 0;    // bits gathered so far
  bool utf16Pending = false; // a high surrogate waits for its partner
  uint16_t utf16High = 0;
  bool bytePending = false; // big-endian pairs: the first byte waits
  uint8_t byteFirst = 0;
  uint32_t percentDigits = 0; // hex digits of an escape still awaited
  uint8_t percentByte = 0;
};

// Bad-input policies: ASSERT and Ignore drop bad input without a sign; Throw throws.
struct TALMUnicodeBadInputPolicyASSERT {
  static void Bad() {}
};
struct TALMUnicodeBadInputPolicyIgnore {
  static void Bad() {}
};
struct TALMUnicodeBadInputPolicyThrow {
  [[noreturn]] static void Bad() { throw TALMUnicodeEncoderException(); }
};

// Client data: the references the stages need (output pointer, count, maximum), in the order
// of the stages that use them.
struct TALMUnicodeNULLClientDataType {};
template <class T, class Rest = TALMUnicodeNULLClientDataType> struct TALMUnicodeClientDataType {
  T& ref;
  Rest rest;
};

// Length of the UTF-8 sequence that byte b begins: 1 below 0x80, 2 up to 0xDF (stray
// continuation bytes included), then 3 plus the set bits from bit 4 downward (0xE0 3, 0xF0 4,
// 0xF8 5, 0xFC 6, 0xFE 7, 0xFF 8).
inline uint32_t TALMUnicodeUTF8InterpretFirstByte(uint8_t b) {
  if (b < 0x80) return 1;
  if (b < 0xE0) return 2;
  uint32_t n = 3;
  for (int bit = 4; bit >= 0 && (b & (1u << bit)); --bit)
    ++n;
  return n;
}

// The value bits a first byte contributes.
inline uint32_t TALMUnicodeUTF8FirstByteBits(uint8_t b) {
  if (b < 0x80) return b;
  if (b < 0xE0) return b & 0x1Fu;
  uint32_t len = TALMUnicodeUTF8InterpretFirstByte(b);
  return len >= 7 ? 0 : b & ((1u << (7 - len)) - 1);
}

template <class Next, class Policy = TALMUnicodeBadInputPolicyIgnore>
struct TALMUnicodeUTF8ToUCS4Encoder {
  template <class CD> static void Put(uint8_t b, TALMUnicodeStateType& s, CD& cd) {
    if (s.utf8Expected) {
      if (std::is_same<Policy, TALMUnicodeBadInputPolicyThrow>::value && (b & 0xC0) != 0x80)
        Policy::Bad();
      s.utf8Value = (s.utf8Value << 6) | (b & 0x3Fu);
      if (--s.utf8Expected == 0) Next::Put(static_cast<wchar_t>(s.utf8Value), s, cd);
      return;
    }
    if (b < 0x80) {
      Next::Put(static_cast<wchar_t>(b), s, cd);
      return;
    }
    if (std::is_same<Policy, TALMUnicodeBadInputPolicyThrow>::value && (b < 0xC0 || b >= 0xFE))
      Policy::Bad();
    s.utf8Expected = TALMUnicodeUTF8InterpretFirstByte(b) - 1;
    s.utf8Value = TALMUnicodeUTF8FirstByteBits(b);
  }
};

template <class Next> struct TALMUnicodeUTF16ToUCS4Encoder {
  template <class CD> static void Put(uint16_t u, TALMUnicodeStateType& s, CD& cd) {
    if (!s.utf16Pending) {
      if (LSUnicodeIsHighSurrogate(u)) {
        s.utf16Pending = true;
        s.utf16High = u;
        return;
      }
      Next::Put(static_cast<wchar_t>(u), s, cd);
      return;
    }
    s.utf16Pending = false;
    if (LSUnicodeIsLowSurrogate(u))
      Next::Put(static_cast<wchar_t>(LSUnicodeFromSurrogates(s.utf16High, u)), s, cd);
  }
};

extern const uint16_t s_TALMUnicode_WinANSIToUCS4Table[32];

template <class Next> struct TALMUnicodeWinANSIToUCS4Encoder {
  template <class CD> static void Put(uint8_t b, TALMUnicodeStateType& s, CD& cd) {
    wchar_t c = b >= 0x80 && b <= 0x9F ? s_TALMUnicode_WinANSIToUCS4Table[b - 0x80] : b;
    Next::Put(c, s, cd);
  }
};

// Passes values on in another width; code points to bytes keep the low 8 bits.
template <class Source, class Target, class Next> struct TALMUnicodeCastEncoder {
  template <class CD> static void Put(Source u, TALMUnicodeStateType& s, CD& cd) {
    Next::Put(static_cast<Target>(u), s, cd);
  }
};

template <class Next> struct TALMUnicodeBigEndianUTF16OrUCS2ToHostEndianUTF16OrUCS2 {
  template <class CD> static void Put(uint8_t b, TALMUnicodeStateType& s, CD& cd) {
    if (!s.bytePending) {
      s.bytePending = true;
      s.byteFirst = b;
      return;
    }
    s.bytePending = false;
    Next::Put(static_cast<uint16_t>(s.byteFirst * 256 + b), s, cd);
  }
};

// Two bytes per unit, high byte first; the count in the client data grows by one per byte.
template <class Next> struct TALMUnicodeHostEndianUTF16OrUCS2ToBigEndianUTF16OrUCS2 {
  template <class CD> static void Put(uint16_t u, TALMUnicodeStateType& s, CD& cd) {
    cd.ref += 2;
    Next::Put(static_cast<uint8_t>(u >> 8), s, cd.rest);
    Next::Put(static_cast<uint8_t>(u & 0xFF), s, cd.rest);
  }
};

template <class Unit, class Next> struct TALMUnicodeCounterEncoder {
  template <class CD> static void Put(Unit u, TALMUnicodeStateType& s, CD& cd) {
    ++cd.ref;
    Next::Put(u, s, cd.rest);
  }
};

template <class Unit, class Next> struct TALMUnicodeMaximumEncoder {
  template <class CD> static void Put(Unit u, TALMUnicodeStateType& s, CD& cd) {
    if (static_cast<int32_t>(u) > static_cast<int32_t>(cd.ref)) cd.ref = u;
    Next::Put(u, s, cd.rest);
  }
};

template <class Next> struct TALMUnicodeUCS4ToUTF8Encoder {
  template <class CD> static void Put(wchar_t cp, TALMUnicodeStateType& s, CD& cd) {
    int32_t c = static_cast<int32_t>(cp);
    if (c < 0) return;
    uint32_t v = static_cast<uint32_t>(c);
    int more;
    uint8_t lead;
    if (v < 0x80) {
      Next::Put(static_cast<uint8_t>(v), s, cd);
      return;
    } else if (v < 0x800) {
      more = 1;
      lead = 0xC0;
    } else if (v < 0x10000) {
      more = 2;
      lead = 0xE0;
    } else if (v < 0x200000) {
      more = 3;
      lead = 0xF0;
    } else if (v < 0x4000000) {
      more = 4;
      lead = 0xF8;
    } else {
      more = 5;
      lead = 0xFC;
    }
    Next::Put(static_cast<uint8_t>(lead + (v >> (6 * more))), s, cd);
    for (int i = more - 1; i >= 0; --i)
      Next::Put(static_cast<uint8_t>(0x80 + ((v >> (6 * i)) & 0x3F)), s, cd);
  }
};

template <class Next, class Policy = TALMUnicodeBadInputPolicyASSERT>
struct TALMUnicodeUCS4ToUTF16Encoder {
  template <class CD> static void Put(wchar_t cp, TALMUnicodeStateType& s, CD& cd) {
    int32_t c = static_cast<int32_t>(cp);
    if (c < 0 || uint32_t(c) > LSUnicodeLast) return Policy::Bad();
    if (uint32_t(c) < LSUnicodeFirstSupplementary) {
      if (LSUnicodeIsHighSurrogate(uint32_t(c))) return Policy::Bad();
      Next::Put(static_cast<uint16_t>(c), s, cd);
      return;
    }
    Next::Put(LSUnicodeHighSurrogate(uint32_t(c)), s, cd);
    Next::Put(LSUnicodeLowSurrogate(uint32_t(c)), s, cd);
  }
};
template <class Next>
using TALMUnicodeUCS4ToUTF16Encoder_IgnoresBadInput =
    TALMUnicodeUCS4ToUTF16Encoder<Next, TALMUnicodeBadInputPolicyIgnore>;

template <class Next> struct TALMUnicodeUCS4ToUCS2Encoder {
  template <class CD> static void Put(wchar_t cp, TALMUnicodeStateType& s, CD& cd) {
    if (static_cast<int32_t>(cp) > 0xFFFF) return;
    Next::Put(static_cast<uint16_t>(cp), s, cd);
  }
};

// A key and its value, the entry of a table sorted by key.
template <class Key, class Value> struct TALMAggregatePair {
  Key key;
  Value value;
};
extern const TALMAggregatePair<uint16_t, uint8_t> s_TALMUnicode_UCS4ToWinANSITable[27];

// The binary search's view of a table of pairs: Compare orders a key against an entry's key,
// Fetch answers the entry's value.
template <class Pair> struct TALMPairArrayKeyCompareAndFetchClass {
  typedef decltype(Pair::key) Key;
  typedef decltype(Pair::value) Result;
  static int Compare(const Key& key, const Pair& entry) {
    return key < entry.key ? -1 : (entry.key < key ? 1 : 0);
  }
  static Result Fetch(const Pair& entry) { return entry.value; }
};

// Looks key up in a table of count entries sorted as CompareAndFetch::Compare orders them;
// when found, answers true with CompareAndFetch::Fetch of the entry in result.
template <class CompareAndFetch, class Entry>
bool TALMBinarySearch(const Entry* table, int32_t count, const typename CompareAndFetch::Key& key,
                      typename CompareAndFetch::Result& result) {
  int32_t lo = 0, hi = count - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int order = CompareAndFetch::Compare(key, table[mid]);
    if (order == 0) {
      result = CompareAndFetch::Fetch(table[mid]);
      return true;
    }
    if (order > 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return false;
}

// The Windows-1252 byte of a code point, or false.
bool TALMUnicodeUCS4ToWinANSI(wchar_t cp, uint8_t& byte);

template <class Next> struct TALMUnicodeUCS4ToWinANSIEncoder {
  template <class CD> static void Put(wchar_t cp, TALMUnicodeStateType& s, CD& cd) {
    uint8_t b;
    if (TALMUnicodeUCS4ToWinANSI(cp, b)) Next::Put(b, s, cd);
  }
};

extern const uint8_t s_TALMUnicode_ASCIINeedsPercentEncoding[32];
struct TALMUnicodeCEscape {
  uint8_t character;
  uint8_t letter;
};
extern const TALMUnicodeCEscape s_TALMUnicode_CEscapesTable[10];

inline bool TALMUnicodeNeedsPercentEncoding(uint8_t b) {
  return (s_TALMUnicode_ASCIINeedsPercentEncoding[b / 8] >> (b % 8)) & 1;
}

template <class Next> struct TALMUnicodeNoEncodingToPercentEncoder {
  template <class CD> static void Put(uint8_t b, TALMUnicodeStateType& s, CD& cd) {
    if (!TALMUnicodeNeedsPercentEncoding(b)) {
      Next::Put(b, s, cd);
      return;
    }
    static const char hex[] = "0123456789ABCDEF";
    Next::Put(uint8_t('%'), s, cd);
    Next::Put(static_cast<uint8_t>(hex[b >> 4]), s, cd);
    Next::Put(static_cast<uint8_t>(hex[b & 15]), s, cd);
  }
};

template <class Next, class Policy = TALMUnicodeBadInputPolicyThrow>
struct TALMUnicodePercentToNoEncodingEncoder {
  template <class CD> static void Put(uint8_t b, TALMUnicodeStateType& s, CD& cd) {
    if (!s.percentDigits) {
      if (b == '%') {
        s.percentDigits = 2;
        s.percentByte = 0;
      } else {
        Next::Put(b, s, cd);
      }
      return;
    }
    uint8_t d;
    if (b >= '0' && b <= '9')
      d = b - '0';
    else if (b >= 'A' && b <= 'F')
      d = b - 'A' + 10;
    else if (b >= 'a' && b <= 'f')
      d = b - 'a' + 10;
    else
      return Policy::Bad();
    s.percentByte = static_cast<uint8_t>(s.percentByte * 16 + d);
    if (--s.percentDigits == 0) Next::Put(s.percentByte, s, cd);
  }
};

template <class OutPtr, class Unit> struct TALMUnicodeIteratorOutputEncoder {
  template <class CD> static void Put(Unit u, TALMUnicodeStateType&, CD& cd) {
    *cd.ref = u;
    ++cd.ref;
  }
};

template <class Unit> struct TALMUnicodeNULLEncoder {
  template <class CD> static void Put(Unit, TALMUnicodeStateType&, CD&) {}
};

// One step of a chain: while input remains and at least room output units are free.
template <class Chain, class In, class Out, class CD>
void TALMUnicodeRunStep(const In*& in, const In* inEnd, Out*& out, Out* outEnd, uint32_t room,
                        TALMUnicodeStateType& state, CD& cd) {
  while (in < inEnd && outEnd - out >= static_cast<std::ptrdiff_t>(room)) {
    Chain::Put(*in, state, cd);
    ++in; // after Put, so a throw leaves the input on the bad unit
  }
}

typedef TALMUnicodeStateType State_;
#define TALM_CONVERT(Name, In, Out)                                                                \
  void Name(const In*& in, const In* inEnd, Out*& out, Out* outEnd, State_& state);                \
  inline void Name##_Flush(Out*&, Out*, State_&) {}
#define TALM_CONVERT_COUNT(Name, In, Out)                                                          \
  void Name(const In*& in, const In* inEnd, Out*& out, Out* outEnd, uint32_t& count,               \
            State_& state);                                                                        \
  inline void Name##_Flush(Out*&, Out*, uint32_t&, State_&) {}

TALM_CONVERT_COUNT(TALMUnicodeConvertUTF16ToUTF8, uint16_t, uint8_t)
TALM_CONVERT_COUNT(TALMUnicodeConvertUTF8ToUTF16, uint8_t, uint16_t)
TALM_CONVERT(TALMUnicodeConvertUCS4ToUTF8, wchar_t, uint8_t)
TALM_CONVERT(TALMUnicodeConvertUCS4ToUTF8_IgnoresBadInput, wchar_t, uint8_t)
TALM_CONVERT(TALMUnicodeConvertUCS4ToUTF16, wchar_t, uint16_t)
TALM_CONVERT(TALMUnicodeConvertUCS4ToUTF16_IgnoresBadInput, wchar_t, uint16_t)
TALM_CONVERT(TALMUnicodeConvertUTF16ToUCS4, uint16_t, wchar_t)
TALM_CONVERT(TALMUnicodeConvertWinANSIToUTF8, uint8_t, uint8_t)
TALM_CONVERT(TALMUnicodeConvertUTF8ToWinANSI, uint8_t, uint8_t)
TALM_CONVERT(TALMUnicodeConvertWinANSIToUTF16, uint8_t, uint16_t)
TALM_CONVERT(TALMUnicodeConvertNoEncodingToUTF8, uint8_t, uint8_t)
TALM_CONVERT(TALMUnicodeConvertUTF8ToNoEncoding, uint8_t, uint8_t)
TALM_CONVERT(TALMUnicodeConvertNoEncodingToUTF16, uint8_t, uint16_t)
TALM_CONVERT(TALMUnicodeConvertUCS2ToUTF8, uint16_t, uint8_t)
TALM_CONVERT_COUNT(TALMUnicodeConvertUTF8ToUCS2, uint8_t, uint16_t)
TALM_CONVERT(TALMUnicodeConvertUCS2ToUTF16, uint16_t, uint16_t)
TALM_CONVERT(TALMUnicodeConvertUCS2ToUTF16_IgnoresBadInput, uint16_t, uint16_t)
TALM_CONVERT_COUNT(TALMUnicodeConvertUTF16ToUCS2, uint16_t, uint16_t)
TALM_CONVERT(TALMUnicodeConvertBigEndianUCS2ToUTF8, uint8_t, uint8_t)
// Checks for the three bytes an escape takes before each input byte.
TALM_CONVERT(TALMUnicodeConvertNoEncodingToPercent, uint8_t, uint8_t)

#undef TALM_CONVERT
#undef TALM_CONVERT_COUNT

void TALMUnicodeConvertUTF8ToUCS4(const uint8_t*& in, const uint8_t* inEnd, wchar_t*& out,
                                  wchar_t* outEnd, State_& state);
inline void TALMUnicodeConvertUTF8ToUCS4_Flush(wchar_t*&, wchar_t*, uint32_t&, State_&) {}

// Throws TALMUnicodeEncoderException on a bad escape; the flush throws when the output is not
// full and an escape is unfinished.
void TALMUnicodeConvertPercentToNoEncoding_ThrowsOnBadInput(const uint8_t*& in,
                                                            const uint8_t* inEnd, uint8_t*& out,
                                                            uint8_t* outEnd, State_& state);
void TALMUnicodeConvertPercentToNoEncoding_Flush_ThrowsOnBadInput(uint8_t*& out, uint8_t* outEnd,
                                                                  State_& state);

// Counting: no output, all input consumed; a character counts when its last unit arrives.
void TALMUnicodeCountUTF8Characters(const uint8_t*& in, const uint8_t* inEnd, uint32_t& count,
                                    State_& state);
inline void TALMUnicodeCountUTF8Characters_Flush(uint32_t&, State_&) {}
void TALMUnicodeCountUTF8Characters_ThrowsOnBadInput(const uint8_t*& in, const uint8_t* inEnd,
                                                     uint32_t& count, State_& state);
void TALMUnicodeCountUTF8Characters_Flush_ThrowsOnBadInput(uint32_t& count, State_& state);
void TALMUnicodeCountUTF16Characters(const uint16_t*& in, const uint16_t* inEnd, uint32_t& count,
                                     State_& state);
inline void TALMUnicodeCountUTF16Characters_Flush(uint32_t&, State_&) {}
void TALMUnicodeMaximumCountUTF8Characters(const uint8_t*& in, const uint8_t* inEnd,
                                           uint32_t& count, int32_t& maximum, State_& state);
inline void TALMUnicodeMaximumCountUTF8Characters_Flush(uint32_t&, int32_t&, State_&) {}

#endif
