// Free functions over TALMString and the three standard string types the library meets:
// narrow (std::string, char compared as a signed value), 16-bit (std::u16string) and wide
// (std::wstring). Case handling covers only A-Z and a-z. White space is one classification,
// TALMUnicodeCharacterTraits<1>::IsSpace, kept as the library has always had it: besides the
// usual spaces it holds 0x01-0x08, 0x33FF, 0x4E00, 0x9FFF, 0xFF01 and 0xFF9F, and it lacks
// 0x0B, 0x0C, 0x2000 and 0x2004-0x2006.
#ifndef PLUGIN_TALM_TALMSTRINGUTILS_H
#define PLUGIN_TALM_TALMSTRINGUTILS_H

#include "talmdynarray.h"
#include "talmstring.h"

#include <cstdint>
#include <string>
#include <vector>

template <int N> struct TALMUnicodeCharacterTraits;
template <> struct TALMUnicodeCharacterTraits<1> { static bool IsSpace(wchar_t c); };

enum CaseConversionType : uint32_t { kCaseLower = 1, kCaseUpper = 2 };

// 256 characters on the stack in front of a string; Flush appends what is left.
template <class S, class C> class TALMStringBuffer {
public:
  explicit TALMStringBuffer(S& target) : m_target(target) {}
  void append(C c) {
    if (m_at == kCapacity) Flush();
    m_buf[m_at++] = c;
  }
  void Flush();

private:
  static constexpr uint32_t kCapacity = 256;
  S& m_target;
  C m_buf[kCapacity];
  uint32_t m_at = 0;
};
template <class S, class C> void TALMStringBuffer<S, C>::Flush() {
  m_target.append(m_buf, m_at);
  m_at = 0;
}
template <> inline void TALMStringBuffer<TALMString, wchar_t>::Flush() {
  m_target.appendUCS4(m_buf, m_at);
  m_at = 0;
}

// Comparisons: the difference of the first differing (case-mapped) elements, first minus
// second; else 0 when the limit was reached or both ended, 1 when only the second ended, -1
// when only the first did.
int32_t Compare(const TALMString& a, const TALMString& b);
int32_t Compare(const TALMString& a, const TALMString& b, uint32_t n);
int32_t Compare(const TALMString& a, const wchar_t* b);
int32_t Compare(const TALMString& a, const wchar_t* b, uint32_t n);
// b is taken as UCS-2 (a string made by the 16-bit constructor).
int32_t Compare(const TALMString& a, const unsigned short* b);
int32_t Compare(const TALMString& a, const unsigned short* b, uint32_t n);
int32_t Compare(const std::wstring& a, const std::wstring& b);
int32_t Compare(const std::wstring& a, const std::wstring& b, uint32_t n);
int32_t Compare(const std::wstring& a, const wchar_t* b);
int32_t Compare(const std::wstring& a, const wchar_t* b, uint32_t n);
int32_t Compare(const std::u16string& a, const std::u16string& b);
int32_t Compare(const std::u16string& a, const std::u16string& b, uint32_t n);
int32_t Compare(const std::u16string& a, const char16_t* b);
int32_t Compare(const std::u16string& a, const char16_t* b, uint32_t n);
int32_t Compare(const std::string& a, const std::string& b);
int32_t Compare(const std::string& a, const std::string& b, uint32_t n);
int32_t Compare(const std::string& a, const char* b);
int32_t Compare(const std::string& a, const char* b, uint32_t n);

int32_t CaseInsensitiveCompare(const TALMString& a, const TALMString& b);
int32_t CaseInsensitiveCompare(const TALMString& a, const TALMString& b, uint32_t n);
int32_t CaseInsensitiveCompare(const TALMString& a, const wchar_t* b);
int32_t CaseInsensitiveCompare(const TALMString& a, const wchar_t* b, uint32_t n);
int32_t CaseInsensitiveCompare(const TALMString& a, const unsigned short* b);
int32_t CaseInsensitiveCompare(const TALMString& a, const unsigned short* b, uint32_t n);
int32_t CaseInsensitiveCompare(const std::wstring& a, const std::wstring& b);
int32_t CaseInsensitiveCompare(const std::wstring& a, const std::wstring& b, uint32_t n);
int32_t CaseInsensitiveCompare(const std::wstring& a, const wchar_t* b);
int32_t CaseInsensitiveCompare(const std::wstring& a, const wchar_t* b, uint32_t n);
int32_t CaseInsensitiveCompare(const std::u16string& a, const std::u16string& b);
int32_t CaseInsensitiveCompare(const std::u16string& a, const std::u16string& b, uint32_t n);
int32_t CaseInsensitiveCompare(const std::u16string& a, const char16_t* b);
int32_t CaseInsensitiveCompare(const std::u16string& a, const char16_t* b, uint32_t n);
int32_t CaseInsensitiveCompare(const std::string& a, const std::string& b);
int32_t CaseInsensitiveCompare(const std::string& a, const std::string& b, uint32_t n);
int32_t CaseInsensitiveCompare(const std::string& a, const char* b);
int32_t CaseInsensitiveCompare(const std::string& a, const char* b, uint32_t n);

// A TALMString result is UTF-8.
TALMString ToUpper(const TALMString& s);
TALMString ToLower(const TALMString& s);
std::wstring ToUpper(const std::wstring& s);
std::wstring ToLower(const std::wstring& s);
std::u16string ToUpper(const std::u16string& s);
std::u16string ToLower(const std::u16string& s);
std::string ToUpper(const std::string& s);
std::string ToLower(const std::string& s);
TALMString ReplaceAllInstancesOfChar(const TALMString& s, unsigned short from, unsigned short to);

TALMString StripWhiteSpace(const TALMString& s);
std::u16string StripWhiteSpace(const std::u16string& s);
std::string StripWhiteSpace(const std::string& s);
TALMString TALMRemoveWhiteSpaceFromString(const TALMString& s);
TALMString::const_iterator& AdvancePastLeadingWhiteSpace(TALMString::const_iterator& it,
                                                         const TALMString::const_iterator& end);

void FindCharInString(const std::wstring& s, wchar_t c,
                      std::vector<std::wstring::const_iterator>& positions);
void FindCharInString(const std::u16string& s, char16_t c,
                      std::vector<std::u16string::const_iterator>& positions);
void FindCharInString(const std::string& s, char c,
                      std::vector<std::string::const_iterator>& positions);

typedef bool (*TALMParseWordsCallback)(TALMString::const_iterator& first,
                                       TALMString::const_iterator& last, void* clientData);
void TALMParseWordsFromTALMString(const TALMString& s, wchar_t separator,
                                  TALMParseWordsCallback callback, void* clientData);
bool TALMSplitTALMStringParseCallBack(TALMString::const_iterator& first,
                                      TALMString::const_iterator& last, void* clientData);
void TALMSplitTALMString(const TALMString& s, wchar_t separator, DynamicArray<TALMString>& words);

std::string ConvertWideStringToNarrow(const std::u16string& s);
std::u16string ConvertNarrowStringToWide(const std::string& s);
// Units beyond the array are not read.
void AppendDynArrayToTALMString(const DynamicArray<unsigned short>& a, uint32_t start,
                                uint32_t count, TALMString& out, CaseConversionType conversion);

#endif
