/*
 * Answers yes-or-no questions from two globals, the optional feature tables and the document's own
 * flags and file. A null document counts as temporary, unmodified and without XFA. Only the
 * tagging switch changes anything, walking from panel to menu to item.
 */
#include "AccCheckDocTests.h"

#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/util/miStrings.h"

#include <cstring>

LSBool gFeatAvailable = 0;
LSBool gCanAnnotate = 0;

LSBool CanAnnotate() {
  return gCanAnnotate;
}

LSBool IsFeatAvailable() {
  return gFeatAvailable;
}

LSBool IsFeatRunning() {
  // The table pointer is tested before the call that needs it.
  return gFeatAvailable && gFeatHFT && Feat_IsRunning() ? 1 : 0;
}

LSBool IsTempDoc(LVDoc doc) {
  if (!doc) return 1;
  // Volatile, since these change inside the MI_DURING block and are read after a raise may have
  // left it.
  volatile LSBool answer = 1;
  LSFileSys volatile fs = nullptr;
  LSPathName volatile path = nullptr;
  MI_DURING
  LSFile file = PDModel_DocGetFile(LudoView_DocGetPDDoc(doc));
  if (file) {
    fs = LudoSupport_FileGetFileSys(file);
    path = LudoSupport_FileGetPath(file);
    LSText name = LSExtra_TextNew();
    LudoSupport_PathLastName(fs, path, name);
    const char* bytes = LSExtra_TextEncodedBytes(name, LSEncodingUTF8);
    const char* dot = bytes ? std::strrchr(bytes, '.') : nullptr;
    // "A.PDF" gives 0; "a.pdf.bak" or a name without a dot stays 1, as does a raise before this
    // point.
    if (dot && miStricmp(dot + 1, "pdf") == 0) answer = 0;
    LSExtra_TextDestroy(name);
  }
  MI_HANDLER
  MI_END_HANDLER
  if (path) {
    MI_DURING
    LudoSupport_PathRelease(fs, path);
    MI_HANDLER
    MI_END_HANDLER
  }
  return answer;
}

LSBool IsDocDirty(PDDoc doc) {
  if (!doc) return 0;
  return (PDModel_DocGetFlags(doc) & PDDocModified) ? 1 : 0;
}

LSBool HasXFAFormFields(PDDoc doc) {
  if (!gXFAHFT || !doc) return 0;
  return XFA_DocHasXFA(doc) ? 1 : 0;
}

LSBool EnablePrimwellTagAnnots(LVDoc doc, LSBool enable) {
  if (!doc) return 0;
  LVPanel panel = LudoViewUserInterface_PanelByName(doc, "StructurePanel");
  if (!panel) return 0;
  const LVPanelProcs* procs = LudoViewUserInterface_PanelProcs(panel);
  if (!procs || !procs->getMenu) return 0;
  LVMenu menu = procs->getMenu(panel, 1);
  if (!menu) return 0;
  LVMenuItem item = LudoViewUserInterface_MenuItemByName(menu, "Primwell:TagAnnots");
  if (!item) return 0;
  LSBool previous = LudoView_MenuItemIsMarked(item) ? 1 : 0;
  // Executing flips the mark, so it runs only on a difference; passing the returned state back
  // later restores it.
  if (previous != (enable ? 1 : 0)) LudoView_MenuItemExecute(item);
  LudoView_MenuItemRelease(item);
  return previous;
}
