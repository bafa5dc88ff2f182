// Page views and selections with no display. Each viewer document has one page view: the page
// it shows, its mode, and every highlight drawing call made on it. The document's selection
// belongs to a selection server a library registered; the host calls the server's procedures
// as a viewer would. docs/views.md describes the rules.
#ifndef HOST_VIEW_PAGEVIEWS_H
#define HOST_VIEW_PAGEVIEWS_H

#include "hostapi/views.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {
namespace view {

// The page the document's page view shows (0 before any move).
int32_t currentPage(LVDoc doc);
// Sets the page view's mode (LudoView 111 answers it; 6 is reflow). New page views are 1.
void setPageMode(LVDoc doc, int32_t mode);

struct DrawCall {
  std::string what; // "scroll", "draw" or "erase"
  int32_t page = 0; // the page shown when it was made
  LVRect rect{0, 0, 0, 0};
};
const std::vector<DrawCall>& drawCalls(LVDoc doc);

// The highlight on screen: the last rectangle drawn and not erased since, with its page and
// its rectangle in the page's own coordinates (the inverse of LudoView 413).
struct Highlight {
  bool shown = false;
  int32_t page = 0;
  LVRect device{0, 0, 0, 0};
  LSFixedRect rect{0, 0, 0, 0};
};
Highlight highlightOf(LVDoc doc);

// The document's selection: the server's type name ("" when none) and the data.
std::string selectionType(LVDoc doc);
void* selectionData(LVDoc doc);
// The document's selection goes: its server hears losingSelection (a closing document, a
// library about to unload).
void dropSelection(LVDoc doc);
void dropAllSelections();
// The document's page view goes (it closes); its selection is dropped first.
void closePageView(LVDoc doc);

void resetPageViews();

} // namespace view
} // namespace host

#endif
