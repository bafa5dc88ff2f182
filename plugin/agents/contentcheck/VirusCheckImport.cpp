/*
 * Fetches the four function tables into their globals one after another and answers 0 at the first
 * that is not valid, with "CoreTool" in front because the last table is imported through it.
 */
#include "plugin/agents/contentcheck/VirusCheckImport.h"

#include "plugin/framework/frelterhft.h"
#include "plugin/shell/miHFT.h"

LSBool VirusCheckImportReplaceAndRegister() {
  if (!LudoSupport_TableValid(gCoreToolHFT)) {
    gCoreToolHFT = Core_TableByAtom(Core_Atom("CoreTool"), kVirusCheckCoreToolVersion);
    gCoreToolVersion = kVirusCheckCoreToolVersion;
    // Once more through the table itself, the import by which tables are replaced.
    if (LudoSupport_TableValid(gCoreToolHFT))
      gCoreToolHFT = CoreTool_TableImport(Core_Atom("CoreTool"), gCoreToolVersion);
  }
  if (!LudoSupport_TableValid(gCoreToolHFT)) return 0;
  gCoreToolVersion = kVirusCheckCoreToolVersion;

  gVantorinUIHFT = Core_TableByAtom(Core_Atom("VantorinUI"), kVirusCheckVantorinUIVersion);
  if (!LudoSupport_TableValid(gVantorinUIHFT)) return 0;
  gVantorinHFT = Core_TableByAtom(Core_Atom("PDFVantorin"), kVirusCheckVantorinVersion);
  if (!LudoSupport_TableValid(gVantorinHFT)) return 0;

  // Like "CoreTool", this table is kept when it is already valid, while the two framework tables
  // are fetched anew on each call that gets that far.
  if (!LudoSupport_TableValid(gLudoViewUserInterfaceHFT))
    gLudoViewUserInterfaceHFT =
        CoreTool_TableImport(Core_Atom("LudoViewUserInterface"), kVirusCheckLudoViewUIVersion);
  return LudoSupport_TableValid(gLudoViewUserInterfaceHFT);
}
