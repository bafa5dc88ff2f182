#include "text.h"

#include "host/core/error.h"
#include "host/core/host.h"
#include "host/core/thunk.h"

#include <memory>
#include <unordered_map>

namespace host {
namespace text {
namespace {
// The host owns every text; what the library fails to destroy goes with the host.
std::unordered_map<LSText, std::unique_ptr<_t_LSText>>& live() {
  static std::unordered_map<LSText, std::unique_ptr<_t_LSText>> s;
  return s;
}
} // namespace

LSText make() {
  return make(std::u16string());
}

LSText make(const std::u16string& units) {
  auto owned = std::make_unique<_t_LSText>(_t_LSText{units, std::string()});
  LSText t = owned.get();
  live().emplace(t, std::move(owned));
  return t;
}

void destroy(LSText t) {
  if (!t) return;
  if (live().erase(t) == 0)
    throw HostError(LSErrBadHandle, "a text that does not exist was destroyed");
}

_t_LSText& get(LSText t) {
  if (!t || !live().count(t)) throw HostError(LSErrBadHandle, "a text that does not exist");
  return *t;
}

std::size_t liveTexts() {
  return live().size();
}

std::u16string utf8ToUtf16(const std::string& s) {
  std::u16string out;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    std::size_t len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    bool ok = i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (d & 0x3F);
    }
    static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string utf16ToUtf8(const std::u16string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::u16string decode(const std::string& bytes, LSHostEncoding encoding) {
  if (encoding == LSEncodingUTF8) return utf8ToUtf16(bytes);
  // PDF-side bytes: the printable ASCII range is shared with every encoding used here.
  std::u16string out;
  for (unsigned char c : bytes)
    out.push_back(c);
  return out;
}

bool encode(const std::u16string& units, LSHostEncoding encoding, std::string* out) {
  if (encoding == LSEncodingUTF8) {
    *out = utf16ToUtf8(units);
    return true;
  }
  out->clear();
  bool all = true;
  for (char16_t u : units) {
    if (u < 0x100)
      out->push_back(static_cast<char>(u));
    else {
      out->push_back('?');
      all = false;
    }
  }
  return all;
}

std::string toUtf8(LSText t) {
  return utf16ToUtf8(get(t).units);
}

LSText fromUtf8(const std::string& s) {
  return make(utf8ToUtf16(s));
}

} // namespace text

namespace {

LSText txNew(void) {
  return text::make();
}
LSText txFromEncoded(const char* bytes, LSHostEncoding encoding) {
  if (!bytes) throw HostError(LSErrBadParameter, "a text of null bytes");
  return text::make(text::decode(bytes, encoding));
}
void txDestroy(LSText t) {
  text::destroy(t);
}
void txReplaceAll(LSText t, const char* find, LSText replacement) {
  if (!find || !*find) throw HostError(LSErrBadParameter, "an empty text to find");
  std::u16string& units = text::get(t).units;
  const std::u16string with = replacement ? text::get(replacement).units : std::u16string();
  const std::u16string what = text::utf8ToUtf16(find);
  std::u16string out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = units.find(what, pos);
    if (hit == std::u16string::npos) break;
    out.append(units, pos, hit - pos);
    out.append(with);
    pos = hit + what.size();
  }
  out.append(units, pos, std::u16string::npos);
  units.swap(out);
}
const char* txEncodedBytes(LSText t, LSHostEncoding encoding) {
  _t_LSText& x = text::get(t);
  text::encode(x.units, encoding, &x.bytes);
  return x.bytes.c_str();
}
LSHostEncoding pdHostEncoding(void) {
  return LSEncodingPDFDoc;
}
LSHostEncoding lvUIEncoding(void) {
  return LSEncodingUTF8;
}

} // namespace

void fillTextTables(HostTable& lsextra, HostTable& pdmodel, HostTable& view) {
  HOST_FILL(lsextra, LSExtra, TextNew, txNew);
  HOST_FILL(lsextra, LSExtra, TextFromEncoded, txFromEncoded);
  HOST_FILL(lsextra, LSExtra, TextDestroy, txDestroy);
  HOST_FILL(lsextra, LSExtra, TextReplaceAll, txReplaceAll);
  HOST_FILL(lsextra, LSExtra, TextEncodedBytes, txEncodedBytes);
  HOST_FILL(pdmodel, PDModel, HostEncoding, pdHostEncoding);
  HOST_FILL(view, LudoView, UIEncoding, lvUIEncoding);
}

} // namespace host
