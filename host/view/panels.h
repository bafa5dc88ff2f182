// Views and panels with no display. A view is a record (visible, enabled, focus, scroll, a
// fixed frame); an HTML view also records every address it loads and the link procedure its
// owner installed, and a test or the application "clicks" a link through that procedure.
// Panel types registered by a library make one panel per document, each in a container view
// of its own. docs/views.md describes the rules.
#ifndef HOST_VIEW_PANELS_H
#define HOST_VIEW_PANELS_H

#include "hostapi/views.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {
namespace view {

// The HTML view of the document's panel of that type, or null (no panel, or its view died).
LVView panelView(LVDoc doc, const std::string& type);
// Whether the document has a panel of that type, and whether it is shown.
bool hasPanel(LVDoc doc, const std::string& type);
int32_t panelsMade(); // create procedures called, failed ones included
int32_t livePanels();

// What an HTML view loaded, in order (GoToFile as the path's address, GoToStream as
// "stream:" and its bytes); the last one is what it shows.
const std::vector<std::string>& loadedAddresses(LVView view);
bool viewVisible(LVView view); // the view's own flag (base-view entry 4)
bool viewAlive(LVView view);
// Clicks a link: the view's link procedure decides first; when it did not handle the link,
// the view follows it (loads it). Answers whether the procedure handled it.
bool followLink(LVView view, const std::string& url);
// The targets of the HREF attributes of the file the view shows (a "file://" address), in
// file order; empty when it shows no file.
std::vector<std::string> linksShown(LVView view);

// A view of its own, with no parent (an HTML view when `html`), as a window's; tests wrap it.
LVView makeWindowView(bool html);
// The host removes a view now (its death procedures run); the panel that held it stays.
void killView(LVView view);
// The document's panels go: each type's destroy procedure, then their views die.
void closePanels(LVDoc doc);
// Every panel of every document goes (before a library unloads).
void closeAllPanels();
// The next HTML view the library asks for cannot be made (entry 4 answers null).
void failNextHTMLView();
// LudoViewUserInterface 406 and 650 calls, per document.
int32_t panelsChangedCalls(LVDoc doc);
int32_t panelShownCalls(LVDoc doc);

void resetPanels();

} // namespace view
} // namespace host

#endif
