/*
 * Shows an HTML report in a host panel and turns a clicked PDF link into an opened document with a
 * rectangle selected. The host creates and destroys panels through a registered panel type, and a
 * static map from view to panel ties the two together. Opening a report runs from the file dialog
 * through a check of the file's first bytes to opening the PDF it names, and only then is the
 * panel shown and loaded. Clicks come back through the view's link handler. AccLogViewerPanelInit
 * must run before panels are created, since they are kept in its map. Host raises are caught in
 * frames, with cleanup done after the frame ends.
 */
#include "AccLogViewerPanel.h"

#include "plugin/shell/miFrame.h"
#include "plugin/util/miStrings.h"

#include <cstdio>
#include <cstring>
#include <new>

CAccLogViewerPanelMap* CAccLogViewerPanel::sAccLogViewerPanelMap = nullptr;
CAccLogViewerPanel* CAccLogViewerPanel::sCurrentPanel = nullptr;
LSAtom CAccLogViewerPanel::sPanelName = LSAtomNull;

namespace {

// Looked up on first use by ReflowHFT_IsReflowing and kept until AccLogViewerForgetHost clears it.
HFT gReflowHFT = nullptr;

const LVPanelTypeRec gPanelType = {sizeof(LVPanelTypeRec), &CAccLogViewerPanel::CreatePanel,
                                   &CAccLogViewerPanel::DestroyPanel};

// Panels are built by placement new in host memory, so the destructor is called by hand and the
// block goes back to the host's allocator; delete would be wrong here.
void destroyPanelMemory(CAccLogViewerPanel* panel) {
  panel->~CAccLogViewerPanel();
  LSIfNotNullFree(panel);
}

// Opens the document at a device-independent path in the viewer; raises are contained.
LVDoc openDocumentAt(const char* diPath) {
  // Volatile because both are set inside the frame and read after it, where a raise may have
  // jumped past the normal path.
  LSPathName volatile path = nullptr;
  LVDoc volatile doc = nullptr;
  MI_DURING
  path = LudoSupport_PathFromDIString(nullptr, diPath, nullptr);
  if (path) doc = LudoView_OpenDoc(path, nullptr, 0);
  MI_HANDLER
  doc = nullptr;
  MI_END_HANDLER
  if (path) {
    // The release has its own frame, so a raise here does not lose the document already opened.
    MI_DURING
    LudoSupport_PathRelease(nullptr, path);
    MI_HANDLER
    MI_END_HANDLER
  }
  return doc;
}

// Give back what the functions below made, a raise contained, each in a frame of its own: the
// callers then hold no local across a frame (whose value a longjmp could leave undefined).
void destroyText(LSText t) {
  if (!t) return;
  MI_DURING
  LSExtra_TextDestroy(t);
  MI_HANDLER
  MI_END_HANDLER
}

// Releases the path names but not the array holding them, which the caller frees afterwards.
void releasePaths(LSFileSys fs, LSPathName* paths, uint16_t count) {
  if (!paths) return;
  MI_DURING
  for (uint16_t i = 0; i < count; ++i)
    LudoSupport_PathRelease(fs, paths[i]);
  MI_HANDLER
  MI_END_HANDLER
}

} // namespace

// ---------------------------------------------------------------- panels

CAccLogViewerPanel::CAccLogViewerPanel(LVView container, LVDoc doc)
    : fHTMLView(), fContainer(container), fDoc(doc), fWindowDoc(doc) {}

CAccLogViewerPanel::~CAccLogViewerPanel() {}

// Creates the HTML view inside the container and hands it this panel as the link handler's client,
// so the panel must stay at its address as long as the view can report clicks. Raises go through
// to CreatePanel, which cleans up.
void CAccLogViewerPanel::MakeView() {
  auto create = reinterpret_cast<LVHTMLView_Create_proto>(
      CLVHTMLView::s_LVHTMLViewFTab[LVHTMLView_Create_sel]);
  fHTMLView.SetView(create(fContainer, 0));
  if (fHTMLView.GetView())
    fHTMLView.SetHandleHTMLLink(&CAccLogViewerPanel::HandleHTMLNavigation, this, 0);
}

