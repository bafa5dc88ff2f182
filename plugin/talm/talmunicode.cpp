/*
 * Converts text between UTF-8, UTF-16, UCS-2, UCS-4, Windows-1252, plain bytes and percent
 * escapes, and counts characters. Each conversion is a chain of encoder types fixed at compile
 * time: a decoder turns input elements into code points, optional stages count or cast them, and
 * an encoder passes its output to a Sink. The functions only choose the chain and hand it to run,
 * runCounted or consumeAll. Input and output pointers are advanced for the caller, and the state
 * object carries an unfinished sequence from one call to the next, so one text read in pieces
 * needs the same state throughout. The percent decoder and the throwing UTF-8 counter have a Flush
 * function to call after the last piece.
 */
#include "talmunicode.h"

// Windows-1252 0x80-0x9F; the five bytes it leaves undefined stand for themselves.
const uint16_t s_TALMUnicode_WinANSIToUCS4Table[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The reverse of the table above, without the five bytes that stand for themselves, hence 32 - 5 =
// 27 rows. Rows must stay in ascending order of code for the binary search in
// TALMUnicodeUCS4ToWinANSI, and the 27 there has to follow a change in length.
const TALMAggregatePair<uint16_t, uint8_t> s_TALMUnicode_UCS4ToWinANSITable[27] = {
    {0x0152, 0x8C}, {0x0153, 0x9C}, {0x0160, 0x8A}, {0x0161, 0x9A}, {0x0178, 0x9F}, {0x017D, 0x8E},
    {0x017E, 0x9E}, {0x0192, 0x83}, {0x02C6, 0x88}, {0x02DC, 0x98}, {0x2013, 0x96}, {0x2014, 0x97},
    {0x2018, 0x91}, {0x2019, 0x92}, {0x201A, 0x82}, {0x201C, 0x93}, {0x201D, 0x94}, {0x201E, 0x84},
    {0x2020, 0x86}, {0x2021, 0x87}, {0x2022, 0x95}, {0x2026, 0x85}, {0x2030, 0x89}, {0x2039, 0x8B},
    {0x203A, 0x9B}, {0x20AC, 0x80}, {0x2122, 0x99}};

// Bit b % 8 of byte b / 8: 0x00-0x20, " # % < > [ \ ] ^ ` { | } ~ DEL and 0x80-0xFF.
const uint8_t s_TALMUnicode_ASCIINeedsPercentEncoding[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0x2D, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00, 0x78, 0x01, 0x00, 0x00, 0xF8,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Pairs a character with the one written after the backslash, such as 0x0A with 'n'. The rows are
// in ascending order of character code.
const TALMUnicodeCEscape s_TALMUnicode_CEscapesTable[10] = {
    {0x07, 'a'}, {0x08, 'b'}, {0x09, 't'}, {0x0A, 'n'},  {0x0B, 'v'},
    {0x0C, 'f'}, {0x0D, 'r'}, {'"', '"'},  {'\'', '\''}, {'\\', '\\'}};

// Codes below 0x100 are their own byte and never reach the table; higher ones are looked up, as
// 0x2013 giving 0x96. False means the code has no byte.
bool TALMUnicodeUCS4ToWinANSI(wchar_t cp, uint8_t& byte) {
  int32_t c = static_cast<int32_t>(cp);
  // The upper bound must come before the cast to uint16_t below: 0x12013 would be cut to 0x2013
  // and wrongly found as 0x96.
  if (c < 0 || c > 0xFFFF) return false;
  if (c < 0x100) {
    byte = static_cast<uint8_t>(c);
    return true;
  }
  typedef TALMPairArrayKeyCompareAndFetchClass<TALMAggregatePair<uint16_t, uint8_t>> Search;
  return TALMBinarySearch<Search>(s_TALMUnicode_UCS4ToWinANSITable, 27, static_cast<uint16_t>(c),
                                  byte);
}

namespace {

// The last stage of a writing chain, storing elements through an Out pointer.
template <class Out> using Sink = TALMUnicodeIteratorOutputEncoder<Out*, Out>;
template <class Out> using OutCD = TALMUnicodeClientDataType<Out*>;
// Client data is a nested list with one entry for each stage that needs one, in the order of the
// stages. The counter comes before the Sink, so the count stands in front of the output pointer.
template <class Out> using CountCD = TALMUnicodeClientDataType<uint32_t, OutCD<Out>>;

// Drives a chain that only writes. room goes with the output form: 6 where the chain ends in
// UTF-8, 2 for UTF-16 and UCS-2, 3 for percent escapes and 1 for the others. A new chain must be
// given the number that suits its last encoder.
template <class Chain, class In, class Out>
void run(const In*& in, const In* inEnd, Out*& out, Out* outEnd, uint32_t room,
         TALMUnicodeStateType& state) {
  OutCD<Out> cd{out, {}};
  TALMUnicodeRunStep<Chain>(in, inEnd, out, outEnd, room, state, cd);
}

// Like run, for a chain holding one TALMUnicodeCounterEncoder ahead of its Sink. A chain without
// the counter would not match this client data.
template <class Chain, class In, class Out>
void runCounted(const In*& in, const In* inEnd, Out*& out, Out* outEnd, uint32_t room,
                uint32_t& count, TALMUnicodeStateType& state) {
  CountCD<Out> cd{count, {out, {}}};
  TALMUnicodeRunStep<Chain>(in, inEnd, out, outEnd, room, state, cd);
}

// The four common endings. Each takes code points, so any decoder that yields wchar_t can stand in
// front of it.
typedef TALMUnicodeUCS4ToUTF8Encoder<Sink<uint8_t>> ToUTF8;
typedef TALMUnicodeUCS4ToUTF16Encoder<Sink<uint16_t>> ToUTF16;
typedef TALMUnicodeUCS4ToUTF16Encoder_IgnoresBadInput<Sink<uint16_t>> ToUTF16Ignoring;
typedef TALMUnicodeUCS4ToUCS2Encoder<Sink<uint16_t>> ToUCS2;

} // namespace

// The last parameter of the converters and counters below. Use one object for consecutive pieces
// of a text and a fresh one for a new text.
#define TALM_STATE TALMUnicodeStateType& state

// The counter sits between decoder and encoder, so count is in code points, not in units or bytes:
// the pair 0xD83D 0xDE00 is one code point, 0x1F600, and four bytes of UTF-8.
void TALMUnicodeConvertUTF16ToUTF8(const uint16_t*& in, const uint16_t* e, uint8_t*& out,
                                   uint8_t* oe, uint32_t& count, TALM_STATE) {
  runCounted<TALMUnicodeUTF16ToUCS4Encoder<TALMUnicodeCounterEncoder<wchar_t, ToUTF8>>>(
      in, e, out, oe, 6, count, state);
}
// As in the opposite direction, count is in code points, so a character that needs two UTF-16
// units counts once.
void TALMUnicodeConvertUTF8ToUTF16(const uint8_t*& in, const uint8_t* e, uint16_t*& out,
                                   uint16_t* oe, uint32_t& count, TALM_STATE) {
  runCounted<TALMUnicodeUTF8ToUCS4Encoder<TALMUnicodeCounterEncoder<wchar_t, ToUTF16>>>(
      in, e, out, oe, 2, count, state);
}
void TALMUnicodeConvertUCS4ToUTF8(const wchar_t*& in, const wchar_t* e, uint8_t*& out, uint8_t* oe,
                                  TALM_STATE) {
  run<ToUTF8>(in, e, out, oe, 6, state);
}
// Uses the same chain as TALMUnicodeConvertUCS4ToUTF8, so the two treat all input alike and a
// change to ToUTF8 reaches both. The UTF-16 pair below differs in its last encoder.
void TALMUnicodeConvertUCS4ToUTF8_IgnoresBadInput(const wchar_t*& in, const wchar_t* e,
                                                  uint8_t*& out, uint8_t* oe, TALM_STATE) {
  run<ToUTF8>(in, e, out, oe, 6, state);
}
void TALMUnicodeConvertUTF8ToUCS4(const uint8_t*& in, const uint8_t* e, wchar_t*& out, wchar_t* oe,
                                  TALM_STATE) {
  run<TALMUnicodeUTF8ToUCS4Encoder<Sink<wchar_t>>>(in, e, out, oe, 1, state);
}
void TALMUnicodeConvertUCS4ToUTF16(const wchar_t*& in, const wchar_t* e, uint16_t*& out,
                                   uint16_t* oe, TALM_STATE) {
  run<ToUTF16>(in, e, out, oe, 2, state);
}
void TALMUnicodeConvertUCS4ToUTF16_IgnoresBadInput(const wchar_t*& in, const wchar_t* e,
                                                   uint16_t*& out, uint16_t* oe, TALM_STATE) {
  run<ToUTF16Ignoring>(in, e, out, oe, 2, state);
}
void TALMUnicodeConvertUTF16ToUCS4(const uint16_t*& in, const uint16_t* e, wchar_t*& out,
                                   wchar_t* oe, TALM_STATE) {
  run<TALMUnicodeUTF16ToUCS4Encoder<Sink<wchar_t>>>(in, e, out, oe, 1, state);
}
// Bytes are read as Windows-1252 first: 0x80 becomes code point 0x20AC and then the three bytes E2
// 82 AC.
void TALMUnicodeConvertWinANSIToUTF8(const uint8_t*& in, const uint8_t* e, uint8_t*& out,
                                     uint8_t* oe, TALM_STATE) {
  run<TALMUnicodeWinANSIToUCS4Encoder<ToUTF8>>(in, e, out, oe, 6, state);
}
// Several input bytes can go into one output byte, so an input that ends inside a sequence is
// completed through state by the next call.
void TALMUnicodeConvertUTF8ToWinANSI(const uint8_t*& in, const uint8_t* e, uint8_t*& out,
                                     uint8_t* oe, TALM_STATE) {
  run<TALMUnicodeUTF8ToUCS4Encoder<TALMUnicodeUCS4ToWinANSIEncoder<Sink<uint8_t>>>>(in, e, out, oe,
                                                                                    1, state);
}
void TALMUnicodeConvertWinANSIToUTF16(const uint8_t*& in, const uint8_t* e, uint16_t*& out,
                                      uint16_t* oe, TALM_STATE) {
  run<TALMUnicodeWinANSIToUCS4Encoder<ToUTF16>>(in, e, out, oe, 2, state);
}
// Each byte is taken as the code point of the same value, with no code page. Byte 0x80 therefore
// gives C2 80 here, where the Windows-1252 converter gives E2 82 AC.
void TALMUnicodeConvertNoEncodingToUTF8(const uint8_t*& in, const uint8_t* e, uint8_t*& out,
                                        uint8_t* oe, TALM_STATE) {
  run<TALMUnicodeCastEncoder<uint8_t, wchar_t, ToUTF8>>(in, e, out, oe, 6, state);
}
// The cast to uint8_t keeps the low 8 bits of a code point, so 0x20AC comes out as 0xAC. Only text
// made of codes up to 0xFF returns unchanged.
void TALMUnicodeConvertUTF8ToNoEncoding(const uint8_t*& in, const uint8_t* e, uint8_t*& out,
                                        uint8_t* oe, TALM_STATE) {
  run<TALMUnicodeUTF8ToUCS4Encoder<TALMUnicodeCastEncoder<wchar_t, uint8_t, Sink<uint8_t>>>>(
      in, e, out, oe, 1, state);
}
void TALMUnicodeConvertNoEncodingToUTF16(const uint8_t*& in, const uint8_t* e, uint16_t*& out,
                                         uint16_t* oe, TALM_STATE) {
  run<TALMUnicodeCastEncoder<uint8_t, wchar_t, ToUTF16>>(in, e, out, oe, 2, state);
}
// Each unit is cast to a code point by itself, so surrogate pairs are not joined. Text that may
// hold them belongs in TALMUnicodeConvertUTF16ToUTF8.
void TALMUnicodeConvertUCS2ToUTF8(const uint16_t*& in, const uint16_t* e, uint8_t*& out,
                                  uint8_t* oe, TALM_STATE) {
  run<TALMUnicodeCastEncoder<uint16_t, wchar_t, ToUTF8>>(in, e, out, oe, 6, state);
}
// The counter stands before ToUCS2, so it sees every decoded code point, whatever ToUCS2 then
// makes of it.
void TALMUnicodeConvertUTF8ToUCS2(const uint8_t*& in, const uint8_t* e, uint16_t*& out,
                                  uint16_t* oe, uint32_t& count, TALM_STATE) {
  runCounted<TALMUnicodeUTF8ToUCS4Encoder<TALMUnicodeCounterEncoder<wchar_t, ToUCS2>>>(
      in, e, out, oe, 2, count, state);
}
// Input and output units have the same type, yet they pass through ToUTF16 as code points rather
// than being copied, so its treatment of bad input applies to each unit.
void TALMUnicodeConvertUCS2ToUTF16(const uint16_t*& in, const uint16_t* e, uint16_t*& out,
                                   uint16_t* oe, TALM_STATE) {
  run<TALMUnicodeCastEncoder<uint16_t, wchar_t, ToUTF16>>(in, e, out, oe, 2, state);
}
void TALMUnicodeConvertUCS2ToUTF16_IgnoresBadInput(const uint16_t*& in, const uint16_t* e,
                                                   uint16_t*& out, uint16_t* oe, TALM_STATE) {
  run<TALMUnicodeCastEncoder<uint16_t, wchar_t, ToUTF16Ignoring>>(in, e, out, oe, 2, state);
}
void TALMUnicodeConvertUTF16ToUCS2(const uint16_t*& in, const uint16_t* e, uint16_t*& out,
                                   uint16_t* oe, uint32_t& count, TALM_STATE) {
  runCounted<TALMUnicodeUTF16ToUCS4Encoder<TALMUnicodeCounterEncoder<wchar_t, ToUCS2>>>(
      in, e, out, oe, 2, count, state);
}
// Takes bytes and joins two of them, high byte first, into one unit: 20 AC is 0x20AC and leaves as
// E2 82 AC. As in the plain UCS-2 converter, units are cast one by one and surrogates are not
// paired.
void TALMUnicodeConvertBigEndianUCS2ToUTF8(const uint8_t*& in, const uint8_t* e, uint8_t*& out,
                                           uint8_t* oe, TALM_STATE) {
  run<TALMUnicodeBigEndianUTF16OrUCS2ToHostEndianUTF16OrUCS2<
      TALMUnicodeCastEncoder<uint16_t, wchar_t, ToUTF8>>>(in, e, out, oe, 6, state);
}
// A byte that has to be escaped grows to three, as a space to %20, which is why room is 3.
void TALMUnicodeConvertNoEncodingToPercent(const uint8_t*& in, const uint8_t* e, uint8_t*& out,
                                           uint8_t* oe, TALM_STATE) {
  run<TALMUnicodeNoEncodingToPercentEncoder<Sink<uint8_t>>>(in, e, out, oe, 3, state);
}
// An escape may be cut by the end of a piece, its digits then waiting in state. The end of the
// text is known only to the caller, who has to call the Flush function below to have an incomplete
// escape reported.
void TALMUnicodeConvertPercentToNoEncoding_ThrowsOnBadInput(const uint8_t*& in, const uint8_t* e,
                                                            uint8_t*& out, uint8_t* oe,
                                                            TALM_STATE) {
  run<TALMUnicodePercentToNoEncodingEncoder<Sink<uint8_t>>>(in, e, out, oe, 1, state);
}
// Writes nothing; it throws if the text ended inside an escape, as after "%4". The test is made
// only while out is below oe, so a call with a full output buffer says nothing about the escape.
void TALMUnicodeConvertPercentToNoEncoding_Flush_ThrowsOnBadInput(uint8_t*& out, uint8_t* oe,
                                                                  TALM_STATE) {
  if (out < oe && state.percentDigits) throw TALMUnicodeEncoderException();
}

namespace {
// Used where nothing is written, so there is no output limit and all the input is taken. The
// pointer moves after Put, so if Put throws, in still points at the element that caused it.
template <class Chain, class In, class CD>
void consumeAll(const In*& in, const In* e, TALMUnicodeStateType& state, CD& cd) {
  while (in < e) {
    Chain::Put(*in, state, cd);
    ++in;
  }
}
typedef TALMUnicodeClientDataType<uint32_t> JustCount;
} // namespace

// Decodes fully and drops the code points after counting them: the bytes C3 A9 count as one.
// Nothing copies the count back afterwards, so cd has to refer to the caller's variable.
void TALMUnicodeCountUTF8Characters(const uint8_t*& in, const uint8_t* e, uint32_t& count,
                                    TALM_STATE) {
  JustCount cd{count, {}};
  consumeAll<TALMUnicodeUTF8ToUCS4Encoder<
      TALMUnicodeCounterEncoder<wchar_t, TALMUnicodeNULLEncoder<wchar_t>>>>(in, e, state, cd);
}
// The same chain with a decoder policy that throws on malformed bytes. A sequence merely cut off
// at e is not yet an error, since the next piece may complete it.
void TALMUnicodeCountUTF8Characters_ThrowsOnBadInput(const uint8_t*& in, const uint8_t* e,
                                                     uint32_t& count, TALM_STATE) {
  JustCount cd{count, {}};
  consumeAll<TALMUnicodeUTF8ToUCS4Encoder<
      TALMUnicodeCounterEncoder<wchar_t, TALMUnicodeNULLEncoder<wchar_t>>,
      TALMUnicodeBadInputPolicyThrow>>(in, e, state, cd);
}
// Call after the last piece. A non-zero utf8Expected means a sequence was begun and not finished,
// as when the text ends in E2 82. The count is left alone, and state is not reset.
void TALMUnicodeCountUTF8Characters_Flush_ThrowsOnBadInput(uint32_t&, TALM_STATE) {
  if (state.utf8Expected) throw TALMUnicodeEncoderException();
}
// Counts code points, so a surrogate pair counts as one, even when its halves arrive in separate
// calls with the same state.
void TALMUnicodeCountUTF16Characters(const uint16_t*& in, const uint16_t* e, uint32_t& count,
                                     TALM_STATE) {
  JustCount cd{count, {}};
  consumeAll<TALMUnicodeUTF16ToUCS4Encoder<
      TALMUnicodeCounterEncoder<wchar_t, TALMUnicodeNULLEncoder<wchar_t>>>>(in, e, state, cd);
}
// Gathers two results in one pass. The entries of cd must stay in the order of the stages, count
// and then maximum. For the code points 0x61 and 0x20AC the count is 2 and the largest is 0x20AC.
void TALMUnicodeMaximumCountUTF8Characters(const uint8_t*& in, const uint8_t* e, uint32_t& count,
                                           int32_t& maximum, TALM_STATE) {
  TALMUnicodeClientDataType<uint32_t, TALMUnicodeClientDataType<int32_t>> cd{count, {maximum, {}}};
  consumeAll<TALMUnicodeUTF8ToUCS4Encoder<TALMUnicodeCounterEncoder<
      wchar_t, TALMUnicodeMaximumEncoder<wchar_t, TALMUnicodeNULLEncoder<wchar_t>>>>>(in, e, state,
                                                                                      cd);
}
