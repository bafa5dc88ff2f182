// Following a report's links: a URL split into its parts (CURLObj), the target a finding's link
// names (CHighlightInfo), and the selection server that shows the finding's rectangle as the
// document's selection (CAccLogViewerSelectionServer).
#ifndef PLUGIN_ACCCHECK_ACCLOGVIEWERNAV_H
#define PLUGIN_ACCCHECK_ACCLOGVIEWERNAV_H

#include "hostapi/views.h"
#include "plugin/util/miBasicString.h"
#include "plugin/util/miPage.h"

#define MENUITEM_KEY "menuItem="
#define PAGE_KEY "page="
#define HIGHLIGHT_KEY "&highlight="

// A URL and its scheme, path, fragment and extension. The URL is split first and each part
// percent-decoded afterwards, so an escaped "#" ("%23") in a file name stays in the path; the
// parts keep the bytes the escapes give (file names are UTF-8 bytes on this host).
// Construction never fails: a URL that cannot be split leaves the parts empty, and no memory
// for them empties every field. Host calls inside are guarded.
class CURLObj {
public:
  explicit CURLObj(const miBasicString& url);

  // The whole URL in the host's encoding, percent-decoded; empty when a step fails.
  miBasicString GetDecodedURL() const;
  // The path with its first "|/" (else its first ":/") made "/".
  miBasicString GetDIPath() const;
  // What follows "menuItem=" at the start of the fragment; else empty.
  miBasicString GetMenuItemName() const;

  const miBasicString& URL() const { return fURL; }
  const miBasicString& Scheme() const { return fScheme; }
  const miBasicString& Path() const { return fPath; }
  const miBasicString& Fragment() const { return fFragment; }
  const miBasicString& Extension() const { return fExtension; }

private:
  miBasicString fURL, fScheme, fPath, fFragment, fExtension;
};

// The decimal number at the start of a text (leading blanks and a sign allowed), held within
// [lo, hi]; 0 when the text starts with no digit.
int32_t AccSaturatingAtoi(const char* text, int32_t lo, int32_t hi);

// Where a finding's link leads: a PDF file, a page index and a rectangle.
class CHighlightInfo {
public:
  enum EdgeType { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };

  CHighlightInfo() { Reset(); }
  void Reset();
  void SetHighlightRect(const LSFixedRect& rect) { fRect = rect; }
  // Reads "left,right,top,bottom". A value with fewer than four numbers leaves the rectangle
  // as it was and answers false.
  bool SetHighlightRect(const miBasicString& text);
  void SetHighlightRect(EdgeType edge, const char* text);
  // A path name of the stored path on the default file system, or null; the caller releases it.
  // Raises as the host does.
  LSPathName GetLSPathName() const;

  miBasicString fPath;
  int32_t fPage;
  LSFixedRect fRect;
};

// The selection data the host holds as a document's selection: the page view, the page it
// shows and the rectangle in page coordinates.
class CAccLogViewerSelectionServer {
public:
  // Raises LSErrBadParameter for a null document, one without a page view, or a negative page.
  CAccLogViewerSelectionServer(LVDoc doc, int32_t page, const LSFixedRect& rect);
  ~CAccLogViewerSelectionServer();
  CAccLogViewerSelectionServer(const CAccLogViewerSelectionServer&) = delete;
  CAccLogViewerSelectionServer& operator=(const CAccLogViewerSelectionServer&) = delete;

  void GetHighlightDeviceRect(LVRect* out) const;

  static LVSelectionServerRec* CreateSelectionServer(LSAtom type);
  static void DestroySelectionServer();
  static LSAtom GetType();
  static void GettingSelection(LVDoc doc, void* data, LSBool highlight);
  static void LosingSelection(LVDoc doc, void* data, LSBool highlight);
  static void HighlightSelection(LVDoc doc, void* data);

  // Makes the rectangle of that page the document's selection; answers the data, or null when
  // it could not (every raise is absorbed).
  static CAccLogViewerSelectionServer* SetHighlight(LVDoc doc, int32_t page,
                                                    const LSFixedRect& rect);
  static void ClearHighlight(LVDoc doc);

  static LSAtom sServerName;
  static LVSelectionServerRec* sLVDocSelectionServer;

  LVPageView fPageView;
  CSmartPDPage fPage;
  LSFixedRect fRect;
};

#endif