LVView CAccLogViewerPanel::CreatePanel(LVView container, LVView, LVDoc doc) {
  void* memory = LSSureCalloc(1, sizeof(CAccLogViewerPanel));
  CAccLogViewerPanel* volatile panel = nullptr;
  // A raise whose code reads as zero is stored as LSErrGeneral, so a nonzero code here reliably
  // means the frame failed.
  volatile LSErrorCode code = 0;
  MI_DURING
  panel = new (memory) CAccLogViewerPanel(container, doc);
  panel->MakeView();
  MI_HANDLER
  code = MI_ERRORCODE ? MI_ERRORCODE : LSErrGeneral;
  MI_END_HANDLER
  if (code) {
    // panel is set only once the constructor has finished. Before that there is no object to
    // destroy, only the raw block to free.
    if (panel)
      destroyPanelMemory(panel);
    else
      LSIfNotNullFree(memory);
    // Raised again only after the memory is given back, because control does not return from here.
    Core_Raise(code);
  }
  LVView view = panel->fHTMLView.GetView();
  if (!view) {
    // Without a view the panel shows nothing and nobody would ever destroy it.
    destroyPanelMemory(panel);
    return nullptr;
  }
  bool stored = false;
  if (sAccLogViewerPanelMap) {
    // Inserting into the map may throw. The exception is stopped here and becomes a host raise
    // below, after the panel has been destroyed.
    try {
      (*sAccLogViewerPanelMap)[view] = panel;
      stored = true;
    } catch (const std::bad_alloc&) {
    }
  }
  if (!stored) {
    destroyPanelMemory(panel);
    Core_Raise(sAccLogViewerPanelMap ? LSErrNoMemorySure : LSErrGeneral);
  }
  sCurrentPanel = panel;
  return view;
}

// Views that are not in the map are ignored. The entry and sCurrentPanel are cleared before the
// memory goes, so neither is left pointing at a freed panel.
void CAccLogViewerPanel::DestroyPanel(LVView view) {
  if (!sAccLogViewerPanelMap) return;
  auto it = sAccLogViewerPanelMap->find(view);
  if (it == sAccLogViewerPanelMap->end()) return;
  CAccLogViewerPanel* panel = it->second;
  sAccLogViewerPanelMap->erase(it);
  if (sCurrentPanel == panel) sCurrentPanel = nullptr;
  destroyPanelMemory(panel);
}

// Matches the document the panel was created for, not fDoc, which moves to whatever PDF a link
// opened last.
CAccLogViewerPanel* CAccLogViewerPanel::PanelOf(LVDoc doc) {
  if (!sAccLogViewerPanelMap || !doc) return nullptr;
  for (auto& entry : *sAccLogViewerPanelMap)
    if (entry.second->fWindowDoc == doc) return entry.second;
  return nullptr;
}

void CAccLogViewerPanel::UpdateCurrentPanelView(const miBasicString& address, LVDoc doc) {
  CAccLogViewerPanel* panel = PanelOf(doc);
  if (panel) panel->UpdateHTMLView(address);
}

void CAccLogViewerPanel::UpdateHTMLView(const miBasicString& address) {
  // Clears the old selection while fDoc still names the document that carries it; this happens
  // even when there is no view to load.
  ResetHighlight();
  if (!fHTMLView.GetView()) return;
  fHTMLView.Show(0);
  fHTMLView.GoToURL(address.c_str());
  fHTMLView.Show(1);
}

// ---------------------------------------------------------------- navigation

LSBool CAccLogViewerPanel::HandleHTMLNavigation(const char* url, void* client) {
  if (!client || !url) return 0;
  LSBool answer = 0;
  // The caller is the host's view, so C++ exceptions such as a failed string allocation end here
  // and the link counts as not handled.
  try {
    answer = static_cast<CAccLogViewerPanel*>(client)->DoHandleNavigation(miBasicString(url));
  } catch (const std::exception&) {
    answer = 0;
  }
  return answer;
}

