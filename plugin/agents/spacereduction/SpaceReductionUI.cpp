/*
 * Shows the options and results dialogs and the agent's localized alerts. The options dialog edits
 * a copy of the caller's cabinet; its fields are filled from that copy and written back on an
 * accepted OK, and the caller's cabinet changes only after the copy yields a known conversion. The
 * dialog's destructor may also save the copy to the preferences, so the copy has to outlive it.
 * The results dialog only reads the caller's arrays, and in both cases a raise is held back until
 * the dialog is deleted.
 */
#include "SpaceReductionUI.h"

#include "plugin/dialogs/qdmSuites.h"
#include "plugin/dialogs/qdmUtils.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/shell/plugin.h"
#include "plugin/util/miMemory.h"
#include "plugin/util/miZStrings.h"

#include <cstdio>

// The row order is also the order of the options array that GetOptions fills, so moving a row
// changes what callers read at each index.
const SpaceReductionCheckBoxField s_SpaceReductionCheckBoxFields[3] = {
    {SRCode("bkmk"), kSRKillBookmarksKey},
    {SRCode("blan"), kSRKillLinkAnnotsKey},
    {SRCode("unud"), kSRKillUnusedDestsKey},
};

// Each code serves both as the radio button's item ID and as the value stored under the conversion
// key, so changing one also affects options already saved.
const SpaceReductionNamedDestField s_SpaceReductionNamedDestFields[3] = {
    {SRCode("remv"), kRemoveUnused},
    {SRCode("fltn"), kConvertIfSmaller},
    {SRCode("flna"), kConvertAll},
};

// Row i shows counts[i] or, when known[i] is not 1, the "unknown" text; the order must match that
// of the agent's counts.
const uint32_t s_SpaceReductionResultsFields[kSpaceReductionNumCounts] = {
    SRCode("dstl"), SRCode("dstr"), SRCode("dstu"), SRCode("bkmt"), SRCode("bkmr"),
    SRCode("bkmu"), SRCode("lant"), SRCode("lanr"), SRCode("lanu")};

namespace {

const uint16_t kMsgNoOptions = IDS_SPACEREDUCTION_ERROR_NO_OPTIONS;
const uint16_t kMsgUnknown = IDS_SPACEREDUCTION_UNKOWN;

QDMItem ItemOf(QDMDialog dialog, uint32_t id) {
  return QDMDialog_ItemByID(dialog, static_cast<int32_t>(id));
}

bool IsRadioCode(uint32_t code) {
  for (const SpaceReductionNamedDestField& f : s_SpaceReductionNamedDestFields)
    if (f.id == code) return true;
  return false;
}

} // namespace

// ---- the options dialog ----

CSpaceReductionQDMOptionsDialog::CSpaceReductionQDMOptionsDialog(LSCab cabinet,
                                                                 unsigned short saveFlag)
    : CLudoQDMDialog(nullptr), fConversionCode(0), fCabinet(cabinet), fSaveFlag(saveFlag) {}
CSpaceReductionQDMOptionsDialog::CSpaceReductionQDMOptionsDialog()
    : CLudoQDMDialog(nullptr), fConversionCode(0), fCabinet(nullptr), fSaveFlag(0) {}
// A copy gets neither the cabinet nor the save flag, so destroying it never writes to the
// preferences a second time.
CSpaceReductionQDMOptionsDialog::CSpaceReductionQDMOptionsDialog(
    const CSpaceReductionQDMOptionsDialog&)
    : CLudoQDMDialog(nullptr), fConversionCode(0), fCabinet(nullptr), fSaveFlag(0) {}
CSpaceReductionQDMOptionsDialog::CSpaceReductionQDMOptionsDialog(
    const CSpaceReductionQDMOptionsDialog*)
    : CLudoQDMDialog(nullptr), fConversionCode(0), fCabinet(nullptr), fSaveFlag(0) {}
// Assignment changes nothing: the target keeps its own cabinet and save flag.
CSpaceReductionQDMOptionsDialog&
CSpaceReductionQDMOptionsDialog::operator=(const CSpaceReductionQDMOptionsDialog&) {
  return *this;
}

