/*
 * Runs the modal options dialog of the check and carries its settings between a parameter cabinet
 * and the dialog's items. InitSelf wraps the items and fills them from the cabinet, notifications
 * keep dependent items in step, and ValidateAndSave writes back once its tests pass. The chosen
 * folder (fChosenFs with fChosenPath) is held by the dialog until ValidateAndSave hands it to the
 * cabinet or DestroySelf releases it. Two helpers near the end turn page labels into page indexes
 * and back.
 */
#include "AccCheckDialog.h"

#include "AccCheckKeys.h"
#include "AccPageChecks.h"

#include "plugin/dialogs/qdmSuites.h"
#include "plugin/dialogs/qdmUtils.h"
#include "plugin/shell/miFrame.h"
#include "plugin/shell/miHFT.h"
#include "plugin/shell/plugin.h"
#include "plugin/util/miZStrings.h"

#include <cstring>

namespace {

const StrIDS kMsgFolder = IDS_ACCCHECK_FOLDER;
const StrIDS kMsgAskWhenRun = IDS_ACCCHECK_ASK;
const StrIDS kMsgChooseFolder = IDS_ACCCHECK_OUTPUTFOLDER;
const StrIDS kMsgBadRange = IDS_ACCCHECK_INVALID_PAGERANGE_ERROR;
const StrIDS kMsgNoChecks = IDS_ACCCHECK_OPTION_ERROR;

// The checks' boxes and their switches, on by default.
struct BoolChoice {
  int index;
  AccBoolKey key;
};
#define ACC_CHECK_CHOICE(Name, option, key, item, line, desc, note)                                \
  {CAccCheckOptionsQDMDialog::k##Name, AccParams::k##Name},
const BoolChoice kChecks[] = {ACC_CHECK_LIST(ACC_CHECK_CHOICE)};
#undef ACC_CHECK_CHOICE

void Alert(StrIDS id) {
  char text[254];
  mdGetString(id, text, sizeof text);
  LudoView_AlertNote(text);
}

// The cast holds only for items whose fOwner was set to the dialog. The plain BaseQDMItem objects
// made in InitSelf are given no owner and must not come here.
CAccCheckOptionsQDMDialog* DialogOf(void* owner) {
  return static_cast<CAccCheckOptionsQDMDialog*>(owner);
}

// The document the dialog checks: the active one, with its PDF document; null in a batch.
PDDoc ActivePDDoc() {
  LVDoc doc = LudoView_GetActiveDoc();
  return doc ? LudoView_DocGetPDDoc(doc) : nullptr;
}

// The path's text for the folder line. The host's path strings are UTF-8 (its file names), so
// the text is made from that encoding whatever the user-interface encoding is.
void SetPathDisplay(LSText text, LSFileSys fs, LSPathName path) {
  if (char* s = LudoSupport_PathToDIString(fs, path, nullptr)) {
    LSExtra_TextSetEncoded(text, s, LSEncodingUTF8);
    LudoSupport_Free(s);
  }
}

} // namespace

// ---- items ----

CNotifyCheckBox::CNotifyCheckBox(QDMItem item, unsigned short value,
                                 CAccCheckOptionsQDMDialog* dialog)
    : BaseQDMItem(IQDMItem(item)) {
  // This constructor calls the base without an owner, so the owner is set here; Notify reaches the
  // other items through it.
  fOwner = dialog;
  QDMItem_SetValue(item, value);
}
CNotifyCheckBox::~CNotifyCheckBox() {}

void CNotifyCheckBox::Notify(IQDMNotifier notifier) {
  CAccCheckOptionsQDMDialog* d = DialogOf(fOwner);
  const int32_t on = QDMItem_GetValue(fItem) ? 1 : 0;
  // Without a report, its folder button, folder line and hints box have no use. InitSelf sets the
  // same three states for the opening dialog, so a change to this rule belongs in both places.
  QDMItem_Enable(d->ItemOf(CAccCheckOptionsQDMDialog::kLglc), on);
  QDMItem_Enable(d->ItemOf(CAccCheckOptionsQDMDialog::kHint), on);
  QDMItem_Show(d->ItemOf(CAccCheckOptionsQDMDialog::kLoca), on);
  BaseQDMItem::Notify(notifier);
}

CSelectPageRadioItem::CSelectPageRadioItem(QDMItem item, CAccCheckOptionsQDMDialog* dialog)
    : BaseQDMItem(IQDMItem(item), dialog) {}
CSelectPageRadioItem::~CSelectPageRadioItem() {}

void CSelectPageRadioItem::Notify(IQDMNotifier notifier) {
  BaseQDMItem::Notify(notifier);
  DialogOf(fOwner)->EnableDisableItems();
}

CLogLocationButton::CLogLocationButton(QDMItem item, CAccCheckOptionsQDMDialog* dialog)
    : BaseQDMItem(IQDMItem(item), dialog) {}
CLogLocationButton::~CLogLocationButton() {}
// A push button's default handling ends the modal run with its id: Browse hands its click to
// the dialog instead, and the dialog stays open.
void CLogLocationButton::Notify(IQDMNotifier notifier) {
  DialogOf(fOwner)->Notify(notifier);
}

// ---- the dialog ----

#define ACC_CHECK_ITEM_ID(Name, option, key, item, line, desc, note) AccCode(item),
// Indexed by the item constants (kCrlg, kLglc and so on), so the order here must match theirs. The
// check items sit in the middle, in the order of ACC_CHECK_LIST.
const int32_t CAccCheckOptionsQDMDialog::kItemIDs[kItemCount] = {
    AccCode("crlg"), AccCode("lglc"), AccCode("hint"),
    AccCode("anot"), AccCode("loca"), ACC_CHECK_LIST(ACC_CHECK_ITEM_ID) AccCode("allp"),
    AccCode("curr"), AccCode("slct"), AccCode("FrPg"),
    AccCode("ToPg")};
#undef ACC_CHECK_ITEM_ID

CAccCheckOptionsQDMDialog::CAccCheckOptionsQDMDialog(LSCab params)
    : CLudoQDMDialog(nullptr), fParams(params), fChosenFs(nullptr), fChosenPath(nullptr),
      fPathText(nullptr) {
  for (BaseQDMItem*& item : fItems)
    item = nullptr;
}

CAccCheckOptionsQDMDialog::~CAccCheckOptionsQDMDialog() {}

QDMItem CAccCheckOptionsQDMDialog::ItemOf(int index) const {
  return fItems[index] ? fItems[index]->fItem : QDMDialog_ItemByID(fDialog, kItemIDs[index]);
}

LSErrorCode CAccCheckOptionsQDMDialog::InitSelf() {
  SetContextHelpID("Vettlers_FullCheck");
  const LSBool log = AccGet(fParams, AccParams::kOutputOurLog, 1);
  const LSBool hints = AccGet(fParams, AccParams::kHints, 1);
  const LSBool annots = AccGet(fParams, AccParams::kAttachAnnots, 0);
  const LSBool batch = AccGet(fParams, AccParams::kIsBatch, 0);
  // Only the low eight bits count: 258 reads as 2.
  const int32_t pages =
      static_cast<int8_t>(static_cast<uint8_t>(AccGet(fParams, AccParams::kPages, 0) & 0xFF));
  LSText from = AccGet(fParams, AccParams::kFromPage);
  LSText to = AccGet(fParams, AccParams::kToPage);

  // The wrappers come first, since the code below reaches the items through ItemOf. Items whose
  // clicks affect the rest of the dialog get a class of their own. The log box takes its value
  // here and is not set again below.
  for (int i = 0; i < kItemCount; ++i) {
    QDMItem item = QDMDialog_ItemByID(fDialog, kItemIDs[i]);
    if (i == kCrlg)
      fItems[i] = new CNotifyCheckBox(item, log ? 1 : 0, this);
    else if (i == kLglc)
      fItems[i] = new CLogLocationButton(item, this);
    else if (i == kAllp || i == kCurr || i == kSlct)
      fItems[i] = new CSelectPageRadioItem(item, this);
    else
      fItems[i] = new BaseQDMItem(IQDMItem(item));
  }

  AccGet(fParams, AccParams::kChosenPath, &fChosenFs, &fChosenPath);

  bool commentsPossible = true;
  if (batch) {
    QDMItem_Show(ItemOf(kCurr), 0);
  } else if (PDDoc pd = ActivePDDoc()) {
    // Example: a security word of 6 is granted (2) plus no comments (4), so 6 & 4 is not 0 and the
    // comments box is disabled below. In a batch, or with no document open, it stays enabled.
    commentsPossible = (PDDocGetAccSecurity(pd) & kAccSecurityNoComments) == 0;
  }

  QDMItem_Enable(ItemOf(kLglc), log ? 1 : 0);
  if (!log) QDMItem_Show(ItemOf(kLoca), 0);
  GeneratePathText(batch ? 1 : 0);

  QDMItem_SetValue(ItemOf(kHint), hints ? 1 : 0);
  QDMItem_Enable(ItemOf(kHint), log ? 1 : 0);
  QDMItem_SetValue(ItemOf(kAnot), annots ? 1 : 0);
  QDMItem_Enable(ItemOf(kAnot), commentsPossible ? 1 : 0);
  for (const BoolChoice& c : kChecks)
    QDMItem_SetValue(ItemOf(c.index), AccGet(fParams, c.key, 1) ? 1 : 0);

  // 0 is all pages, 1 the current page, 2 the range. Another value, such as 255 read as -1,
  // selects none of the three and leaves the page fields disabled.
  QDMItem_SetValue(ItemOf(kAllp), pages == 0 ? 1 : 0);
  QDMItem_SetValue(ItemOf(kCurr), pages == 1 ? 1 : 0);
  QDMItem_SetValue(ItemOf(kSlct), pages == 2 ? 1 : 0);

  LVDoc active = batch ? nullptr : LudoView_GetActiveDoc();
  const int fields[2] = {kFrPg, kToPg};
  LSText given[2] = {from, to};
  for (int i = 0; i < 2; ++i) {
    // Stored texts win. Otherwise both fields get the label of the page in view, so the range
    // opens as that single page; a batch has no such page, and its fields are left alone.
    if (given[i]) {
      QDMUtils::SetLSText(IQDMItem(ItemOf(fields[i])), given[i]);
    } else if (!batch) {
      LSText page = GetDefaultPageText(active);
      QDMUtils::SetLSText(IQDMItem(ItemOf(fields[i])), page);
      LSExtra_TextDestroy(page);
    }
    QDMItem_Enable(ItemOf(fields[i]), pages == 2 ? 1 : 0);
  }
  return 0;
}

// The text comes from the first that applies: the chosen folder, the batch note, the host's
// default folder. fPathText is reused between calls and holds the path without its label, which
// goes into a separate text below.
void CAccCheckOptionsQDMDialog::GeneratePathText(unsigned short batch) {
  if (!fPathText) fPathText = LSExtra_TextNew();
  if (fChosenPath) {
    SetPathDisplay(fPathText, fChosenFs, fChosenPath);
  } else if (batch) {
    char ask[255];
    mdGetString(kMsgAskWhenRun, ask, sizeof ask);
    // The dictionary's texts come in the user-interface encoding.
    LSExtra_TextSetEncoded(fPathText, ask, LudoView_UIEncoding());
  } else {
    LSFileSys fs = nullptr;
    LSPathName path = nullptr;
    // If the host gives no folder, the text stays as it was, which is empty on the first call.
    if (LudoView_DefaultFolder(0, 4, 1, &fs, &path) == 0 && path) {
      SetPathDisplay(fPathText, fs, path);
      LudoSupport_PathRelease(fs, path);
    }
  }
  char folder[255];
  mdGetString(kMsgFolder, folder, sizeof folder);
  LSText line = LSExtra_TextFromEncoded(folder, LudoView_UIEncoding());
  LSExtra_TextAppend(line, fPathText);
  QDMUtils::SetTextAndResize(IQDMItem(ItemOf(kLoca)), line, nullptr, 1, 1);
  LSExtra_TextDestroy(line);
}

void CAccCheckOptionsQDMDialog::Notify(IQDMNotifier notifier) {
  QDMItem item = QDMNotifier_Item(notifier);
  // Only the user's click on Browse asks for a folder.
  if (item && QDMItem_ID(item) == kItemIDs[kLglc] &&
      QDMNotifier_IsType(notifier, QDM_USER_CHANGED_NOTIFIER)) {
    LVFolderDialogRec request;
    std::memset(&request, 0, sizeof request);
    request.size = sizeof request;
    request.kind = 1;
    request.doc = fDoc;
    char title[254];
    mdGetString(kMsgChooseFolder, title, sizeof title);
    request.title = LSExtra_TextFromEncoded(title, LudoView_UIEncoding());
    LSFileSys fs = nullptr;
    LSPathName path = nullptr;
    const LSBool chosen = LudoView_FolderDialog(&request, &fs, &path);
    LSExtra_TextDestroy(request.title);
    if (chosen) {
      // The earlier folder is released only once a new one is chosen; cancelling the folder dialog
      // keeps it.
      if (fChosenPath) LudoSupport_PathRelease(fChosenFs, fChosenPath);
      fChosenFs = fs;
      fChosenPath = path;
      GeneratePathText(0);
    }
  }
  CLudoQDMDialog::Notify(notifier);
}

void CAccCheckOptionsQDMDialog::EnableDisableItems() {
  const int32_t range = QDMItem_GetValue(ItemOf(kSlct)) ? 1 : 0;
  QDMItem_Enable(ItemOf(kFrPg), range);
  QDMItem_Enable(ItemOf(kToPg), range);
}

// Returns 0 after an alert, with the cabinet untouched, or 1 once the settings are stored. Both
// tests therefore come before the first AccPut.
LSBool CAccCheckOptionsQDMDialog::ValidateAndSave() {
  const LSBool batch = AccGet(fParams, AccParams::kIsBatch, 0);
  int32_t pages = 0;
  if (QDMItem_GetValue(ItemOf(kCurr)))
    pages = 1;
  else if (QDMItem_GetValue(ItemOf(kSlct)))
    pages = 2;

  // Labels can only be resolved against a document, so a batch stores its range untested.
  if (pages == 2 && !batch) {
    if (PDDoc pd = ActivePDDoc()) {
      long from = -1, to = -1;
      const bool fromOK = AccCheckReadAndValidatePageNumber(pd, IQDMItem(ItemOf(kFrPg)), from);
      const bool toOK = AccCheckReadAndValidatePageNumber(pd, IQDMItem(ItemOf(kToPg)), to);
      // The comparison is by page index, not by label: a range from "iii" at index 2 to "1" at
      // index 4 passes. Equal ends are a valid range of one page.
      if (!fromOK || !toOK || from > to) {
        Alert(kMsgBadRange);
        return 0;
      }
    }
  }
  bool any = false;
  // The log, comments and hints boxes do not count here: a run needs at least one check.
  for (const BoolChoice& c : kChecks)
    any = any || QDMItem_GetValue(ItemOf(c.index)) != 0;
  if (!any) {
    Alert(kMsgNoChecks);
    return 0;
  }

  // Disabled boxes are stored too, with the value they hold, so the hints choice survives turning
  // the log off.
  AccPut(fParams, AccParams::kOutputOurLog, QDMItem_GetValue(ItemOf(kCrlg)) ? 1 : 0);
  AccPut(fParams, AccParams::kAttachAnnots, QDMItem_GetValue(ItemOf(kAnot)) ? 1 : 0);
  AccPut(fParams, AccParams::kHints, QDMItem_GetValue(ItemOf(kHint)) ? 1 : 0);
  for (const BoolChoice& c : kChecks)
    AccPut(fParams, c.key, QDMItem_GetValue(ItemOf(c.index)) ? 1 : 0);
  AccPut(fParams, AccParams::kPages, pages);
  // The page fields are stored as typed labels, not as indexes, whichever page choice is set.
  AccPut(fParams, AccParams::kFromPage, QDMUtils::GetLSText(IQDMItem(ItemOf(kFrPg))));
  AccPut(fParams, AccParams::kToPage, QDMUtils::GetLSText(IQDMItem(ItemOf(kToPg))));

  GeneratePathText(batch ? 1 : 0);
  // The cabinet takes the folder over; with none held the entry says so.
  AccPut(fParams, AccParams::kChosenPath, fChosenFs, fChosenPath);
  // Cleared because the cabinet now owns the folder; otherwise DestroySelf would release it a
  // second time.
  fChosenFs = nullptr;
  fChosenPath = nullptr;
  if (fPathText) {
    LSExtra_TextDestroy(fPathText);
    fPathText = nullptr;
  }
  return 1;
}

void CAccCheckOptionsQDMDialog::DestroySelf() {
  // Each pointer is nulled after its release and tested before it, so this also works after
  // ValidateAndSave has given things away, and when called twice.
  if (fPathText) {
    LSExtra_TextDestroy(fPathText);
    fPathText = nullptr;
  }
  // A folder chosen and then cancelled is the dialog's own to give back.
  if (fChosenPath) {
    LudoSupport_PathRelease(fChosenFs, fChosenPath);
    fChosenFs = nullptr;
    fChosenPath = nullptr;
  }
  for (BaseQDMItem*& item : fItems) {
    delete item;
    item = nullptr;
  }
}

// ---- the page fields ----

uint16_t AccCheckReadAndValidatePageNumber(PDDoc doc, IQDMItem item, long& page) {
  // An empty field or a failed copy leaves page at -1 and the result at 0.
  page = -1;
  LSText text = QDMUtils::GetLSText(item);
  uint16_t valid = 0;
  if (!LSExtra_TextIsEmpty(text)) {
    // The host looks labels up in the user-interface encoding; a PDF string copy would carry a
    // UTF-16 label with zero bytes that end it early.
    char* bytes = LSExtra_TextEncodedCopy(text, LudoView_UIEncoding());
    if (bytes) {
      page = PDModel_PageOfLabel(doc, bytes, static_cast<int32_t>(std::strlen(bytes)));
      // The index counts from zero: in a document of 10 pages, 0 to 9 are valid and 10 is not.
      valid = page >= 0 && page < PDModel_DocGetNumPages(doc) ? 1 : 0;
      LudoSupport_Free(bytes);
    }
  }
  LSExtra_TextDestroy(text);
  return valid;
}

// The caller destroys the returned text, as InitSelf does after filling the field.
LSText GetDefaultPageText(LVDoc doc) {
  LVPageView view = doc ? LudoView_DocGetPageView(doc) : nullptr;
  if (!view) return LSExtra_TextFromEncoded("1", LudoView_UIEncoding());
  int32_t index = LudoView_PageViewGetPageNum(view);
  if (index < 0) index = 0;
  PDDoc pd = LudoView_DocGetPDDoc(doc);
  // The label is a PDF text string (PDFDocEncoding, or UTF-16BE behind its mark) of any length:
  // a longer one is read again into a buffer of its size.
  char small[64];
  int32_t length = PDModel_PageLabelOf(pd, index, small, sizeof small);
  if (length <= 0) return LSExtra_TextNew();
  // The length is taken as that of the whole label, even if it was cut: 63 bytes fit the small
  // buffer with a terminator, while 64 go to a buffer of 65.
  if (length < static_cast<int32_t>(sizeof small))
    return LSExtra_TextFromPDFStringLen(small, length);
  char* big = static_cast<char*>(LudoSupport_Malloc(static_cast<uint32_t>(length) + 1));
  if (!big) Core_Raise(LSErrNoMemory);
  length = PDModel_PageLabelOf(pd, index, big, length + 1);
  LSText text = LSExtra_TextFromPDFStringLen(big, length);
  LudoSupport_Free(big);
  return text;
}

uint16_t AccCheckShowOptionsDialog(LSCab params, uint16_t) {
  // These are set inside MI_DURING and read after it; volatile keeps their values when a raise
  // jumps out of the block.
  CAccCheckOptionsQDMDialog* volatile dialog = nullptr;
  volatile int answer = 0;
  volatile LSErrorCode failed = 0;
  MI_DURING
  dialog = new CAccCheckOptionsQDMDialog(params);
  {
    // Restores the resource context when the scope ends, also when a raise passes.
    StQDMResourceContext context(static_cast<void*>(nullptr));
    answer = dialog->Modal(BaseQDMDialog::kOlderDialog, LudoViewLarkwort_PluginRef(),
                           CLudoQDMDialog::DefaultParent(), kAccCheckOptionsLayout,
                           kAccCheckOptionsResID, 0, 0);
  }
  // The handler only notes the error, so the dialog is deleted on both ways out before the error
  // is raised again.
  MI_HANDLER
  failed = MI_ERRORCODE;
  MI_END_HANDLER
  delete dialog;
  if (failed) Core_Raise(failed);
  return answer == 1 ? 1 : 0;
}