// Answers 1 when the link is dealt with here, even if nothing could be shown, and 0 when it is
// not. A PDF link without a usable page and rectangle is taken but opens nothing.
LSBool CAccLogViewerPanel::DoHandleNavigation(const miBasicString& url) {
  if (url.empty()) return 0;
  CURLObj link(url);
  // The writer makes no menu-item links: one found in a report was put there by someone
  // else, and a report must not run the host's commands. It is taken and does nothing.
  if (link.Fragment().compare(0, std::strlen(MENUITEM_KEY), MENUITEM_KEY) == 0) return 1;
  if (link.Scheme() != "file") return 0;
  const miBasicString& ext = link.Extension();
  if (ext == "html" || ext == "htm") return 0;
  if (ext != "pdf") return 0;

  CHighlightInfo target;
  target.Reset();
  target.fPath = link.GetDIPath();
  const miBasicString& fragment = link.Fragment();
  const std::size_t pageKey = std::strlen(PAGE_KEY), highlightKey = std::strlen(HIGHLIGHT_KEY);
  std::size_t page = fragment.find(PAGE_KEY);
  std::size_t highlight = fragment.find(HIGHLIGHT_KEY);
  // The last test keeps the unsigned length below from wrapping when "&highlight=" comes before
  // the end of "page=".
  if (fragment.empty() || page == miBasicString::npos || highlight == miBasicString::npos ||
      highlight < page + pageKey)
    return 1;
  // For "page=3&highlight=10,200,50,80", page is 0 and highlight is 6, so the page text is the one
  // character at 5, "3", and the rectangle text starts at 17.
  miBasicString pageText = fragment.substr(page + pageKey, highlight - page - pageKey);
  // The lower bound is one above INT32_MIN so that subtracting 1 cannot overflow. Links count
  // pages from 1 and the host from 0: "3" gives index 2. Text without digits gives -1, which the
  // selection server refuses.
  int32_t number = AccSaturatingAtoi(pageText.c_str(), INT32_MIN + 1, INT32_MAX);
  target.fPage = number - 1;
  if (!target.SetHighlightRect(fragment.substr(highlight + highlightKey))) return 1;
  HighlightRect(target);
  return 1;
}

// Opens the target's file and makes it fDoc, which ResetHighlight later uses to find the selection
// to clear. Answers 1 only when the document is open and not reflowing, so HighlightRect may then
// select in it.
LSBool CAccLogViewerPanel::OpenPDFDoc(const CHighlightInfo& target) {
  // The link's own document, always: the active one may be another document.
  LSPathName volatile path = nullptr;
  LVDoc volatile opened = nullptr;
  volatile bool raised = false;
  MI_DURING
  path = target.GetLSPathName();
  if (path) opened = LudoView_OpenDoc(path, LudoSupport_DefaultFileSys(), 0);
  MI_HANDLER
  raised = true;
  MI_END_HANDLER
  const bool hadPath = path != nullptr;
  if (path) {
    MI_DURING
    LudoSupport_PathRelease(LudoSupport_DefaultFileSys(), path);
    MI_HANDLER
    MI_END_HANDLER
  }
  if (raised) {
    // After a raise no document is known to be open, so fDoc is dropped rather than left on the
    // previous link's document.
    fDoc = nullptr;
    return 0;
  }
  if (!hadPath) {
    DisplayAlert(IDS_ACCLOGVIEWER_ALERT_PDF_NOT_FOUND);
    return 0;
  }
  fDoc = opened;
  if (!fDoc) return 0;
  // fDoc stays set to the opened document here; only the highlight is given up.
  if (IsReflowing(fDoc)) {
    DisplayAlert(IDS_ACCLOGVIEWER_ALERT_NO_REFLOW);
    return 0;
  }
  return 1;
}

void CAccLogViewerPanel::HighlightRect(const CHighlightInfo& target) {
  if (OpenPDFDoc(target))
    CAccLogViewerSelectionServer::SetHighlight(fDoc, target.fPage, target.fRect);
}

void CAccLogViewerPanel::ResetHighlight() {
  if (fDoc) CAccLogViewerSelectionServer::ClearHighlight(fDoc);
}

// ---------------------------------------------------------------- the panel type

