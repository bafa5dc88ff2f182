/*
 * Splits an address into decoded parts, parses a highlight's rectangle from text, and shows a
 * rectangle on a page as a selection of the viewer's own kind. CreateSelectionServer must run
 * before SetHighlight, as it sets the type name that SetHighlight passes to the host. SetHighlight
 * builds the data in host memory and hands it over; the callbacks then scroll to it, draw it and
 * erase it, and the losing callback destroys it. The callbacks, SetHighlight and ClearHighlight
 * keep host raises inside, while the data's constructor lets them out.
 */
#include "AccLogViewerNav.h"

#include "plugin/shell/miFrame.h"
#include "plugin/util/miURLUtils.h"
#include "plugin/util/miinternationalurl.h"
#include "hostapi/fixed.h"

#include <cstring>
#include <new>

LSAtom CAccLogViewerSelectionServer::sServerName = LSAtomNull;
LVSelectionServerRec* CAccLogViewerSelectionServer::sLVDocSelectionServer = nullptr;

namespace {

// Percent-decoded bytes of a part, or false (also for a part that decodes to a zero byte). The
// host's file names are the bytes the address escapes (LudoSupport 70), so a part is not turned
// into the host's text encoding, which would change a UTF-8 name. Every host block is freed.
bool decodeBytes(const char* bytes, std::size_t length, miBasicString* out) {
  if (length == 0) {
    out->clear();
    return true;
  }
  // The decoder takes a 32-bit length, so a longer part is refused rather than cut by the cast.
  if (length > INT32_MAX) return false;
  int32_t plainLen = 0;
  char* plain = PercentDecodeURLCopy(bytes, static_cast<int32_t>(length), &plainLen, 0, 0);
  if (!plain) return false;
  // A zero byte ends a file name early: "t.pdf%00x" would open t.pdf. No part holds one.
  bool ok = std::memchr(plain, 0, static_cast<std::size_t>(plainLen)) == nullptr;
  // Caught here so that the host's block is still freed below; the caller sees only false.
  try {
    if (ok) out->assign(plain, static_cast<std::size_t>(plainLen));
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  LSIfNotNullFree(plain);
  return ok;
}

} // namespace

// ---------------------------------------------------------------- CURLObj

CURLObj::CURLObj(const miBasicString& url) {
  try {
    fURL = url;
    if (fURL.empty()) return;
    // A failed split or a part that does not decode leaves the parts empty but keeps fURL, so
    // GetDecodedURL can still be tried. An exception clears fURL too.
    miUrlParts parts;
    std::memset(&parts, 0, sizeof parts);
    if (miCrackUrl(fURL.c_str(), &parts) != 0) return;
    bool ok = true;
    if (parts.schemeLen > 0 && parts.scheme) {
      miBasicString raw(parts.scheme, static_cast<std::size_t>(parts.schemeLen));
      // Whether or not the split leaves the colon in, "file:" and "file" both give "file".
      std::size_t colon = raw.find(':');
      if (colon != miBasicString::npos) raw.erase(colon);
      ok = ok && decodeBytes(raw.data(), raw.size(), &fScheme);
    }
    if (parts.pathLen > 0 && parts.path) {
      // The path runs up to the fragment; a query stays in it.
      const char* end =
          parts.fragmentLen > 0 && parts.fragment ? parts.fragment : fURL.c_str() + fURL.size();
      // A fragment placed before the path would make the length negative, and huge once cast to
      // size_t; the path's own length is used instead.
      if (end < parts.path) end = parts.path + parts.pathLen;
      ok = ok && decodeBytes(parts.path, static_cast<std::size_t>(end - parts.path), &fPath);
    }
    if (parts.fragmentLen >= 1 && parts.fragment && parts.fragment[0] == '#')
      ok = ok && decodeBytes(parts.fragment + 1, static_cast<std::size_t>(parts.fragmentLen - 1),
                             &fFragment);
    if (!ok) {
      fScheme.clear();
      fPath.clear();
      fFragment.clear();
      return;
    }
    // Lower case, ASCII letters only, so that callers can compare it directly: "/logs/Run.PDF"
    // gives "pdf". Without a dot it stays empty.
    std::size_t dot = fPath.rfind('.');
    if (dot != miBasicString::npos) {
      fExtension = fPath.substr(dot + 1);
      for (char& c : fExtension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  } catch (const std::exception&) {
    fURL.clear();
    fScheme.clear();
    fPath.clear();
    fFragment.clear();
    fExtension.clear();
  }
}

miBasicString CURLObj::GetDecodedURL() const {
  miBasicString out;
  // Unlike the single parts, the whole address is turned into the host's encoding first and its
  // escapes are decoded after that. An empty result stands for every failure.
  if (fURL.empty() || fURL.size() > INT32_MAX) return out;
  int32_t hostLen = 0;
  char* host = ConvertURLToOSHostCopy(fURL.data(), static_cast<int32_t>(fURL.size()), &hostLen, 0);
  if (!host) return out;
  if (!decodeBytes(host, static_cast<std::size_t>(hostLen), &out)) out.clear();
  LSIfNotNullFree(host);
  return out;
}

miBasicString CURLObj::GetDIPath() const {
  miBasicString p = fPath;
  // Drops the mark after a drive letter: "/C|/logs/a.pdf" and "/C:/logs/a.pdf" both become
  // "/C/logs/a.pdf". Only the first match is replaced, and ":/" is looked for only when there is
  // no "|/".
  std::size_t at = p.find("|/");
  if (at == miBasicString::npos) at = p.find(":/");
  if (at != miBasicString::npos) p.replace(at, 2, "/");
  return p;
}

miBasicString CURLObj::GetMenuItemName() const {
  const std::size_t keyLen = std::strlen(MENUITEM_KEY);
  // The name is what follows the first '=' of a fragment that starts with the key. A missing key,
  // a missing '=' and an empty name all give an empty string.
  if (fFragment.compare(0, keyLen, MENUITEM_KEY) != 0) return miBasicString();
  std::size_t eq = fFragment.find('=');
  return eq == miBasicString::npos ? miBasicString() : fFragment.substr(eq + 1);
}

// ---------------------------------------------------------------- CHighlightInfo

int32_t AccSaturatingAtoi(const char* text, int32_t lo, int32_t hi) {
  if (!text) return 0;
  const char* s = text;
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v')
    ++s;
  bool negative = false;
  // One sign at most is taken; text without digits after it counts as 0, then held to the bounds.
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  int64_t n = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    n = n * 10 + (*s - '0');
    // Stopping past 2^40 also keeps the next multiplication by ten within 64 bits. With 32-bit
    // bounds, "99999999999999" stops after 13 digits and returns hi.
    if (n > static_cast<int64_t>(1) << 40) break; // far past any 32-bit bound: held below
  }
  if (negative) n = -n;
  if (n < lo) return lo;
  if (n > hi) return hi;
  return static_cast<int32_t>(n);
}

void CHighlightInfo::Reset() {
  fPath.clear();
  fPage = 0;
  fRect = LSFixedRect{0, 0, 0, 0};
}

bool CHighlightInfo::SetHighlightRect(const miBasicString& text) {
  std::size_t c1 = text.find(',');
  // Each npos is passed on, as npos + 1 wraps to 0 and would search from the start again. Fewer
  // than three commas return false and leave fRect as it was.
  std::size_t c2 = c1 == miBasicString::npos ? c1 : text.find(',', c1 + 1);
  std::size_t c3 = c2 == miBasicString::npos ? c2 : text.find(',', c2 + 1);
  if (c3 == miBasicString::npos) return false;
  try {
    // The order in the text is left, right, top, bottom, not that of the fields: "10,200,700,650"
    // sets right to 200 and top to 700. The last part runs to the end of the text, but its number
    // stops at the first character that is no digit.
    miBasicString left = text.substr(0, c1);
    miBasicString right = text.substr(c1 + 1, c2 - c1 - 1);
    miBasicString top = text.substr(c2 + 1, c3 - c2 - 1);
    miBasicString bottom = text.substr(c3 + 1);
    SetHighlightRect(kLeft, left.c_str());
    SetHighlightRect(kRight, right.c_str());
    SetHighlightRect(kTop, top.c_str());
    SetHighlightRect(kBottom, bottom.c_str());
  } catch (const std::exception&) {
    // No half-set rectangle is kept. The answer is still true, as the text did have its four
    // parts.
    fRect = LSFixedRect{0, 0, 0, 0};
  }
  return true;
}

void CHighlightInfo::SetHighlightRect(EdgeType edge, const char* text) {
  int32_t n = AccSaturatingAtoi(text, INT32_MIN, INT32_MAX);
  const LSFixed v = LSFixedFromInt(n);
  switch (edge) {
  case kLeft:
    fRect.left = v;
    break;
  case kTop:
    fRect.top = v;
    break;
  case kRight:
    fRect.right = v;
    break;
  case kBottom:
    fRect.bottom = v;
    break;
  }
}

LSPathName CHighlightInfo::GetLSPathName() const {
  LSFileSys fs = LudoSupport_DefaultFileSys();
  if (fPath.empty()) return nullptr;
  return LudoSupport_PathFromDIString(fs, fPath.c_str(), nullptr);
}

// ---------------------------------------------------------------- the selection server

CAccLogViewerSelectionServer::CAccLogViewerSelectionServer(LVDoc doc, int32_t page,
                                                           const LSFixedRect& rect)
    : fPageView(nullptr), fPage(), fRect(rect) {
  // Each check raises before the page is acquired, so a refusal leaves no page reference behind.
  if (!doc || page < 0) Core_Raise(LSErrBadParameter);
  LVPageView view = LudoView_DocGetPageView(doc);
  if (!view) Core_Raise(LSErrBadParameter);
  LudoView_PageViewGoTo(view, page);
  PDPage shown = LudoView_PageViewGetPage(view);
  if (!shown) Core_Raise(LSErrBadParameter);
  // The page kept is the one the view shows after the move, read back from the view, not simply
  // the number asked for.
  int32_t index = PDModel_PageGetNumber(shown);
  PDDoc pdDoc = LudoView_DocGetPDDoc(LudoView_PageViewGetLVDoc(view));
  fPage = PDModel_DocAcquirePage(pdDoc, index);
  fPageView = view;
}

CAccLogViewerSelectionServer::~CAccLogViewerSelectionServer() {}

void CAccLogViewerSelectionServer::GetHighlightDeviceRect(LVRect* out) const {
  // Converted afresh on every call, as device coordinates change when the view scrolls or zooms.
  // Without a view, out is left untouched.
  if (fPageView) LudoView_PageViewRectToDevice(fPageView, &fRect, out);
}

LVSelectionServerRec* CAccLogViewerSelectionServer::CreateSelectionServer(LSAtom type) {
  // Kept in a static because the host's GetType callback gets no argument to find it by.
  sServerName = type;
  // Zeroed memory, so the callbacks not set below stay null.
  auto* rec = static_cast<LVSelectionServerRec*>(LSSureCalloc(1, sizeof(LVSelectionServerRec)));
  rec->size = sizeof(LVSelectionServerRec);
  rec->getType = &CAccLogViewerSelectionServer::GetType;
  rec->gettingSelection = &CAccLogViewerSelectionServer::GettingSelection;
  rec->losingSelection = &CAccLogViewerSelectionServer::LosingSelection;
  rec->highlightSelection = &CAccLogViewerSelectionServer::HighlightSelection;
  sLVDocSelectionServer = rec;
  return rec;
}

void CAccLogViewerSelectionServer::DestroySelectionServer() {
  LSIfNotNullFree(sLVDocSelectionServer);
  sLVDocSelectionServer = nullptr;
}

LSAtom CAccLogViewerSelectionServer::GetType() {
  return sServerName;
}

namespace {

// Whether the data's page is the one its page view shows.
bool pageShown(const CAccLogViewerSelectionServer* s) {
  // The user may have turned to another page since the selection was made; then nothing is
  // scrolled to, drawn or erased.
  if (!s->fPageView || !s->fPage.get()) return false;
  return LudoView_PageViewIsPageShown(s->fPageView, PDModel_PageGetNumber(s->fPage.get())) != 0;
}

} // namespace

// Host callbacks: each contains its own raises, as the host asked for a selection change, not
// for its failure.
void CAccLogViewerSelectionServer::GettingSelection(LVDoc doc, void* data, LSBool highlight) {
  if (!data || !highlight) return;
  auto* s = static_cast<CAccLogViewerSelectionServer*>(data);
  MI_DURING
  if (LudoView_DocGetPageView(doc) == s->fPageView && pageShown(s)) {
    LVRect device{0, 0, 0, 0};
    s->GetHighlightDeviceRect(&device);
    LudoView_PageViewScrollToRect(s->fPageView, &device, 1, 1, 10);
    // Works out the device rectangle again, since the scroll has just moved the page and the one
    // above no longer fits.
    HighlightSelection(doc, data);
  }
  MI_HANDLER
  MI_END_HANDLER
}

void CAccLogViewerSelectionServer::HighlightSelection(LVDoc, void* data) {
  if (!data) return;
  auto* s = static_cast<CAccLogViewerSelectionServer*>(data);
  MI_DURING
  if (pageShown(s)) {
    int32_t index = PDModel_PageGetNumber(s->fPage.get());
    // The call returns the previous draw page, which is put back once the rectangle is drawn.
    int32_t saved = LudoView_PageViewSetDrawPage(s->fPageView, index);
    LVRect device{0, 0, 0, 0};
    s->GetHighlightDeviceRect(&device);
    LudoView_PageViewDrawRect(s->fPageView, &device, 1);
    LudoView_PageViewSetDrawPage(s->fPageView, saved);
  }
  MI_HANDLER
  MI_END_HANDLER
}

void CAccLogViewerSelectionServer::LosingSelection(LVDoc, void* data, LSBool highlight) {
  if (!data) return;
  auto* s = static_cast<CAccLogViewerSelectionServer*>(data);
  // Erasing comes before the destructor, as it needs the data's view and page. Without highlight
  // only the erasing is skipped; the data is freed either way.
  if (highlight) {
    MI_DURING
    if (pageShown(s)) {
      int32_t index = PDModel_PageGetNumber(s->fPage.get());
      int32_t saved = LudoView_PageViewSetDrawPage(s->fPageView, index);
      LVRect device{0, 0, 0, 0};
      s->GetHighlightDeviceRect(&device);
      LudoView_PageViewEraseRect(s->fPageView, &device);
      LudoView_PageViewSetDrawPage(s->fPageView, saved);
    }
    MI_HANDLER
    MI_END_HANDLER
  }
  // The object was built by placement new in host memory, so it is destroyed by hand and its block
  // given back to the host; delete would not match.
  s->~CAccLogViewerSelectionServer();
  LSIfNotNullFree(s);
}

CAccLogViewerSelectionServer* CAccLogViewerSelectionServer::SetHighlight(LVDoc doc, int32_t page,
                                                                         const LSFixedRect& rect) {
  // Volatile, so that after a raise they still tell how far the work got: block allocated, object
  // built, selection handed over.
  void* volatile memory = nullptr;
  CAccLogViewerSelectionServer* volatile made = nullptr;
  volatile bool selected = false;
  MI_DURING
  memory = LSSureCalloc(1, sizeof(CAccLogViewerSelectionServer));
  made = new (memory) CAccLogViewerSelectionServer(doc, page, rect);
  // From here on LosingSelection frees the data, so the returned pointer is good only while the
  // selection lasts.
  LudoView_DocSetSelection(doc, sServerName, made, 1);
  selected = true;
  MI_HANDLER
  MI_END_HANDLER
  if (selected) return made;
  // Not handed to the host: the data is still ours.
  if (made) made->~CAccLogViewerSelectionServer();
  // When the constructor raised, made is still null and only the bare block is freed.
  LSIfNotNullFree(memory);
  return nullptr;
}

void CAccLogViewerSelectionServer::ClearHighlight(LVDoc doc) {
  if (!doc) return;
  // Clears whatever selection the document has, without asking its type. A raise is dropped, as in
  // SetHighlight, but here the caller gets no sign of it.
  MI_DURING
  if (LudoView_DocGetPageView(doc) && !LudoView_DocSelectionIsEmpty(doc))
    LudoView_DocClearSelection(doc, 1);
  MI_HANDLER
  MI_END_HANDLER
}
