// The entries of the check command's cabinets by name, each with the type of its value: an
// entry is read and written only through its key, and a key of one type does not compile where
// another is asked for. "Params" holds the user's choices; "State" what a run keeps between its
// work calls. The same word may name entries of both ("FromPage": a page label in "Params", a
// page index in "State"); their keys are two.
//
// The accessors are plain host calls (they raise as LSExtra does) and hold nothing with a
// destructor.
#ifndef PLUGIN_ACCCHECK_ACCCHECKKEYS_H
#define PLUGIN_ACCCHECK_ACCCHECKKEYS_H

#include "AccCheckList.h"

#include "plugin/shell/miHFT.h"

#include <cstdint>

struct AccBoolKey {
  const char* name;
};
struct AccIntKey {
  const char* name;
};
struct AccTextKey {
  const char* name;
};
struct AccPathKey {
  const char* name;
};
// A typed pointer entry: the host answers it only to a read with the same type name.
template <class T> struct AccPointerKey {
  const char* name;
  const char* type;
};

namespace AccParams {
constexpr AccBoolKey kAttachAnnots{ACC_PARAM_ATTACH_ANNOTS};
constexpr AccBoolKey kOutputOurLog{ACC_PARAM_OUTPUT_OUR_LOG};
constexpr AccPathKey kChosenPath{ACC_PARAM_CHOSEN_PATH};
constexpr AccPathKey kLogFilePath{ACC_PARAM_LOG_FILE_PATH};
constexpr AccIntKey kPages{ACC_PARAM_PAGES};
constexpr AccTextKey kFromPage{ACC_PARAM_FROM_PAGE}; // a page label
constexpr AccTextKey kToPage{ACC_PARAM_TO_PAGE};     // a page label
constexpr AccBoolKey kIsBatch{ACC_PARAM_IS_BATCH};
constexpr AccBoolKey kHints{ACC_PARAM_HINTS};
// The report folder's text for the description; no one writes it.
constexpr AccTextKey kChosenPathText{"ChosenPathText"};
// The checks' switches (AccCheckList.h): kAltText, kLangSpec, ...
#define ACC_CHECK_KEY(Name, option, key, item, line, desc, note) constexpr AccBoolKey k##Name{key};
ACC_CHECK_LIST(ACC_CHECK_KEY)
#undef ACC_CHECK_KEY
} // namespace AccParams

struct AccCheckResults;
class SeekableWriteStream;

namespace AccState {
constexpr AccIntKey kFromPage{"FromPage"}; // the first page's index
constexpr AccIntKey kToPage{"ToPage"};     // the last page's index
constexpr AccIntKey kCurPage{"CurPage"};   // the next page's index
constexpr AccBoolKey kHasValidStructure{"HasValidStructure"};
constexpr AccBoolKey kCheckLang{"CheckLang"};
constexpr AccIntKey kTagAnnotsWas{"TagAnnotsWas"};       // the tagging toggle before the run
constexpr AccPathKey kChosenPath{ACC_PARAM_CHOSEN_PATH}; // a sequence's report folder
constexpr AccPointerKey<AccCheckResults> kCheckResults{"CheckResults", "AccCheckResults*"};
constexpr AccPointerKey<_t_PDWordFinder> kWordFinder{"WordFinder", "PDWordFinder"};
constexpr AccPointerKey<SeekableWriteStream> kLogFileWriteStream{"LogFileWriteStream",
                                                                 "SeekableWriteStream*"};
constexpr AccPointerKey<LSProgressMonitorRec> kProgMon{"ProgMon", "LSProgressMonitor"};
constexpr AccPointerKey<_t_LVCursor> kCursor{"Cursor", "LVCursor"};
} // namespace AccState

inline LSBool AccGet(LSCab cab, AccBoolKey key, LSBool dflt) {
  return LSExtra_CabGetBool(cab, key.name, dflt);
}
inline void AccPut(LSCab cab, AccBoolKey key, LSBool value) {
  LSExtra_CabPutBool(cab, key.name, value);
}
inline int32_t AccGet(LSCab cab, AccIntKey key, int32_t dflt) {
  return LSExtra_CabGetInt(cab, key.name, dflt);
}
inline void AccPut(LSCab cab, AccIntKey key, int32_t value) {
  LSExtra_CabPutInt(cab, key.name, value);
}
// The cabinet's own text, or null.
inline LSText AccGet(LSCab cab, AccTextKey key) {
  return LSExtra_CabGetText(cab, key.name);
}
// The cabinet takes the text over.
inline void AccPut(LSCab cab, AccTextKey key, LSText text) {
  LSExtra_CabPutText(cab, key.name, text);
}
// A copy of the path the caller releases; false when the entry holds none.
inline bool AccGet(LSCab cab, AccPathKey key, LSFileSys* fs, LSPathName* path) {
  return LSExtra_CabGetPath(cab, key.name, fs, path) != 0;
}
// The cabinet takes the path over.
inline void AccPut(LSCab cab, AccPathKey key, LSFileSys fs, LSPathName path) {
  LSExtra_CabPutPath(cab, key.name, fs, path);
}
template <class T> T* AccGet(LSCab cab, AccPointerKey<T> key) {
  return static_cast<T*>(LSExtra_CabGetPointer(cab, key.name, key.type));
}
// destroy: what the host calls when the entry goes (null: nothing).
template <class T>
void AccPut(LSCab cab, AccPointerKey<T> key, T* pointer, LSCabDestroyProc destroy) {
  LSExtra_CabPutPointer(cab, key.name, key.type, pointer, destroy);
}
template <class K> bool AccKnown(LSCab cab, K key) {
  return LSExtra_CabKnown(cab, key.name) != 0;
}
// Removes the entry when there is one.
template <class K> void AccRemove(LSCab cab, K key) {
  if (LSExtra_CabKnown(cab, key.name)) LSExtra_CabRemove(cab, key.name);
}

#endif