LSAtom AccLogViewerPanelInit(LSAtom name) {
  miUserInterfaceTable();
  // A second call keeps the existing map, and with it the panels already registered.
  if (!CAccLogViewerPanel::sAccLogViewerPanelMap) {
    void* memory = LSSureCalloc(1, sizeof(CAccLogViewerPanelMap));
    CAccLogViewerPanel::sAccLogViewerPanelMap = new (memory) CAccLogViewerPanelMap();
  }
  CAccLogViewerPanel::sPanelName = name;

  volatile LSText title = nullptr;
  volatile LSErrorCode code = 0;
  MI_DURING
  title = LSExtra_TextNew();
  miGetLSText(IDS_ACCLOGVIEWER_PANEL_TITLE, title);
  LudoViewUserInterface_RegisterPanelType(name, &gPanelType, nullptr, title, nullptr, nullptr);
  const char* text = Core_AtomText(name);
  char serverName[256];
  // The server's name is derived from the panel's: an atom "Log" would give "LogSelectionServer".
  // Longer names are cut to fit the buffer, terminator included.
  std::snprintf(serverName, sizeof serverName, "%sSelectionServer", text ? text : "");
  LVSelectionServerRec* rec =
      CAccLogViewerSelectionServer::CreateSelectionServer(Core_Atom(serverName));
  LudoView_RegisterSelectionServer(rec);
  MI_HANDLER
  code = MI_ERRORCODE ? MI_ERRORCODE : LSErrGeneral;
  MI_END_HANDLER
  if (title) {
    MI_DURING
    LSExtra_TextDestroy(title);
    MI_HANDLER
    MI_END_HANDLER
  }
  // Raised only once the title has been destroyed, so the caller sees the failure without a leaked
  // text.
  if (code) Core_Raise(code);
  return name;
}

void AccLogViewerPanelDestroy() {
  CAccLogViewerSelectionServer::DestroySelectionServer();
  CAccLogViewerPanelMap* map = CAccLogViewerPanel::sAccLogViewerPanelMap;
  if (map) {
    map->clear();
    // The map was built by placement new in host memory, so it is destroyed and freed in two
    // steps. With the pointer null afterwards, DestroyPanel and PanelOf return at once.
    map->~CAccLogViewerPanelMap();
    LSIfNotNullFree(map);
    CAccLogViewerPanel::sAccLogViewerPanelMap = nullptr;
  }
  CAccLogViewerPanel::sCurrentPanel = nullptr;
}

void AccLogViewerPanelShow(const miBasicString& address, LVDoc doc) {
  volatile bool failed = false;
  MI_DURING
  LVDoc shown = doc ? doc : LudoView_GetActiveDoc();
  // The panel is shown before it is loaded because UpdateCurrentPanelView finds only panels
  // already in the map; for a document without one it does nothing.
  LudoViewUserInterface_ShowPanel(shown, CAccLogViewerPanel::sPanelName);
  CAccLogViewerPanel::UpdateCurrentPanelView(address, shown);
  LudoViewUserInterface_PanelsChanged(shown);
  LudoViewUserInterface_PanelShown(shown);
  MI_HANDLER
  failed = true;
  MI_END_HANDLER
  if (failed) DisplayAlert(IDS_ACCLOGVIEWER_ALERT_HTML_OPEN_ERROR);
}

void AccLogViewerPanelOpenLog() {
  bool noMemory = false;
  try {
    miBasicString address;
    LVDoc doc = nullptr;
    if (AccLogViewerPanelOpenDialog(address, &doc)) AccLogViewerPanelShow(address, doc);
  } catch (const std::bad_alloc&) {
    noMemory = true;
  }
  // Raised outside the try block, so the string is already destroyed and the jump does not leave
  // from inside a catch handler.
  if (noMemory) Core_Raise(LSErrNoMemorySure);
}

