#include "VirusCheckImport.h"

#include "plugin/framework/frelterhft.h"
#include "plugin/framework/freltuihft.h"

// TEMPORARY stand-in (see the header).
LSBool VirusCheckImportReplaceAndRegister() {
  gVantorinUIHFT = Core_TableByAtom(Core_Atom("VantorinUI"), 0x10000);
  if (!gVantorinUIHFT || !LudoSupport_TableValid(gVantorinUIHFT)) return 0;
  gVantorinHFT = Core_TableByAtom(Core_Atom("PDFVantorin"), 0x20000);
  if (!gVantorinHFT || !LudoSupport_TableValid(gVantorinHFT)) return 0;
  if (!gLudoViewUserInterfaceHFT || !LudoSupport_TableValid(gLudoViewUserInterfaceHFT))
    gLudoViewUserInterfaceHFT = Core_TableByAtom(Core_Atom("LudoViewUserInterface"), 0x60000);
  return gLudoViewUserInterfaceHFT && LudoSupport_TableValid(gLudoViewUserInterfaceHFT) ? 1 : 0;
}