// Saving here rather than on OK means that a cancelled dialog stores its options too, as they
// stand in the cabinet. The handler swallows a raise so that none leaves the destructor.
CSpaceReductionQDMOptionsDialog::~CSpaceReductionQDMOptionsDialog() {
  if (!fSaveFlag || !fCabinet) return;
  LSCab volatile cabinet = fCabinet;
  MI_DURING
  // The preferences take over what they are given: they get a copy, the opener keeps its own.
  if (HaveUserInterfaceTable())
    LudoViewUserInterface_PrefPutCab(kSpaceReductionPrefsSection, kSpaceReductionPrefsKey,
                                     LSExtra_CabDup(cabinet));
  MI_HANDLER
  // Options that could not be kept are the host's loss; the dialog goes all the same.
  MI_END_HANDLER
}

void CSpaceReductionQDMOptionsDialog::EnableRadios(bool on) {
  for (const SpaceReductionNamedDestField& f : s_SpaceReductionNamedDestFields)
    QDMItem_Enable(ItemOf(fDialog, f.id), on ? 1 : 0);
}

LSErrorCode CSpaceReductionQDMOptionsDialog::InitSelf() {
  // A key missing from the cabinet counts as on, so an empty cabinet shows all three boxes
  // checked.
  for (const SpaceReductionCheckBoxField& f : s_SpaceReductionCheckBoxFields)
    QDMItem_SetValue(ItemOf(fDialog, f.itemID), LSExtra_CabGetBool(fCabinet, f.key, 1) ? 1 : 0);
  // The radio buttons only matter while unused destinations are to be removed, so this box decides
  // whether they start enabled; Notify keeps them in step afterwards.
  bool on = QDMItem_GetValue(ItemOf(fDialog, SRCode("unud"))) != 0;
  for (const SpaceReductionNamedDestField& f : s_SpaceReductionNamedDestFields) {
    QDMItem radio = ItemOf(fDialog, f.id);
    // Every button is cleared first, so that exactly one ends up set below whatever the layout's
    // initial values were.
    QDMItem_SetValue(radio, 0);
    if (!on) QDMItem_Enable(radio, 0);
  }
  uint32_t code = static_cast<uint32_t>(LSExtra_CabGetInt(fCabinet, kSRConversionTypeKey, 0));
  // An absent code, or one that names no radio button (from saved options or a caller's
  // parameters), chooses 'remv', so that an OK always has a conversion to give.
  if (!IsRadioCode(code)) code = SRCode("remv");
  QDMItem chosen = ItemOf(fDialog, code);
  QDMItem_SetValue(chosen, 1);
  QDMItem_SetChosen(chosen, 1);
  fConversionCode = code;
  return 0;
}

void CSpaceReductionQDMOptionsDialog::Notify(IQDMNotifier notifier) {
  // Only a change made by the user to the 'unud' box switches the radio buttons. The base class
  // still gets every notification, this one included.
  if (QDMNotifier_IsType(notifier, QDM_USER_CHANGED_NOTIFIER)) {
    QDMItem item = QDMNotifier_Item(notifier);
    if (item && static_cast<uint32_t>(QDMItem_ID(item)) == SRCode("unud"))
      EnableRadios(QDMItem_GetValue(item) != 0);
  }
  BaseQDMDialog::Notify(notifier);
}

// Answers 0 to refuse the OK, which happens when all three boxes are off, and 1 once the cabinet
// holds the new values.
LSBool CSpaceReductionQDMOptionsDialog::ValidateAndSave() {
  LSBool values[3];
  bool any = false;
  for (int i = 0; i < 3; ++i) {
    values[i] = QDMItem_GetValue(ItemOf(fDialog, s_SpaceReductionCheckBoxFields[i].itemID)) ? 1 : 0;
    any = any || values[i];
  }
  // Checked before anything is stored: a refused OK leaves the cabinet as it was, so a Cancel
  // after it keeps (and saves) the options as they were given.
  if (!any) {
    SpaceReductionLocalizedLVAlertNote(kMsgNoOptions);
    return 0;
  }
  for (int i = 0; i < 3; ++i)
    LSExtra_CabPutBool(fCabinet, s_SpaceReductionCheckBoxFields[i].key, values[i]);
  // The first button that is set gives the code. The 'unud' box is not consulted, so the chosen
  // conversion is remembered even while the buttons are disabled.
  for (const SpaceReductionNamedDestField& f : s_SpaceReductionNamedDestFields)
    if (QDMItem_GetValue(ItemOf(fDialog, f.id)) == 1) {
      fConversionCode = f.id;
      LSExtra_CabPutInt(fCabinet, kSRConversionTypeKey, static_cast<int32_t>(f.id));
      break;
    }
  return 1;
}