// Answers 1 only when a file was chosen, its head was recognised and its PDF was opened. Then
// address holds the report's URL and *doc the opened document. Cancelling gives 0 without an
// alert.
LSBool AccLogViewerPanelOpenDialog(miBasicString& address, LVDoc* doc) {
  LVFileType types[2];
  std::memset(types, 0, sizeof types);
  std::strcpy(types[0].extension, "html");
  std::strcpy(types[1].extension, "htm");
  LVFileFilterRec filter;
  std::memset(&filter, 0, sizeof filter);
  LVFileFilterRec* filters[1] = {&filter};
  LVOpenDialogRec rec;
  std::memset(&rec, 0, sizeof rec);

  volatile LSText title = nullptr, description = nullptr;
  volatile LSFileSys fs = nullptr;
  LSPathName* volatile paths = nullptr;
  volatile uint16_t count = 0;
  volatile LSBool chosen = 0;
  char* volatile text = nullptr;
  MI_DURING
  title = LSExtra_TextNew();
  miGetLSText(IDS_ACCLOGVIEWER_OPEN_DIALOG_TITLE, title);
  description = LSExtra_TextNew();
  miGetLSText(IDS_ACCLOGVIEWER_OPEN_DIALOG_FILTER, description);
  filter.description = description;
  filter.types = types;
  filter.typeCount = 2;
  rec.size = sizeof rec;
  rec.flags = 1;
  rec.title = title;
  rec.fileSys = LudoSupport_DefaultFileSys();
  rec.filters = filters;
  rec.filterCount = 1;
  // The dialog writes to plain locals, and their values are copied to the volatile ones so that
  // cleanup still sees them if the URL conversion raises.
  LSFileSys chosenFs = nullptr;
  LSPathName* chosenPaths = nullptr;
  uint16_t chosenCount = 0, which = 0;
  chosen = LudoView_OpenFileDialog(&rec, &chosenFs, &chosenPaths, &chosenCount, &which);
  fs = chosenFs;
  paths = chosenPaths;
  count = chosenCount;
  if (chosen && chosenPaths && chosenCount > 0)
    text = LudoSupport_PathToURLString(chosenFs, chosenPaths[0]);
  MI_HANDLER
  chosen = 0;
  MI_END_HANDLER

  bool ok = chosen && text;
  if (ok) {
    // Running out of memory here must not skip the releases below, so it only turns the result
    // into a failure.
    try {
      address.assign(text);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  LSIfNotNullFree(text);
  // text is non-null only if at least one path came back, so paths[0] exists here. The paths are
  // released after this call because it opens the file through the first one.
  LSBool result = ok ? IsValidLog(fs, paths[0], doc) : 0;
  releasePaths(fs, paths, count);
  LSIfNotNullFree(paths);
  destroyText(title);
  destroyText(description);
  return result;
}

// Reads the start of the file, requires it to begin with SPECIAL_COMMENT, and passes the remaining
// bytes to OpenPDFSource. A successful check therefore has a lasting effect: the PDF is left open
// in the viewer.
LSBool IsValidLog(LSFileSys fs, LSPathName path, LVDoc* doc) {
  char buffer[kAccLogHeadBytes];
  volatile int32_t got = 0;
  LSFile volatile file = nullptr;
  volatile bool raised = false;
  MI_DURING
  LSFile opened = nullptr;
  // The open call answers 0 for success. file is set only then, so the close below runs just for a
  // file that was opened.
  if (LudoSupport_FileOpen(fs, path, LSFileModeRead, &opened) == 0 && opened) {
    file = opened;
    got = LudoSupport_FileRead(opened, buffer, kAccLogHeadBytes);
  }
  MI_HANDLER
  raised = true;
  MI_END_HANDLER
  if (file) {
    MI_DURING
    LudoSupport_FileClose(file);
    MI_HANDLER
    MI_END_HANDLER
  }

  // Only the bytes read count: the buffer has no terminator of its own.
  const int32_t special = static_cast<int32_t>(std::strlen(SPECIAL_COMMENT));
  LSBool result = 0;
  // At least one byte must follow the marker. The bounds also turn away a failed or empty read and
  // keep the copy below within the buffer.
  if (!raised && got > special && got <= kAccLogHeadBytes &&
      miStrncmp(buffer, SPECIAL_COMMENT, static_cast<uint32_t>(special)) == 0) {
    try {
      result = OpenPDFSource(
          miBasicString(buffer + special, static_cast<std::size_t>(got - special)), doc);
    } catch (const std::bad_alloc&) {
      result = 0;
    }
  }
  if (!result) DisplayAlert(IDS_ACCLOGVIEWER_ALERT_HTML_OPEN_ERROR);
  return result;
}

// Takes the address between PDF_SOURCE and the next PDF_SOURCE_END. If the end mark lies beyond
// the bytes read, nothing is opened and the alert is shown. *doc is cleared first, so it is null
// on failure.
LSBool OpenPDFSource(const miBasicString& text, LVDoc* doc) {
  if (doc) *doc = nullptr;
  LVDoc opened = nullptr;
  std::size_t start = text.find(PDF_SOURCE);
  if (start != miBasicString::npos) {
    start += std::strlen(PDF_SOURCE);
    std::size_t end = text.find(PDF_SOURCE_END, start);
    if (end != miBasicString::npos) {
      CURLObj source(text.substr(start, end - start));
      // A report names its document by a local file's address.
      if (source.Scheme() == "file") {
        miBasicString path = source.GetDIPath();
        if (!path.empty()) opened = openDocumentAt(path.c_str());
      }
    }
  }
  if (!opened) {
    DisplayAlert(IDS_ACCLOGVIEWER_ALERT_PDF_NOT_FOUND);
    return 0;
  }
  if (doc) *doc = opened;
  return 1;
}

// Contains its raises, so callers can use it on their failure paths. The texts are destroyed after
// the alert call because the record points to them; those never made are still null and are
// skipped.
void DisplayAlert(StrIDS message) {
  volatile LSText title = nullptr, body = nullptr, button = nullptr;
  MI_DURING
  title = LSExtra_TextNew();
  miGetLSText(IDS_ACCLOGVIEWER_ALERT_TITLE, title);
  button = LSExtra_TextNew();
  miGetLSText(IDS_ACCLOGVIEWER_ALERT_OK, button);
  body = LSExtra_TextNew();
  miGetLSText(message, body);
  LVAlertRec rec;
  std::memset(&rec, 0, sizeof rec);
  rec.size = sizeof rec;
  rec.title = title;
  rec.b = reinterpret_cast<void*>(2);
  rec.message = body;
  rec.flag = 1;
  rec.extra = 1;
  rec.c = button;
  LudoView_Alert(&rec);
  MI_HANDLER
  MI_END_HANDLER
  destroyText(title);
  destroyText(body);
  destroyText(button);
}

bool ReflowHFT_IsReflowing() {
  volatile bool reflowing = false;
  // While the table is not found the pointer stays null, so the lookup is tried again at the next
  // call. Without the table the answer is false.
  MI_DURING
  if (!gReflowHFT) gReflowHFT = Core_TableByAtom(Core_Atom("FLOWReflow"), 1);
  if (gReflowHFT) {
    auto isReflowing =
        reinterpret_cast<FLOWReflow_IsReflowing_proto>(gReflowHFT[FLOWReflow_IsReflowing_sel]);
    reflowing = isReflowing() != 0;
  }
  MI_HANDLER
  MI_END_HANDLER
  return reflowing;
}

// True if this document's page view is in mode 6 or if the reflow table reports reflowing, which
// is not asked per document. A null document leaves only the second test.
bool IsReflowing(LVDoc doc) {
  volatile bool reflowed = false;
  if (doc) {
    MI_DURING
    LVPageView view = LudoView_DocGetPageView(doc);
    if (view && static_cast<int8_t>(LudoView_PageViewGetMode(view)) == 6) reflowed = true;
    MI_HANDLER
    MI_END_HANDLER
  }
  return reflowed || ReflowHFT_IsReflowing();
}

// Drops the cached host pointers and atoms without freeing them or calling the host through them,
// unlike AccLogViewerPanelDestroy. AccLogViewerPanelInit must run again before panels can be
// created.
void AccLogViewerForgetHost() {
  CAccLogViewerPanel::sAccLogViewerPanelMap = nullptr;
  CAccLogViewerPanel::sCurrentPanel = nullptr;
  CAccLogViewerPanel::sPanelName = LSAtomNull;
  CAccLogViewerSelectionServer::sServerName = LSAtomNull;
  CAccLogViewerSelectionServer::sLVDocSelectionServer = nullptr;
  gReflowHFT = nullptr;
  CLVViewsForgetTables();
}
