// Space Reduction's two modal dialogs: the options (three check boxes for the three jobs and
// three radio buttons for what happens to references to named destinations) and the results
// (nine numbers in three groups); the options read from a parameters cabinet; the alerts.
#ifndef PLUGIN_AGENTS_SPACEREDUCTION_SPACEREDUCTIONUI_H
#define PLUGIN_AGENTS_SPACEREDUCTION_SPACEREDUCTIONUI_H

#include "SpaceReductionAgent.h"

#include "plugin/dialogs/CLudoQDMDialog.h"

#include <cstdint>

// A four-character item or option code, 'remv' as 0x72656D76.
constexpr uint32_t SRCode(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

typedef uint32_t _t_OptionsRadioID;

// The layouts' resource ids and names.
const int kSpaceReductionResultsResID = 5;
const int kSpaceReductionOptionsResID = 6;
#define kSpaceReductionResultsLayout "qdmSpaceReductionResults"
#define kSpaceReductionOptionsLayout "qdmSpaceReductionOptions"

// Where the options dialog keeps the options between runs.
#define kSpaceReductionPrefsSection "SpaceReductionOptions"
#define kSpaceReductionPrefsKey "AgentOptions"

// Parameter keys.
#define kSRKillBookmarksKey "KillBrokenBookmarks"
#define kSRKillLinkAnnotsKey "KillBrokenLinkAnnots"
#define kSRKillUnusedDestsKey "KillUnusedNamedDests"
#define kSRConversionTypeKey "ConversionType"

struct SpaceReductionCheckBoxField {
  uint32_t itemID;
  const char* key;
};
// ('bkmk', bookmarks), ('blan', link annotations), ('unud', unused named destinations): the
// order of the options array.
extern const SpaceReductionCheckBoxField s_SpaceReductionCheckBoxFields[3];

struct SpaceReductionNamedDestField {
  _t_OptionsRadioID id;
  _t_kConversionType type;
};
// ('remv', kRemoveUnused), ('fltn', kConvertIfSmaller), ('flna', kConvertAll).
extern const SpaceReductionNamedDestField s_SpaceReductionNamedDestFields[3];

// The static texts of the nine results, in the row order of GetCounts.
extern const uint32_t s_SpaceReductionResultsFields[kSpaceReductionNumCounts];

class CSpaceReductionQDMOptionsDialog : public CLudoQDMDialog {
public:
  // The dialog reads and writes cabinet (the opener's copy); with saveFlag its destructor stores
  // the cabinet in the preferences.
  CSpaceReductionQDMOptionsDialog(LSCab cabinet, unsigned short saveFlag);
  CSpaceReductionQDMOptionsDialog();
  CSpaceReductionQDMOptionsDialog(const CSpaceReductionQDMOptionsDialog& other);
  explicit CSpaceReductionQDMOptionsDialog(const CSpaceReductionQDMOptionsDialog* other);
  CSpaceReductionQDMOptionsDialog& operator=(const CSpaceReductionQDMOptionsDialog& other);
  ~CSpaceReductionQDMOptionsDialog() override;

  void Notify(IQDMNotifier notifier) override;
  LSErrorCode InitSelf() override;
  // Refuses an OK with nothing checked (the cabinet then stays as it was); otherwise stores
  // the check boxes and the chosen conversion in the cabinet.
  LSBool ValidateAndSave() override;
  void DestroySelf() override {}

  // The three option flags of params in the check boxes' order (each true when absent) into
  // options, and the conversion type; kConversionUnknown when "ConversionType" is absent or
  // holds no known code.
  static _t_kConversionType GetOptions(uint32_t count, unsigned short* options, LSCab params);
  static _t_kConversionType GetOptionFromDialogID(_t_OptionsRadioID id);

  uint32_t fConversionCode;
  LSCab fCabinet;
  unsigned short fSaveFlag;

private:
  void EnableRadios(bool on);
};

class CSpaceReductionQDMReportDialog : public CLudoQDMDialog {
public:
  // The arrays belong to the caller and must outlive the dialog.
  CSpaceReductionQDMReportDialog(uint32_t count, const uint32_t* counts, const uint16_t* known);
  CSpaceReductionQDMReportDialog();
  CSpaceReductionQDMReportDialog(const CSpaceReductionQDMReportDialog& other);
  explicit CSpaceReductionQDMReportDialog(const CSpaceReductionQDMReportDialog* other);
  CSpaceReductionQDMReportDialog& operator=(const CSpaceReductionQDMReportDialog& other);
  ~CSpaceReductionQDMReportDialog() override;

  LSErrorCode InitSelf() override;
  LSBool ValidateAndSave() override { return 1; }
  void DestroySelf() override {}

  const uint16_t* fKnown;
  const uint32_t* fCounts;
  uint32_t fCount;
};

// Runs the options dialog on a copy of params. 1 when the user clicked OK: params, conversion
// and options then hold the choices; else 0 and params unchanged. With saveToPreferences the
// options are also stored in the preferences (those given, when the user cancelled).
unsigned short SpaceReductionShowOptions(LSCab params, _t_kConversionType& conversion,
                                         uint32_t count, unsigned short* options,
                                         unsigned short saveToPreferences);
// Shows the nine results; true when the dialog ended with OK. False, showing nothing, when a
// results dialog is open already.
bool SpaceReductionShowResults(uint32_t count, const uint32_t* counts, const uint16_t* known);

void SpaceReductionLocalizedLVAlertNote(short id);
unsigned short SpaceReductionLocalizedLVAlertConfirm(short id);

#endif