// The caller's array needs room for the smaller of count and 3. That same limit applies to the
// conversion rows: with count 3, 'flna' matches row 2 and gives kConvertAll, but with count 2 only
// 'remv' and 'fltn' are tried and it gives kConversionUnknown. A missing check box key reads as 1,
// while a missing or zero code is unknown.
_t_kConversionType
CSpaceReductionQDMOptionsDialog::GetOptions(uint32_t count, unsigned short* options, LSCab params) {
  uint32_t rows = count < 3 ? count : 3;
  for (uint32_t i = 0; i < rows; ++i)
    options[i] = LSExtra_CabGetBool(params, s_SpaceReductionCheckBoxFields[i].key, 1) ? 1 : 0;
  uint32_t code = static_cast<uint32_t>(LSExtra_CabGetInt(params, kSRConversionTypeKey, 0));
  if (code == 0 || count == 0) return kConversionUnknown;
  for (uint32_t i = 0; i < rows; ++i)
    if (s_SpaceReductionNamedDestFields[i].id == code)
      return s_SpaceReductionNamedDestFields[i].type;
  return kConversionUnknown;
}

// An ID that matches no button falls back to kRemoveUnused, unlike GetOptions, which reports an
// unknown conversion.
_t_kConversionType CSpaceReductionQDMOptionsDialog::GetOptionFromDialogID(_t_OptionsRadioID id) {
  for (const SpaceReductionNamedDestField& f : s_SpaceReductionNamedDestFields)
    if (f.id == id) return f.type;
  return kRemoveUnused;
}

unsigned short SpaceReductionShowOptions(LSCab params, _t_kConversionType& conversion,
                                         uint32_t count, unsigned short* options,
                                         unsigned short saveToPreferences) {
  // All editing happens on this duplicate, so a cancel or a raise leaves params untouched.
  LSCab volatile copy = LSExtra_CabDup(params);
  CSpaceReductionQDMOptionsDialog* volatile dialog = nullptr;
  volatile int answer = 0;
  // The error code is kept rather than raised again in the handler, so that the clean-up below
  // runs on both paths.
  volatile LSErrorCode failed = 0;
  MI_DURING
  dialog = new CSpaceReductionQDMOptionsDialog(copy, saveToPreferences);
  {
    // Restores the resource context when the scope ends, also when a raise passes.
    StQDMResourceContext context(static_cast<void*>(nullptr));
    answer = dialog->Modal(BaseQDMDialog::kOlderDialog, LudoViewLarkwort_PluginRef(),
                           CLudoQDMDialog::DefaultParent(), kSpaceReductionOptionsLayout,
                           kSpaceReductionOptionsResID, 0, 0);
  }
  MI_HANDLER
  failed = MI_ERRORCODE;
  MI_END_HANDLER
  unsigned short result = 0;
  if (!failed && answer == 1) {
    // Writes conversion and options straight to the caller's variables, even when the code proves
    // unknown; callers should use them only when the result is 1.
    conversion = CSpaceReductionQDMOptionsDialog::GetOptions(count, options, copy);
    if (conversion != kConversionUnknown) {
      LSExtra_CabCopyKeys(copy, params);
      result = 1;
    }
  }
  delete dialog; // stores the options in the preferences when asked to
  // Must follow the delete above, because the dialog's destructor still duplicates this cabinet
  // when saving is on.
  LSExtra_CabDestroy(copy);
  // Raised last, when nothing allocated here is left to free.
  if (failed) Core_Raise(failed);
  return result;
}

// ---- the results dialog ----

CSpaceReductionQDMReportDialog::CSpaceReductionQDMReportDialog(uint32_t count,
                                                               const uint32_t* counts,
                                                               const uint16_t* known)
    : CLudoQDMDialog(nullptr), fKnown(known), fCounts(counts), fCount(count) {}
CSpaceReductionQDMReportDialog::CSpaceReductionQDMReportDialog()
    : CLudoQDMDialog(nullptr), fKnown(nullptr), fCounts(nullptr), fCount(0) {}
CSpaceReductionQDMReportDialog::CSpaceReductionQDMReportDialog(
    const CSpaceReductionQDMReportDialog&)
    : CLudoQDMDialog(nullptr), fKnown(nullptr), fCounts(nullptr), fCount(0) {}
CSpaceReductionQDMReportDialog::CSpaceReductionQDMReportDialog(
    const CSpaceReductionQDMReportDialog*)
    : CLudoQDMDialog(nullptr), fKnown(nullptr), fCounts(nullptr), fCount(0) {}
CSpaceReductionQDMReportDialog&
CSpaceReductionQDMReportDialog::operator=(const CSpaceReductionQDMReportDialog&) {
  return *this;
}
CSpaceReductionQDMReportDialog::~CSpaceReductionQDMReportDialog() {}

LSErrorCode CSpaceReductionQDMReportDialog::InitSelf() {
  // Without both arrays the fields stay as the layout made them. With them, each must hold
  // kSpaceReductionNumCounts entries, since the loop runs over the fixed rows and not over fCount.
  if (!fCounts || !fKnown) return 0;
  for (uint32_t i = 0; i < kSpaceReductionNumCounts; ++i) {
    char value[513];
    // Only a flag of exactly 1 shows the number, so a count of 0 that is known reads "0" and stays
    // distinct from one that could not be determined.
    if (fKnown[i] == 1)
      std::snprintf(value, sizeof value, "%u", fCounts[i]);
    else
      mdGetString(kMsgUnknown, value, 512);
    LSText text = LSExtra_TextFromEncoded(value, LudoView_UIEncoding());
    QDMUtils::SetLSText(IQDMItem(ItemOf(fDialog, s_SpaceReductionResultsFields[i])), text);
    // The text object is made anew for each row and destroyed once the field has been set from it.
    LSExtra_TextDestroy(text);
  }
  return 0;
}

// The dialog keeps the two pointers without copying the arrays, so they must stay valid until this
// returns. True means that Modal answered 1; any other answer gives false.
bool SpaceReductionShowResults(uint32_t count, const uint32_t* counts, const uint16_t* known) {
  CSpaceReductionQDMReportDialog* volatile dialog = nullptr;
  volatile int answer = 0;
  volatile LSErrorCode failed = 0;
  MI_DURING
  dialog = new CSpaceReductionQDMReportDialog(count, counts, known);
  {
    StQDMResourceContext context(static_cast<void*>(nullptr));
    answer = dialog->Modal(BaseQDMDialog::kOlderDialog, LudoViewLarkwort_PluginRef(),
                           CLudoQDMDialog::DefaultParent(), kSpaceReductionResultsLayout,
                           kSpaceReductionResultsResID, 0, 0);
  }
  MI_HANDLER
  failed = MI_ERRORCODE;
  MI_END_HANDLER
  delete dialog;
  // The dialog is already deleted at this point, so passing the error on to the caller leaks
  // nothing.
  if (failed) Core_Raise(failed);
  return answer == 1;
}

// ---- alerts ----

void SpaceReductionLocalizedLVAlertNote(short id) {
  char text[513];
  mdGetString(static_cast<StrIDS>(id), text, sizeof text);
  LudoView_AlertNote(text);
}

// The host's answer is passed on unchanged, so callers must interpret it as they would that of
// LudoView_AlertConfirm.
unsigned short SpaceReductionLocalizedLVAlertConfirm(short id) {
  char text[513];
  mdGetString(static_cast<StrIDS>(id), text, sizeof text);
  return LudoView_AlertConfirm(text);
}
